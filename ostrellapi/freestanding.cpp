// The module links no C runtime, yet GCC turns zero-initialisers and struct copies into calls of
// memset and memcpy. These are the only two it needs. Built without loop-pattern detection, so
// the loops below do not become calls of themselves.
#include <stddef.h>

extern "C" void* memset(void* destination, int value, size_t count) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    while (count-- != 0) *out++ = static_cast<unsigned char>(value);
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t count) {
    unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    while (count-- != 0) *out++ = *in++;
    return destination;
}
