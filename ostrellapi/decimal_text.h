// A number written out in decimal: the profile section's index, the custom action's flags.
#pragma once

#include "platform.h"

namespace ostrell {

// Writes `value` in decimal at `out`, which has room for 10 digits, without a terminator, and
// answers how many digits it wrote.
DWORD WriteDecimal(DWORD value, char* out);

}  // namespace ostrell
