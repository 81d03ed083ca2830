/*
 * Matches the command line to one group of the program's table, checks how many arguments it got
 * and runs it. A command line that fits no group falls through to a usage text built from the same
 * table.
 */
#include "test_program.h"

#include <cstring>

#include "text.h"

namespace harness {

namespace {

// How many arguments `arguments` shows, and how many of them may be left out.
void CountArguments(const char* arguments, size_t* shown, size_t* optional) {
    *shown = 0;
    *optional = 0;
    bool inWord = false;
    for (const char* c = arguments; *c != '\0'; ++c) {
        if (*c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++*shown;
            // "DLL [CALLS]" gives 2 shown and 1 optional.
            if (*c == '[') ++*optional;
        }
    }
}

}  // namespace

int RunTestProgram(const TestProgram& program, int argc, char** argv) {
    for (const Group& group : program.groups) {
        // A nameless group takes any command line, so groups listed after it are never reached.
        const bool named = group.name[0] != '\0';
        const int first = named ? 2 : 1;
        if (named && (argc < 2 || std::strcmp(argv[1], group.name) != 0)) continue;
        size_t shown = 0, optional = 0;
        CountArguments(group.arguments, &shown, &optional);
        const size_t given = argc > first ? static_cast<size_t>(argc - first) : 0;
        // With 2 shown and 1 optional, 1 or 2 arguments pass; 0 or 3 leave the loop for the usage
        // text.
        if (given > shown || given + optional < shown) break;
        std::vector<std::string> arguments;
        for (int i = first; i < argc; ++i) arguments.push_back(ToWindowsPath(argv[i]));
        Report report;
        group.run(report, arguments);
        return report.Finish();
    }
    std::string usage;
    for (const Group& group : program.groups) {
        usage += usage.empty() ? "usage: " : "       ";
        usage += program.name;
        if (group.name[0] != '\0') usage += std::string(" ") + group.name;
        if (group.arguments[0] != '\0') usage += std::string(" ") + group.arguments;
        usage += "\n";
    }
    return UsageError(usage.c_str());
}

}  // namespace harness
