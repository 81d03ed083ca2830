/*
 * The trail of --explain: every Windows call a loaded module makes during one call of its
 * export, recorded as it is made.
 *
 * Before the call, the module's import-table entries for the KERNEL32 and ADVAPI32 functions
 * below are pointed at recorders of the checker's own, and GetProcAddress's recorder hands the
 * module a recorder in place of SHGetFolderPathA, IsWow64Process, IsWow64Process2 and
 * GetPackagesByPackageFamily. Each
 * recorder calls the function the entry held with the module's own arguments, writes down what
 * went in and what came back, and gives the module exactly what the function gave, its last
 * error included. After the call every entry is given back as it was. What the trail says is
 * what the module was told: it can't disagree with what the module did.
 *
 * The memory functions (GetProcessHeap, HeapAlloc, HeapFree) and DisableThreadLibraryCalls are
 * left alone; any other import is named in the trail as not watched.
 */
#pragma once

#include <windows.h>

#include "ostrellapi.h"

enum TrailCall {
    CallGetVersionExA,
    CallGetVersion,
    CallGetSystemDirectoryA,
    CallLoadLibraryA,
    CallGetModuleHandleA,
    CallGetProcAddress,
    CallFreeLibrary,
    CallGetPrivateProfileIntA,
    CallGetPrivateProfileStringA,
    CallCreateFileA,
    CallCreateFileW,
    CallGetFileSize,
    CallReadFile,
    CallCloseHandle,
    CallMultiByteToWideChar,
    CallWideCharToMultiByte,
    CallRegOpenKeyExA,
    CallRegQueryValueExA,
    CallRegCloseKey,
    /* Looked up by the module at run time, through GetProcAddress. */
    CallSHGetFolderPathA,
    CallIsWow64Process,
    CallIsWow64Process2,
    CallGetPackagesByPackageFamily,
    TrailCallCount
};

/* The call's name, as the module imports or looks it up. */
const char* TrailCallName(enum TrailCall call);

/* A text a call took or gave: `length` bytes of the ANSI code page, or UTF-16 units. */
typedef struct {
    DWORD at; /* where it begins in the trail's pool */
    DWORD length;
    int wide;
    int present; /* 0: the call had none (a null pointer) */
} TrailText;

#define TRAIL_NUMBERS 7
#define TRAIL_TEXTS 4

/*
 * One call. `result` is what it returned, `error` the last error it left (0 when it
 * succeeded). `of` is the call, numbered from 1, that gave the key, file or module this one
 * takes (0: none the trail saw). The numbers and texts, by call:
 *
 *   GetVersionExA        n: ok, major, minor, build, platform, service pack major, minor;
 *                        t0: the service pack's text
 *   GetVersion           result: the version word
 *   GetSystemDirectoryA  result: the length; t0: the folder
 *   LoadLibraryA         t0: the path; handle: the module
 *   GetModuleHandleA     t0: the name; handle: the module
 *   GetProcAddress       t0: the name (n0: the ordinal when none); n1: 1 when the module was
 *                        given a recorder instead; handle: the module asked
 *   FreeLibrary          handle: the module
 *   GetPrivateProfileIntA     t0: section, t1: key, t2: file; n0: the default
 *   GetPrivateProfileStringA  t0: section, t1: key, t2: file, t3: the text read; n0: the
 *                        buffer's size; result: the count it returned
 *   CreateFileA, CreateFileW  t0: the path; n: access, sharing, disposition, attributes;
 *                        handle: the file (INVALID_HANDLE_VALUE when it failed)
 *   GetFileSize          result: the low word; n0: the high word, n1: 1 when asked for it
 *   ReadFile             n: bytes asked, bytes read, where in the file the read began, 1 when
 *                        the extension's identifier was found in the bytes read so far, where
 *                        it begins in the file, 1 when a zero byte comes before it in the
 *                        file, where the first zero byte is
 *   CloseHandle          handle: the handle
 *   MultiByteToWideChar  n: code page, flags; t0: the text taken, t1: the UTF-16 units written
 *   WideCharToMultiByte  n: code page, flags, 1 when a default character was used, 1 when
 *                        that was asked; t0: the units taken, t1: the text written
 *   RegOpenKeyExA        n: the hive (0x80000001 HKCU, 0x80000002 HKLM; else 0 and `of`),
 *                        access; t0: the key; handle: the key opened; result: the error code
 *   RegQueryValueExA     t0: the value's name, t1: the bytes read, to the first zero byte;
 *                        n: bytes offered, bytes the call reported, the type (n3: 1 when asked)
 *   RegCloseKey          handle: the key
 *   SHGetFolderPathA     n: folder, flags; t0: the path it gave; result: the HRESULT
 *   IsWow64Process       n0: the answer
 *   IsWow64Process2      n: the process's machine, the system's
 *   GetPackagesByPackageFamily  t0: the family; n: names and units offered, names and units
 *                        answered, 1 when the arrays were given, the names kept, the names
 *                        passed over (not lying and ended inside the buffer); t1: the names
 *                        kept, each ended by a zero unit (when the call succeeded); result: the
 *                        error code
 */
typedef struct {
    enum TrailCall call;
    DWORD of;
    ULONG_PTR handle;
    ULONG_PTR result;
    DWORD error;
    DWORD n[TRAIL_NUMBERS];
    TrailText t[TRAIL_TEXTS];
} TrailEvent;

/* The extension's identifier, as the module looks for it in a profile's files. */
#define TRAIL_EXTENSION_ID "{5e0d7b42-91fa-4c38-b6e2-0a4f93d1c7b5}"
#define TRAIL_EXTENSION_ID_LENGTH (sizeof TRAIL_EXTENSION_ID - 1)

typedef struct {
    TrailEvent* events;
    DWORD count;
    DWORD capacity;
    char* pool;
    DWORD poolUsed;
    DWORD poolCapacity;
    /* The module's imports that are not watched, "DLL!name" each, one after another. */
    TrailText unwatched[32];
    DWORD unwatchedCount;
    DWORD watchedEntries; /* import-table entries pointed at recorders */
    int cutShort;         /* memory ran out: calls after that are missing */
} Trail;

/*
 * Calls `check` of `module` once with `flags`, its imports watched as above, and fills
 * `trail` with what it called. The entries are given back before this returns.
 */
int RecordOneCall(HMODULE module, OstrellCompatibilityCheckFn check, CompatibilityFlags* flags,
                  Trail* trail);

/* The text's bytes (narrow) or units (wide) in the trail's pool. */
const char* TrailBytes(const Trail* trail, TrailText text);
const WCHAR* TrailUnits(const Trail* trail, TrailText text);
