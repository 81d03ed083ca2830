/*
 * dynamic.c: the same check with the DLL loaded at run time, so no import library is needed and
 * the program still starts when the DLL is missing. This is what an installer does with a DLL it
 * has just extracted to a temporary folder: load it by its full path, call, free it.
 *
 *   i686-w64-mingw32-gcc dynamic.c -I SDK/include -o dynamic.exe
 *   dynamic.exe [path\to\ostrellapi.dll]
 *
 * Without an argument it loads the ostrellapi.dll beside dynamic.exe, by that full path: a bare
 * name would be looked for along the DLL search path (the current folder, the system folders,
 * PATH), where another file of that name could be found first.
 *
 * Exit status 0 when the installation may go on, 1 when it should not, 2 when the DLL can't be
 * loaded or has no such export.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ostrellapi.h"

/* The full path of `name` in the folder of this program, or "" when it does not fit. */
static void BesideThisProgram(const char* name, char* path, DWORD size) {
    DWORD length = GetModuleFileNameA(NULL, path, size);
    if (length == 0 || length >= size) {
        path[0] = '\0';
        return;
    }
    while (length > 0 && path[length - 1] != '\\') --length;
    if (length + strlen(name) >= size) {
        path[0] = '\0';
        return;
    }
    strcpy(path + length, name);
}

int main(int argc, char** argv) {
    char beside[MAX_PATH];
    const char* path = argv[1];
    if (argc < 2) {
        BesideThisProgram("ostrellapi.dll", beside, sizeof beside);
        path = beside;
    }
    HMODULE module = LoadLibraryA(path);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", path, GetLastError());
        return 2;
    }
    /* Exported undecorated: the name carries no _ prefix and no @4 suffix. */
    OstrellCompatibilityCheckFn check =
        (OstrellCompatibilityCheckFn)(void*)GetProcAddress(module, "OstrellCompatibilityCheck");
    if (check == NULL) {
        fprintf(stderr, "%s has no export OstrellCompatibilityCheck\n", path);
        FreeLibrary(module);
        return 2;
    }

    CompatibilityFlags flags = 0;
    int result = check(&flags);
    FreeLibrary(module);
    printf("OstrellCompatibilityCheck returned %d, flags 0x%08X\n", result, flags);

    /* 1 means: a supported Windows and no Firefox registered. Any bit can still stop us. */
    if (flags & (SystemUnsupported | ExtensionInstalled | BrowserTooOld)) return 1;
    return 0;
}
