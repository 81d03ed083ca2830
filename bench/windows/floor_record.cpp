// The floor's recording (floor.h): a recorder for each function the module calls, which makes
// the call and writes it down, its import-table entries pointed at them for one call of the
// export, and the check that the floor's calls got what the module's did.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "floor.h"
#include "import_table.h"
#include "report.h"

namespace bench {

namespace {

using floor_detail::Word;

// The bytes a call wrote into its buffer, from its arguments as passed, its result and its
// out-parameters' values: the same rule for the module's call and the floor's.
struct Written {
    const void* at = nullptr;
    size_t bytes = 0;
};

Written WrittenBy(Function function, const ULONG_PTR* args, ULONG_PTR result,
                  const ULONG_PTR* outs) {
    const auto at = [&](int i) { return reinterpret_cast<const void*>(args[i]); };
    switch (function) {
    case Function::kGetVersionExA:
        if (result == 0) return {};
        return {at(0), static_cast<const OSVERSIONINFOA*>(at(0))->dwOSVersionInfoSize};
    case Function::kGetSystemDirectoryA:
        return result < args[1] ? Written{at(0), result} : Written{};
    case Function::kGetPrivateProfileStringA:
        return args[3] != 0 && args[4] != 0 ? Written{at(3), result} : Written{};
    case Function::kReadFile: return args[3] != 0 ? Written{at(1), outs[0]} : Written{};
    case Function::kRegQueryValueExA:
        return result == ERROR_SUCCESS && args[4] != 0 && args[5] != 0 ? Written{at(4), outs[1]}
                                                                       : Written{};
    case Function::kMultiByteToWideChar:
        return args[4] != 0 && args[5] != 0 ? Written{at(4), result * sizeof(WCHAR)} : Written{};
    case Function::kWideCharToMultiByte:
        return args[4] != 0 && args[5] != 0 ? Written{at(4), result} : Written{};
    case Function::kSHGetFolderPathA:
        if (static_cast<HRESULT>(result) < 0) return {};
        return {at(4), strnlen(static_cast<const char*>(at(4)), MAX_PATH)};
    default: return {};
    }
}

// FNV-1a, 64 bits.
unsigned long long Hash(const Written& written) {
    unsigned long long hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(written.at);
    for (size_t i = 0; i < written.bytes; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The functions that hand the module something it passes back later, told apart only by
// whether they gave one: none (null), INVALID_HANDLE_VALUE, or one.
bool GivesAHandle(Function function) {
    switch (function) {
    case Function::kCreateFileA:
    case Function::kCreateFileW:
    case Function::kGetModuleHandleA:
    case Function::kGetProcAddress:
    case Function::kGetProcessHeap:
    case Function::kHeapAlloc:
    case Function::kLoadLibraryA: return true;
    default: return false;
    }
}

int Kind(ULONG_PTR handle) {
    return handle == 0 ? 0 : handle == Word(INVALID_HANDLE_VALUE) ? 1 : 2;
}

// ---------------------------------------------------------------------------------------------
// The recorder of one call of the export

class Recorder {
public:
    explicit Recorder(Recording& recording) : recording_(recording) {}

    // A new call of `function`, at the end of the recording.
    RecordedCall& Add(Function function) {
        recording_.calls.emplace_back();
        recording_.calls.back().function = function;
        return recording_.calls.back();
    }
    size_t Last() const { return recording_.calls.size() - 1; }

    static Argument AsIs(ULONG_PTR value) { return {Argument::kAsRecorded, value}; }
    template <typename T>
    static Argument AsIs(T value) {
        return AsIs(Word(value));
    }

    // A handle, key, module, heap or block: the floor's own when a call of this one gave it.
    Argument Handle(const void* value) const {
        const auto found = producers_.find(Word(value));
        return found == producers_.end() ? AsIs(value) : Argument{found->second, 0};
    }

    // A block to free: the floor's own; a block the call did not take stops the recording.
    Argument Block(const void* block) {
        if (block != nullptr && blocks_.count(Word(block)) == 0) {
            Fail("HeapFree of a block the call did not take");
        }
        return Handle(block);
    }

    // A text, copied with its terminator: `length` characters, or up to its first zero.
    template <typename Char>
    Argument Text(const Char* text, int length = -1) {
        if (text == nullptr) return AsIs(0);
        size_t count = static_cast<size_t>(length);
        if (length < 0) {
            for (count = 0; text[count] != 0;) ++count;
        }
        Char* copy = reinterpret_cast<Char*>(Keep((count + 1) * sizeof(Char)));
        std::memcpy(copy, text, count * sizeof(Char));
        copy[count] = 0;
        return AsIs(copy);
    }

    // A name for GetProcAddress: a text, or an ordinal as it is.
    Argument Name(LPCSTR name) { return IS_INTRESOURCE(name) ? AsIs(name) : Text(name); }

    // A buffer of `bytes` the call writes: the same place in the floor's block when it lies in
    // one of the call's blocks, else a zeroed one of the floor's own.
    Argument Buffer(const void* buffer, size_t bytes) {
        if (buffer == nullptr) return AsIs(0);
        const ULONG_PTR at = Word(buffer);
        auto block = blocks_.upper_bound(at);
        if (block != blocks_.begin()) {
            --block;
            if (at - block->first < block->second.size) {
                return {block->second.producer, at - block->first};
            }
        }
        return AsIs(Keep(bytes));
    }

    // A structure the call reads and writes: a copy of the floor's own.
    Argument Copied(const void* data, size_t bytes) {
        if (data == nullptr) return AsIs(0);
        unsigned char* copy = Keep(bytes);
        std::memcpy(copy, data, bytes);
        return AsIs(copy);
    }

    // An out-parameter: the call's cell `cell`, holding `in` before each call of the floor's.
    static Argument Out(RecordedCall& call, int cell, const void* out, ULONG_PTR in = 0) {
        if (out == nullptr) return AsIs(0);
        call.cellsIn[cell] = in;
        return AsIs(&call.cells[cell]);
    }

    // What the module got back; `args` its arguments as it passed them.
    void Done(RecordedCall& call, ULONG_PTR result, std::initializer_list<ULONG_PTR> args) {
        ULONG_PTR raw[8] = {};
        std::copy(args.begin(), args.end(), raw);
        call.result = result;
        const Written written = WrittenBy(call.function, raw, result, call.outs);
        call.written = written.bytes;
        call.writtenHash = Hash(written);
    }

    // The last call gave the module `value`, which it may pass back (not null, not -1).
    void Produced(const void* value) {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) producers_[Word(value)] = Last();
    }
    void Allocated(const void* block, SIZE_T size) {
        if (block == nullptr) return;
        Produced(block);
        blocks_[Word(block)] = {size, Last()};
    }
    void Freed(const void* block) { blocks_.erase(Word(block)); }

    // A function GetProcAddress found, whose recorder the module is given instead: the real one
    // and the call that found it, for the recorder's call.
    void LookedUp(Function function, FARPROC real) {
        lookedUp_[function] = {reinterpret_cast<void*>(real), Last()};
    }
    template <typename F>
    F Real(Function function) const {
        return reinterpret_cast<F>(lookedUp_.at(function).real);
    }
    Argument Callee(Function function) const { return {lookedUp_.at(function).lookup, 0}; }

    void Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }
    const std::string& Error() const { return error_; }

private:
    struct Held {
        SIZE_T size;
        size_t producer;  // the HeapAlloc call
    };
    struct Found {
        void* real;
        size_t lookup;
    };

    unsigned char* Keep(size_t bytes) {
        recording_.storage.emplace_back(new unsigned char[bytes == 0 ? 1 : bytes]());
        return recording_.storage.back().get();
    }

    Recording& recording_;
    std::map<ULONG_PTR, size_t> producers_;
    std::map<ULONG_PTR, Held> blocks_;  // the blocks the call holds, by where they begin
    std::map<Function, Found> lookedUp_;
    std::string error_;
};

Recorder* recorder = nullptr;  // the one recording now

// ---------------------------------------------------------------------------------------------
// The recorders: each makes the module's call and writes it down.

BOOL WINAPI RecordCloseHandle(HANDLE handle) {
    RecordedCall& call = recorder->Add(Function::kCloseHandle);
    call.arguments[0] = recorder->Handle(handle);
    const BOOL result = CloseHandle(handle);
    recorder->Done(call, Word(result), {});
    return result;
}

// CreateFileA and CreateFileW, told apart by the path's characters.
template <typename Char, typename Real>
HANDLE RecordCreateFile(Function function, Real real, const Char* path, DWORD access, DWORD sharing,
                        LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                        HANDLE templateFile) {
    RecordedCall& call = recorder->Add(function);
    call.arguments[0] = recorder->Text(path);
    call.arguments[1] = Recorder::AsIs(access);
    call.arguments[2] = Recorder::AsIs(sharing);
    call.arguments[3] = Recorder::AsIs(security);
    call.arguments[4] = Recorder::AsIs(disposition);
    call.arguments[5] = Recorder::AsIs(attributes);
    call.arguments[6] = recorder->Handle(templateFile);
    const HANDLE file =
        real(path, access, sharing, security, disposition, attributes, templateFile);
    recorder->Done(call, Word(file), {});
    recorder->Produced(file);
    return file;
}

HANDLE WINAPI RecordCreateFileA(LPCSTR path, DWORD access, DWORD sharing,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                                HANDLE templateFile) {
    return RecordCreateFile(Function::kCreateFileA, CreateFileA, path, access, sharing, security,
                            disposition, attributes, templateFile);
}

HANDLE WINAPI RecordCreateFileW(LPCWSTR path, DWORD access, DWORD sharing,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD attributes,
                                HANDLE templateFile) {
    return RecordCreateFile(Function::kCreateFileW, CreateFileW, path, access, sharing, security,
                            disposition, attributes, templateFile);
}

BOOL WINAPI RecordDisableThreadLibraryCalls(HMODULE module) {
    RecordedCall& call = recorder->Add(Function::kDisableThreadLibraryCalls);
    call.arguments[0] = recorder->Handle(module);
    const BOOL result = DisableThreadLibraryCalls(module);
    recorder->Done(call, Word(result), {});
    return result;
}

BOOL WINAPI RecordFreeLibrary(HMODULE module) {
    RecordedCall& call = recorder->Add(Function::kFreeLibrary);
    call.arguments[0] = recorder->Handle(module);
    const BOOL result = FreeLibrary(module);
    recorder->Done(call, Word(result), {});
    return result;
}

DWORD WINAPI RecordGetFileSize(HANDLE file, LPDWORD sizeHigh) {
    RecordedCall& call = recorder->Add(Function::kGetFileSize);
    call.arguments[0] = recorder->Handle(file);
    call.arguments[1] = Recorder::Out(call, 0, sizeHigh);
    const DWORD result = GetFileSize(file, sizeHigh);
    if (sizeHigh != nullptr) call.outs[0] = *sizeHigh;
    recorder->Done(call, result, {});
    return result;
}

HMODULE WINAPI RecordGetModuleHandleA(LPCSTR name) {
    RecordedCall& call = recorder->Add(Function::kGetModuleHandleA);
    call.arguments[0] = recorder->Text(name);
    const HMODULE module = GetModuleHandleA(name);
    recorder->Done(call, Word(module), {});
    recorder->Produced(module);
    return module;
}

UINT WINAPI RecordGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    RecordedCall& call = recorder->Add(Function::kGetPrivateProfileIntA);
    call.arguments[0] = recorder->Text(section);
    call.arguments[1] = recorder->Text(key);
    call.arguments[2] = Recorder::AsIs(static_cast<LONG_PTR>(defaultValue));
    call.arguments[3] = recorder->Text(file);
    const UINT result = GetPrivateProfileIntA(section, key, defaultValue, file);
    recorder->Done(call, result, {});
    return result;
}

DWORD WINAPI RecordGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                            LPSTR buffer, DWORD size, LPCSTR file) {
    RecordedCall& call = recorder->Add(Function::kGetPrivateProfileStringA);
    call.arguments[0] = recorder->Text(section);
    call.arguments[1] = recorder->Text(key);
    call.arguments[2] = recorder->Text(defaultText);
    call.arguments[3] = recorder->Buffer(buffer, size);
    call.arguments[4] = Recorder::AsIs(size);
    call.arguments[5] = recorder->Text(file);
    const DWORD result = GetPrivateProfileStringA(section, key, defaultText, buffer, size, file);
    recorder->Done(call, result, {0, 0, 0, Word(buffer), size});
    return result;
}

// The functions the module looks up, each given a recorder in place of the real one.
BOOL WINAPI RecordIsWow64Process(HANDLE process, PBOOL wow64) {
    RecordedCall& call = recorder->Add(Function::kIsWow64Process);
    call.callee = recorder->Callee(Function::kIsWow64Process);
    call.arguments[0] = recorder->Handle(process);
    call.arguments[1] = Recorder::Out(call, 0, wow64);
    const auto real = recorder->Real<BOOL(WINAPI*)(HANDLE, PBOOL)>(Function::kIsWow64Process);
    const BOOL result = real(process, wow64);
    if (wow64 != nullptr) call.outs[0] = static_cast<ULONG_PTR>(*wow64);
    recorder->Done(call, Word(result), {});
    return result;
}

BOOL WINAPI RecordIsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine) {
    RecordedCall& call = recorder->Add(Function::kIsWow64Process2);
    call.callee = recorder->Callee(Function::kIsWow64Process2);
    call.arguments[0] = recorder->Handle(process);
    call.arguments[1] = Recorder::Out(call, 0, processMachine);
    call.arguments[2] = Recorder::Out(call, 1, nativeMachine);
    const auto real =
        recorder->Real<BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*)>(Function::kIsWow64Process2);
    const BOOL result = real(process, processMachine, nativeMachine);
    if (processMachine != nullptr) call.outs[0] = *processMachine;
    if (nativeMachine != nullptr) call.outs[1] = *nativeMachine;
    recorder->Done(call, Word(result), {});
    return result;
}

HRESULT WINAPI RecordSHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags,
                                      LPSTR path) {
    RecordedCall& call = recorder->Add(Function::kSHGetFolderPathA);
    call.callee = recorder->Callee(Function::kSHGetFolderPathA);
    call.arguments[0] = Recorder::AsIs(owner);
    call.arguments[1] = Recorder::AsIs(static_cast<LONG_PTR>(folder));
    call.arguments[2] = recorder->Handle(token);
    call.arguments[3] = Recorder::AsIs(flags);
    call.arguments[4] = recorder->Buffer(path, MAX_PATH);
    const auto real = recorder->Real<HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR)>(
        Function::kSHGetFolderPathA);
    const HRESULT result = real(owner, folder, token, flags, path);
    recorder->Done(call, static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result)),
                   {0, 0, 0, 0, Word(path)});
    return result;
}

// The package list, which Windows 8 and later (and newer Wines) have: the names' pointers it
// writes lie in the caller's block, so only its result and the two sizes are compared.
LONG WINAPI RecordGetPackagesByPackageFamily(PCWSTR family, UINT32* count, PWSTR* names,
                                             UINT32* length, PWSTR buffer) {
    RecordedCall& call = recorder->Add(Function::kGetPackagesByPackageFamily);
    call.callee = recorder->Callee(Function::kGetPackagesByPackageFamily);
    const UINT32 countIn = count != nullptr ? *count : 0;
    const UINT32 lengthIn = length != nullptr ? *length : 0;
    call.arguments[0] = recorder->Text(family);
    call.arguments[1] = Recorder::Out(call, 0, count, countIn);
    call.arguments[2] = recorder->Buffer(names, countIn * sizeof(PWSTR));
    call.arguments[3] = Recorder::Out(call, 1, length, lengthIn);
    call.arguments[4] = recorder->Buffer(buffer, lengthIn * sizeof(WCHAR));
    const auto real = recorder->Real<LONG(WINAPI*)(PCWSTR, UINT32*, PWSTR*, UINT32*, PWSTR)>(
        Function::kGetPackagesByPackageFamily);
    const LONG result = real(family, count, names, length, buffer);
    if (count != nullptr) call.outs[0] = *count;
    if (length != nullptr) call.outs[1] = *length;
    recorder->Done(call, static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result)), {});
    return result;
}

struct LookUp {
    const char* name;
    Function function;
    FARPROC recorder;
};
const LookUp kLookUps[] = {
    {"IsWow64Process", Function::kIsWow64Process,
     reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordIsWow64Process))},
    {"IsWow64Process2", Function::kIsWow64Process2,
     reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordIsWow64Process2))},
    {"SHGetFolderPathA", Function::kSHGetFolderPathA,
     reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordSHGetFolderPathA))},
    {"GetPackagesByPackageFamily", Function::kGetPackagesByPackageFamily,
     reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordGetPackagesByPackageFamily))},
};

FARPROC WINAPI RecordGetProcAddress(HMODULE module, LPCSTR name) {
    RecordedCall& call = recorder->Add(Function::kGetProcAddress);
    call.arguments[0] = recorder->Handle(module);
    call.arguments[1] = recorder->Name(name);
    const FARPROC found = GetProcAddress(module, name);
    recorder->Done(call, Word(reinterpret_cast<void*>(found)), {});
    if (found == nullptr) return nullptr;
    for (const LookUp& lookUp : kLookUps) {
        if (!IS_INTRESOURCE(name) && std::strcmp(name, lookUp.name) == 0) {
            recorder->LookedUp(lookUp.function, found);
            return lookUp.recorder;
        }
    }
    recorder->Fail(IS_INTRESOURCE(name)
                       ? harness::Format("the module looked up ordinal %u, which the floor "
                                         "can't record",
                                         static_cast<unsigned>(Word(name)))
                       : harness::Format("the module looked up %s, which the floor can't record "
                                         "(floor_record.cpp has no recorder for it)",
                                         name));
    return found;
}

HANDLE WINAPI RecordGetProcessHeap() {
    RecordedCall& call = recorder->Add(Function::kGetProcessHeap);
    const HANDLE heap = GetProcessHeap();
    recorder->Done(call, Word(heap), {});
    recorder->Produced(heap);
    return heap;
}

UINT WINAPI RecordGetSystemDirectoryA(LPSTR buffer, UINT size) {
    RecordedCall& call = recorder->Add(Function::kGetSystemDirectoryA);
    call.arguments[0] = recorder->Buffer(buffer, size);
    call.arguments[1] = Recorder::AsIs(size);
    const UINT result = GetSystemDirectoryA(buffer, size);
    recorder->Done(call, result, {Word(buffer), size});
    return result;
}

DWORD WINAPI RecordGetVersion() {
    RecordedCall& call = recorder->Add(Function::kGetVersion);
    const DWORD result = GetVersion();
    recorder->Done(call, result, {});
    return result;
}

BOOL WINAPI RecordGetVersionExA(LPOSVERSIONINFOA info) {
    RecordedCall& call = recorder->Add(Function::kGetVersionExA);
    // The record's size says which record it is: the floor's copy holds it.
    call.arguments[0] = recorder->Copied(info, info != nullptr ? info->dwOSVersionInfoSize : 0);
    const BOOL result = GetVersionExA(info);
    recorder->Done(call, Word(result), {Word(info)});
    return result;
}

LPVOID WINAPI RecordHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    RecordedCall& call = recorder->Add(Function::kHeapAlloc);
    call.arguments[0] = recorder->Handle(heap);
    call.arguments[1] = Recorder::AsIs(flags);
    call.arguments[2] = Recorder::AsIs(size);
    const LPVOID block = HeapAlloc(heap, flags, size);
    recorder->Done(call, Word(block), {});
    recorder->Allocated(block, size);
    return block;
}

BOOL WINAPI RecordHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    RecordedCall& call = recorder->Add(Function::kHeapFree);
    call.arguments[0] = recorder->Handle(heap);
    call.arguments[1] = Recorder::AsIs(flags);
    call.arguments[2] = recorder->Block(block);
    const BOOL result = HeapFree(heap, flags, block);
    recorder->Done(call, Word(result), {});
    recorder->Freed(block);
    return result;
}

HMODULE WINAPI RecordLoadLibraryA(LPCSTR path) {
    RecordedCall& call = recorder->Add(Function::kLoadLibraryA);
    call.arguments[0] = recorder->Text(path);
    const HMODULE module = LoadLibraryA(path);
    recorder->Done(call, Word(module), {});
    recorder->Produced(module);
    return module;
}

int WINAPI RecordMultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length,
                                     LPWSTR wide, int wideLength) {
    RecordedCall& call = recorder->Add(Function::kMultiByteToWideChar);
    call.arguments[0] = Recorder::AsIs(codePage);
    call.arguments[1] = Recorder::AsIs(flags);
    call.arguments[2] = recorder->Text(text, length);
    call.arguments[3] = Recorder::AsIs(static_cast<LONG_PTR>(length));
    call.arguments[4] =
        recorder->Buffer(wide, static_cast<size_t>(std::max(wideLength, 0)) * sizeof(WCHAR));
    call.arguments[5] = Recorder::AsIs(static_cast<LONG_PTR>(wideLength));
    const int result = MultiByteToWideChar(codePage, flags, text, length, wide, wideLength);
    recorder->Done(call, static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result)),
                   {0, 0, 0, 0, Word(wide), static_cast<ULONG_PTR>(wideLength)});
    return result;
}

BOOL WINAPI RecordReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read,
                           LPOVERLAPPED overlapped) {
    RecordedCall& call = recorder->Add(Function::kReadFile);
    call.arguments[0] = recorder->Handle(file);
    call.arguments[1] = recorder->Buffer(buffer, toRead);
    call.arguments[2] = Recorder::AsIs(toRead);
    call.arguments[3] = Recorder::Out(call, 0, read);
    call.arguments[4] = Recorder::AsIs(overlapped);
    const BOOL result = ReadFile(file, buffer, toRead, read, overlapped);
    if (read != nullptr) call.outs[0] = *read;
    recorder->Done(call, Word(result), {0, Word(buffer), toRead, Word(read)});
    return result;
}

int WINAPI RecordWideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                                     LPSTR text, int length, LPCSTR defaultChar,
                                     LPBOOL usedDefaultChar) {
    RecordedCall& call = recorder->Add(Function::kWideCharToMultiByte);
    call.arguments[0] = Recorder::AsIs(codePage);
    call.arguments[1] = Recorder::AsIs(flags);
    call.arguments[2] = recorder->Text(wide, wideLength);
    call.arguments[3] = Recorder::AsIs(static_cast<LONG_PTR>(wideLength));
    call.arguments[4] = recorder->Buffer(text, static_cast<size_t>(std::max(length, 0)));
    call.arguments[5] = Recorder::AsIs(static_cast<LONG_PTR>(length));
    call.arguments[6] = recorder->Text(defaultChar);
    call.arguments[7] = Recorder::Out(call, 0, usedDefaultChar);
    const int result = WideCharToMultiByte(codePage, flags, wide, wideLength, text, length,
                                           defaultChar, usedDefaultChar);
    if (usedDefaultChar != nullptr) call.outs[0] = static_cast<ULONG_PTR>(*usedDefaultChar);
    recorder->Done(call, static_cast<ULONG_PTR>(static_cast<LONG_PTR>(result)),
                   {0, 0, 0, 0, Word(text), static_cast<ULONG_PTR>(length)});
    return result;
}

LONG WINAPI RecordRegCloseKey(HKEY key) {
    RecordedCall& call = recorder->Add(Function::kRegCloseKey);
    call.arguments[0] = recorder->Handle(key);
    const LONG result = RegCloseKey(key);
    recorder->Done(call, static_cast<ULONG_PTR>(result), {});
    return result;
}

LONG WINAPI RecordRegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options, REGSAM access,
                                PHKEY opened) {
    RecordedCall& call = recorder->Add(Function::kRegOpenKeyExA);
    call.arguments[0] = recorder->Handle(hive);
    call.arguments[1] = recorder->Text(subKey);
    call.arguments[2] = Recorder::AsIs(options);
    call.arguments[3] = Recorder::AsIs(access);
    call.arguments[4] = Recorder::Out(call, 0, opened);
    const LONG result = RegOpenKeyExA(hive, subKey, options, access, opened);
    if (opened != nullptr) call.outs[0] = Word(*opened);
    recorder->Done(call, static_cast<ULONG_PTR>(result), {});
    if (result == ERROR_SUCCESS && opened != nullptr) recorder->Produced(*opened);
    return result;
}

LONG WINAPI RecordRegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type,
                                   LPBYTE data, LPDWORD size) {
    RecordedCall& call = recorder->Add(Function::kRegQueryValueExA);
    const DWORD sizeIn = size != nullptr ? *size : 0;
    call.arguments[0] = recorder->Handle(key);
    call.arguments[1] = recorder->Text(name);
    call.arguments[2] = Recorder::AsIs(reserved);
    call.arguments[3] = Recorder::Out(call, 0, type);
    call.arguments[4] = recorder->Buffer(data, sizeIn);
    call.arguments[5] = Recorder::Out(call, 1, size, sizeIn);
    const LONG result = RegQueryValueExA(key, name, reserved, type, data, size);
    if (type != nullptr) call.outs[0] = *type;
    if (size != nullptr) call.outs[1] = *size;
    recorder->Done(call, static_cast<ULONG_PTR>(result), {0, 0, 0, 0, Word(data), Word(size)});
    return result;
}

// Every function the module may import, by its DLL and name, and its recorder.
struct Import {
    const char* dll;
    const char* name;
    void* recorder;
};
// A function, not a braced list in the macro, which two versions of clang-format lay out alike.
Import ImportRecorder(const char* dll, const char* name, void* recorder) {
    return Import{dll, name, recorder};
}
#define OSTRELL_RECORDER(dll, name) \
    ImportRecorder(dll, #name, reinterpret_cast<void*>(Record##name))
const Import kImports[] = {
    OSTRELL_RECORDER("KERNEL32.dll", CloseHandle),
    OSTRELL_RECORDER("KERNEL32.dll", CreateFileA),
    OSTRELL_RECORDER("KERNEL32.dll", CreateFileW),
    OSTRELL_RECORDER("KERNEL32.dll", DisableThreadLibraryCalls),
    OSTRELL_RECORDER("KERNEL32.dll", FreeLibrary),
    OSTRELL_RECORDER("KERNEL32.dll", GetFileSize),
    OSTRELL_RECORDER("KERNEL32.dll", GetModuleHandleA),
    OSTRELL_RECORDER("KERNEL32.dll", GetPrivateProfileIntA),
    OSTRELL_RECORDER("KERNEL32.dll", GetPrivateProfileStringA),
    OSTRELL_RECORDER("KERNEL32.dll", GetProcAddress),
    OSTRELL_RECORDER("KERNEL32.dll", GetProcessHeap),
    OSTRELL_RECORDER("KERNEL32.dll", GetSystemDirectoryA),
    OSTRELL_RECORDER("KERNEL32.dll", GetVersion),
    OSTRELL_RECORDER("KERNEL32.dll", GetVersionExA),
    OSTRELL_RECORDER("KERNEL32.dll", HeapAlloc),
    OSTRELL_RECORDER("KERNEL32.dll", HeapFree),
    OSTRELL_RECORDER("KERNEL32.dll", LoadLibraryA),
    OSTRELL_RECORDER("KERNEL32.dll", MultiByteToWideChar),
    OSTRELL_RECORDER("KERNEL32.dll", ReadFile),
    OSTRELL_RECORDER("KERNEL32.dll", WideCharToMultiByte),
    OSTRELL_RECORDER("ADVAPI32.dll", RegCloseKey),
    OSTRELL_RECORDER("ADVAPI32.dll", RegOpenKeyExA),
    OSTRELL_RECORDER("ADVAPI32.dll", RegQueryValueExA),
};
#undef OSTRELL_RECORDER

const Import* RecorderOf(const harness::ImportedFunction& function) {
    for (const Import& import : kImports) {
        if (lstrcmpiA(import.dll, function.dll.c_str()) == 0 && function.name == import.name) {
            return &import;
        }
    }
    return nullptr;
}

// The file a handle-taking call's handle came from, as its CreateFileA or CreateFileW call
// named it, in lower case ASCII (other characters as '?'); empty when none of the call's did.
std::string FileOf(const Recording& recording, const RecordedCall& call) {
    const size_t opened = call.arguments[0].from;
    if (opened == Argument::kAsRecorded) return {};
    const RecordedCall& open = recording.calls[opened];
    std::string name;
    const auto add = [&](unsigned c) {
        name += c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '?';
    };
    if (open.function == Function::kCreateFileA) {
        for (const char* c = reinterpret_cast<const char*>(open.arguments[0].value); *c; ++c)
            add(static_cast<unsigned char>(*c));
    } else if (open.function == Function::kCreateFileW) {
        for (const WCHAR* c = reinterpret_cast<const WCHAR*>(open.arguments[0].value); *c; ++c)
            add(*c);
    }
    return name;
}

std::string Describe(const RecordedCall& call, ULONG_PTR result, const ULONG_PTR* outs,
                     size_t written) {
    std::string text = harness::Format("%s0x%llX", GivesAHandle(call.function) ? "handle " : "",
                                       static_cast<unsigned long long>(result));
    text += harness::Format(", out 0x%llX 0x%llX", static_cast<unsigned long long>(outs[0]),
                            static_cast<unsigned long long>(outs[1]));
    if (written != 0) text += harness::Format(", %zu bytes written", written);
    return text;
}

// Compares each call of the floor's with the module's, as Replay makes them.
struct Comparison {
    const Recording& recording;
    size_t index = 0;
    std::string error;

    void operator()(const RecordedCall& call, ULONG_PTR result, const ULONG_PTR* products) {
        const size_t at = index++;
        if (!error.empty()) return;
        ULONG_PTR args[8];
        for (int i = 0; i < 8; ++i) args[i] = floor_detail::Value(call.arguments[i], products);
        const Written written = WrittenBy(call.function, args, result, call.cells);
        bool same =
            GivesAHandle(call.function) ? Kind(result) == Kind(call.result) : result == call.result;
        if (call.function == Function::kRegOpenKeyExA) {
            same = same && Kind(call.cells[0]) == Kind(call.outs[0]);
        } else {
            same = same && call.cells[0] == call.outs[0] && call.cells[1] == call.outs[1];
        }
        same = same && written.bytes == call.written && Hash(written) == call.writtenHash;
        if (same) return;
        error = harness::Format("call %zu of %zu, %s: the module's got %s, the floor's %s", at + 1,
                                recording.calls.size(), FunctionName(call.function),
                                Describe(call, call.result, call.outs, call.written).c_str(),
                                Describe(call, result, call.cells, written.bytes).c_str());
    }
    void Searched(size_t) {}
};

}  // namespace

const char* FunctionName(Function function) {
    static const char* const kNames[] = {
        "KERNEL32.CloseHandle",
        "KERNEL32.CreateFileA",
        "KERNEL32.CreateFileW",
        "KERNEL32.DisableThreadLibraryCalls",
        "KERNEL32.FreeLibrary",
        "KERNEL32.GetFileSize",
        "KERNEL32.GetModuleHandleA",
        "KERNEL32.GetPrivateProfileIntA",
        "KERNEL32.GetPrivateProfileStringA",
        "KERNEL32.GetProcAddress",
        "KERNEL32.GetProcessHeap",
        "KERNEL32.GetSystemDirectoryA",
        "KERNEL32.GetVersion",
        "KERNEL32.GetVersionExA",
        "KERNEL32.HeapAlloc",
        "KERNEL32.HeapFree",
        "KERNEL32.LoadLibraryA",
        "KERNEL32.MultiByteToWideChar",
        "KERNEL32.ReadFile",
        "KERNEL32.WideCharToMultiByte",
        "ADVAPI32.RegCloseKey",
        "ADVAPI32.RegOpenKeyExA",
        "ADVAPI32.RegQueryValueExA",
        "KERNEL32.IsWow64Process",
        "KERNEL32.IsWow64Process2",
        "SHELL32.SHGetFolderPathA",
        "KERNEL32.GetPackagesByPackageFamily",
        "the search",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(Function::kCount),
                  "a name for every function");
    return function < Function::kCount ? kNames[static_cast<size_t>(function)] : "?";
}

unsigned long long Recording::BytesReadFrom(const char* name) const {
    std::string ending = name;
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    unsigned long long bytes = 0;
    for (const RecordedCall& call : calls) {
        if (call.function != Function::kReadFile) continue;
        const std::string file = FileOf(*this, call);
        if (file.size() >= ending.size() &&
            file.compare(file.size() - ending.size(), ending.size(), ending) == 0) {
            bytes += call.outs[0];
        }
    }
    return bytes;
}

bool Record(HMODULE module, OstrellCompatibilityCheckFn check, Recording& recording,
            std::string* error) {
    recording = Recording();
    std::string missing;
    std::vector<std::unique_ptr<harness::ImportPatch>> patches;
    for (const harness::ImportedFunction& function : harness::ImportedFunctions(module)) {
        const Import* import = RecorderOf(function);
        if (import == nullptr) {
            missing += (missing.empty() ? "" : ", ") + function.dll + " " + function.name;
            continue;
        }
        patches.push_back(std::make_unique<harness::ImportPatch>(
            module, function.dll.c_str(), function.name.c_str(), import->recorder));
        if (!patches.back()->Patched()) {
            *error = "the module's import of " + function.name + " can't be pointed elsewhere";
            return false;
        }
    }
    if (!missing.empty()) {
        *error = "the module imports " + missing +
                 ", which the floor can't record (floor_record.cpp has no recorder for it)";
        return false;
    }
    Recorder calls(recording);
    recorder = &calls;
    recording.flags = 0xFFFFFFFFu;
    recording.result = check(&recording.flags);
    recorder = nullptr;
    if (!calls.Error().empty()) {
        *error = calls.Error();
        return false;
    }
    return true;
}

bool CheckedFloorCalls(Recording& recording, std::string* error) {
    Comparison comparison{recording, 0, {}};
    Replay(recording, comparison);
    if (comparison.error.empty()) return true;
    *error = "the floor's calls went another way than the module's: " + comparison.error;
    return false;
}

}  // namespace bench
