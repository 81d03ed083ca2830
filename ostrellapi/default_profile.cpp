#include "default_profile.h"

#include "application_data_folder.h"
#include "decimal_text.h"
#include "packaged_browser.h"
#include "utf8_name.h"

namespace ostrell {

namespace {

constexpr char kBrowserFolder[] = "Mozilla\\Firefox";
constexpr char kProfileList[] = "\\profiles.ini";
// Below the local application-data folder, the package's own folder for what it writes into the
// roaming one: "Packages", the family, "LocalCache\Roaming".
constexpr char kPackagesFolder[] = "Packages\\";
constexpr char kPackageRoamingFolder[] = "\\LocalCache\\Roaming";

// A backslash after `text` unless it is empty or already ends in one (a forward slash doesn't
// count).
bool AppendSeparator(NarrowString& text) {
    const DWORD length = text.Length();
    return length == 0 || text.Text()[length - 1] == '\\' || text.Append("\\");
}

// The shell's folder `csidl` into `text`, empty before.
bool AppendShellFolder(int csidl, NarrowString& text) {
    FolderPath folder;
    return GetShellFolder(csidl, folder) &&
           text.Append(folder.bytes, BoundedTextLength(folder.bytes, MAX_PATH));
}

// The list's paths after the folder its path holds: a separator, "Mozilla\Firefox" (the
// BrowserDataDir), then "\profiles.ini".
bool EndProfileList(ProfileList& list) {
    if (!AppendSeparator(list.path) || !list.path.Append(kBrowserFolder)) return false;
    list.browserDataDirLength = list.path.Length();
    return list.path.Append(kProfileList);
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
    for (const char* c = kProfileSectionPrefix; *c != '\0'; ++c) name.bytes[at++] = *c;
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
    return AppendShellFolder(CSIDL_APPDATA, list.path) && EndProfileList(list);
}

bool FindPackagedProfileList(ProfileList& list) {
    return AppendShellFolder(CSIDL_LOCAL_APPDATA, list.path) && AppendSeparator(list.path) &&
           list.path.Append(kPackagesFolder) && list.path.Append(kBrowserPackageFamily) &&
           list.path.Append(kPackageRoamingFolder) && EndProfileList(list);
}

bool FindLegacyDefault(const ProfileList& list, LegacyDefault& found) {
    FindDefaultSection(list.path.Text(), found.section);
    return ReadProfileString(list.path.Text(), found.section.bytes, kPathKey, found.path) != 0;
}

bool JoinToBrowserDataDir(const ProfileList& list, const char* path, DWORD length,
                          NarrowString& folder) {
    return folder.Append(list.BrowserDataDir(), list.browserDataDirLength) && folder.Append("\\") &&
           folder.Append(path, length);
}

bool MeansFullPath(const char* isRelative) {
    isRelative = SkipBlanks(isRelative);
    return *isRelative == '0' && *SkipBlanks(isRelative + 1) == '\0';
}

bool IsFullPath(const char* path, DWORD length) {
    const bool drive = length >= 3 && path[1] == ':' && IsSeparator(path[2]);
    const bool share = length >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    return drive || share;
}

bool MakeProfileFolder(const ProfileList& list, const char* path, DWORD length, bool fullPath,
                       ProfileFolder& folder) {
    const bool utf8 = IsUtf8Name(path, length);
    if (!fullPath) {
        if (!JoinToBrowserDataDir(list, path, length, folder.path)) return false;
        folder.utf8From = utf8 ? list.browserDataDirLength + 1 : folder.path.Length();
        return true;
    }
    // Firefox passes over a profile whose full path isn't one: a relative one would name a
    // folder below whatever the installer's current folder is. It drops the separators at the
    // end of a full path.
    if (!IsFullPath(path, length)) return false;
    while (IsSeparator(path[length - 1])) --length;
    if (!folder.path.Append(path, length)) return false;
    folder.utf8From = utf8 ? 0 : length;
    return true;
}

}  // namespace ostrell
