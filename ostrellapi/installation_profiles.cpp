#include "installation_profiles.h"

#include "scoped_owners.h"

namespace ostrell {

namespace {

constexpr char kInstallPrefix[] = "Install";  // matched with its case, as Firefox does
constexpr DWORD kInstallPrefixLength = sizeof kInstallPrefix - 1;
constexpr char kInstallList[] = "\\installs.ini";
constexpr char kGeneralSection[] = "General";
constexpr char kVersionKey[] = "Version";
constexpr char kNameKey[] = "Name";
constexpr char kFolderEnd = '\n';
// The section names of a file are read into a buffer that starts at 1 KiB and doubles up to
// 1 MiB, far beyond any profiles.ini; a longer list counts as none.
constexpr DWORD kFirstSectionListSize = 0x400;
constexpr DWORD kLargestSectionListSize = 0x100000;
constexpr DWORD kNoIndex = 0xFFFFFFFF;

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

// Every section name of an initialisation file, as GetPrivateProfileStringA lists them when it
// is given no section: each ended by a zero byte, in the order of the file.
class SectionNames {
public:
    // False when the file's list can't be had whole; a missing file has an empty list.
    bool Read(const char* file) {
        for (DWORD size = kFirstSectionListSize; size <= kLargestSectionListSize; size *= 2) {
            bytes_.Reset(AllocateZeroed(size));
            if (!bytes_.IsValid()) return false;
            const DWORD copied =
                GetPrivateProfileStringA(nullptr, nullptr, "", bytes_.Get(), size, file);
            // A list that doesn't fit comes back cut, as size - 2 characters.
            if (copied < size - 2) {
                length_ = copied;
                return true;
            }
        }
        return false;
    }

    // The name that begins at `at`, with `at` moved past it; null after the last.
    const char* Next(DWORD& at) const {
        if (at >= length_ || bytes_.Get()[at] == '\0') return nullptr;
        const char* name = bytes_.Get() + at;
        at += BoundedTextLength(name, length_ - at) + 1;
        return name;
    }

private:
    ScopedBuffer bytes_;
    DWORD length_ = 0;
};

// "Install" and at least one more character.
bool IsInstallationSection(const char* name) {
    for (DWORD i = 0; i < kInstallPrefixLength; ++i) {
        if (name[i] != kInstallPrefix[i]) return false;
    }
    return name[kInstallPrefixLength] != '\0';
}

// Whether `folder` lies inside BrowserDataDir: it begins with it and goes on after a separator.
bool LiesInBrowserDataDir(const ProfileList& list, const NarrowString& folder) {
    const DWORD base = list.browserDataDirLength;
    const char* text = folder.Text();
    return folder.Length() > base + 1 && IsSeparator(text[base]) &&
           SameFolderText(text, list.BrowserDataDir(), base);
}

// Firefox names a profile by a descriptor: the folder relative to BrowserDataDir, with "/"
// between its names, when it lies inside it; else the folder's full path as it is. An
// installation's Default is matched against it byte for byte.
bool HasDescriptor(const ProfileList& list, const NarrowString& folder, const char* descriptor) {
    const char* text = folder.Text();
    if (LiesInBrowserDataDir(list, folder)) text += list.browserDataDirLength + 1;
    const bool relative = text != folder.Text();
    for (; *text != '\0'; ++text, ++descriptor) {
        const char c = relative && *text == '\\' ? '/' : *text;
        if (c != *descriptor) return false;
    }
    return *descriptor == '\0';
}

// The folder of the first profile section whose descriptor is `descriptor`, into `folder`.
// Sections are read as Firefox reads them: up to the first without an IsRelative, passing over
// those without a Path or a Name.
bool FindProfileByDescriptor(const ProfileList& list, const char* descriptor,
                             NarrowString& folder) {
    const char* file = list.path.Text();
    for (DWORD index = 0; index != kNoIndex; ++index) {
        SectionName section;
        FormatSectionName(index, section);
        ProfileValue isRelative;
        ProfileValue path;
        ProfileValue name;
        if (ReadProfileString(file, section.bytes, kIsRelativeKey, isRelative) == 0) return false;
        if (ReadProfileString(file, section.bytes, kPathKey, path) == 0) continue;
        if (ReadProfileString(file, section.bytes, kNameKey, name) == 0) continue;
        folder.Clear();
        if (ProfileFolder(list, path, MeansFullPath(isRelative), folder) &&
            HasDescriptor(list, folder, descriptor)) {
            return true;
        }
    }
    return false;
}

// The installation `section` of `file`: its default profile, unless it has none or it has been
// looked in already.
bool LookInInstallation(const ProfileList& list, const char* file, const char* section,
                        FolderSet& looked, ProfileLook look) {
    ProfileValue descriptor;
    if (ReadProfileString(file, section, kDefaultKey, descriptor) == 0) return false;
    NarrowString folder;
    if (!FindProfileByDescriptor(list, descriptor.bytes, folder)) return false;
    if (looked.Contains(folder) || !looked.Add(folder)) return false;
    return look(folder);
}

bool HasVersion(const ProfileList& list) {
    ProfileValue version;
    return ReadProfileString(list.path.Text(), kGeneralSection, kVersionKey, version) != 0;
}

// The installations that `file` lists: with `prefixed` its sections named "Install..."
// (profiles.ini), else all its sections (installs.ini names each by the hash alone). `listed`
// is set when the file lists one, or when its list can't be had whole, which says nothing of
// installs.ini either.
bool AnyInstallationIn(const ProfileList& list, const char* file, bool prefixed, bool& listed,
                       FolderSet& looked, ProfileLook look) {
    SectionNames sections;
    if (!sections.Read(file)) {
        listed = true;
        return false;
    }
    DWORD at = 0;
    for (const char* name = sections.Next(at); name != nullptr; name = sections.Next(at)) {
        if (prefixed && !IsInstallationSection(name)) continue;
        listed = true;
        if (LookInInstallation(list, file, name, looked, look)) return true;
    }
    return false;
}

}  // namespace

bool FolderSet::Contains(const NarrowString& folder) const {
    for (const char* entry = folders_.Text(); *entry != '\0';) {
        DWORD length = 0;
        while (entry[length] != kFolderEnd) ++length;
        if (length == folder.Length() && SameFolderText(entry, folder.Text(), length)) return true;
        entry += length + 1;
    }
    return false;
}

bool FolderSet::Add(const NarrowString& folder) {
    const char end[] = {kFolderEnd, '\0'};
    return folders_.Append(folder.Text(), folder.Length()) && folders_.Append(end);
}

bool AnyInstallationProfile(const ProfileList& list, FolderSet& looked, ProfileLook look) {
    bool listed = false;
    if (AnyInstallationIn(list, list.path.Text(), true, listed, looked, look)) return true;
    // Firefox takes the installations from installs.ini only into a profiles.ini of the older
    // form, which has no Version.
    if (listed || HasVersion(list)) return false;
    NarrowString installList;
    return installList.Append(list.BrowserDataDir(), list.browserDataDirLength) &&
           installList.Append(kInstallList) &&
           AnyInstallationIn(list, installList.Text(), false, listed, looked, look);
}

}  // namespace ostrell
