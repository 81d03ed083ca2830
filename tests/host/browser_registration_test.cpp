#include "browser_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls_match.h"
#include "contract.h"
#include "expected_reads.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;
using standin::RegistryValue;
using standin::Wow64;

using contract::kBrowserEsrKey;
using contract::kBrowserKey;
using contract::kVersionValue;
constexpr DWORD kUntouched = 0xDEADBEEF;

// What one hive holds of the browser's key.
struct HiveState {
    enum Kind { NoKey, KeyWithoutValue, DeniedKey, WithValue } kind = NoKey;
    RegistryValue value;
};

HiveState NoKey() { return {HiveState::NoKey, {}}; }
HiveState KeyWithoutValue() { return {HiveState::KeyWithoutValue, {}}; }
HiveState DeniedKey() { return {HiveState::DeniedKey, {}}; }
HiveState Holding(RegistryValue value) { return {HiveState::WithValue, std::move(value)}; }
HiveState Holding(const std::string& text) { return Holding(standin::Text(text)); }

// Puts `state` under `key` (Firefox's own unless said) in `hive`.
void Put(Machine& machine, Hive hive, const HiveState& state, const char* key = kBrowserKey) {
    switch (state.kind) {
    case HiveState::NoKey: break;
    case HiveState::KeyWithoutValue:
        machine.Key(hive, key).Value(hive, key, "Other", standin::Text("2.0"));
        break;
    case HiveState::DeniedKey:
        machine.Value(hive, key, kVersionValue, standin::Text("2.0"));
        machine.DenyKey(hive, key);
        break;
    case HiveState::WithValue: machine.Value(hive, key, kVersionValue, state.value); break;
    }
}

Machine MachineWith(const HiveState& localMachine, const HiveState& currentUser) {
    Machine machine;
    Put(machine, Hive::LocalMachine, localMachine);
    Put(machine, Hive::CurrentUser, currentUser);
    return machine;
}

using standin::Call;
using standin::Function;

// The question the table of reads expects on `machine`, and the calls it makes there.
expected_reads::Question Expected(const Machine& machine, int userHiveOnly) {
    return expected_reads::Ask(contract::kBrowserReads, machine, userHiveOnly != 0);
}

// How every attempt must talk to the registry: exactly the opens the table of reads expects on
// the machine, in its order, each with options 0 and the access mask that reaches the row's view
// (the stand-in counts a view flag as misuse unless the machine runs the module under WoW64);
// one query of the row's value into 256 zeroed bytes without asking for the type; the key closed
// right after that query, before anything else is asked; every key given back.
void ExpectSoundRegistryUse(const expected_reads::Question& expected) {
    const std::vector<Call>& calls = standin::Calls();
    std::size_t opens = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        SCOPED_TRACE(testing::PrintToString(call));
        if (call.function != Function::RegOpenKeyExA) continue;
        ASSERT_LT(opens, expected.opens.size()) << "an open that no row of the table makes";
        const contract::RegistryRead& row = *expected.rows[opens];
        EXPECT_TRUE(CallMatches(expected.opens[opens], call));
        ++opens;
        EXPECT_EQ(call.options, 0);
        if (call.result != ERROR_SUCCESS) continue;  // not opened: nothing to query or close
        ASSERT_LT(i + 2, calls.size()) << "no query and close after the open";
        EXPECT_TRUE(CallMatches({.function = Function::RegQueryValueExA,
                                 .handle = call.given,
                                 .value = row.value,
                                 .bufferSize = 256,
                                 .bufferZeroed = true,
                                 .reserved = false,
                                 .type = false},
                                calls[i + 1]));
        EXPECT_TRUE(CallMatches(
            {.function = Function::RegCloseKey, .handle = call.given, .result = ERROR_SUCCESS},
            calls[i + 2]));
    }
    EXPECT_EQ(opens, expected.opens.size());
    EXPECT_EQ(standin::OpenKeyCount(), 0);
    EXPECT_EQ(standin::MisusedHandleCount(), 0);
}

// The probe's calls, WoW64 question and all, are those the table of reads makes on `machine`.
void ExpectTheTablesCalls(const Machine& machine, const expected_reads::Question& expected) {
    EXPECT_TRUE(CallsBegin(expected_reads::ExpectedCalls(expected, machine), standin::Calls()));
    EXPECT_EQ(standin::Calls().size(), expected_reads::ExpectedCalls(expected, machine).size());
}

// How the WoW64 question must be asked: KERNEL32 by name from the loaded modules, then
// IsWow64Process2 from it, and only when KERNEL32 lacks it IsWow64Process; then the function
// found about this process; once where the table reaches a row of the 64-bit view (in the
// 32-bit module), else not at all; nothing loaded that would need freeing.
void ExpectSoundWow64Question(const expected_reads::Question& expected) {
    const std::vector<Call>& calls = standin::Calls();
    const Call kernel = {
        .function = Function::GetModuleHandleA, .name = "kernel32.dll", .given = "kernel32"};
    const Call missing2 = {.function = Function::GetProcAddress,
                           .handle = "kernel32",
                           .name = "IsWow64Process2",
                           .given = "null"};
    const Call found2 = {.function = Function::GetProcAddress,
                         .handle = "kernel32",
                         .name = "IsWow64Process2",
                         .given = "IsWow64Process2"};
    const Call found = {.function = Function::GetProcAddress,
                        .handle = "kernel32",
                        .name = "IsWow64Process",
                        .given = "IsWow64Process"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        SCOPED_TRACE(testing::PrintToString(call));
        if (call.function == Function::GetProcAddress) {
            ASSERT_GT(i, 0u);
            if (call.name == "IsWow64Process2") {
                EXPECT_TRUE(CallMatches(kernel, calls[i - 1]));
            } else {
                EXPECT_EQ(call.name, "IsWow64Process");
                EXPECT_TRUE(CallMatches(missing2, calls[i - 1]));
            }
        }
        if (call.function == Function::IsWow64Process) {
            EXPECT_TRUE(CallMatches(
                {.function = call.function, .handle = "current process", .wow64Out = true}, call));
            ASSERT_GT(i, 0u);
            EXPECT_TRUE(CallMatches(found, calls[i - 1]));
        }
        if (call.function == Function::IsWow64Process2) {
            EXPECT_TRUE(CallMatches({.function = call.function,
                                     .handle = "current process",
                                     .processMachineOut = true,
                                     .nativeMachineOut = true},
                                    call));
            ASSERT_GT(i, 0u);
            EXPECT_TRUE(CallMatches(found2, calls[i - 1]));
        }
    }
    EXPECT_EQ(standin::CallsOf(Function::GetModuleHandleA).size(), expected.wow64At ? 1u : 0u);
    EXPECT_TRUE(standin::CallsOf(Function::LoadLibraryA).empty());
    EXPECT_TRUE(standin::CallsOf(Function::FreeLibrary).empty());
}

// Firefox's own key is read as it always was: the calls of its rows come first, in their order.
void ExpectTheSeedCallsFirst(const Machine& machine, int userHiveOnly) {
    EXPECT_TRUE(
        CallsBegin(seed_calls::OfTheRegistration(machine, userHiveOnly != 0), standin::Calls()));
}

struct HiveCase {
    const char* name;
    HiveState localMachine, currentUser;
    int userHiveOnly;
    bool registered;
    DWORD tooOld;
};

// A 32-bit Windows, with Firefox's own key in the machine hive or the user's.
const std::vector<HiveCase>& HiveCases() {
    const std::string tooLong(300, '2');
    // clang-format off
    static const std::vector<HiveCase> cases = {
        {"machine only", Holding("2.0"), NoKey(), 0, true, 0},
        {"machine wins though old", Holding("1.0"), Holding("2.0"), 0, true, 1},
        {"machine wins though recent", Holding("2.0"), Holding("1.0"), 0, true, 0},
        {"user only", NoKey(), Holding("1.0"), 0, true, 1},
        {"machine key without the value", KeyWithoutValue(), Holding("2.0"), 0, true, 0},
        {"machine key refused", DeniedKey(), Holding("1.0"), 0, true, 1},
        {"machine value too long", Holding(tooLong), Holding("1.0"), 0, true, 1},
        // 256 characters and the terminator make 257 bytes: too long for the buffer.
        {"machine text of 256 characters", Holding(std::string(256, '2')), NoKey(), 0, false, 0},
        {"machine text of 255 characters", Holding(std::string(255, '2')), NoKey(), 0, true, 0},
        {"machine value too long, user none", Holding(tooLong), NoKey(), 0, false, 0},
        {"neither hive", NoKey(), NoKey(), 0, false, 0},
        {"keys without values", KeyWithoutValue(), KeyWithoutValue(), 0, false, 0},
        {"user hive only asked, machine holds a value", Holding("2.0"), NoKey(), 1, false, 0},
        {"user hive only asked", Holding("2.0"), Holding("1.0"), 1, true, 1},
        {"any non-zero asks the user hive only", Holding("2.0"), Holding("2.0"), -1, true, 0},
    };
    // clang-format on
    return cases;
}

TEST(BrowserRegistration, FollowsTheHiveTable) {
    for (const HiveCase& c : HiveCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(c.localMachine, c.currentUser);
        const expected_reads::Question expected = Expected(machine, c.userHiveOnly);
        standin::Install(machine);
        DWORD tooOld = kUntouched;
        EXPECT_EQ(ostrell::ProbeBrowserRegistration(c.userHiveOnly, &tooOld), c.registered);
        EXPECT_EQ(tooOld, c.tooOld);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        EXPECT_EQ(expected.answered, c.registered);
        ExpectSoundRegistryUse(expected);
        ExpectTheTablesCalls(machine, expected);
        ExpectTheSeedCallsFirst(machine, c.userHiveOnly);
    }
}

TEST(BrowserRegistration, NullTooOldGivesTheSameAnswers) {
    for (const HiveCase& c : HiveCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(c.localMachine, c.currentUser);
        const expected_reads::Question expected = Expected(machine, c.userHiveOnly);
        standin::Install(machine);
        EXPECT_EQ(ostrell::ProbeBrowserRegistration(c.userHiveOnly, nullptr), c.registered);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        ExpectSoundRegistryUse(expected);
    }
}

// The word is cleared before the registry is first asked, whatever it held, and only set once a
// value has been read.
TEST(BrowserRegistration, TooOldWordIsClearedBeforeTheRegistryIsAsked) {
    Machine machine = MachineWith(Holding(std::string(300, '2')), Holding("1.0"));
    const std::size_t calls = expected_reads::ExpectedCalls(Expected(machine, 0), machine).size();
    DWORD tooOld = kUntouched;
    std::vector<DWORD> seenBeforeEachCall;
    machine.onEveryCall = [&] { seenBeforeEachCall.push_back(tooOld); };
    standin::Install(std::move(machine));
    EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
    EXPECT_EQ(tooOld, 1u);
    EXPECT_EQ(seenBeforeEachCall, std::vector<DWORD>(calls, 0u));
}

// What one key holds in each place a browser registers: the machine hive's 32-bit view (a
// 32-bit Windows' only one), its 64-bit view, the user's hive.
struct Places {
    HiveState thirtyTwoBitView, sixtyFourBitView, currentUser;
};

// Which module asks: the 32-bit one, or the 64-bit one in a 64-bit process.
enum Module { kModule32, kModule64 };

// A row: its name on one line; on the next the machine (Firefox's own key, the ESR key, what
// IsWow64Process and IsWow64Process2 say, which module asks), the question (userHiveOnly) and
// the answer. Which keys are opened, in which order, and where the WoW64 question comes, the
// table of reads says.
struct ViewCase {
    const char* name;
    Places firefox, esr;
    Wow64 wow64;
    standin::Wow64Process2 wow64Process2;
    Module module;
    int userHiveOnly;
    bool registered;
    DWORD tooOld;
};

using standin::kMachineAmd64;
using standin::kMachineArm64;
using standin::kMachineI386;
using standin::kMachineUnknown;
using standin::Wow64Process2Answers;

const std::vector<ViewCase>& ViewCases() {
    const HiveState x64 = Holding("140.0 (x64 en-US)");
    const HiveState tooLong = Holding(std::string(300, '2'));
    const HiveState full = Holding(std::string(255, '2'));
    const standin::Wow64Process2 none = standin::Wow64Process2Missing();
    const standin::Wow64Process2 arm64 = Wow64Process2Answers(kMachineI386, kMachineArm64);
    const standin::Wow64Process2 amd64 = Wow64Process2Answers(kMachineI386, kMachineAmd64);
    const standin::Wow64Process2 native = Wow64Process2Answers(kMachineUnknown, kMachineI386);
    const standin::Wow64Process2 fails = standin::Wow64Process2Fails();
    const HiveState no = NoKey();
    const HiveState noValue = KeyWithoutValue();
    const HiveState denied = DeniedKey();
    const HiveState old = Holding("1.0");
    const HiveState recent = Holding("2.0");
    // clang-format off
    static const std::vector<ViewCase> cases = {
        // Under WoW64: the own (32-bit) view first, the 64-bit view only when it has nothing.
        {"64-bit view alone, recent",
         {no, x64, no}, {}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"64-bit view alone, too old",
         {no, old, no}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"both views: the 32-bit one decides, too old",
         {old, x64, no}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"both views: the 32-bit one decides, recent",
         {recent, old, old}, {}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"neither view: the user's hive decides",
         {no, no, old}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"nowhere",
         {no, no, no}, {}, Wow64::Yes, none, kModule32, 0, false, 0},
        {"64-bit view wins over the user's hive",
         {no, old, recent}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"32-bit key without the value, 64-bit view recent",
         {noValue, x64, old}, {}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"32-bit value too long, 64-bit view too old",
         {tooLong, old, no}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        // A 64-bit view that can't be opened or read is no value, as in the 32-bit view.
        {"64-bit key without the value",
         {no, noValue, recent}, {}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"64-bit key refused",
         {no, denied, old}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"64-bit value too long",
         {no, tooLong, old}, {}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"64-bit value of 255 characters",
         {no, full, no}, {}, Wow64::Yes, none, kModule32, 0, true, 0},
        // Not under WoW64, the 64-bit view is never opened, whatever it would hold.
        {"IsWow64Process says FALSE",
         {no, x64, old}, {}, Wow64::No, none, kModule32, 0, true, 1},
        {"IsWow64Process fails",
         {no, x64, no}, {}, Wow64::Fails, none, kModule32, 0, false, 0},
        {"no IsWow64Process in KERNEL32",
         {no, x64, recent}, {}, Wow64::Missing, none, kModule32, 0, true, 0},
        // The user's hive alone: no machine view, no question.
        {"user hive only asked, under WoW64",
         {no, x64, old}, {}, Wow64::Yes, none, kModule32, 1, true, 1},

        // IsWow64Process2 decides where KERNEL32 has it, whatever IsWow64Process would say.
        {"Windows on ARM64: IsWow64Process FALSE, IsWow64Process2 i386 on ARM64",
         {no, x64, old}, {}, Wow64::No, arm64, kModule32, 0, true, 0},
        {"x64 Windows with IsWow64Process2: i386 on AMD64",
         {no, x64, no}, {}, Wow64::Yes, amd64, kModule32, 0, true, 0},
        {"32-bit Windows 10: IsWow64Process2 names no WoW64 machine",
         {no, x64, old}, {}, Wow64::No, native, kModule32, 0, true, 1},
        {"IsWow64Process2 fails: no, IsWow64Process not asked",
         {no, x64, old}, {}, Wow64::Yes, fails, kModule32, 0, true, 1},
        {"neither IsWow64Process2 nor IsWow64Process in KERNEL32",
         {no, x64, old}, {}, Wow64::Missing, none, kModule32, 0, true, 1},

        // The 64-bit module: the 32-bit view by KEY_WOW64_32KEY first, then its own 64-bit
        // view, then the user's hive, with no WoW64 question.
        {"64-bit process: 64-bit view alone",
         {no, x64, no}, {}, Wow64::Yes, none, kModule64, 0, true, 0},
        {"64-bit process: both views, the 32-bit one decides",
         {old, x64, no}, {}, Wow64::Yes, none, kModule64, 0, true, 1},
        {"64-bit process: neither view, the user's hive decides",
         {no, no, old}, {}, Wow64::Yes, none, kModule64, 0, true, 1},
        {"64-bit process: 32-bit key refused, 64-bit view too old",
         {denied, old, recent}, {}, Wow64::Yes, none, kModule64, 0, true, 1},
        {"64-bit process: 32-bit value too long, the user's hive",
         {tooLong, noValue, recent}, {}, Wow64::Yes, none, kModule64, 0, true, 0},
        {"64-bit process on ARM64",
         {no, x64, no}, {}, Wow64::No, arm64, kModule64, 0, true, 0},
        {"64-bit process: user hive only asked",
         {no, x64, old}, {}, Wow64::Yes, none, kModule64, 1, true, 1},
    };
    // clang-format on
    return cases;
}

// Firefox ESR writes only its own key, in the places Firefox writes its own: the machine hive's
// 64-bit view for the 64-bit build, its 32-bit view for the 32-bit one, the user's hive for an
// installation of this user. Its version, "128.5.1 ESR (x64 en-US)", reads as 128.5.
const std::vector<ViewCase>& EsrCases() {
    const HiveState esr = Holding("128.5.1 ESR (x64 en-US)");
    const HiveState esr32 = Holding("115.18.0 ESR (x86 en-US)");
    const HiveState tooLong = Holding(std::string(300, '2'));
    const standin::Wow64Process2 none = standin::Wow64Process2Missing();
    const standin::Wow64Process2 arm64 = Wow64Process2Answers(kMachineI386, kMachineArm64);
    const HiveState no = NoKey();
    const HiveState noValue = KeyWithoutValue();
    const HiveState denied = DeniedKey();
    const HiveState old = Holding("1.0");
    const HiveState recent = Holding("2.0");
    // clang-format off
    static const std::vector<ViewCase> cases = {
        // ESR alone, in each place, read by each module.
        {"ESR alone, 32-bit Windows",
         {no, no, no}, {esr32, no, no}, Wow64::No, none, kModule32, 0, true, 0},
        {"ESR alone, 32-bit view, under WoW64",
         {no, no, no}, {esr32, no, no}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"ESR alone, 64-bit view, under WoW64",
         {no, no, no}, {no, esr, no}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"ESR alone, 64-bit view, on ARM64",
         {no, no, no}, {no, esr, no}, Wow64::No, arm64, kModule32, 0, true, 0},
        {"ESR alone, 64-bit view, the 64-bit module",
         {no, no, no}, {no, esr, no}, Wow64::Yes, none, kModule64, 0, true, 0},
        {"ESR alone, 32-bit view, the 64-bit module",
         {no, no, no}, {esr32, no, no}, Wow64::Yes, none, kModule64, 0, true, 0},
        {"ESR alone, the user's hive",
         {no, no, no}, {no, no, esr}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"ESR alone, the user's hive, the 64-bit module",
         {no, no, no}, {no, no, esr}, Wow64::Yes, none, kModule64, 0, true, 0},
        {"ESR alone, the user's hive, user hive only asked",
         {no, no, no}, {no, no, esr}, Wow64::Yes, none, kModule32, 1, true, 0},
        {"ESR alone in the machine hive, user hive only asked",
         {no, no, no}, {esr32, esr, no}, Wow64::Yes, none, kModule32, 1, false, 0},
        // A 32-bit Windows has no 64-bit view, for ESR as for Firefox.
        {"ESR in a 64-bit view a 32-bit Windows doesn't have",
         {no, no, no}, {no, esr, no}, Wow64::No, none, kModule32, 0, false, 0},
        {"ESR nowhere",
         {no, no, no}, {}, Wow64::Yes, none, kModule32, 0, false, 0},
        {"ESR nowhere, the 64-bit module",
         {no, no, no}, {}, Wow64::Yes, none, kModule64, 0, false, 0},
        // Firefox's own key wherever it answers comes first, ESR's after its last place.
        {"both in the 32-bit view: Firefox's own, too old, decides",
         {old, no, no}, {esr32, no, no}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"Firefox in the user's hive, ESR in the 64-bit view: Firefox's",
         {no, no, old}, {no, esr, no}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"Firefox in the user's hive, ESR in the 32-bit view, the 64-bit module",
         {no, no, old}, {esr32, no, no}, Wow64::Yes, none, kModule64, 0, true, 1},
        {"Firefox's key without its value, ESR answers",
         {noValue, no, noValue}, {no, no, esr}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"Firefox's value too long, ESR answers",
         {tooLong, no, no}, {esr32, no, no}, Wow64::No, none, kModule32, 0, true, 0},
        // ESR's own places in their order; what can't be read is no value there.
        {"ESR in both views: the 32-bit one decides",
         {no, no, no}, {old, esr, no}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"ESR's 32-bit key refused, 64-bit view",
         {no, no, no}, {denied, esr, no}, Wow64::Yes, none, kModule32, 0, true, 0},
        {"ESR's 64-bit value too long, the user's hive",
         {no, no, no}, {no, tooLong, old}, Wow64::Yes, none, kModule32, 0, true, 1},
        {"ESR's version is read by the number rule: 1.4 is too old",
         {no, no, no}, {Holding("1.4 ESR"), no, no}, Wow64::No, none, kModule32, 0, true, 1},
    };
    // clang-format on
    return cases;
}

void Put(Machine& machine, const Places& places, const char* key) {
    Put(machine, Hive::LocalMachine, places.thirtyTwoBitView, key);
    Put(machine, Hive::LocalMachine64, places.sixtyFourBitView, key);
    Put(machine, Hive::CurrentUser, places.currentUser, key);
}

Machine MachineOf(const ViewCase& c) {
    Machine machine;
    Put(machine, c.firefox, kBrowserKey);
    Put(machine, c.esr, kBrowserEsrKey);
    machine.wow64 = c.wow64;
    machine.wow64Process2 = c.wow64Process2;
    machine.process64 = c.module == kModule64;
    return machine;
}

void ExpectTheViewCase(const ViewCase& c) {
    const Machine machine = MachineOf(c);
    const expected_reads::Question expected = Expected(machine, c.userHiveOnly);
    standin::Install(machine);
    DWORD tooOld = kUntouched;
    EXPECT_EQ(ostrell::ProbeBrowserRegistration(c.userHiveOnly, &tooOld), c.registered);
    EXPECT_EQ(tooOld, c.tooOld);
    EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
    EXPECT_EQ(expected.answered, c.registered);
    // The 64-bit module knows it is on a 64-bit Windows without asking.
    if (c.module == kModule64) EXPECT_FALSE(expected.wow64At.has_value());
    ExpectSoundRegistryUse(expected);
    ExpectSoundWow64Question(expected);
    ExpectTheTablesCalls(machine, expected);
    ExpectTheSeedCallsFirst(machine, c.userHiveOnly);
}

TEST(BrowserRegistration, ReadsTheMachineHiveInBothViewsUnderWow64) {
    for (const ViewCase& c : ViewCases()) {
        SCOPED_TRACE(c.name);
        ExpectTheViewCase(c);
    }
}

TEST(BrowserRegistration, ReadsTheEsrKeyWhereFirefoxsOwnIsNowhere) {
    for (const ViewCase& c : EsrCases()) {
        SCOPED_TRACE(c.name);
        ExpectTheViewCase(c);
    }
}

// The 32-bit module asks about WoW64 once a call of the probe, wherever its first row of the
// 64-bit view is: here before Firefox's own 64-bit view, never again before ESR's.
TEST(BrowserRegistration, AsksAboutWow64OnceForBothKeys) {
    for (const Wow64 wow64 : {Wow64::Yes, Wow64::No, Wow64::Fails}) {
        Machine machine;
        machine.wow64 = wow64;
        standin::Install(machine);
        EXPECT_FALSE(ostrell::ProbeBrowserRegistration(0, nullptr));
        EXPECT_EQ(standin::CallsOf(Function::GetModuleHandleA).size(), 1u);
        EXPECT_EQ(standin::CallsOf(Function::IsWow64Process).size(), 1u);
        // Every row in every place the answer leaves.
        EXPECT_TRUE(CallsMatch(Expected(machine, 0).opens, expected_reads::Made()));
    }
}

// One machine, one answer: on every 64-bit Windows row the 32-bit and the 64-bit module find
// the same registration and the same too-old word.
TEST(BrowserRegistration, BothModulesAnswerAlikeOnA64BitWindows) {
    std::vector<ViewCase> cases = ViewCases();
    cases.insert(cases.end(), EsrCases().begin(), EsrCases().end());
    for (const ViewCase& c : cases) {
        Machine machine = MachineOf(c);
        // A 32-bit module whose WoW64 question fails reads the machine as a 32-bit Windows.
        machine.process64 = false;
        if (!machine.SixtyFourBitWindows() ||
            c.wow64Process2.kind == standin::Wow64Process2::Fails) {
            continue;
        }
        SCOPED_TRACE(c.name);
        DWORD answers[2][2] = {};
        for (const bool process64 : {false, true}) {
            Machine asked = machine;
            asked.process64 = process64;
            standin::Install(std::move(asked));
            DWORD tooOld = kUntouched;
            answers[process64][0] = ostrell::ProbeBrowserRegistration(c.userHiveOnly, &tooOld);
            answers[process64][1] = tooOld;
            EXPECT_EQ(standin::MisusedHandleCount(), 0);
        }
        EXPECT_EQ(answers[0][0], answers[1][0]);
        EXPECT_EQ(answers[0][1], answers[1][1]);
    }
}

struct VersionCase {
    const char* name;
    RegistryValue value;
    DWORD tooOld;
};

// The version is one decimal number read from the start of the value's bytes, whatever their
// type, with "." as the point; anything that holds no number is 0.0 and so too old.
const std::vector<VersionCase>& VersionCases() {
    using standin::Bytes;
    using standin::Dword;
    using standin::Text;
    static const std::vector<VersionCase> cases = {
        {"1.5", Text("1.5"), 0},
        {"1.50", Text("1.50"), 0},
        {"15e-1", Text("15e-1"), 0},
        {"+1.5", Text("+1.5"), 0},
        {"leading blank", Text(" 1.5"), 0},
        {"leading tab and newline", Text("\t\n1.5"), 0},
        {"1.49", Text("1.49"), 1},
        {"1.4999999999999999999999", Text("1.4999999999999999999999"), 0},  // rounds to 1.5
        {"1.49999999999999", Text("1.49999999999999"), 1},
        {"1.0.8", Text("1.0.8"), 1},
        {".5", Text(".5"), 1},
        {"-2", Text("-2"), 1},
        {"with language tag", Text("1.5.0.9 (en-US)"), 0},
        {"2.0.0.1 with language tag", Text("2.0.0.1 (en-US)"), 0},
        {"3.0b5", Text("3.0b5"), 0},
        {"comma", Text("1,5"), 1},
        {"1.10 is one number", Text("1.10"), 1},
        {"exponent letter alone", Text("1.5e"), 0},
        {"exponent letter and sign", Text("1.5e+"), 0},
        {"d exponent", Text("1d1"), 0},
        {"beyond the range", Text("1e400"), 0},
        {"negative beyond the range", Text("-1e400"), 1},
        {"inf", Text("inf"), 1},
        {"nan", Text("nan"), 1},
        {"sign then blank", Text("- 2"), 1},
        {"hexadecimal", Text("0x2"), 1},
        {"empty", Text(""), 1},
        {"no bytes at all", Bytes("", standin::kRegSz), 1},
        {"blanks", Text("   "), 1},
        {"letters", Text("abc"), 1},
        {"point alone", Text("."), 1},
        {"expandable string", Bytes("2.0", standin::kRegExpandSz), 0},
        {"number value 2", Dword(2), 1},
        // The bytes 31 2E 35 00 spell "1.5".
        {"number value spelling 1.5", Dword(0x00352E31), 0},
        {"binary text without terminator", Bytes("2.0"), 0},
        {"binary 256 bytes, none zero", Bytes("2" + std::string(255, '9')), 0},
        {"binary 256 bytes of 1.4 then digits", Bytes("1.4" + std::string(253, '9')), 0},
        {"binary 256 bytes of 1.3 then digits", Bytes("1.3" + std::string(253, '9')), 1},
        {"text after a zero byte is not read", Bytes(std::string{'1', '\0', '5'}), 1},
        // 256 bytes with no zero among them, whose last byte alone makes the number: a reading
        // that stops one byte short finds 0 or no number, too old. Binary, since a string without
        // its terminator is handed out with one added, 257 bytes, too long for the buffer.
        {"binary 255 zeros then 2", Bytes(std::string(255, '0') + "2"), 0},
        {"binary 255 blanks then 2", Bytes(std::string(255, ' ') + "2"), 0},
    };
    return cases;
}

TEST(BrowserVersion, ReadsTheValueAsOneDecimalNumber) {
    for (const VersionCase& c : VersionCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(Holding(c.value), Holding("0.1"));
        standin::Install(machine);
        DWORD tooOld = kUntouched;
        EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
        EXPECT_EQ(tooOld, c.tooOld);
        const expected_reads::Question expected = Expected(machine, 0);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        ExpectSoundRegistryUse(expected);
    }
}

TEST(BrowserVersion, SixtyFourBitViewValueIsReadTheSameWay) {
    for (const VersionCase& c : VersionCases()) {
        SCOPED_TRACE(c.name);
        Machine machine = MachineWith(NoKey(), Holding("0.1"));
        Put(machine, Hive::LocalMachine64, Holding(c.value));
        machine.wow64 = Wow64::Yes;
        standin::Install(machine);
        DWORD tooOld = kUntouched;
        EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
        EXPECT_EQ(tooOld, c.tooOld);
        const expected_reads::Question expected = Expected(machine, 0);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        ExpectSoundRegistryUse(expected);
    }
}

TEST(BrowserVersion, UserHiveValueIsReadTheSameWay) {
    for (const VersionCase& c : VersionCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(NoKey(), Holding(c.value));
        standin::Install(machine);
        DWORD tooOld = kUntouched;
        EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
        EXPECT_EQ(tooOld, c.tooOld);
        const expected_reads::Question expected = Expected(machine, 0);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        ExpectSoundRegistryUse(expected);
    }
}

}  // namespace
