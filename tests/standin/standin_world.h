// Inside the stand-in: its whole state (the installed machine, the record of calls, what the
// module holds open) and the helpers its files share. Tests include standin.h, not this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "call_record.h"
#include "standin_heap.h"
#include "standin_machine.h"

namespace standin {

// Handle values as the stand-in hands them out; keys count from 1.
constexpr std::uintptr_t kFirstFile = 0x1000;
constexpr std::uintptr_t kFirstModule = 0x5000;
// KERNEL32's handle: always loaded, never counted, never to be freed.
constexpr std::uintptr_t kKernelModule = 0x6000;
constexpr std::uintptr_t kProcessHeap = 0x7000;

// ERROR_INVALID_HANDLE: what a registry call answers for a key that is not open. The module
// never looks at it (a failed close leaves nothing to give back), so platform.h doesn't name it.
constexpr LONG kInvalidHandle = 6;

// A heap block as granted: its index into World::allocations, then its bytes and the guard.
struct Block {
    std::size_t number;
    std::vector<unsigned char> storage;
};

// A file as an open handle reads it: as it was when it was opened, and how far it was read.
struct OpenFile {
    FileState state;
    std::size_t position = 0;
};

// The stand-in's whole state; tests run one at a time.
struct World {
    Machine machine;
    std::vector<Call> calls;
    std::map<std::uintptr_t, std::string> openKeys;  // handle -> key name
    std::uintptr_t nextKey = 1;
    std::map<std::uintptr_t, OpenFile> openFiles;  // by handle
    std::uintptr_t nextFile = kFirstFile;
    std::map<std::uintptr_t, int> loadedModules;  // handle -> references
    std::uintptr_t nextModule = kFirstModule;
    std::map<const void*, Block> blocks;  // granted and not yet freed
    std::vector<Allocation> allocations;
    int misused = 0;
    int overruns = 0;
    int callNumber = 0;          // platform calls begun, the heap's not counted
    bool injecting = false;      // the call being answered is Machine::failingCall
    bool injectedMade = false;   // the call Machine::failingCall names was made
    std::size_t injectedAt = 0;  // its index in calls
};
World& TheWorld();

// Every platform call but the heap's begins with BeforeCall and ends with Record, exactly once.
// BeforeCall is true when this is the call the machine makes fail; Record keeps `call` and marks
// it as that call.
bool BeforeCall();
void Record(Call call);

// Records `call` with `result` as its return value, and returns that.
template <typename T>
T Answer(Call call, T result) {
    call.result = static_cast<long long>(result);
    Record(std::move(call));
    return result;
}

// The close of a key, file or module the call names by `handle` (RegCloseKey, CloseHandle,
// FreeLibrary), whose owner the caller has already given back when `held`: `success`, or
// `failure` for one not held (a misuse) and for the injected failure, which still releases.
template <typename T>
T Released(Function function, std::string handle, bool held, bool injected, T success, T failure) {
    if (!held) ++TheWorld().misused;
    Call call{function};
    call.handle = std::move(handle);
    return Answer(std::move(call), held && !injected ? success : failure);
}

// A text the module gave, as a record shows it: a null pointer as "null".
std::string Shown(const char* text);
std::string Lower(std::string text);
bool AllZero(const void* data, std::size_t size);

// Handles as records show them: "key#1" (or "HKLM", "HKCU"), "file#1" (or
// "INVALID_HANDLE_VALUE"), "module#1" (or "kernel32", "null").
std::string KeyLabel(HKEY key);
std::string FileLabel(HANDLE file);
std::string ModuleLabel(HMODULE module);

// Where the machine keeps a file: its path in lower case, "\" for "/".
std::string FileKey(const std::string& path);

}  // namespace standin
