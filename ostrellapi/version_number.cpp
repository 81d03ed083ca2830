#include "version_number.h"

// Three ways to the double, the first that applies. Texts of up to 15 significant digits and a
// power of ten of at most 22, which every usual version text is, take one multiplication or
// division of two exact doubles, rounded once (Clinger's fast path). Other texts whose result is
// a normal double take the x87's 64-bit significand, which leaves 11 bits of room for the errors
// of dropping digits past the 18th and of building large powers of ten; a result that lands too
// near a halfway point between two doubles for that room goes on to the exact reading, as do
// subnormal and overflowing results. The exact reading keeps the digits as a decimal number and
// scales it by powers of two, digit by digit, until the 53 bits of the double stand in front of
// the decimal point; the digits behind it decide the rounding. It is slow on long inputs, but
// exact for every input, small, and needs neither tables of powers nor floating-point arithmetic:
// the result is assembled as a bit pattern.

namespace ostrell {

namespace {

// A halfway point between two adjacent doubles has at most 767 significant digits, so 800
// kept digits and a flag for nonzero digits dropped behind them decide every rounding.
constexpr unsigned kKeptDigits = 800;

// Shifting by at most 28 bits keeps digit * 2^28 + carry and remainder * 10 + 9 below 2^32:
// 32-bit arithmetic only, since a 64-bit division would need a runtime helper.
constexpr unsigned kMaxShift = 28;

// A left shift by 28 bits puts at most nine new digits in front (2^28 < 10^9).
constexpr unsigned kFront = 9;

// Far beyond any double; keeps point + exponent inside an int for any text.
constexpr int kPointLimit = 1000000000;

constexpr unsigned long long kInfinityBits = 0x7FF0000000000000ull;

struct BigDecimal {
    unsigned char digit[kFront + kKeptDigits];  // 0-9, most significant first
    unsigned count;   // digits in use, the last one nonzero; 0 is the value zero
    int point;        // the value is 0.d1d2d3... * 10^point
    bool truncated;   // nonzero digits were dropped behind the last one kept
};

void DropTrailingZeros(BigDecimal& d) {
    while (d.count != 0 && d.digit[d.count - 1] == 0) --d.count;
}

// Divides by 2^shift, shift 1 to kMaxShift. The value must not be zero.
void ShiftRight(BigDecimal& d, unsigned shift) {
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
void ShiftLeft(BigDecimal& d, unsigned shift) {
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
void Scale(BigDecimal& d, int bits) {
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

// The magnitude's bit pattern, rounded to nearest, ties to even.
unsigned long long ToDoubleBits(BigDecimal& d) {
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

// Up to 15 digits stay below 2^53, and 10^0 to 10^22 are exact doubles: both operands of the
// fast path are exact, so its one rounding is the correct one.
constexpr unsigned kQuickDigits = 15;
constexpr int kQuickPowers = 22;
constexpr double kPowersOfTen[kQuickPowers + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#if defined(__i386__) && !defined(__SSE2_MATH__)
// On the x87 the caller's control word decides how a result is rounded, and programs set it
// as they please (Delphi's use 64-bit precision, which would round twice). For the one operation
// it is set to 53-bit precision and rounding to nearest, then the caller's is put back.
#define OSTRELL_ROUNDED_ONCE(operation)                                                     \
    __asm__ volatile("fnstcw %[callers]\n\t"                                                \
                     "movzwl %[callers], %%eax\n\t"                                         \
                     "andl $0xF0FF, %%eax\n\t"                                              \
                     "orl $0x0200, %%eax\n\t"                                               \
                     "movw %%ax, %[ours]\n\t"                                               \
                     "fldcw %[ours]\n\t"                                                    \
                     "fldl %[digits]\n\t" operation " %[power]\n\t"                        \
                     "fstpl %[result]\n\t"                                                  \
                     "fldcw %[callers]"                                                      \
                     : [result] "=m"(result), [callers] "=m"(callers), [ours] "=m"(ours)     \
                     : [digits] "m"(digits), [power] "m"(power)                              \
                     : "eax", "cc", "memory")

double RoundedOnce(double digits, double power, bool divide) {
    double result;
    unsigned short callers;
    unsigned short ours;
    if (divide) {
        OSTRELL_ROUNDED_ONCE("fdivl");
    } else {
        OSTRELL_ROUNDED_ONCE("fmull");
    }
    return result;
}
#undef OSTRELL_ROUNDED_ONCE
#else
// SSE2 arithmetic rounds every operation to double, to nearest unless a program changed MXCSR,
// which the host's tests don't.
double RoundedOnce(double digits, double power, bool divide) {
    return divide ? digits / power : digits * power;
}
#endif

// The magnitude's bit pattern by the fast path; false when the text needs the exact reading.
// Fifteen digits are all of the text's only when nothing was dropped: 800 zeros kept and then a
// nonzero digit leave a short number once the zeros are gone, but the text is a little more,
// which decides the rounding when the short number lies halfway between two doubles.
bool QuickDoubleBits(const BigDecimal& d, unsigned long long& bits) {
    if (d.count > kQuickDigits || d.truncated) return false;
    const int exponent = d.point - static_cast<int>(d.count);
    if (exponent < -kQuickPowers || exponent > kQuickPowers) return false;
    long long digits = 0;
    for (unsigned i = 0; i < d.count; ++i) digits = digits * 10 + d.digit[i];
    const double value =
        RoundedOnce(static_cast<double>(digits),
                    kPowersOfTen[exponent < 0 ? -exponent : exponent], exponent < 0);
    __builtin_memcpy(&bits, &value, sizeof bits);
    return true;
}

#if defined(__i386__) || defined(__x86_64__)
// Longer texts and larger powers of ten use the x87's 64-bit significand: the first 18 digits
// (below 2^63, so exact) times or divided by the power of ten, which is 10^r for r below 27
// (exact: it fits 64 bits) times at most three of 10^27, 10^54, 10^108 and 10^216. In units of
// the last of the 64 bits, those three err by half a unit each and so do the three
// multiplications, the one operation by half a unit, and the digits dropped behind the first 18
// by less than 10^-17 of the value, some 185 units: in all less than 189. The double keeps 53 of
// the 64 bits; unless the 11 it drops lie within 256 units of their halfway point, the true
// value rounds to the same double as the computed one. Those that do, and results outside the
// doubles' normal range, are left to the exact reading.
constexpr unsigned kExtendedDigits = 18;
constexpr int kExactExtendedPower = 27;
constexpr long double kLargePowers[] = {1e27L, 1e54L, 1e108L, 1e216L};  // 10^(27 * 2^k)
constexpr long double kOne = 1.0L;
constexpr int kMostExtendedPower = 13 * kExactExtendedPower;  // past 10^-326 to 10^308
constexpr unsigned kDroppedBits = 11;
constexpr unsigned kHalfway = 1u << (kDroppedBits - 1);
constexpr unsigned kSlack = 256;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

const long double& LargePowerFactor(int power, unsigned k) {
    return (power / kExactExtendedPower >> k & 1) != 0 ? kLargePowers[k] : kOne;
}

// digits * 10^power or digits / 10^power, power 0 to kMostExtendedPower, in one run of the x87
// at 64-bit precision and rounding to nearest, whatever the caller's control word says, which
// is put back. 10^r is the product of two exact doubles (10^22 at most each); multiplying by 1
// stands in for a large power not needed.
long double ExtendedScaled(long long digits, int power, bool divide) {
    const int rest = power % kExactExtendedPower;
    const double restHigh = kPowersOfTen[rest < kQuickPowers ? rest : kQuickPowers];
    const double restLow = kPowersOfTen[rest < kQuickPowers ? 0 : rest - kQuickPowers];
    const long double& f0 = LargePowerFactor(power, 0);
    const long double& f1 = LargePowerFactor(power, 1);
    const long double& f2 = LargePowerFactor(power, 2);
    const long double& f3 = LargePowerFactor(power, 3);
    long double result;
    unsigned short callers;
    unsigned short ours;
#define OSTRELL_EXTENDED(operation)                                                         \
    __asm__ volatile("fnstcw %[callers]\n\t"                                                \
                     "movzwl %[callers], %%eax\n\t"                                         \
                     "andl $0xF0FF, %%eax\n\t"                                              \
                     "orl $0x0300, %%eax\n\t"                                               \
                     "movw %%ax, %[ours]\n\t"                                               \
                     "fldcw %[ours]\n\t"                                                    \
                     "fldl %[high]\n\t"                                                     \
                     "fmull %[low]\n\t"                                                     \
                     "fldt %[f0]\n\t"                                                       \
                     "fmulp\n\t"                                                            \
                     "fldt %[f1]\n\t"                                                       \
                     "fmulp\n\t"                                                            \
                     "fldt %[f2]\n\t"                                                       \
                     "fmulp\n\t"                                                            \
                     "fldt %[f3]\n\t"                                                       \
                     "fmulp\n\t"                                                            \
                     "fildll %[digits]\n\t" operation " %%st(1), %%st\n\t"                  \
                     "fstp %%st(1)\n\t"                                                     \
                     "fldcw %[callers]"                                                      \
                     : [result] "=t"(result), [callers] "=m"(callers), [ours] "=m"(ours)     \
                     : [digits] "m"(digits), [high] "m"(restHigh), [low] "m"(restLow),      \
                       [f0] "m"(f0), [f1] "m"(f1), [f2] "m"(f2), [f3] "m"(f3)                 \
                     : "eax", "cc")
    if (divide) {
        OSTRELL_EXTENDED("fdiv");
    } else {
        OSTRELL_EXTENDED("fmul");
    }
#undef OSTRELL_EXTENDED
    return result;
}

// The magnitude's bit pattern by the 64-bit path; false when the text needs the exact reading.
bool ExtendedDoubleBits(const BigDecimal& d, unsigned long long& bits) {
    const unsigned used = d.count < kExtendedDigits ? d.count : kExtendedDigits;
    const int power = d.point - static_cast<int>(used);
    if (used == 0 || power < -kMostExtendedPower || power > kMostExtendedPower) return false;
    long long digits = 0;
    for (unsigned i = 0; i < used; ++i) digits = digits * 10 + d.digit[i];
    const long double value = ExtendedScaled(digits, power < 0 ? -power : power, power < 0);
    unsigned long long significand;
    unsigned short signAndExponent;
    __builtin_memcpy(&significand, &value, sizeof significand);
    __builtin_memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8,
                     sizeof signAndExponent);
    const int exponent = static_cast<int>(signAndExponent & 0x7FFF) - kExtendedBias;
    const unsigned dropped = static_cast<unsigned>(significand) & ((1u << kDroppedBits) - 1);
    if (exponent < 1 - kDoubleBias || exponent > kDoubleBias) return false;
    if (dropped > kHalfway - kSlack && dropped < kHalfway + kSlack) return false;
    // 53 bits with the leading one; a carry to 2^53 moves the exponent up, as in ToDoubleBits.
    const unsigned long long mantissa =
        (significand >> kDroppedBits) + (dropped > kHalfway ? 1 : 0);
    bits = (static_cast<unsigned long long>(exponent + kDoubleBias - 1) << 52) + mantissa;
    return true;
}
#else
bool ExtendedDoubleBits(const BigDecimal&, unsigned long long&) { return false; }
#endif

bool IsDigit(unsigned c) { return c - '0' <= 9; }

// One more significant digit, counted as dropped past the kept ones.
void Keep(BigDecimal& d, unsigned c) {
    if (d.count < kKeptDigits) {
        d.digit[d.count++] = static_cast<unsigned char>(c - '0');
    } else if (c != '0') {
        d.truncated = true;
    }
}

}  // namespace

DecimalReading ReadDecimalNumber(const char* text, unsigned size) {
    // Nothing at or after `size` is looked at: the caller's buffer need not hold a zero byte.
    // A zero byte reads as the end of the text, since no part of a number matches it.
    // Built for size, the compiler would call this for every byte.
    auto at = [text, size](unsigned i) __attribute__((always_inline)) -> unsigned {
        return i < size ? static_cast<unsigned char>(text[i]) : 0u;
    };

    unsigned i = 0;
    while (at(i) == ' ' || at(i) - 9u <= 4u) ++i;
    const bool negative = at(i) == '-';
    if (negative || at(i) == '+') ++i;

    BigDecimal d;
    d.count = 0;
    d.point = 0;
    d.truncated = false;
    // Leading zeros hold no digit; behind the point they move it.
    const unsigned start = i;
    while (at(i) == '0') ++i;
    for (unsigned c; IsDigit(c = at(i)); ++i) {
        if (d.point < kPointLimit) ++d.point;
        Keep(d, c);
    }
    bool anyDigit = i != start;
    if (at(i) == '.') {
        const unsigned fraction = ++i;
        if (d.count == 0) {
            for (; at(i) == '0'; ++i) {
                if (d.point > -kPointLimit) --d.point;
            }
        }
        for (unsigned c; IsDigit(c = at(i)); ++i) Keep(d, c);
        anyDigit = anyDigit || i != fraction;
    }
    if (!anyDigit) return DecimalReading{0.0, 0};

    unsigned length = i;
    const unsigned letter = at(i) | 0x20;  // either case
    if (letter == 'e' || letter == 'd') {
        unsigned j = i + 1;
        const bool negativeExponent = at(j) == '-';
        if (negativeExponent || at(j) == '+') ++j;
        if (IsDigit(at(j))) {
            // Saturates: an exponent this large is infinity or zero for any mantissa.
            int exponent = 0;
            for (unsigned c; IsDigit(c = at(j)); ++j) {
                if (exponent < kPointLimit / 10) {
                    exponent = exponent * 10 + static_cast<int>(c - '0');
                }
            }
            d.point += negativeExponent ? -exponent : exponent;
            length = j;
        }
    }

    DropTrailingZeros(d);
    unsigned long long bits;
    if (!QuickDoubleBits(d, bits) && !ExtendedDoubleBits(d, bits)) bits = ToDoubleBits(d);
    if (negative) bits |= 1ull << 63;
    double value;
    __builtin_memcpy(&value, &bits, sizeof value);
    return DecimalReading{value, length};
}

}  // namespace ostrell
