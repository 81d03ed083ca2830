/*
 * Splits off decimal digits last first, then copies them out reversed.
 */
#include "decimal_text.h"

namespace ostrell {

DWORD WriteDecimal(DWORD value, char* out) {
    char reversed[10];
    DWORD count = 0;
    // Tested at the end, so 0 still gives one digit.
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (DWORD i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

}  // namespace ostrell
