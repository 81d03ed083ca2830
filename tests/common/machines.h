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

// Today's Firefox on a machine where Firefox 66 or earlier once ran: Firefox 140.0 in the machine
// hive, UpgradedProfilesIni(), the old default profile with the extensions.json Firefox 66 left
// in it, and the installation's profile with an extensions.json of `listSize` bytes; neither
// lists the extension (flags 0x01). Every sign is looked for in both profiles.
bool MakeTodaysMachine(size_t listSize, std::string* error);

}  // namespace harness
