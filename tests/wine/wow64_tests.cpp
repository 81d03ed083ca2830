// ostrell_wine_tests wow64: the module as the 32-bit process it is on a 64-bit Windows, in a
// win64 prefix, where this program's own view of the machine hive is the 32-bit one. The 64-bit
// view is written and cleared by the prefix's 64-bit reg.exe (reached through sysnative, since
// this process's system32 is the 32-bit syswow64), so what a row puts there doesn't depend on
// the flag the module reads it with.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

const char kX64Firefox[] = "140.0 (x64 en-US)";

// What the machine hive's 64-bit view holds under the Firefox key: nothing, the key alone, or
// CurrentVersion as reg.exe's /t and /d give it.
struct SixtyFourBitState {
    enum Kind { kNoKey, kKeyOnly, kValue } kind = kNoKey;
    std::string type;
    std::string data;
};

SixtyFourBitState NoKey64() { return {}; }
SixtyFourBitState KeyOnly64() { return {SixtyFourBitState::kKeyOnly, {}, {}}; }
SixtyFourBitState Value64(const std::string& type, const std::string& data) {
    return {SixtyFourBitState::kValue, type, data};
}
SixtyFourBitState Sz64(const std::string& text) { return Value64("REG_SZ", text); }

std::string SixtyFourBitReg() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\sysnative\\reg.exe";
}

// Runs the 64-bit reg.exe with `arguments`; its exit status in `exitCode`.
bool Reg64(const std::string& arguments, DWORD* exitCode, std::string* error) {
    const ProcessOutcome outcome = RunProcess(Quote(SixtyFourBitReg()) + " " + arguments);
    if (!outcome.started) {
        *error = "cannot start the 64-bit reg.exe: " + outcome.error;
        return false;
    }
    *exitCode = outcome.exitCode;
    if (outcome.exitCode > 1) *error = "reg.exe " + arguments + ": " + OneLine(outcome.Printed());
    return outcome.exitCode <= 1;
}

bool Reg64Succeeds(const std::string& arguments, std::string* error) {
    DWORD exitCode = 0;
    if (!Reg64(arguments, &exitCode, error)) return false;
    if (exitCode != 0) *error = "reg.exe " + arguments + " exited with " + std::to_string(exitCode);
    return exitCode == 0;
}

const std::string kMachine64Firefox = Quote(std::string("HKLM\\") + kFirefoxKey);
const std::string kMachine64Product = Quote(std::string("HKLM\\") + kProductKey);

// Nothing of Mozilla's or Quenlow's in the 64-bit view: reg.exe deletes them (exit 1 when there
// was nothing) and its query no longer finds them (exit 1).
bool ClearSixtyFourBitView(std::string* error) {
    for (const char* key : {"HKLM\\Software\\Mozilla", "HKLM\\Software\\Quenlow"}) {
        DWORD exitCode = 0;
        if (!Reg64("delete " + Quote(key) + " /f", &exitCode, error) ||
            !Reg64("query " + Quote(key), &exitCode, error)) {
            return false;
        }
        if (exitCode != 1) {
            *error = Format("%s is still in the 64-bit view", key);
            return false;
        }
    }
    return true;
}

const std::string kMachine64FirefoxEsr = Quote(std::string("HKLM\\") + kFirefoxEsrKey);

// `key` in the 64-bit view as `state` says: Firefox's own key unless another is given.
bool WriteSixtyFourBitView(const SixtyFourBitState& state, std::string* error,
                           const std::string& key = kMachine64Firefox) {
    switch (state.kind) {
    case SixtyFourBitState::kNoKey: return true;
    case SixtyFourBitState::kKeyOnly: return Reg64Succeeds("add " + key + " /f", error);
    case SixtyFourBitState::kValue: break;
    }
    return Reg64Succeeds("add " + key + " /v " + kFirefoxValue + " /t " + state.type + " /d " +
                             Quote(state.data) + " /f",
                         error);
}

// Where the product key is: nowhere, in the 32-bit view as our 32-bit installer writes it, or in
// the 64-bit view alone.
enum class ProductView { kNone, kOwn, kSixtyFourBit };

// Firefox ESR's key in the three places: none unless a row gives it.
struct EsrPlaces {
    HiveState ownView;
    SixtyFourBitState sixtyFourBitView;
    HiveState user;
};

struct Wow64Row {
    std::string name;
    HiveState ownView;
    SixtyFourBitState sixtyFourBitView;
    HiveState user;
    ProductView product;
    bool cacheWithExtension;  // the default profile's cache lists the extension
    CompatibilityFlags flags;
    int result;
    EsrPlaces esr = {};
};

EsrPlaces EsrIn(HiveState ownView, SixtyFourBitState sixtyFourBitView, HiveState user) {
    return {std::move(ownView), std::move(sixtyFourBitView), std::move(user)};
}

bool MakeWow64State(const Wow64Row& row, std::string* error) {
    if (!ClearBrowserState(error) || !ClearSixtyFourBitView(error) ||
        !MakeFirefoxState(row.ownView, row.user, {row.esr.ownView, row.esr.user}, error) ||
        !WriteSixtyFourBitView(row.sixtyFourBitView, error) ||
        !WriteSixtyFourBitView(row.esr.sixtyFourBitView, error, kMachine64FirefoxEsr)) {
        return false;
    }
    if (row.cacheWithExtension && !WriteDefaultProfile(ExtensionCache(true), error)) return false;
    switch (row.product) {
    case ProductView::kNone: return true;
    case ProductView::kOwn: return SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
    case ProductView::kSixtyFourBit: break;
    }
    return Reg64Succeeds("add " + kMachine64Product + " /v " + kProductValue + " /d 1.0 /f", error);
}

// Nothing of the row's in either view or hive, nor in the user's files.
bool ClearWow64State(std::string* error) {
    return ClearBrowserState(error) && ClearSixtyFourBitView(error);
}

bool ThisProcessIsUnderWow64() {
    const auto isWow64Process =
        reinterpret_cast<BOOL(WINAPI*)(HANDLE, BOOL*)>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The prefix is what the rows need: this process runs under WoW64, and what the 64-bit reg.exe
// writes is in the 64-bit view and not in this process's own.
bool CheckWow64Prefix(Report& report) {
    report.NextRow();
    if (!InProcessVersionIsSupported(report)) {
        report.Fail("precondition", "the prefix's default Windows version is not a supported one");
        return false;
    }
    if (!ThisProcessIsUnderWow64()) {
        report.Fail("precondition",
                    "IsWow64Process does not say TRUE: this is not a win64 prefix "
                    "running a 32-bit program");
        return false;
    }
    std::string error;
    DWORD exitCode = 0;
    bool separate =
        ClearBrowserState(&error) && ClearSixtyFourBitView(&error) &&
        WriteSixtyFourBitView(Sz64("2.0"), &error) &&
        Reg64("query " + kMachine64Firefox + " /v " + kFirefoxValue, &exitCode, &error) &&
        exitCode == 0;
    const LONG ownView = [] {
        ScopedKey key;
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFirefoxKey, 0, KEY_READ, key.Receive());
    }();
    separate = separate && ownView == ERROR_FILE_NOT_FOUND && ClearSixtyFourBitView(&error);
    if (!separate) {
        report.Fail("precondition", error.empty()
                                        ? "the 64-bit reg.exe's key is not apart from this "
                                          "process's view: " +
                                              ResultText(ownView)
                                        : error);
        return false;
    }
    report.Pass(
        "precondition: under WoW64; the 64-bit reg.exe writes a view this process's "
        "own doesn't see");
    return true;
}

// Every machine state of the group, with the answer both modules must give.
std::vector<Wow64Row> Wow64Rows() {
    const std::string x64 = kX64Firefox;
    const std::string esr = "128.5.1 ESR (x64 en-US)";
    const std::string tooLong(300, '2');
    constexpr ProductView kNoProduct = ProductView::kNone;
    return {
        // Which view: the 32-bit one first, the 64-bit one only when it has no value, then the
        // user's hive.
        {"64-bit view \"" + x64 + "\" alone", NoKey(), Sz64(x64), NoKey(), kNoProduct, false,
         kRegistered, 0},
        {"64-bit view \"1.0.7\" alone", NoKey(), Sz64("1.0.7"), NoKey(), kNoProduct, false,
         kRegisteredOld, 0},
        {"32-bit view 2.0 alone", Sz("2.0"), NoKey64(), NoKey(), kNoProduct, false, kRegistered, 0},
        {"32-bit view 1.0 alone", Sz("1.0"), NoKey64(), NoKey(), kNoProduct, false, kRegisteredOld,
         0},
        {"both views: 32-bit 1.0 decides over 64-bit " + x64, Sz("1.0"), Sz64(x64), NoKey(),
         kNoProduct, false, kRegisteredOld, 0},
        {"both views: 32-bit 2.0 decides over 64-bit 1.0", Sz("2.0"), Sz64("1.0"), NoKey(),
         kNoProduct, false, kRegistered, 0},
        {"neither view: user 1.0 decides", NoKey(), NoKey64(), Sz("1.0"), kNoProduct, false,
         kRegisteredOld, 0},
        {"neither view: user 2.0 decides", NoKey(), NoKey64(), Sz("2.0"), kNoProduct, false,
         kRegistered, 0},
        {"no Firefox anywhere", NoKey(), NoKey64(), NoKey(), kNoProduct, false, kNone, 1},
        {"64-bit view 1.0 wins over user 2.0", NoKey(), Sz64("1.0"), Sz("2.0"), kNoProduct, false,
         kRegisteredOld, 0},
        {"32-bit key without the value, 64-bit view " + x64, KeyOnly(), Sz64(x64), Sz("1.0"),
         kNoProduct, false, kRegistered, 0},

        // What counts as a value in the 64-bit view: as in the 32-bit one.
        {"64-bit key without the value, user 1.0", NoKey(), KeyOnly64(), Sz("1.0"), kNoProduct,
         false, kRegisteredOld, 0},
        {"64-bit REG_SZ of 300 characters, user 1.0", NoKey(), Sz64(tooLong), Sz("1.0"), kNoProduct,
         false, kRegisteredOld, 0},
        {"64-bit REG_SZ of 300 characters alone", NoKey(), Sz64(tooLong), NoKey(), kNoProduct,
         false, kNone, 1},
        {"64-bit REG_DWORD 2 (bytes 02 00 00 00: no number)", NoKey(), Value64("REG_DWORD", "2"),
         NoKey(), kNoProduct, false, kRegisteredOld, 0},
        {"64-bit REG_BINARY '2.0' without terminator", NoKey(), Value64("REG_BINARY", "322e30"),
         NoKey(), kNoProduct, false, kRegistered, 0},
        {"64-bit view \"1.5\" is not too old", NoKey(), Sz64("1.5"), NoKey(), kNoProduct, false,
         kRegistered, 0},
        {"64-bit view \"1.49\" is too old", NoKey(), Sz64("1.49"), NoKey(), kNoProduct, false,
         kRegisteredOld, 0},

        // The extension: the product key in the 32-bit view, where a 32-bit installer writes
        // it, or else in the 64-bit view, where a 64-bit one does; the profile's cache as
        // anywhere.
        {"64-bit view " + x64 + ", product key in the 32-bit view", NoKey(), Sz64(x64), NoKey(),
         ProductView::kOwn, false, kInstalled, 0},
        {"64-bit view " + x64 + ", product key in the 64-bit view only", NoKey(), Sz64(x64),
         NoKey(), ProductView::kSixtyFourBit, false, kInstalled, 0},
        {"32-bit view 1.0, product key in the 64-bit view only", Sz("1.0"), NoKey64(), NoKey(),
         ProductView::kSixtyFourBit, false, kInstalledOld, 0},
        {"64-bit view 1.0, the extension in the default profile's cache", NoKey(), Sz64("1.0"),
         NoKey(), kNoProduct, true, kInstalledOld, 0},

        // Firefox ESR's key, in the same places and order, only when Firefox's own holds no value
        // in any of them.
        {"ESR 64-bit view \"" + esr + "\" alone", NoKey(), NoKey64(), NoKey(), kNoProduct, false,
         kRegistered, 0, EsrIn(NoKey(), Sz64(esr), NoKey())},
        {"ESR 32-bit view \"128.5.1 ESR (x86 en-US)\" alone", NoKey(), NoKey64(), NoKey(),
         kNoProduct, false, kRegistered, 0,
         EsrIn(Sz("128.5.1 ESR (x86 en-US)"), NoKey64(), NoKey())},
        {"ESR user \"" + esr + "\" alone", NoKey(), NoKey64(), NoKey(), kNoProduct, false,
         kRegistered, 0, EsrIn(NoKey(), NoKey64(), Sz(esr))},
        {"ESR both views: 32-bit 1.0 decides over 64-bit " + esr, NoKey(), NoKey64(), NoKey(),
         kNoProduct, false, kRegisteredOld, 0, EsrIn(Sz("1.0"), Sz64(esr), NoKey())},
        {"ESR 64-bit view 1.0 wins over ESR user 128.0", NoKey(), NoKey64(), NoKey(), kNoProduct,
         false, kRegisteredOld, 0, EsrIn(NoKey(), Sz64("1.0"), Sz("128.0"))},
        {"64-bit view 1.0 wins over ESR 32-bit view 128.0", NoKey(), Sz64("1.0"), NoKey(),
         kNoProduct, false, kRegisteredOld, 0, EsrIn(Sz("128.0"), NoKey64(), NoKey())},
        {"user 1.0 wins over ESR 64-bit view " + esr, NoKey(), NoKey64(), Sz("1.0"), kNoProduct,
         false, kRegisteredOld, 0, EsrIn(NoKey(), Sz64(esr), NoKey())},
        {"64-bit key without the value, ESR 64-bit view 1.0", NoKey(), KeyOnly64(), NoKey(),
         kNoProduct, false, kRegisteredOld, 0, EsrIn(NoKey(), Sz64("1.0"), NoKey())},
        {"ESR 64-bit view " + esr + ", product key in the 64-bit view only", NoKey(), NoKey64(),
         NoKey(), ProductView::kSixtyFourBit, false, kInstalled, 0,
         EsrIn(NoKey(), Sz64(esr), NoKey())},
    };
}

// The 64-bit module's answer on this machine, from the 64-bit caller's line
// "answer: 0xFLAGS RETURN NULL_RETURN".
bool AskSixtyFourBitModule(const std::string& caller, const std::string& dll, Answer* answer,
                           std::string* error) {
    const ProcessOutcome outcome = RunProcess(Quote(caller) + " " + Quote(dll));
    if (!outcome.started) {
        *error = "cannot start the 64-bit caller: " + outcome.error;
        return false;
    }
    const std::size_t at = outcome.out.find("answer: ");
    unsigned flags = 0;
    if (outcome.exitCode != 0 || at == std::string::npos ||
        std::sscanf(outcome.out.c_str() + at, "answer: 0x%X %d %d", &flags, &answer->result,
                    &answer->nullResult) != 3) {
        *error = Format("the 64-bit caller exited with %lu: %s", outcome.exitCode,
                        OneLine(outcome.Printed()).c_str());
        return false;
    }
    answer->flags = flags;
    return true;
}

}  // namespace

// Both modules on every machine state of the group: the 32-bit one in this process under WoW64,
// the 64-bit one through the 64-bit caller, a 64-bit process in the same prefix. Each row
// compares the two answers with each other and with the row's.
void RunBothModules(Report& report, const std::string& dll, const std::string& caller64,
                    const std::string& dll64) {
    Module module(dll);
    if (!module.Loaded()) {
        report.NextRow();
        report.Fail("loading", module.Error());
        return;
    }
    if (!CheckWow64Prefix(report)) return;

    // A module of the other architecture is never asked: the load fails, and the caller says it
    // could not ask (the caller's exit status 2), without a crash or an answer.
    report.NextRow();
    const ProcessOutcome wrong = RunProcess(Quote(caller64) + " " + Quote(dll));
    if (wrong.started && wrong.exitCode == 2 &&
        wrong.err.find("cannot load") != std::string::npos) {
        report.Pass("the 64-bit caller handed the 32-bit module: could not ask");
    } else {
        report.Fail("the 64-bit caller handed the 32-bit module",
                    Format("exit %lu: %s", wrong.exitCode, OneLine(wrong.Printed()).c_str()));
    }
    report.NextRow();
    const Module other(dll64);
    if (!other.Loaded()) {
        report.Pass("this 32-bit process handed the 64-bit module: could not load it");
    } else {
        report.Fail("this 32-bit process handed the 64-bit module", "it loaded");
    }

    for (const Wow64Row& row : Wow64Rows()) {
        report.NextRow();
        std::string error;
        if (!MakeWow64State(row, &error)) {
            report.Fail(row.name, "setting up: " + error);
            continue;
        }
        const Answer got32 = module.Ask();
        Answer got64 = {};
        const bool asked = AskSixtyFourBitModule(caller64, dll64, &got64, &error);
        if (!ClearWow64State(&error) || !asked) {
            report.Fail(row.name, error);
            continue;
        }
        const std::string differs32 = AnswerDifference(got32, row.flags, row.result);
        const std::string differs64 = AnswerDifference(got64, row.flags, row.result);
        if (differs32.empty() && differs64.empty()) {
            report.Pass(row.name + ": both modules");
        } else {
            report.Fail(row.name,
                        "the 32-bit module: " + (differs32.empty() ? "right" : differs32) +
                            "; the 64-bit module: " + (differs64.empty() ? "right" : differs64));
        }
    }
}

void RunWow64(Report& report, const std::string& dll, const std::string& checker) {
    Module module(dll);
    if (!module.Loaded()) {
        report.NextRow();
        report.Fail("loading", module.Error());
        return;
    }
    if (!CheckWow64Prefix(report)) return;
    const std::string x64 = kX64Firefox;
    for (const Wow64Row& row : Wow64Rows()) {
        const auto make = [&row](std::string* error) { return MakeWow64State(row, error); };
        AskRow(report, row.name, module, make, ClearWow64State, row.flags, row.result);
    }

    // The checker, as a new user runs it on a machine with a 64-bit Firefox.
    report.NextRow();
    const std::string name = "the checker with " + x64 + " in the 64-bit view: exit 1, flags 0x01";
    std::string error;
    if (!ClearBrowserState(&error) || !ClearSixtyFourBitView(&error) ||
        !WriteSixtyFourBitView(Sz64(x64), &error)) {
        report.Fail(name, "setting up: " + error);
        return;
    }
    const ProcessOutcome outcome = RunProcess(Quote(checker) + " " + Quote(dll));
    if (!ClearSixtyFourBitView(&error)) {
        report.Fail(name, "cleaning up: " + error);
        return;
    }
    if (outcome.started && outcome.exitCode == 1 &&
        outcome.out.find("flags:  0x00000001 BrowserRegistered") != std::string::npos) {
        report.Pass(name);
    } else {
        report.Fail(name, Format("exit %lu: %s%s", outcome.exitCode, outcome.error.c_str(),
                                 OneLine(outcome.Printed()).c_str()));
    }
}

}  // namespace wine_tests
