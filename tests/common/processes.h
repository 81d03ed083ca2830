// Child processes: start one, or run one with no input and read what it wrote.
#pragma once

#include <windows.h>

#include <string>

#include "owners.h"

namespace harness {

// A started child: its process and its first thread, each closed when the owner goes.
struct ChildProcess {
    ScopedHandle process;
    ScopedHandle thread;
};

// CreateProcessA on a copy of `commandLine`, since it may write to the text it is given. False,
// with `error` set and `child` untouched, when the program could not be started.
bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  ChildProcess* child, std::string* error);

struct ProcessOutcome {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;    // standard output
    std::string err;    // standard error
    std::string error;  // why it didn't start

    // For checks that don't mind which of the two a text is on.
    std::string Printed() const { return out + err; }
};

// Runs `commandLine` with no input and waits for it to end.
ProcessOutcome RunProcess(const std::string& commandLine);

}  // namespace harness
