// Owners for what the test programs take from Windows: handles, registry keys, loaded modules,
// searches, heap blocks, reserved ranges and mapped views. As in the module (scoped_owners.h),
// each kind is a traits type naming its empty value and its release call, and the owner is
// written once; the harness's owner can also be moved (returned from a function, kept in a
// vector) and can receive a value from a call's out-parameter. The module's own template can't
// be used here: it is written against the module's declarations of the platform, and the test
// programs include <windows.h>.
#pragma once

#include <windows.h>

namespace harness {

template <typename Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() noexcept = default;
    explicit Owned(Value value) noexcept : value_(value) {}
    ~Owned() { Reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.Release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    Value Get() const noexcept { return value_; }
    bool IsValid() const noexcept { return value_ != Traits::Empty(); }

    // Gives back what is held, if anything, and holds `value` from then on.
    void Reset(Value value = Traits::Empty()) noexcept {
        if (IsValid()) Traits::Release(value_);
        value_ = value;
    }

    // For a call that writes what it opens through a pointer (RegOpenKeyExA, CreatePipe): gives
    // back what is held and lends the place to write to.
    Value* Receive() noexcept {
        Reset();
        return &value_;
    }

    // Hands what is held to the caller, who gives it back from then on.
    Value Release() noexcept {
        Value value = value_;
        value_ = Traits::Empty();
        return value;
    }

private:
    Value value_ = Traits::Empty();
};

// Processes, threads, pipes' ends, events, jobs and file mappings: null when there is none.
struct HandleTraits {
    using Value = HANDLE;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value handle) noexcept { CloseHandle(handle); }
};

// CreateFileA fails with INVALID_HANDLE_VALUE, not null.
struct FileTraits {
    using Value = HANDLE;
    static Value Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Release(Value file) noexcept { CloseHandle(file); }
};

struct KeyTraits {
    using Value = HKEY;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value key) noexcept { RegCloseKey(key); }
};

struct LibraryTraits {
    using Value = HMODULE;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value module) noexcept { FreeLibrary(module); }
};

// FindFirstFileA fails with INVALID_HANDLE_VALUE; a search ends with FindClose.
struct FindTraits {
    using Value = HANDLE;
    static Value Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Release(Value search) noexcept { FindClose(search); }
};

struct HeapBlockTraits {
    using Value = void*;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value block) noexcept { HeapFree(GetProcessHeap(), 0, block); }
};

// A range from VirtualAlloc, given back whole.
struct VirtualRangeTraits {
    using Value = void*;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value range) noexcept { VirtualFree(range, 0, MEM_RELEASE); }
};

struct ViewTraits {
    using Value = void*;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value view) noexcept { UnmapViewOfFile(view); }
};

using ScopedHandle = Owned<HandleTraits>;
using ScopedFile = Owned<FileTraits>;
using ScopedKey = Owned<KeyTraits>;
using ScopedLibrary = Owned<LibraryTraits>;
using ScopedFind = Owned<FindTraits>;
using ScopedHeapBlock = Owned<HeapBlockTraits>;
using ScopedVirtualRange = Owned<VirtualRangeTraits>;
using ScopedView = Owned<ViewTraits>;

}  // namespace harness
