// The decimal reader against the C library: for any bytes, ReadDecimalNumber must take exactly
// as many bytes as strtod_l in the "C" locale takes from the same text, and give the same double,
// bit for bit. Where the two grammars differ the library is asked about what the reader's
// grammar makes of the text:
//   - a "d" or "D" exponent, which the library doesn't know, is handed to it as "e" or "E";
//   - a hexadecimal form reads as its "0" alone, so the library gets the text cut after the "0";
//   - the words inf, infinity and nan (any case) are no number: length 0 and +0.0.
#include "version_number.h"

#include "float_bits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>

namespace {

using float_bits::Bits;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool StartsWithWord(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i, ++at) {
        if (at >= text.size()) return false;
        const char c = text[at];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != word[i]) return false;
    }
    return true;
}

void Show(const char* label, const std::string& text) {
    std::fprintf(stderr, "%s \"", label);
    for (const char c : text.substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", byte);
        }
    }
    std::fprintf(stderr, "\"%s\n", text.size() > 200 ? "..." : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c == static_cast<locale_t>(nullptr)) std::abort();

    // The reader gets a heap block of exactly `size` bytes with no zero byte after it, so a look
    // past the end is a heap overflow under the address sanitizer.
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    std::memcpy(buffer.get(), data, size);
    const ostrell::DecimalReading reading =
        ostrell::ReadDecimalNumber(buffer.get(), static_cast<unsigned>(size));

    // The text ends at the first zero byte, or after `size` bytes; the library gets it
    // terminated.
    const std::string text(buffer.get(), strnlen(buffer.get(), size));
    std::string forLibrary = text;
    std::replace(forLibrary.begin(), forLibrary.end(), 'd', 'e');
    std::replace(forLibrary.begin(), forLibrary.end(), 'D', 'E');

    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) ++start;
    const bool word = StartsWithWord(text, start, "inf") || StartsWithWord(text, start, "nan");
    if (StartsWithWord(text, start, "0x")) forLibrary.resize(start + 1);

    std::size_t libraryLength = 0;
    double whole = 0.0;
    if (!word) {
        char* end = nullptr;
        whole = strtod_l(forLibrary.c_str(), &end, c);
        libraryLength = static_cast<std::size_t>(end - forLibrary.c_str());
    }
    // What the reader took must itself read whole, to the same value.
    const std::string extent =
        forLibrary.substr(0, std::min<std::size_t>(reading.length, forLibrary.size()));
    char* end = nullptr;
    const double ofExtent = strtod_l(extent.c_str(), &end, c);
    const auto extentLength = static_cast<std::size_t>(end - extent.c_str());

    const bool agree = libraryLength == reading.length && extentLength == reading.length &&
                       Bits(whole) == Bits(reading.value) &&
                       Bits(ofExtent) == Bits(reading.value) &&
                       (reading.length != 0 || Bits(reading.value) == 0);
    if (!agree) {
        Show("text", text);
        std::fprintf(stderr,
                     "read 0x%016llx (%.17g) from %u bytes; the C library 0x%016llx (%.17g) from "
                     "%zu bytes%s, and 0x%016llx from %zu of the %u the reader took\n",
                     static_cast<unsigned long long>(Bits(reading.value)), reading.value,
                     reading.length, static_cast<unsigned long long>(Bits(whole)), whole,
                     libraryLength, word ? " (a word the reader doesn't know)" : "",
                     static_cast<unsigned long long>(Bits(ofExtent)), extentLength, reading.length);
        __builtin_trap();
    }
    return 0;
}
