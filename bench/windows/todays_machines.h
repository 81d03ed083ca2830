// Machines with Firefox as it is installed today, for the bench, written into the prefix the
// program runs in (as harness.h does): profiles.ini in Firefox 128's form with an [Install...]
// section per installation, and profiles whose add-ons are listed in extensions.json. Today's
// typical machine is the harness's (machines.h), which the soak uses too.
#pragma once

#include <string>

#include "extension_list.h"
#include "harness.h"

namespace bench {

// No Firefox or ESR key in either hive, no product key, no Firefox files.
inline bool ClearTodaysState(std::string* error) { return harness::ClearBrowserState(error); }

// Today's typical machine (harness::MakeTodaysMachine) with `extensionList` as the
// installation's list. The old default profile is left empty, where the soak's holds the list
// Firefox 66 left: the bench times the call that reads one list, as its figures
// (docs/benchmarks.md) and the host bench's count of the heap (bench/host/heap_use.cpp) describe.
inline bool MakeTodaysMachine(const std::string& extensionList, std::string* error) {
    return ClearTodaysState(error) &&
           harness::MakeTodaysMachine(extensionList, harness::OldProfile::kEmpty, error);
}

// Today's typical machine as one account shared by many, or a profile manager, has it, made on
// top of today's typical machine (MakeTodaysMachine): a profiles.ini of 100 installations and
// 1,000 profiles (kManyProfiles), given back in `profilesIni` for the caller to put in place;
// each installation's default profile holds Firefox's own extensions.json
// (harness::ExtensionList(false)), the last one's `list` with the identifier in its last bytes
// (flags 0x03). `listRead` is what a call reads of the lists there: all of them.
constexpr harness::ManyProfiles kManyProfiles = {100, 1000};
inline bool MakeManyProfiles(const std::string& list, unsigned long long* listRead,
                             std::string* profilesIni, std::string* error) {
    const std::string firefox = harness::FirefoxDataFolder();
    const std::string own = harness::ExtensionList(false);
    std::string last = list;
    last.replace(last.size() - 100, sizeof contract::kExtensionId - 1, contract::kExtensionId);
    *listRead = 0;
    for (int installation = 0; installation < kManyProfiles.installations; ++installation) {
        const std::string& text = installation == kManyProfiles.installations - 1 ? last : own;
        if (!harness::WriteWholeFile(
                firefox + "\\" + kManyProfiles.DefaultFolder(installation) + "\\extensions.json",
                text, error)) {
            return false;
        }
        *listRead += text.size();
    }
    *profilesIni = kManyProfiles.Ini();
    return true;
}

}  // namespace bench
