// Owners for what the probes take from the platform: registry keys, file handles, heap blocks
// and loaded modules. Each kind is one line below, a traits type naming its empty value and its
// release call; the owner itself is written once. An owner takes what the platform call gave,
// whatever it was, and gives it back on every way out of its scope. Releasing twice does nothing
// the second time; an owner can't be copied, so no resource is given back twice.
#pragma once

#include "platform.h"

namespace ostrell {

template <typename Traits>
class ScopedOwner {
public:
    using Value = typename Traits::Value;

    ScopedOwner() noexcept = default;
    explicit ScopedOwner(Value value) noexcept : value_(value) {}
    ~ScopedOwner() { Reset(); }
    ScopedOwner(const ScopedOwner&) = delete;
    ScopedOwner& operator=(const ScopedOwner&) = delete;

    Value Get() const noexcept { return value_; }
    bool IsValid() const noexcept { return value_ != Traits::Empty(); }

    // Gives back what is held, if anything, and holds `value` from then on. What the release
    // call returns tells nothing the caller could act on, so it is not looked at.
    void Reset(Value value = Traits::Empty()) noexcept {
        if (IsValid()) Traits::Release(value_);
        value_ = value;
    }

private:
    Value value_ = Traits::Empty();
};

// A failed CreateFileA gives INVALID_HANDLE_VALUE, not null, so that is the empty handle.
struct FileHandleTraits {
    using Value = HANDLE;
    static Value Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Release(Value file) noexcept { CloseHandle(file); }
};

struct HeapBlockTraits {
    using Value = char*;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value block) noexcept { HeapFree(GetProcessHeap(), 0, block); }
};

struct RegistryKeyTraits {
    using Value = HKEY;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value key) noexcept { RegCloseKey(key); }
};

struct ModuleTraits {
    using Value = HMODULE;
    static Value Empty() noexcept { return nullptr; }
    static void Release(Value module) noexcept { FreeLibrary(module); }
};

using ScopedFileHandle = ScopedOwner<FileHandleTraits>;
using ScopedBuffer = ScopedOwner<HeapBlockTraits>;
using ScopedRegistryKey = ScopedOwner<RegistryKeyTraits>;
using ScopedModule = ScopedOwner<ModuleTraits>;

// `size` bytes from the process heap, all zero; null when the heap has no room. Written once,
// in narrow_string.cpp, not at every caller.
char* AllocateZeroed(DWORD size);

}  // namespace ostrell
