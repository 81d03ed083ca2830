/*
 * dynamic.c: the same check with the DLL loaded at run time, so no import library is needed and
 * the program still starts when the DLL is missing. This is what an installer does with a DLL it
 * has just extracted to a temporary folder: load it by its full path, call, free it.
 *
 *   i686-w64-mingw32-gcc dynamic.c -I SDK/include -o dynamic.exe
 *   dynamic.exe [path\to\ostrellapi.dll]
 *
 * Exit status 0 when the installation may go on, 1 when it should not, 2 when the DLL can't be
 * loaded or has no such export.
 */
#include <stdio.h>
#include <windows.h>

#include "ostrellapi.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "ostrellapi.dll";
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
