#include "extension_identifier.h"

namespace ostrell {

namespace {

constexpr DWORD kLast = kExtensionIdentifierLength - 1;

// Horspool's shifts for the identifier, worked out by the compiler: how far the identifier may
// move on when the byte under its last position is `b` and it did not match there.
struct Shifts {
    unsigned char by[256];
};

constexpr Shifts MakeShifts() {
    Shifts shifts{};
    for (unsigned char& shift : shifts.by) {
        shift = kExtensionIdentifierLength;
    }
    for (DWORD i = 0; i < kLast; ++i) {
        shifts.by[static_cast<unsigned char>(kExtensionIdentifier[i])] =
            static_cast<unsigned char>(kLast - i);
    }
    return shifts;
}

constexpr Shifts kShifts = MakeShifts();

bool MatchesAt(const char* bytes) {
    for (DWORD i = 0; i < kExtensionIdentifierLength; ++i) {
        if (bytes[i] != kExtensionIdentifier[i]) return false;
    }
    return true;
}

bool HasZeroByte(const char* bytes, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        if (bytes[i] == '\0') return true;
    }
    return false;
}

}  // namespace

bool ContainsExtensionIdentifier(const char* bytes, DWORD size) {
    if (size < kExtensionIdentifierLength) return false;
    // The bytes are searched whole, without first looking for the end of the text: a zero byte
    // is never part of the identifier, so the first place it is found counts exactly when no
    // zero byte comes before it, and any later place would have the same zero before it.
    const DWORD lastStart = size - kExtensionIdentifierLength;
    DWORD at = 0;
    while (at <= lastStart) {
        const auto under = static_cast<unsigned char>(bytes[at + kLast]);
        if (under == static_cast<unsigned char>(kExtensionIdentifier[kLast]) &&
            MatchesAt(bytes + at)) {
            return !HasZeroByte(bytes, at);
        }
        at += kShifts.by[under];
    }
    return false;
}

}  // namespace ostrell
