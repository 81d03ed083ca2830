// The floor the export is measured against: the Windows calls of one call of the export, taken
// from the module itself and made again by plain code, with the fastest plain search of the bytes
// each read placed (floor_search.h). What it leaves out is the module's own work between the
// calls: reading profiles.ini's bytes and the version number, its own search, its zero-filling,
// copying and converting in its own loops.
//
// Record() points every entry of the loaded module's import table at a function of
// floor_record.cpp for one call of the export, and so do the functions GetProcAddress hands it
// (SHGetFolderPathA, IsWow64Process, IsWow64Process2, GetPackagesByPackageFamily): each makes the
// module's call and writes
// down which function it was, its arguments (numbers as they were, texts copied, a buffer by its
// size) and what it gave back. FloorCalls() then makes the same calls with the same arguments in
// the same order, with no decision of its own: a handle, key, module, heap or function the
// module was given is passed as the one the floor's own call of the same place gave it, and a
// place in a heap block as the same place in the floor's block; a buffer outside the module's
// heap blocks is one of the floor's own, made when recorded. After each ReadFile it searches the
// bytes that read placed for the extension's identifier.
//
// So the floor is the module's calls by construction: a new read of the module is recorded and
// made again without a line here. A function the module newly imports needs its recorder
// (floor_record.cpp) and its line in Replay below; Record() fails, naming it, until it has them.
// CheckedFloorCalls() makes the calls once and compares what each gave back with what the
// module's got, so the bench stops when the two part ways.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "floor_search.h"
#include "ostrellapi.h"

namespace bench {

// The functions the module calls during its export: its imports, then the four it looks up.
enum class Function : unsigned char {
    kCloseHandle,
    kCreateFileA,
    kCreateFileW,
    kDisableThreadLibraryCalls,
    kFreeLibrary,
    kGetFileSize,
    kGetModuleHandleA,
    kGetPrivateProfileIntA,
    kGetPrivateProfileStringA,
    kGetProcAddress,
    kGetProcessHeap,
    kGetSystemDirectoryA,
    kGetVersion,
    kGetVersionExA,
    kHeapAlloc,
    kHeapFree,
    kLoadLibraryA,
    kMultiByteToWideChar,
    kReadFile,
    kWideCharToMultiByte,
    kRegCloseKey,
    kRegOpenKeyExA,
    kRegQueryValueExA,
    kIsWow64Process,
    kIsWow64Process2,
    kSHGetFolderPathA,
    kGetPackagesByPackageFamily,
    kSearch,  // no Windows call: the floor's search of what a ReadFile placed
    kCount
};

// "KERNEL32.ReadFile", "SHELL32.SHGetFolderPathA", "the search".
const char* FunctionName(Function function);

// One argument as the floor passes it: `value` as it was when `from` is kAsRecorded; else what
// the floor's own call number `from` produced, plus `value` (0 for the handle, key, module, heap
// or block itself, the offset for a place inside a block).
struct Argument {
    static constexpr size_t kAsRecorded = static_cast<size_t>(-1);
    size_t from = kAsRecorded;
    ULONG_PTR value = 0;
};

// One call the module made.
struct RecordedCall {
    Function function = Function::kCount;
    Argument arguments[8];
    Argument callee;  // a looked-up function's: the GetProcAddress call that gave it
    // What the module got back: the result (for GetProcAddress the function itself, not the
    // recorder the module was given), each out-parameter's value, and the bytes the call wrote
    // into its buffer (how many, and their hash).
    ULONG_PTR result = 0;
    ULONG_PTR outs[2] = {};
    size_t written = 0;
    unsigned long long writtenHash = 0;
    // The floor's own out-parameters, which the arguments point at, each set to `cellsIn` (the
    // value the module's held before the call: a size in, or 0) before each call.
    ULONG_PTR cells[2] = {};
    ULONG_PTR cellsIn[2] = {};
};

// One call of the export's Windows calls, its answer, and what the floor needs to make them
// again. Movable, not copyable: the arguments point into its calls and its storage.
struct Recording {
    Recording() = default;
    Recording(Recording&&) = default;
    Recording& operator=(Recording&&) = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    std::deque<RecordedCall> calls;
    std::vector<std::unique_ptr<unsigned char[]>> storage;  // copied texts, the floor's buffers
    std::vector<ULONG_PTR> products;                        // what each of the floor's calls made
    CompatibilityFlags flags = 0;
    int result = 0;

    // The bytes the module's reads placed from files whose name ends in `name` ("extensions.json").
    unsigned long long BytesReadFrom(const char* name) const;
};

// One call of `check`, exported by the loaded `module`, with every Windows call it makes
// recorded into `recording`. False, with `error`, when the module imports or looks up a function
// without a recorder, or frees a block it did not take in the call.
bool Record(HMODULE module, OstrellCompatibilityCheckFn check, Recording& recording,
            std::string* error);

namespace floor_detail {

inline ULONG_PTR Value(const Argument& argument, const ULONG_PTR* products) {
    return argument.from == Argument::kAsRecorded ? argument.value
                                                  : products[argument.from] + argument.value;
}

template <typename T>
T As(ULONG_PTR value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(value);
    } else {
        return static_cast<T>(value);
    }
}

template <typename T>
ULONG_PTR Word(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<ULONG_PTR>(value);
    } else {
        return static_cast<ULONG_PTR>(value);
    }
}

}  // namespace floor_detail

// What Replay tells at each step; the plain floor is told nothing.
struct NoMarks {
    void operator()(const RecordedCall&, ULONG_PTR, const ULONG_PTR*) {}
    void Searched(size_t) {}
};

// The recorded calls made again, in order; after each call `mark(call, result, products)`, and
// after each search `mark.Searched(where)`.
template <class Marks>
void Replay(Recording& recording, Marks& mark) {
    using floor_detail::As;
    using floor_detail::Word;
    recording.products.resize(recording.calls.size());
    ULONG_PTR* const products = recording.products.data();
    size_t index = 0;
    for (RecordedCall& call : recording.calls) {
        const auto arg = [&](int i) { return floor_detail::Value(call.arguments[i], products); };
        call.cells[0] = call.cellsIn[0];
        call.cells[1] = call.cellsIn[1];
        ULONG_PTR result = 0;
        ULONG_PTR product = 0;
        switch (call.function) {
        case Function::kCloseHandle: result = Word(CloseHandle(As<HANDLE>(arg(0)))); break;
        case Function::kCreateFileA:
            product = result =
                Word(CreateFileA(As<LPCSTR>(arg(0)), As<DWORD>(arg(1)), As<DWORD>(arg(2)),
                                 As<LPSECURITY_ATTRIBUTES>(arg(3)), As<DWORD>(arg(4)),
                                 As<DWORD>(arg(5)), As<HANDLE>(arg(6))));
            break;
        case Function::kCreateFileW:
            product = result =
                Word(CreateFileW(As<LPCWSTR>(arg(0)), As<DWORD>(arg(1)), As<DWORD>(arg(2)),
                                 As<LPSECURITY_ATTRIBUTES>(arg(3)), As<DWORD>(arg(4)),
                                 As<DWORD>(arg(5)), As<HANDLE>(arg(6))));
            break;
        case Function::kDisableThreadLibraryCalls:
            result = Word(DisableThreadLibraryCalls(As<HMODULE>(arg(0))));
            break;
        case Function::kFreeLibrary: result = Word(FreeLibrary(As<HMODULE>(arg(0)))); break;
        case Function::kGetFileSize:
            result = Word(GetFileSize(As<HANDLE>(arg(0)), As<LPDWORD>(arg(1))));
            break;
        case Function::kGetModuleHandleA:
            product = result = Word(GetModuleHandleA(As<LPCSTR>(arg(0))));
            break;
        case Function::kGetPrivateProfileIntA:
            result = Word(GetPrivateProfileIntA(As<LPCSTR>(arg(0)), As<LPCSTR>(arg(1)),
                                                As<INT>(arg(2)), As<LPCSTR>(arg(3))));
            break;
        case Function::kGetPrivateProfileStringA:
            result = Word(GetPrivateProfileStringA(As<LPCSTR>(arg(0)), As<LPCSTR>(arg(1)),
                                                   As<LPCSTR>(arg(2)), As<LPSTR>(arg(3)),
                                                   As<DWORD>(arg(4)), As<LPCSTR>(arg(5))));
            break;
        case Function::kGetProcAddress:
            product = result = Word(
                reinterpret_cast<void*>(GetProcAddress(As<HMODULE>(arg(0)), As<LPCSTR>(arg(1)))));
            break;
        case Function::kGetProcessHeap: product = result = Word(GetProcessHeap()); break;
        case Function::kGetSystemDirectoryA:
            result = Word(GetSystemDirectoryA(As<LPSTR>(arg(0)), As<UINT>(arg(1))));
            break;
        case Function::kGetVersion: result = Word(GetVersion()); break;
        case Function::kGetVersionExA:
            result = Word(GetVersionExA(As<LPOSVERSIONINFOA>(arg(0))));
            break;
        case Function::kHeapAlloc:
            product = result =
                Word(HeapAlloc(As<HANDLE>(arg(0)), As<DWORD>(arg(1)), As<SIZE_T>(arg(2))));
            break;
        case Function::kHeapFree:
            result = Word(HeapFree(As<HANDLE>(arg(0)), As<DWORD>(arg(1)), As<LPVOID>(arg(2))));
            break;
        case Function::kLoadLibraryA:
            product = result = Word(LoadLibraryA(As<LPCSTR>(arg(0))));
            break;
        case Function::kMultiByteToWideChar:
            result =
                Word(MultiByteToWideChar(As<UINT>(arg(0)), As<DWORD>(arg(1)), As<LPCSTR>(arg(2)),
                                         As<int>(arg(3)), As<LPWSTR>(arg(4)), As<int>(arg(5))));
            break;
        case Function::kReadFile: {
            const ULONG_PTR buffer = arg(1);
            const auto read = As<LPDWORD>(arg(3));
            result = Word(ReadFile(As<HANDLE>(arg(0)), As<LPVOID>(buffer), As<DWORD>(arg(2)), read,
                                   As<LPOVERLAPPED>(arg(4))));
            products[index++] = 0;
            mark(call, result, products);
            mark.Searched(IdentifierAt(As<const char*>(buffer), read != nullptr ? *read : 0));
            continue;
        }
        case Function::kWideCharToMultiByte:
            result = Word(WideCharToMultiByte(
                As<UINT>(arg(0)), As<DWORD>(arg(1)), As<LPCWSTR>(arg(2)), As<int>(arg(3)),
                As<LPSTR>(arg(4)), As<int>(arg(5)), As<LPCSTR>(arg(6)), As<LPBOOL>(arg(7))));
            break;
        case Function::kRegCloseKey: result = Word(RegCloseKey(As<HKEY>(arg(0)))); break;
        case Function::kRegOpenKeyExA:
            result = Word(RegOpenKeyExA(As<HKEY>(arg(0)), As<LPCSTR>(arg(1)), As<DWORD>(arg(2)),
                                        As<REGSAM>(arg(3)), As<PHKEY>(arg(4))));
            product = call.cells[0];
            break;
        case Function::kRegQueryValueExA:
            result = Word(RegQueryValueExA(As<HKEY>(arg(0)), As<LPCSTR>(arg(1)),
                                           As<LPDWORD>(arg(2)), As<LPDWORD>(arg(3)),
                                           As<LPBYTE>(arg(4)), As<LPDWORD>(arg(5))));
            break;
        case Function::kIsWow64Process:
            result = Word(As<BOOL(WINAPI*)(HANDLE, PBOOL)>(
                floor_detail::Value(call.callee, products))(As<HANDLE>(arg(0)), As<PBOOL>(arg(1))));
            break;
        case Function::kIsWow64Process2:
            result = Word(As<BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*)>(
                floor_detail::Value(call.callee, products))(As<HANDLE>(arg(0)), As<USHORT*>(arg(1)),
                                                            As<USHORT*>(arg(2))));
            break;
        case Function::kSHGetFolderPathA:
            result = Word(As<HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR)>(floor_detail::Value(
                call.callee, products))(As<HWND>(arg(0)), As<int>(arg(1)), As<HANDLE>(arg(2)),
                                        As<DWORD>(arg(3)), As<LPSTR>(arg(4))));
            break;
        case Function::kGetPackagesByPackageFamily:
            result = Word(As<LONG(WINAPI*)(PCWSTR, UINT32*, PWSTR*, UINT32*, PWSTR)>(
                floor_detail::Value(call.callee, products))(As<PCWSTR>(arg(0)), As<UINT32*>(arg(1)),
                                                            As<PWSTR*>(arg(2)), As<UINT32*>(arg(3)),
                                                            As<PWSTR>(arg(4))));
            break;
        case Function::kSearch:
        case Function::kCount: break;
        }
        products[index++] = product;
        mark(call, result, products);
    }
}

// One call's worth of the module's Windows calls and searches, as the bench times them.
inline void FloorCalls(Recording& recording) {
    NoMarks marks;
    Replay(recording, marks);
}

// The floor's calls made once, each one's result, out-parameters and written bytes compared with
// what the module's call got: the same handles, keys, blocks and functions where the module got
// one (and none where it got none), everything else the same value. False, with `error` naming
// the first call that differs, when one does.
bool CheckedFloorCalls(Recording& recording, std::string* error);

}  // namespace bench
