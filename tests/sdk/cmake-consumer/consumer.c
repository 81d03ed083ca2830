/* consumer.c: calls the DLL through the import library that Ostrell::ostrellapi brings, with the
 * header from its include folder, and says which header it was compiled with. */
#include <stdio.h>

#include "ostrellapi.h"

#if !defined(OSTRELL_VERSION) || OSTRELL_VERSION < 1001000
#error "ostrellapi.h is not the header of SDK 1.1.0 or later"
#endif

int main(void) {
    CompatibilityFlags flags = 0;
    int result = OstrellCompatibilityCheck(&flags);
    printf("header %d.%d.%d, %d-bit\n", OSTRELL_VERSION_MAJOR, OSTRELL_VERSION_MINOR,
           OSTRELL_VERSION_PATCH, (int)(sizeof(void*) * 8));
    printf("OstrellCompatibilityCheck returned %d, flags 0x%08X\n", result, flags);
    return 0;
}
