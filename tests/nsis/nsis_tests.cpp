// ostrell_nsis_tests: runs the example NSIS installer silently under Wine, once for each machine
// state this program makes in its private prefix, and checks what the installer found, what it
// decided, its exit status, and whether it really installed.
//
//   ostrell_nsis_tests.exe EXAMPLE_INSTALLER_EXE INCLUDE_TESTS_EXE
//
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

using namespace harness;

namespace {

// ---------------------------------------------------------------------------------------------
// Registry and files

constexpr char kExtensionKey[] = "Software\\Quenlow\\Ostrell";
constexpr char kQuenlowKey[] = "Software\\Quenlow";

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes every folder of an absolute path that isn't there yet.
bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    return Exists(path);
}

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    *text = ReadWhole(file);
    CloseHandle(file);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The installer's result file

struct Outcome {
    std::vector<std::string> returns;  // every "return=" line, so a doubled line shows
    std::vector<std::string> flags;
    std::vector<std::string> decisions;
    std::string pluginsDir;
};

// The installers write CRLF line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

Outcome ParseResult(const std::string& text) {
    Outcome outcome;
    for (const std::string& line : Lines(text)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "return") outcome.returns.push_back(value);
        if (key == "flags") outcome.flags.push_back(value);
        if (key == "decision") outcome.decisions.push_back(value);
        if (key == "pluginsdir") outcome.pluginsDir = value;
    }
    return outcome;
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return "[" + text + "]";
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(),
                          static_cast<int>(prefix.size()), prefix.c_str(),
                          static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

// ---------------------------------------------------------------------------------------------
// Running the installer

struct Run {
    bool started = false;
    bool finished = false;
    DWORD exitCode = 0;
    std::string error;
};

// Runs `commandLine` with TEMP and TMP set to `temp`, and waits (bounded) for it to end.
Run RunInstaller(const std::string& commandLine, const std::string& temp) {
    Run run;
    char oldTemp[MAX_PATH] = "";
    char oldTmp[MAX_PATH] = "";
    const bool hadTemp = GetEnvironmentVariableA("TEMP", oldTemp, sizeof oldTemp) != 0;
    const bool hadTmp = GetEnvironmentVariableA("TMP", oldTmp, sizeof oldTmp) != 0;
    SetEnvironmentVariableA("TEMP", temp.c_str());
    SetEnvironmentVariableA("TMP", temp.c_str());

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    run.started = StartProcess(commandLine, false, &startup, &process, &run.error);
    SetEnvironmentVariableA("TEMP", hadTemp ? oldTemp : nullptr);
    SetEnvironmentVariableA("TMP", hadTmp ? oldTmp : nullptr);
    if (!run.started) return run;

    // Without a display Wine's message boxes return at once; with one (DISPLAY set), a box
    // that lacks /SD waits for a click even in silent mode. Bounded, so the run still ends.
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0) {
        run.finished = true;
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
        run.error = "still running after 20 s (a message box without /SD?); killed";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

// ---------------------------------------------------------------------------------------------
// The rows

struct Row {
    const char* name;
    const char* tag;             // names the row's folder and the installer's copy
    const char* machineFirefox;  // HKLM CurrentVersion; null: no Firefox key at all
    bool extensionId;            // HKLM Software\Quenlow\Ostrell "id" holds a text
    const char* cache;           // a default profile, its cache "with" or "without" the extension
    const char* wineVersion;     // Wine's Version for the installer's copy alone; null: default
    const char* tempFolder;      // below the row's folder: TEMP and TMP for the installer
    const char* result;
    const char* flags;
    std::vector<const char*> decisions;
    bool installed;
    DWORD exitCode;
};

constexpr char kInstalledFile[] = "ostrell-readme.txt";

// Windows 2000 and XP keep TEMP under "Documents and Settings": the extracted module's path
// has spaces.
constexpr char kSpacedTemp[] = "Documents and Settings\\user\\Local Settings\\Temp";

const Row kRows[] = {
    {"no Firefox: installed", "none", nullptr, false, nullptr, nullptr, "temp", "1", "0x00",
     {"installed"}, true, 0},
    {"machine Firefox 2.0: installed without a warning", "ff20", "2.0", false, nullptr, nullptr,
     "temp", "0", "0x01", {"installed"}, true, 0},
    {"machine Firefox 1.0: warned, then installed", "ff10", "1.0", false, nullptr, nullptr,
     "temp", "0", "0x11", {"warned-too-old", "installed"}, true, 0},
    {"Windows NT 4.0: refused, nothing installed", "nt40", nullptr, false, nullptr, "nt40",
     "temp", "0", "0x08", {"refused-unsupported"}, false, 2},
    // The system bit stands beside the Firefox bits: the refusal must still come first, and
    // alone.
    {"Windows NT 4.0 with Firefox 1.0: refused without the warning", "nt40ff10", "1.0", false,
     nullptr, "nt40", "temp", "0", "0x19", {"refused-unsupported"}, false, 2},
    {"temp folder with spaces, Firefox 2.0: installed", "spaces", "2.0", false, nullptr, nullptr,
     kSpacedTemp, "0", "0x01", {"installed"}, true, 0},
    {"machine Firefox 1.0 with the extension: warned, then skipped", "ext", "1.0", true, nullptr,
     nullptr, "temp", "0", "0x13", {"warned-too-old", "skipped-extension-present"}, false, 0},
    {"machine Firefox 2.0 with the extension: skipped without a warning", "ext20", "2.0", true,
     nullptr, nullptr, "temp", "0", "0x03", {"skipped-extension-present"}, false, 0},
    // The extension is only asked about when Firefox is registered.
    {"the extension's key without Firefox: installed", "extonly", nullptr, true, "with", nullptr,
     "temp", "1", "0x00", {"installed"}, true, 0},
    {"Firefox 2.0, the extension in the default profile's cache: skipped", "cache", "2.0", false,
     "with", nullptr, "temp", "0", "0x03", {"skipped-extension-present"}, false, 0},
    {"Firefox 2.0, a default profile without the extension: installed", "nocache", "2.0", false,
     "without", nullptr, "temp", "0", "0x01", {"installed"}, true, 0},
    {"Windows NT 4.0, Firefox 2.0 and the extension in the cache: refused", "nt40cache", "2.0",
     false, "with", "nt40", "temp", "0", "0x0B", {"refused-unsupported"}, false, 2},
};

bool ClearState(const std::string& appDefaults, std::string* error) {
    return ClearFirefox(error) && DeleteKeyTree(HKEY_LOCAL_MACHINE, kQuenlowKey, error) &&
           ClearFirefoxFiles(error) && DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, error);
}

bool MakeState(const Row& row, const std::string& appDefaults, std::string* error) {
    if (!ClearState(appDefaults, error)) return false;
    if (row.machineFirefox != nullptr &&
        !SetStringValue(HKEY_LOCAL_MACHINE, kFirefoxKey, kFirefoxValue, row.machineFirefox,
                        error)) {
        return false;
    }
    if (row.extensionId &&
        !SetStringValue(HKEY_LOCAL_MACHINE, kExtensionKey, "id", "ostrell@quenlow.example",
                        error)) {
        return false;
    }
    if (row.cache != nullptr &&
        !WriteDefaultProfile(ExtensionCache(std::string(row.cache) == "with"), error)) {
        return false;
    }
    return row.wineVersion == nullptr ||
           SetStringValue(HKEY_CURRENT_USER, appDefaults, "Version", row.wineVersion, error);
}

std::string Judge(const Row& row, const Run& run, const std::string& folder,
                  const std::string& temp) {
    std::string why;
    if (run.exitCode != row.exitCode) {
        why += Format("exit %lu, expected %lu; ", run.exitCode, row.exitCode);
    }

    std::string text;
    if (!ReadWholeFile(folder + "\\result.txt", &text)) return why + "no result file";
    const Outcome got = ParseResult(text);
    if (got.returns.size() != 1 || got.returns[0] != row.result) {
        why += Format("return %s, expected [%s]; ", Join(got.returns).c_str(), row.result);
    }
    if (got.flags.size() != 1 || got.flags[0] != row.flags) {
        why += Format("flags %s, expected [%s]; ", Join(got.flags).c_str(), row.flags);
    }
    const std::vector<std::string> decisions(row.decisions.begin(), row.decisions.end());
    if (got.decisions != decisions) {
        why += Format("decisions %s, expected %s; ", Join(got.decisions).c_str(),
                      Join(decisions).c_str());
    }
    // Without this the temp rows could pass on a temp folder the installer never used.
    if (!StartsWithIgnoringCase(got.pluginsDir, temp + "\\")) {
        why += Format("the module ran from \"%s\", not from below the row's temp folder; ",
                      got.pluginsDir.c_str());
    }

    const std::string app = folder + "\\app";
    const bool installed = Exists(app + "\\" + kInstalledFile);
    if (row.installed && !installed) why += "nothing installed; ";
    if (!row.installed && Exists(app)) why += "the install folder was made; ";

    // The installer removes its plug-in folder when it ends, unless something still holds it
    // (its working folder inside it, a file kept open).
    const std::vector<std::string> left = FolderEntries(temp);
    if (!left.empty()) why += "left in the temp folder: " + Join(left) + "; ";

    if (!why.empty()) why += "result file: " + OneLine(text);
    return why;
}

void RunRow(Report& report, const Row& row, const std::string& installer, const std::string& base) {
    const std::string program = Format("ostrell_example_%s.exe", row.tag);
    const std::string appDefaults = AppDefaultsKey(program);
    const std::string folder = base + "\\" + row.tag;
    const std::string temp = folder + "\\" + row.tempFolder;
    const std::string copy = folder + "\\" + program;
    std::string error;

    RemoveTree(folder);
    if (!MakeFolders(temp)) {
        report.Fail(row.name, "cannot make " + temp);
        return;
    }
    if (!CopyInto(installer, folder, program, &error)) {
        report.Fail(row.name, error);
        return;
    }
    Run run;
    const bool ready = MakeState(row, appDefaults, &error);
    if (ready) {
        // /D= must come last and unquoted; the row folders have no spaces.
        run = RunInstaller(Format("\"%s\" /S /RESULT=%s\\result.txt /D=%s\\app", copy.c_str(),
                                  folder.c_str(), folder.c_str()),
                           temp);
    }
    std::string cleanupError;
    const bool cleaned = ClearState(appDefaults, &cleanupError);

    if (!ready) {
        report.Fail(row.name, "setting up: " + error);
    } else if (!cleaned) {
        report.Fail(row.name, "cleaning up: " + cleanupError);
    } else if (!run.started || !run.finished) {
        report.Fail(row.name, run.error);
    } else {
        const std::string why = Judge(row, run, folder, temp);
        if (why.empty()) {
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why);
        }
    }
    RemoveTree(folder);
}

// ---------------------------------------------------------------------------------------------
// The include's own checks (include_tests.nsi), run as a silent installer on a machine without
// Firefox; its report lines become rows here.

void RunIncludeTests(Report& report, const std::string& program, const std::string& base) {
    const char* name = "include checks";
    const std::string folder = base + "\\include";
    const std::string temp = folder + "\\temp";
    const std::string reportFile = folder + "\\report.txt";
    const std::string noAppDefaults = AppDefaultsKey("ostrell_no_such_program.exe");
    std::string error;
    RemoveTree(folder);
    Run run;
    const bool ready = MakeFolders(temp) && ClearState(noAppDefaults, &error);
    if (ready) {
        run =
            RunInstaller(Format("\"%s\" /S /RESULT=%s", program.c_str(), reportFile.c_str()), temp);
    }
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
    const std::vector<std::string> left = FolderEntries(temp);

    report.NextRow();
    if (!ready) {
        report.Fail(name, "setting up: " + (error.empty() ? "cannot make " + temp : error));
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
    RemoveTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
    Report report;
    if (argc != 3) {
        return UsageError("usage: ostrell_nsis_tests EXAMPLE_INSTALLER_EXE INCLUDE_TESTS_EXE\n");
    }
    const std::string installer = ToWindowsPath(argv[1]);
    const std::string includeTests = ToWindowsPath(argv[2]);
    for (const std::string& program : {installer, includeTests}) {
        if (!Exists(program)) return report.Stop("no program at " + program);
    }
    const std::string base = TempDirectory() + "ostrell-nsis";
    RunIncludeTests(report, includeTests, base);
    for (const Row& row : kRows) {
        report.NextRow();
        RunRow(report, row, installer, base);
    }
    RemoveTree(base);
    return report.Finish();
}
