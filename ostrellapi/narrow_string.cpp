#include "narrow_string.h"

namespace ostrell {

namespace {

// Room for a typical path in the first allocation, so most texts take one allocation only.
constexpr DWORD kFirstCapacity = 256;
// Far beyond any path; keeps the capacity arithmetic clear of overflow.
constexpr DWORD kLargestCapacity = 0x10000000;

void CopyBytes(char* to, const char* from, DWORD count) {
    for (DWORD i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

char* AllocateZeroed(DWORD size) {
    return static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
}

DWORD TextLength(const char* text) {
    DWORD length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

DWORD BoundedTextLength(const char* text, DWORD size) {
    DWORD length = 0;
    while (length < size && text[length] != '\0') ++length;
    return length;
}

bool SameBytes(const char* a, const char* b, DWORD length) {
    for (DWORD i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool NarrowString::MakeRoom(DWORD length) {
    if (length >= kLargestCapacity) return false;
    const DWORD needed = length + 1;
    if (needed <= capacity_) return true;
    DWORD capacity = capacity_ != 0 ? capacity_ : kFirstCapacity;
    while (capacity < needed) capacity *= 2;
    char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, capacity));
    if (bytes == nullptr) return false;
    CopyBytes(bytes, Text(), length_ + 1);
    bytes_.Reset(bytes);
    capacity_ = capacity;
    return true;
}

bool NarrowString::Append(const char* text, DWORD length) {
    if (length > kLargestCapacity || !MakeRoom(length_ + length)) return false;
    CopyBytes(bytes_.Get() + length_, text, length);
    length_ += length;
    bytes_.Get()[length_] = '\0';
    return true;
}

}  // namespace ostrell
