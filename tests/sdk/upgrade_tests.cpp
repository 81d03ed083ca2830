// ostrell_sdk_upgrade_tests: the 1.0.0 SDK's example installers and programs (sdk-1.0.0/), built
// against the current SDK, run under Wine on machine states the 1.0.0 DLL knew, and each held to
// what it decided with the 1.0.0 SDK. check-upgrade.sh makes the SDK, lays the 1.0.0 examples
// into its examples folder and builds them there with the 1.0.0 pages' build lines; this program
// compiles the Inno Setup installer itself (ISCC is a Windows program) and runs everything.
//
//   ostrell_sdk_upgrade_tests.exe SDK INNO_SETUP_CACHE WORK_DIR
//
// SDK holds, besides the SDK's own files, what check-upgrade.sh built with the 1.0.0 pages' lines:
//   examples\nsis\ostrell-example-setup.exe  by makensis -DOSTRELL_DLL=..\..\bin\ostrellapi.dll
//                                            ostrell-example.nsi, in examples\nsis
//   bin\ostrell-example.msi                  by wixl -I ../wix -D OstrellMsiDll=ostrellmsi.dll
//                                            -o ostrell-example.msi
//                                            ../examples/wix/ostrell-example.wxs, in bin
//   examples\c\caller.exe, caller-lib.exe    caller.c linked with lib\libostrellapi.dll.a and
//                                            with lib\ostrellapi.lib
//   examples\c\dynamic.exe                   dynamic.c
//   examples\c\ostrellapi.dll                bin\ostrellapi.dll, beside the programs
// and this program runs `ISCC.exe ostrell.iss` in examples\inno with Inno Setup 6.4.1 and 5.6.1
// from INNO_SETUP_CACHE (as fetch-inno-setup.sh unpacks them), keeping each Setup in WORK_DIR.
//
// The expected decisions are the 1.0.0 scripts' own (read from sdk-1.0.0/examples, not from
// today's examples, whose policy differs): the NSIS installer warns about an old Firefox and
// installs, and offers to skip when the extension is there (its silent answer: skip); the Inno
// Setup installer asks about an old Firefox and by default declines, and skips when the extension
// is there; the MSI package refuses an old Firefox unless OSTRELL_ALLOW_OLD_FIREFOX=1 and leaves
// the extension feature out when the extension is there; the C programs stop on any of the three
// bits. Every program refuses a Windows older than 2000 SP3. Inno Setup 6's Setup doesn't start on
// Windows that old, so that machine runs the Setup Inno Setup 5.6 made, as the 1.0.0 page said.
// check-upgrade.sh runs this program on the 1.0.0 SDK itself first, built from the release's
// commit: the table is what 1.0.0 decided there, under this Wine, before it judges the current SDK.
//
// Setup is a GUI program even when silent: run this under with-display.sh, in a throwaway prefix
// (run-in-prefix.sh), since the rows write the machine and user hives. The report and the exit
// status are harness.h's.
#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"
#include "inno_runner.h"
#include "msi_runner.h"
#include "nsis_runner.h"

using namespace harness;

namespace {

// ---------------------------------------------------------------------------------------------
// The machines, states the 1.0.0 DLL already knew

struct NamedMachine {
    const char* name;
    const char* tag;  // names the row's folder
    Machine machine;
};

// clang-format off
const NamedMachine kWithoutFirefox = {.name = "no Firefox", .tag = "none", .machine = kNoFirefox};
const NamedMachine kWithFirefox20 = {.name = "Firefox 2.0", .tag = "ff20", .machine = kFirefox20};
const NamedMachine kWithFirefox10 = {.name = "Firefox 1.0", .tag = "ff10", .machine = kFirefox10};
const NamedMachine kProductKey = {.name = "Firefox 2.0, the extension in the product key",
                                  .tag = "key", .machine = kFirefox20.ProductKey()};
// profiles.ini with one profile marked Default=1, as Firefox wrote it in 1.0.0's days.
const NamedMachine kProfileCache = {
    .name = "Firefox 2.0, the extension in the default profile's extensions.cache",
    .tag = "cache", .machine = kFirefox20.Cache(ProfileCache::kWith)};
// Both bits: the order of each program's questions shows.
const NamedMachine kOldFirefoxWithKey = {.name = "Firefox 1.0, the extension in the product key",
                                         .tag = "ff10key", .machine = kFirefox10.ProductKey()};
// Made through the registry, so every program started sees it: msiexec, Setup and the C programs.
const NamedMachine kUnsupported = {.name = "Windows 2000 SP2", .tag = "w2ksp2",
                                   .machine = kNoFirefox.Windows(kWindows2000Sp2)};
// clang-format on

std::string RowPath(const std::string& base, const std::string& toolkit,
                    const NamedMachine& machine) {
    return base + "\\" + toolkit + "-" + machine.tag;
}

std::string Decisions(const Expected& expected) {
    std::vector<std::string> decisions(expected.decisions.begin(), expected.decisions.end());
    return Join(decisions);
}

// ---------------------------------------------------------------------------------------------
// NSIS: examples/nsis/ostrell-example.nsi of 1.0.0. Refused (Abort in .onInit): exit 2. An
// extension already there: the box's silent answer is "skip", Quit with exit 0.

struct NsisRow {
    const NamedMachine* machine;
    Expected expected;
    DWORD exitCode;
};

// clang-format off
const NsisRow kNsisRows[] = {
    {.machine = &kWithoutFirefox,
     .expected = {.result = "1", .flags = "0x00", .decisions = {"installed"}, .installed = true},
     .exitCode = 0},
    {.machine = &kWithFirefox20,
     .expected = {.result = "0", .flags = "0x01", .decisions = {"installed"}, .installed = true},
     .exitCode = 0},
    {.machine = &kWithFirefox10,
     .expected = {.result = "0", .flags = "0x11", .decisions = {"warned-too-old", "installed"},
                  .installed = true},
     .exitCode = 0},
    {.machine = &kProductKey,
     .expected = {.result = "0", .flags = "0x03", .decisions = {"skipped-extension-present"},
                  .installed = false},
     .exitCode = 0},
    {.machine = &kProfileCache,
     .expected = {.result = "0", .flags = "0x03", .decisions = {"skipped-extension-present"},
                  .installed = false},
     .exitCode = 0},
    {.machine = &kOldFirefoxWithKey,
     .expected = {.result = "0", .flags = "0x13",
                  .decisions = {"warned-too-old", "skipped-extension-present"},
                  .installed = false},
     .exitCode = 0},
    {.machine = &kUnsupported,
     .expected = {.result = "0", .flags = "0x08", .decisions = {"refused-unsupported"},
                  .installed = false},
     .exitCode = 2},
};
// clang-format on

// 1.0.0's installer has no part for the extension alone.
constexpr InstalledFiles kNsisInstalledFiles = {.always = "ostrell-readme.txt",
                                                .extension = nullptr};

void RunNsisRow(Report& report, const NsisRow& row, const std::string& installer,
                const std::string& base) {
    const std::string name = Format("NSIS, %s: %s, exit %lu", row.machine->name,
                                    Decisions(row.expected).c_str(), row.exitCode);
    const RowFolder folder(RowPath(base, "nsis", *row.machine));
    const auto install = [&] {
        return RunNsisInstaller(installer, folder, row.expected, row.exitCode, kNsisInstalledFiles);
    };
    report.Judge(name, RunOnFreshMachine(row.machine->machine, "ostrell-example-setup.exe", folder,
                                         install));
}

// ---------------------------------------------------------------------------------------------
// Inno Setup: examples/inno/ostrell.iss of 1.0.0. Setup's exit status is 0 once installed and 1
// when InitializeSetup said no. An old Firefox: warned, and the box's default answer declines.

struct InnoCompiler {
    int major;
    const char* version;     // the folder innosetup-VERSION in the cache
    std::string setup = {};  // once compiled
};

struct InnoRow {
    int major;
    const NamedMachine* machine;
    Expected expected;
};

// clang-format off
const InnoRow kInnoRows[] = {
    {.major = 6, .machine = &kWithoutFirefox,
     .expected = {.result = "1", .flags = "0x00", .decisions = {"installed"}, .installed = true}},
    {.major = 6, .machine = &kWithFirefox20,
     .expected = {.result = "0", .flags = "0x01", .decisions = {"installed"}, .installed = true}},
    {.major = 6, .machine = &kWithFirefox10,
     .expected = {.result = "0", .flags = "0x11",
                  .decisions = {"warned-too-old", "declined-too-old"}, .installed = false}},
    {.major = 6, .machine = &kProductKey,
     .expected = {.result = "0", .flags = "0x03", .decisions = {"skipped-extension-present"},
                  .installed = false}},
    {.major = 6, .machine = &kProfileCache,
     .expected = {.result = "0", .flags = "0x03", .decisions = {"skipped-extension-present"},
                  .installed = false}},
    {.major = 6, .machine = &kOldFirefoxWithKey,
     .expected = {.result = "0", .flags = "0x13",
                  .decisions = {"warned-too-old", "declined-too-old"}, .installed = false}},
    {.major = 5, .machine = &kWithoutFirefox,
     .expected = {.result = "1", .flags = "0x00", .decisions = {"installed"}, .installed = true}},
    {.major = 5, .machine = &kUnsupported,
     .expected = {.result = "0", .flags = "0x08", .decisions = {"refused-unsupported"},
                  .installed = false}},
};
// clang-format on

// 1.0.0's Setup has no part for the extension alone.
constexpr InstalledFiles kInnoInstalledFiles = {.always = "README.md", .extension = nullptr};

// `ISCC.exe ostrell.iss` in the SDK's examples\inno, as the 1.0.0 example's first lines say; the
// Setup it writes (Output\ostrell-setup.exe there) is moved to WORK_DIR\inno-MAJOR. A warning is a
// change an author would see, so it fails the build too.
void CompileInno(Report& report, InnoCompiler& compiler, const std::string& cache,
                 const std::string& sdk, const std::string& workDir) {
    report.NextRow();
    const std::string name =
        Format("Inno Setup %s compiles the 1.0.0 ostrell.iss in the SDK's examples\\inno",
               compiler.version);
    // A full path: ISCC runs from another folder.
    char full[MAX_PATH] = "";
    const std::string given = Format("%s\\innosetup-%s\\ISCC.exe", cache.c_str(), compiler.version);
    const DWORD length = GetFullPathNameA(given.c_str(), sizeof full, full, nullptr);
    const std::string iscc = length > 0 && length < sizeof full ? full : given;
    const std::string folder = sdk + "\\examples\\inno";
    const std::string output = folder + "\\Output";
    const std::string kept = Format("%s\\inno-%d", workDir.c_str(), compiler.major);
    std::string error;
    if (!Exists(iscc)) {
        report.Fail(name, "no compiler at " + iscc + " (./ostrell install-deps fetches it)");
        return;
    }
    if (!DeleteTree(output, &error) || !DeleteTree(kept, &error) || !MakeFolders(kept, &error)) {
        report.Fail(name, error);
        return;
    }
    char here[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof here, here);
    if (!SetCurrentDirectoryA(folder.c_str())) {
        report.Fail(name, Format("cannot enter %s (error %lu)", folder.c_str(), GetLastError()));
        return;
    }
    const ProcessOutcome outcome = RunProcess(Quote(iscc) + " ostrell.iss");
    SetCurrentDirectoryA(here);
    const std::string made = output + "\\ostrell-setup.exe";
    std::string why = JudgeCompilation(outcome, compiler.major);
    if (why.empty() && !Exists(made)) why = "no " + made + ": " + Join(FolderEntries(output));
    const std::string setup = kept + "\\ostrell-setup.exe";
    if (why.empty() && !MoveFileA(made.c_str(), setup.c_str())) {
        why =
            Format("cannot move %s to %s (error %lu)", made.c_str(), setup.c_str(), GetLastError());
    }
    DeleteTree(output, &error);
    if (why.empty()) compiler.setup = setup;
    report.Judge(name, why);
}

void RunInnoRow(Report& report, const InnoRow& row, const InnoCompiler& compiler,
                const std::string& base) {
    const std::string name =
        Format("Inno Setup %s, %s: %s, exit %d", compiler.version, row.machine->name,
               Decisions(row.expected).c_str(), row.expected.installed ? 0 : 1);
    if (compiler.setup.empty()) {
        report.Fail(name, "the Setup was not compiled");
        return;
    }
    const RowFolder folder(RowPath(base, Format("inno%d", row.major), *row.machine));
    const auto runSetup = [&] {
        const SetupRun run = RunSetup(compiler.setup, folder);
        if (!run.error.empty()) return run.error;
        return run.Explained(JudgeSetup(run, row.expected, kInnoInstalledFiles, folder));
    };
    report.Judge(name,
                 RunOnFreshMachine(row.machine->machine, "ostrell-setup.exe", folder, runSetup));
}

// ---------------------------------------------------------------------------------------------
// Windows Installer: examples/wix/ostrell-example.wxs of 1.0.0. A launch condition that says no
// ends msiexec with 1603 and installs nothing. What the package found is recorded under its own
// key: Result, Flags, and Extension when the extension feature was installed.

struct MsiRow {
    const NamedMachine* machine;
    const char* properties = "";  // added to msiexec's command line
    DWORD exitCode;
    MsiRecord record;
};

// clang-format off
const MsiRow kMsiRows[] = {
    {.machine = &kWithoutFirefox,
     .exitCode = 0, .record = {.result = "1", .flags = "0", .extension = true}},
    {.machine = &kWithFirefox20,
     .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true}},
    {.machine = &kWithFirefox10, .exitCode = kMsiRefused, .record = kNothingRecorded},
    {.machine = &kWithFirefox10, .properties = "OSTRELL_ALLOW_OLD_FIREFOX=1",
     .exitCode = 0, .record = {.result = "0", .flags = "17", .extension = true}},
    {.machine = &kProductKey,
     .exitCode = 0, .record = {.result = "0", .flags = "3", .extension = false}},
    {.machine = &kProfileCache,
     .exitCode = 0, .record = {.result = "0", .flags = "3", .extension = false}},
    {.machine = &kUnsupported, .exitCode = kMsiRefused, .record = kNothingRecorded},
};
// clang-format on

constexpr char kMsiInstallFolder[] = "C:\\Program Files\\Ostrell Example";

std::string MsiRowName(const MsiRow& row) {
    std::string outcome;
    if (row.exitCode == kMsiRefused) {
        outcome = "refused, exit 1603";
    } else {
        outcome = Format(
            "installed, Result %s, Flags %s, %s", row.record.result, row.record.flags,
            row.record.extension ? "with the extension feature" : "without the extension feature");
    }
    const std::string given =
        row.properties[0] == '\0' ? std::string() : Format(", %s", row.properties);
    return Format("MSI, %s%s: %s", row.machine->name, given.c_str(), outcome.c_str());
}

void RunMsiRow(Report& report, const MsiRow& row, const std::string& package,
               const std::string& base) {
    const RowFolder folder(RowPath(base, "msi", *row.machine));
    const MsiInstall install = {.msiexec = "msiexec",
                                .package = package,
                                .properties = row.properties,
                                .exitCode = row.exitCode,
                                .record = row.record,
                                .installFolder = kMsiInstallFolder};
    const auto installAndUninstall = [&] { return InstallAndUninstall(install, folder); };
    report.Judge(MsiRowName(row), RunOnFreshMachine(row.machine->machine, "msiexec.exe", folder,
                                                    installAndUninstall));
}

// ---------------------------------------------------------------------------------------------
// C: examples/c/caller.c and dynamic.c of 1.0.0. Each exits 1 on an unsupported Windows, an
// extension already there or an old Firefox, and 0 otherwise; caller.c says which, in that order.

struct CallerRow {
    const NamedMachine* machine;
    const char* answer;  // the first line both print
    const char* says;    // caller.c's second line
    DWORD exitCode;
};

// clang-format off
const CallerRow kCallerRows[] = {
    {.machine = &kWithoutFirefox,
     .answer = "OstrellCompatibilityCheck returned 1, flags 0x00000000",
     .says = "No Firefox is registered: it will be installed as well.", .exitCode = 0},
    {.machine = &kWithFirefox20,
     .answer = "OstrellCompatibilityCheck returned 0, flags 0x00000001",
     .says = "Firefox is installed: the extension will be added to it.", .exitCode = 0},
    {.machine = &kWithFirefox10,
     .answer = "OstrellCompatibilityCheck returned 0, flags 0x00000011",
     .says = "The installed Firefox is older than 1.5: update it before installing.",
     .exitCode = 1},
    {.machine = &kProfileCache,
     .answer = "OstrellCompatibilityCheck returned 0, flags 0x00000003",
     .says = "The Ostrell extension is already installed: nothing to do.", .exitCode = 1},
    {.machine = &kOldFirefoxWithKey,
     .answer = "OstrellCompatibilityCheck returned 0, flags 0x00000013",
     .says = "The Ostrell extension is already installed: nothing to do.", .exitCode = 1},
    {.machine = &kUnsupported,
     .answer = "OstrellCompatibilityCheck returned 0, flags 0x00000008",
     .says = "This Windows is not supported: Windows 2000 with Service Pack 3 or later is "
             "needed.",
     .exitCode = 1},
};
// clang-format on

struct CProgram {
    const char* name;
    const char* file;  // in the SDK's examples\c
    bool says;         // prints caller.c's second line
};

const CProgram kCPrograms[] = {
    {.name = "caller.c linked with libostrellapi.dll.a", .file = "caller.exe", .says = true},
    {.name = "caller.c linked with ostrellapi.lib", .file = "caller-lib.exe", .says = true},
    {.name = "dynamic.c", .file = "dynamic.exe", .says = false},
};

void RunCallerRow(Report& report, const CallerRow& row, const CProgram& program,
                  const std::string& sdk) {
    const std::string name = Format("%s, %s: exit %lu, \"%s\"", program.name, row.machine->name,
                                    row.exitCode, program.says ? row.says : row.answer);
    const std::string path = sdk + "\\examples\\c\\" + program.file;
    if (!Exists(path)) {
        report.Fail(name, "not built: no " + path);
        return;
    }
    ProcessOutcome outcome;
    std::string error;
    const auto runProgram = [&] { outcome = RunProcess(Quote(path)); };
    const bool ran = OnMachine(row.machine->machine, program.file, runProgram, &error);
    std::string why;
    if (!ran) {
        why = error;
    } else if (!outcome.started) {
        why = outcome.error;
    } else {
        const std::vector<std::string> lines = Lines(outcome.out);
        std::vector<std::string> expected = {row.answer};
        if (program.says) expected.push_back(row.says);
        if (outcome.exitCode != row.exitCode) {
            why += Format("exit %lu, expected %lu; ", outcome.exitCode, row.exitCode);
        }
        if (lines != expected) {
            why += "standard output " + Visible(outcome.out) + ", expected the lines " +
                   Join(expected) + "; standard error " + Visible(outcome.err);
        }
    }
    report.Judge(name, why);
}

// ---------------------------------------------------------------------------------------------

void RunAll(Report& report, const std::vector<std::string>& arguments) {
    const std::string& sdk = arguments[0];
    const std::string& cache = arguments[1];
    const std::string& workDir = arguments[2];
    const std::string nsisSetup = sdk + "\\examples\\nsis\\ostrell-example-setup.exe";
    const std::string package = sdk + "\\bin\\ostrell-example.msi";
    const std::string script = sdk + "\\examples\\inno\\ostrell.iss";
    if (!Exists(script)) {
        report.Stop("no 1.0.0 Inno Setup example at " + script);
        return;
    }
    std::string error;
    if (!MakeFolders(workDir, &error) || !UnmanagedWindows(&error)) {
        report.Stop(error);
        return;
    }
    const std::string base = TempDirectory() + "ostrell-upgrade";

    for (const CallerRow& row : kCallerRows) {
        for (const CProgram& program : kCPrograms) {
            report.NextRow();
            RunCallerRow(report, row, program, sdk);
        }
    }
    for (const NsisRow& row : kNsisRows) {
        report.NextRow();
        if (Exists(nsisSetup)) {
            RunNsisRow(report, row, nsisSetup, base);
        } else {
            report.Fail(Format("NSIS, %s", row.machine->name), "not built: no " + nsisSetup);
        }
    }
    InnoCompiler compilers[] = {{.major = 6, .version = "6.4.1"}, {.major = 5, .version = "5.6.1"}};
    for (InnoCompiler& compiler : compilers) CompileInno(report, compiler, cache, sdk, workDir);
    for (const InnoRow& row : kInnoRows) {
        report.NextRow();
        RunInnoRow(report, row, row.major == 6 ? compilers[0] : compilers[1], base);
    }
    for (const MsiRow& row : kMsiRows) {
        report.NextRow();
        if (Exists(package)) {
            RunMsiRow(report, row, package, base);
        } else {
            report.Fail(MsiRowName(row), "not built: no " + package);
        }
    }
    DeleteTree(base, &error);
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    static const TestProgram program = {"ostrell_sdk_upgrade_tests",
                                        {{"", "SDK INNO_SETUP_CACHE WORK_DIR", RunAll}}};
    return program;
}
