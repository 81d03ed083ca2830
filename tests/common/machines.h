// Whole machines, registry and files together, for the soak and the benchmarks.
#pragma once

#include <string>

namespace harness {

// The machines the soak and the benchmarks run on. Typical: Firefox 2.0 in the machine hive, no
// product key, DefaultProfilesIni() and a cache without the identifier (flags 0x01). Every probe
// to its end: Firefox 2.0 in the user's hive only, a product key whose "id" is empty, twenty
// profile sections with Profile19 the default, and `cache` as that profile's extensions.cache.
bool MakeTypicalMachine(std::string* error);
bool MakeEveryProbeMachine(const std::string& cache, std::string* error);

}  // namespace harness
