/*
 * Wraps one child process in making and clearing a machine-wide Firefox registration, and reports
 * each step that fails under the row's name.
 */
#include "machine_firefox_run.h"

#include "registry.h"

namespace harness {

bool RunWithMachineFirefox(Report& report, const std::string& name, const char* firefox,
                           const std::string& commandLine, ProcessOutcome* outcome) {
    std::string error;
    if (!MakeMachineFirefox(firefox, &error)) {
        report.Fail(name, "setting up: " + error);
        return false;
    }
    *outcome = RunProcess(commandLine);
    // Cleared before the start is checked, so a program that didn't start leaves no keys either.
    if (!ClearFirefox(&error)) {
        report.Fail(name, "cleaning up: " + error);
        return false;
    }
    if (!outcome->started) {
        report.Fail(name, outcome->error);
        return false;
    }
    return true;
}

}  // namespace harness
