/*
 * caller.c: an installer's check written in C, linked with an import library of ostrellapi.dll.
 *
 * The DLL is bound at load time, so it has to sit beside the program (or on the DLL search path)
 * when the program starts. Build it with mingw-w64 against the SDK:
 *
 *   i686-w64-mingw32-gcc caller.c -I SDK/include -L SDK/lib -lostrellapi -o caller.exe
 *
 * or with a linker that takes the Microsoft format, against SDK/lib/ostrellapi.lib. The header
 * declares the export __stdcall and dllimport, so the program asks the import library for
 * _OstrellCompatibilityCheck@4; both libraries bind that to the DLL's undecorated export.
 *
 * Exit status 0 when the installation may go on, 1 when it should not, as an installer would
 * decide it.
 */
#include <stdio.h>

#include "ostrellapi.h"

int main(void) {
    CompatibilityFlags flags = 0;
    int result = OstrellCompatibilityCheck(&flags);
    printf("OstrellCompatibilityCheck returned %d, flags 0x%08X\n", result, flags);

    if (flags & SystemUnsupported) {
        puts("This Windows is not supported: Windows 2000 with Service Pack 3 or later is needed.");
        return 1;
    }
    if (flags & ExtensionInstalled) {
        puts("The Ostrell extension is already installed: nothing to do.");
        return 1;
    }
    if (flags & BrowserTooOld) {
        puts("The installed Firefox is older than 1.5: update it before installing.");
        return 1;
    }
    if (flags & BrowserRegistered) {
        puts("Firefox is installed: the extension will be added to it.");
    } else {
        puts("No Firefox is registered: it will be installed as well.");
    }
    return 0;
}
