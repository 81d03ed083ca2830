// The fast paths from the digits to the double: they take floating-point arithmetic that is
// rounded once or whose error is bounded, and give up on the texts they can't decide, which the
// exact reading (exact_decimal.h) settles.
#pragma once

#include "decimal_digits.h"

namespace ostrell {

// Texts of up to 15 significant digits and a power of ten of at most 22, which every usual
// version text is: one multiplication or division of two exact doubles, rounded once (Clinger's
// fast path). False when the text needs another way.
bool QuickDoubleBits(const DecimalDigits& digits, unsigned long long& bits);

// Other texts whose result is a normal double: the x87's 64-bit significand, which leaves 11 bits
// of room for the errors of dropping digits past the 18th and of building large powers of ten.
// False for a result too near a halfway point between two doubles for that room, for subnormal
// and overflowing results, and where there is no x87.
bool ExtendedDoubleBits(const DecimalDigits& digits, unsigned long long& bits);

}  // namespace ostrell
