// A double's bits and back, for tests that compare readings bit for bit (so that -0.0 and 0.0
// differ and every NaN is itself).
#pragma once

#include <cstdint>
#include <cstring>

namespace float_bits {

inline uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace float_bits
