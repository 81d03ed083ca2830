// Owners for the cache file's handle and its read buffer: each takes what the platform call
// gave, whatever it was, and gives it back on every way out of its scope. Releasing twice does
// nothing the second time; neither can be copied.
#pragma once

#include "platform.h"

namespace ostrell {

// Empty is INVALID_HANDLE_VALUE, which is what a failed CreateFileA gives, not null.
class ScopedFileHandle {
public:
    explicit ScopedFileHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~ScopedFileHandle() { Close(); }
    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;

    HANDLE Get() const noexcept { return handle_; }
    bool IsOpen() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    // The result of CloseHandle tells nothing the caller could act on.
    void Close() noexcept {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// `size` bytes from the process heap, all zero; null when the heap has no room.
inline void* AllocateZeroed(DWORD size) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

// Holds a block from AllocateZeroed; empty is null.
class ScopedBuffer {
public:
    explicit ScopedBuffer(void* block) noexcept : bytes_(static_cast<char*>(block)) {}
    ~ScopedBuffer() { Free(); }
    ScopedBuffer(const ScopedBuffer&) = delete;
    ScopedBuffer& operator=(const ScopedBuffer&) = delete;

    char* Get() const noexcept { return bytes_; }
    void Free() noexcept {
        if (bytes_ != nullptr) HeapFree(GetProcessHeap(), 0, bytes_);
        bytes_ = nullptr;
    }

private:
    char* bytes_;
};

}  // namespace ostrell
