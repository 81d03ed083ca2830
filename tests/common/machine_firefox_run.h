// One child process run on a machine whose only Firefox is in the machine hive, for the rows of
// a program that prints its answer (the checker).
#pragma once

#include <string>

#include "processes.h"
#include "report.h"

namespace harness {

// Registers Firefox `firefox` in the machine hive alone (null: no Firefox anywhere), runs
// `commandLine` (RunProcess), and removes the keys again. False, with the row `name` failed,
// when any of that went wrong; the caller judges the outcome otherwise.
bool RunWithMachineFirefox(Report& report, const std::string& name, const char* firefox,
                           const std::string& commandLine, ProcessOutcome* outcome);

}  // namespace harness
