// The floor's search (floor.h): where the extension's identifier first begins in some bytes,
// the fastest plain search found for it that the module's processor can run. It is compiled on
// its own (floor_search.cpp) for the module's processor baseline, an 80386 in the 32-bit build
// and the first x86-64 processors in the 64-bit one, so the floor searches with what the
// module may use and nothing more.
#pragma once

#include <cstddef>

namespace bench {

constexpr size_t kSearchNowhere = static_cast<size_t>(-1);

// Where the identifier first begins in the `size` bytes, zero bytes and all; kSearchNowhere
// when it does not occur.
size_t IdentifierAt(const char* bytes, size_t size);

}  // namespace bench
