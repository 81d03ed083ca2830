/*
 * Runs an NSIS installer silently, then judges its exit code, result file, module folder and
 * traces, adding the result file's text only when something failed.
 */
#include "nsis_runner.h"

namespace harness {

constexpr DWORD kNsisTimeoutMs = 20000;

std::string RunNsisInstaller(const std::string& installer, const RowFolder& folder,
                             const Expected& expected, DWORD exitCode,
                             const InstalledFiles& files) {
    // NSIS takes /D= only as the last parameter and without quotes, even when the path has spaces.
    const InstallerRun run =
        RunInstaller(Format("%s /S /RESULT=%s /D=%s", Quote(installer).c_str(),
                            folder.File("result.txt").c_str(), folder.File("app").c_str()),
                     folder.Temp(), kNsisTimeoutMs);
    if (!run.started || !run.finished) return run.error;
    const InstallerResult result = ReadInstallerResult(folder.File("result.txt"));
    std::string why = JudgeExitCode(run.exitCode, exitCode);
    why += JudgeResult(expected, result);
    why += JudgeModuleFolder(result, "pluginsdir", folder.Temp());
    why += JudgeTraces(expected, files, folder);
    if (!why.empty()) why += "result file: " + OneLine(result.text);
    return why;
}

}  // namespace harness
