/*
 * ostrell-check: loads ostrellapi.dll, asks it once, and prints what it answered.
 *
 *   ostrell-check.exe [--quiet | --json] [path\to\ostrellapi.dll]
 *
 * Without a path the DLL beside the checker is used. --help tells the options and the exit
 * statuses: 0 when the check returned 1 (Windows supported, no Firefox registered), 1 when it
 * returned 0, 2 when the DLL can't be loaded, 3 when it has no OstrellCompatibilityCheck export,
 * 4 when the command line is not understood.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "ostrellapi.h"

enum {
    ExitReturnedOne = 0,
    ExitReturnedZero = 1,
    ExitNoDll = 2,
    ExitNoExport = 3,
    ExitUsage = 4
};

enum Output { OutputText, OutputQuiet, OutputJson };

static const struct {
    CompatibilityFlags bit;
    const char* name;
} kFlagNames[] = {
    {BrowserRegistered, "BrowserRegistered"},
    {ExtensionInstalled, "ExtensionInstalled"},
    {SystemUnsupported, "SystemUnsupported"},
    {BrowserTooOld, "BrowserTooOld"},
};
#define FLAG_NAME_COUNT (sizeof kFlagNames / sizeof kFlagNames[0])

static const char kUsage[] =
    "usage: ostrell-check [--quiet | --json] [path\\to\\ostrellapi.dll]\n";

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
    "                {\"module\":\"C:\\\\ostrellapi.dll\",\"flags\":17,\"flagsHex\":\"0x00000011\",\n"
    "                 \"names\":[\"BrowserRegistered\",\"BrowserTooOld\"],\"return\":0}\n"
    "                (nothing on standard output when the DLL or its export is missing)\n"
    "  -h, --help    print this help and exit with status 0 (/? does the same)\n"
    "\n"
    "Exit status:\n"
    "  0  the check returned 1: Windows is supported and no Firefox is registered\n"
    "  1  the check returned 0: Windows is not supported, or a Firefox is registered\n"
    "  2  the DLL could not be loaded\n"
    "  3  the DLL has no OstrellCompatibilityCheck export\n"
    "  4  the command line was not understood\n";

static int UsageError(const char* what, const char* argument) {
    fprintf(stderr, "ostrell-check: %s%s\n%s(ostrell-check --help tells more)\n", what, argument,
            kUsage);
    return ExitUsage;
}

/* The DLL beside this program: its own path with the file name replaced. */
static int DllBesideSelf(char* path, DWORD size) {
    DWORD length = GetModuleFileNameA(NULL, path, size);
    if (length == 0 || length >= size) return 0;
    char* slash = strrchr(path, '\\');
    char* name = slash ? slash + 1 : path;
    static const char kDllName[] = "ostrellapi.dll";
    if ((size_t)(name - path) + sizeof kDllName > size) return 0;
    memcpy(name, kDllName, sizeof kDllName);
    return 1;
}

static void PrintText(const char* path, CompatibilityFlags flags, int result) {
    printf("module: %s\n", path);
    printf("flags:  0x%08X", flags);
    if (flags == 0) printf(" (none)");
    for (size_t i = 0; i < FLAG_NAME_COUNT; ++i) {
        if (flags & kFlagNames[i].bit) printf(" %s", kFlagNames[i].name);
    }
    printf("\n");
    if (result == 1) {
        printf("return: 1 (Windows is supported and no Firefox is registered)\n");
    } else {
        int unsupported = (flags & SystemUnsupported) != 0;
        int registered = (flags & BrowserRegistered) != 0;
        printf("return: %d (%s%s%s)\n", result, unsupported ? "this Windows is not supported" : "",
               unsupported && registered ? "; " : "", registered ? "a Firefox is registered" : "");
    }
}

/*
 * A JSON string. The path is in the ANSI code page while JSON is Unicode, so every character
 * outside printable ASCII goes out as \uXXXX of its UTF-16 unit, which reads the same whatever
 * encoding the reader assumes for the rest of the line.
 */
static void PrintJsonString(const char* text) {
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    WCHAR* wide = units > 0 ? (WCHAR*)malloc((size_t)units * sizeof(WCHAR)) : NULL;
    if (wide == NULL || MultiByteToWideChar(CP_ACP, 0, text, -1, wide, units) != units) {
        /* Not convertible: each byte stands for itself, still valid JSON. */
        free(wide);
        units = (int)strlen(text) + 1;
        wide = (WCHAR*)malloc((size_t)units * sizeof(WCHAR));
        if (wide == NULL) {
            printf("\"\"");
            return;
        }
        for (int i = 0; i < units; ++i) wide[i] = (unsigned char)text[i];
    }
    putchar('"');
    for (int i = 0; i < units - 1; ++i) {
        WCHAR c = wide[i];
        if (c == '"' || c == '\\') {
            printf("\\%c", (char)c);
        } else if (c < 0x20 || c > 0x7E) {
            printf("\\u%04x", (unsigned)c);
        } else {
            putchar((char)c);
        }
    }
    putchar('"');
    free(wide);
}

static void PrintJson(const char* path, CompatibilityFlags flags, int result) {
    printf("{\"module\":");
    PrintJsonString(path);
    printf(",\"flags\":%u,\"flagsHex\":\"0x%08X\",\"names\":[", flags, flags);
    const char* separator = "";
    for (size_t i = 0; i < FLAG_NAME_COUNT; ++i) {
        if (flags & kFlagNames[i].bit) {
            printf("%s\"%s\"", separator, kFlagNames[i].name);
            separator = ",";
        }
    }
    printf("],\"return\":%d}\n", result);
}

int main(int argc, char** argv) {
    enum Output output = OutputText;
    int quiet = 0, json = 0, optionsEnded = 0;
    const char* path = NULL;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--") == 0) {
                optionsEnded = 1;
            } else if (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0) {
                printf("%s%s", kUsage, kHelp);
                return 0;
            } else if (strcmp(argument, "-q") == 0 || strcmp(argument, "--quiet") == 0) {
                quiet = 1;
            } else if (strcmp(argument, "--json") == 0) {
                json = 1;
            } else {
                return UsageError("unknown option ", argument);
            }
        } else if (!optionsEnded && strcmp(argument, "/?") == 0) {
            printf("%s%s", kUsage, kHelp);
            return 0;
        } else if (path == NULL) {
            path = argument;
        } else {
            return UsageError("more than one DLL path: ", argument);
        }
    }
    if (quiet && json) return UsageError("--quiet and --json don't go together", "");
    if (quiet) output = OutputQuiet;
    if (json) output = OutputJson;

    char besideSelf[MAX_PATH];
    if (path == NULL) {
        if (!DllBesideSelf(besideSelf, sizeof besideSelf)) {
            if (output != OutputQuiet) {
                fprintf(stderr, "ostrell-check: cannot tell where ostrellapi.dll should be\n");
            }
            return ExitNoDll;
        }
        path = besideSelf;
    }

    HMODULE module = LoadLibraryA(path);
    if (module == NULL) {
        if (output != OutputQuiet) {
            fprintf(stderr, "ostrell-check: cannot load %s (error %lu)\n", path, GetLastError());
        }
        return ExitNoDll;
    }
    OstrellCompatibilityCheckFn check =
        (OstrellCompatibilityCheckFn)(void*)GetProcAddress(module, "OstrellCompatibilityCheck");
    if (check == NULL) {
        if (output != OutputQuiet) {
            fprintf(stderr, "ostrell-check: %s has no export OstrellCompatibilityCheck\n", path);
        }
        FreeLibrary(module);
        return ExitNoExport;
    }

    CompatibilityFlags flags = 0xFFFFFFFFu;
    int result = check(&flags);
    FreeLibrary(module);

    if (output == OutputText) PrintText(path, flags, result);
    if (output == OutputJson) PrintJson(path, flags, result);
    return result == 1 ? ExitReturnedOne : ExitReturnedZero;
}
