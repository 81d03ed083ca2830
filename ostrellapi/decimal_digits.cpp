#include "decimal_digits.h"

namespace ostrell {

namespace {

// Far beyond any double; keeps point + exponent inside an int for any text.
constexpr int kPointLimit = 1000000000;

bool IsDigit(unsigned c) { return c - '0' <= 9; }

// One more significant digit, counted as dropped past the kept ones.
void Keep(DecimalDigits& d, unsigned c) {
    if (d.count < kKeptDigits) {
        d.digit[d.count++] = static_cast<unsigned char>(c - '0');
    } else if (c != '0') {
        d.truncated = true;
    }
}

}  // namespace

DecimalText ReadDecimalDigits(const char* text, unsigned size, DecimalDigits& d) {
    // Nothing at or after `size` is looked at: the caller's buffer need not hold a zero byte.
    // A zero byte reads as the end of the text, since no part of a number matches it.
    // Built for size, the compiler would call this for every byte.
    // Left as written: clang-format 14 takes the lambda's attribute for a subscript.
    // clang-format off
    auto at = [text, size](unsigned i) __attribute__((always_inline)) -> unsigned {
        return i < size ? static_cast<unsigned char>(text[i]) : 0u;
    };
    // clang-format on

    unsigned i = 0;
    while (at(i) == ' ' || at(i) - 9u <= 4u) ++i;
    const bool negative = at(i) == '-';
    if (negative || at(i) == '+') ++i;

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
    if (!anyDigit) return DecimalText{0, false};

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
    return DecimalText{length, negative};
}

}  // namespace ostrell
