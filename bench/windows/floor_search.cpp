// The floor's search: Horspool's rule on pairs of bytes, with a table over every pair.
//
// Each place the identifier could begin is judged by the pair of bytes that ends it. A pair the
// identifier doesn't hold rules out every place that would hold it, so the search moves on by
// 37, the longest move there is; a pair it holds moves the place to where that pair would line
// up with its last occurrence in the identifier, and only its last pair, "5}", which occurs
// nowhere else in it, asks for a comparison of the whole place. The table has an entry for each
// of the 65,536 pairs, so a place's pair is known with one 16-bit load and one look-up, and no
// pair of the text is taken for another. The places that move on by 37 are judged four a round,
// each at a known distance from the last, so the loop never waits for a look-up to know where
// the next place is.
//
// Measured in 64 KiB windows of the bench's extensions.json, as the module reads it: about
// 10 us a MiB, against 28 for the same rule with a table of 256 hashed pairs (which stops for
// every pair that shares a slot with one of the identifier's) and 30 for SSE2, the x86-64
// baseline's vectors, testing 32 places a step for the identifier's first and last bytes (which
// reads every byte the skipping search passes over).
#include "floor_search.h"

#include <cstring>

#include "contract.h"

namespace bench {

namespace {

constexpr size_t kLength = sizeof contract::kExtensionId - 1;
// The move past a place whose pair the identifier doesn't hold.
constexpr size_t kStep = kLength - 1;

// The entry of the two bytes at `bytes`: the first in the low byte, as a 16-bit load reads them.
inline unsigned PairAt(const unsigned char* bytes) {
    unsigned short pair;
    std::memcpy(&pair, bytes, sizeof pair);
    return pair;
}

struct Moves {
    // How far to move on from a place that this pair ends: kStep for a pair the identifier
    // doesn't hold, 0 for its last pair (compare the place), else to its last occurrence.
    unsigned char by[1 << 16];
};

constexpr Moves MakeMoves() {
    Moves moves{};
    for (unsigned char& by : moves.by) by = kStep;
    for (size_t end = 1; end < kLength; ++end) {
        const unsigned pair = static_cast<unsigned char>(contract::kExtensionId[end - 1]) |
                              static_cast<unsigned char>(contract::kExtensionId[end]) << 8;
        moves.by[pair] = static_cast<unsigned char>(kStep - end);
    }
    return moves;
}

constexpr Moves kMoves = MakeMoves();

// The move from the place beginning at `at`.
inline unsigned MoveFrom(const unsigned char* text, size_t at) {
    return kMoves.by[PairAt(text + at + kStep - 1)];
}

}  // namespace

size_t IdentifierAt(const char* bytes, size_t size) {
    if (size < kLength) return kSearchNowhere;
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    const size_t last = size - kLength;  // the last place the identifier can begin
    size_t at = 0;
    for (;;) {
        for (; at + 3 * kStep <= last; at += 4 * kStep) {
            if (MoveFrom(text, at) != kStep) break;
            if (MoveFrom(text, at + kStep) != kStep) {
                at += kStep;
                break;
            }
            if (MoveFrom(text, at + 2 * kStep) != kStep) {
                at += 2 * kStep;
                break;
            }
            if (MoveFrom(text, at + 3 * kStep) != kStep) {
                at += 3 * kStep;
                break;
            }
        }
        while (at <= last && MoveFrom(text, at) == kStep) at += kStep;
        if (at > last) return kSearchNowhere;
        const unsigned by = MoveFrom(text, at);
        if (by != 0) {
            at += by;
        } else if (std::memcmp(bytes + at, contract::kExtensionId, kLength) == 0) {
            return at;
        } else {
            at += kStep;
        }
    }
}

}  // namespace bench
