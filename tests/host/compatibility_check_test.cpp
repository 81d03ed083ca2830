#include "ostrellapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;

constexpr char kBrowserKey[] = "Software\\Mozilla\\Mozilla Firefox";
constexpr CompatibilityFlags kAllOnes = 0xFFFFFFFFu;
constexpr CompatibilityFlags kBitsEverSet = 0x1B;

enum class System { Supported, TooOld, QueryFails };
enum class Browser { None, Recent, Old, InUserHiveOnly };

Machine MachineWith(System system, Browser browser) {
    Machine machine;
    machine.major = 5;
    machine.minor = 1;
    if (system == System::TooOld) {
        machine.minor = 0;
        machine.servicePackMajor = 2;
    }
    machine.versionQueryFails = system == System::QueryFails;
    switch (browser) {
    case Browser::None:
        break;
    case Browser::Recent:
        machine.Value(Hive::LocalMachine, kBrowserKey, "CurrentVersion", standin::Text("2.0"));
        break;
    case Browser::Old:
        machine.Value(Hive::LocalMachine, kBrowserKey, "CurrentVersion", standin::Text("1.0"));
        break;
    case Browser::InUserHiveOnly:
        machine.Value(Hive::CurrentUser, kBrowserKey, "CurrentVersion",
                      standin::Text("1.0.7 (en-US)"));
        break;
    }
    return machine;
}

struct VerdictCase {
    const char* name;
    System system;
    Browser browser;
    CompatibilityFlags flags;
    int result;
};

// The return value is 1 only on a supported system without a registered browser; the flag word
// reports every finding. The extension bit (0x02) cannot be set yet.
constexpr VerdictCase kVerdictCases[] = {
    {"supported, no browser", System::Supported, Browser::None, 0x00, 1},
    {"supported, recent browser", System::Supported, Browser::Recent, 0x01, 0},
    {"supported, old browser", System::Supported, Browser::Old, 0x11, 0},
    {"supported, old browser of this user", System::Supported, Browser::InUserHiveOnly, 0x11, 0},
    {"unsupported, no browser", System::TooOld, Browser::None, 0x08, 0},
    {"unsupported, recent browser", System::TooOld, Browser::Recent, 0x09, 0},
    {"unsupported, old browser", System::TooOld, Browser::Old, 0x19, 0},
    {"version query fails, no browser", System::QueryFails, Browser::None, 0x08, 0},
    {"version query fails, old browser", System::QueryFails, Browser::Old, 0x19, 0},
};

TEST(CompatibilityCheck, FollowsTheVerdictTable) {
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        standin::Install(MachineWith(c.system, c.browser));
        CompatibilityFlags flags = kAllOnes;
        EXPECT_EQ(OstrellCompatibilityCheck(&flags), c.result);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(flags & ~kBitsEverSet, 0u);
        EXPECT_EQ(standin::OpenKeyCount(), 0);
        EXPECT_EQ(standin::MisusedHandleCount(), 0);
    }
}

// The system is asked first, and the browser is looked for also on an unsupported system.
TEST(CompatibilityCheck, AsksTheSystemFirstAndTheRegistryAlways) {
    for (const System system : {System::Supported, System::TooOld, System::QueryFails}) {
        standin::Install(MachineWith(system, Browser::None));
        CompatibilityFlags flags = 0;
        OstrellCompatibilityCheck(&flags);
        const std::vector<std::string>& calls = standin::Calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].rfind("GetVersionExA(", 0), 0u);
        EXPECT_EQ(calls[1].rfind("RegOpenKeyExA(HKLM, ", 0), 0u);
        EXPECT_EQ(calls[2].rfind("RegOpenKeyExA(HKCU, ", 0), 0u);
    }
}

TEST(CompatibilityCheck, NullPointerGivesTheSameReturnValue) {
    for (const VerdictCase& c : kVerdictCases) {
        SCOPED_TRACE(c.name);
        standin::Install(MachineWith(c.system, c.browser));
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
        Machine machine = MachineWith(c.system, c.browser);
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

}  // namespace
