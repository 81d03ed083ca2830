// Machines with Firefox as it is installed today, for the bench and its floor check, written
// into the prefix the program runs in (as harness.h does): a release or ESR key, profiles.ini in
// Firefox 128's form with an [Install...] section per installation, and profiles whose add-ons
// are listed in extensions.json.
#pragma once

#include <string>

#include "extension_list.h"
#include "harness.h"

namespace bench {

// The profile Firefox 128 makes for an installation, and the "default" one it keeps for older
// versions (Default=1), both below FirefoxDataFolder().
constexpr char kReleaseProfile[] = "Profiles\\q8v2m4rt.default-release";
constexpr char kLegacyProfile[] = "Profiles\\k3x9p2qa.default";

// The installation's hash as Firefox writes it for "C:\Program Files\Mozilla Firefox".
constexpr char kInstallHash[] = "308046B0AF4A39CB";

// What a release of today writes as its CurrentVersion in this program's own view: the 64-bit
// build's in the 64-bit view, the 32-bit build's in the 32-bit one.
#if defined(_WIN64)
constexpr char kTodaysVersion[] = "128.0 (x64 en-US)";
#else
constexpr char kTodaysVersion[] = "128.0 (x86 en-US)";
#endif

// profiles.ini as Firefox 128 writes it on a machine where an older Firefox ran once: the
// installation's section first, naming its own profile, then the legacy default with
// Default=1, then the installation's profile, then [General] with Version=2.
inline std::string TodaysProfilesIni() {
    return std::string("[Install") + kInstallHash +
           "]\n"
           "Default=Profiles/q8v2m4rt.default-release\n"
           "Locked=1\n"
           "\n"
           "[Profile1]\n"
           "Name=default\n"
           "IsRelative=1\n"
           "Path=Profiles/k3x9p2qa.default\n"
           "Default=1\n"
           "\n"
           "[Profile0]\n"
           "Name=default-release\n"
           "IsRelative=1\n"
           "Path=Profiles/q8v2m4rt.default-release\n"
           "\n"
           "[General]\n"
           "StartWithLastProfile=1\n"
           "Version=2\n";
}

// A folder outside Firefox's own for a profile whose Path is a full one (IsRelative=0).
inline std::string FullPathProfile() {
    return harness::ApplicationDataFolder() + "\\Ostrell bench\\profile";
}

// No Firefox or ESR key in either hive, no product key, no Firefox files, no full-path profile.
inline bool ClearTodaysState(std::string* error) {
    return harness::ClearBrowserState(error) &&
           harness::DeleteKeyTree(HKEY_LOCAL_MACHINE, contract::kBrowserEsrKey, error) &&
           harness::DeleteKeyTree(HKEY_CURRENT_USER, contract::kBrowserEsrKey, error) &&
           harness::DeleteTree(harness::ApplicationDataFolder() + "\\Ostrell bench", error);
}

// Today's typical machine: Firefox 128 in the machine hive, no product key, TodaysProfilesIni(),
// the legacy profile's folder there but empty, and `extensionList` as the installation
// profile's extensions.json.
inline bool MakeTodaysMachine(const std::string& extensionList, std::string* error) {
    const std::string firefox = harness::FirefoxDataFolder();
    return ClearTodaysState(error) &&
           harness::SetStringValue(HKEY_LOCAL_MACHINE, contract::kBrowserKey,
                                   contract::kVersionValue, kTodaysVersion, error) &&
           harness::WriteWholeFile(firefox + "\\profiles.ini", TodaysProfilesIni(), error) &&
           harness::MakeFolders(firefox + "\\" + kLegacyProfile, error) &&
           harness::WriteWholeFile(firefox + "\\" + kReleaseProfile + "\\extensions.json",
                                   extensionList, error);
}

// Every way through the new reads, for the floor check: Firefox ESR in the user's hive only (so
// both browser questions' 64-bit rows pass under one WoW64 question), a product key with an
// empty id; the legacy default with IsRelative=0 and a full Path, whose folder holds a cache too
// large to read and a folder where the package would be; sections with long names enough for the
// list of names to take a second, larger buffer; Profile5 without a Name and Profile6 without a
// Path; three installations: one whose Default names no profile, one naming the legacy folder,
// looked in already, and one naming Profile9, whose extensions.json of 200 KiB holds the
// identifier across its first two pieces (flags 0x03).
inline bool MakeEveryWayMachine(std::string* error) {
    const std::string firefox = harness::FirefoxDataFolder();
    const std::string legacy = FullPathProfile();
    std::string profiles = "[General]\nStartWithLastProfile=1\nVersion=2\n";
    for (int index = 0; index < 10; ++index) {
        profiles += harness::Format("\n[Profile%d]\n", index);
        if (index != 5) profiles += harness::Format("Name=profile%d\n", index);
        profiles += index == 0 ? "IsRelative=0\n" : "IsRelative=1\n";
        if (index == 0) profiles += "Path=" + legacy + "\nDefault=1\n";
        if (index > 0 && index < 9 && index != 6) {
            profiles += harness::Format("Path=Profiles/other%d.profile\n", index);
        }
        if (index == 9) profiles += "Path=Profiles/q8v2m4rt.default-release\n";
    }
    for (int index = 0; index < 24; ++index) {
        profiles +=
            harness::Format("\n[A section that Firefox does not know, number %02d]\n", index);
        profiles += "Anything=1\n";
    }
    profiles += "\n[Install1111111111111111]\nDefault=Profiles/nowhere.default\n";
    profiles += "\n[Install2222222222222222]\nDefault=" + legacy + "\n";
    profiles += std::string("\n[Install") + kInstallHash +
                "]\nDefault=Profiles/q8v2m4rt.default-release\nLocked=1\n";
    std::string list = ExtensionList(200 << 10);
    list.replace(0x10000 - 10, sizeof contract::kExtensionId - 1, contract::kExtensionId);
    return ClearTodaysState(error) &&
           harness::SetStringValue(HKEY_CURRENT_USER, contract::kBrowserEsrKey,
                                   contract::kVersionValue, "128.5.1 ESR (x64 en-US)", error) &&
           harness::SetProductId(HKEY_LOCAL_MACHINE, "", error) &&
           harness::WriteWholeFile(firefox + "\\profiles.ini", profiles, error) &&
           harness::WriteWholeFile(legacy + "\\extensions.cache", std::string(300000, 'x'),
                                   error) &&
           harness::MakeFolders(legacy + "\\extensions\\" + contract::kExtensionId + ".xpi",
                                error) &&
           harness::WriteWholeFile(firefox + "\\" + kReleaseProfile + "\\extensions.json", list,
                                   error);
}

// profiles.ini rewritten by an older Firefox (no [Install...] section, no Version), so the
// installation comes from installs.ini: Firefox 128 in the machine hive, the legacy default's
// cache read without the identifier, and the installation's profile with an extensions.json of
// 70 KiB without it and the extension's package (flags 0x03).
inline bool MakeInstallListMachine(std::string* error) {
    const std::string firefox = harness::FirefoxDataFolder();
    const std::string profiles =
        "[General]\nStartWithLastProfile=1\n\n"
        "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/k3x9p2qa.default\nDefault=1\n\n"
        "[Profile1]\nName=default-release\nIsRelative=1\n"
        "Path=Profiles/q8v2m4rt.default-release\n";
    const std::string installs = std::string("[") + kInstallHash +
                                 "]\nDefault=Profiles/q8v2m4rt.default-release\nLocked=1\n";
    const std::string release = firefox + "\\" + kReleaseProfile;
    return ClearTodaysState(error) &&
           harness::SetStringValue(HKEY_LOCAL_MACHINE, contract::kBrowserKey,
                                   contract::kVersionValue, kTodaysVersion, error) &&
           harness::WriteWholeFile(firefox + "\\profiles.ini", profiles, error) &&
           harness::WriteWholeFile(firefox + "\\installs.ini", installs, error) &&
           harness::WriteWholeFile(firefox + "\\" + kLegacyProfile + "\\extensions.cache",
                                   harness::ExtensionCache(false), error) &&
           harness::WriteWholeFile(release + "\\extensions.json", ExtensionList(70 << 10), error) &&
           harness::WriteWholeFile(release + "\\extensions\\" + contract::kExtensionId + ".xpi",
                                   "PK\3\4", error);
}

}  // namespace bench
