// ostrell_inno_tests: builds the example Inno Setup installer with one Inno Setup compiler, as an
// author does from the SDK tree, and runs it under Wine on each machine state this program makes
// in its private prefix; then checks what Setup found, decided and installed, from the result
// file, Setup's log, its exit status and the install folder.
//
//   ostrell_inno_tests.exe MAJOR COMPILER_DIR SDK_TREE NO_EXPORT_DLL PROBE_SCRIPT CHECKS_SCRIPT
//                          WORK_DIR
//
// MAJOR is the Inno Setup line the compiler in COMPILER_DIR (ISCC.exe) must say it is, 5 or 6.
// SDK_TREE is what `cmake --install` made; its examples\inno\ostrell.iss (on the SDK's
// inno\OstrellCompatibility.iss) is compiled as it is, again with /DOstrellRefuseOldFirefox, and
// again packing NO_EXPORT_DLL (a DLL without the export) and a cut copy of the module (a damaged
// download) instead of the module. Each row is the front page's policy on one machine: refused
// or installed, the extension's file left out or not, and what the log says. PROBE_SCRIPT is
// control_word.iss, CHECKS_SCRIPT include_checks.iss (OstrellAsk on a module it can't ask).
// Compiled with /DOstrellSetup64, the example must stop with the include's message, which names
// the 64-bit module it would have packed: Inno Setup 5 and 6 build 32-bit Setups only. The
// installers and the compilers' output go to WORK_DIR. Paths may be Unix paths (drive Z:).
//
// Setup is a GUI program even when silent: run this under with-display.sh. Every row runs
//   SETUP /VERYSILENT /SUPPRESSMSGBOXES /LOG=ROW\setup.log /RESULT=ROW\result.txt /DIR=ROW\app
// with TEMP and TMP a folder of the row's own, so every message box takes its default answer.
// The report and the exit status are harness.h's; like the other Wine tests it writes the hives
// of the prefix it runs in.
#include <windows.h>

#include <float.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "inno_runner.h"

using namespace harness;

namespace {

// ---------------------------------------------------------------------------------------------
// The installers

enum Setup {
    kExample,
    kRefusing,
    kNoExport,
    kDamaged,
    kControlWord,
    kIncludeChecks,
    kSetup64,
    kSetupCount
};

struct Build {
    const char* name;
    const char* tag;  // names its output folder
    std::string script;
    std::string dll = {};     // packed in place of the module; empty: the SDK's own
    std::string define = {};  // one more /D for ISCC; empty: none
    std::string exe = {};     // once compiled
    // When not empty, ISCC must stop with a message holding each of these, and write nothing.
    std::vector<std::string> refusal = {};
};

// The first bytes of the module alone: its headers promise sections the file no longer holds.
constexpr DWORD kDamagedSize = 1024;

bool WriteDamagedCopy(const std::string& from, const std::string& to, std::string* error) {
    std::string bytes;
    if (!ReadWholeFile(from, &bytes) || bytes.size() <= kDamagedSize) {
        *error = "cannot read " + from;
        return false;
    }
    return MakeFolders(to.substr(0, to.rfind('\\')), error) &&
           WriteWholeFile(to, bytes.substr(0, kDamagedSize), error);
}

// ISCC, as an author runs it. A warning fails the build: the example must compile clean with
// both compilers. A build that must be refused must stop with its message and leave nothing.
void Compile(Report& report, int major, const std::string& compiler, Build& build,
             const std::string& workDir) {
    report.NextRow();
    const std::string name = Format("Inno Setup %d %s %s", major,
                                    build.refusal.empty() ? "compiles" : "refuses", build.name);
    const std::string outputDir = workDir + "\\" + build.tag;
    std::string command = Quote(compiler) + " " + Quote("/O" + outputDir);
    if (!build.dll.empty()) command += " " + Quote("/DOstrellDll=" + build.dll);
    if (!build.define.empty()) command += " " + Quote("/D" + build.define);
    command += " " + Quote(build.script);
    const ProcessOutcome outcome = RunProcess(command);
    const std::string printed = outcome.Printed();
    const std::vector<std::string> made = FolderEntries(outputDir);
    if (!build.refusal.empty()) {
        std::string why;
        if (!outcome.started) {
            why = outcome.error;
        } else if (outcome.exitCode == 0 || !made.empty()) {
            why = Format("exit %lu, %s written, expected a refusal: ", outcome.exitCode,
                         made.empty() ? "nothing" : Join(made).c_str()) +
                  OneLine(printed);
        }
        for (const std::string& part : build.refusal) {
            if (!Contains(printed, part)) why += "the message lacks \"" + part + "\"; ";
        }
        report.Judge(name, why.empty() ? why : why + OneLine(printed));
        return;
    }
    std::string why = JudgeCompilation(outcome, major);
    if (why.empty() && made.size() != 1) {
        why = "the output folder holds " + Join(made) + ", not one installer";
    }
    if (!why.empty()) {
        report.Fail(name, why);
        return;
    }
    build.exe = outputDir + "\\" + made[0];
    report.Pass(name);
}

// ---------------------------------------------------------------------------------------------
// The rows

constexpr ProfileCache kWith = ProfileCache::kWith;
constexpr ProfileCache kWithout = ProfileCache::kWithout;

// Windows 2000 and XP keep TEMP under "Documents and Settings": the extracted module's path has
// spaces.
constexpr char kSpacedTemp[] = "Documents and Settings\\user\\Local Settings\\Temp";

// Version texts near 1.5, read inside Setup, whose Delphi run-time keeps the x87 at 64-bit
// precision (the control-word rows show it): a reader that rounds at the caller's precision, or
// twice, gets the halfway point or its neighbours wrong.
// 1.5 - 2^-52, the double just below 1.5, written out exactly: too old.
constexpr char kBelowOneAndAHalf[] = "1.4999999999999997779553950749686919152736663818359375";
// 1.5 - 2^-53, halfway between it and 1.5: rounds to the even one, 1.5, not too old.
constexpr char kHalfway[] = "1.49999999999999988897769753748434595763683319091796875";
constexpr char kUnderHalfway[] = "1.4999999999999998889776975374843459576368331909179687499999";
constexpr char kOverHalfway[] = "1.4999999999999998889776975374843459576368331909179687500001";

struct Row {
    const char* name;
    const char* tag;  // names the row's folder
    Machine machine;
    Expected expected;
    Setup setup = kExample;  // the build the row runs
    // A Windows older than 7, made through the registry: what Setup's log must say of its
    // version; null: not looked at.
    const char* windows = nullptr;
    // Inno Setup 6 ends before InitializeSetup on this Windows (it needs Windows 7): under it
    // the row asserts that the module was never called, instead of `expected`.
    bool beforeInno6 = false;
    const char* tempFolder = "temp";  // TEMP and TMP for Setup, below the row's folder
};

// Windows 2000 through the registry, and what Setup's log says of it.
constexpr Machine kSp2 = kNoFirefox.Windows(kWindows2000Sp2);
constexpr Machine kSp3 = kNoFirefox.Windows(kWindows2000Sp3);
constexpr char kLogsSp2[] = "Windows version: 5.0.2195 SP2";
constexpr char kLogsSp3[] = "Windows version: 5.0.2195 SP3";

// clang-format off
const Row kRows[] = {
    {.name = "no Firefox: installed", .tag = "none", .machine = kNoFirefox,
     .expected = {.result = "1", .flags = "0x00", .decisions = {kInstalled}, .installed = true}},
    {.name = "machine Firefox 1.0: warned, then installed", .tag = "ff10", .machine = kFirefox10,
     .expected = {.result = "0", .flags = "0x11", .decisions = {kWarned, kInstalled},
                  .installed = true}},
    {.name = "machine Firefox 1.0 with the product key: warned, installed without the extension",
     .tag = "ff10key", .machine = kFirefox10.ProductKey(),
     .expected = {.result = "0", .flags = "0x13", .decisions = {kWarned, kLeftOut, kInstalled},
                  .installed = true}},
    {.name = "machine Firefox 2.0, the extension by the product key: installed without the "
             "extension",
     .tag = "key", .machine = kFirefox20.ProductKey(),
     .expected = {.result = "0", .flags = "0x03", .decisions = {kLeftOut, kInstalled},
                  .installed = true}},
    {.name = "machine Firefox 2.0, the extension in the default profile's cache: installed "
             "without the extension",
     .tag = "cache", .machine = kFirefox20.Cache(kWith),
     .expected = {.result = "0", .flags = "0x03", .decisions = {kLeftOut, kInstalled},
                  .installed = true}},
    // Compiled with /DOstrellRefuseOldFirefox: the old Firefox is refused, the rest is as above.
    {.name = "refusing build, machine Firefox 1.0: refused", .tag = "refuse10",
     .machine = kFirefox10,
     .expected = {.result = "0", .flags = "0x11", .decisions = {kRefusedOld}, .installed = false},
     .setup = kRefusing},
    {.name = "refusing build, machine Firefox 2.0: installed", .tag = "refuse20",
     .machine = kFirefox20,
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true},
     .setup = kRefusing},
    {.name = "machine Firefox 2.0, a default profile without the extension, temp folder with "
             "spaces: installed",
     .tag = "nocache", .machine = kFirefox20.Cache(kWithout),
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true},
     .tempFolder = kSpacedTemp},
    // The extension is only asked about when Firefox is registered.
    {.name = "the product key and the cache without Firefox: installed", .tag = "keyonly",
     .machine = kNoFirefox.ProductKey().Cache(kWith),
     .expected = {.result = "1", .flags = "0x00", .decisions = {kInstalled}, .installed = true}},
    {.name = "Windows 2000 SP2 through the registry: refused", .tag = "w2ksp2", .machine = kSp2,
     .expected = {.result = "0", .flags = "0x08", .decisions = {kRefusedSystem},
                  .installed = false},
     .windows = kLogsSp2, .beforeInno6 = true},
    // The system bit stands beside the Firefox bits: the refusal comes first, and alone.
    {.name = "Windows 2000 SP2, Firefox 1.0 and the product key: refused without the warning",
     .tag = "w2ksp2ff10", .machine = kSp2.Firefox("1.0").ProductKey(),
     .expected = {.result = "0", .flags = "0x1B", .decisions = {kRefusedSystem},
                  .installed = false},
     .windows = kLogsSp2, .beforeInno6 = true},
    {.name = "Windows 2000 SP3 through the registry: installed", .tag = "w2ksp3", .machine = kSp3,
     .expected = {.result = "1", .flags = "0x00", .decisions = {kInstalled}, .installed = true},
     .windows = kLogsSp3, .beforeInno6 = true},
    {.name = "Firefox 1.5 - 2^-52 written out exactly: too old", .tag = "x87below",
     .machine = kNoFirefox.Firefox(kBelowOneAndAHalf),
     .expected = {.result = "0", .flags = "0x11", .decisions = {kWarned, kInstalled},
                  .installed = true}},
    {.name = "Firefox at the halfway point below 1.5: rounds to 1.5, installed", .tag = "x87half",
     .machine = kNoFirefox.Firefox(kHalfway),
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true}},
    {.name = "Firefox just under the halfway point below 1.5: too old", .tag = "x87under",
     .machine = kNoFirefox.Firefox(kUnderHalfway),
     .expected = {.result = "0", .flags = "0x11", .decisions = {kWarned, kInstalled},
                  .installed = true}},
    {.name = "Firefox just over the halfway point below 1.5: installed", .tag = "x87over",
     .machine = kNoFirefox.Firefox(kOverHalfway),
     .expected = {.result = "0", .flags = "0x01", .decisions = {kInstalled}, .installed = true}},
    // A file that is not the module: the include says it could not ask, Setup logs why and
    // refuses nothing on that ground alone.
    {.name = "a DLL without the export: could not ask, logged, installed", .tag = "noexport",
     .machine = kFirefox20,
     .expected = {.result = "error", .flags = nullptr, .decisions = {kCheckFailed, kInstalled},
                  .installed = true},
     .setup = kNoExport},
    {.name = "a damaged DLL that can't be loaded: could not ask, logged, installed",
     .tag = "damaged", .machine = kFirefox20,
     .expected = {.result = "error", .flags = nullptr, .decisions = {kCheckFailed, kInstalled},
                  .installed = true},
     .setup = kDamaged},
};
// clang-format on

// The readme always, and the extension's part, left out when the extension is already installed.
constexpr InstalledFiles kInstalledFiles = {.always = "README.md",
                                            .extension = "ostrell-extension.txt"};
// The program Wine's own settings would be made for; no row here makes any (a Windows version
// comes through the registry, which every program started sees).
constexpr char kSetupProgram[] = "setup.exe";

// What today's example logs besides the answer and the decisions (JudgeSetupLog): that it could
// not ask the module, when it could not, and that it goes on with an old Firefox.
std::string JudgeExampleLog(const Expected& expected, const std::string& log) {
    std::string why;
    if (expected.flags == nullptr && !Contains(log, "Ostrell: could not ask ostrellapi.dll: ")) {
        why += "the log doesn't say the module could not be asked; ";
    }
    if (expected.Decides("warned-too-old") &&
        !Contains(log, "Ostrell: Firefox is older than 1.5; installing all the same")) {
        why += "the log doesn't say the installation went on with the old Firefox; ";
    }
    return why;
}

// Inno Setup 6 on a Windows older than 7: Setup refuses the Windows version before
// InitializeSetup, so the script never runs and the module is never called.
std::string JudgeEndedEarly(const SetupRun& run, const RowFolder& folder) {
    std::string why = JudgeExitCode(run.exitCode, 1);
    if (run.result.found) why += "a result file: the script ran; ";
    if (Contains(run.log, "-- DLL function import --") || Contains(run.log, "Ostrell:")) {
        why += "the module was called; ";
    }
    if (!Contains(run.log, "This program does not support the version of Windows")) {
        why += "Setup did not refuse the Windows version; ";
    }
    const Expected nothingInstalled = {
        .result = nullptr, .flags = nullptr, .decisions = {}, .installed = false};
    return why + JudgeTraces(nothingInstalled, kInstalledFiles, folder);
}

void RunRow(Report& report, int major, const Row& row, const Build (&builds)[kSetupCount],
            const std::string& base) {
    const bool endsEarly = major >= 6 && row.beforeInno6;
    const std::string name =
        endsEarly
            ? Format("%s -> under Inno Setup 6: Setup ends before it calls the module", row.name)
            : std::string(row.name);
    const Build& build = builds[row.setup];
    if (build.exe.empty()) {
        report.Fail(name, Format("%s was not compiled", build.name));
        return;
    }
    const RowFolder folder(base + "\\" + row.tag, row.tempFolder);
    const auto runSetup = [&] {
        const SetupRun run = RunSetup(build.exe, folder);
        if (!run.error.empty()) return run.error;
        if (row.windows != nullptr && !Contains(run.log, row.windows)) {
            return Format(
                "Setup's log doesn't say \"%s\": the registry's version did not take, "
                "and the row tells nothing | %s",
                row.windows, OneLine(run.log).c_str());
        }
        return run.Explained(endsEarly ? JudgeEndedEarly(run, folder)
                                       : JudgeSetup(run, row.expected, kInstalledFiles, folder) +
                                             JudgeExampleLog(row.expected, run.log));
    };
    report.Judge(name, RunOnFreshMachine(row.machine, kSetupProgram, folder, runSetup));
}

// The x87 rows' ground: Setup keeps the x87 at 64-bit precision when it calls the module (so the
// rows above read their texts under it), and the module gives Setup's control word back as it
// found it, from either of the reader's x87 paths. In _controlfp's form the precision is bits
// 16-17, 0 for 64 bits.
struct ControlWordRow {
    const char* name;
    const char* firefox;
    const char* flags;
};

const ControlWordRow kControlWordRows[] = {
    {.name = "2.0, read with one rounding", .firefox = "2.0", .flags = "0x01"},
    {.name = "1.5 - 2^-52 written out, read on the 64-bit path",
     .firefox = kBelowOneAndAHalf,
     .flags = "0x11"},
};

void RunControlWordRow(Report& report, const ControlWordRow& row, const Build& build,
                       const std::string& base) {
    const std::string name = Format(
        "inside Setup the x87 runs at 64-bit precision, and the "
        "module leaves its control word as it was: Firefox %s",
        row.name);
    if (build.exe.empty()) {
        report.Fail(name, Format("%s was not compiled", build.name));
        return;
    }
    const RowFolder folder(base + "\\control-word");
    const Machine machine = kNoFirefox.Firefox(row.firefox);
    std::string before;  // Setup's control word, for the row's name
    const std::string why = RunOnFreshMachine(machine, kSetupProgram, folder, [&] {
        const SetupRun run = RunSetup(build.exe, folder);
        if (!run.error.empty()) return run.error;
        const std::vector<std::string> befores = run.result.Values("before");
        const std::vector<std::string> afters = run.result.Values("after");
        if (!run.result.found || befores.size() != 1 || afters.size() != 1) {
            return Format("no control words (exit %lu): ", run.exitCode) + OneLine(run.result.text);
        }
        before = befores[0];
        std::string why;
        const unsigned long word = std::strtoul(before.c_str(), nullptr, 16);
        if ((word & _MCW_PC) != _PC_64) {
            why += "Setup's precision is not 64 bits: " + before + "; ";
        }
        if (afters[0] != before) {
            why += "the control word went from " + before + " to " + afters[0] + "; ";
        }
        const std::vector<std::string> flags = run.result.Values("flags");
        if (flags != std::vector<std::string>{row.flags}) {
            why += Format("flags %s, expected [%s]; ", Join(flags).c_str(), row.flags);
        }
        return why;
    });
    report.Judge(why.empty() ? Format("%s (%s)", name.c_str(), before.c_str()) : name, why);
}

// The include's OstrellAsk on a module it can't ask (include_checks.iss with the DLL without the
// export): False, Answer -1 and Flags 0, as its comment promises, whatever they held before.
void RunIncludeChecks(Report& report, const Build& build, const std::string& base) {
    const std::string name =
        "OstrellAsk on a DLL without the export: False, Answer -1, Flags 0, and logged";
    if (build.exe.empty()) {
        report.Fail(name, Format("%s was not compiled", build.name));
        return;
    }
    const RowFolder folder(base + "\\include-checks");
    const auto runSetup = [&] {
        const SetupRun run = RunSetup(build.exe, folder);
        if (!run.error.empty()) return run.error;
        std::string why;
        const char* const expected[][2] = {{"asked", "no"}, {"answer", "-1"}, {"flags", "0x00"}};
        for (const auto& pair : expected) {
            const std::vector<std::string> values = run.result.Values(pair[0]);
            if (values != std::vector<std::string>{pair[1]}) {
                why += Format("%s=%s, expected %s; ", pair[0], Join(values).c_str(), pair[1]);
            }
        }
        if (!Contains(run.log, "Ostrell: could not ask ostrellapi.dll: ")) {
            why += "the log doesn't say the module could not be asked; ";
        }
        if (why.empty()) return why;
        return why + Format("exit %lu, result file: ", run.exitCode) + OneLine(run.result.text);
    };
    report.Judge(name, RunOnFreshMachine(kNoFirefox, kSetupProgram, folder, runSetup));
}

// Every row with the compiler of Inno Setup `major`.
void RunAll(int major, Report& report, const std::vector<std::string>& arguments) {
    const std::string compiler = arguments[0] + "\\ISCC.exe";
    const std::string& sdk = arguments[1];
    const std::string& noExport = arguments[2];
    const std::string& probe = arguments[3];
    const std::string& checks = arguments[4];
    const std::string& workDir = arguments[5];
    if (!Exists(compiler)) {
        report.Stop("no Inno Setup compiler at " + compiler +
                    " (./ostrell install-deps fetches it)");
        return;
    }
    const std::string example = sdk + "\\examples\\inno\\ostrell.iss";
    const std::string module = sdk + "\\bin\\ostrellapi.dll";
    for (const std::string& file : {example, module, noExport, probe, checks}) {
        if (!Exists(file)) {
            report.Stop("no file at " + file);
            return;
        }
    }
    std::string error;
    const std::string damaged = workDir + "\\damaged\\ostrellapi.dll";
    if (!DeleteTree(workDir, &error) || !MakeFolders(workDir, &error) ||
        !WriteDamagedCopy(module, damaged, &error) || !UnmanagedWindows(&error)) {
        report.Stop(error);
        return;
    }

    // The 64-bit Setup's refusal names the SDK's 64-bit module from the include's folder: a
    // 32-bit Setup can't load it.
    const std::vector<std::string> setup64Refusal = {
        Format("The Setup of Inno Setup %d is a 32-bit process, also in 64-bit install mode",
               major),
        "inno\\..\\bin\\x64\\ostrellapi.dll: leave out OstrellSetup64"};
    const std::string include = "OstrellInclude=" + sdk + "\\inno\\OstrellCompatibility.iss";
    // clang-format off
    Build builds[kSetupCount] = {
        {.name = "the SDK's example", .tag = "example", .script = example},
        {.name = "the example refusing an old Firefox", .tag = "refusing", .script = example,
         .define = "OstrellRefuseOldFirefox"},
        {.name = "the example with a DLL without the export", .tag = "no-export",
         .script = example, .dll = noExport},
        {.name = "the example with a damaged DLL", .tag = "damaged-dll", .script = example,
         .dll = damaged},
        {.name = "the control-word probe", .tag = "control-word", .script = probe, .dll = module},
        {.name = "the include's checks", .tag = "include-checks", .script = checks,
         .dll = noExport, .define = include},
        {.name = "the example with OstrellSetup64 (a 64-bit Setup, which it can't build)",
         .tag = "setup64", .script = example, .define = "OstrellSetup64",
         .refusal = setup64Refusal},
    };
    // clang-format on
    for (Build& build : builds) Compile(report, major, compiler, build, workDir);

    const std::string base = TempDirectory() + "ostrell-inno";
    for (const ControlWordRow& row : kControlWordRows) {
        report.NextRow();
        RunControlWordRow(report, row, builds[kControlWord], base);
    }
    report.NextRow();
    RunIncludeChecks(report, builds[kIncludeChecks], base);
    for (const Row& row : kRows) {
        report.NextRow();
        RunRow(report, major, row, builds, base);
    }
    DeleteTree(base, &error);
}

}  // namespace

// MAJOR is the Inno Setup line the compiler must say it is.
const TestProgram& harness::ThisTestProgram() {
    using Arguments = std::vector<std::string>;
    static const char kArguments[] =
        "COMPILER_DIR SDK_TREE NO_EXPORT_DLL PROBE_SCRIPT CHECKS_SCRIPT WORK_DIR";
    static const TestProgram program = {
        "ostrell_inno_tests",
        {
            {"5", kArguments, [](Report& r, const Arguments& a) { RunAll(5, r, a); }},
            {"6", kArguments, [](Report& r, const Arguments& a) { RunAll(6, r, a); }},
        }};
    return program;
}
