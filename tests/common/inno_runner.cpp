#include "inno_runner.h"

namespace harness {

namespace {

constexpr DWORD kSetupTimeoutMs = 60000;
// Setup's uninstall entry for the example.
constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ostrell_is1";

}  // namespace

std::string JudgeCompilation(const ProcessOutcome& compiler, int major) {
    const std::string printed = compiler.Printed();
    if (!compiler.started) return compiler.error;
    if (compiler.exitCode != 0) return Format("exit %lu: ", compiler.exitCode) + OneLine(printed);
    if (!Contains(printed, Format("Compiler engine version: Inno Setup %d.", major))) {
        return Format("not an Inno Setup %d compiler: ", major) + OneLine(printed);
    }
    std::string why;
    for (const std::string& line : Lines(printed)) {
        if (line.compare(0, 8, "Warning:") == 0) why += line + " ";
    }
    return why;
}

std::string SetupRun::Explained(const std::string& why) const {
    if (why.empty()) return why;
    return why + "result file: " + OneLine(result.text) + " | log: " + OneLine(log);
}

SetupRun RunSetup(const std::string& setup, const RowFolder& folder) {
    const InstallerRun run = RunInstaller(
        Format("%s /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /LOG=%s /RESULT=%s /DIR=%s",
               Quote(setup).c_str(), Quote(folder.File("setup.log")).c_str(),
               folder.File("result.txt").c_str(), Quote(folder.File("app")).c_str()),
        folder.Temp(), kSetupTimeoutMs);
    SetupRun setupRun;
    std::string cleanupError;
    if (!DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey, &cleanupError)) {
        setupRun.error = "cleaning up: " + cleanupError;
    } else if (!run.started || !run.finished) {
        setupRun.error = run.error;
    }
    setupRun.exitCode = run.exitCode;
    setupRun.result = ReadInstallerResult(folder.File("result.txt"));
    ReadWholeFile(folder.File("setup.log"), &setupRun.log);
    return setupRun;
}

std::string JudgeSetupLog(const Expected& expected, const std::string& log) {
    std::string why;
    if (expected.flags != nullptr) {
        const std::string answer =
            Format("Ostrell: OstrellCompatibilityCheck returned %s, flags %s", expected.result,
                   expected.flags);
        if (!Contains(log, answer)) why += "the log lacks \"" + answer + "\"; ";
    }
    for (const char* decision : expected.decisions) {
        if (!Contains(log, std::string("Ostrell: decision ") + decision)) {
            why += Format("the log lacks the decision %s; ", decision);
        }
    }
    if (Contains(log, "Installation process succeeded.") != expected.installed) {
        why += expected.installed ? "the log shows no installation; "
                                  : "the log shows an installation; ";
    }
    // A run-time error in the script is logged as an exception Setup did not expect, and
    // shown; a clean refusal is InitializeSetup returning False.
    if (Contains(log, "Exception message:")) why += "a run-time error in the log; ";
    if (!Contains(log, "Log closed.")) why += "the log is not closed: Setup did not end cleanly; ";
    return why;
}

std::string JudgeSetup(const SetupRun& run, const Expected& expected, const InstalledFiles& files,
                       const RowFolder& folder) {
    std::string why = JudgeExitCode(run.exitCode, expected.installed ? 0 : 1);
    why += JudgeResult(expected, run.result);
    if (expected.flags != nullptr) why += JudgeModuleFolder(run.result, "tempdir", folder.Temp());
    why += JudgeSetupLog(expected, run.log);
    why += JudgeTraces(expected, files, folder);
    return why;
}

bool UnmanagedWindows(std::string* error) {
    return SetStringValue(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", "Managed", "N", error);
}

}  // namespace harness
