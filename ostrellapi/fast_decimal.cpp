#include "fast_decimal.h"

#include "x87.h"

namespace ostrell {

namespace {

constexpr unsigned kDoubleBits = 53;  // the significand's, with its leading one

constexpr unsigned long long PowerOf(unsigned base, unsigned exponent) {
    unsigned long long power = 1;
    for (unsigned i = 0; i < exponent; ++i) power *= base;
    return power;
}

// Whether 5^fives fits `bits` bits without overflowing on the way: then 10^fives, which is
// 5^fives * 2^fives, is exact in a significand of that many bits.
constexpr bool PowerOfTenIsExact(unsigned fives, unsigned bits) {
    const unsigned long long limit = bits >= 64 ? ~0ull : (1ull << bits) - 1;
    unsigned long long power = 1;
    for (unsigned i = 0; i < fives; ++i) {
        if (power > limit / 5) return false;
        power *= 5;
    }
    return true;
}

// Up to 15 digits stay below 2^53, and 10^0 to 10^22 are exact doubles: both operands of the
// fast path are exact, so its one rounding is the correct one.
constexpr unsigned kQuickDigits = 15;
constexpr int kQuickPowers = 22;
static_assert(PowerOf(10, kQuickDigits) <= 1ull << kDoubleBits, "the digits are an exact double");
static_assert(PowerOfTenIsExact(kQuickPowers, kDoubleBits), "the powers are exact doubles");
constexpr double kPowersOfTen[kQuickPowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// On the x87 in both modules (and on the host), so the two modules give the same bits.
#if defined(__i386__) || defined(__x86_64__)
double RoundedOnce(double digits, double power, bool divide) {
    return X87RoundedOnce(digits, power, divide);
}
#else
// Where there is no x87: the processor's double arithmetic, rounding to nearest unless a
// program changed it.
double RoundedOnce(double digits, double power, bool divide) {
    return divide ? digits / power : digits * power;
}
#endif

}  // namespace

// Fifteen digits are all of the text's only when nothing was dropped: 800 zeros kept and then a
// nonzero digit leave a short number once the zeros are gone, but the text is a little more,
// which decides the rounding when the short number lies halfway between two doubles.
bool QuickDoubleBits(const DecimalDigits& d, unsigned long long& bits) {
    if (d.count > kQuickDigits || d.truncated) return false;
    const int exponent = d.point - static_cast<int>(d.count);
    if (exponent < -kQuickPowers || exponent > kQuickPowers) return false;
    long long digits = 0;
    for (unsigned i = 0; i < d.count; ++i) digits = digits * 10 + d.digit[i];
    const double value =
        RoundedOnce(static_cast<double>(digits), kPowersOfTen[exponent < 0 ? -exponent : exponent],
                    exponent < 0);
    __builtin_memcpy(&bits, &value, sizeof bits);
    return true;
}

#if defined(__i386__) || defined(__x86_64__)

namespace {

// The 64-bit path: the first 18 digits (below 2^63, so exact) times or divided by the power of
// ten, which is 10^r for r below 27 (exact: it fits 64 bits) times some of 10^27, 10^54, 10^108
// and 10^216, as the bits of the power / 27 say.
constexpr unsigned kExtendedDigits = 18;
constexpr unsigned kExtendedBits = 64;
constexpr int kExactExtendedPower = 27;
constexpr long double kLargePowers[] = {1e27L, 1e54L, 1e108L, 1e216L};  // 10^(27 * 2^k)
constexpr int kLargePowerCount = sizeof kLargePowers / sizeof kLargePowers[0];
constexpr long double kOne = 1.0L;
constexpr int kMostExtendedPower = 13 * kExactExtendedPower;  // past 10^-326 to 10^308
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

static_assert(PowerOf(10, kExtendedDigits) <= 1ull << (kExtendedBits - 1),
              "fildll loads the digits exactly");
static_assert(PowerOfTenIsExact(kExactExtendedPower - 1, kExtendedBits) &&
                  kExactExtendedPower - 1 <= 2 * kQuickPowers,
              "10^r, r below 27, is the exact product of two exact doubles");
static_assert(kMostExtendedPower / kExactExtendedPower < 1 << kLargePowerCount,
              "the large powers make up every multiple of 27 the path takes");

// The table holds 10^(27 * 2^k): checked against powers of ten built up by multiplying, whose
// error is far below the tolerance, and far above it for any other power of ten.
constexpr bool LargePowersAreTheirPowers() {
    long double power = 1.0L;
    int exponent = 0;
    for (int k = 0; k < kLargePowerCount; ++k) {
        for (; exponent < kExactExtendedPower << k; ++exponent) power *= 10.0L;
        const long double ratio = kLargePowers[k] / power;
        if (ratio < 1.0L - 1e-15L || ratio > 1.0L + 1e-15L) return false;
    }
    return true;
}
static_assert(LargePowersAreTheirPowers(), "the large powers are 10^27, 10^54, 10^108, 10^216");

// The error budget, in units of the last of the computed result's 64 significand bits. The
// result is rounded to 53 bits only when its 11 dropped bits lie at least kSlack units from
// their halfway point; then a true value less than kSlack units away rounds to the same double.
//
// Each rounding to 64 bits errs by at most half a unit of the value it rounds, at most 2^-64 of
// that value, and multiplying and dividing carry the error on in proportion: at most 2^-64 of
// the result, which is less than one unit of it, as its significand is below 2^64. Roundings:
// the constant of each large power used (exact or not) and its multiplication, and the final
// operation with the digits; 7, as at most three large powers are used. The digits dropped
// behind the first 18 are less than one unit of the 18th, whose first digit is not zero: less
// than 10^-17 of the value, less than 2^64 / 10^17 units, 185. One unit more covers the
// products of the errors and dividing by a power that errs: 193 in all.
constexpr unsigned MostLargeFactors() {
    unsigned most = 0;
    for (int multiple = 0; multiple <= kMostExtendedPower / kExactExtendedPower; ++multiple) {
        unsigned factors = 0;
        for (int rest = multiple; rest != 0; rest >>= 1) factors += static_cast<unsigned>(rest & 1);
        if (factors > most) most = factors;
    }
    return most;
}
constexpr unsigned kRoundings = 2 * MostLargeFactors() + 1;
constexpr unsigned long long kDroppedDigitsUnits = ~0ull / PowerOf(10, kExtendedDigits - 1) + 1;
constexpr unsigned long long kErrorBudget = kRoundings + kDroppedDigitsUnits + 1;

constexpr unsigned kDroppedBits = kExtendedBits - kDoubleBits;
constexpr unsigned kHalfway = 1u << (kDroppedBits - 1);
constexpr unsigned kSlack = 256;
static_assert(kErrorBudget <= kSlack, "every error together stays within the slack");
static_assert(kSlack < kHalfway, "the slack leaves both sides of the halfway point some room");

const long double& LargePowerFactor(int power, unsigned k) {
    return (power / kExactExtendedPower >> k & 1) != 0 ? kLargePowers[k] : kOne;
}

// digits * 10^power or digits / 10^power, power 0 to kMostExtendedPower, at 64-bit precision and
// rounding to nearest, whatever the caller's control word says. 10^r is the product of two exact
// doubles (10^22 at most each); multiplying by 1 stands in for a large power not needed.
long double ExtendedScaled(long long digits, int power, bool divide) {
    const int rest = power % kExactExtendedPower;
    const double restHigh = kPowersOfTen[rest < kQuickPowers ? rest : kQuickPowers];
    const double restLow = kPowersOfTen[rest < kQuickPowers ? 0 : rest - kQuickPowers];
    return X87Scaled(digits, restHigh, restLow, LargePowerFactor(power, 0),
                     LargePowerFactor(power, 1), LargePowerFactor(power, 2),
                     LargePowerFactor(power, 3), divide);
}

}  // namespace

bool ExtendedDoubleBits(const DecimalDigits& d, unsigned long long& bits) {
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
    // 53 bits with the leading one; a carry to 2^53 moves the exponent up, as in the exact
    // reading.
    const unsigned long long mantissa =
        (significand >> kDroppedBits) + (dropped > kHalfway ? 1 : 0);
    bits = (static_cast<unsigned long long>(exponent + kDoubleBias - 1) << 52) + mantissa;
    return true;
}

#else
bool ExtendedDoubleBits(const DecimalDigits&, unsigned long long&) { return false; }
#endif

}  // namespace ostrell
