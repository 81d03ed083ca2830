/*
 * The recorders of --explain and the import-table patching that puts them in the module's way
 * (call_trail.h). One module's one call is recorded at a time: the recorders find the trail and
 * the functions they stand for in this file's globals, set for the call and cleared after it.
 */
#include "call_trail.h"

#include "checker_text.h"

static const char* const kCallNames[TrailCallCount] = {
    "GetVersionExA",
    "GetVersion",
    "GetSystemDirectoryA",
    "LoadLibraryA",
    "GetModuleHandleA",
    "GetProcAddress",
    "FreeLibrary",
    "GetPrivateProfileIntA",
    "GetPrivateProfileStringA",
    "CreateFileA",
    "CreateFileW",
    "GetFileSize",
    "ReadFile",
    "CloseHandle",
    "MultiByteToWideChar",
    "WideCharToMultiByte",
    "RegOpenKeyExA",
    "RegQueryValueExA",
    "RegCloseKey",
    "SHGetFolderPathA",
    "IsWow64Process",
    "IsWow64Process2",
    "GetPackagesByPackageFamily",
};

const char* TrailCallName(enum TrailCall call) { return kCallNames[call]; }

/* The trail being filled and, for each call, the function its recorder stands for. */
static Trail* gTrail;
static void* gReal[TrailCallCount];

/* ---------------------------------------------------------------------------------------------
 * Growing the trail */

static HANDLE Heap(void) { return GetProcessHeap(); }

/* A block of `bytes`, the old one's bytes kept and the rest zero; null when there is no memory. */
static void* Grown(void* block, SIZE_T bytes) {
    return block == NULL ? HeapAlloc(Heap(), HEAP_ZERO_MEMORY, bytes)
                         : HeapReAlloc(Heap(), HEAP_ZERO_MEMORY, block, bytes);
}

/* A new, zeroed event at the trail's end; null (and the trail marked cut short) without memory. */
static TrailEvent* NewEvent(enum TrailCall call) {
    Trail* trail = gTrail;
    if (trail->cutShort) return NULL;
    if (trail->count == trail->capacity) {
        DWORD capacity = trail->capacity == 0 ? 64 : 2 * trail->capacity;
        TrailEvent* events = (TrailEvent*)Grown(trail->events, capacity * sizeof(TrailEvent));
        if (events == NULL) {
            trail->cutShort = 1;
            return NULL;
        }
        trail->events = events;
        trail->capacity = capacity;
    }
    TrailEvent* event = &trail->events[trail->count++];
    event->call = call;
    return event;
}

/* Room for `bytes` more in the pool, at an even place; its offset, or 0xFFFFFFFF without. */
static DWORD PoolRoom(Trail* trail, DWORD bytes) {
    DWORD at = (trail->poolUsed + 1) & ~1u;
    if (bytes > 0x7FFFFFF || at + bytes > 0x7FFFFFF) return 0xFFFFFFFF;
    if (at + bytes > trail->poolCapacity) {
        DWORD capacity = trail->poolCapacity == 0 ? 4096 : trail->poolCapacity;
        while (capacity < at + bytes) capacity *= 2;
        char* pool = (char*)Grown(trail->pool, capacity);
        if (pool == NULL) return 0xFFFFFFFF;
        trail->pool = pool;
        trail->poolCapacity = capacity;
    }
    trail->poolUsed = at + bytes;
    return at;
}

/* Texts are kept up to this many bytes or units; no path or value the module reads is longer. */
#define LONGEST_TEXT 32768u

static TrailText KeepText(Trail* trail, const void* text, DWORD length, int wide) {
    TrailText kept = {0, 0, wide, 0};
    if (text == NULL) return kept;
    if (length > LONGEST_TEXT) length = LONGEST_TEXT;
    DWORD bytes = wide ? 2 * length : length;
    DWORD at = PoolRoom(trail, bytes);
    if (at == 0xFFFFFFFF) {
        trail->cutShort = 1;
        return kept;
    }
    CopyBytes(trail->pool + at, (const char*)text, bytes);
    kept.at = at;
    kept.length = length;
    kept.present = 1;
    return kept;
}

/* A narrow text up to its zero byte, or at most `most` bytes; none for a null pointer. */
static TrailText KeepNarrow(const char* text, DWORD most) {
    DWORD length = 0;
    if (text != NULL) {
        while (length < most && text[length] != '\0') ++length;
    }
    return KeepText(gTrail, text, length, 0);
}

static TrailText KeepWide(const WCHAR* text, DWORD most) {
    DWORD length = 0;
    if (text != NULL) {
        while (length < most && text[length] != 0) ++length;
    }
    return KeepText(gTrail, text, length, 1);
}

const char* TrailBytes(const Trail* trail, TrailText text) { return trail->pool + text.at; }
const WCHAR* TrailUnits(const Trail* trail, TrailText text) {
    return (const WCHAR*)(const void*)(trail->pool + text.at);
}

/* The last call, numbered from 1, that gave `handle` as one of the calls `gave`; 0 for none. */
static DWORD GivenBy(ULONG_PTR handle, enum TrailCall first, enum TrailCall second) {
    for (DWORD i = gTrail->count; i != 0; --i) {
        const TrailEvent* event = &gTrail->events[i - 1];
        if ((event->call == first || event->call == second) && event->handle == handle) return i;
    }
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * The files the module has open, and what its reads of each have shown so far */

typedef struct {
    HANDLE handle; /* null: a free slot */
    DWORD opener;
    DWORD position;
    char tail[TRAIL_EXTENSION_ID_LENGTH - 1]; /* the last bytes read, for an identifier cut */
    DWORD tailLength;
    int found;
    DWORD foundAt;
    int zeroSeen;
    DWORD zeroAt;
} FileRead;

#define OPEN_FILES 16
static FileRead gFiles[OPEN_FILES];

static void ClearOpenFile(FileRead* file) {
    file->handle = NULL;
    file->opener = 0;
    file->position = 0;
    file->tailLength = 0;
    file->found = 0;
    file->foundAt = 0;
    file->zeroSeen = 0;
    file->zeroAt = 0;
}

static FileRead* FileOf(HANDLE handle) {
    for (DWORD i = 0; i < OPEN_FILES; ++i) {
        if (gFiles[i].handle == handle && handle != NULL) return &gFiles[i];
    }
    return NULL;
}

static void Opened(HANDLE handle, DWORD opener) {
    FileRead* file = NULL;
    for (DWORD i = 0; i < OPEN_FILES && file == NULL; ++i) {
        if (gFiles[i].handle == NULL) file = &gFiles[i];
    }
    if (file == NULL) file = &gFiles[0]; /* more open at once than the module ever has */
    ClearOpenFile(file);
    file->handle = handle;
    file->opener = opener;
}

/* Where the identifier first begins in the `count` bytes, when it begins before `before`. */
static DWORD IdentifierAt(const char* bytes, DWORD count, DWORD before) {
    static const char kId[] = TRAIL_EXTENSION_ID;
    if (count < TRAIL_EXTENSION_ID_LENGTH) return 0xFFFFFFFF;
    for (DWORD at = 0; at <= count - TRAIL_EXTENSION_ID_LENGTH && at < before; ++at) {
        DWORD i = 0;
        while (i < TRAIL_EXTENSION_ID_LENGTH && bytes[at + i] == kId[i]) ++i;
        if (i == TRAIL_EXTENSION_ID_LENGTH) return at;
    }
    return 0xFFFFFFFF;
}

/*
 * The `count` bytes the module read from `file` at its position: the identifier looked for in
 * them and across the end of the read before, the first zero byte noted, the last bytes kept.
 */
static void SearchRead(FileRead* file, const char* bytes, DWORD count) {
    const DWORD keep = sizeof file->tail;
    if (!file->zeroSeen) {
        for (DWORD i = 0; i < count; ++i) {
            if (bytes[i] == '\0') {
                file->zeroSeen = 1;
                file->zeroAt = file->position + i;
                break;
            }
        }
    }
    if (!file->found) {
        char seam[2 * (TRAIL_EXTENSION_ID_LENGTH - 1)];
        DWORD front = count < keep ? count : keep;
        CopyBytes(seam, file->tail, file->tailLength);
        CopyBytes(seam + file->tailLength, bytes, front);
        DWORD at = IdentifierAt(seam, file->tailLength + front, file->tailLength);
        if (at != 0xFFFFFFFF) {
            file->found = 1;
            file->foundAt = file->position - file->tailLength + at;
        } else if ((at = IdentifierAt(bytes, count, count)) != 0xFFFFFFFF) {
            file->found = 1;
            file->foundAt = file->position + at;
        }
    }
    if (count >= keep) {
        CopyBytes(file->tail, bytes + count - keep, keep);
        file->tailLength = keep;
    } else {
        DWORD old = file->tailLength + count > keep ? file->tailLength + count - keep : 0;
        for (DWORD i = old; i < file->tailLength; ++i) file->tail[i - old] = file->tail[i];
        file->tailLength -= old;
        CopyBytes(file->tail + file->tailLength, bytes, count);
        file->tailLength += count;
    }
    file->position += count;
}

/* ---------------------------------------------------------------------------------------------
 * The recorders. Each calls the function the entry held, records, and gives the module what
 * the function gave, the last error as the function left it. */

#define REAL(call, type) ((type)gReal[call])
#define FAILED_ERROR(ok, error) ((ok) ? 0 : (error))

typedef BOOL(WINAPI* GetVersionExAFunction)(OSVERSIONINFOA*);
static BOOL WINAPI WatchGetVersionExA(OSVERSIONINFOA* info) {
    BOOL ok = REAL(CallGetVersionExA, GetVersionExAFunction)(info);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetVersionExA);
    if (event != NULL) {
        event->result = (ULONG_PTR)ok;
        event->error = FAILED_ERROR(ok, error);
        event->n[0] = ok != 0;
        if (ok) {
            event->n[1] = info->dwMajorVersion;
            event->n[2] = info->dwMinorVersion;
            event->n[3] = info->dwBuildNumber;
            event->n[4] = info->dwPlatformId;
            if (info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEXA)) {
                const OSVERSIONINFOEXA* extended = (const OSVERSIONINFOEXA*)info;
                event->n[5] = extended->wServicePackMajor;
                event->n[6] = extended->wServicePackMinor;
            }
            event->t[0] = KeepNarrow(info->szCSDVersion, sizeof info->szCSDVersion);
        }
    }
    SetLastError(error);
    return ok;
}

typedef DWORD(WINAPI* GetVersionFunction)(void);
static DWORD WINAPI WatchGetVersion(void) {
    DWORD version = REAL(CallGetVersion, GetVersionFunction)();
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetVersion);
    if (event != NULL) event->result = version;
    SetLastError(error);
    return version;
}

typedef UINT(WINAPI* GetSystemDirectoryAFunction)(LPSTR, UINT);
static UINT WINAPI WatchGetSystemDirectoryA(LPSTR buffer, UINT size) {
    UINT length = REAL(CallGetSystemDirectoryA, GetSystemDirectoryAFunction)(buffer, size);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetSystemDirectoryA);
    if (event != NULL) {
        event->result = length;
        event->error = FAILED_ERROR(length != 0, error);
        if (length != 0 && length < size) event->t[0] = KeepNarrow(buffer, length);
    }
    SetLastError(error);
    return length;
}

typedef HMODULE(WINAPI* LoadLibraryAFunction)(LPCSTR);
static HMODULE WINAPI WatchLoadLibraryA(LPCSTR path) {
    HMODULE module = REAL(CallLoadLibraryA, LoadLibraryAFunction)(path);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallLoadLibraryA);
    if (event != NULL) {
        event->handle = (ULONG_PTR)module;
        event->result = (ULONG_PTR)module;
        event->error = FAILED_ERROR(module != NULL, error);
        event->t[0] = KeepNarrow(path, LONGEST_TEXT);
    }
    SetLastError(error);
    return module;
}

typedef HMODULE(WINAPI* GetModuleHandleAFunction)(LPCSTR);
static HMODULE WINAPI WatchGetModuleHandleA(LPCSTR name) {
    HMODULE module = REAL(CallGetModuleHandleA, GetModuleHandleAFunction)(name);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetModuleHandleA);
    if (event != NULL) {
        event->handle = (ULONG_PTR)module;
        event->result = (ULONG_PTR)module;
        event->error = FAILED_ERROR(module != NULL, error);
        event->t[0] = KeepNarrow(name, LONGEST_TEXT);
    }
    SetLastError(error);
    return module;
}

static HRESULT WINAPI WatchSHGetFolderPathA(HWND, int, HANDLE, DWORD, LPSTR);
static BOOL WINAPI WatchIsWow64Process(HANDLE, BOOL*);
static BOOL WINAPI WatchIsWow64Process2(HANDLE, USHORT*, USHORT*);
static LONG WINAPI WatchGetPackagesByPackageFamily(const WCHAR*, UINT32*, WCHAR**, UINT32*, WCHAR*);

/* What the module looks up at run time and is given a recorder for. */
static const struct {
    const char* name;
    enum TrailCall call;
    void* recorder;
} kLookedUp[] = {
    {"SHGetFolderPathA", CallSHGetFolderPathA, (void*)WatchSHGetFolderPathA},
    {"IsWow64Process", CallIsWow64Process, (void*)WatchIsWow64Process},
    {"IsWow64Process2", CallIsWow64Process2, (void*)WatchIsWow64Process2},
    {"GetPackagesByPackageFamily", CallGetPackagesByPackageFamily,
     (void*)WatchGetPackagesByPackageFamily},
};
#define LOOKED_UP_COUNT (sizeof kLookedUp / sizeof kLookedUp[0])

typedef FARPROC(WINAPI* GetProcAddressFunction)(HMODULE, LPCSTR);
static FARPROC WINAPI WatchGetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC found = REAL(CallGetProcAddress, GetProcAddressFunction)(module, name);
    DWORD error = GetLastError();
    FARPROC given = found;
    int byName = ((ULONG_PTR)name >> 16) != 0;
    int watched = 0;
    for (DWORD i = 0; i < LOOKED_UP_COUNT && found != NULL && byName; ++i) {
        if (TextEquals(name, kLookedUp[i].name)) {
            gReal[kLookedUp[i].call] = (void*)found;
            given = (FARPROC)kLookedUp[i].recorder;
            watched = 1;
        }
    }
    TrailEvent* event = NewEvent(CallGetProcAddress);
    if (event != NULL) {
        event->of = GivenBy((ULONG_PTR)module, CallLoadLibraryA, CallGetModuleHandleA);
        event->handle = (ULONG_PTR)module;
        event->result = found != NULL;
        event->error = FAILED_ERROR(found != NULL, error);
        if (byName) {
            event->t[0] = KeepNarrow(name, LONGEST_TEXT);
        } else {
            event->n[0] = (DWORD)(ULONG_PTR)name;
        }
        event->n[1] = (DWORD)watched;
    }
    SetLastError(error);
    return given;
}

typedef BOOL(WINAPI* FreeLibraryFunction)(HMODULE);
static BOOL WINAPI WatchFreeLibrary(HMODULE module) {
    /* Which load gave it is known only while it is loaded: before the call. */
    DWORD of = GivenBy((ULONG_PTR)module, CallLoadLibraryA, CallGetModuleHandleA);
    BOOL ok = REAL(CallFreeLibrary, FreeLibraryFunction)(module);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallFreeLibrary);
    if (event != NULL) {
        event->of = of;
        event->handle = (ULONG_PTR)module;
        event->result = (ULONG_PTR)ok;
        event->error = FAILED_ERROR(ok, error);
    }
    SetLastError(error);
    return ok;
}

typedef HRESULT(WINAPI* SHGetFolderPathAFunction)(HWND, int, HANDLE, DWORD, LPSTR);
static HRESULT WINAPI WatchSHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags,
                                            LPSTR path) {
    HRESULT result =
        REAL(CallSHGetFolderPathA, SHGetFolderPathAFunction)(owner, folder, token, flags, path);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallSHGetFolderPathA);
    if (event != NULL) {
        event->result = (ULONG_PTR)(DWORD)result;
        event->n[0] = (DWORD)folder;
        event->n[1] = flags;
        if (result >= 0) event->t[0] = KeepNarrow(path, MAX_PATH);
    }
    SetLastError(error);
    return result;
}

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, BOOL*);
static BOOL WINAPI WatchIsWow64Process(HANDLE process, BOOL* wow64) {
    BOOL ok = REAL(CallIsWow64Process, IsWow64ProcessFunction)(process, wow64);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallIsWow64Process);
    if (event != NULL) {
        event->result = (ULONG_PTR)ok;
        event->error = FAILED_ERROR(ok, error);
        if (ok && wow64 != NULL) event->n[0] = (DWORD)*wow64;
    }
    SetLastError(error);
    return ok;
}

typedef BOOL(WINAPI* IsWow64Process2Function)(HANDLE, USHORT*, USHORT*);
static BOOL WINAPI WatchIsWow64Process2(HANDLE process, USHORT* processMachine,
                                        USHORT* nativeMachine) {
    BOOL ok =
        REAL(CallIsWow64Process2, IsWow64Process2Function)(process, processMachine, nativeMachine);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallIsWow64Process2);
    if (event != NULL) {
        event->result = (ULONG_PTR)ok;
        event->error = FAILED_ERROR(ok, error);
        if (ok && processMachine != NULL) event->n[0] = *processMachine;
        if (ok && nativeMachine != NULL) event->n[1] = *nativeMachine;
    }
    SetLastError(error);
    return ok;
}

/* The units of the name at `name` up to its zero unit, when it lies in the `units` units at
   `buffer` and ends there; 0xFFFFFFFF when not. */
static DWORD NameInBuffer(const WCHAR* name, const WCHAR* buffer, DWORD units) {
    ULONG_PTR offset = (ULONG_PTR)name - (ULONG_PTR)buffer;
    if (name == NULL || offset >= units * sizeof(WCHAR) || offset % sizeof(WCHAR) != 0) {
        return 0xFFFFFFFF;
    }
    for (DWORD at = (DWORD)(offset / sizeof(WCHAR)), length = 0; at < units; ++at, ++length) {
        if (buffer[at] == 0) return length;
    }
    return 0xFFFFFFFF;
}

/* The names that lie and end inside the buffer, one after another with their zero units. */
static void KeepNames(TrailEvent* event, WCHAR* const* names, DWORD count, const WCHAR* buffer,
                      DWORD units) {
    DWORD total = 0;
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = NameInBuffer(names[i], buffer, units);
        if (length == 0xFFFFFFFF) {
            ++event->n[6];
        } else {
            total += length + 1;
            ++event->n[5];
        }
    }
    DWORD at = PoolRoom(gTrail, 2 * total);
    if (at == 0xFFFFFFFF) {
        gTrail->cutShort = 1;
        return;
    }
    WCHAR* kept = (WCHAR*)(void*)(gTrail->pool + at);
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = NameInBuffer(names[i], buffer, units);
        if (length == 0xFFFFFFFF) continue;
        CopyBytes((char*)kept, (const char*)names[i], 2 * (length + 1));
        kept += length + 1;
    }
    event->t[1].at = at;
    event->t[1].length = total;
    event->t[1].wide = 1;
    event->t[1].present = 1;
}

typedef LONG(WINAPI* GetPackagesByPackageFamilyFunction)(const WCHAR*, UINT32*, WCHAR**, UINT32*,
                                                         WCHAR*);
static LONG WINAPI WatchGetPackagesByPackageFamily(const WCHAR* family, UINT32* count,
                                                   WCHAR** names, UINT32* units, WCHAR* buffer) {
    DWORD countOffered = count != NULL ? *count : 0;
    DWORD unitsOffered = units != NULL ? *units : 0;
    LONG result = REAL(CallGetPackagesByPackageFamily, GetPackagesByPackageFamilyFunction)(
        family, count, names, units, buffer);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetPackagesByPackageFamily);
    if (event != NULL) {
        event->result = (ULONG_PTR)(DWORD)result;
        event->error = (DWORD)result;
        event->n[0] = countOffered;
        event->n[1] = unitsOffered;
        event->n[2] = count != NULL ? *count : 0;
        event->n[3] = units != NULL ? *units : 0;
        event->n[4] = names != NULL && buffer != NULL;
        event->t[0] = KeepWide(family, 256);
        if (result == ERROR_SUCCESS && event->n[4]) {
            /* The names the call could have written: as many as offered, in the units offered. */
            DWORD listed = event->n[2] < countOffered ? event->n[2] : countOffered;
            KeepNames(event, names, listed, buffer, unitsOffered);
        }
    }
    SetLastError(error);
    return result;
}

typedef UINT(WINAPI* GetPrivateProfileIntAFunction)(LPCSTR, LPCSTR, INT, LPCSTR);
static UINT WINAPI WatchGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback,
                                              LPCSTR file) {
    UINT value = REAL(CallGetPrivateProfileIntA, GetPrivateProfileIntAFunction)(section, key,
                                                                                fallback, file);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetPrivateProfileIntA);
    if (event != NULL) {
        event->result = value;
        event->n[0] = (DWORD)fallback;
        event->t[0] = KeepNarrow(section, LONGEST_TEXT);
        event->t[1] = KeepNarrow(key, LONGEST_TEXT);
        event->t[2] = KeepNarrow(file, LONGEST_TEXT);
    }
    SetLastError(error);
    return value;
}

typedef DWORD(WINAPI* GetPrivateProfileStringAFunction)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD,
                                                        LPCSTR);
static DWORD WINAPI WatchGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback,
                                                  LPSTR buffer, DWORD size, LPCSTR file) {
    DWORD copied = REAL(CallGetPrivateProfileStringA, GetPrivateProfileStringAFunction)(
        section, key, fallback, buffer, size, file);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetPrivateProfileStringA);
    if (event != NULL) {
        event->result = copied;
        event->n[0] = size;
        event->t[0] = KeepNarrow(section, LONGEST_TEXT);
        event->t[1] = KeepNarrow(key, LONGEST_TEXT);
        event->t[2] = KeepNarrow(file, LONGEST_TEXT);
        if (buffer != NULL && size != 0) {
            event->t[3] = KeepText(gTrail, buffer, copied < size ? copied : size - 1, 0);
        }
    }
    SetLastError(error);
    return copied;
}

static void RecordOpen(enum TrailCall call, TrailText path, HANDLE file, DWORD error, DWORD access,
                       DWORD sharing, DWORD disposition, DWORD attributes) {
    TrailEvent* event = NewEvent(call);
    if (event == NULL) return;
    event->handle = (ULONG_PTR)file;
    event->result = (ULONG_PTR)file;
    event->error = FAILED_ERROR(file != INVALID_HANDLE_VALUE, error);
    event->n[0] = access;
    event->n[1] = sharing;
    event->n[2] = disposition;
    event->n[3] = attributes;
    event->t[0] = path;
    if (file != INVALID_HANDLE_VALUE) Opened(file, gTrail->count);
}

typedef HANDLE(WINAPI* CreateFileAFunction)(LPCSTR, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD,
                                            DWORD, HANDLE);
static HANDLE WINAPI WatchCreateFileA(LPCSTR path, DWORD access, DWORD sharing,
                                      SECURITY_ATTRIBUTES* security, DWORD disposition,
                                      DWORD attributes, HANDLE templateFile) {
    HANDLE file = REAL(CallCreateFileA, CreateFileAFunction)(path, access, sharing, security,
                                                             disposition, attributes, templateFile);
    DWORD error = GetLastError();
    RecordOpen(CallCreateFileA, KeepNarrow(path, LONGEST_TEXT), file, error, access, sharing,
               disposition, attributes);
    SetLastError(error);
    return file;
}

typedef HANDLE(WINAPI* CreateFileWFunction)(LPCWSTR, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD,
                                            DWORD, HANDLE);
static HANDLE WINAPI WatchCreateFileW(LPCWSTR path, DWORD access, DWORD sharing,
                                      SECURITY_ATTRIBUTES* security, DWORD disposition,
                                      DWORD attributes, HANDLE templateFile) {
    HANDLE file = REAL(CallCreateFileW, CreateFileWFunction)(path, access, sharing, security,
                                                             disposition, attributes, templateFile);
    DWORD error = GetLastError();
    RecordOpen(CallCreateFileW, KeepWide(path, LONGEST_TEXT), file, error, access, sharing,
               disposition, attributes);
    SetLastError(error);
    return file;
}

static DWORD FileOpener(HANDLE file) {
    FileRead* open = FileOf(file);
    return open != NULL ? open->opener : 0;
}

typedef DWORD(WINAPI* GetFileSizeFunction)(HANDLE, DWORD*);
static DWORD WINAPI WatchGetFileSize(HANDLE file, DWORD* high) {
    DWORD size = REAL(CallGetFileSize, GetFileSizeFunction)(file, high);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallGetFileSize);
    if (event != NULL) {
        event->of = FileOpener(file);
        event->handle = (ULONG_PTR)file;
        event->result = size;
        event->error = FAILED_ERROR(size != 0xFFFFFFFF || error == NO_ERROR, error);
        if (high != NULL) {
            event->n[0] = *high;
            event->n[1] = 1;
        }
    }
    SetLastError(error);
    return size;
}

typedef BOOL(WINAPI* ReadFileFunction)(HANDLE, LPVOID, DWORD, DWORD*, OVERLAPPED*);
static BOOL WINAPI WatchReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read,
                                 OVERLAPPED* overlapped) {
    BOOL ok = REAL(CallReadFile, ReadFileFunction)(file, buffer, toRead, read, overlapped);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallReadFile);
    if (event != NULL) {
        FileRead* open = FileOf(file);
        DWORD count = read != NULL ? *read : 0;
        event->of = open != NULL ? open->opener : 0;
        event->handle = (ULONG_PTR)file;
        event->result = (ULONG_PTR)ok;
        event->error = FAILED_ERROR(ok, error);
        event->n[0] = toRead;
        event->n[1] = count;
        if (open != NULL && buffer != NULL && count <= toRead && overlapped == NULL) {
            event->n[2] = open->position;
            SearchRead(open, (const char*)buffer, count);
            event->n[3] = (DWORD)open->found;
            event->n[4] = open->foundAt;
            event->n[5] = open->found && open->zeroSeen && open->zeroAt < open->foundAt;
            event->n[6] = open->zeroAt;
        }
    }
    SetLastError(error);
    return ok;
}

typedef BOOL(WINAPI* CloseHandleFunction)(HANDLE);
static BOOL WINAPI WatchCloseHandle(HANDLE handle) {
    FileRead* open = FileOf(handle);
    BOOL ok = REAL(CallCloseHandle, CloseHandleFunction)(handle);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallCloseHandle);
    if (event != NULL) {
        event->of = open != NULL ? open->opener : 0;
        event->handle = (ULONG_PTR)handle;
        event->result = (ULONG_PTR)ok;
        event->error = FAILED_ERROR(ok, error);
    }
    if (open != NULL) ClearOpenFile(open);
    SetLastError(error);
    return ok;
}

/* A converted text's units or bytes, without the terminator a length of -1 brought. */
static DWORD WithoutTerminator(int length, int result, const void* text, int wide) {
    if (result <= 0) return 0;
    DWORD count = (DWORD)result;
    if (length == -1) {
        int ended =
            wide ? ((const WCHAR*)text)[count - 1] == 0 : ((const char*)text)[count - 1] == 0;
        if (ended) --count;
    }
    return count;
}

typedef int(WINAPI* MultiByteToWideCharFunction)(UINT, DWORD, LPCSTR, int, LPWSTR, int);
static int WINAPI WatchMultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length,
                                           LPWSTR wide, int wideLength) {
    int units = REAL(CallMultiByteToWideChar, MultiByteToWideCharFunction)(
        codePage, flags, text, length, wide, wideLength);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallMultiByteToWideChar);
    if (event != NULL) {
        event->result = (ULONG_PTR)(DWORD)units;
        event->error = FAILED_ERROR(units != 0, error);
        event->n[0] = codePage;
        event->n[1] = flags;
        event->t[0] =
            length < 0 ? KeepNarrow(text, LONGEST_TEXT) : KeepText(gTrail, text, (DWORD)length, 0);
        if (wide != NULL && wideLength > 0) {
            event->t[1] = KeepText(gTrail, wide, WithoutTerminator(length, units, wide, 1), 1);
        }
    }
    SetLastError(error);
    return units;
}

typedef int(WINAPI* WideCharToMultiByteFunction)(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR,
                                                 BOOL*);
static int WINAPI WatchWideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                                           LPSTR text, int length, LPCSTR defaultChar,
                                           BOOL* usedDefault) {
    int bytes = REAL(CallWideCharToMultiByte, WideCharToMultiByteFunction)(
        codePage, flags, wide, wideLength, text, length, defaultChar, usedDefault);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallWideCharToMultiByte);
    if (event != NULL) {
        event->result = (ULONG_PTR)(DWORD)bytes;
        event->error = FAILED_ERROR(bytes != 0, error);
        event->n[0] = codePage;
        event->n[1] = flags;
        if (usedDefault != NULL) {
            event->n[2] = *usedDefault != FALSE;
            event->n[3] = 1;
        }
        event->t[0] = wideLength < 0 ? KeepWide(wide, LONGEST_TEXT)
                                     : KeepText(gTrail, wide, (DWORD)wideLength, 1);
        if (text != NULL && length > 0) {
            event->t[1] = KeepText(gTrail, text, WithoutTerminator(wideLength, bytes, text, 0), 0);
        }
    }
    SetLastError(error);
    return bytes;
}

/* The predefined keys as the system's headers make them, widened with their sign. */
static DWORD PredefinedKey(HKEY key) {
    LONG_PTR value = (LONG_PTR)key;
    return value >= (LONG_PTR)(LONG)0x80000000 && value <= (LONG_PTR)(LONG)0x800000FF ? (DWORD)value
                                                                                      : 0;
}

typedef LONG(WINAPI* RegOpenKeyExAFunction)(HKEY, LPCSTR, DWORD, REGSAM, HKEY*);
static LONG WINAPI WatchRegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options, REGSAM access,
                                      HKEY* opened) {
    LONG result =
        REAL(CallRegOpenKeyExA, RegOpenKeyExAFunction)(hive, subKey, options, access, opened);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallRegOpenKeyExA);
    if (event != NULL) {
        event->n[0] = PredefinedKey(hive);
        if (event->n[0] == 0) {
            event->of = GivenBy((ULONG_PTR)hive, CallRegOpenKeyExA, CallRegOpenKeyExA);
        }
        event->n[1] = access;
        event->result = (ULONG_PTR)(DWORD)result;
        event->error = (DWORD)result;
        event->handle = result == ERROR_SUCCESS && opened != NULL ? (ULONG_PTR)*opened : 0;
        event->t[0] = KeepNarrow(subKey, LONGEST_TEXT);
    }
    SetLastError(error);
    return result;
}

/* The open that gave `key` and is not yet closed. */
static DWORD KeyOpener(HKEY key) {
    for (DWORD i = gTrail->count; i != 0; --i) {
        const TrailEvent* event = &gTrail->events[i - 1];
        if (event->handle != (ULONG_PTR)key) continue;
        if (event->call == CallRegCloseKey) return 0;
        if (event->call == CallRegOpenKeyExA) return i;
    }
    return 0;
}

typedef LONG(WINAPI* RegQueryValueExAFunction)(HKEY, LPCSTR, DWORD*, DWORD*, BYTE*, DWORD*);
static LONG WINAPI WatchRegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type,
                                         BYTE* data, DWORD* size) {
    DWORD offered = size != NULL ? *size : 0;
    LONG result =
        REAL(CallRegQueryValueExA, RegQueryValueExAFunction)(key, name, reserved, type, data, size);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallRegQueryValueExA);
    if (event != NULL) {
        event->of = KeyOpener(key);
        event->handle = (ULONG_PTR)key;
        event->result = (ULONG_PTR)(DWORD)result;
        event->error = (DWORD)result;
        event->n[0] = offered;
        event->n[1] = size != NULL ? *size : 0;
        if (type != NULL) {
            event->n[2] = *type;
            event->n[3] = 1;
        }
        event->t[0] = KeepNarrow(name != NULL ? name : "", LONGEST_TEXT);
        if (result == ERROR_SUCCESS && data != NULL && size != NULL) {
            DWORD got = *size < offered ? *size : offered;
            event->t[1] = KeepNarrow((const char*)data, got);
        }
    }
    SetLastError(error);
    return result;
}

typedef LONG(WINAPI* RegCloseKeyFunction)(HKEY);
static LONG WINAPI WatchRegCloseKey(HKEY key) {
    DWORD of = KeyOpener(key);
    LONG result = REAL(CallRegCloseKey, RegCloseKeyFunction)(key);
    DWORD error = GetLastError();
    TrailEvent* event = NewEvent(CallRegCloseKey);
    if (event != NULL) {
        event->of = of;
        event->handle = (ULONG_PTR)key;
        event->result = (ULONG_PTR)(DWORD)result;
        event->error = (DWORD)result;
    }
    SetLastError(error);
    return result;
}

/* ---------------------------------------------------------------------------------------------
 * The import table */

static const struct {
    const char* dll;
    const char* name;
    enum TrailCall call;
    void* recorder;
} kImported[] = {
    {"kernel32.dll", "GetVersionExA", CallGetVersionExA, (void*)WatchGetVersionExA},
    {"kernel32.dll", "GetVersion", CallGetVersion, (void*)WatchGetVersion},
    {"kernel32.dll", "GetSystemDirectoryA", CallGetSystemDirectoryA,
     (void*)WatchGetSystemDirectoryA},
    {"kernel32.dll", "LoadLibraryA", CallLoadLibraryA, (void*)WatchLoadLibraryA},
    {"kernel32.dll", "GetModuleHandleA", CallGetModuleHandleA, (void*)WatchGetModuleHandleA},
    {"kernel32.dll", "GetProcAddress", CallGetProcAddress, (void*)WatchGetProcAddress},
    {"kernel32.dll", "FreeLibrary", CallFreeLibrary, (void*)WatchFreeLibrary},
    {"kernel32.dll", "GetPrivateProfileIntA", CallGetPrivateProfileIntA,
     (void*)WatchGetPrivateProfileIntA},
    {"kernel32.dll", "GetPrivateProfileStringA", CallGetPrivateProfileStringA,
     (void*)WatchGetPrivateProfileStringA},
    {"kernel32.dll", "CreateFileA", CallCreateFileA, (void*)WatchCreateFileA},
    {"kernel32.dll", "CreateFileW", CallCreateFileW, (void*)WatchCreateFileW},
    {"kernel32.dll", "GetFileSize", CallGetFileSize, (void*)WatchGetFileSize},
    {"kernel32.dll", "ReadFile", CallReadFile, (void*)WatchReadFile},
    {"kernel32.dll", "CloseHandle", CallCloseHandle, (void*)WatchCloseHandle},
    {"kernel32.dll", "MultiByteToWideChar", CallMultiByteToWideChar,
     (void*)WatchMultiByteToWideChar},
    {"kernel32.dll", "WideCharToMultiByte", CallWideCharToMultiByte,
     (void*)WatchWideCharToMultiByte},
    {"advapi32.dll", "RegOpenKeyExA", CallRegOpenKeyExA, (void*)WatchRegOpenKeyExA},
    {"advapi32.dll", "RegQueryValueExA", CallRegQueryValueExA, (void*)WatchRegQueryValueExA},
    {"advapi32.dll", "RegCloseKey", CallRegCloseKey, (void*)WatchRegCloseKey},
};
#define IMPORTED_COUNT (sizeof kImported / sizeof kImported[0])

/* Imports the trail passes over: the module's memory, and its loader notice. */
static const char* const kPassedOver[] = {"GetProcessHeap", "HeapAlloc", "HeapFree",
                                          "DisableThreadLibraryCalls"};
#define PASSED_OVER_COUNT (sizeof kPassedOver / sizeof kPassedOver[0])

/* The entries pointed at recorders, and what they held. */
#define MOST_PATCHED 64
static struct {
    void** entry;
    void* original;
} gPatched[MOST_PATCHED];
static DWORD gPatchedCount;

static int SetEntry(void** entry, void* target) {
    DWORD protection = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return 0;
    *entry = target;
    VirtualProtect(entry, sizeof *entry, protection, &protection);
    return 1;
}

static void Patch(void** entry, enum TrailCall call, void* recorder) {
    if (gPatchedCount == MOST_PATCHED) return;
    void* original = *entry;
    if (!SetEntry(entry, recorder)) return;
    gPatched[gPatchedCount].entry = entry;
    gPatched[gPatchedCount].original = original;
    ++gPatchedCount;
    gReal[call] = original;
    ++gTrail->watchedEntries;
}

/* "DLL!name", or "DLL!#ordinal", as a text of the trail's. */
static void NoteUnwatched(const char* dll, const char* name, DWORD ordinal) {
    Trail* trail = gTrail;
    if (trail->unwatchedCount == sizeof trail->unwatched / sizeof trail->unwatched[0]) return;
    char text[300];
    DWORD length = 0;
    for (const char* at = dll; *at != '\0' && length < 100; ++at) text[length++] = *at;
    text[length++] = '!';
    if (name != NULL) {
        for (const char* at = name; *at != '\0' && length < sizeof text; ++at) {
            text[length++] = *at;
        }
    } else {
        char number[12];
        text[length++] = '#';
        for (const char* at = DecimalText(number, ordinal, 0); *at != '\0'; ++at) {
            text[length++] = *at;
        }
    }
    trail->unwatched[trail->unwatchedCount++] = KeepText(trail, text, length, 0);
}

static int IsPassedOver(const char* name) {
    for (DWORD i = 0; i < PASSED_OVER_COUNT; ++i) {
        if (TextEquals(name, kPassedOver[i])) return 1;
    }
    return 0;
}

/* Every entry of the import table that names a watched function: pointed at its recorder. */
static void PatchImports(HMODULE module) {
    BYTE* base = (BYTE*)module;
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
        return;
    }
    const IMAGE_DATA_DIRECTORY* imports =
        &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports->VirtualAddress == 0) return;
    for (const IMAGE_IMPORT_DESCRIPTOR* dll =
             (const IMAGE_IMPORT_DESCRIPTOR*)(base + imports->VirtualAddress);
         dll->Name != 0; ++dll) {
        const char* dllName = (const char*)(base + dll->Name);
        /* Without the names' list the entries can't be told apart: the module is watched only
           through the entries that have names. */
        if (dll->OriginalFirstThunk == 0) {
            NoteUnwatched(dllName, "(entries without names)", 0);
            continue;
        }
        const IMAGE_THUNK_DATA* names = (const IMAGE_THUNK_DATA*)(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA* entries = (IMAGE_THUNK_DATA*)(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                NoteUnwatched(dllName, NULL, (DWORD)IMAGE_ORDINAL(names->u1.Ordinal));
                continue;
            }
            const char* name =
                (const char*)((const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
            int known = 0;
            for (DWORD i = 0; i < IMPORTED_COUNT && !known; ++i) {
                if (TextEqualsFolded(dllName, kImported[i].dll) &&
                    TextEquals(name, kImported[i].name)) {
                    Patch((void**)&entries->u1.Function, kImported[i].call, kImported[i].recorder);
                    known = 1;
                }
            }
            if (!known && !IsPassedOver(name)) NoteUnwatched(dllName, name, 0);
        }
    }
}

static void RestoreImports(void) {
    while (gPatchedCount != 0) {
        --gPatchedCount;
        SetEntry(gPatched[gPatchedCount].entry, gPatched[gPatchedCount].original);
    }
}

int RecordOneCall(HMODULE module, OstrellCompatibilityCheckFn check, CompatibilityFlags* flags,
                  Trail* trail) {
    gTrail = trail;
    for (DWORD i = 0; i < OPEN_FILES; ++i) ClearOpenFile(&gFiles[i]);
    for (DWORD i = 0; i < TrailCallCount; ++i) gReal[i] = NULL;
    PatchImports(module);
    int result = check(flags);
    RestoreImports();
    gTrail = NULL;
    return result;
}
