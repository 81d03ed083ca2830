#include "default_profile.h"

#include "application_data_folder.h"
#include "decimal_text.h"

namespace ostrell {

namespace {

constexpr char kBrowserFolder[] = "Mozilla\\Firefox";
constexpr char kProfileList[] = "\\profiles.ini";
constexpr char kSectionPrefix[] = "Profile";
constexpr DWORD kLegacySections = 20;  // Profile0 to Profile19; later ones are never looked at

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
    for (DWORD index = 0; index < kLegacySections; ++index) {
        FormatSectionName(index, section);
        if (GetPrivateProfileIntA(section.bytes, kDefaultKey, 0, profileList) != 0) return;
    }
    FormatSectionName(0, section);
}

}  // namespace

void FormatSectionName(DWORD index, SectionName& name) {
    name = {};
    DWORD at = 0;
    for (const char* c = kSectionPrefix; *c != '\0'; ++c) name.bytes[at++] = *c;
    WriteDecimal(index, name.bytes + at);
}

DWORD ReadProfileString(const char* file, const char* section, const char* key,
                        ProfileValue& value) {
    value = {};
    const DWORD copied = GetPrivateProfileStringA(section, key, "", value.bytes, MAX_PATH, file);
    // A value that reports characters but holds none counts as empty.
    return copied == 0 ? 0 : BoundedTextLength(value.bytes, MAX_PATH);
}

bool FindProfileList(ProfileList& list) {
    FolderPath appData;
    if (!GetApplicationDataFolder(appData)) return false;
    if (!AppendBrowserDataDir(appData, list.path)) return false;
    list.browserDataDirLength = list.path.Length();
    return list.path.Append(kProfileList);
}

bool FindLegacyDefault(const ProfileList& list, LegacyDefault& found) {
    FindDefaultSection(list.path.Text(), found.section);
    return ReadProfileString(list.path.Text(), found.section.bytes, kPathKey, found.path) != 0;
}

bool JoinToBrowserDataDir(const ProfileList& list, const ProfileValue& path, NarrowString& folder) {
    return folder.Append(list.BrowserDataDir(), list.browserDataDirLength) && folder.Append("\\") &&
           folder.Append(path.bytes, BoundedTextLength(path.bytes, MAX_PATH));
}

bool HoldsFullPath(const ProfileList& list, const SectionName& section) {
    ProfileValue isRelative;
    return ReadProfileString(list.path.Text(), section.bytes, kIsRelativeKey, isRelative) != 0 &&
           MeansFullPath(isRelative);
}

bool ProfileFolder(const ProfileList& list, const ProfileValue& path, bool fullPath,
                   NarrowString& folder) {
    if (!fullPath) return JoinToBrowserDataDir(list, path, folder);
    // Firefox passes over a profile whose full path isn't one: a relative one would name a
    // folder below whatever the installer's current folder is.
    const char* text = path.bytes;
    const bool drive = text[0] != '\0' && text[1] == ':' && IsSeparator(text[2]);
    const bool share = IsSeparator(text[0]) && IsSeparator(text[1]);
    return (drive || share) && folder.Append(text, BoundedTextLength(text, MAX_PATH));
}

}  // namespace ostrell
