// A Windows test program's command line: its table of groups, and the main that runs the group
// the command line names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report.h"

namespace harness {

// Every test program is a table of groups; the harness's main (test_main.cpp) picks the group
// that the command line names, checks its arguments, runs it and returns Finish()'s status.

struct Group {
    // The word that names the group on the command line; "" for a program of one group, which
    // takes its arguments straight after the program's name.
    const char* name;
    // Its arguments as the usage text shows them, e.g. "DLL CHECKER_EXE"; "[CALLS]" is one that
    // may be left out.
    const char* arguments;
    // Runs the rows, given the arguments with Unix paths turned into Windows ones (ToWindowsPath).
    std::function<void(Report&, const std::vector<std::string>&)> run;
};

struct TestProgram {
    const char* name;  // as the usage text shows it
    std::vector<Group> groups;
};

// Defined by each test program.
const TestProgram& ThisTestProgram();

// The harness's main: exit status 2 with the usage on standard error when no group fits.
int RunTestProgram(const TestProgram& program, int argc, char** argv);

}  // namespace harness
