#include "browser_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract.h"
#include "expected_reads.h"
#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;
using standin::RegistryValue;
using standin::Wow64;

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

void Put(Machine& machine, Hive hive, const HiveState& state) {
    switch (state.kind) {
    case HiveState::NoKey: break;
    case HiveState::KeyWithoutValue:
        machine.Key(hive, kBrowserKey).Value(hive, kBrowserKey, "Other", standin::Text("2.0"));
        break;
    case HiveState::DeniedKey:
        machine.Value(hive, kBrowserKey, kVersionValue, standin::Text("2.0"));
        machine.DenyKey(hive, kBrowserKey);
        break;
    case HiveState::WithValue: machine.Value(hive, kBrowserKey, kVersionValue, state.value); break;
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

constexpr DWORD kOwnViewAccess = KEY_READ;
constexpr DWORD kSixtyFourBitAccess = KEY_READ | KEY_WOW64_64KEY;
constexpr DWORD kThirtyTwoBitAccess = KEY_READ | KEY_WOW64_32KEY;

// The hive of an open: "HKLM" (the process's own view of the machine hive: the 32-bit module's
// 32-bit view, the 64-bit module's 64-bit view), "HKLM64" (the 64-bit view by its flag),
// "HKLM32" (the 32-bit view by its flag), "HKCU".
std::string HiveOf(const Call& open) {
    if (open.access == kSixtyFourBitAccess) return open.hive + "64";
    if (open.access == kThirtyTwoBitAccess) return open.hive + "32";
    return open.hive;
}

// The hives whose key the probe tried to open, in order.
std::vector<std::string> HivesOpened() {
    std::vector<std::string> hives;
    for (const Call& call : standin::CallsOf(Function::RegOpenKeyExA)) {
        hives.push_back(HiveOf(call));
    }
    return hives;
}

// How every attempt must talk to the registry: the browser key with options 0 and KEY_READ
// alone, or with KEY_WOW64_64KEY beside it for the machine hive's 64-bit view (the stand-in
// counts that flag as misuse unless the machine runs the module under WoW64); one query into
// 256 zeroed bytes without asking for the type; the key closed right after that query, before
// anything else is asked; every key given back.
void ExpectSoundRegistryUse() {
    const std::vector<Call>& calls = standin::Calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        SCOPED_TRACE(testing::PrintToString(call));
        if (call.function != Function::RegOpenKeyExA) continue;
        const DWORD access = call.access;
        EXPECT_EQ(call.key, kBrowserKey);
        EXPECT_EQ(call.options, 0u);
        EXPECT_TRUE(access == kOwnViewAccess ||
                    ((access == kSixtyFourBitAccess || access == kThirtyTwoBitAccess) &&
                     call.hive == "HKLM"))
            << access;
        if (call.result != "0") continue;  // not opened: nothing to query or close
        ASSERT_LT(i + 2, calls.size()) << "no query and close after the open";
        const Call query = {
            Function::RegQueryValueExA,
            {call.out, kVersionValue, "reserved null", "type null", "256 zeroed bytes"},
            calls[i + 1].result};
        EXPECT_EQ(calls[i + 1], query);
        EXPECT_EQ(calls[i + 2], (Call{Function::RegCloseKey, {call.out}, "0"}));
    }
    EXPECT_LE(standin::CallsOf(Function::RegOpenKeyExA).size(), 3u);
    EXPECT_EQ(standin::OpenKeyCount(), 0);
    EXPECT_EQ(standin::MisusedHandleCount(), 0);
}

// How the WoW64 question must be asked: KERNEL32 by name from the loaded modules, then
// IsWow64Process2 from it, and only when KERNEL32 lacks it IsWow64Process; then the function
// found about this process; at most once a call, and nothing loaded that would need freeing.
void ExpectSoundWow64Question() {
    const std::vector<Call>& calls = standin::Calls();
    const Call kernel = {Function::GetModuleHandleA, {"kernel32.dll"}, "kernel32"};
    const Call found2 = {
        Function::GetProcAddress, {"kernel32", "IsWow64Process2"}, "IsWow64Process2"};
    const Call missing2 = {Function::GetProcAddress, {"kernel32", "IsWow64Process2"}, "null"};
    const Call found = {Function::GetProcAddress, {"kernel32", "IsWow64Process"}, "IsWow64Process"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        SCOPED_TRACE(testing::PrintToString(call));
        if (call.function == Function::GetProcAddress) {
            ASSERT_GT(i, 0u);
            if (call.name == "IsWow64Process2") {
                EXPECT_EQ(calls[i - 1], kernel);
            } else {
                EXPECT_EQ(call.name, "IsWow64Process");
                EXPECT_EQ(calls[i - 1], missing2);
            }
        }
        if (call.function == Function::IsWow64Process) {
            EXPECT_EQ(call.arguments,
                      (std::vector<std::string>{"current process", "out-parameter"}));
            ASSERT_GT(i, 0u);
            EXPECT_EQ(calls[i - 1], found);
        }
        if (call.function == Function::IsWow64Process2) {
            EXPECT_EQ(call.arguments, (std::vector<std::string>{
                                          "current process", "process machine", "native machine"}));
            ASSERT_GT(i, 0u);
            EXPECT_EQ(calls[i - 1], found2);
        }
    }
    EXPECT_LE(standin::CallsOf(Function::GetModuleHandleA).size(), 1u);
    EXPECT_TRUE(standin::CallsOf(Function::LoadLibraryA).empty());
    EXPECT_TRUE(standin::CallsOf(Function::FreeLibrary).empty());
}

struct HiveCase {
    const char* name;
    HiveState localMachine, currentUser;
    int userHiveOnly;
    bool registered;
    DWORD tooOld;
    std::vector<std::string> hivesOpened;
};

const std::vector<HiveCase>& HiveCases() {
    static const std::vector<HiveCase> cases = {
        {"machine only", Holding("2.0"), NoKey(), 0, true, 0, {"HKLM"}},
        {"machine wins though old", Holding("1.0"), Holding("2.0"), 0, true, 1, {"HKLM"}},
        {"machine wins though recent", Holding("2.0"), Holding("1.0"), 0, true, 0, {"HKLM"}},
        {"user only", NoKey(), Holding("1.0"), 0, true, 1, {"HKLM", "HKCU"}},
        {"machine key without the value",
         KeyWithoutValue(),
         Holding("2.0"),
         0,
         true,
         0,
         {"HKLM", "HKCU"}},
        {"machine key refused", DeniedKey(), Holding("1.0"), 0, true, 1, {"HKLM", "HKCU"}},
        {"machine value too long",
         Holding(std::string(300, '2')),
         Holding("1.0"),
         0,
         true,
         1,
         {"HKLM", "HKCU"}},
        // 256 characters and the terminator make 257 bytes: too long for the buffer.
        {"machine text of 256 characters",
         Holding(std::string(256, '2')),
         NoKey(),
         0,
         false,
         0,
         {"HKLM", "HKCU"}},
        {"machine text of 255 characters",
         Holding(std::string(255, '2')),
         NoKey(),
         0,
         true,
         0,
         {"HKLM"}},
        {"machine value too long, user none",
         Holding(std::string(300, '2')),
         NoKey(),
         0,
         false,
         0,
         {"HKLM", "HKCU"}},
        {"neither hive", NoKey(), NoKey(), 0, false, 0, {"HKLM", "HKCU"}},
        {"keys without values",
         KeyWithoutValue(),
         KeyWithoutValue(),
         0,
         false,
         0,
         {"HKLM", "HKCU"}},
        {"user hive only asked, machine holds a value",
         Holding("2.0"),
         NoKey(),
         1,
         false,
         0,
         {"HKCU"}},
        {"user hive only asked", Holding("2.0"), Holding("1.0"), 1, true, 1, {"HKCU"}},
        {"any non-zero asks the user hive only",
         Holding("2.0"),
         Holding("2.0"),
         -1,
         true,
         0,
         {"HKCU"}},
    };
    return cases;
}

TEST(BrowserRegistration, FollowsTheHiveTable) {
    for (const HiveCase& c : HiveCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(c.localMachine, c.currentUser);
        const expected_reads::Question expected =
            expected_reads::Ask(contract::kBrowserReads, machine, c.userHiveOnly != 0);
        standin::Install(machine);
        DWORD tooOld = kUntouched;
        EXPECT_EQ(ostrell::ProbeBrowserRegistration(c.userHiveOnly, &tooOld), c.registered);
        EXPECT_EQ(tooOld, c.tooOld);
        EXPECT_EQ(HivesOpened(), c.hivesOpened);
        EXPECT_EQ(expected_reads::Made(), expected.opens);
        EXPECT_EQ(expected.answered, c.registered);
        ExpectSoundRegistryUse();
    }
}

TEST(BrowserRegistration, NullTooOldGivesTheSameAnswers) {
    for (const HiveCase& c : HiveCases()) {
        SCOPED_TRACE(c.name);
        standin::Install(MachineWith(c.localMachine, c.currentUser));
        EXPECT_EQ(ostrell::ProbeBrowserRegistration(c.userHiveOnly, nullptr), c.registered);
        EXPECT_EQ(HivesOpened(), c.hivesOpened);
        ExpectSoundRegistryUse();
    }
}

// The word is cleared before the registry is first asked, whatever it held, and only set once a
// value has been read.
TEST(BrowserRegistration, TooOldWordIsClearedBeforeTheRegistryIsAsked) {
    Machine machine = MachineWith(Holding(std::string(300, '2')), Holding("1.0"));
    DWORD tooOld = kUntouched;
    std::vector<DWORD> seenBeforeEachCall;
    machine.onEveryCall = [&] { seenBeforeEachCall.push_back(tooOld); };
    standin::Install(std::move(machine));
    EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
    EXPECT_EQ(tooOld, 1u);
    EXPECT_EQ(seenBeforeEachCall, std::vector<DWORD>(seenBeforeEachCall.size(), 0u));
    // Two opens, two queries, two closes, and the WoW64 question's four calls between them.
    EXPECT_EQ(seenBeforeEachCall.size(), 10u);
}

// The machine hive in both views, what IsWow64Process and IsWow64Process2 say, and which module
// asks (the 64-bit one in a 64-bit process). The hives column names each key the probe opened,
// in order, as HiveOf() does; "?" marks where it asked IsWow64Process or IsWow64Process2.
struct ViewCase {
    const char* name;
    HiveState ownView, sixtyFourBitView, currentUser;  // ownView: the 32-bit view
    Wow64 wow64;
    int userHiveOnly;
    bool registered;
    DWORD tooOld;
    std::vector<std::string> steps;
    standin::Wow64Process2 wow64Process2 = standin::Wow64Process2Missing();
    bool process64 = false;
};

using standin::kMachineAmd64;
using standin::kMachineArm64;
using standin::kMachineI386;
using standin::kMachineUnknown;
using standin::Wow64Process2Answers;

const std::vector<ViewCase>& ViewCases() {
    const std::string x64 = "140.0 (x64 en-US)";
    static const std::vector<ViewCase> cases = {
        // Under WoW64: the own (32-bit) view first, the 64-bit view only when it has nothing.
        {"64-bit view alone, recent",
         NoKey(),
         Holding(x64),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM", "?", "HKLM64"}},
        {"64-bit view alone, too old",
         NoKey(),
         Holding("1.0"),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKLM64"}},
        {"both views: the 32-bit one decides, too old",
         Holding("1.0"),
         Holding(x64),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM"}},
        {"both views: the 32-bit one decides, recent",
         Holding("2.0"),
         Holding("1.0"),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM"}},
        {"neither view: the user's hive decides",
         NoKey(),
         NoKey(),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKLM64", "HKCU"}},
        {"nowhere",
         NoKey(),
         NoKey(),
         NoKey(),
         Wow64::Yes,
         0,
         false,
         0,
         {"HKLM", "?", "HKLM64", "HKCU"}},
        {"64-bit view wins over the user's hive",
         NoKey(),
         Holding("1.0"),
         Holding("2.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKLM64"}},
        {"32-bit key without the value, 64-bit view recent",
         KeyWithoutValue(),
         Holding(x64),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM", "?", "HKLM64"}},
        {"32-bit value too long, 64-bit view too old",
         Holding(std::string(300, '2')),
         Holding("1.0"),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKLM64"}},
        // A 64-bit view that can't be opened or read is no value, as in the 32-bit view.
        {"64-bit key without the value",
         NoKey(),
         KeyWithoutValue(),
         Holding("2.0"),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM", "?", "HKLM64", "HKCU"}},
        {"64-bit key refused",
         NoKey(),
         DeniedKey(),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKLM64", "HKCU"}},
        {"64-bit value too long",
         NoKey(),
         Holding(std::string(300, '2')),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKLM64", "HKCU"}},
        {"64-bit value of 255 characters",
         NoKey(),
         Holding(std::string(255, '2')),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM", "?", "HKLM64"}},
        // Not under WoW64, the 64-bit view is never opened, whatever it would hold.
        {"IsWow64Process says FALSE",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::No,
         0,
         true,
         1,
         {"HKLM", "?", "HKCU"}},
        {"IsWow64Process fails",
         NoKey(),
         Holding(x64),
         NoKey(),
         Wow64::Fails,
         0,
         false,
         0,
         {"HKLM", "?", "HKCU"}},
        {"no IsWow64Process in KERNEL32",
         NoKey(),
         Holding(x64),
         Holding("2.0"),
         Wow64::Missing,
         0,
         true,
         0,
         {"HKLM", "HKCU"}},
        // The user's hive alone: no machine view, no question.
        {"user hive only asked, under WoW64",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::Yes,
         1,
         true,
         1,
         {"HKCU"}},

        // IsWow64Process2 decides where KERNEL32 has it, whatever IsWow64Process would say.
        {"Windows on ARM64: IsWow64Process FALSE, IsWow64Process2 i386 on ARM64",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::No,
         0,
         true,
         0,
         {"HKLM", "?", "HKLM64"},
         Wow64Process2Answers(kMachineI386, kMachineArm64)},
        {"x64 Windows with IsWow64Process2: i386 on AMD64",
         NoKey(),
         Holding(x64),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM", "?", "HKLM64"},
         Wow64Process2Answers(kMachineI386, kMachineAmd64)},
        {"32-bit Windows 10: IsWow64Process2 names no WoW64 machine",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::No,
         0,
         true,
         1,
         {"HKLM", "?", "HKCU"},
         Wow64Process2Answers(kMachineUnknown, kMachineI386)},
        {"IsWow64Process2 fails: no, IsWow64Process not asked",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM", "?", "HKCU"},
         standin::Wow64Process2Fails()},
        {"neither IsWow64Process2 nor IsWow64Process in KERNEL32",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::Missing,
         0,
         true,
         1,
         {"HKLM", "HKCU"}},

        // The 64-bit module: the 32-bit view by KEY_WOW64_32KEY first, then its own 64-bit
        // view, then the user's hive, with no WoW64 question.
        {"64-bit process: 64-bit view alone",
         NoKey(),
         Holding(x64),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM32", "HKLM"},
         {},
         true},
        {"64-bit process: both views, the 32-bit one decides",
         Holding("1.0"),
         Holding(x64),
         NoKey(),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM32"},
         {},
         true},
        {"64-bit process: neither view, the user's hive decides",
         NoKey(),
         NoKey(),
         Holding("1.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM32", "HKLM", "HKCU"},
         {},
         true},
        {"64-bit process: 32-bit key refused, 64-bit view too old",
         DeniedKey(),
         Holding("1.0"),
         Holding("2.0"),
         Wow64::Yes,
         0,
         true,
         1,
         {"HKLM32", "HKLM"},
         {},
         true},
        {"64-bit process: 32-bit value too long, the user's hive",
         Holding(std::string(300, '2')),
         KeyWithoutValue(),
         Holding("2.0"),
         Wow64::Yes,
         0,
         true,
         0,
         {"HKLM32", "HKLM", "HKCU"},
         {},
         true},
        {"64-bit process on ARM64",
         NoKey(),
         Holding(x64),
         NoKey(),
         Wow64::No,
         0,
         true,
         0,
         {"HKLM32", "HKLM"},
         Wow64Process2Answers(kMachineI386, kMachineArm64),
         true},
        {"64-bit process: user hive only asked",
         NoKey(),
         Holding(x64),
         Holding("1.0"),
         Wow64::Yes,
         1,
         true,
         1,
         {"HKCU"},
         {},
         true},
    };
    return cases;
}

// The hives opened, as HiveOf() names them, with "?" where IsWow64Process was called.
std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    for (const Call& call : standin::Calls()) {
        if (call.function == Function::RegOpenKeyExA) steps.push_back(HiveOf(call));
        if (call.function == Function::IsWow64Process ||
            call.function == Function::IsWow64Process2) {
            steps.push_back("?");
        }
    }
    return steps;
}

TEST(BrowserRegistration, ReadsTheMachineHiveInBothViewsUnderWow64) {
    for (const ViewCase& c : ViewCases()) {
        SCOPED_TRACE(c.name);
        Machine machine = MachineWith(c.ownView, c.currentUser);
        Put(machine, Hive::LocalMachine64, c.sixtyFourBitView);
        machine.wow64 = c.wow64;
        machine.wow64Process2 = c.wow64Process2;
        machine.process64 = c.process64;
        const expected_reads::Question expected =
            expected_reads::Ask(contract::kBrowserReads, machine, c.userHiveOnly != 0);
        standin::Install(std::move(machine));
        DWORD tooOld = kUntouched;
        EXPECT_EQ(ostrell::ProbeBrowserRegistration(c.userHiveOnly, &tooOld), c.registered);
        EXPECT_EQ(tooOld, c.tooOld);
        EXPECT_EQ(Steps(), c.steps);
        EXPECT_EQ(expected_reads::Made(), expected.opens);
        EXPECT_EQ(expected.answered, c.registered);
        // Without either function there is nothing to call, but both were looked for.
        if (c.wow64 == Wow64::Missing && c.wow64Process2.kind == standin::Wow64Process2::Missing &&
            !c.process64) {
            EXPECT_EQ(standin::CallsOf(Function::GetProcAddress),
                      (std::vector<Call>{
                          {Function::GetProcAddress, {"kernel32", "IsWow64Process2"}, "null"},
                          {Function::GetProcAddress, {"kernel32", "IsWow64Process"}, "null"}}));
        }
        // The 64-bit module knows it is on a 64-bit Windows without asking.
        if (c.process64) EXPECT_TRUE(standin::CallsOf(Function::GetModuleHandleA).empty());
        ExpectSoundRegistryUse();
        ExpectSoundWow64Question();
    }
}

// One machine, one answer: on every 64-bit Windows row the 32-bit and the 64-bit module find
// the same registration and the same too-old word.
TEST(BrowserRegistration, BothModulesAnswerAlikeOnA64BitWindows) {
    for (const ViewCase& c : ViewCases()) {
        Machine machine = MachineWith(c.ownView, c.currentUser);
        Put(machine, Hive::LocalMachine64, c.sixtyFourBitView);
        machine.wow64 = c.wow64;
        machine.wow64Process2 = c.wow64Process2;
        // A 32-bit module whose WoW64 question fails reads the machine as a 32-bit Windows.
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
        {"text after a zero byte is not read",
         Bytes(std::string("1\0"
                           "5",
                           3)),
         1},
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
        standin::Install(MachineWith(Holding(c.value), Holding("0.1")));
        DWORD tooOld = kUntouched;
        EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
        EXPECT_EQ(tooOld, c.tooOld);
        EXPECT_EQ(HivesOpened(), std::vector<std::string>{"HKLM"});
        ExpectSoundRegistryUse();
    }
}

TEST(BrowserVersion, SixtyFourBitViewValueIsReadTheSameWay) {
    for (const VersionCase& c : VersionCases()) {
        SCOPED_TRACE(c.name);
        Machine machine = MachineWith(NoKey(), Holding("0.1"));
        Put(machine, Hive::LocalMachine64, Holding(c.value));
        machine.wow64 = Wow64::Yes;
        standin::Install(std::move(machine));
        DWORD tooOld = kUntouched;
        EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
        EXPECT_EQ(tooOld, c.tooOld);
        EXPECT_EQ(HivesOpened(), (std::vector<std::string>{"HKLM", "HKLM64"}));
        ExpectSoundRegistryUse();
    }
}

TEST(BrowserVersion, UserHiveValueIsReadTheSameWay) {
    for (const VersionCase& c : VersionCases()) {
        SCOPED_TRACE(c.name);
        standin::Install(MachineWith(NoKey(), Holding(c.value)));
        DWORD tooOld = kUntouched;
        EXPECT_TRUE(ostrell::ProbeBrowserRegistration(0, &tooOld));
        EXPECT_EQ(tooOld, c.tooOld);
    }
}

}  // namespace
