// The texts the probes join (folders and file paths), on the process heap. They grow as needed
// and are never cut: when the heap can't give the room an append needs, the append fails and
// the text stays as it was, so the probe can answer no instead of asking about a wrong path.
#pragma once

#include "platform.h"
#include "scoped_owners.h"

namespace ostrell {

// The length of a terminated text.
DWORD TextLength(const char* text);

// The length of the text in a buffer of `size` bytes: up to its first zero byte, or `size` when
// the buffer holds none.
DWORD BoundedTextLength(const char* text, DWORD size);

// Whether the `length` bytes at `a` and at `b` are the same.
bool SameBytes(const char* a, const char* b, DWORD length);

class NarrowString {
public:
    NarrowString() noexcept = default;
    NarrowString(const NarrowString&) = delete;
    NarrowString& operator=(const NarrowString&) = delete;

    // False, with the text unchanged, when no memory could be had.
    bool Append(const char* text, DWORD length);
    bool Append(const char* text) { return Append(text, TextLength(text)); }

    // Always terminated; "" before the first append.
    const char* Text() const { return bytes_.IsValid() ? bytes_.Get() : ""; }
    DWORD Length() const { return length_; }

    // Empty again, keeping the room it has for the next text.
    void Clear() {
        length_ = 0;
        if (bytes_.IsValid()) bytes_.Get()[0] = '\0';
    }

private:
    bool MakeRoom(DWORD length);

    ScopedBuffer bytes_;
    DWORD length_ = 0;
    DWORD capacity_ = 0;  // bytes held, the terminator's included
};

}  // namespace ostrell
