// ostrell_sdk_tests: what an installer author gets besides the DLL's logic, checked under Wine.
//
//   ostrell_sdk_tests.exe version DLL CHECKER_EXE [MSI_DLL]
//       ostrellapi.h's version macros, and each file's version resource, read back with
//       GetFileVersionInfoA and VerQueryValueA
//   ostrell_sdk_tests.exe callers DLL CALLER_MINGW CALLER_MSVC_LIB DYNAMIC DYNAMIC_REFUSING
//       examples/c/caller.c linked with each import library, and examples/c/dynamic.c, each run
//       from a folder that holds it and a copy of the DLL
//   ostrell_sdk_tests.exe checker DLL CHECKER_EXE
//       the checker's options: --help, --quiet, --json, and command lines it refuses
//
// Paths may be Unix paths; they are reached through Wine's Z: drive. Every group is a table of
// rows; a failing row prints its index and name, what came back and what was expected. The
// report and the exit status are harness.h's.
//
// The callers and checker groups write the Firefox key of the machine hive: run the program
// only in a throwaway prefix (tests/wine/run-in-prefix.sh makes one).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "ostrellapi.h"

using namespace harness;

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The version resource

#define OSTRELL_STRINGIFY2(x) #x
#define OSTRELL_STRINGIFY(x) OSTRELL_STRINGIFY2(x)
// Left as written: clang-format takes the macros for calls and joins the texts past 100 columns.
// clang-format off
constexpr char kVersionText[] =
    OSTRELL_STRINGIFY(OSTRELL_PROJECT_VERSION_MAJOR) "."
    OSTRELL_STRINGIFY(OSTRELL_PROJECT_VERSION_MINOR) "."
    OSTRELL_STRINGIFY(OSTRELL_PROJECT_VERSION_PATCH) "."
    OSTRELL_STRINGIFY(OSTRELL_PROJECT_VERSION_TWEAK);
// clang-format on
constexpr DWORD kVersionMs = (OSTRELL_PROJECT_VERSION_MAJOR << 16) | OSTRELL_PROJECT_VERSION_MINOR;
constexpr DWORD kVersionLs = (OSTRELL_PROJECT_VERSION_PATCH << 16) | OSTRELL_PROJECT_VERSION_TWEAK;

// ostrellapi.h's version: a number the preprocessor can compare, made of the three.
#if OSTRELL_VERSION != \
    OSTRELL_VERSION_MAJOR * 1000000 + OSTRELL_VERSION_MINOR * 1000 + OSTRELL_VERSION_PATCH
#error "ostrellapi.h's OSTRELL_VERSION is not MAJOR * 1000000 + MINOR * 1000 + PATCH"
#endif

// The header's macros hold the project's version, the one every version resource holds: the
// header is shipped as it is in the tree, so a release that raises the project's version and not
// the header's fails here.
void RunHeaderVersion(Report& report) {
    const struct {
        const char* macro;
        long got;
        long expected;
    } macros[] = {
        {"OSTRELL_VERSION_MAJOR", OSTRELL_VERSION_MAJOR, OSTRELL_PROJECT_VERSION_MAJOR},
        {"OSTRELL_VERSION_MINOR", OSTRELL_VERSION_MINOR, OSTRELL_PROJECT_VERSION_MINOR},
        {"OSTRELL_VERSION_PATCH", OSTRELL_VERSION_PATCH, OSTRELL_PROJECT_VERSION_PATCH},
        {"OSTRELL_VERSION", OSTRELL_VERSION,
         OSTRELL_PROJECT_VERSION_MAJOR * 1000000L + OSTRELL_PROJECT_VERSION_MINOR * 1000L +
             OSTRELL_PROJECT_VERSION_PATCH},
    };
    for (const auto& macro : macros) {
        report.NextRow();
        const std::string name = Format("ostrellapi.h: %s is %ld, the project's (%s)", macro.macro,
                                        macro.expected, kVersionText);
        if (macro.got == macro.expected) {
            report.Pass(name);
        } else {
            report.Fail(name, Format("it is %ld", macro.got));
        }
    }
}

// What each shipped file's version resource names besides the version, which all share.
struct VersionedFile {
    const char* fileName;  // OriginalFilename, and the name the file is shipped under
    DWORD fileType;
    const char* description;
    const char* internalName;
    const char* module;  // OstrellModule: the file and its architecture, which the includes read
};

const VersionedFile kVersionedFiles[] = {
#ifdef _WIN64
    {"ostrellapi.dll", VFT_DLL, "Ostrell installer compatibility check", "ostrellapi",
     "ostrellapi.dll 64-bit"},
    {"ostrell-check.exe", VFT_APP,
     "Ostrell compatibility checker (64-bit): asks ostrellapi.dll once", "ostrell-check",
     "ostrell-check.exe 64-bit"},
#else
    {"ostrellapi.dll", VFT_DLL, "Ostrell installer compatibility check", "ostrellapi",
     "ostrellapi.dll 32-bit"},
    {"ostrell-check.exe", VFT_APP, "Ostrell compatibility checker: asks ostrellapi.dll once",
     "ostrell-check", "ostrell-check.exe 32-bit"},
#endif
    {"ostrellmsi.dll", VFT_DLL, "Ostrell compatibility check, Windows Installer custom action",
     "ostrellmsi", "ostrellmsi.dll 32-bit"},
};

const VersionedFile* VersionedFileOf(const std::string& path) {
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    for (const VersionedFile& file : kVersionedFiles) {
        if (lstrcmpiA(name.c_str(), file.fileName) == 0) return &file;
    }
    return nullptr;
}

// One file's version resource, read back as Explorer and installers read it.
void RunVersionOf(Report& report, const std::string& path) {
    report.NextRow();
    const VersionedFile* expected = VersionedFileOf(path);
    if (expected == nullptr) {
        report.Fail(path, "not a file the SDK ships");
        return;
    }
    const std::string dll = path;
    const std::string file = expected->fileName;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
    if (size == 0) {
        report.Fail(file + " has a version resource",
                    Format("GetFileVersionInfoSizeA failed (error %lu)", GetLastError()));
        return;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(dll.c_str(), 0, size, block.data())) {
        report.Fail(file + " has a version resource",
                    Format("GetFileVersionInfoA failed (error %lu)", GetLastError()));
        return;
    }
    report.Pass(Format("%s has a version resource (%lu bytes)", file.c_str(), size));

    report.NextRow();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed) {
        report.Fail(file + ": fixed file information", "VerQueryValueA found none");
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
            {"file type", fixed->dwFileType, expected->fileType},
            {"operating system", fixed->dwFileOS, VOS__WINDOWS32},
        };
        std::string why;
        for (const auto& field : fields) {
            if (field.got != field.expected) {
                why += Format("%s is 0x%08lX, expected 0x%08lX; ", field.field, field.got,
                              field.expected);
            }
        }
        const std::string name =
            Format("%s: fixed file information: version %s, %s", file.c_str(), kVersionText,
                   expected->fileType == VFT_DLL ? "a DLL" : "a program");
        if (why.empty()) {
            report.Pass(name);
        } else {
            report.Fail(name, why);
        }
    }

    report.NextRow();
    WORD* translation = nullptr;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD)) {
        report.Fail(file + ": translation", "VerQueryValueA found no \\VarFileInfo\\Translation");
    } else if (length != 2 * sizeof(WORD) || translation[0] != 0x0409 || translation[1] != 1252) {
        report.Fail(file + ": translation",
                    Format("%u bytes, first pair 0x%04X %u; expected one pair, 0x0409 "
                           "(U.S. English) 1252",
                           length, translation[0], translation[1]));
    } else {
        report.Pass(file + ": translation: U.S. English, code page 1252, and nothing else");
    }

    const struct {
        const char* key;
        const char* expected;
    } strings[] = {
        {"CompanyName", "Quenlow"},
        {"FileDescription", expected->description},
        {"FileVersion", kVersionText},
        {"InternalName", expected->internalName},
        {"LegalCopyright", "Copyright (C) 2026 Quenlow, MIT License"},
        {"OriginalFilename", expected->fileName},
        {"OstrellModule", expected->module},
        {"ProductName", "Ostrell"},
        {"ProductVersion", kVersionText},
    };
    for (const auto& entry : strings) {
        report.NextRow();
        // The string table is looked up by the pair the Translation entry names, as Explorer does.
        const std::string query = Format("\\StringFileInfo\\%04x%04x\\%s", 0x0409, 1252, entry.key);
        char* text = nullptr;
        const std::string name =
            Format("%s: %s is \"%s\"", file.c_str(), entry.key, entry.expected);
        if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text),
                            &length) ||
            text == nullptr) {
            report.Fail(name, "VerQueryValueA found no " + query);
        } else if (std::strcmp(text, entry.expected) != 0) {
            report.Fail(name, Format("it is \"%s\"", text));
        } else {
            report.Pass(name);
        }
    }
}

// Every file given: the DLL, the checker and, in the 32-bit build, the custom action DLL.
void RunVersion(Report& report, const std::vector<std::string>& files) {
    RunHeaderVersion(report);
    for (const std::string& file : files) RunVersionOf(report, file);
}

// ---------------------------------------------------------------------------------------------
// The C examples: linked with each import library, or loading the DLL themselves.

void RunCallers(Report& report, const std::string& dll, const std::string& callerMingw,
                const std::string& callerMsvcLib, const std::string& dynamic,
                const std::string& dynamicRefusing) {
    const std::string folder = MakeTempFolder("ostrell-sdk-callers");
    const std::string lonely = MakeTempFolder("ostrell-sdk-no-dll");
    std::string error;
    const bool ready = CopyInto(dll, folder, "ostrellapi.dll", &error) &&
                       CopyInto(callerMingw, folder, "caller-mingw.exe", &error) &&
                       CopyInto(callerMsvcLib, folder, "caller-lib.exe", &error) &&
                       CopyInto(dynamic, folder, "dynamic.exe", &error) &&
                       CopyInto(dynamicRefusing, folder, "dynamic-refusing.exe", &error) &&
                       CopyInto(callerMingw, lonely, "caller-mingw.exe", &error) &&
                       CopyInto(dynamic, lonely, "dynamic.exe", &error);
    report.NextRow();
    if (!ready) {
        report.Fail("the callers' folders", error);
        return;
    }
    report.Pass("the callers' folders: " + folder + ", and " + lonely + " without the DLL");

    constexpr DWORD kDllNotFound = 0xC0000135u;  // STATUS_DLL_NOT_FOUND, from the loader
    // Each program beside the DLL (here), and without it (alone).
    const std::string mingwHere = Quote(folder + "\\caller-mingw.exe");
    const std::string libHere = Quote(folder + "\\caller-lib.exe");
    const std::string dynamicHere = Quote(folder + "\\dynamic.exe");
    const std::string refusingHere = Quote(folder + "\\dynamic-refusing.exe");
    const std::string dynamicAlone = Quote(lonely + "\\dynamic.exe");
    const std::string callerAlone = Quote(lonely + "\\caller-mingw.exe");
    const struct {
        const char* name;
        std::string commandLine;
        const char* firefox = nullptr;  // the registered version; null: none
        DWORD exitCode;
        const char* firstLine;  // what standard output starts with; null: prints nothing
    } rows[] = {
        // clang-format off
        // The answer, then what the SDK's policy does with it: an old Firefox is warned about
        // and the installation goes on, unless built to refuse it.
        {.name = "caller linked with libostrellapi.dll.a, no Firefox: install",
         .commandLine = mingwHere, .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 1, flags 0x00000000\r\n"
                      "install: no Firefox"},
        {.name = "caller linked with libostrellapi.dll.a, Firefox 1.0: warn, install",
         .commandLine = mingwHere, .firefox = "1.0", .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 0, flags 0x00000011\r\n"
                      "warn: the installed Firefox is older than 1.5; the extension works once "
                      "it is updated\r\ninstall: the extension"},
        {.name = "caller linked with ostrellapi.lib, no Firefox: install",
         .commandLine = libHere, .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 1, flags 0x00000000\r\ninstall: "},
        {.name = "caller linked with ostrellapi.lib, Firefox 2.0: install",
         .commandLine = libHere, .firefox = "2.0", .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 0, flags 0x00000001\r\n"
                      "install: the extension is added"},
        {.name = "dynamic.c, the DLL beside it, Firefox 1.0: warn, install",
         .commandLine = dynamicHere, .firefox = "1.0", .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 0, flags 0x00000011\r\nwarn: "},
        {.name = "dynamic.c with OSTRELL_REFUSE_OLD_FIREFOX, Firefox 1.0: refuse",
         .commandLine = refusingHere, .firefox = "1.0", .exitCode = 1,
         .firstLine = "OstrellCompatibilityCheck returned 0, flags 0x00000011\r\n"
                      "refuse: the installed Firefox is older than 1.5; update it first\r\n"},
        {.name = "dynamic.c with OSTRELL_REFUSE_OLD_FIREFOX, Firefox 2.0: install",
         .commandLine = refusingHere, .firefox = "2.0", .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 0, flags 0x00000001\r\ninstall: "},
        {.name = "dynamic.c given the DLL's path, no Firefox",
         .commandLine = dynamicAlone + " " + Quote(folder + "\\ostrellapi.dll"), .exitCode = 0,
         .firstLine = "OstrellCompatibilityCheck returned 1, flags 0x00000000\r\n"},
        {.name = "dynamic.c without the DLL: exit 2",
         .commandLine = dynamicAlone, .exitCode = 2, .firstLine = nullptr},
        // Bound at load time: without the DLL the loader refuses to start the linked caller.
        {.name = "linked caller without the DLL does not start",
         .commandLine = callerAlone, .exitCode = kDllNotFound, .firstLine = nullptr},
        // clang-format on
    };
    for (const auto& row : rows) {
        report.NextRow();
        ProcessOutcome outcome;
        if (!RunWithMachineFirefox(report, row.name, row.firefox, row.commandLine, &outcome)) {
            continue;
        }
        std::string why;
        if (outcome.exitCode != row.exitCode) {
            why = Format("exit 0x%lX, expected 0x%lX; ", outcome.exitCode, row.exitCode);
        }
        if (row.firstLine == nullptr
                ? !outcome.out.empty()
                : outcome.out.compare(0, std::strlen(row.firstLine), row.firstLine) != 0) {
            why += "standard output " + Visible(outcome.out) + ", expected " +
                   (row.firstLine ? "it to start with " + Visible(row.firstLine) : "nothing") +
                   "; ";
        }
        if (why.empty()) {
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why + "standard error " + Visible(outcome.err));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The checker's options

// Standard output exactly `line` followed by one line end, with no other line.
bool IsOneLine(const std::string& out, const std::string& line) {
    return out == line + "\r\n" || out == line + "\n";
}

void RunCheckerOptions(Report& report, const std::string& dll, const std::string& checker) {
    char systemDirectory[MAX_PATH];
    GetSystemDirectoryA(systemDirectory, sizeof systemDirectory);
    const std::string noExport = std::string(systemDirectory) + "\\version.dll";
    const std::string missing = dll + ".missing";

    // A copy of the checker and the DLL in a folder whose name is not plain ASCII, for the JSON
    // text of the path. The name is made with the wide API and handed on in the ANSI code page,
    // as a user's folder would be.
    const std::string tempDirectory = TempDirectory();
    const std::wstring wideName = L"ostrell \u00e9t\u00e9";
    char ansiName[64];
    BOOL lossy = FALSE;
    const int ansiLength = WideCharToMultiByte(CP_ACP, 0, wideName.c_str(), -1, ansiName,
                                               sizeof ansiName, nullptr, &lossy);
    std::string accented;      // the folder, in the ANSI code page
    std::string accentedJson;  // the same folder as the checker must write it in JSON
    bool plainTemp = true;
    for (char c : tempDirectory) plainTemp = plainTemp && c > 0x1F && c < 0x7F;
    if (ansiLength > 0 && !lossy && plainTemp) {
        accented = tempDirectory + ansiName;
        accentedJson = Replace(tempDirectory, "\\", "\\\\") + "ostrell \\u00e9t\\u00e9";
    } else {
        report.Note(
            "the ANSI code page has no \u00e9 or the temporary folder is not plain ASCII; "
            "the JSON rows use a plain folder name");
        accented = tempDirectory + "ostrell plain";
        accentedJson = Replace(accented, "\\", "\\\\");
    }
    report.NextRow();
    std::string error;
    CreateDirectoryA(accented.c_str(), nullptr);
    if (!CopyInto(dll, accented, "ostrellapi.dll", &error) ||
        !CopyInto(checker, accented, "ostrell-check.exe", &error)) {
        report.Fail("a copy of the checker and the DLL", error);
        return;
    }
    report.Pass("a copy of the checker and the DLL in " + accented);
    const std::string copiedChecker = Quote(accented + "\\ostrell-check.exe");
    const std::string copiedDll = accented + "\\ostrellapi.dll";
    const std::string moduleJson = "{\"module\":\"" + accentedJson + "\\\\ostrellapi.dll\"";

    enum Match { kNothing, kExactLine, kContains };
    // clang-format off
    // Every text the whole help holds.
    const std::vector<std::string> help = {
        "usage: ostrell-check", "--quiet", "--json", "--explain", "--help", "Exit status",
        "  0  the check returned 1", "  1  the check returned 0", "  2  the DLL could not be",
        "  3  the DLL has no OstrellCompatibilityCheck", "  4  the command line"};
    // --json's line for Firefox 1.0, and for no Firefox.
    const std::string jsonFirefox10 =
        moduleJson + ",\"flags\":17,\"flagsHex\":\"0x00000011\","
                     "\"names\":[\"BrowserRegistered\",\"BrowserTooOld\"],\"return\":0}";
    const std::string jsonNoFirefox =
        moduleJson + ",\"flags\":0,\"flagsHex\":\"0x00000000\",\"names\":[],\"return\":1}";
    const std::string run = Quote(checker) + " ";  // and the options
    const struct {
        const char* name;
        std::string commandLine;
        const char* firefox = nullptr;  // the registered version; null: none
        DWORD exitCode;
        Match outMatch;
        std::vector<std::string> out = {};  // kExactLine: the one line; kContains: every text
        std::vector<std::string> err = {};  // every text standard error holds; empty: nothing
    } rows[] = {
        {.name = "--help: usage, the options and every exit status",
         .commandLine = run + "--help", .exitCode = 0, .outMatch = kContains, .out = help},
        {.name = "-h, even before a DLL that doesn't exist",
         .commandLine = run + "-h " + Quote(missing), .exitCode = 0, .outMatch = kContains,
         .out = {"usage: ostrell-check", "  4  the command line"}},
        // The Windows form asks for help as --help does: status 0, not the usage error's 4.
        {.name = "/?: the help, exit 0",
         .commandLine = run + "/?", .exitCode = 0, .outMatch = kContains,
         .out = {"usage: ostrell-check", "Exit status", "  4  the command line"}},
        {.name = "--quiet, supported and no Firefox: exit 0, silent",
         .commandLine = run + "--quiet " + Quote(dll), .exitCode = 0, .outMatch = kNothing},
        {.name = "-q, Firefox 1.0: exit 1, silent",
         .commandLine = run + "-q " + Quote(dll), .firefox = "1.0", .exitCode = 1,
         .outMatch = kNothing},
        {.name = "--quiet, a DLL that doesn't exist: exit 2, silent",
         .commandLine = run + "--quiet " + Quote(missing), .exitCode = 2, .outMatch = kNothing},
        {.name = "--quiet, a DLL without the export: exit 3, silent",
         .commandLine = run + Quote(noExport) + " --quiet", .exitCode = 3, .outMatch = kNothing},
        {.name = "--json, Firefox 1.0: both bits named",
         .commandLine = copiedChecker + " --json " + Quote(copiedDll), .firefox = "1.0",
         .exitCode = 1, .outMatch = kExactLine, .out = {jsonFirefox10}},
        {.name = "--json, no Firefox, the DLL beside the checker: no names",
         .commandLine = copiedChecker + " --json", .exitCode = 0, .outMatch = kExactLine,
         .out = {jsonNoFirefox}},
        {.name = "--json, a DLL that doesn't exist: exit 2, the reason on standard error only",
         .commandLine = run + "--json " + Quote(missing), .exitCode = 2, .outMatch = kNothing,
         .err = {"cannot load"}},
        {.name = "an unknown option: exit 4, usage on standard error",
         .commandLine = run + "--verbose " + Quote(dll), .exitCode = 4, .outMatch = kNothing,
         .err = {"unknown option --verbose", "usage: ostrell-check"}},
        {.name = "an unknown option is reported even with --quiet",
         .commandLine = run + "-q -x " + Quote(dll), .exitCode = 4, .outMatch = kNothing,
         .err = {"unknown option -x", "usage:"}},
        {.name = "--quiet with --json: exit 4",
         .commandLine = run + "--quiet --json " + Quote(dll), .exitCode = 4, .outMatch = kNothing,
         .err = {"usage:"}},
        {.name = "--quiet with --explain: exit 4",
         .commandLine = run + "--explain -q " + Quote(dll), .exitCode = 4, .outMatch = kNothing,
         .err = {"--quiet and --explain don't go together", "usage:"}},
        {.name = "--explain, a DLL that doesn't exist: exit 2, the reason on standard error only",
         .commandLine = run + "--explain --json " + Quote(missing), .exitCode = 2,
         .outMatch = kNothing, .err = {"cannot load"}},
        {.name = "two DLL paths: exit 4",
         .commandLine = run + Quote(dll) + " " + Quote(dll), .exitCode = 4, .outMatch = kNothing,
         .err = {"more than one", "usage:"}},
        // clang-format on
    };
    for (const auto& row : rows) {
        report.NextRow();
        ProcessOutcome outcome;
        if (!RunWithMachineFirefox(report, row.name, row.firefox, row.commandLine, &outcome)) {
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
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why + "standard output " + Visible(outcome.out) +
                                      ", standard error " + Visible(outcome.err));
        }
    }
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    using Arguments = std::vector<std::string>;
    static const TestProgram program = {
        "ostrell_sdk_tests",
        {
            {"version", "DLL CHECKER_EXE [MSI_DLL]",
             [](Report& r, const Arguments& a) { RunVersion(r, a); }},
            {"callers", "DLL CALLER_MINGW CALLER_MSVC_LIB DYNAMIC DYNAMIC_REFUSING",
             [](Report& r, const Arguments& a) { RunCallers(r, a[0], a[1], a[2], a[3], a[4]); }},
            {"checker", "DLL CHECKER_EXE",
             [](Report& r, const Arguments& a) { RunCheckerOptions(r, a[0], a[1]); }},
        }};
    return program;
}
