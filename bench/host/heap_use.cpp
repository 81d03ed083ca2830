// ostrell_heap_use: what one call of the export takes from the heap, on Firefox 2.0's typical
// machine, on the worst one, and on today's typical machine (the Wine bench's) with an
// extensions.json of 300 KiB and of 100 MiB, as the stand-in records every HeapAlloc. Prints the
// figures; exits 1 only when a call did not answer as its machine says or left something
// unreleased.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cache_text.h"
#include "extension_list.h"
#include "firefox_names.h"
#include "ostrellapi.h"
#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;

constexpr const auto& kFirefoxKey = contract::kBrowserKey;
constexpr char kFirefoxFolder[] = "C:\\Data\\Mozilla\\Firefox";  // the stand-in's appdata
constexpr const auto& kProfileFolder = harness::kDefaultProfile;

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

// Today's typical machine, as the Wine bench makes it (harness::MakeTodaysMachine, with an empty
// old profile): Firefox 140.0 in HKLM, no product key, profiles.ini as Firefox writes it where
// an older Firefox ran (the installation's section, the installation's Profile0, the legacy
// default Profile1, whose folder holds no files, [General]), and `list` as the installation
// profile's extensions.json, without the identifier.
Machine Today(const std::string& list) {
    Machine machine;
    machine.Value(Hive::LocalMachine, kFirefoxKey, "CurrentVersion",
                  standin::Text(harness::kTodaysFirefox));
    const std::string release = harness::kReleaseProfile;
    machine.File(
        std::string(kFirefoxFolder) + "\\profiles.ini",
        "[Install" + std::string(harness::kInstallHash) + "]\nDefault=" + release +
            "\nLocked=1\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=" + release +
            "\n\n[Profile1]\nName=default\nIsRelative=1\nPath=" + harness::kDefaultProfile +
            "\nDefault=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n");
    machine.File(std::string(kFirefoxFolder) + "\\" + harness::kReleaseProfileList, list);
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
    std::printf("  %-15s %zu allocations, the largest %zu bytes, %zu bytes in all (%s)\n", name,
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
    bool ok = Report("Firefox 2.0",
                     "Firefox 2.0 in HKLM, no product key, Profile0 the default, Firefox's "
                     "usual extensions.cache without the identifier",
                     Typical());
    ok = Report("worst path",
                "Firefox 2.0 in HKCU only, an empty product id, Profile19 the default of 20 "
                "sections, a 262,143-byte cache without the identifier",
                Worst()) &&
         ok;
    ok = Report("today",
                "Firefox 140.0 in HKLM, profiles.ini as Firefox writes it where an older Firefox "
                "ran, the installation's profile with an extensions.json of about 300 KiB "
                "without the identifier",
                Today(bench::ExtensionList(bench::kUsualExtensionListSize))) &&
         ok;
    ok = Report("today, 100 MiB", "the same with an extensions.json of 100 MiB",
                Today(bench::ExtensionList(100u << 20))) &&
         ok;
    return ok ? 0 : 1;
}
