// The number's decimal digits as the text spells them, kept as a decimal number: what the
// grammar produces and what the ways to the double start from.
#pragma once

namespace ostrell {

// A halfway point between two adjacent doubles has at most 767 significant digits, so 800
// kept digits and a flag for nonzero digits dropped behind them decide every rounding.
constexpr unsigned kKeptDigits = 800;

// Room in front of the digits for those a left shift by up to 28 bits adds (2^28 < 10^9); the
// exact reading shifts by no more.
constexpr unsigned kFront = 9;

struct DecimalDigits {
    unsigned char digit[kFront + kKeptDigits];  // 0-9, most significant first
    unsigned count;  // digits in use, the first and the last nonzero; 0 is the value zero
    int point;       // the value is 0.d1d2d3... * 10^point
    bool truncated;  // nonzero digits were dropped behind the last one kept
};

inline void DropTrailingZeros(DecimalDigits& d) {
    while (d.count != 0 && d.digit[d.count - 1] == 0) --d.count;
}

struct DecimalText {
    unsigned length;  // bytes the number takes, leading white space included; 0: no number
    bool negative;
};

// Reads the grammar of ReadDecimalNumber (version_number.h) from the start of `text` into
// `digits`, looking at no more than `size` bytes. On no number the length is 0 and `digits` is
// not to be used.
DecimalText ReadDecimalDigits(const char* text, unsigned size, DecimalDigits& digits);

}  // namespace ostrell
