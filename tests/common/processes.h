// Child processes: run one, read what it wrote, and run one on a machine Firefox.
#pragma once

#include <windows.h>

#include <string>

#include "files.h"
#include "report.h"

namespace harness {

struct ProcessOutcome {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;    // standard output
    std::string err;    // standard error
    std::string error;  // why it didn't start

    // For checks that don't mind which of the two a text is on.
    std::string Printed() const { return out + err; }
};

// CreateProcessA on a copy of `commandLine`, since it may write to the text it is given. False,
// with `error` set, when the program could not be started.
bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  PROCESS_INFORMATION* process, std::string* error);

// This process's committed private memory, summed over its address space with VirtualQuery
// (what Windows counts as its private bytes).
SIZE_T CommittedPrivateBytes();

// Runs `commandLine` with no input and waits for it to end.
ProcessOutcome RunProcess(const std::string& commandLine);

// One row's run on a machine with Firefox `firefox` in the machine hive (null: none): sets that
// up, runs `commandLine`, and removes the keys again. False, with the row failed, when any of
// that went wrong; the caller judges the outcome otherwise.
bool RunWithMachineFirefox(Report& report, const std::string& name, const char* firefox,
                           const std::string& commandLine, ProcessOutcome* outcome);

}  // namespace harness
