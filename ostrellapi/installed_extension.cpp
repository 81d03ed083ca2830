#include "installed_extension.h"

#include "default_profile.h"
#include "extension_files.h"
#include "installation_profiles.h"
#include "narrow_string.h"
#include "profile_sections.h"
#include "registry_value.h"
#include "wow64_process.h"

namespace ostrell {

namespace {

constexpr const char* kProductKey = "Software\\Quenlow\\Ostrell";
constexpr char kProductValue[] = "id";

// Whatever type the value has, its bytes are taken as text; only an empty one doesn't count.
bool HasProductId(RegistryView view) {
    RegistryValue value;
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, view, kProductKey, kProductValue, value) &&
           value.bytes[0] != '\0';
}

// A 32-bit installer of the extension writes the key into the 32-bit view, a 64-bit one into
// the 64-bit view: read in the order the registration is, 32-bit view first, so both modules
// answer alike.
bool HasProductRegistration() {
    if (HasProductId(ThirtyTwoBitView())) return true;
    return IsSixtyFourBitWindows() && HasProductId(SixtyFourBitView());
}

// Whether a Default value reads as a number other than 0, as the profile calls read one: blanks,
// a sign, then the digits up to the first that is not one.
bool ReadsNonZero(const char* value) {
    value = SkipBlanks(value);
    if (*value == '-' || *value == '+') ++value;
    for (; *value >= '0' && *value <= '9'; ++value) {
        if (*value != '0') return true;
    }
    return false;
}

// The legacy default profile's section in the file's own bytes: the first of Profile0 to
// Profile19 whose Default reads non-zero, else Profile0, or null when there is none. The profile
// calls chose one already, but they read the file in the ANSI code page, and in a double-byte
// one a UTF-8 name's last byte can take the line break after it, and so the next key.
const Section* LegacySection(const ProfileSections& sections) {
    for (DWORD index = 0; index < kLegacySections; ++index) {
        const Section* section = sections.Profile(index);
        if (section != nullptr && section->values[kProfileDefaultValue] != kNoValue &&
            ReadsNonZero(sections.Text(section->values[kProfileDefaultValue]))) {
            return section;
        }
    }
    return sections.Profile(0);
}

// The legacy default profile's folder after its extensions.cache at `joined` (null when the
// profile calls found no Path): as the file's own bytes name it (its Path whole, with its
// IsRelative), or, when they can't be had, the joined folder. The joined folder, whose cache
// was read already, is asked for the other two signs; any other folder (a full path of its own,
// a UTF-8 name, a section the profile calls couldn't read) for all three.
bool LegacyProfileHoldsExtension(const ProfileList& list, const ProfileFolder* joined,
                                 const ProfileSections* sections, FolderSet& looked) {
    const Section* section = sections != nullptr ? LegacySection(*sections) : nullptr;
    const bool ownBytes = section != nullptr && section->values[kPathValue] != kNoValue;
    if (!ownBytes && joined == nullptr) return false;
    const char* path = ownBytes ? sections->Text(section->values[kPathValue])
                                : joined->path.Text() + list.browserDataDirLength + 1;
    const bool fullPath = ownBytes && section->values[kIsRelativeValue] != kNoValue &&
                          MeansFullPath(sections->Text(section->values[kIsRelativeValue]));
    ProfileFolder folder;
    if (!MakeProfileFolder(list, path, TextLength(path), fullPath, folder) ||
        looked.Contains(folder.path) || !looked.Add(folder.path)) {
        return false;
    }
    const bool sameFolder =
        joined != nullptr && !folder.HasUtf8Name() &&
        folder.path.Length() == joined->path.Length() &&
        SameBytes(folder.path.Text(), joined->path.Text(), folder.path.Length());
    if (!sameFolder) return ProfileHoldsExtension(folder);
    return ExtensionListNamesExtension(folder) || ExtensionPackageIsThere(folder);
}

// The profiles `list` names. With `profileCalls` (the application-data folder's profiles.ini, as
// it always was read) the legacy profile's Default and Path come from the profile calls first,
// and its extensions.cache at the joined path is the first file looked at. The Store Firefox's
// list is read from the file's own bytes alone.
bool ListedProfileHoldsExtension(const ProfileList& list, bool profileCalls, FolderSet& looked) {
    LegacyDefault legacy;
    ProfileFolder joined;
    const bool found = profileCalls && FindLegacyDefault(list, legacy);
    const bool joinedMade =
        found && JoinToBrowserDataDir(list, legacy.path.bytes,
                                      BoundedTextLength(legacy.path.bytes, MAX_PATH), joined.path);
    joined.utf8From = joined.path.Length();
    if (joinedMade && CacheNamesExtension(joined)) return true;
    // profiles.ini's own bytes, read once for every profile after that cache; when they can't
    // be read the installations are not looked in. Memory that can't be had for the joined
    // folder is a no for the legacy profile.
    ProfileSections sections;
    const bool sectionsRead = sections.Read(list.path.Text(), false);
    // Without a profiles.ini of its own the package's Firefox has no profile, whatever an
    // installs.ini beside it says.
    if (!profileCalls && sections.SectionCount() == 0) return false;
    if (found == joinedMade &&
        LegacyProfileHoldsExtension(list, joinedMade ? &joined : nullptr,
                                    sectionsRead ? &sections : nullptr, looked)) {
        return true;
    }
    return sectionsRead && AnyInstallationProfile(list, sections, looked, ProfileHoldsExtension);
}

}  // namespace

// A folder both lists name is looked in once, for the first.
bool IsExtensionInstalled(bool packagedProfiles) {
    if (HasProductRegistration()) return true;
    FolderSet looked;
    ProfileList roaming;
    if (FindProfileList(roaming) && ListedProfileHoldsExtension(roaming, true, looked)) return true;
    ProfileList packaged;
    return packagedProfiles && FindPackagedProfileList(packaged) &&
           ListedProfileHoldsExtension(packaged, false, looked);
}

}  // namespace ostrell
