// The module links no C runtime, yet GCC may turn a zero-initialiser or a struct copy into a
// call of memset or memcpy. The module's code is written to call neither; these two are a safety
// net, so that a change which makes the compiler call one still links and works. (Were it
// to call memmove or memcmp, which are not here, the link would fail.) Built without
// loop-pattern detection, so the loops below do not become calls of themselves;
// tests/pe/check-memory-fallbacks.sh names any object that calls them and fails when a
// fallback is missing or calls anything.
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
