// Whole machines, registry and files together, for the soak and the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace harness {

// The machines the soak and the benchmarks run on. Typical: Firefox 2.0 in the machine hive, no
// product key, DefaultProfilesIni() and a cache without the identifier (flags 0x01). Every probe
// to its end: Firefox 2.0 in the user's hive only, a product key whose "id" is empty, twenty
// profile sections with Profile19 the default, and `cache` as that profile's extensions.cache.
bool MakeTypicalMachine(std::string* error);
bool MakeEveryProbeMachine(const std::string& cache, std::string* error);

// What the old default profile (Profiles\k3x9p2qa.default, the one Firefox 66 or earlier used)
// holds on today's machine.
enum class OldProfile {
    kEmpty,          // its folder, with nothing in it
    kFirefox66List,  // the extensions.json Firefox 66 left in it, ExtensionList(false)
};

// Today's Firefox on a machine where Firefox 66 or earlier once ran: Firefox 140.0 in the machine
// hive (in this program's own view), no product key, UpgradedProfilesIni(), the old default
// profile as `old` says, and `list` as the installation's profile's extensions.json
// (kReleaseProfileList), which may not be empty (ExtensionListOfSize() gives an empty one when it
// can't make the list). With a list that doesn't name the extension the flags are 0x01, and
// every sign is looked for in both profiles. The soak and the benchmarks both use it: the bench
// with its own list (bench/extension_list.h, which the host bench searches too).
bool MakeTodaysMachine(const std::string& list, OldProfile old, std::string* error);

}  // namespace harness
