#include "ostrellapi.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "calls_match.h"
#include "contract.h"
#include "expected_reads.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Function;

using standin::Hive;
using standin::Machine;

using contract::kBrowserKey;
using contract::kProductKey;
using contract::kVersionValue;
constexpr CompatibilityFlags kAllOnes = 0xFFFFFFFFu;
constexpr CompatibilityFlags kBitsEverSet = 0x1B;

enum class System { Supported, TooOld, QueryFails };
enum class Browser { None, Recent, Old, InUserHiveOnly, EsrOnly, EsrOfThisUserOnly };
enum class Extension { None, ByProductKey, InCache };

constexpr char kProfileList[] = "C:\\Data\\Mozilla\\Firefox\\profiles.ini";
constexpr char kCache[] = "C:\\Data\\Mozilla\\Firefox\\Profiles/p0.default\\extensions.cache";
const std::string kCacheLine = std::string("app-profile\t") + contract::kExtensionId + "\trel%" +
                               contract::kExtensionId + "\t1183650022000\t\n";

// The default profile is always in place; its cache names the extension only for InCache.
Machine MachineWith(System system, Browser browser, Extension extension = Extension::None) {
    Machine machine;
    machine.File(kProfileList,
                 "[Profile0]\r\nIsRelative=1\r\nPath=Profiles/p0.default\r\nDefault=1\r\n");
    machine.File(kCache, extension == Extension::InCache ? kCacheLine : "app-global\t{x}\n");
    if (extension == Extension::ByProductKey) {
        machine.Value(Hive::LocalMachine, kProductKey, contract::kProductIdValue,
                      standin::Text("1.0"));
    }
    machine.major = 5;
    machine.minor = 1;
    if (system == System::TooOld) {
        machine.minor = 0;
        machine.servicePackMajor = 2;
    }
    machine.versionQueryFails = system == System::QueryFails;
    switch (browser) {
    case Browser::None: break;
    case Browser::Recent:
        machine.Value(Hive::LocalMachine, kBrowserKey, kVersionValue, standin::Text("2.0"));
        break;
    case Browser::Old:
        machine.Value(Hive::LocalMachine, kBrowserKey, kVersionValue, standin::Text("1.0"));
        break;
    case Browser::InUserHiveOnly:
        machine.Value(Hive::CurrentUser, kBrowserKey, kVersionValue,
                      standin::Text("1.0.7 (en-US)"));
        break;
    case Browser::EsrOnly:
        machine.Value(Hive::LocalMachine, contract::kBrowserEsrKey, kVersionValue,
                      standin::Text("115.18.0 ESR (x86 en-US)"));
        break;
    case Browser::EsrOfThisUserOnly:
        machine.Value(Hive::CurrentUser, contract::kBrowserEsrKey, kVersionValue,
                      standin::Text("128.5.1 ESR (x64 en-US)"));
        break;
    }
    return machine;
}

struct VerdictCase {
    const char* name;
    System system;
    Browser browser;
    Extension extension;
    CompatibilityFlags flags;
    int result;
};

// The return value is 1 only on a supported system without a registered browser; the flag word
// reports every finding. Without a registered browser the extension is not asked about.
// clang-format off
constexpr VerdictCase kVerdictCases[] = {
    {"supported, no browser",
     System::Supported,  Browser::None,              Extension::None,         0x00, 1},
    {"supported, no browser, a profile naming the extension",
     System::Supported,  Browser::None,              Extension::InCache,      0x00, 1},
    {"supported, no browser, the product key",
     System::Supported,  Browser::None,              Extension::ByProductKey, 0x00, 1},
    {"supported, recent browser",
     System::Supported,  Browser::Recent,            Extension::None,         0x01, 0},
    {"supported, recent browser, extension in the cache",
     System::Supported,  Browser::Recent,            Extension::InCache,      0x03, 0},
    {"supported, recent browser, the product key",
     System::Supported,  Browser::Recent,            Extension::ByProductKey, 0x03, 0},
    {"supported, old browser",
     System::Supported,  Browser::Old,               Extension::None,         0x11, 0},
    {"supported, old browser, extension",
     System::Supported,  Browser::Old,               Extension::InCache,      0x13, 0},
    {"supported, old browser of this user",
     System::Supported,  Browser::InUserHiveOnly,    Extension::None,         0x11, 0},
    {"supported, old browser of this user, extension",
     System::Supported,  Browser::InUserHiveOnly,    Extension::ByProductKey, 0x13, 0},
    {"unsupported, no browser",
     System::TooOld,     Browser::None,              Extension::None,         0x08, 0},
    {"unsupported, no browser, extension",
     System::TooOld,     Browser::None,              Extension::InCache,      0x08, 0},
    {"unsupported, recent browser",
     System::TooOld,     Browser::Recent,            Extension::None,         0x09, 0},
    {"unsupported, recent browser, extension",
     System::TooOld,     Browser::Recent,            Extension::InCache,      0x0B, 0},
    {"unsupported, old browser",
     System::TooOld,     Browser::Old,               Extension::None,         0x19, 0},
    {"unsupported, old browser, extension",
     System::TooOld,     Browser::Old,               Extension::ByProductKey, 0x1B, 0},
    {"version query fails, no browser",
     System::QueryFails, Browser::None,              Extension::None,         0x08, 0},
    {"version query fails, old browser, extension",
     System::QueryFails, Browser::Old,               Extension::InCache,      0x1B, 0},
    // Firefox ESR, registered under its own key alone, is a registered browser, never too old.
    {"supported, ESR",
     System::Supported,  Browser::EsrOnly,           Extension::None,         0x01, 0},
    {"supported, ESR, extension in the cache",
     System::Supported,  Browser::EsrOnly,           Extension::InCache,      0x03, 0},
    {"supported, ESR of this user, the product key",
     System::Supported,  Browser::EsrOfThisUserOnly, Extension::ByProductKey, 0x03, 0},
    {"unsupported, ESR of this user",
     System::TooOld,     Browser::EsrOfThisUserOnly, Extension::None,         0x09, 0},
};
// clang-format on

TEST(CompatibilityCheck, FollowsTheVerdictTable) {
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(c.system, c.browser, c.extension);
        standin::Install(machine);
        CompatibilityFlags flags = kAllOnes;
        EXPECT_EQ(OstrellCompatibilityCheck(&flags), c.result);
        EXPECT_TRUE(CallsMatch(expected_reads::OfTheExport(machine), expected_reads::Made()));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(flags & ~kBitsEverSet, 0u);
        EXPECT_EQ(standin::Unreleased(), "");
        // Only a registered browser leads to the product key, the shell and the cache.
        const bool asked = (c.flags & BrowserRegistered) != 0;
        EXPECT_EQ(standin::CallsOf(Function::LoadLibraryA).size(),
                  asked && c.extension != Extension::ByProductKey ? 1u : 0u);
        EXPECT_EQ(expected_reads::Made(kProductKey).empty(), !asked);
        // Whatever the export asks of today's Firefox comes after what it always asked.
        EXPECT_TRUE(CallsBegin(seed_calls::OfTheExport(machine), standin::Calls()));
    }
}

// The system is asked first, and the browser is looked for also on an unsupported system: with
// no browser registered, the version query and then every read of the browser's question, as
// the table of reads lists them, the WoW64 question among them (here it says no), then the
// lookup of the package list, which this Windows lacks, and nothing else.
TEST(CompatibilityCheck, AsksTheSystemFirstAndTheRegistryAlways) {
    for (const System system : {System::Supported, System::TooOld, System::QueryFails}) {
        const Machine machine = MachineWith(system, Browser::None);
        std::vector<standin::Call> expected = {{.function = Function::GetVersionExA}};
        const std::vector<standin::Call> browser = expected_reads::ExpectedCalls(
            expected_reads::Ask(contract::kBrowserReads, machine), machine);
        expected.insert(expected.end(), browser.begin(), browser.end());
        expected.push_back({.function = Function::GetModuleHandleA, .name = "kernel32.dll"});
        expected.push_back({.function = Function::GetProcAddress,
                            .name = "GetPackagesByPackageFamily",
                            .given = "null"});
        standin::Install(machine);
        CompatibilityFlags flags = 0;
        OstrellCompatibilityCheck(&flags);
        EXPECT_TRUE(CallsMatch(expected, standin::Calls()));
    }
}

TEST(CompatibilityCheck, NullPointerGivesTheSameReturnValue) {
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        standin::Install(MachineWith(c.system, c.browser, c.extension));
        EXPECT_EQ(OstrellCompatibilityCheck(nullptr), c.result);
        EXPECT_EQ(standin::OpenKeyCount(), 0);
    }
}

// The word is never read and is written once, after every question has been answered: while
// the module is still asking the system, the caller's word holds what it held before.
TEST(CompatibilityCheck, WritesTheWordOnlyAtTheEnd) {
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        CompatibilityFlags flags = kAllOnes;
        std::vector<CompatibilityFlags> seen;
        Machine machine = MachineWith(c.system, c.browser, c.extension);
        machine.onEveryCall = [&] { seen.push_back(flags); };
        standin::Install(std::move(machine));
        OstrellCompatibilityCheck(&flags);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen, std::vector<CompatibilityFlags>(seen.size(), kAllOnes));
        EXPECT_EQ(flags, c.flags);
    }
}

// Nothing is kept from one call to the next: a change on the machine shows in the next call.
TEST(CompatibilityCheck, EveryCallAsksAfresh) {
    standin::Install(MachineWith(System::Supported, Browser::Old));
    CompatibilityFlags first = 0;
    EXPECT_EQ(OstrellCompatibilityCheck(&first), 0);
    standin::Install(MachineWith(System::Supported, Browser::None));
    CompatibilityFlags second = kAllOnes;
    EXPECT_EQ(OstrellCompatibilityCheck(&second), 1);
    EXPECT_EQ(first, 0x11u);
    EXPECT_EQ(second, 0x00u);
}

// When the heap gives nothing, the extension question answers no and the export still returns
// normally with its other answers: the registration, the too-old bit and the return value.
TEST(CompatibilityCheck, NoMemoryLeavesOnlyTheExtensionBitClear) {
    for (const Extension extension : {Extension::InCache, Extension::None}) {
        Machine machine = MachineWith(System::TooOld, Browser::Old, extension);
        machine.allocationFails = [](int, SIZE_T) { return true; };
        standin::Install(std::move(machine));
        CompatibilityFlags flags = kAllOnes;
        EXPECT_EQ(OstrellCompatibilityCheck(&flags), 0);
        EXPECT_EQ(flags, 0x19u);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

}  // namespace
