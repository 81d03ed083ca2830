#include "extension_identifier.h"

namespace ostrell {

namespace {

constexpr DWORD kLast = kExtensionIdentifierLength - 1;

// The search looks at the pair of bytes that ends each place the identifier could be, and moves
// on by where that pair last occurs in the identifier (Horspool's rule on pairs of bytes, which
// skip further than single bytes: the cache and the list are full of the hexadecimal digits the
// identifier is made of, but few of their pairs). A pair the identifier doesn't hold moves the
// search on by kLast, the most there is: that is the tight loop, which tests four places a
// round at known distances, so that no test waits for the one before to know where it looks.
// The identifier's pairs are kept in 64 slots, each with the pair itself, so a place's pair is
// one of them exactly when its slot holds it. The loop stops only for the identifier's own
// pairs, not for every pair that shares a hashed slot with one, as a table of hashes alone
// would: in a list those stops, each a branch the processor guessed wrong, took more time than
// the rest of the search.

// Two bytes as one number, the first in the low byte: what a 16-bit load of them reads.
constexpr unsigned Pair(unsigned char first, unsigned char second) {
    return static_cast<unsigned>(first) | static_cast<unsigned>(second) << 8;
}

inline unsigned PairAt(const unsigned char* bytes) { return Pair(bytes[0], bytes[1]); }

// A pair's slot: the top six bits of its 32-bit product with a multiplier. The multiplier is
// the first odd number under which the identifier's 35 different pairs take 35 different slots
// (checked below).
static_assert(sizeof(unsigned) == 4, "the product is taken modulo 2 to the 32nd");
constexpr unsigned kSlotBits = 6;
constexpr unsigned kSlotMultiplier = 42358163;
constexpr unsigned SlotOf(unsigned pair) { return pair * kSlotMultiplier >> (32 - kSlotBits); }

constexpr unsigned PairEndingAt(DWORD at) {
    return Pair(static_cast<unsigned char>(kExtensionIdentifier[at - 1]),
                static_cast<unsigned char>(kExtensionIdentifier[at]));
}

struct PairTable {
    // Each slot's pair of the identifier; in an empty slot 0, two zero bytes, which it doesn't
    // hold.
    WORD pairs[1 << kSlotBits];
    // Where each slot's pair last ends in the identifier, 1 to kLast; 0 in an empty slot.
    unsigned char endsAt[1 << kSlotBits];
};

constexpr PairTable MakePairTable() {
    PairTable table{};
    for (DWORD at = 1; at <= kLast; ++at) {
        table.pairs[SlotOf(PairEndingAt(at))] = static_cast<WORD>(PairEndingAt(at));
        table.endsAt[SlotOf(PairEndingAt(at))] = static_cast<unsigned char>(at);
    }
    return table;
}

constexpr PairTable kPairs = MakePairTable();

// Every pair of the identifier is in its slot: no later pair took the slot of an earlier one.
constexpr bool EveryPairHasItsSlot() {
    for (DWORD at = 1; at <= kLast; ++at) {
        if (kPairs.pairs[SlotOf(PairEndingAt(at))] != PairEndingAt(at)) return false;
    }
    return true;
}
static_assert(EveryPairHasItsSlot(), "the identifier's pairs take a slot each");

// What keeps the search linear whatever the text holds: every step moves on by at least one
// place and reads two bytes and a slot, except a full comparison, which is made only where the
// identifier's last pair ends a place and is followed by a move past all the places it compared
// but the last. That takes the identifier's last pair to occur nowhere earlier in it; then no
// byte of the text takes part in more than two full comparisons.
constexpr bool LastPairOnlyAtTheEnd() {
    for (DWORD at = 1; at < kLast; ++at) {
        if (PairEndingAt(at) == PairEndingAt(kLast)) return false;
    }
    return kPairs.endsAt[SlotOf(PairEndingAt(kLast))] == kLast;
}
static_assert(LastPairOnlyAtTheEnd(), "a full comparison is never repeated over a byte");

// The slot of the pair that ends the place beginning at `start`.
unsigned SlotEnding(const unsigned char* text, DWORD start) {
    return SlotOf(PairAt(text + start + kLast - 1));
}

bool EndsInIdentifierPair(const unsigned char* text, DWORD start) {
    const unsigned pair = PairAt(text + start + kLast - 1);
    return kPairs.pairs[SlotOf(pair)] == pair;
}

// The first of the places `start`, `start` + kLast, ... up to `lastStart` that ends in a pair of
// the identifier; past `lastStart` when none does, by kLast at most (so it doesn't wrap). Most
// pairs are nowhere in the identifier, which can then begin only at the pair's last byte: the
// tight loop the search spends its time in, four places a round while the fourth is one. A
// round that meets a pair of the identifier ends, and its places are taken again one at a time
// with the last few: one exit for the four, which keeps the loop small.
DWORD NextPlaceEndingInPair(const unsigned char* text, DWORD start, DWORD lastStart) {
    if (lastStart >= 3 * kLast) {
        const DWORD lastRound = lastStart - 3 * kLast;
        while (start <= lastRound && !EndsInIdentifierPair(text, start) &&
               !EndsInIdentifierPair(text, start + kLast) &&
               !EndsInIdentifierPair(text, start + 2 * kLast) &&
               !EndsInIdentifierPair(text, start + 3 * kLast)) {
            start += 4 * kLast;
        }
    }
    while (start <= lastStart && !EndsInIdentifierPair(text, start)) start += kLast;
    return start;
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
    for (;;) {
        start = NextPlaceEndingInPair(text, start, lastStart);
        if (start > lastStart) return kNowhere;
        // Two zero bytes would match an empty slot's 0 and end at 0: a move by kLast, as for any
        // pair the identifier doesn't hold.
        DWORD endsAt = kPairs.endsAt[SlotEnding(text, start)];
        if (endsAt == kLast) {
            if (MatchesAt(bytes + start)) return start;
            endsAt = 0;  // the last pair occurs nowhere earlier in it: on by kLast
        }
        start += kLast - endsAt;
    }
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
