// ostrell_heap_use: what one call of the export takes from the heap, on the typical machine and
// on the worst one, as the stand-in records every HeapAlloc. Prints the figures; exits 1 only
// when a call did not answer as its machine says or left something unreleased.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cache_text.h"
#include "ostrellapi.h"
#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;

constexpr const auto& kFirefoxKey = contract::kBrowserKey;
constexpr char kFirefoxFolder[] = "C:\\Data\\Mozilla\\Firefox";  // the stand-in's appdata
constexpr char kProfileFolder[] = "Profiles/k3x9p2qa.default";

std::string CachePath() {
    return std::string(kFirefoxFolder) + "\\" + kProfileFolder + "\\extensions.cache";
}

// Firefox 2.0 in HKLM, no product key, Profile0 the default, Firefox's usual cache.
Machine Typical() {
    Machine machine;
    machine.Value(Hive::LocalMachine, kFirefoxKey, "CurrentVersion", standin::Text("2.0"));
    machine.File(std::string(kFirefoxFolder) + "\\profiles.ini",
                 std::string("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\n"
                             "IsRelative=1\nPath=") +
                     kProfileFolder + "\nDefault=1\n");
    machine.File(CachePath(), bench::FirefoxCache());
    return machine;
}

// Firefox in HKCU only, an empty product id, Profile19 the default of 20 sections, and a
// 262,143-byte cache without the identifier.
Machine Worst() {
    Machine machine;
    machine.Value(Hive::CurrentUser, kFirefoxKey, "CurrentVersion", standin::Text("2.0"));
    machine.Value(Hive::LocalMachine, contract::kProductKey, contract::kProductIdValue,
                  standin::Text(""));
    std::string profiles = "[General]\nStartWithLastProfile=1\n";
    for (int index = 0; index < 20; ++index) {
        profiles += "\n[Profile" + std::to_string(index) + "]\nName=profile" +
                    std::to_string(index) + "\nIsRelative=1\nPath=" +
                    (index == 19 ? std::string(kProfileFolder) : "Profiles/other") + "\n" +
                    (index == 19 ? "Default=1\n" : "");
    }
    machine.File(std::string(kFirefoxFolder) + "\\profiles.ini", profiles);
    machine.File(CachePath(), bench::Repeated(bench::FirefoxCache(), 262143));
    return machine;
}

bool Report(const char* name, const char* description, Machine machine) {
    standin::Install(std::move(machine));
    CompatibilityFlags flags = 0;
    const int result = OstrellCompatibilityCheck(&flags);
    std::size_t largest = 0;
    std::size_t total = 0;
    std::string sizes;
    for (const standin::Allocation& allocation : standin::Allocations()) {
        largest = std::max<std::size_t>(largest, allocation.size);
        total += allocation.size;
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(allocation.size);
    }
    std::printf("  %-13s %zu allocations, the largest %zu bytes, %zu bytes in all (%s)\n", name,
                standin::Allocations().size(), largest, total, sizes.c_str());
    std::printf("      (%s)\n", description);
    const std::string unreleased = standin::Unreleased();
    if (flags != BrowserRegistered || result != 0 || !unreleased.empty()) {
        std::printf("      unexpected: flags 0x%08X return %d, %s\n", flags, result,
                    unreleased.empty() ? "nothing unreleased" : unreleased.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main() {
    std::printf("Heap use of one call (host, every HeapAlloc as the stand-in records it)\n");
    bool ok = Report("typical path",
                     "Firefox 2.0 in HKLM, no product key, Profile0 the default, Firefox's "
                     "usual extensions.cache without the identifier",
                     Typical());
    ok = Report("worst path",
                "Firefox 2.0 in HKCU only, an empty product id, Profile19 the default of 20 "
                "sections, a 262,143-byte cache without the identifier",
                Worst()) &&
         ok;
    return ok ? 0 : 1;
}
