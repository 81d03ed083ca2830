// The exact reading: any decimal number to the bit pattern of its magnitude as a double,
// correctly rounded, for the texts the fast paths leave over.
#pragma once

#include "decimal_digits.h"

namespace ostrell {

// The magnitude's bit pattern, rounded to nearest, ties to even; a subnormal below the normal
// range, the infinity pattern beyond the largest double. The digits are used up.
//
// The digits are scaled by powers of two, digit by digit, until the 53 bits of the double stand
// in front of the decimal point; the digits behind it decide the rounding. Slow on long inputs,
// but exact for every input, small, and needs neither tables of powers nor floating-point
// arithmetic: the result is assembled as a bit pattern.
unsigned long long ExactDoubleBits(DecimalDigits& digits);

}  // namespace ostrell
