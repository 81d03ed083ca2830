// The row runner of the Wine tests, as Wine's conformance tests run a table: for each row the
// machine state is made, the module asked and the state cleared again, and the row passes, or
// fails with its name and what differed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "answers.h"
#include "harness.h"
#include "hive_states.h"
#include "loaded_module.h"

namespace wine_tests {

// Makes or clears a machine state; false with the reason in `error` when it can't.
using MachineStep = std::function<bool(std::string* error)>;

// Clears nothing: for rows that run one after another on one machine, each changing what the
// one before made.
inline bool KeepState(std::string*) { return true; }

// The flags a row expects, asked once its state is made and before the module is: a row may
// ask the platform how it reads that state.
using ExpectedFlags = std::function<CompatibilityFlags()>;

// One row: `make`, `expect` asked, the module asked, `clear`, then the answer against the
// flags `expect` gave and return `result`. A row whose state can't be made, or can't be
// cleared after the question, fails with the reason, and its answer is not judged. True when
// the state was made and cleared, whatever the answer.
inline bool AskRow(harness::Report& report, const std::string& name, const Module& module,
                   const MachineStep& make, const MachineStep& clear, const ExpectedFlags& expect,
                   int result) {
    report.NextRow();
    std::string error;
    if (!make(&error)) {
        report.Fail(name, "setting up: " + error);
        clear(&error);
        return false;
    }
    const CompatibilityFlags flags = expect();
    const Answer got = module.Ask();
    if (!clear(&error)) {
        report.Fail(name, "cleaning up: " + error);
        return false;
    }
    ExpectAnswer(report, name, got, flags, result);
    return true;
}

// The same with the flags `flags`, known before the state is made.
inline bool AskRow(harness::Report& report, const std::string& name, const Module& module,
                   const MachineStep& make, const MachineStep& clear, CompatibilityFlags flags,
                   int result) {
    const ExpectedFlags known = [flags] { return flags; };
    return AskRow(report, name, module, make, clear, known, result);
}

// Registration rows: the Firefox key in either hive, the Firefox ESR key (none unless the row
// gives it), and the answer expected.
struct RegistrationRow {
    std::string name;
    HiveState machine;
    HiveState user;
    CompatibilityFlags flags;
    int result;
    EsrState esr = {};
};

inline void RunRegistrationRows(harness::Report& report, const Module& module,
                                const std::vector<RegistrationRow>& rows) {
    for (const RegistrationRow& row : rows) {
        const auto make = [&row](std::string* error) {
            return MakeFirefoxState(row.machine, row.user, row.esr, error);
        };
        AskRow(report, row.name, module, make, harness::ClearFirefox, row.flags, row.result);
    }
}

// Whether this process sees a Windows the module supports, noted in the report: the rows that
// expect SystemUnsupported clear need it.
inline bool InProcessVersionIsSupported(harness::Report& report) {
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
    report.Note(harness::Format("this process sees Windows %lu.%lu build %lu service pack %u",
                                info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                                info.wServicePackMajor));
    return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1);
}

}  // namespace wine_tests
