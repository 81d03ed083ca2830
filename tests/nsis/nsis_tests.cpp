// ostrell_nsis_tests: runs the example NSIS installer silently under Wine, once for each machine
// state this program makes in its private prefix, and checks what the installer found, what it
// decided, its exit status, and whether it really installed.
//
//   ostrell_nsis_tests.exe EXAMPLE_INSTALLER_EXE INCLUDE_TESTS_EXE REFUSING_EXAMPLE_EXE
//
// REFUSING_EXAMPLE_EXE is the example built with -DOSTRELL_REFUSE_OLD_FIREFOX.
// Paths may be Unix paths; they are reached through Wine's Z: drive. First the include's own
// checks run (INCLUDE_TESTS_EXE, built from include_tests.nsi with the same character set) and
// their report lines become rows here. Then every row of the table runs its own copy of the
// example installer (so Wine's per-program settings can single it out) as
//   COPY /S /RESULT=ROW\result.txt /D=ROW\app
// with TEMP and TMP pointing at a folder of the row's own, waits for it, and reads the result
// file ("key=value" lines). Each row clears the registry keys it uses before and after itself.
// A failing row prints its index and name, what came back and what was expected. The report
// and the exit status are harness.h's.
//
// The registry edits are made in the machine and the user hive of the prefix the program runs
// in: run it only in a throwaway prefix (run-in-prefix.sh makes one).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "nsis_runner.h"

using namespace harness;

namespace {

// ---------------------------------------------------------------------------------------------
// The rows

enum Build { kExample, kRefusing };

struct Row {
    const char* name;
    const char* tag;  // names the row's folder and the installer's copy
    Machine machine;
    Expected expected;
    DWORD exitCode;  // 0, or 2 when .onInit aborts
    Build build = kExample;
    const char* tempFolder = "temp";  // below the row's folder: TEMP and TMP for the installer
};

// The readme always, and the extension's section, left out when the extension is already
// installed.
constexpr InstalledFiles kInstalledFiles = {.always = "ostrell-readme.txt",
                                            .extension = "ostrell-extension.txt"};

// Windows 2000 and XP keep TEMP under "Documents and Settings": the extracted module's path
// has spaces.
constexpr char kSpacedTemp[] = "Documents and Settings\\user\\Local Settings\\Temp";

constexpr ProfileCache kWith = ProfileCache::kWith;
constexpr ProfileCache kWithout = ProfileCache::kWithout;

// Wine says "Windows NT 4.0" to the installer alone.
constexpr Machine kNt40 = kNoFirefox.WineVersion("nt40");

// clang-format off
const Row kRows[] = {
    {.name = "no Firefox: installed", .tag = "none", .machine = kNoFirefox,
     .expected = {.result = "1", .flags = "0x00", .decisions = {kInstalled}, .installed = true},
     .exitCode = 0},
    {.name = "machine Firefox 2.0: installed without a warning", .tag = "ff20",
     .machine = kFirefox20,
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true},
     .exitCode = 0},
    {.name = "machine Firefox 1.0: warned, then installed", .tag = "ff10", .machine = kFirefox10,
     .expected = {.result = "0", .flags = "0x11", .decisions = {kWarned, kInstalled},
                  .installed = true},
     .exitCode = 0},
    {.name = "Windows NT 4.0: refused, nothing installed", .tag = "nt40", .machine = kNt40,
     .expected = {.result = "0", .flags = "0x08", .decisions = {kRefusedSystem},
                  .installed = false},
     .exitCode = 2},
    // The system bit stands beside the Firefox bits: the refusal must still come first, and
    // alone.
    {.name = "Windows NT 4.0 with Firefox 1.0: refused without the warning", .tag = "nt40ff10",
     .machine = kNt40.Firefox("1.0"),
     .expected = {.result = "0", .flags = "0x19", .decisions = {kRefusedSystem},
                  .installed = false},
     .exitCode = 2},
    {.name = "temp folder with spaces, Firefox 2.0: installed", .tag = "spaces",
     .machine = kFirefox20,
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true},
     .exitCode = 0, .tempFolder = kSpacedTemp},
    {.name = "machine Firefox 1.0 with the extension: warned, installed without the extension",
     .tag = "ext", .machine = kFirefox10.ProductKey(),
     .expected = {.result = "0", .flags = "0x13", .decisions = {kWarned, kLeftOut, kInstalled},
                  .installed = true},
     .exitCode = 0},
    {.name = "machine Firefox 2.0 with the extension: installed without the extension",
     .tag = "ext20", .machine = kFirefox20.ProductKey(),
     .expected = {.result = "0", .flags = "0x03", .decisions = {kLeftOut, kInstalled},
                  .installed = true},
     .exitCode = 0},
    // The extension is only asked about when Firefox is registered.
    {.name = "the extension's key without Firefox: installed", .tag = "extonly",
     .machine = kNoFirefox.ProductKey().Cache(kWith),
     .expected = {.result = "1", .flags = "0x00", .decisions = {kInstalled}, .installed = true},
     .exitCode = 0},
    {.name = "Firefox 2.0, the extension in the default profile's cache: installed without it",
     .tag = "cache", .machine = kFirefox20.Cache(kWith),
     .expected = {.result = "0", .flags = "0x03", .decisions = {kLeftOut, kInstalled},
                  .installed = true},
     .exitCode = 0},
    {.name = "Firefox 2.0, a default profile without the extension: installed", .tag = "nocache",
     .machine = kFirefox20.Cache(kWithout),
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true},
     .exitCode = 0},
    {.name = "Windows NT 4.0, Firefox 2.0 and the extension in the cache: refused",
     .tag = "nt40cache", .machine = kNt40.Firefox("2.0").Cache(kWith),
     .expected = {.result = "0", .flags = "0x0B", .decisions = {kRefusedSystem},
                  .installed = false},
     .exitCode = 2},
    // Built with -DOSTRELL_REFUSE_OLD_FIREFOX: the old Firefox is refused, the rest is as above.
    {.name = "refusing build, machine Firefox 1.0: refused", .tag = "refuse10",
     .machine = kFirefox10,
     .expected = {.result = "0", .flags = "0x11", .decisions = {kRefusedOld}, .installed = false},
     .exitCode = 2, .build = kRefusing},
    {.name = "refusing build, machine Firefox 2.0 with the extension: installed without it",
     .tag = "refuse20", .machine = kFirefox20.ProductKey(),
     .expected = {.result = "0", .flags = "0x03", .decisions = {kLeftOut, kInstalled},
                  .installed = true},
     .exitCode = 0, .build = kRefusing},
};
// clang-format on

// Every row runs its own copy of the installer, so that Wine's settings for one program (the
// Windows version) single it out.
void RunRow(Report& report, const Row& row, const std::string& installer, const std::string& base) {
    const std::string program = Format("ostrell_example_%s.exe", row.tag);
    const RowFolder folder(base + "\\" + row.tag, row.tempFolder);
    const auto install = [&] {
        std::string error;
        if (!CopyInto(installer, folder.Path(), program, &error)) return error;
        return RunNsisInstaller(folder.File(program), folder, row.expected, row.exitCode,
                                kInstalledFiles);
    };
    report.Judge(row.name, RunOnFreshMachine(row.machine, program, folder, install));
}

// ---------------------------------------------------------------------------------------------
// The include's own checks (include_tests.nsi), run as a silent installer on a machine without
// Firefox; its report lines become rows here.

void RunIncludeTests(Report& report, const std::string& program, const std::string& base) {
    const char* name = "include checks";
    const RowFolder folder(base + "\\include");
    const std::string reportFile = folder.File("report.txt");
    InstallerRun run;
    const auto runChecks = [&] {
        const std::string command =
            Format("%s /S /RESULT=%s", Quote(program).c_str(), reportFile.c_str());
        run = RunInstaller(command, folder.Temp(), 20000);
        return std::string();
    };
    const std::string error =
        RunOnFreshMachine(kNoFirefox, "ostrell_no_such_program.exe", folder, runChecks);
    const bool ready = error.empty();
    std::string text;
    const bool reported = ready && run.finished && ReadWholeFile(reportFile, &text);

    const int passedBefore = report.Passed();
    const int failedBefore = report.Failed();
    std::string closing;
    for (const std::string& line : Lines(text)) {
        if (line.compare(0, 6, "ok    ") == 0) {
            report.NextRow();
            report.Pass("include: " + line.substr(6));
        } else if (line.compare(0, 6, "FAIL  ") == 0) {
            report.NextRow();
            const std::string rest = line.substr(6);
            const size_t why = rest.find(": got [");
            report.Fail("include: " + rest.substr(0, why),
                        why == std::string::npos ? "failed" : rest.substr(why + 2));
        } else if (!line.empty()) {
            closing = line;
        }
    }
    const std::string counted = Format("%d passed, %d failed", report.Passed() - passedBefore,
                                       report.Failed() - failedBefore);
    const std::vector<std::string> left = FolderEntries(folder.Temp());

    report.NextRow();
    if (!ready) {
        report.Fail(name, error);
    } else if (!run.finished) {
        report.Fail(name, run.error);
    } else if (!reported) {
        report.Fail(name, Format("no report (exit %lu)", run.exitCode));
    } else if (report.Passed() == passedBefore && report.Failed() == failedBefore) {
        report.Fail(name, "the report holds no check: " + OneLine(text));
    } else if (closing != counted) {
        // A script that stopped half-way (an Abort, a crash) never writes its last line.
        report.Fail(name, "the report ends with \"" + closing + "\", not \"" + counted + "\"");
    } else if (run.exitCode != 0) {
        report.Fail(name, Format("exit %lu", run.exitCode));
    } else if (!left.empty()) {
        report.Fail(name, "left in the temp folder: " + Join(left));
    } else {
        report.Pass(std::string(name) +
                    ": the report is complete, nothing left in the temp folder");
    }
}

// The include's checks, then the example installer on every row's machine.
void RunAll(Report& report, const std::vector<std::string>& arguments) {
    const std::string& installer = arguments[0];
    const std::string& includeTests = arguments[1];
    const std::string& refusing = arguments[2];
    for (const std::string& program : {installer, includeTests, refusing}) {
        if (!Exists(program)) {
            report.Stop("no program at " + program);
            return;
        }
    }
    const std::string base = TempDirectory() + "ostrell-nsis";
    RunIncludeTests(report, includeTests, base);
    for (const Row& row : kRows) {
        report.NextRow();
        RunRow(report, row, row.build == kRefusing ? refusing : installer, base);
    }
    std::string error;
    DeleteTree(base, &error);
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    static const TestProgram program = {
        "ostrell_nsis_tests",
        {{"", "EXAMPLE_INSTALLER_EXE INCLUDE_TESTS_EXE REFUSING_EXAMPLE_EXE", RunAll}}};
    return program;
}
