/*
 * dynamic.c: the same check with the DLL loaded at run time, so no import library is needed and
 * the program still starts when the DLL is missing. This is what an installer does with a DLL it
 * has just extracted to a temporary folder: load it by its full path, call, free it.
 *
 *   i686-w64-mingw32-gcc dynamic.c -I SDK/include -o dynamic.exe
 *   (-DOSTRELL_REFUSE_OLD_FIREFOX: refuse a Firefox older than 1.5 instead of warning about it)
 *   dynamic.exe [path\to\ostrellapi.dll]
 *
 * Without an argument it loads the ostrellapi.dll beside dynamic.exe, by that full path: a bare
 * name would be looked for along the DLL search path (the current folder, the system folders,
 * PATH), where another file of that name could be found first.
 *
 * It prints the answer and what an installer following the SDK's policy does with it. Exit
 * status 0 when the installation goes on, 1 when it is refused, 2 when the DLL can't be loaded
 * or has no such export: the check could not be made, which an installer reports and refuses
 * nothing for.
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

/* The SDK's policy, the same in every example: refuse an unsupported Windows; warn about a
 * Firefox older than 1.5 and go on (built with -DOSTRELL_REFUSE_OLD_FIREFOX: refuse it); with the
 * extension already installed, install everything else. 0 to install, 1 to refuse. */
static int Decide(CompatibilityFlags flags) {
    if (flags & SystemUnsupported) {
        puts("refuse: this Windows is not supported (Windows 2000 SP3 or later is needed)");
        return 1;
    }
    if (flags & BrowserTooOld) {
#ifdef OSTRELL_REFUSE_OLD_FIREFOX
        puts("refuse: the installed Firefox is older than 1.5; update it first");
        return 1;
#else
        puts("warn: the installed Firefox is older than 1.5; "
             "the extension works once it is updated");
#endif
    }
    if (flags & ExtensionInstalled) {
        puts("install: everything but the extension, which is installed already");
    } else if (flags & BrowserRegistered) {
        puts("install: the extension is added to the registered Firefox");
    } else {
        puts("install: no Firefox is registered; it is installed as well");
    }
    return 0;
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
    /* Exported undecorated: the name carries no _ prefix and no @4 suffix. The cast goes through
     * void (*)(void), the one function type GCC's -Wcast-function-type lets any other become. */
    OstrellCompatibilityCheckFn check = (OstrellCompatibilityCheckFn)(void (*)(void))GetProcAddress(
        module, "OstrellCompatibilityCheck");
    if (check == NULL) {
        fprintf(stderr, "%s has no export OstrellCompatibilityCheck\n", path);
        FreeLibrary(module);
        return 2;
    }

    CompatibilityFlags flags = 0;
    int result = check(&flags);
    FreeLibrary(module);
    printf("OstrellCompatibilityCheck returned %d, flags 0x%08X\n", result, flags);

    return Decide(flags);
}
