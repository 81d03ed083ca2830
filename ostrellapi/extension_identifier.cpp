#include "extension_identifier.h"

namespace ostrell {

namespace {

constexpr DWORD kLast = kExtensionIdentifierLength - 1;

// The search looks at the pair of bytes that ends each place the identifier could be, and moves
// on by where that pair last occurs in the identifier (Horspool's rule on pairs of bytes, which
// skip further than single bytes: the cache is full of the hexadecimal digits the identifier is
// made of, but few of their pairs). Pairs are told apart by a hash of one byte.
constexpr unsigned PairHash(unsigned char before, unsigned char last) {
    return (static_cast<unsigned>(last) - (static_cast<unsigned>(before) << 3)) & 0xFF;
}

constexpr unsigned PairEndingAt(DWORD at) {
    return PairHash(static_cast<unsigned char>(kExtensionIdentifier[at - 1]),
                    static_cast<unsigned char>(kExtensionIdentifier[at]));
}

struct PairTable {
    // Where a pair with this hash last ends in the identifier (1 to kLast); 0 where none does.
    unsigned char endsAt[256];
    // How far to move on when the last pair matched but the identifier did not: to the next
    // place where an earlier pair of the same hash would line up.
    DWORD afterMismatch;
};

constexpr PairTable MakePairTable() {
    PairTable table{};
    for (DWORD at = 1; at < kLast; ++at) {
        table.endsAt[PairEndingAt(at)] = static_cast<unsigned char>(at);
    }
    table.afterMismatch = kLast - table.endsAt[PairEndingAt(kLast)];
    table.endsAt[PairEndingAt(kLast)] = static_cast<unsigned char>(kLast);
    return table;
}

constexpr PairTable kPairs = MakePairTable();
// What keeps the search linear whatever the text holds: every step moves on by at least one
// place and reads two bytes, except a full comparison, which is made only where the identifier's
// last pair ends a place and is followed by a move past all the places it compared but the last.
// That takes the identifier's last pair (by its hash) to occur nowhere earlier in it; then no
// byte of the text takes part in more than two full comparisons.
static_assert(kPairs.afterMismatch == kLast, "a full comparison is never repeated over a byte");

// Where the pair of bytes that ends the place beginning at `start` last ends in the identifier.
DWORD PairEndsAt(const unsigned char* text, DWORD start) {
    return kPairs.endsAt[PairHash(text[start + kLast - 1], text[start + kLast])];
}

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

// Where the identifier first begins in the `size` bytes, zero bytes and all; kNowhere when it
// does not occur.
constexpr DWORD kNowhere = 0xFFFFFFFF;

DWORD FirstIdentifierAt(const char* bytes, DWORD size) {
    if (size < kExtensionIdentifierLength) return kNowhere;
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    const DWORD lastStart = size - kExtensionIdentifierLength;
    DWORD start = 0;
    while (start <= lastStart) {
        DWORD endsAt = PairEndsAt(text, start);
        // Most pairs are nowhere in the identifier, which can then only begin at the pair's
        // last byte: the tight loop the search spends its time in.
        while (endsAt == 0) {
            start += kLast;
            if (start > lastStart) return kNowhere;
            endsAt = PairEndsAt(text, start);
        }
        if (endsAt < kLast) {
            start += kLast - endsAt;
        } else if (MatchesAt(bytes + start)) {
            return start;
        } else {
            start += kPairs.afterMismatch;
        }
    }
    return kNowhere;
}

}  // namespace

bool ContainsExtensionIdentifier(const char* bytes, DWORD size) {
    // The bytes are searched whole, without first looking for the end of the text: a zero byte
    // is never part of the identifier, so the first place it is found counts exactly when no
    // zero byte comes before it, and any later place would have the same zero before it.
    const DWORD at = FirstIdentifierAt(bytes, size);
    return at != kNowhere && !HasZeroByte(bytes, at);
}

bool BytesHoldExtensionIdentifier(const char* bytes, DWORD size) {
    return FirstIdentifierAt(bytes, size) != kNowhere;
}

}  // namespace ostrell
