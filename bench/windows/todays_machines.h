// Machines with Firefox as it is installed today, for the bench and its floor check, written
// into the prefix the program runs in (as harness.h does): profiles.ini in Firefox 128's form
// with an [Install...] section per installation, and profiles whose add-ons are listed in
// extensions.json. Today's typical machine is the harness's (machines.h), which the soak uses too.
#pragma once

#include <string>

#include "extension_list.h"
#include "harness.h"

namespace bench {

// A folder outside Firefox's own for a profile whose Path is a full one (IsRelative=0).
inline std::string FullPathProfile() {
    return harness::ApplicationDataFolder() + "\\Ostrell bench\\profile";
}

// No Firefox or ESR key in either hive, no product key, no Firefox files, no full-path profile.
inline bool ClearTodaysState(std::string* error) {
    return harness::ClearBrowserState(error) &&
           harness::DeleteTree(harness::ApplicationDataFolder() + "\\Ostrell bench", error);
}

// Today's typical machine (harness::MakeTodaysMachine) with `extensionList` as the
// installation's list. The old default profile is left empty, where the soak's holds the list
// Firefox 66 left: the bench times the call that reads one list, as its figures
// (docs/benchmarks.md) and the host bench's count of the heap (bench/host/heap_use.cpp) describe.
inline bool MakeTodaysMachine(const std::string& extensionList, std::string* error) {
    return ClearTodaysState(error) &&
           harness::MakeTodaysMachine(extensionList, harness::OldProfile::kEmpty, error);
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
        if (index == 9) profiles += "Path=" + std::string(harness::kReleaseProfile) + "\n";
    }
    for (int index = 0; index < 24; ++index) {
        profiles +=
            harness::Format("\n[A section that Firefox does not know, number %02d]\n", index);
        profiles += "Anything=1\n";
    }
    profiles += "\n[Install1111111111111111]\nDefault=Profiles/nowhere.default\n";
    profiles += "\n[Install2222222222222222]\nDefault=" + legacy + "\n";
    profiles += "\n" + harness::InstallSection(harness::kInstallHash, harness::kReleaseProfile);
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
           harness::WriteWholeFile(firefox + "\\" + harness::kReleaseProfileList, list, error);
}

// profiles.ini rewritten by an older Firefox (no [Install...] section, no Version), so the
// installation comes from installs.ini: Firefox 140.0 in the machine hive, the legacy default's
// cache read without the identifier, and the installation's profile with an extensions.json of
// 70 KiB without it and the extension's package (flags 0x03).
inline bool MakeInstallListMachine(std::string* error) {
    const std::string firefox = harness::FirefoxDataFolder();
    const std::string profiles =
        "[General]\nStartWithLastProfile=1\n\n" +
        harness::ProfileSection(0, "default", harness::kDefaultProfile, "1", true) + "\n" +
        harness::ProfileSection(1, "default-release", harness::kReleaseProfile);
    const std::string installs = std::string("[") + harness::kInstallHash +
                                 "]\nDefault=" + harness::kReleaseProfile + "\nLocked=1\n";
    const std::string release = firefox + "\\" + harness::kReleaseProfileFolder;
    return ClearTodaysState(error) && harness::MakeMachineFirefox(harness::kTodaysFirefox, error) &&
           harness::WriteWholeFile(firefox + "\\profiles.ini", profiles, error) &&
           harness::WriteWholeFile(firefox + "\\installs.ini", installs, error) &&
           harness::WriteWholeFile(firefox + "\\" + harness::kDefaultProfileCache,
                                   harness::ExtensionCache(false), error) &&
           harness::WriteWholeFile(release + "\\extensions.json", ExtensionList(70 << 10), error) &&
           harness::WriteWholeFile(release + "\\extensions\\" + contract::kExtensionId + ".xpi",
                                   "PK\3\4", error);
}

}  // namespace bench
