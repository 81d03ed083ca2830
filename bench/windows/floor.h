// The floor the export is measured against: the Windows calls one call of
// OstrellCompatibilityCheck makes, with the same arguments, in the same order, taking the same
// turns on what the calls answer, made directly by plain code, and the fastest plain search of
// the bytes the calls read that the module's processor can run (IdentifierAt, floor_search.h,
// compiled for that processor). What it leaves out is the rest of the module's
// own work between the calls: reading the version number, the module's own search, its
// zero-filling and copying in its own loops.
//
// The steps, as the module takes them:
//   GetVersionExA (the extended record, 156 bytes)
//   the browser's rows of the table of registry reads (tests/common/registry_reads.h), Firefox's
//     key then Firefox ESR's, in order until one answers: each RegOpenKeyExA with KEY_READ and
//     the row's view flag, RegQueryValueExA into 256 zeroed bytes, type not asked for,
//     RegCloseKey. Right before the first row in the 64-bit view, and only then, the WoW64
//     question: GetModuleHandleA "kernel32.dll", GetProcAddress "IsWow64Process2", and only when
//     there is none "IsWow64Process", and the call found about this process (the pseudo-handle
//     as it is, no GetCurrentProcess); its answer holds for the question's later 64-bit rows,
//     which are read only under WoW64. The 64-bit module opens the 32-bit view with
//     KEY_READ | KEY_WOW64_32KEY, its own 64-bit view with KEY_READ alone, and asks no WoW64
//     question.
//   only when registered:
//   the product key's rows the same way, with a WoW64 question of their own; an answer there
//     ends the call
//   GetSystemDirectoryA into 260 zeroed bytes; HeapAlloc(0, 256) for "<system>\shell32.dll";
//     LoadLibraryA of it; GetProcAddress "SHGetFolderPathA"; the call with CSIDL_APPDATA and
//     SHGFP_TYPE_CURRENT into 260 zeroed bytes; FreeLibrary; HeapFree of the path
//   HeapAlloc(0, 256) for "<appdata>\Mozilla\Firefox\profiles.ini", kept to the end of the call
//   the legacy default: GetPrivateProfileIntA "Profile0".."Profile19" "Default" 0 until one
//     reads non-zero, GetPrivateProfileStringA "Path" "" into 260 zeroed bytes; when it has one,
//     HeapAlloc(0, 256) for the joined folder, its extensions.cache (below), then
//     GetPrivateProfileStringA "IsRelative"; when that reads exactly "0" HeapAlloc(0, 256) for
//     the Path as a folder of its own, then that folder into the set of folders looked in (its
//     HeapAlloc(0, 256) at the first), and the three signs in it; else the joined folder into the
//     set, its extensions.json and its package; HeapFree of the folders
//   the installations: the section names of profiles.ini, GetPrivateProfileStringA(NULL, NULL)
//     into HeapAlloc(HEAP_ZERO_MEMORY, 1 KiB), doubled (the new block taken, then the old one
//     freed) while the list fills it; for each "Install..." section its "Default", then
//     "Profile0", "Profile1", ... their "IsRelative", "Path" and "Name" until one's folder has
//     that descriptor (its folder text in a HeapAlloc(0, 256) at the first profile read whole);
//     a folder not looked in yet goes into the set and gets the three signs. Without any
//     "Install..." section, [General] "Version"; without one, HeapAlloc(0, 256) for
//     "<data dir>\installs.ini", its section names the same way, each one's "Default" from it,
//     resolved in profiles.ini. HeapFree of each block as its owner in the module ends.
//   the three signs of a folder, each with HeapAlloc(0, 256) for its path and HeapFree after:
//     extensions.cache: CreateFileA GENERIC_READ FILE_SHARE_READ OPEN_EXISTING
//       FILE_ATTRIBUTE_NORMAL; GetFileSize; for 1 to 262,143 bytes HeapAlloc(HEAP_ZERO_MEMORY,
//       size + 1), one ReadFile of `size` bytes, the search, HeapFree; CloseHandle
//     extensions.json: CreateFileA the same; HeapAlloc(HEAP_ZERO_MEMORY, 37 + 65,536); ReadFile
//       of 65,536 bytes after the 37 carried until one places nothing or fails, each window
//       searched and its last 37 bytes carried to the front; HeapFree; CloseHandle
//     extensions\{identifier}.xpi: CreateFileA the same; CloseHandle when it opened
//   at the end HeapFree of the set of folders, then of the profile list's path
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

#include <cstddef>
#include <cstring>

#include "floor_search.h"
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
    kSectionList,
    kFileOpen,
    kFileSize,
    kFileRead,
    kSearch,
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
    int defaultSection = -1;  // the legacy section whose Path was read; -1: none asked
    int foldersLookedIn = 0;  // folders given all three signs (or the legacy one's last two)
    DWORD cacheRead = 0;      // bytes the extensions.cache reads placed, in all
    int listsOpened = 0;      // extensions.json files opened
    unsigned long long listRead = 0;  // bytes the extensions.json reads placed, in all
    bool found = false;               // a sign said yes: the extension is installed
};

namespace floor_detail {

constexpr DWORD kTextCapacity = 256;
constexpr DWORD kIdentifierLength = sizeof contract::kExtensionId - 1;
constexpr DWORD kCarried = kIdentifierLength - 1;
constexpr DWORD kListPiece = 0x10000;
constexpr DWORD kLargestCacheRead = 0x40000 - 1;
constexpr DWORD kFirstSectionListSize = 0x400;
constexpr DWORD kLargestSectionListSize = 0x100000;
constexpr size_t kNowhere = kSearchNowhere;

// ---------------------------------------------------------------------------------------------
// One call's state: what it found, and the marks.

template <class Marks>
struct Call {
    Outcome outcome;
    Marks& mark;
};

// A joined text in one 256-byte block, as the module's first allocation holds it: taken at the
// first append, given back when the text ends, as the module's texts are.
template <class Marks>
class Text {
public:
    explicit Text(Call<Marks>& call) : call_(call) {}
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() {
        if (bytes_ == nullptr) return;
        HeapFree(GetProcessHeap(), 0, bytes_);
        call_.mark(Step::kHeapFree);
    }

    bool Append(const char* text, DWORD length) {
        if (bytes_ == nullptr) {
            bytes_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kTextCapacity));
            call_.mark(Step::kHeapAlloc);
            if (bytes_ == nullptr) return false;
            bytes_[0] = '\0';
        }
        if (length_ + length + 1 > kTextCapacity) {
            call_.outcome.fits = false;
            return false;
        }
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
    bool Append(const Text& other) { return Append(other.Get(), other.Length()); }
    void Clear() {
        length_ = 0;
        if (bytes_ != nullptr) bytes_[0] = '\0';
    }
    const char* Get() const { return bytes_ != nullptr ? bytes_ : ""; }
    DWORD Length() const { return length_; }

private:
    Call<Marks>& call_;
    char* bytes_ = nullptr;
    DWORD length_ = 0;
};

inline DWORD BoundedLength(const char* text, DWORD size) {
    DWORD length = 0;
    while (length < size && text[length] != '\0') ++length;
    return length;
}

// "Profile<index>" into a zeroed buffer, by hand: a formatting call would be one the module
// doesn't make.
inline void SectionName(DWORD index, char (&section)[256]) {
    for (char& c : section) c = 0;
    const char prefix[] = "Profile";
    DWORD at = 0;
    for (; prefix[at] != '\0'; ++at) section[at] = prefix[at];
    char digits[10];
    DWORD count = 0;
    do {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    while (count != 0) section[at++] = digits[--count];
}

// GetPrivateProfileStringA into 260 zeroed bytes: the characters the value holds, 0 when the
// call copied none.
template <class Marks>
DWORD ReadString(const char* file, const char* section, const char* key, char (&value)[MAX_PATH],
                 Marks& mark) {
    for (char& c : value) c = 0;
    const DWORD copied = GetPrivateProfileStringA(section, key, "", value, MAX_PATH, file);
    mark(Step::kProfileString);
    return copied == 0 ? 0 : BoundedLength(value, MAX_PATH);
}

// ---------------------------------------------------------------------------------------------
// The registry

// RegOpenKeyExA, RegQueryValueExA into 256 zeroed bytes, RegCloseKey; true when the query
// succeeded.
template <class Marks>
bool ReadValue(HKEY hive, const char* subKey, const char* name, BYTE (&value)[256], Marks& mark,
               REGSAM view) {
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
// Windows, which is asked once, right before the first such row.
template <class Marks, size_t N>
bool Ask(const contract::RegistryRead (&rows)[N], Marks& mark) {
    bool asked = false;
    bool sixtyFourBit = false;
    for (const contract::RegistryRead& row : rows) {
        if (row.view == contract::ReadView::SixtyFourBit) {
            if (!asked) sixtyFourBit = SixtyFourBitWindows(mark);
            asked = true;
            if (!sixtyFourBit) continue;
        }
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

// ---------------------------------------------------------------------------------------------
// The files of a profile folder

template <class Marks>
HANDLE OpenForReading(const char* path, Marks& mark) {
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    mark(Step::kFileOpen);
    return file;
}

template <class Marks>
void Close(HANDLE file, Marks& mark) {
    CloseHandle(file);
    mark(Step::kFileClose);
}

template <class Marks>
bool CacheSays(Call<Marks>& call, const Text<Marks>& folder) {
    Text<Marks> path(call);
    if (!path.Append(folder) || !path.Append("\\extensions.cache")) return false;
    const HANDLE file = OpenForReading(path.Get(), call.mark);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    const DWORD size = GetFileSize(file, nullptr);
    call.mark(Step::kFileSize);
    if (size != 0 && size <= kLargestCacheRead) {
        char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size + 1));
        call.mark(Step::kHeapZeroAlloc);
        if (buffer != nullptr) {
            DWORD read = 0;
            ReadFile(file, buffer, size, &read, nullptr);
            call.mark(Step::kFileRead);
            call.outcome.cacheRead += read;
            if (read != 0) {
                // The text ends at its first zero byte.
                const size_t at = IdentifierAt(buffer, size);
                found = at != kNowhere && std::memchr(buffer, 0, at) == nullptr;
                call.mark(Step::kSearch);
            }
            HeapFree(GetProcessHeap(), 0, buffer);
            call.mark(Step::kHeapFree);
        }
    }
    Close(file, call.mark);
    return found;
}

template <class Marks>
bool ListSays(Call<Marks>& call, const Text<Marks>& folder) {
    Text<Marks> path(call);
    if (!path.Append(folder) || !path.Append("\\extensions.json")) return false;
    const HANDLE file = OpenForReading(path.Get(), call.mark);
    if (file == INVALID_HANDLE_VALUE) return false;
    ++call.outcome.listsOpened;
    bool found = false;
    char* buffer =
        static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kCarried + kListPiece));
    call.mark(Step::kHeapZeroAlloc);
    if (buffer != nullptr) {
        DWORD carried = 0;
        for (;;) {
            DWORD read = 0;
            const BOOL result = ReadFile(file, buffer + carried, kListPiece, &read, nullptr);
            call.mark(Step::kFileRead);
            if (read == 0 || read > kListPiece) break;
            call.outcome.listRead += read;
            const DWORD held = carried + read;
            found = IdentifierAt(buffer, held) != kNowhere;
            call.mark(Step::kSearch);
            if (found || result == FALSE) break;
            carried = held < kCarried ? held : kCarried;
            std::memmove(buffer, buffer + (held - carried), carried);
        }
        HeapFree(GetProcessHeap(), 0, buffer);
        call.mark(Step::kHeapFree);
    }
    Close(file, call.mark);
    return found;
}

template <class Marks>
bool PackageSays(Call<Marks>& call, const Text<Marks>& folder) {
    Text<Marks> path(call);
    if (!path.Append(folder) || !path.Append("\\extensions\\") ||
        !path.Append(contract::kExtensionId) || !path.Append(".xpi")) {
        return false;
    }
    const HANDLE file = OpenForReading(path.Get(), call.mark);
    if (file == INVALID_HANDLE_VALUE) return false;
    Close(file, call.mark);
    return true;
}

template <class Marks>
bool ProfileSays(Call<Marks>& call, const Text<Marks>& folder) {
    ++call.outcome.foldersLookedIn;
    return CacheSays(call, folder) || ListSays(call, folder) || PackageSays(call, folder);
}

// ---------------------------------------------------------------------------------------------
// Which folders: the legacy default, then the installations'

inline char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folders looked in, each followed by a line break, in one text as the module keeps them;
// the same but for the case of ASCII letters and "/" against "\".
template <class Marks>
bool Contains(const Text<Marks>& set, const Text<Marks>& folder) {
    const char* entry = set.Get();
    while (*entry != '\0') {
        DWORD i = 0;
        while (i < folder.Length() && (Folded(entry[i]) == Folded(folder.Get()[i]) ||
                                       (IsSeparator(entry[i]) && IsSeparator(folder.Get()[i])))) {
            ++i;
        }
        if (i == folder.Length() && entry[i] == '\n') return true;
        while (*entry != '\n') ++entry;
        ++entry;
    }
    return false;
}

template <class Marks>
bool Add(Text<Marks>& set, const Text<Marks>& folder) {
    return set.Append(folder) && set.Append("\n");
}

// profiles.ini's path, which begins with the browser's data folder (`dataDirLength` bytes).
template <class Marks>
struct ProfileList {
    Text<Marks> path;
    DWORD dataDirLength = 0;
};

template <class Marks>
bool JoinToDataDir(const ProfileList<Marks>& list, const char* path, Text<Marks>& folder) {
    return folder.Append(list.path.Get(), list.dataDirLength) && folder.Append("\\") &&
           folder.Append(path, BoundedLength(path, MAX_PATH));
}

// The legacy default's folders, as the module looks in them; true when a sign said yes.
// A full path as the module takes one: a drive, a colon and a separator, or two separators.
inline bool IsFullPath(const char* path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    return (path[0] != '\0' && path[1] == ':' && separator(path[2])) ||
           (separator(path[0]) && separator(path[1]));
}

template <class Marks>
bool LegacySays(Call<Marks>& call, const ProfileList<Marks>& list, Text<Marks>& looked) {
    const char* file = list.path.Get();
    char section[256];
    DWORD index = 0;
    for (; index < 20; ++index) {
        SectionName(index, section);
        const UINT isDefault = GetPrivateProfileIntA(section, "Default", 0, file);
        call.mark(Step::kProfileInt);
        if (isDefault != 0) break;
    }
    if (index == 20) {
        index = 0;
        SectionName(0, section);
    }
    call.outcome.defaultSection = static_cast<int>(index);
    char path[MAX_PATH];
    if (ReadString(file, section, "Path", path, call.mark) == 0) return false;
    Text<Marks> joined(call);
    if (!JoinToDataDir(list, path, joined)) return false;
    if (CacheSays(call, joined)) return true;
    char isRelative[MAX_PATH];
    const bool fullPath =
        ReadString(file, section, "IsRelative", isRelative, call.mark) == 1 && isRelative[0] == '0';
    if (!fullPath) {
        if (!Add(looked, joined)) return false;
        ++call.outcome.foldersLookedIn;
        return ListSays(call, joined) || PackageSays(call, joined);
    }
    Text<Marks> folder(call);
    if (!IsFullPath(path) || !folder.Append(path, BoundedLength(path, MAX_PATH)) ||
        !Add(looked, folder)) {
        return false;
    }
    return ProfileSays(call, folder);
}

// Every section name of an initialisation file, each ended by a zero byte.
template <class Marks>
class SectionNames {
public:
    explicit SectionNames(Call<Marks>& call) : call_(call) {}
    SectionNames(const SectionNames&) = delete;
    SectionNames& operator=(const SectionNames&) = delete;
    ~SectionNames() { Release(); }

    bool Read(const char* file) {
        for (DWORD size = kFirstSectionListSize; size <= kLargestSectionListSize; size *= 2) {
            char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
            call_.mark(Step::kHeapZeroAlloc);
            Release();
            bytes_ = bytes;
            if (bytes_ == nullptr) return false;
            const DWORD copied = GetPrivateProfileStringA(nullptr, nullptr, "", bytes_, size, file);
            call_.mark(Step::kSectionList);
            if (copied < size - 2) {
                length_ = copied;
                return true;
            }
        }
        return false;
    }
    const char* Next(DWORD& at) const {
        if (at >= length_ || bytes_[at] == '\0') return nullptr;
        const char* name = bytes_ + at;
        at += BoundedLength(name, length_ - at) + 1;
        return name;
    }

private:
    void Release() {
        if (bytes_ == nullptr) return;
        HeapFree(GetProcessHeap(), 0, bytes_);
        call_.mark(Step::kHeapFree);
        bytes_ = nullptr;
    }

    Call<Marks>& call_;
    char* bytes_ = nullptr;
    DWORD length_ = 0;
};

// Firefox's descriptor of a profile folder: relative with "/" when it lies inside the data
// folder, else the folder as it is; compared with `descriptor` byte for byte.
template <class Marks>
bool HasDescriptor(const ProfileList<Marks>& list, const Text<Marks>& folder,
                   const char* descriptor) {
    const DWORD base = list.dataDirLength;
    const char* text = folder.Get();
    bool inside = folder.Length() > base + 1 && IsSeparator(text[base]);
    for (DWORD i = 0; inside && i < base; ++i)
        inside = Folded(text[i]) == Folded(list.path.Get()[i]);
    if (inside) text += base + 1;
    for (; *text != '\0'; ++text, ++descriptor) {
        const char c = inside && *text == '\\' ? '/' : *text;
        if (c != *descriptor) return false;
    }
    return *descriptor == '\0';
}

template <class Marks>
bool FindProfile(Call<Marks>& call, const ProfileList<Marks>& list, const char* descriptor,
                 Text<Marks>& folder) {
    const char* file = list.path.Get();
    for (DWORD index = 0; index != 0xFFFFFFFF; ++index) {
        char section[256];
        SectionName(index, section);
        char isRelative[MAX_PATH];
        char path[MAX_PATH];
        char name[MAX_PATH];
        if (ReadString(file, section, "IsRelative", isRelative, call.mark) == 0) return false;
        if (ReadString(file, section, "Path", path, call.mark) == 0) continue;
        if (ReadString(file, section, "Name", name, call.mark) == 0) continue;
        folder.Clear();
        const bool fits =
            isRelative[0] == '0' && isRelative[1] == '\0'
                ? IsFullPath(path) && folder.Append(path, BoundedLength(path, MAX_PATH))
                : JoinToDataDir(list, path, folder);
        if (fits && HasDescriptor(list, folder, descriptor)) return true;
    }
    return false;
}

template <class Marks>
bool InstallationSays(Call<Marks>& call, const ProfileList<Marks>& list, const char* file,
                      const char* section, Text<Marks>& looked) {
    char descriptor[MAX_PATH];
    if (ReadString(file, section, "Default", descriptor, call.mark) == 0) return false;
    Text<Marks> folder(call);
    if (!FindProfile(call, list, descriptor, folder)) return false;
    if (Contains(looked, folder) || !Add(looked, folder)) return false;
    return ProfileSays(call, folder);
}

// The installations `file` lists, as the module reads them: with `prefixed` its "Install..."
// sections, else all of them; the list's block is freed when it is done with, before anything
// else is asked. `listed` as in the module: a list that can't be had counts as one.
template <class Marks>
bool InstallationsIn(Call<Marks>& call, const ProfileList<Marks>& list, const char* file,
                     bool prefixed, bool& listed, Text<Marks>& looked) {
    SectionNames<Marks> sections(call);
    if (!sections.Read(file)) {
        listed = true;
        return false;
    }
    DWORD at = 0;
    for (const char* name = sections.Next(at); name != nullptr; name = sections.Next(at)) {
        if (prefixed && (std::strncmp(name, "Install", 7) != 0 || name[7] == '\0')) continue;
        listed = true;
        if (InstallationSays(call, list, file, name, looked)) return true;
    }
    return false;
}

template <class Marks>
bool InstallationsSay(Call<Marks>& call, const ProfileList<Marks>& list, Text<Marks>& looked) {
    bool listed = false;
    if (InstallationsIn(call, list, list.path.Get(), true, listed, looked)) return true;
    if (listed) return false;
    char version[MAX_PATH];
    if (ReadString(list.path.Get(), "General", "Version", version, call.mark) != 0) return false;
    Text<Marks> installs(call);
    return installs.Append(list.path.Get(), list.dataDirLength) &&
           installs.Append("\\installs.ini") &&
           InstallationsIn(call, list, installs.Get(), false, listed, looked);
}

// The application-data folder from the shell, loaded by its full path; false when it gives none.
template <class Marks>
bool ShellFolder(Call<Marks>& call, char (&folder)[MAX_PATH]) {
    char systemFolder[MAX_PATH] = {};
    const UINT systemLength = GetSystemDirectoryA(systemFolder, MAX_PATH);
    call.mark(Step::kSystemFolder);
    if (systemLength == 0 || systemLength >= MAX_PATH) return false;
    Text<Marks> shellPath(call);
    if (!shellPath.Append(systemFolder, systemLength) || !shellPath.Append("\\shell32.dll")) {
        return false;
    }
    const HMODULE shell = LoadLibraryA(shellPath.Get());
    call.mark(Step::kShellLoad);
    if (shell == nullptr) return false;
    HRESULT result = E_FAIL;
    const auto getFolderPath = reinterpret_cast<HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR)>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathA")));
    call.mark(Step::kShellLookup);
    if (getFolderPath != nullptr) {
        result = getFolderPath(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
        call.mark(Step::kShellCall);
    }
    FreeLibrary(shell);
    call.mark(Step::kShellFree);
    folder[MAX_PATH - 1] = '\0';
    return getFolderPath != nullptr && result >= 0;
}

// From the product key on, for a registered Firefox.
template <class Marks>
void ExtensionCalls(Call<Marks>& call) {
    if (Ask(contract::kProductReads, call.mark)) {
        call.outcome.productId = true;
        call.outcome.found = true;
        return;
    }
    char folder[MAX_PATH] = {};
    if (!ShellFolder(call, folder)) return;
    ProfileList<Marks> list{Text<Marks>(call)};
    const DWORD folderLength = BoundedLength(folder, MAX_PATH);
    if (!list.path.Append(folder, folderLength) ||
        (folderLength != 0 && folder[folderLength - 1] != '\\' && !list.path.Append("\\")) ||
        !list.path.Append("Mozilla\\Firefox")) {
        return;
    }
    list.dataDirLength = list.path.Length();
    if (!list.path.Append("\\profiles.ini")) return;
    Text<Marks> looked(call);
    call.outcome.found = LegacySays(call, list, looked) || InstallationsSay(call, list, looked);
}

}  // namespace floor_detail

// One call's worth of the module's Windows calls.
template <class Marks = NoMarks>
Outcome FloorCalls(Marks&& mark = Marks()) {
    floor_detail::Call<Marks> call{Outcome(), mark};
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
    mark(Step::kVersion);

    call.outcome.registered = floor_detail::Ask(contract::kBrowserReads, mark);
    if (call.outcome.registered) floor_detail::ExtensionCalls(call);
    return call.outcome;
}

}  // namespace bench
