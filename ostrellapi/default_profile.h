// Where the current user's default Firefox profile lives, as profiles.ini names it in
// BrowserDataDir (the application-data folder, then "Mozilla\Firefox").
#pragma once

#include "narrow_string.h"
#include "profile_folder.h"

namespace ostrell {

constexpr DWORD kSectionNameSize = 256;
// Firefox before version 67 took its default from Profile0 to Profile19; later ones are never
// looked at for it.
constexpr DWORD kLegacySections = 20;

// The keys of profiles.ini's sections that are read, each text once in the module.
inline constexpr char kDefaultKey[] = "Default";
inline constexpr char kPathKey[] = "Path";
inline constexpr char kIsRelativeKey[] = "IsRelative";
// The profiles' sections: "Profile" and the index in decimal.
inline constexpr char kProfileSectionPrefix[] = "Profile";

// `text` past the blanks and tabs at its start, as the profile calls pass them over.
inline const char* SkipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// A path separator, as Windows takes either.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A section name such as "Profile12", terminated, in a zero-filled buffer.
struct SectionName {
    char bytes[kSectionNameSize];
};

// A value of profiles.ini as GetPrivateProfileStringA leaves it: cut to fit, terminated.
struct ProfileValue {
    char bytes[MAX_PATH];
};

// The path of profiles.ini, which begins with BrowserDataDir (never ending in a backslash):
// one text holds both.
struct ProfileList {
    NarrowString path;
    DWORD browserDataDirLength = 0;

    const char* BrowserDataDir() const { return path.Text(); }
};

// Asks the shell for the application-data folder and builds the two paths from it: the folder
// text, a backslash unless the text is empty or already ends in one (a forward slash doesn't
// count), then "Mozilla\Firefox"; and that followed by "\profiles.ini". No when the shell gives
// no folder or memory for the texts can't be had.
bool FindProfileList(ProfileList& list);

// The same for Firefox from the Microsoft Store: Windows writes what a packaged app puts in the
// roaming application-data folder into the package's own folder instead, so its BrowserDataDir
// is the local application-data folder (CSIDL_LOCAL_APPDATA), a backslash as above, then
// "Packages\Mozilla.Firefox_n80bbvh6b1yt2\LocalCache\Roaming\Mozilla\Firefox". No when the shell
// gives no such folder (a shell older than Windows 2000's may not know it) or memory for the
// texts can't be had.
bool FindPackagedProfileList(ProfileList& list);

// "Profile%d" for `index`, written into `name`, which is zero-filled first.
void FormatSectionName(DWORD index, SectionName& name);

// `key` of `section` in `file` into `value` (zero-filled first, 260 bytes offered); the number
// of characters it holds, 0 when the file, the section or the key is missing or the value empty.
DWORD ReadProfileString(const char* file, const char* section, const char* key,
                        ProfileValue& value);

// The section of the default profile as Firefox before version 67 chose it: the first of
// Profile0 to Profile19 whose "Default" reads non-zero, or Profile0 when none does; and that
// section's "Path". No when the Path is missing or empty.
struct LegacyDefault {
    SectionName section;
    ProfileValue path;
};
bool FindLegacyDefault(const ProfileList& list, LegacyDefault& found);

// BrowserDataDir, one backslash, then the `length` bytes of `path` exactly as read, into
// `folder` (empty before).
bool JoinToBrowserDataDir(const ProfileList& list, const char* path, DWORD length,
                          NarrowString& folder);

// Whether an IsRelative value reads "0", blanks around it left out (as the profile calls leave
// them out): the Path is then a full path of its own (Firefox writes such profiles for folders
// of the user's choice). Any other value, or none, leaves the Path relative to BrowserDataDir.
bool MeansFullPath(const char* isRelative);

// Whether the `length` bytes of `path` begin a full path: a drive, a colon and a separator, or
// two separators (a share).
bool IsFullPath(const char* path, DWORD length);

// The profile's folder, into `folder` (empty before): the `length` bytes of `path` as they are
// when `fullPath`, else joined to BrowserDataDir. A `path` that is a UTF-8 name (IsUtf8Name) is
// that part of the folder's path; any other is in the ANSI code page. No when a full path is
// not one (neither a drive, a colon and a separator nor two separators begin it) or memory for
// the path can't be had.
bool MakeProfileFolder(const ProfileList& list, const char* path, DWORD length, bool fullPath,
                       ProfileFolder& folder);

// The legacy default profile's folder, its Path always taken as relative to BrowserDataDir:
// FindProfileList, FindLegacyDefault, JoinToBrowserDataDir. Yes with `profileFolder` (empty
// before the call) holding BrowserDataDir, a backslash and the Path exactly as read, with
// nothing added at its end. No when the shell gives no folder, the chosen section has no Path or
// an empty one, or memory for the joined texts can't be had; `profileFolder` is not to be used
// then.
// The export never calls it: IsExtensionInstalled makes the same three calls itself, since it
// keeps the list and the joined folder for what it reads after the cache. Only the host test
// (tests/host/default_profile_test.cpp) calls it, to hold those three to their answers and
// calls on their own; inline, so that it is built into that test alone and not into the DLLs.
inline bool ResolveDefaultProfile(NarrowString& profileFolder) {
    ProfileList list;
    LegacyDefault legacy;
    return FindProfileList(list) && FindLegacyDefault(list, legacy) &&
           JoinToBrowserDataDir(list, legacy.path.bytes,
                                BoundedTextLength(legacy.path.bytes, MAX_PATH), profileFolder);
}

}  // namespace ostrell
