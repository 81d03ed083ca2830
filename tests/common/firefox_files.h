// Firefox's files under the current user's application-data folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "contract.h"
#include "firefox_names.h"

namespace harness {

// The identifier Firefox lists the extension under in a profile's extensions.cache and
// extensions.json.
inline constexpr const auto& kExtensionId = contract::kExtensionId;

// SHGetFolderPathA(CSIDL_APPDATA), as the shell gives it; empty when the call fails.
std::string ApplicationDataFolder();

// "<application data>\Mozilla" and "<application data>\Mozilla\Firefox"; empty when the shell
// has no application-data folder.
std::string MozillaFolder();
std::string FirefoxDataFolder();

// SHGetFolderPathA(CSIDL_LOCAL_APPDATA), as the shell gives it; empty when the call fails.
std::string LocalApplicationDataFolder();

// The Store Firefox's package folder, "<local application data>\Packages\<kStoreFamily>", and
// its profiles' folder in it, "...\LocalCache\Roaming\Mozilla\Firefox"; empty when the shell
// has no local application-data folder.
std::string StorePackageFolder();
std::string StoreFirefoxDataFolder();

// profiles.ini as Firefox writes it for a user with one profile, kDefaultProfile, which is the
// default (firefox_names.h: where that profile and its extensions.cache lie).
std::string DefaultProfilesIni();

// An extensions.cache in Firefox's form, one tab-separated line an extension, each line ended by
// `lineEnd`: a few extensions of Firefox's own, with the Ostrell extension among them or not.
std::string ExtensionCache(bool withOstrell, const char* lineEnd = "\n");

// The user's Firefox files: DefaultProfilesIni() and `cache` as the default profile's
// extensions.cache.
bool WriteDefaultProfile(const std::string& cache, std::string* error);

// A folder of the user's choosing outside BrowserDataDir, where Firefox's profile manager
// writes profiles with IsRelative=0 and a full Path: "<application data>\Mozilla\Firefox
// profiles", whose text begins with BrowserDataDir's but which does not lie inside it. Empty
// when the shell has no application-data folder.
std::string ProfilesElsewhereFolder();

// No Firefox folder below the application-data folder, no ProfilesElsewhereFolder(), no Mozilla
// folder when nothing else is in it, and no StorePackageFolder().
bool ClearFirefoxFiles(std::string* error);

// Exactly `size` bytes of ExtensionCache(false)'s lines, repeated and cut where the size ends.
std::string ExtensionCacheOfSize(size_t size);

// ---------------------------------------------------------------------------------------------
// Firefox 67 and later

// profiles.ini's sections as Firefox 67 and later write them: an installation's, named by the
// hash of its folder, whose Default is its profile's descriptor (the Path relative to
// BrowserDataDir with "/" between names, or a full path elsewhere), with Locked=1; and a
// profile's, with Name, IsRelative and Path, and Default=1 when `isDefault`.
std::string InstallSection(const std::string& hash, const std::string& defaultProfile);
std::string ProfileSection(int index, const std::string& name, const std::string& path,
                           const std::string& isRelative = "1", bool isDefault = false);

// profiles.ini as Firefox 67 and later write it: `sections` in their order (the installations',
// then the profiles'), then [General] with StartWithLastProfile=1 and Version=2, a blank line
// between sections.
std::string ModernProfilesIni(std::initializer_list<std::string> sections);

// The installation's hash and its profile: kInstallHash and kReleaseProfile (firefox_names.h).

// profiles.ini as Firefox 128 writes it on a machine where Firefox 66 or earlier ran once: the
// installation's section naming kReleaseProfile, the profile sections (Profile0 the
// installation's "default-release", Profile1 the older "default" at kDefaultProfile,
// still marked Default=1 for older Firefox versions), [General] with Version=2.
std::string UpgradedProfilesIni();

// profiles.ini of a machine shared by many users of one account, or a profile manager's:
// `installations` installations' sections, then Profile0 (the old default, kDefaultProfile,
// with Default=1) and `profiles` - 1 others, then [General], as Firefox writes them. Installation
// i's default is profile DefaultOf(i), the last of the i-th run of profiles / installations
// profiles: with 100 and 1,000, profiles 9, 19, ... 999, the last installation's the last one.
struct ManyProfiles {
    int installations;
    int profiles;

    std::string Ini() const;
    // Profile `index`'s descriptor: Profiles/<salt>.profile<index>, its salt made from the index.
    std::string Descriptor(int index) const;
    int DefaultOf(int installation) const;
    // Installation `installation`'s default profile's folder below FirefoxDataFolder().
    std::string DefaultFolder(int installation) const;
};

// extensions.json as Firefox writes it, one line: {"schemaVersion":36,"addons":[...]} with the
// add-ons Firefox brings with it and, when `withOstrell`, the Ostrell extension installed into
// the profile (its identifier in "id", "path" and "rootURI"), enabled or disabled by the user.
std::string ExtensionList(bool withOstrell, bool ostrellActive = true);

// extensions.json in the same form of exactly `size` bytes: Firefox's add-ons and others', and
// the Ostrell extension's entry (without a path, so its identifier is in it once) with the
// identifier beginning at byte `idAt`; for kIdAtTheEnd the entry is the last of the list; for
// kNoId there is none. Empty when the sizes leave no room for that.
constexpr size_t kNoId = static_cast<size_t>(-1);
constexpr size_t kIdAtTheEnd = static_cast<size_t>(-2);
std::string ExtensionListOfSize(size_t size, size_t idAt);

// No Firefox key in either hive, no product key, no Firefox files.
bool ClearBrowserState(std::string* error);

}  // namespace harness
