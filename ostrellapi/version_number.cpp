#include "version_number.h"

#include "decimal_digits.h"
#include "exact_decimal.h"
#include "fast_decimal.h"

// The grammar gives the digits; of three ways to the double, the first that applies decides:
// one rounded operation for short texts, the x87's 64-bit significand for most others, and the
// exact reading for what the two leave over.

namespace ostrell {

DecimalReading ReadDecimalNumber(const char* text, unsigned size) {
    DecimalDigits digits;
    const DecimalText number = ReadDecimalDigits(text, size, digits);
    if (number.length == 0) return DecimalReading{0.0, 0};
    unsigned long long bits;
    if (!QuickDoubleBits(digits, bits) && !ExtendedDoubleBits(digits, bits)) {
        bits = ExactDoubleBits(digits);
    }
    if (number.negative) bits |= 1ull << 63;
    double value;
    __builtin_memcpy(&value, &bits, sizeof value);
    return DecimalReading{value, number.length};
}

}  // namespace ostrell
