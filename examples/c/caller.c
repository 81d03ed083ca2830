/*
 * caller.c: an installer's check written in C, linked with an import library of ostrellapi.dll.
 *
 * The DLL is bound at load time, so it has to sit beside the program (or on the DLL search path)
 * when the program starts. Build it with mingw-w64 against the SDK:
 *
 *   i686-w64-mingw32-gcc caller.c -I SDK/include -L SDK/lib -lostrellapi -o caller.exe
 *
 * (-DOSTRELL_REFUSE_OLD_FIREFOX: refuse a Firefox older than 1.5 instead of warning about it)
 *
 * or with a linker that takes the Microsoft format, against SDK/lib/ostrellapi.lib. The header
 * declares the export __stdcall and dllimport, so the program asks the import library for
 * _OstrellCompatibilityCheck@4; both libraries bind that to the DLL's undecorated export.
 *
 * It prints the answer and what an installer following the SDK's policy does with it. Exit
 * status 0 when the installation goes on, 1 when it is refused.
 */
#include <stdio.h>

#include "ostrellapi.h"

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

int main(void) {
    CompatibilityFlags flags = 0;
    int result = OstrellCompatibilityCheck(&flags);
    printf("OstrellCompatibilityCheck returned %d, flags 0x%08X\n", result, flags);
    return Decide(flags);
}
