// ostrell_wine_tests checker: what the checker program prints and how it exits.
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

void RunChecker(Report& report, const std::string& dll, const std::string& checker) {
    char systemDirectory[MAX_PATH];
    GetSystemDirectoryA(systemDirectory, sizeof systemDirectory);
    const std::string systemDll = std::string(systemDirectory) + "\\version.dll";
    const std::string missing = dll + ".missing";

    const struct {
        const char* name;
        const char* firefox;          // the machine's registered version, or null for none
        const std::string* argument;  // null: no argument, the DLL beside the checker
        DWORD exitCode;
        std::vector<const char*> printed;
        std::vector<const char*> notPrinted;
    } rows[] = {
        {"no Firefox: flags 0, exit 0",
         nullptr,
         &dll,
         0,
         {"flags:  0x00000000", "return: 1"},
         {"Browser", "SystemUnsupported"}},
        {"no argument: the DLL beside the checker",
         nullptr,
         nullptr,
         0,
         {"ostrellapi.dll", "flags:  0x00000000"},
         {}},
        {"machine Firefox 1.0: exit 1, names both bits",
         "1.0",
         &dll,
         1,
         {"flags:  0x00000011", "BrowserRegistered", "BrowserTooOld", "return: 0"},
         {"SystemUnsupported", "ExtensionInstalled"}},
        {"machine Firefox 2.0: exit 1, names BrowserRegistered alone",
         "2.0",
         &dll,
         1,
         {"flags:  0x00000001", "BrowserRegistered"},
         {"BrowserTooOld"}},
        {"a DLL that doesn't exist: exit 2", nullptr, &missing, 2, {"cannot load"}, {"flags:"}},
        {"a DLL without the export: exit 3",
         nullptr,
         &systemDll,
         3,
         {"no export OstrellCompatibilityCheck"},
         {"flags:"}},
    };
    for (const auto& row : rows) {
        report.NextRow();
        std::string commandLine = Quote(checker);
        if (row.argument != nullptr) commandLine += " " + Quote(*row.argument);
        ProcessOutcome outcome;
        if (!RunWithMachineFirefox(report, row.name, row.firefox, commandLine, &outcome)) continue;
        const std::string printed = outcome.Printed();
        std::string why;
        if (outcome.exitCode != row.exitCode) {
            why = Format("exit %lu, expected %lu; ", outcome.exitCode, row.exitCode);
        }
        for (const char* text : row.printed) {
            if (printed.find(text) == std::string::npos) {
                why += Format("\"%s\" not printed; ", text);
            }
        }
        for (const char* text : row.notPrinted) {
            if (printed.find(text) != std::string::npos) {
                why += Format("\"%s\" printed; ", text);
            }
        }
        if (why.empty()) {
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why + "it printed: " + OneLine(printed));
        }
    }
}

}  // namespace wine_tests
