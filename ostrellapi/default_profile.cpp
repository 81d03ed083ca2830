#include "default_profile.h"

#include "application_data_folder.h"
#include "decimal_text.h"
#include "packaged_browser.h"
#include "utf8_name.h"

namespace ostrell {

namespace {

constexpr char kBrowserFolder[] = "Mozilla\\Firefox";
constexpr char kProfileList[] = "\\profiles.ini";
// Below the local application-data folder, the package's own folder for what Firefox from the
// Microsoft Store writes into the roaming one: "Packages", the family, "LocalCache\Roaming".
constexpr char kPackagesFolder[] = "Packages\\";
constexpr char kPackageRoamingFolder[] = "\\LocalCache\\Roaming\\";

// The list of Firefox below the shell's folder `csidl`: the folder text, a backslash unless the
// text is empty or already ends in one (a forward slash doesn't count), the package's folder
// when `packaged`, then "Mozilla\Firefox" (BrowserDataDir) and "\profiles.ini".
bool MakeProfileList(int csidl, bool packaged, ProfileList& list) {
    FolderPath folder;
    if (!GetShellFolder(csidl, folder)) return false;
    const DWORD length = BoundedTextLength(folder.bytes, MAX_PATH);
    NarrowString& path = list.path;
    if (!path.Append(folder.bytes, length)) return false;
    if (length != 0 && folder.bytes[length - 1] != '\\' && !path.Append("\\")) return false;
    if (packaged && !(path.Append(kPackagesFolder) && path.Append(kBrowserPackageFamily) &&
                      path.Append(kPackageRoamingFolder))) {
        return false;
    }
    if (!path.Append(kBrowserFolder)) return false;
    list.browserDataDirLength = path.Length();
    return path.Append(kProfileList);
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

bool FindProfileList(ProfileList& list) { return MakeProfileList(CSIDL_APPDATA, false, list); }

bool FindPackagedProfileList(ProfileList& list) {
    return MakeProfileList(CSIDL_LOCAL_APPDATA, true, list);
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
