#include "utf8_name.h"

namespace ostrell {

namespace {

constexpr DWORD kNotUtf8 = 0xFFFFFFFF;
constexpr DWORD kLastCodePoint = 0x10FFFF;
constexpr DWORD kFirstSurrogate = 0xD800;
constexpr DWORD kLastSurrogate = 0xDFFF;
constexpr DWORD kFirstSupplementary = 0x10000;

// The character that begins at `at`, with `at` moved past it; kNotUtf8 when no valid UTF-8
// sequence begins there.
DWORD NextCodePoint(const unsigned char* text, DWORD length, DWORD& at) {
    const unsigned char lead = text[at++];
    if (lead < 0x80) return lead;
    // The lead byte tells how many bytes follow and the smallest value a sequence that long
    // may have: anything smaller is an overlong form.
    DWORD following;
    DWORD smallest;
    DWORD value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1, smallest = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2, smallest = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3, smallest = kFirstSupplementary, value = lead & 0x07;
    } else {
        return kNotUtf8;
    }
    if (length - at < following) return kNotUtf8;
    for (; following != 0; --following) {
        const unsigned char next = text[at++];
        if ((next & 0xC0) != 0x80) return kNotUtf8;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > kLastCodePoint ||
        (value >= kFirstSurrogate && value <= kLastSurrogate)) {
        return kNotUtf8;
    }
    return value;
}

}  // namespace

bool IsUtf8Name(const char* bytes, DWORD length) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    bool beyondAscii = false;
    for (DWORD at = 0; at < length;) {
        const DWORD value = NextCodePoint(text, length, at);
        if (value == kNotUtf8) return false;
        beyondAscii |= value >= 0x80;
    }
    return beyondAscii;
}

DWORD Utf8ToUtf16(const char* bytes, DWORD length, WCHAR* wide) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    DWORD units = 0;
    for (DWORD at = 0; at < length;) {
        DWORD value = NextCodePoint(text, length, at);
        if (value >= kFirstSupplementary) {
            value -= kFirstSupplementary;
            wide[units++] = static_cast<WCHAR>(kFirstSurrogate + (value >> 10));
            value = 0xDC00 + (value & 0x3FF);
        }
        wide[units++] = static_cast<WCHAR>(value);
    }
    return units;
}

}  // namespace ostrell
