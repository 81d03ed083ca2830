#include "installed_extension.h"

#include "default_profile.h"
#include "extension_files.h"
#include "installation_profiles.h"
#include "narrow_string.h"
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

// The legacy default profile (the Default=1 one). Its extensions.cache is read first, with the
// Path joined to BrowserDataDir, as it always was; only then is the section's IsRelative read:
// a Path that is a full path of its own is looked in as it is, all three signs, and the joined
// folder, which names nothing, is not looked in further.
bool LegacyProfileHoldsExtension(const ProfileList& list, FolderSet& looked) {
    LegacyDefault legacy;
    if (!FindLegacyDefault(list, legacy)) return false;
    NarrowString joined;
    if (!JoinToBrowserDataDir(list, legacy.path, joined)) return false;
    if (CacheNamesExtension(joined)) return true;
    if (!HoldsFullPath(list, legacy.section)) {
        if (!looked.Add(joined)) return false;
        return ExtensionListNamesExtension(joined) || ExtensionPackageIsThere(joined);
    }
    NarrowString folder;
    if (!ProfileFolder(list, legacy.path, true, folder) || !looked.Add(folder)) return false;
    return ProfileHoldsExtension(folder);
}

}  // namespace

bool IsExtensionInstalled() {
    if (HasProductRegistration()) return true;
    ProfileList list;
    if (!FindProfileList(list)) return false;
    FolderSet looked;
    if (LegacyProfileHoldsExtension(list, looked)) return true;
    return AnyInstallationProfile(list, looked, ProfileHoldsExtension);
}

}  // namespace ostrell
