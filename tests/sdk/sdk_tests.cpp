// ostrell_sdk_tests: what an installer author gets besides the DLL's logic, checked under Wine.
//
//   ostrell_sdk_tests.exe version DLL
//       the version resource, read back with GetFileVersionInfoA and VerQueryValueA
//   ostrell_sdk_tests.exe callers DLL CALLER_MINGW CALLER_MSVC_LIB DYNAMIC
//       examples/c/caller.c linked with each import library, and examples/c/dynamic.c, each run
//       from a folder that holds it and a copy of the DLL
//   ostrell_sdk_tests.exe checker DLL CHECKER_EXE
//       the checker's options: --help, --quiet, --json, and command lines it refuses
//
// Paths may be Unix paths; they are reached through Wine's Z: drive. Every group is a table of
// rows; a failing row prints its index and name, what came back and what was expected. The last
// line is "N passed, M failed"; the exit status is 1 when a row failed, 2 on a usage error.
//
// The callers and checker groups write the Firefox key of the machine hive: run the program
// only in a throwaway prefix (tests/wine/run-in-prefix.sh makes one).
#define _WIN32_WINNT 0x0600  // RegDeleteTreeA
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ostrellapi.h"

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

// "/work/x/y.dll" -> "Z:\work\x\y.dll": Wine maps the host's root to drive Z:.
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

std::string Quote(const std::string& argument) { return "\"" + argument + "\""; }

// Quoted, with line ends shown; a crash report from Wine is cut to its first lines.
std::string Visible(std::string text) {
    constexpr size_t kMost = 600;
    const bool cut = text.size() > kMost;
    if (cut) text.resize(kMost);
    std::string result;
    for (char c : text) {
        if (c == '\r') {
            result += "\\r";
        } else if (c == '\n') {
            result += "\\n";
        } else {
            result += c;
        }
    }
    return "\"" + result + (cut ? "\"..." : "\"");
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The machine state the callers and the checker answer about: Firefox registered in the machine
// hive with a version, or not at all.

constexpr char kFirefoxKey[] = "Software\\Mozilla\\Mozilla Firefox";

bool ClearFirefox(std::string* error) {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        LONG result = RegDeleteTreeA(hive, kFirefoxKey);
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
            *error = Format("cannot delete the Firefox key (error %ld)", result);
            return false;
        }
    }
    return true;
}

// version null: no Firefox at all.
bool MakeFirefox(const char* version, std::string* error) {
    if (!ClearFirefox(error)) return false;
    if (version == nullptr) return true;
    HKEY key;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFirefoxKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, "CurrentVersion", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(version),
                                static_cast<DWORD>(std::strlen(version) + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) *error = Format("cannot register Firefox (error %ld)", result);
    return result == ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Child processes, with standard output and standard error kept apart.

struct ProcessOutcome {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;
    std::string err;
    std::string error;
};

std::string ReadWhole(HANDLE file) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        text.append(buffer, got);
    }
    return text;
}

ProcessOutcome RunProcess(const std::string& commandLine) {
    ProcessOutcome outcome;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        outcome.error = Format("CreatePipe failed (error %lu)", GetLastError());
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Standard error goes to a file, read once the child has ended: two pipes read one after
    // the other could each wait on the other.
    char tempDirectory[MAX_PATH];
    char errPath[MAX_PATH];
    GetTempPathA(sizeof tempDirectory, tempDirectory);
    GetTempFileNameA(tempDirectory, "err", 0, errPath);
    HANDLE errFile = CreateFileA(errPath, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, 0, nullptr);
    if (errFile == INVALID_HANDLE_VALUE) {
        outcome.error = Format("cannot make %s (error %lu)", errPath, GetLastError());
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        return outcome;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = writeEnd;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    outcome.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &process) != 0;
    if (!outcome.started) {
        outcome.error = Format("cannot start %s (error %lu)", commandLine.c_str(), GetLastError());
    }
    CloseHandle(writeEnd);  // so the read below ends when the child does
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);

    if (outcome.started) {
        outcome.out = ReadWhole(readEnd);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        SetFilePointer(errFile, 0, nullptr, FILE_BEGIN);
        outcome.err = ReadWhole(errFile);
    }
    CloseHandle(errFile);
    CloseHandle(readEnd);
    return outcome;
}

// A folder of this run's own under the temporary folder, emptied of what earlier rows left.
std::string MakeFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name,
              std::string* error) {
    const std::string to = folder + "\\" + name;
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return true;
    *error = Format("cannot copy %s to %s (error %lu)", from.c_str(), to.c_str(), GetLastError());
    return false;
}

// ---------------------------------------------------------------------------------------------
// The version resource

#define OSTRELL_STRINGIFY2(x) #x
#define OSTRELL_STRINGIFY(x) OSTRELL_STRINGIFY2(x)
constexpr char kVersionText[] =
    OSTRELL_STRINGIFY(OSTRELL_VERSION_MAJOR) "." OSTRELL_STRINGIFY(OSTRELL_VERSION_MINOR) "."
    OSTRELL_STRINGIFY(OSTRELL_VERSION_PATCH) "." OSTRELL_STRINGIFY(OSTRELL_VERSION_TWEAK);
constexpr DWORD kVersionMs = (OSTRELL_VERSION_MAJOR << 16) | OSTRELL_VERSION_MINOR;
constexpr DWORD kVersionLs = (OSTRELL_VERSION_PATCH << 16) | OSTRELL_VERSION_TWEAK;

void RunVersion(const std::string& dll) {
    ++g_row;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
    if (size == 0) {
        Fail("the DLL has a version resource",
             Format("GetFileVersionInfoSizeA failed (error %lu)", GetLastError()));
        return;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(dll.c_str(), 0, size, block.data())) {
        Fail("the DLL has a version resource",
             Format("GetFileVersionInfoA failed (error %lu)", GetLastError()));
        return;
    }
    Pass(Format("the DLL has a version resource (%lu bytes)", size));

    ++g_row;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed) {
        Fail("fixed file information", "VerQueryValueA found none");
    } else {
        const struct {
            const char* field;
            DWORD got;
            DWORD expected;
        } fields[] = {
            {"signature", fixed->dwSignature, 0xFEEF04BDu},
            {"file version, high word pair", fixed->dwFileVersionMS, kVersionMs},
            {"file version, low word pair", fixed->dwFileVersionLS, kVersionLs},
            {"product version, high word pair", fixed->dwProductVersionMS, kVersionMs},
            {"product version, low word pair", fixed->dwProductVersionLS, kVersionLs},
            {"flags (a release build)", fixed->dwFileFlags & fixed->dwFileFlagsMask, 0},
            {"file type", fixed->dwFileType, VFT_DLL},
            {"operating system", fixed->dwFileOS, VOS__WINDOWS32},
        };
        std::string why;
        for (const auto& field : fields) {
            if (field.got != field.expected) {
                why += Format("%s is 0x%08lX, expected 0x%08lX; ", field.field, field.got,
                              field.expected);
            }
        }
        const std::string name = Format("fixed file information: version %s, a DLL", kVersionText);
        if (why.empty()) {
            Pass(name);
        } else {
            Fail(name, why);
        }
    }

    ++g_row;
    WORD* translation = nullptr;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD)) {
        Fail("translation", "VerQueryValueA found no \\VarFileInfo\\Translation");
    } else if (length != 2 * sizeof(WORD) || translation[0] != 0x0409 || translation[1] != 1252) {
        Fail("translation", Format("%u bytes, first pair 0x%04X %u; expected one pair, 0x0409 "
                                   "(U.S. English) 1252",
                                   length, translation[0], translation[1]));
    } else {
        Pass("translation: U.S. English, code page 1252, and nothing else");
    }

    const struct {
        const char* key;
        const char* expected;
    } strings[] = {
        {"CompanyName", "Quenlow"},
        {"FileDescription", "Ostrell installer compatibility check"},
        {"FileVersion", kVersionText},
        {"InternalName", "ostrellapi"},
        {"LegalCopyright", "Copyright (C) Quenlow"},
        {"OriginalFilename", "ostrellapi.dll"},
        {"ProductName", "Ostrell"},
        {"ProductVersion", kVersionText},
    };
    for (const auto& entry : strings) {
        ++g_row;
        // The string table is looked up by the pair the Translation entry names, as Explorer does.
        const std::string query = Format("\\StringFileInfo\\%04x%04x\\%s", 0x0409, 1252, entry.key);
        char* text = nullptr;
        const std::string name = Format("%s is \"%s\"", entry.key, entry.expected);
        if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text),
                            &length) ||
            text == nullptr) {
            Fail(name, "VerQueryValueA found no " + query);
        } else if (std::strcmp(text, entry.expected) != 0) {
            Fail(name, Format("it is \"%s\"", text));
        } else {
            Pass(name);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The C examples: linked with each import library, or loading the DLL themselves.

void RunCallers(const std::string& dll, const std::string& callerMingw,
                const std::string& callerMsvcLib, const std::string& dynamic) {
    const std::string folder = MakeFolder("ostrell-sdk-callers");
    const std::string lonely = MakeFolder("ostrell-sdk-no-dll");
    std::string error;
    const bool ready = CopyInto(dll, folder, "ostrellapi.dll", &error) &&
                       CopyInto(callerMingw, folder, "caller-mingw.exe", &error) &&
                       CopyInto(callerMsvcLib, folder, "caller-lib.exe", &error) &&
                       CopyInto(dynamic, folder, "dynamic.exe", &error) &&
                       CopyInto(callerMingw, lonely, "caller-mingw.exe", &error) &&
                       CopyInto(dynamic, lonely, "dynamic.exe", &error);
    ++g_row;
    if (!ready) {
        Fail("the callers' folders", error);
        return;
    }
    Pass("the callers' folders: " + folder + ", and " + lonely + " without the DLL");

    constexpr DWORD kDllNotFound = 0xC0000135u;  // STATUS_DLL_NOT_FOUND, from the loader
    const struct {
        const char* name;
        std::string commandLine;
        const char* firefox;    // the registered version, or null for none
        DWORD exitCode;
        const char* firstLine;  // what standard output starts with; null: prints nothing
    } rows[] = {
        {"caller linked with libostrellapi.dll.a, no Firefox", Quote(folder + "\\caller-mingw.exe"),
         nullptr, 0, "OstrellCompatibilityCheck returned 1, flags 0x00000000\r\n"},
        {"caller linked with libostrellapi.dll.a, Firefox 1.0",
         Quote(folder + "\\caller-mingw.exe"), "1.0", 1,
         "OstrellCompatibilityCheck returned 0, flags 0x00000011\r\n"},
        {"caller linked with ostrellapi.lib, no Firefox", Quote(folder + "\\caller-lib.exe"),
         nullptr, 0, "OstrellCompatibilityCheck returned 1, flags 0x00000000\r\n"},
        {"caller linked with ostrellapi.lib, Firefox 2.0", Quote(folder + "\\caller-lib.exe"),
         "2.0", 0, "OstrellCompatibilityCheck returned 0, flags 0x00000001\r\n"},
        {"dynamic.c, the DLL beside it, Firefox 1.0", Quote(folder + "\\dynamic.exe"), "1.0", 1,
         "OstrellCompatibilityCheck returned 0, flags 0x00000011\r\n"},
        {"dynamic.c given the DLL's path, no Firefox",
         Quote(lonely + "\\dynamic.exe") + " " + Quote(folder + "\\ostrellapi.dll"), nullptr, 0,
         "OstrellCompatibilityCheck returned 1, flags 0x00000000\r\n"},
        {"dynamic.c without the DLL: exit 2", Quote(lonely + "\\dynamic.exe"), nullptr, 2,
         nullptr},
        // Bound at load time: without the DLL the loader refuses to start the linked caller.
        {"linked caller without the DLL does not start", Quote(lonely + "\\caller-mingw.exe"),
         nullptr, kDllNotFound, nullptr},
    };
    for (const auto& row : rows) {
        ++g_row;
        if (!MakeFirefox(row.firefox, &error)) {
            Fail(row.name, "setting up: " + error);
            continue;
        }
        const ProcessOutcome outcome = RunProcess(row.commandLine);
        if (!outcome.started) {
            Fail(row.name, outcome.error);
            continue;
        }
        std::string why;
        if (outcome.exitCode != row.exitCode) {
            why = Format("exit 0x%lX, expected 0x%lX; ", outcome.exitCode, row.exitCode);
        }
        if (row.firstLine == nullptr ? !outcome.out.empty()
                                     : outcome.out.compare(0, std::strlen(row.firstLine),
                                                           row.firstLine) != 0) {
            why += "standard output " + Visible(outcome.out) + ", expected " +
                   (row.firstLine ? "it to start with " + Visible(row.firstLine) : "nothing") +
                   "; ";
        }
        if (why.empty()) {
            Pass(row.name);
        } else {
            Fail(row.name, why + "standard error " + Visible(outcome.err));
        }
    }
    ClearFirefox(&error);
}

// ---------------------------------------------------------------------------------------------
// The checker's options

// Standard output exactly `line` followed by one line end, with no other line.
bool IsOneLine(const std::string& out, const std::string& line) {
    return out == line + "\r\n" || out == line + "\n";
}

void RunCheckerOptions(const std::string& dll, const std::string& checker) {
    char systemDirectory[MAX_PATH];
    GetSystemDirectoryA(systemDirectory, sizeof systemDirectory);
    const std::string noExport = std::string(systemDirectory) + "\\version.dll";
    const std::string missing = dll + ".missing";

    // A copy of the checker and the DLL in a folder whose name is not plain ASCII, for the JSON
    // text of the path. The name is made with the wide API and handed on in the ANSI code page,
    // as a user's folder would be.
    char tempDirectory[MAX_PATH];
    GetTempPathA(sizeof tempDirectory, tempDirectory);
    const std::wstring wideName = L"ostrell \u00e9t\u00e9";
    char ansiName[64];
    BOOL lossy = FALSE;
    const int ansiLength = WideCharToMultiByte(CP_ACP, 0, wideName.c_str(), -1, ansiName,
                                               sizeof ansiName, nullptr, &lossy);
    std::string accented;      // the folder, in the ANSI code page
    std::string accentedJson;  // the same folder as the checker must write it in JSON
    bool plainTemp = true;
    for (const char* p = tempDirectory; *p; ++p) plainTemp = plainTemp && *p > 0x1F && *p < 0x7F;
    if (ansiLength > 0 && !lossy && plainTemp) {
        accented = std::string(tempDirectory) + ansiName;
        accentedJson = Replace(tempDirectory, "\\", "\\\\") + "ostrell \\u00e9t\\u00e9";
    } else {
        Note("the ANSI code page has no \u00e9 or the temporary folder is not plain ASCII; "
             "the JSON rows use a plain folder name");
        accented = std::string(tempDirectory) + "ostrell plain";
        accentedJson = Replace(accented, "\\", "\\\\");
    }
    ++g_row;
    std::string error;
    CreateDirectoryA(accented.c_str(), nullptr);
    if (!CopyInto(dll, accented, "ostrellapi.dll", &error) ||
        !CopyInto(checker, accented, "ostrell-check.exe", &error)) {
        Fail("a copy of the checker and the DLL", error);
        return;
    }
    Pass("a copy of the checker and the DLL in " + accented);
    const std::string copiedChecker = Quote(accented + "\\ostrell-check.exe");
    const std::string copiedDll = accented + "\\ostrellapi.dll";
    const std::string moduleJson = "{\"module\":\"" + accentedJson + "\\\\ostrellapi.dll\"";

    enum Match { kNothing, kExactLine, kContains };
    const struct {
        const char* name;
        std::string commandLine;
        const char* firefox;
        DWORD exitCode;
        Match outMatch;
        std::vector<std::string> out;  // kExactLine: the one line; kContains: every text
        std::vector<std::string> err;  // every text standard error holds; empty: nothing at all
    } rows[] = {
        {"--help: usage, the options and every exit status", Quote(checker) + " --help", nullptr,
         0, kContains,
         {"usage: ostrell-check", "--quiet", "--json", "--help", "Exit status",
          "  0  the check returned 1", "  1  the check returned 0", "  2  the DLL could not be",
          "  3  the DLL has no OstrellCompatibilityCheck", "  4  the command line"},
         {}},
        {"-h, even before a DLL that doesn't exist", Quote(checker) + " -h " + Quote(missing),
         nullptr, 0, kContains, {"usage: ostrell-check", "  4  the command line"}, {}},
        {"--quiet, supported and no Firefox: exit 0, silent",
         Quote(checker) + " --quiet " + Quote(dll), nullptr, 0, kNothing, {}, {}},
        {"-q, Firefox 1.0: exit 1, silent", Quote(checker) + " -q " + Quote(dll), "1.0", 1,
         kNothing, {}, {}},
        {"--quiet, a DLL that doesn't exist: exit 2, silent",
         Quote(checker) + " --quiet " + Quote(missing), nullptr, 2, kNothing, {}, {}},
        {"--quiet, a DLL without the export: exit 3, silent",
         Quote(checker) + " " + Quote(noExport) + " --quiet", nullptr, 3, kNothing, {}, {}},
        {"--json, Firefox 1.0: both bits named", copiedChecker + " --json " + Quote(copiedDll),
         "1.0", 1, kExactLine,
         {moduleJson + ",\"flags\":17,\"flagsHex\":\"0x00000011\","
                       "\"names\":[\"BrowserRegistered\",\"BrowserTooOld\"],\"return\":0}"},
         {}},
        {"--json, no Firefox, the DLL beside the checker: no names", copiedChecker + " --json",
         nullptr, 0, kExactLine,
         {moduleJson + ",\"flags\":0,\"flagsHex\":\"0x00000000\",\"names\":[],\"return\":1}"},
         {}},
        {"--json, a DLL that doesn't exist: exit 2, the reason on standard error only",
         Quote(checker) + " --json " + Quote(missing), nullptr, 2, kNothing, {},
         {"cannot load"}},
        {"an unknown option: exit 4, usage on standard error",
         Quote(checker) + " --verbose " + Quote(dll), nullptr, 4, kNothing, {},
         {"unknown option --verbose", "usage: ostrell-check"}},
        {"an unknown option is reported even with --quiet",
         Quote(checker) + " -q -x " + Quote(dll), nullptr, 4, kNothing, {},
         {"unknown option -x", "usage:"}},
        {"--quiet with --json: exit 4", Quote(checker) + " --quiet --json " + Quote(dll),
         nullptr, 4, kNothing, {}, {"usage:"}},
        {"two DLL paths: exit 4", Quote(checker) + " " + Quote(dll) + " " + Quote(dll), nullptr,
         4, kNothing, {}, {"more than one", "usage:"}},
    };
    for (const auto& row : rows) {
        ++g_row;
        if (!MakeFirefox(row.firefox, &error)) {
            Fail(row.name, "setting up: " + error);
            continue;
        }
        const ProcessOutcome outcome = RunProcess(row.commandLine);
        if (!outcome.started) {
            Fail(row.name, outcome.error);
            continue;
        }
        std::string why;
        if (outcome.exitCode != row.exitCode) {
            why = Format("exit %lu, expected %lu; ", outcome.exitCode, row.exitCode);
        }
        switch (row.outMatch) {
            case kNothing:
                if (!outcome.out.empty()) why += "standard output is not empty; ";
                break;
            case kExactLine:
                if (!IsOneLine(outcome.out, row.out[0])) {
                    why += "standard output is not the one line " + Visible(row.out[0]) + "; ";
                }
                break;
            case kContains:
                for (const std::string& text : row.out) {
                    if (outcome.out.find(text) == std::string::npos) {
                        why += Visible(text) + " not on standard output; ";
                    }
                }
                break;
        }
        if (row.err.empty() && !outcome.err.empty()) why += "standard error is not empty; ";
        for (const std::string& text : row.err) {
            if (outcome.err.find(text) == std::string::npos) {
                why += Visible(text) + " not on standard error; ";
            }
        }
        if (why.empty()) {
            Pass(row.name);
        } else {
            Fail(row.name, why + "standard output " + Visible(outcome.out) + ", standard error " +
                               Visible(outcome.err));
        }
    }
    ClearFirefox(&error);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ostrell_sdk_tests version DLL\n"
                 "       ostrell_sdk_tests callers DLL CALLER_MINGW CALLER_MSVC_LIB DYNAMIC\n"
                 "       ostrell_sdk_tests checker DLL CHECKER_EXE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) return Usage();
    const std::string group = argv[1];
    const std::string dll = ToWindowsPath(argv[2]);
    if (group == "version" && argc == 3) {
        RunVersion(dll);
    } else if (group == "callers" && argc == 6) {
        RunCallers(dll, ToWindowsPath(argv[3]), ToWindowsPath(argv[4]), ToWindowsPath(argv[5]));
    } else if (group == "checker" && argc == 4) {
        RunCheckerOptions(dll, ToWindowsPath(argv[3]));
    } else {
        return Usage();
    }
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 && g_passed > 0 ? 0 : 1;
}
