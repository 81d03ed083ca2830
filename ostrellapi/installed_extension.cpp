#include "installed_extension.h"

#include "default_profile.h"
#include "extension_files.h"
#include "installation_profiles.h"
#include "narrow_string.h"
#include "profile_sections.h"
#include "registry_value.h"
#include "utf8_name.h"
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

// The legacy default profile's Path as the profile calls read it, in the code page, unless the
// file's own bytes for it are a UTF-8 name: those bytes then, whole (the profile calls cut a
// value at 259 bytes, and in a double-byte code page change some UTF-8 bytes).
void LegacyPath(const LegacyDefault& legacy, const ProfileSections* sections, const char*& path,
                DWORD& length) {
    path = legacy.path.bytes;
    length = BoundedTextLength(path, MAX_PATH);
    const Section* section = sections ? sections->Profile(legacy.index) : nullptr;
    if (section == nullptr || section->values[kPathValue] == kNoValue) return;
    const char* bytes = sections->Text(section->values[kPathValue]);
    const DWORD bytesLength = TextLength(bytes);
    if (IsUtf8Name(bytes, bytesLength)) path = bytes, length = bytesLength;
}

// The legacy default profile (the Default=1 one), after its extensions.cache at the joined
// path: its IsRelative is read, and a Path that is a full path of its own is looked in as it
// is, all three signs, as is a folder whose name is UTF-8; the joined folder, whose cache was
// read already, for the other two.
bool LegacyProfileHoldsExtension(const ProfileList& list, const LegacyDefault& legacy,
                                 const ProfileSections* sections, FolderSet& looked) {
    const bool fullPath = HoldsFullPath(list, legacy.section);
    const char* path = nullptr;
    DWORD length = 0;
    LegacyPath(legacy, sections, path, length);
    ProfileFolder folder;
    if (!MakeProfileFolder(list, path, length, fullPath, folder) || !looked.Add(folder.path)) {
        return false;
    }
    if (fullPath || folder.HasUtf8Name()) return ProfileHoldsExtension(folder);
    return ExtensionListNamesExtension(folder) || ExtensionPackageIsThere(folder);
}

// The legacy default profile's extensions.cache, its Path joined to BrowserDataDir as the
// profile calls read it, as it always was: the first file looked at.
bool LegacyCacheNamesExtension(const ProfileList& list, const LegacyDefault& legacy) {
    ProfileFolder joined;
    if (!JoinToBrowserDataDir(list, legacy.path.bytes,
                              BoundedTextLength(legacy.path.bytes, MAX_PATH), joined.path)) {
        return false;
    }
    joined.utf8From = joined.path.Length();
    return CacheNamesExtension(joined);
}

}  // namespace

bool IsExtensionInstalled() {
    if (HasProductRegistration()) return true;
    ProfileList list;
    if (!FindProfileList(list)) return false;
    LegacyDefault legacy;
    const bool hasLegacy = FindLegacyDefault(list, legacy);
    if (hasLegacy && LegacyCacheNamesExtension(list, legacy)) return true;
    // profiles.ini's own bytes, read once for every profile after the legacy one's cache; when
    // they can't be read the installations are not looked in.
    ProfileSections sections;
    const bool sectionsRead = sections.Read(list.path.Text(), false);
    FolderSet looked;
    if (hasLegacy &&
        LegacyProfileHoldsExtension(list, legacy, sectionsRead ? &sections : nullptr, looked)) {
        return true;
    }
    return sectionsRead && AnyInstallationProfile(list, sections, looked, ProfileHoldsExtension);
}

}  // namespace ostrell
