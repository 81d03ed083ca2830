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
// A failing row prints its index and name, what came back and what was expected. The last line
// is "N passed, M failed"; the exit status is 1 when a row failed, 2 on a usage error.
//
// The registry edits are made in the machine and the user hive of the prefix the program runs
// in: run it only in a throwaway prefix (run-in-prefix.sh makes one).
#define _WIN32_WINNT 0x0600  // RegDeleteTreeA
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Reporting

int g_passed = 0;
int g_failed = 0;
int g_row = 0;

std::string Format(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void Pass(const std::string& name) {
    ++g_passed;
    std::printf("ok    [%d] %s\n", g_row, name.c_str());
}

void Fail(const std::string& name, const std::string& why) {
    ++g_failed;
    std::printf("FAIL  [%d] %s: %s\n", g_row, name.c_str(), why.c_str());
}

void Note(const std::string& text) { std::printf("note  %s\n", text.c_str()); }

// "/work/x/y.exe" -> "Z:\work\x\y.exe": Wine maps the host's root to drive Z:.
std::string ToWindowsPath(const char* path) {
    std::string result = path;
    if (!result.empty() && result[0] == '/') {
        result.insert(0, "Z:");
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
    }
    return result;
}

// The result file's lines as "a | b | c", for one line of the report.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += " | ";
        } else if (c != '\r') {
            line += c;
        }
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// Registry and files

constexpr char kFirefoxKey[] = "Software\\Mozilla\\Mozilla Firefox";
constexpr char kExtensionKey[] = "Software\\Quenlow\\Ostrell";
constexpr char kQuenlowKey[] = "Software\\Quenlow";
constexpr char kAppDefaults[] = "Software\\Wine\\AppDefaults";

bool DeleteKeyTree(HKEY hive, const std::string& path, std::string* error) {
    LONG result = RegDeleteTreeA(hive, path.c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        *error = Format("cannot delete %s (error %ld)", path.c_str(), result);
        return false;
    }
    HKEY key;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        *error = path + " is still there after deleting it";
        return false;
    }
    return true;
}

bool SetStringValue(HKEY hive, const std::string& path, const char* name, const char* text,
                    std::string* error) {
    HKEY key;
    LONG result =
        RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        *error = Format("cannot write %s\\%s (error %ld)", path.c_str(), name, result);
    }
    return result == ERROR_SUCCESS;
}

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
    char buffer[4096];
    DWORD got = 0;
    text->clear();
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        text->append(buffer, got);
    }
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
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    run.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process) != 0;
    if (!run.started) {
        run.error = Format("cannot start %s (error %lu)", commandLine.c_str(), GetLastError());
    }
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
    const char* wineVersion;     // Wine's Version for the installer's copy alone; null: default
    const char* tempFolder;      // below the row's folder: TEMP and TMP for the installer
    const char* result;
    const char* flags;
    std::vector<const char*> decisions;
    bool installed;
    DWORD exitCode;
    const char* pending;  // not null: why the row isn't run yet
};

constexpr char kInstalledFile[] = "ostrell-readme.txt";

// Windows 2000 and XP keep TEMP under "Documents and Settings": the extracted module's path
// has spaces.
constexpr char kSpacedTemp[] = "Documents and Settings\\user\\Local Settings\\Temp";

const Row kRows[] = {
    {"no Firefox: installed", "none", nullptr, false, nullptr, "temp", "1", "0x00",
     {"installed"}, true, 0, nullptr},
    {"machine Firefox 2.0: installed without a warning", "ff20", "2.0", false, nullptr, "temp",
     "0", "0x01", {"installed"}, true, 0, nullptr},
    {"machine Firefox 1.0: warned, then installed", "ff10", "1.0", false, nullptr, "temp", "0",
     "0x11", {"warned-too-old", "installed"}, true, 0, nullptr},
    {"Windows NT 4.0: refused, nothing installed", "nt40", nullptr, false, "nt40", "temp", "0",
     "0x08", {"refused-unsupported"}, false, 2, nullptr},
    // The system bit stands beside the Firefox bits: the refusal must still come first, and
    // alone.
    {"Windows NT 4.0 with Firefox 1.0: refused without the warning", "nt40ff10", "1.0", false,
     "nt40", "temp", "0", "0x19", {"refused-unsupported"}, false, 2, nullptr},
    {"temp folder with spaces, Firefox 2.0: installed", "spaces", "2.0", false, nullptr,
     kSpacedTemp, "0", "0x01", {"installed"}, true, 0, nullptr},
    {"machine Firefox 1.0 with the extension: warned, then skipped", "ext", "1.0", true, nullptr,
     "temp", "0", "0x13", {"warned-too-old", "skipped-extension-present"}, false, 0,
     "enabled once the module reports ExtensionInstalled"},
};

bool ClearState(const std::string& appDefaults, std::string* error) {
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, kFirefoxKey, error) &&
           DeleteKeyTree(HKEY_CURRENT_USER, kFirefoxKey, error) &&
           DeleteKeyTree(HKEY_LOCAL_MACHINE, kQuenlowKey, error) &&
           DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, error);
}

bool MakeState(const Row& row, const std::string& appDefaults, std::string* error) {
    if (!ClearState(appDefaults, error)) return false;
    if (row.machineFirefox != nullptr &&
        !SetStringValue(HKEY_LOCAL_MACHINE, kFirefoxKey, "CurrentVersion", row.machineFirefox,
                        error)) {
        return false;
    }
    if (row.extensionId &&
        !SetStringValue(HKEY_LOCAL_MACHINE, kExtensionKey, "id", "ostrell@quenlow.example",
                        error)) {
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

void RunRow(const Row& row, const std::string& installer, const std::string& base) {
    const std::string program = Format("ostrell_example_%s.exe", row.tag);
    const std::string appDefaults = std::string(kAppDefaults) + "\\" + program;
    const std::string folder = base + "\\" + row.tag;
    const std::string temp = folder + "\\" + row.tempFolder;
    const std::string copy = folder + "\\" + program;
    std::string error;

    RemoveTree(folder);
    if (!MakeFolders(temp)) {
        Fail(row.name, "cannot make " + temp);
        return;
    }
    if (!CopyFileA(installer.c_str(), copy.c_str(), FALSE)) {
        Fail(row.name, Format("cannot copy %s to %s (error %lu)", installer.c_str(), copy.c_str(),
                              GetLastError()));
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
        Fail(row.name, "setting up: " + error);
    } else if (!cleaned) {
        Fail(row.name, "cleaning up: " + cleanupError);
    } else if (!run.started || !run.finished) {
        Fail(row.name, run.error);
    } else {
        const std::string why = Judge(row, run, folder, temp);
        if (why.empty()) {
            Pass(row.name);
        } else {
            Fail(row.name, why);
        }
    }
    RemoveTree(folder);
}

std::string BaseFolder() {
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    std::string base = (length != 0 && length < sizeof temp) ? temp : "C:\\";
    if (base.back() == '\\') base.pop_back();
    return base + "\\ostrell-nsis";
}

// ---------------------------------------------------------------------------------------------
// The include's own checks (include_tests.nsi), run as a silent installer on a machine without
// Firefox; its report lines become rows here.

void RunIncludeTests(const std::string& program, const std::string& base) {
    const char* name = "include checks";
    const std::string folder = base + "\\include";
    const std::string temp = folder + "\\temp";
    const std::string report = folder + "\\report.txt";
    const std::string noAppDefaults = std::string(kAppDefaults) + "\\ostrell_no_such_program.exe";
    std::string error;
    RemoveTree(folder);
    Run run;
    const bool ready = MakeFolders(temp) && ClearState(noAppDefaults, &error);
    if (ready) {
        run = RunInstaller(Format("\"%s\" /S /RESULT=%s", program.c_str(), report.c_str()), temp);
    }
    std::string text;
    const bool reported = ready && run.finished && ReadWholeFile(report, &text);

    const int passedBefore = g_passed;
    const int failedBefore = g_failed;
    std::string closing;
    for (const std::string& line : Lines(text)) {
        if (line.compare(0, 6, "ok    ") == 0) {
            ++g_row;
            Pass("include: " + line.substr(6));
        } else if (line.compare(0, 6, "FAIL  ") == 0) {
            ++g_row;
            const std::string rest = line.substr(6);
            const size_t why = rest.find(": got [");
            Fail("include: " + rest.substr(0, why),
                 why == std::string::npos ? "failed" : rest.substr(why + 2));
        } else if (!line.empty()) {
            closing = line;
        }
    }
    const std::string counted =
        Format("%d passed, %d failed", g_passed - passedBefore, g_failed - failedBefore);
    const std::vector<std::string> left = FolderEntries(temp);

    ++g_row;
    if (!ready) {
        Fail(name, "setting up: " + (error.empty() ? "cannot make " + temp : error));
    } else if (!run.finished) {
        Fail(name, run.error);
    } else if (!reported) {
        Fail(name, Format("no report (exit %lu)", run.exitCode));
    } else if (g_passed == passedBefore && g_failed == failedBefore) {
        Fail(name, "the report holds no check: " + OneLine(text));
    } else if (closing != counted) {
        // A script that stopped half-way (an Abort, a crash) never writes its last line.
        Fail(name, "the report ends with \"" + closing + "\", not \"" + counted + "\"");
    } else if (run.exitCode != 0) {
        Fail(name, Format("exit %lu", run.exitCode));
    } else if (!left.empty()) {
        Fail(name, "left in the temp folder: " + Join(left));
    } else {
        Pass(std::string(name) + ": the report is complete, nothing left in the temp folder");
    }
    RemoveTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrell_nsis_tests EXAMPLE_INSTALLER_EXE INCLUDE_TESTS_EXE\n");
        return 2;
    }
    const std::string installer = ToWindowsPath(argv[1]);
    const std::string includeTests = ToWindowsPath(argv[2]);
    for (const std::string& program : {installer, includeTests}) {
        if (!Exists(program)) {
            std::printf("FAIL  no program at %s\n0 passed, 1 failed\n", program.c_str());
            return 1;
        }
    }
    const std::string base = BaseFolder();
    RunIncludeTests(includeTests, base);
    for (const Row& row : kRows) {
        ++g_row;
        if (row.pending != nullptr) {
            Note(Format("[%d] %s: not run yet, %s", g_row, row.name, row.pending));
            continue;
        }
        RunRow(row, installer, base);
    }
    RemoveTree(base);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 && g_passed > 0 ? 0 : 1;
}
