#include "exact_decimal.h"

namespace ostrell {

namespace {

// Shifting by at most 28 bits keeps digit * 2^28 + carry and remainder * 10 + 9 below 2^32:
// 32-bit arithmetic only, since a 64-bit division would need a runtime helper.
constexpr unsigned kMaxShift = 28;
// A left shift by that much puts at most kFront new digits in front.
static_assert(kFront == 9 && (1u << kMaxShift) < 1000000000u, "2^28 < 10^9");

constexpr unsigned long long kInfinityBits = 0x7FF0000000000000ull;

// Divides by 2^shift, shift 1 to kMaxShift. The value must not be zero.
void ShiftRight(DecimalDigits& d, unsigned shift) {
    unsigned read = 0;
    unsigned write = 0;
    unsigned n = 0;
    // Leading digits until the quotient has its first digit; past the end they are zeros.
    while ((n >> shift) == 0) {
        n = n * 10 + (read < d.count ? d.digit[read] : 0u);
        ++read;
    }
    d.point -= static_cast<int>(read) - 1;
    const unsigned mask = (1u << shift) - 1;
    while (read < d.count) {
        d.digit[write++] = static_cast<unsigned char>(n >> shift);
        n = (n & mask) * 10 + d.digit[read++];
    }
    // The remainder's bits run out after at most `shift` more digits.
    while (n != 0) {
        const unsigned quotient = n >> shift;
        if (write < kKeptDigits) {
            d.digit[write++] = static_cast<unsigned char>(quotient);
        } else if (quotient != 0) {
            d.truncated = true;
        }
        n = (n & mask) * 10;
    }
    d.count = write;
    DropTrailingZeros(d);
}

// Multiplies by 2^shift, shift 1 to kMaxShift. Works from the last digit up, writing kFront
// places further on, so the carry's new leading digits have room in front.
void ShiftLeft(DecimalDigits& d, unsigned shift) {
    unsigned carry = 0;
    for (unsigned i = d.count; i-- != 0;) {
        const unsigned n = (static_cast<unsigned>(d.digit[i]) << shift) + carry;
        carry = n / 10;
        d.digit[kFront + i] = static_cast<unsigned char>(n - carry * 10);
    }
    unsigned first = kFront;
    while (carry != 0) {
        const unsigned rest = carry / 10;
        d.digit[--first] = static_cast<unsigned char>(carry - rest * 10);
        carry = rest;
    }
    unsigned count = d.count + (kFront - first);
    d.point += static_cast<int>(kFront - first);
    if (count > kKeptDigits) {
        for (unsigned i = kKeptDigits; i < count; ++i) {
            if (d.digit[first + i] != 0) d.truncated = true;
        }
        count = kKeptDigits;
    }
    for (unsigned i = 0; i < count; ++i) d.digit[i] = d.digit[first + i];
    d.count = count;
    DropTrailingZeros(d);
}

// Multiplies by 2^bits, or divides for negative bits.
void Scale(DecimalDigits& d, int bits) {
    constexpr int kMost = static_cast<int>(kMaxShift);
    for (; bits > 0; bits -= kMost) {
        if (bits < kMost) {
            ShiftLeft(d, static_cast<unsigned>(bits));
            return;
        }
        ShiftLeft(d, kMaxShift);
    }
    for (; bits < 0; bits += kMost) {
        if (-bits < kMost) {
            ShiftRight(d, static_cast<unsigned>(-bits));
            return;
        }
        ShiftRight(d, kMaxShift);
    }
}

// A shift that brings 0.d * 10^point towards [1/2, 1). On the way up it never overshoots
// past 1, as 2^(p * 3.32) <= 10^p, so the search below cannot swing back and forth.
unsigned StepTowardsHalf(int point) {
    const unsigned p = point < 0 ? static_cast<unsigned>(-point) : static_cast<unsigned>(point);
    if (p == 0) return 1;
    return p >= 9 ? kMaxShift : p * 83 / 25;
}

}  // namespace

unsigned long long ExactDoubleBits(DecimalDigits& d) {
    // Below 10^-324 is less than half the least subnormal; 10^309 is beyond the largest double.
    if (d.count == 0 || d.point < -323) return 0;
    if (d.point > 309) return kInfinityBits;

    // The value is d * 2^exponent with d in [1/2, 1).
    int exponent = 0;
    for (;;) {
        const unsigned step = StepTowardsHalf(d.point);
        if (d.point > 0) {
            ShiftRight(d, step);
            exponent += static_cast<int>(step);
        } else if (d.point < 0 || d.digit[0] < 5) {
            ShiftLeft(d, step);
            exponent -= static_cast<int>(step);
        } else {
            break;
        }
    }
    if (exponent > 1024) return kInfinityBits;

    // 53 bits in front of the point; below the normal range fewer, as the exponent can go no
    // lower than that of the least normal double.
    int bits = 53;
    if (exponent < -1021) {
        bits += exponent + 1021;
        exponent = -1021;
    }
    Scale(d, bits);

    unsigned long long mantissa = 0;
    for (int i = 0; i < d.point; ++i) {
        const unsigned index = static_cast<unsigned>(i);
        mantissa = mantissa * 10 + (index < d.count ? d.digit[index] : 0u);
    }
    if (d.point >= 0) {
        const unsigned next = static_cast<unsigned>(d.point);
        if (next < d.count) {
            const unsigned digit = d.digit[next];
            // Exactly half only if the 5 is the last digit and nothing was dropped behind it.
            const bool half = digit == 5 && next + 1 == d.count && !d.truncated;
            if (digit > 5 || (digit == 5 && (!half || (mantissa & 1) != 0))) ++mantissa;
        }
    }

    // With the mantissa's leading bit adding one to the exponent field, a subnormal (whose
    // leading bit is clear) gets field 0, a rounding carry to 2^53 moves the exponent up, and
    // one past the largest double comes out as the infinity pattern.
    return (static_cast<unsigned long long>(exponent + 1021) << 52) + mantissa;
}

}  // namespace ostrell
