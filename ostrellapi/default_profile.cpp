#include "default_profile.h"

#include "application_data_folder.h"
#include "decimal_text.h"

namespace ostrell {

namespace {

constexpr char kBrowserFolder[] = "Mozilla\\Firefox";
constexpr char kProfileList[] = "\\profiles.ini";
constexpr char kSectionPrefix[] = "Profile";
constexpr int kProfileSections = 20;  // Profile0 to Profile19; later ones are never looked at
constexpr char kDefaultKey[] = "Default";
constexpr char kPathKey[] = "Path";
constexpr DWORD kSectionNameSize = 256;

struct SectionName {
    char bytes[kSectionNameSize];
};

struct ProfileValue {
    char bytes[MAX_PATH];
};

// "Profile%d", written into a zero-filled buffer.
void FormatSectionName(int index, SectionName& name) {
    name = {};
    DWORD at = 0;
    for (const char* c = kSectionPrefix; *c != '\0'; ++c) name.bytes[at++] = *c;
    WriteDecimal(static_cast<DWORD>(index), name.bytes + at);
}

// The folder text, a backslash unless the text is empty or already ends in one (a forward
// slash doesn't count), then "Mozilla\Firefox".
bool AppendBrowserDataDir(const FolderPath& folder, NarrowString& text) {
    const DWORD length = BoundedTextLength(folder.bytes, MAX_PATH);
    if (!text.Append(folder.bytes, length)) return false;
    if (length != 0 && folder.bytes[length - 1] != '\\' && !text.Append("\\")) return false;
    return text.Append(kBrowserFolder);
}

// A missing file, section or key reads 0, so the search goes on past sections that aren't there.
void FindDefaultSection(const char* profileList, SectionName& section) {
    for (int index = 0; index < kProfileSections; ++index) {
        FormatSectionName(index, section);
        if (GetPrivateProfileIntA(section.bytes, kDefaultKey, 0, profileList) != 0) return;
    }
    FormatSectionName(0, section);
}

}  // namespace

bool ResolveDefaultProfile(NarrowString& profileFolder) {
    FolderPath appData;
    if (!GetApplicationDataFolder(appData)) return false;

    // The profile list path begins with BrowserDataDir, so the result is built from its start.
    NarrowString profileList;
    if (!AppendBrowserDataDir(appData, profileList)) return false;
    const DWORD browserDataDirLength = profileList.Length();
    if (!profileList.Append(kProfileList)) return false;

    SectionName section;
    FindDefaultSection(profileList.Text(), section);

    ProfileValue path = {};
    const DWORD copied = GetPrivateProfileStringA(section.bytes, kPathKey, "", path.bytes, MAX_PATH,
                                                  profileList.Text());
    const DWORD pathLength = BoundedTextLength(path.bytes, MAX_PATH);
    if (copied == 0 || pathLength == 0) return false;

    return profileFolder.Append(profileList.Text(), browserDataDirLength) &&
           profileFolder.Append("\\") && profileFolder.Append(path.bytes, pathLength);
}

}  // namespace ostrell
