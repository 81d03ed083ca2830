// Inno Setup's compiler and a silent Setup on a row's machine, run and judged: the example of
// today's SDK with both compilers (tests/inno) and 1.0.0's (tests/sdk/upgrade_tests.cpp).
#pragma once

#include <windows.h>

#include <string>

#include "installer_harness.h"

namespace harness {

// Why ISCC's run is not a clean build by the compiler of Inno Setup `major`: it didn't start,
// exited with an error, names another line in its "Compiler engine version", or warned (an
// author would see the warning, so it fails the build too). Empty when it is clean; the caller
// looks for the Setup it wrote.
std::string JudgeCompilation(const ProcessOutcome& compiler, int major);

// What a silent Setup did on one row, read once it ended.
struct SetupRun {
    // Why it didn't end by itself (not started, still running and killed) or its uninstall entry
    // could not be removed; empty when neither.
    std::string error;
    DWORD exitCode = 0;
    InstallerResult result;  // ROW\result.txt
    std::string log;         // ROW\setup.log

    // `why`, with the result file and the log after it on one line; empty when `why` is.
    std::string Explained(const std::string& why) const;
};

// Runs Setup as
//   SETUP /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG="ROW\setup.log" /RESULT=ROW\result.txt
//         /DIR="ROW\app"
// with TEMP and TMP the row's (60 s at most), so that every message box takes its default
// answer; then removes the uninstall entry a Setup that installed leaves (the next row would
// find a "previous installation") and reads the result file and the log.
SetupRun RunSetup(const std::string& setup, const RowFolder& folder);

// Why Setup's log lacks what the example's Setup logs for `expected`: the module's answer on its
// "Ostrell:" line (when `expected.flags` is given), each decision ("Ostrell: decision D"), an
// installation exactly when `expected.installed`, no run-time error, and Setup's own end.
std::string JudgeSetupLog(const Expected& expected, const std::string& log);

// Why a `run` that ended (run.error empty) is not what the example's Setup does for `expected`;
// empty when it is: exit status 0 when installed and 1 when InitializeSetup said no, the result
// file (JudgeResult), the module extracted below TEMP (the result file's "tempdir", when the
// module was called), the log (JudgeSetupLog) and what it left (JudgeTraces).
std::string JudgeSetup(const SetupRun& run, const Expected& expected, const InstalledFiles& files,
                       const RowFolder& folder);

// Without a window manager, Wine's X11 driver waits 2 s for every window Inno Setup 5 hides to be
// withdrawn; unmanaged windows need no such wait. Only the speed of the runs changes.
bool UnmanagedWindows(std::string* error);

}  // namespace harness
