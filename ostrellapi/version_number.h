// Reading a decimal number from the start of a text, the way the registered browser version is
// read: "." is always the decimal point and 0x09-0x0D and 0x20 are white space, whatever the
// C library's locale or the user's regional settings. No C runtime.
#pragma once

namespace ostrell {

struct DecimalReading {
    double value;     // the number, correctly rounded to the nearest double (ties to even)
    unsigned length;  // bytes taken from the text, leading white space included; 0: no number
};

// Reads the number at the start of `text`, looking at no more than `size` bytes and stopping at
// the first zero byte. Grammar: white space; an optional sign that must be followed by a digit
// or "."; digits with at most one "." and at least one digit; an optional exponent (e, E, d or
// D, an optional sign, one or more digits; otherwise the letter is not part of the number).
// No hexadecimal, infinity or not-a-number words. A magnitude beyond the double range reads as
// an infinity of the same sign, one below it as zero or a subnormal. No number reads as +0.0
// with length 0.
DecimalReading ReadDecimalNumber(const char* text, unsigned size);

}  // namespace ostrell
