#include "installation_profiles.h"

namespace ostrell {

namespace {

constexpr char kInstallList[] = "\\installs.ini";
constexpr char kFolderEnd = '\n';

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Folder texts are the same but for the case of ASCII letters and "/" against "\".
bool SameFolderText(const char* a, const char* b, DWORD length) {
    for (DWORD i = 0; i < length; ++i) {
        if (Folded(a[i]) != Folded(b[i]) && !(IsSeparator(a[i]) && IsSeparator(b[i]))) {
            return false;
        }
    }
    return true;
}

// The length of a folder's text without the separators at its end: Firefox drops them when it
// takes a path in, so "D:\Profiles\x\" and "D:\Profiles\x" name one folder.
DWORD WithoutEndSeparators(const char* text, DWORD length) {
    while (length != 0 && IsSeparator(text[length - 1])) --length;
    return length;
}

// Whether the full path `path` lies inside BrowserDataDir: it begins with it and goes on after
// a separator.
bool LiesInBrowserDataDir(const ProfileList& list, const char* path, DWORD length) {
    const DWORD base = list.browserDataDirLength;
    return length > base + 1 && IsSeparator(path[base]) &&
           SameFolderText(path, list.BrowserDataDir(), base);
}

// Firefox names a profile by a descriptor: the folder relative to BrowserDataDir, with "/"
// between its names, when it lies inside it; else the folder's full path as it is. An
// installation's Default is matched against it byte for byte (the UTF-8 bytes Firefox wrote),
// separators at the end of either left out. Worked out from the Path, without the folder's
// path, since most profiles are not the one looked for.
bool HasDescriptor(const ProfileList& list, const char* path, DWORD length, bool fullPath,
                   const char* descriptor) {
    bool relative = !fullPath;
    if (fullPath && LiesInBrowserDataDir(list, path, length)) {
        path += list.browserDataDirLength + 1;
        length -= list.browserDataDirLength + 1;
        relative = true;
    }
    length = WithoutEndSeparators(path, length);
    if (WithoutEndSeparators(descriptor, TextLength(descriptor)) != length) return false;
    for (DWORD i = 0; i < length; ++i) {
        const char c = relative && path[i] == '\\' ? '/' : path[i];
        if (c != descriptor[i]) return false;
    }
    return true;
}

// The folder of the first profile section whose descriptor is `descriptor`, into `folder`. A
// full path that is not one names no profile.
bool FindProfileByDescriptor(const ProfileList& list, const ProfileSections& profiles,
                             const char* descriptor, ProfileFolder& folder) {
    for (DWORD index = 0;; ++index) {
        const Section* section = profiles.Profile(index);
        if (section == nullptr || section->values[kIsRelativeValue] == kNoValue) return false;
        if (section->values[kPathValue] == kNoValue || section->values[kNameValue] == kNoValue) {
            continue;
        }
        const char* path = profiles.Text(section->values[kPathValue]);
        const DWORD length = TextLength(path);
        const char* isRelative = profiles.Text(section->values[kIsRelativeValue]);
        const bool fullPath = MeansFullPath(isRelative);
        // Firefox takes an empty IsRelative, as anything but "1", for a full path; the module
        // joins anything but "0", as it always did, but not nothing.
        folder.path.Clear();
        if (length != 0 && *isRelative != '\0' &&
            HasDescriptor(list, path, length, fullPath, descriptor) &&
            MakeProfileFolder(list, path, length, fullPath, folder)) {
            return true;
        }
    }
}

// Every installation of `installations`, its default profile among `profiles`' sections.
bool AnyInstallationIn(const ProfileList& list, const ProfileSections& profiles,
                       const ProfileSections& installations, FolderSet& looked, ProfileLook look) {
    for (DWORD i = 0; i < installations.SectionCount(); ++i) {
        const Section& section = installations.SectionAt(i);
        const DWORD at = section.values[kDefaultValue];
        if (section.index != kInstallationSection || at == kNoValue ||
            *installations.Text(at) == '\0') {
            continue;
        }
        ProfileFolder folder;
        if (!FindProfileByDescriptor(list, profiles, installations.Text(at), folder)) continue;
        if (looked.Contains(folder.path) || !looked.Add(folder.path)) continue;
        if (look(folder)) return true;
    }
    return false;
}

}  // namespace

bool FolderSet::Contains(const NarrowString& folder) const {
    const DWORD length = WithoutEndSeparators(folder.Text(), folder.Length());
    for (const char* entry = folders_.Text(); *entry != '\0';) {
        DWORD entryLength = 0;
        while (entry[entryLength] != kFolderEnd) ++entryLength;
        if (WithoutEndSeparators(entry, entryLength) == length &&
            SameFolderText(entry, folder.Text(), length)) {
            return true;
        }
        entry += entryLength + 1;
    }
    return false;
}

bool FolderSet::Add(const NarrowString& folder) {
    const char end[] = {kFolderEnd, '\0'};
    return folders_.Append(folder.Text(), folder.Length()) && folders_.Append(end);
}

bool AnyInstallationProfile(const ProfileList& list, const ProfileSections& profiles,
                            FolderSet& looked, ProfileLook look) {
    if (AnyInstallationIn(list, profiles, profiles, looked, look)) return true;
    // Firefox takes the installations from installs.ini only into a profiles.ini of the older
    // form, which has no Version.
    if (profiles.HasInstallations() || profiles.HasVersion()) return false;
    NarrowString installList;
    ProfileSections installations;
    return installList.Append(list.BrowserDataDir(), list.browserDataDirLength) &&
           installList.Append(kInstallList) && installations.Read(installList.Text(), true) &&
           AnyInstallationIn(list, profiles, installations, looked, look);
}

}  // namespace ostrell
