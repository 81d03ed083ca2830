/*
 * ostrell-check: loads ostrellapi.dll, asks it once, and prints what it answered.
 *
 *   ostrell-check.exe [path\to\ostrellapi.dll]
 *
 * Without a path the DLL beside the checker is used. Exit status: 0 when the check returned 1
 * (Windows supported, no Firefox registered), 1 when it returned 0, 2 when the DLL can't be
 * loaded, 3 when it has no OstrellCompatibilityCheck export.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ostrellapi.h"

enum { ExitReturnedOne = 0, ExitReturnedZero = 1, ExitNoDll = 2, ExitNoExport = 3 };

static const struct {
    CompatibilityFlags bit;
    const char* name;
} kFlagNames[] = {
    {BrowserRegistered, "BrowserRegistered"},
    {ExtensionInstalled, "ExtensionInstalled"},
    {SystemUnsupported, "SystemUnsupported"},
    {BrowserTooOld, "BrowserTooOld"},
};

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

static void PrintFlags(CompatibilityFlags flags) {
    printf("flags:  0x%08X", flags);
    if (flags == 0) printf(" (none)");
    for (size_t i = 0; i < sizeof kFlagNames / sizeof kFlagNames[0]; ++i) {
        if (flags & kFlagNames[i].bit) printf(" %s", kFlagNames[i].name);
    }
    printf("\n");
}

int main(int argc, char** argv) {
    char besideSelf[MAX_PATH];
    const char* path = argc > 1 ? argv[1] : NULL;
    if (path == NULL) {
        if (!DllBesideSelf(besideSelf, sizeof besideSelf)) {
            fprintf(stderr, "ostrell-check: cannot tell where ostrellapi.dll should be\n");
            return ExitNoDll;
        }
        path = besideSelf;
    }

    HMODULE module = LoadLibraryA(path);
    if (module == NULL) {
        fprintf(stderr, "ostrell-check: cannot load %s (error %lu)\n", path, GetLastError());
        return ExitNoDll;
    }
    OstrellCompatibilityCheckFn check =
        (OstrellCompatibilityCheckFn)(void*)GetProcAddress(module, "OstrellCompatibilityCheck");
    if (check == NULL) {
        fprintf(stderr, "ostrell-check: %s has no export OstrellCompatibilityCheck\n", path);
        FreeLibrary(module);
        return ExitNoExport;
    }

    CompatibilityFlags flags = 0xFFFFFFFFu;
    int result = check(&flags);
    FreeLibrary(module);

    printf("module: %s\n", path);
    PrintFlags(flags);
    if (result == 1) {
        printf("return: 1 (Windows is supported and no Firefox is registered)\n");
    } else {
        int unsupported = (flags & SystemUnsupported) != 0;
        int registered = (flags & BrowserRegistered) != 0;
        printf("return: %d (%s%s%s)\n", result, unsupported ? "this Windows is not supported" : "",
               unsupported && registered ? "; " : "", registered ? "a Firefox is registered" : "");
    }
    return result == 1 ? ExitReturnedOne : ExitReturnedZero;
}
