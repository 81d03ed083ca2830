/*
 * ostrell-check: loads ostrellapi.dll, asks it once, and prints what it answered.
 *
 *   ostrell-check.exe [--quiet | --json] [--explain] [path\to\ostrellapi.dll]
 *
 * Without a path the DLL beside the checker is used. --explain records the DLL's calls during
 * its one call (call_trail.c) and prints them before the answer (trail_print.c). The options and
 * the exit statuses are written once, in the help text below (kHelp), which --help prints;
 * docs/checker.md shows the same table, and DocsCheckerExitStatuses holds the two and the enum
 * together.
 *
 * Like the module, the checker links no C run-time: it must start on the same machines the
 * module answers on, and the run-time's own start-up code needs a Pentium Pro. It reads its
 * command line with GetCommandLineA, writes with WriteFile and ends with ExitProcess, all of
 * which Windows 95 and NT 4.0 have; so do the functions --explain adds (VirtualProtect for the
 * module's import table, HeapReAlloc, SetLastError, GetConsoleOutputCP, GetOEMCP).
 */
#include <windows.h>

#include "call_trail.h"
#include "checker_text.h"
#include "ostrellapi.h"
#include "trail_print.h"

enum { ExitReturnedOne = 0, ExitReturnedZero = 1, ExitNoDll = 2, ExitNoExport = 3, ExitUsage = 4 };

enum Output { OutputText, OutputQuiet, OutputJson };

static const char kUsage[] =
    "usage: ostrell-check [--quiet | --json] [--explain] [path\\to\\ostrellapi.dll]\n";

static const char kHelp[] =
    "\n"
    "Loads ostrellapi.dll, the one beside this program unless a path is given, calls\n"
    "OstrellCompatibilityCheck once with a flag word that held 0xFFFFFFFF, and prints the\n"
    "module's path, the flag word with the name of every bit set, and the return value.\n"
    "\n"
    "Options:\n"
    "  -q, --quiet   print nothing, not even why the DLL could not be loaded; only the exit\n"
    "                status tells\n"
    "      --json    print the answer as one line of JSON, e.g.\n"
    "                "
    "{\"module\":\"C:\\\\ostrellapi.dll\",\"flags\":17,\"flagsHex\":\"0x00000011\",\n"
    "                 \"names\":[\"BrowserRegistered\",\"BrowserTooOld\"],\"return\":0}\n"
    "                (nothing on standard output when the DLL or its export is missing)\n"
    "      --explain print, before the answer, every Windows call the DLL made during the call\n"
    "                in its order (registry keys and values, profile entries, files, bytes\n"
    "                read), and last which key, profile entry or file decided each answer;\n"
    "                with --json, one JSON object a call and one for the answer\n"
    "  -h, --help    print this help and exit with status 0 (/? does the same)\n"
    "\n"
    "Exit status:\n"
    "  0  the check returned 1: Windows is supported and no Firefox is registered\n"
    "  1  the check returned 0: Windows is not supported, or a Firefox is registered\n"
    "  2  the DLL could not be loaded\n"
    "  3  the DLL has no OstrellCompatibilityCheck export\n"
    "  4  the command line was not understood\n";

/*
 * The command line split as the Microsoft C run-time splits it, so that quoted paths and
 * backslashes mean what they mean to every other program: blanks separate arguments unless
 * quoted; 2n backslashes before a quote give n backslashes and the quote opens or closes,
 * 2n+1 give n backslashes and a literal quote; other backslashes stand for themselves. The
 * program's own name, the first argument, is read the way Windows reads it: up to the closing
 * quote, or to the first blank.
 */
typedef struct {
    const char* next; /* what is left of the command line */
    char* out;        /* where the next argument's text goes */
} Arguments;

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

static void SkipProgramName(Arguments* arguments) {
    const char* at = arguments->next;
    if (*at == '"') {
        ++at;
        while (*at != '\0' && *at != '"') ++at;
        if (*at == '"') ++at;
    } else {
        while (*at != '\0' && !IsBlank(*at)) ++at;
    }
    arguments->next = at;
}

/* The next argument, copied into the arguments' buffer; null when there are no more. */
static const char* NextArgument(Arguments* arguments) {
    const char* at = arguments->next;
    while (IsBlank(*at)) ++at;
    if (*at == '\0') return NULL;
    char* start = arguments->out;
    char* out = start;
    int quoted = 0;
    while (*at != '\0' && (quoted || !IsBlank(*at))) {
        DWORD backslashes = 0;
        while (*at == '\\') ++at, ++backslashes;
        if (*at == '"') {
            for (DWORD i = 0; i < backslashes / 2; ++i) *out++ = '\\';
            if (backslashes % 2 != 0) {
                *out++ = '"';
            } else if (quoted && at[1] == '"') {
                *out++ = '"'; /* "" inside quotes is one literal quote */
                ++at;
            } else {
                quoted = !quoted;
            }
            ++at;
        } else {
            for (DWORD i = 0; i < backslashes; ++i) *out++ = '\\';
            if (*at != '\0' && (quoted || !IsBlank(*at))) *out++ = *at++;
        }
    }
    *out++ = '\0';
    arguments->out = out;
    arguments->next = at;
    return start;
}

static int UsageError(const char* what, const char* argument) {
    PrintError("ostrell-check: ");
    PrintError(what);
    PrintError(argument);
    PrintError("\n");
    PrintError(kUsage);
    PrintError("(ostrell-check --help tells more)\n");
    return ExitUsage;
}

/*
 * The DLL beside this program: its own path with the file name replaced, in a heap block that
 * goes with the process. The path may be longer than MAX_PATH (a deep folder), so the buffer
 * grows until the whole path fits with room to spare: a path cut short fills the buffer (with
 * or without its terminator, as the Windows version has it). A Windows path has at most 32,767
 * characters, which the ANSI code page may take two bytes each for; past that there is none.
 */
#define LONGEST_PATH_BYTES (2 * 32767)

static char* DllBesideSelf(void) {
    static const char kDllName[] = "ostrellapi.dll";
    HANDLE heap = GetProcessHeap();
    for (DWORD size = MAX_PATH;; size *= 2) {
        char* path = (char*)HeapAlloc(heap, 0, size + sizeof kDllName);
        if (path == NULL) return NULL;
        DWORD length = GetModuleFileNameA(NULL, path, size);
        if (length != 0 && length < size - 1) {
            char* name = path;
            for (DWORD i = 0; i < length; ++i) {
                if (path[i] == '\\') name = path + i + 1;
            }
            CopyBytes(name, kDllName, sizeof kDllName);
            return path;
        }
        HeapFree(heap, 0, path);
        if (length == 0 || size > LONGEST_PATH_BYTES) return NULL;
    }
}

/*
 * LoadLibraryA refuses a path of MAX_PATH characters or more, which a deep folder gives; the
 * wide LoadLibraryW takes it where Windows allows paths that long. LoadLibraryW is looked up,
 * since Windows 95 and 98 have none that works, and the path turned into UTF-16 from the ANSI
 * code page, as LoadLibraryA itself would.
 */
typedef HMODULE(WINAPI* LoadLibraryWFunction)(const WCHAR* path);

static HMODULE LoadLongPath(const char* path) {
    LoadLibraryWFunction loadLibraryW = (LoadLibraryWFunction)(void*)GetProcAddress(
        GetModuleHandleA("kernel32.dll"), "LoadLibraryW");
    int units = MultiByteToWideChar(CP_ACP, 0, path, -1, NULL, 0);
    if (loadLibraryW == NULL || units == 0) return NULL;
    HANDLE heap = GetProcessHeap();
    WCHAR* wide = (WCHAR*)HeapAlloc(heap, 0, (DWORD)units * sizeof(WCHAR));
    if (wide == NULL) return NULL;
    HMODULE module = NULL;
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, units) == units) {
        module = loadLibraryW(wide);
    }
    HeapFree(heap, 0, wide);
    return module;
}

static HMODULE LoadDll(const char* path) {
    HMODULE module = LoadLibraryA(path);
    if (module == NULL && TextLength(path) >= MAX_PATH) {
        DWORD error = GetLastError();
        module = LoadLongPath(path);
        if (module == NULL) SetLastError(error);
    }
    return module;
}

static void PrintText(const char* path, CompatibilityFlags flags, int result) {
    Print("module: ");
    Print(path);
    Print("\n");
    PrintFlagsAndReturn(flags, result);
}

/* One UTF-16 unit of a JSON string, escaped where JSON asks for it. */
static void PrintJsonUnit(WCHAR unit) {
    char text[7];
    if (unit == '"' || unit == '\\') {
        text[0] = '\\';
        text[1] = (char)unit;
        text[2] = '\0';
    } else if (unit < 0x20 || unit > 0x7E) {
        text[0] = '\\';
        text[1] = 'u';
        HexDigits(text + 2, unit, 4);
        for (int i = 2; i < 6; ++i) {
            if (text[i] >= 'A') text[i] = (char)(text[i] - 'A' + 'a');
        }
    } else {
        text[0] = (char)unit;
        text[1] = '\0';
    }
    Print(text);
}

/*
 * A JSON string. The path is in the ANSI code page while JSON is Unicode, so every character
 * outside printable ASCII goes out as \uXXXX of its UTF-16 unit, which reads the same whatever
 * encoding the reader assumes for the rest of the line.
 */
static void PrintJsonString(const char* text) {
    HANDLE heap = GetProcessHeap();
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    WCHAR* wide = units > 0 ? (WCHAR*)HeapAlloc(heap, 0, (SIZE_T)units * sizeof(WCHAR)) : NULL;
    Print("\"");
    if (wide != NULL && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, units) == units) {
        for (int i = 0; i < units - 1; ++i) PrintJsonUnit(wide[i]);
    } else {
        /* Not convertible: each byte stands for itself, still valid JSON. */
        for (const char* at = text; *at != '\0'; ++at) PrintJsonUnit((unsigned char)*at);
    }
    Print("\"");
    if (wide != NULL) HeapFree(heap, 0, wide);
}

static void PrintJson(const char* path, CompatibilityFlags flags, int result) {
    Print("{\"module\":");
    PrintJsonString(path);
    Print(",\"flags\":");
    PrintNumber(flags);
    Print(",\"flagsHex\":\"");
    PrintHexWord(flags);
    Print("\",\"names\":[");
    PrintJsonFlagNames(flags);
    Print("],\"return\":");
    PrintResult(result);
    Print("}\n");
}

/*
 * LoadLibraryA's error for a file it can't take as a module: a module of another architecture,
 * but also an empty file, a text file or a cut-off DLL. The file's first bytes tell which.
 */
enum { ErrorBadExeFormat = 193 };

enum { MachineI386 = 0x014C, MachineAmd64 = 0x8664, MachineArm = 0x01C4, MachineArm64 = 0xAA64 };
#ifdef _WIN64
#define THIS_MACHINE MachineAmd64
#else
#define THIS_MACHINE MachineI386
#endif

static const char* MachineName(DWORD machine) {
    switch (machine) {
    case MachineI386: return "32-bit x86";
    case MachineAmd64: return "64-bit x86-64";
    case MachineArm: return "32-bit ARM";
    case MachineArm64: return "64-bit ARM64";
    default: return "another processor";
    }
}

static DWORD Read16(const unsigned char* at) { return (DWORD)at[0] | (DWORD)at[1] << 8; }
static DWORD Read32(const unsigned char* at) { return Read16(at) | Read16(at + 2) << 16; }

/* Up to `count` bytes of the file from `offset`; how many were read (0 past its end). */
static DWORD ReadAt(HANDLE file, DWORD offset, unsigned char* buffer, DWORD count) {
    DWORD got = 0;
    if (SetFilePointer(file, (LONG)offset, NULL, FILE_BEGIN) == 0xFFFFFFFF ||
        !ReadFile(file, buffer, count, &got, NULL)) {
        return 0;
    }
    return got;
}

static void PrintCause(const char* text) {
    PrintError("ostrell-check: ");
    PrintError(text);
    PrintError("\n");
}

static void PrintCutOff(DWORD needed, DWORD size) {
    char number[12];
    PrintError("ostrell-check: it is cut off: its headers promise ");
    PrintError(DecimalText(number, needed, 0));
    PrintError(" bytes, the file holds ");
    PrintError(DecimalText(number, size, 0));
    PrintError(" (a download or copy that did not finish); copy it from the SDK again\n");
}

/*
 * Why the file at `path` is no module this checker can load, from its headers: no module at all
 * (empty, or not starting with "MZ"), cut short before its headers or sections end, or a module
 * for another processor. The headers of a PE file: "MZ" at 0, the offset of "PE\0\0" at 0x3C,
 * then the file header (machine at +4, sections at +6, optional header's size at +20), the
 * optional header (the headers' size at +60), and 40 bytes a section (its size in the file at
 * +16 and its offset at +20).
 */
static void PrintWhyNotAModule(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(file, &sizeHigh);
    if (sizeHigh != 0) size = 0xFFFFFFFF; /* 4 GiB or more: more than any header promises */
    unsigned char head[64];
    unsigned char pe[512];
    DWORD headBytes = ReadAt(file, 0, head, sizeof head);
    DWORD peOffset = headBytes == sizeof head ? Read32(head + 0x3C) : 0;
    DWORD peBytes = peOffset != 0 ? ReadAt(file, peOffset, pe, sizeof pe) : 0;
    DWORD sectionsAt = peBytes >= 24 ? peOffset + 24 + Read16(pe + 20) : 0;
    DWORD sections = peBytes >= 24 ? Read16(pe + 6) : 0;
    DWORD needed = peBytes >= 24 + 64 ? Read32(pe + 24 + 60) : 0;
    /* The optional header is as long as its magic (PE32, PE32+) and its count of directories
       make it, and the section table ends within the headers: else the headers are damaged,
       whatever sizes they seem to promise. */
    DWORD magic = peBytes >= 26 ? Read16(pe + 24) : 0;
    DWORD base = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    DWORD directories = base != 0 ? Read32(pe + 24 + base - 4) : 0;
    int damaged = base == 0 || directories > 16 || Read16(pe + 20) != base + 8 * directories ||
                  sectionsAt + 40 * sections > needed;
    for (DWORD i = 0; i < sections; ++i) {
        unsigned char section[40];
        if (ReadAt(file, sectionsAt + 40 * i, section, sizeof section) != sizeof section) {
            needed = sectionsAt + 40 * (i + 1);
            break;
        }
        DWORD end = Read32(section + 20) + Read32(section + 16);
        if (end > needed) needed = end;
    }
    CloseHandle(file);

    if (size == 0) {
        PrintCause("it is empty (0 bytes), not a module; copy ostrellapi.dll from the SDK again");
    } else if (headBytes < 2 || head[0] != 'M' || head[1] != 'Z') {
        PrintCause(
            "it is not a Windows module at all: it does not start with \"MZ\" (a text file or "
            "some other file in the DLL's place)");
    } else if (headBytes < sizeof head || peBytes < 24) {
        PrintCutOff(headBytes < sizeof head ? sizeof head : peOffset + 24, size);
    } else if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
        PrintCause("it is not a Windows DLL: an MZ header with no PE header where it points");
    } else if (Read16(pe + 4) != THIS_MACHINE) {
        PrintError("ostrell-check: it is a module for ");
        PrintError(MachineName(Read16(pe + 4)));
        PrintError(", and this checker is ");
        PrintError(MachineName(THIS_MACHINE));
        PrintError(
            ": bin\\ostrell-check.exe asks bin\\ostrellapi.dll, bin\\x64\\ostrell-check.exe asks "
            "bin\\x64\\ostrellapi.dll\n");
    } else if (!damaged && needed > size) {
        PrintCutOff(needed, size);
    } else {
        PrintCause("its headers look whole, but Windows does not take it as a module (damaged?)");
    }
}

/* The export called once, and what the DLL made of this machine printed as `output` says. */
static int Ask(HMODULE module, OstrellCompatibilityCheckFn check, const char* path,
               enum Output output, int explain) {
    CompatibilityFlags flags = 0xFFFFFFFFu;
    int result;
    if (explain) {
        Trail trail = {0};
        result = RecordOneCall(module, check, &flags, &trail);
        FreeLibrary(module);
        if (output == OutputText) PrintTrail(path, &trail, flags, result);
        if (output == OutputJson) PrintTrailJson(path, &trail, flags, result);
    } else {
        result = check(&flags);
        FreeLibrary(module);
        if (output == OutputText) PrintText(path, flags, result);
        if (output == OutputJson) PrintJson(path, flags, result);
    }
    return result == 1 ? ExitReturnedOne : ExitReturnedZero;
}

static int Check(const char* path, enum Output output, int explain) {
    if (path == NULL) {
        path = DllBesideSelf();
        if (path == NULL) {
            if (output != OutputQuiet) {
                PrintError("ostrell-check: cannot tell where ostrellapi.dll should be\n");
            }
            return ExitNoDll;
        }
    }

    HMODULE module = LoadDll(path);
    if (module == NULL) {
        DWORD error = GetLastError();
        if (output != OutputQuiet) {
            char number[12];
            PrintError("ostrell-check: cannot load ");
            PrintError(path);
            PrintError(" (error ");
            PrintError(DecimalText(number, error, 0));
            PrintError(")\n");
            if (error == ErrorBadExeFormat) PrintWhyNotAModule(path);
        }
        return ExitNoDll;
    }
    OstrellCompatibilityCheckFn check =
        (OstrellCompatibilityCheckFn)(void*)GetProcAddress(module, "OstrellCompatibilityCheck");
    if (check == NULL) {
        if (output != OutputQuiet) {
            PrintError("ostrell-check: ");
            PrintError(path);
            PrintError(" has no export OstrellCompatibilityCheck\n");
        }
        FreeLibrary(module);
        return ExitNoExport;
    }

    return Ask(module, check, path, output, explain);
}

static int Run(void) {
    const char* commandLine = GetCommandLineA();
    HANDLE heap = GetProcessHeap();
    /* Every argument is at most as long as the command line, terminators included. */
    char* texts = (char*)HeapAlloc(heap, 0, TextLength(commandLine) + 1);
    if (texts == NULL) return UsageError("no memory for the command line", "");
    Arguments arguments = {commandLine, texts};
    SkipProgramName(&arguments);

    int quiet = 0, json = 0, explain = 0, optionsEnded = 0;
    const char* path = NULL;
    const char* argument;
    while ((argument = NextArgument(&arguments)) != NULL) {
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (TextEquals(argument, "--")) {
                optionsEnded = 1;
            } else if (TextEquals(argument, "-h") || TextEquals(argument, "--help")) {
                Print(kUsage);
                Print(kHelp);
                return 0;
            } else if (TextEquals(argument, "-q") || TextEquals(argument, "--quiet")) {
                quiet = 1;
            } else if (TextEquals(argument, "--json")) {
                json = 1;
            } else if (TextEquals(argument, "--explain")) {
                explain = 1;
            } else {
                return UsageError("unknown option ", argument);
            }
        } else if (!optionsEnded && TextEquals(argument, "/?")) {
            Print(kUsage);
            Print(kHelp);
            return 0;
        } else if (path == NULL) {
            path = argument;
        } else {
            return UsageError("more than one DLL path: ", argument);
        }
    }
    if (quiet && json) return UsageError("--quiet and --json don't go together", "");
    if (quiet && explain) return UsageError("--quiet and --explain don't go together", "");
    return Check(path, quiet ? OutputQuiet : json ? OutputJson : OutputText, explain);
}

/* The process's entry point; the heap block of the arguments goes with the process. */
void CheckerStart(void) { ExitProcess((UINT)Run()); }
