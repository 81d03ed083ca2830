/*
 * ostrell_wine_caller: the child of the Windows-version rows. Wine decides the version a process
 * sees from the process's own file name, so the parent runs copies of this program under several
 * names. It reports what GetVersionExA told it, then what the DLL answered, on standard output:
 *
 *   version: MAJOR MINOR BUILD SP_MAJOR SP_MINOR PLATFORM      (or "version: failed ERROR")
 *   answer: 0xFLAGS RETURN NULL_RETURN
 *
 * Exit status 0 when both lines were printed, 2 when the DLL can't be loaded, 3 when the export
 * is missing, 4 on a usage error.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ostrellapi.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DLL\n", argv[0]);
        return 4;
    }

    /* The same record and size the module passes, so the row sees what the module sees. */
    OSVERSIONINFOEXA info;
    memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExA((OSVERSIONINFOA*)&info)) {
        printf("version: %lu %lu %lu %u %u %lu\n", info.dwMajorVersion, info.dwMinorVersion,
               info.dwBuildNumber, info.wServicePackMajor, info.wServicePackMinor,
               info.dwPlatformId);
    } else {
        printf("version: failed %lu\n", GetLastError());
    }

    HMODULE module = LoadLibraryA(argv[1]);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    OstrellCompatibilityCheckFn check =
        (OstrellCompatibilityCheckFn)(void*)GetProcAddress(module, "OstrellCompatibilityCheck");
    if (check == NULL) {
        fprintf(stderr, "%s has no export OstrellCompatibilityCheck\n", argv[1]);
        return 3;
    }
    CompatibilityFlags flags = 0xFFFFFFFFu;
    int result = check(&flags);
    int nullResult = check(NULL);
    printf("answer: 0x%08X %d %d\n", flags, result, nullResult);
    fflush(stdout);
    FreeLibrary(module);
    return 0;
}
