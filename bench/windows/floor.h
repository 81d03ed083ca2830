// The floor the export is measured against: the Windows calls one call of
// OstrellCompatibilityCheck makes, with the same arguments, in the same order, taking the same
// turns on what the calls answer, made directly by plain code. What it leaves out is the
// module's own work between the calls: reading the version number and searching the cache for
// the identifier (and the module's zero-filling and copying, which it does in its own loops).
//
// The steps, as the module takes them:
//   GetVersionExA (the extended record, 156 bytes)
//   the browser's rows of the table of registry reads (tests/common/registry_reads.h), in order
//     until one answers: each RegOpenKeyExA with KEY_READ and the row's view flag,
//     RegQueryValueExA into 256 zeroed bytes, type not asked for, RegCloseKey; before a row in
//     the 64-bit view the WoW64 question: GetModuleHandleA "kernel32.dll", GetProcAddress
//     "IsWow64Process2", and only when there is none "IsWow64Process", and the call found about
//     this process (the pseudo-handle as it is, no GetCurrentProcess); the row is read only
//     under WoW64. The 64-bit module opens the 32-bit view with KEY_READ | KEY_WOW64_32KEY, its
//     own 64-bit view with KEY_READ alone, and asks no WoW64 question.
//   only when registered:
//   the product key's rows the same way; an answer there ends the call
//   GetSystemDirectoryA into 260 zeroed bytes; HeapAlloc(0, 256) for "<system>\shell32.dll";
//     LoadLibraryA of it; GetProcAddress "SHGetFolderPathA"; the call with CSIDL_APPDATA and
//     SHGFP_TYPE_CURRENT into 260 zeroed bytes; FreeLibrary; HeapFree of the path
//   HeapAlloc(0, 256) for "<appdata>\Mozilla\Firefox\profiles.ini"
//   GetPrivateProfileIntA "Profile0".."Profile19" "Default" 0 until one reads non-zero
//   GetPrivateProfileStringA "Path" "" into 260 zeroed bytes
//   HeapAlloc(0, 256) for the profile folder; HeapFree of the profile list path
//   CreateFileA GENERIC_READ FILE_SHARE_READ OPEN_EXISTING FILE_ATTRIBUTE_NORMAL; GetFileSize;
//     for 1 to 262,143 bytes HeapAlloc(HEAP_ZERO_MEMORY, size + 1), one ReadFile of `size`
//     bytes, HeapFree; CloseHandle; HeapFree of the cache path
//
// Every text the module joins fits its first 256-byte block on the machines the bench makes,
// so each is one HeapAlloc of 256 bytes here too; a longer one stops the floor (Outcome::fits).
// A test keeps it so (BenchFloorMatchesTheModule, floor_check.cpp): under WINEDEBUG=+relay, one
// call of the export and one of FloorCalls() on each of its machines must make the same calls of
// KERNEL32, ADVAPI32, ntdll and SHELL32 with the same arguments. A change to the module's calls
// is a change here too.
#pragma once

#include <windows.h>
#include <shlobj.h>  // CSIDL_APPDATA, SHGFP_TYPE_CURRENT

#include "registry_reads.h"

namespace bench {

// Where each step's time goes, for the breakdown; the plain floor marks nothing.
enum class Step {
    kVersion,
    kRegistry,
    kWow64,
    kSystemFolder,
    kShellLoad,
    kShellLookup,
    kShellCall,
    kShellFree,
    kProfileInt,
    kProfileString,
    kFileOpen,
    kFileSize,
    kFileRead,
    kFileClose,
    kHeapAlloc,
    kHeapZeroAlloc,
    kHeapFree,
    kCount
};

struct NoMarks {
    void operator()(Step) {}
};

// Which way the floor went, so the bench can check it took the module's road.
struct Outcome {
    bool fits = true;  // every joined text fit in 256 bytes
    bool registered = false;
    bool productId = false;   // a non-empty id: the call ended there
    int defaultSection = -1;  // the section whose Path was read; -1: none asked
    DWORD cacheRead = 0;      // bytes ReadFile placed
};

namespace floor_detail {

// A joined text in one 256-byte block, as the module's first allocation holds it.
class Text {
public:
    static constexpr DWORD kCapacity = 256;

    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    bool Allocate() {
        bytes_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kCapacity));
        if (bytes_ != nullptr) bytes_[0] = '\0';
        return bytes_ != nullptr;
    }
    void Free() {
        if (bytes_ != nullptr) HeapFree(GetProcessHeap(), 0, bytes_);
        bytes_ = nullptr;
    }
    bool Append(const char* text, DWORD length) {
        if (length_ + length + 1 > kCapacity) return false;
        for (DWORD i = 0; i < length; ++i) bytes_[length_ + i] = text[i];
        length_ += length;
        bytes_[length_] = '\0';
        return true;
    }
    // A literal, by its known length: a length call would be one the module doesn't make.
    template <DWORD N>
    bool Append(const char (&text)[N]) {
        return Append(text, N - 1);
    }
    const char* Get() const { return bytes_; }
    DWORD Length() const { return length_; }

private:
    char* bytes_ = nullptr;
    DWORD length_ = 0;
};

// "Profile<index>" into a zeroed buffer, by hand: a formatting call would be one the module
// doesn't make.
inline void SectionName(int index, char (&section)[256]) {
    for (char& c : section) c = 0;
    const char prefix[] = "Profile";
    DWORD at = 0;
    for (; prefix[at] != '\0'; ++at) section[at] = prefix[at];
    if (index >= 10) section[at++] = static_cast<char>('0' + index / 10);
    section[at] = static_cast<char>('0' + index % 10);
}

inline DWORD BoundedLength(const char* text, DWORD size) {
    DWORD length = 0;
    while (length < size && text[length] != '\0') ++length;
    return length;
}

// RegOpenKeyExA, RegQueryValueExA into 256 zeroed bytes, RegCloseKey; true when the query
// succeeded.
template <class Marks>
bool ReadValue(HKEY hive, const char* subKey, const char* name, BYTE (&value)[256], Marks& mark,
               REGSAM view = 0) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(hive, subKey, 0, KEY_READ | view, &key);
    mark(Step::kRegistry);
    if (opened != ERROR_SUCCESS) return false;
    for (BYTE& b : value) b = 0;
    DWORD size = sizeof value;
    const LONG queried = RegQueryValueExA(key, name, nullptr, nullptr, value, &size);
    mark(Step::kRegistry);
    RegCloseKey(key);
    mark(Step::kRegistry);
    return queried == ERROR_SUCCESS;
}

#if defined(_WIN64)
constexpr REGSAM kThirtyTwoBitView = KEY_WOW64_32KEY;
constexpr REGSAM kSixtyFourBitView = 0;
#else
constexpr REGSAM kThirtyTwoBitView = 0;
constexpr REGSAM kSixtyFourBitView = KEY_WOW64_64KEY;
#endif

// Whether this is a 64-bit Windows: always in a 64-bit process; in a 32-bit one whether
// IsWow64Process2, looked up in the loaded KERNEL32, names a WoW64 machine, or where it is
// missing whether IsWow64Process says TRUE about this process.
template <class Marks>
bool SixtyFourBitWindows(Marks& mark) {
#if defined(_WIN64)
    (void)mark;
    return true;
#else
    using Query2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    using Query = BOOL(WINAPI*)(HANDLE, BOOL*);
    // What GetCurrentProcess returns, passed as it is, as the module passes it.
    const HANDLE self = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    bool yes = false;
    if (kernel != nullptr) {
        const auto query2 = reinterpret_cast<Query2>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")));
        if (query2 != nullptr) {
            USHORT process = 0, native = 0;
            yes = query2(self, &process, &native) && process != 0;
        } else {
            const auto query = reinterpret_cast<Query>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
            BOOL wow64 = FALSE;
            yes = query != nullptr && query(self, &wow64) && wow64;
        }
    }
    mark(Step::kWow64);
    return yes;
#endif
}

constexpr REGSAM ViewFlag(contract::ReadView view) {
    return view == contract::ReadView::ThirtyTwoBit   ? kThirtyTwoBitView
           : view == contract::ReadView::SixtyFourBit ? kSixtyFourBitView
                                                      : 0;
}

// A question's rows in order until one answers; a row in the 64-bit view only on a 64-bit
// Windows, asked right before it.
template <class Marks, size_t N>
bool Ask(const contract::RegistryRead (&rows)[N], Marks& mark) {
    for (const contract::RegistryRead& row : rows) {
        if (row.view == contract::ReadView::SixtyFourBit && !SixtyFourBitWindows(mark)) continue;
        const HKEY hive =
            row.hive == contract::ReadHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        BYTE value[256];
        if (ReadValue(hive, row.key, row.value, value, mark, ViewFlag(row.view)) &&
            (row.accept == contract::Accept::AnyValue || value[0] != 0)) {
            return true;
        }
    }
    return false;
}

// From the product key on, for a registered Firefox.
template <class Marks>
void ExtensionCalls(Outcome& outcome, Marks& mark) {
    if (Ask(contract::kProductReads, mark)) {
        outcome.productId = true;
        return;
    }

    char folder[MAX_PATH] = {};
    char systemFolder[MAX_PATH] = {};
    const UINT systemLength = GetSystemDirectoryA(systemFolder, MAX_PATH);
    mark(Step::kSystemFolder);
    if (systemLength == 0 || systemLength >= MAX_PATH) return;
    Text shellPath;
    const bool allocated = shellPath.Allocate();
    mark(Step::kHeapAlloc);
    if (!allocated) return;
    HRESULT shellResult = E_FAIL;
    if (shellPath.Append(systemFolder, systemLength) && shellPath.Append("\\shell32.dll")) {
        HMODULE shell = LoadLibraryA(shellPath.Get());
        mark(Step::kShellLoad);
        if (shell != nullptr) {
            const auto getFolderPath =
                reinterpret_cast<HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR)>(
                    reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathA")));
            mark(Step::kShellLookup);
            if (getFolderPath != nullptr) {
                shellResult =
                    getFolderPath(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
                mark(Step::kShellCall);
            }
            FreeLibrary(shell);
            mark(Step::kShellFree);
        }
    } else {
        outcome.fits = false;
    }
    shellPath.Free();
    mark(Step::kHeapFree);
    folder[MAX_PATH - 1] = '\0';
    if (shellResult < 0) return;

    Text profileList;
    const bool listAllocated = profileList.Allocate();
    mark(Step::kHeapAlloc);
    if (!listAllocated) return;
    const DWORD folderLength = BoundedLength(folder, MAX_PATH);
    bool fits =
        profileList.Append(folder, folderLength) &&
        (folderLength == 0 || folder[folderLength - 1] == '\\' || profileList.Append("\\")) &&
        profileList.Append("Mozilla\\Firefox");
    const DWORD dataDirLength = profileList.Length();
    fits = fits && profileList.Append("\\profiles.ini");
    if (!fits) {
        outcome.fits = false;
        profileList.Free();
        mark(Step::kHeapFree);
        return;
    }

    char section[256];
    int index = 0;
    for (; index < 20; ++index) {
        SectionName(index, section);
        const UINT isDefault = GetPrivateProfileIntA(section, "Default", 0, profileList.Get());
        mark(Step::kProfileInt);
        if (isDefault != 0) break;
    }
    if (index == 20) {
        index = 0;
        SectionName(0, section);
    }
    outcome.defaultSection = index;
    char path[MAX_PATH] = {};
    const DWORD copied =
        GetPrivateProfileStringA(section, "Path", "", path, MAX_PATH, profileList.Get());
    mark(Step::kProfileString);
    const DWORD pathLength = BoundedLength(path, MAX_PATH);
    if (copied == 0 || pathLength == 0) {
        profileList.Free();
        mark(Step::kHeapFree);
        return;
    }

    Text cachePath;
    const bool cacheAllocated = cachePath.Allocate();
    mark(Step::kHeapAlloc);
    fits = cacheAllocated && cachePath.Append(profileList.Get(), dataDirLength) &&
           cachePath.Append("\\") && cachePath.Append(path, pathLength);
    profileList.Free();
    mark(Step::kHeapFree);
    if (!cacheAllocated) return;
    if (!fits || !cachePath.Append("\\extensions.cache")) {
        outcome.fits = false;
        cachePath.Free();
        mark(Step::kHeapFree);
        return;
    }

    HANDLE file = CreateFileA(cachePath.Get(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    mark(Step::kFileOpen);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD size = GetFileSize(file, nullptr);
        mark(Step::kFileSize);
        if (size != 0 && size <= 0x40000 - 1) {
            void* buffer = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size + 1);
            mark(Step::kHeapZeroAlloc);
            if (buffer != nullptr) {
                DWORD read = 0;
                ReadFile(file, buffer, size, &read, nullptr);
                mark(Step::kFileRead);
                outcome.cacheRead = read;
                HeapFree(GetProcessHeap(), 0, buffer);
                mark(Step::kHeapFree);
            }
        }
        CloseHandle(file);
        mark(Step::kFileClose);
    }
    cachePath.Free();
    mark(Step::kHeapFree);
}

}  // namespace floor_detail

// One call's worth of the module's Windows calls.
template <class Marks = NoMarks>
Outcome FloorCalls(Marks&& mark = Marks()) {
    Outcome outcome;
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
    mark(Step::kVersion);

    outcome.registered = floor_detail::Ask(contract::kBrowserReads, mark);
    if (outcome.registered) floor_detail::ExtensionCalls(outcome, mark);
    return outcome;
}

}  // namespace bench
