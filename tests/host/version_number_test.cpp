#include "version_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

#include "float_bits.h"

namespace {

using float_bits::Bits;
using float_bits::FromBits;

const double kInfinity = std::numeric_limits<double>::infinity();

// Reads from a heap block of exactly the text's size with no zero byte after it, so a read
// past `size` is a heap overflow under the address sanitizer.
ostrell::DecimalReading Read(const std::string& text) {
    std::unique_ptr<char[]> buffer(new char[text.size()]);
    std::copy(text.begin(), text.end(), buffer.get());
    return ostrell::ReadDecimalNumber(buffer.get(), static_cast<unsigned>(text.size()));
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        }
    }
    return shown.size() > 120 ? shown.substr(0, 60) + "..." + shown.substr(shown.size() - 60)
                              : shown;
}

// Bit patterns in hexadecimal: a failure then shows which end of a rounding went wrong.
std::string Hex(uint64_t bits) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
    return text;
}

void ExpectReads(const std::string& text, double value, unsigned length) {
    SCOPED_TRACE("text \"" + Printable(text) + "\"");
    const ostrell::DecimalReading reading = Read(text);
    EXPECT_EQ(Hex(Bits(reading.value)), Hex(Bits(value))) << reading.value << " for " << value;
    EXPECT_EQ(reading.length, length);
}

// --- Grammar ---------------------------------------------------------------------------------

struct GrammarCase {
    const char* text;
    double value;
    unsigned length;
};

// clang-format off
const GrammarCase kGrammarCases[] = {
    {"1.5", 1.5, 3},
    {"1.50", 1.5, 4},
    {"15e-1", 1.5, 5},
    {"+1.5", 1.5, 4},
    {" 1.5", 1.5, 4},
    {"1.49", 1.49, 4},
    {"1.10", 1.1, 4},
    {"0012.50", 12.5, 7},
    {"1.0.8", 1.0, 3},
    {"1.5.0.9 (en-US)", 1.5, 3},
    {"3.0b5", 3.0, 3},
    {".5", 0.5, 2},
    {"-.5", -0.5, 3},
    {"5.", 5.0, 2},
    {"-2", -2.0, 2},
    {"-0", -0.0, 2},
    {"-0.0e5", -0.0, 6},
    {"1,5", 1.0, 1},  // a comma is never the decimal point
    {"1 000", 1.0, 1},
    {"\t\n\v\f\r 7", 7.0, 7},
    {"\xA0" "1", 0.0, 0},  // no-break space is not white space
    // Exponents: the letter belongs to the number only when a digit follows it.
    {"1d1", 10.0, 3},
    {"1D-1", 0.1, 4},
    {"2E+2", 200.0, 4},
    {"1e0005", 1e5, 6},
    {"2e-0", 2.0, 4},
    {"1.5e", 1.5, 3},
    {"1.5e+", 1.5, 3},
    {"1.5E-x", 1.5, 3},
    {"1e+-5", 1.0, 1},
    {"1ee5", 1.0, 1},
    {"1e5.5", 1e5, 3},
    {"1e 5", 1.0, 1},
    {"1e400", kInfinity, 5},
    {"-1e400", -kInfinity, 6},
    // No number: +0.0 and length 0.
    {"", 0.0, 0},
    {"   ", 0.0, 0},
    {".", 0.0, 0},
    {"..5", 0.0, 0},
    {"+", 0.0, 0},
    {"-", 0.0, 0},
    {"+.", 0.0, 0},
    {"-.e5", 0.0, 0},
    {"e5", 0.0, 0},
    {"- 2", 0.0, 0},
    {"++1", 0.0, 0},
    {"+-1", 0.0, 0},
    {"abc", 0.0, 0},
    {"inf", 0.0, 0},
    {"-inf", 0.0, 0},
    {"infinity", 0.0, 0},
    {"nan", 0.0, 0},
    {"NAN(1)", 0.0, 0},
    // No hexadecimal form: the 0 is the number.
    {"0x2", 0.0, 1},
    {"0x1p3", 0.0, 1},
    {"-0X10", -0.0, 2},
};
// clang-format on

TEST(DecimalGrammar, FollowsTheTable) {
    for (const GrammarCase& c : kGrammarCases) ExpectReads(c.text, c.value, c.length);
}

// --- Where the text ends ---------------------------------------------------------------------

struct BoundCase {
    std::string bytes;  // what the buffer holds, more than `size` of it
    unsigned size;
    double value;
    unsigned length;
};

TEST(DecimalTextBounds, LooksAtNothingFromSizeOn) {
    const std::string spaces254(254, ' ');
    const BoundCase cases[] = {
        {"1.25e+38", 0, 0.0, 0},
        {"1.25e+38", 1, 1.0, 1},
        {"1.25e+38", 2, 1.0, 2},
        {"1.25e+38", 3, 1.2, 3},
        {"1.25e+38", 4, 1.25, 4},
        {"1.25e+38", 5, 1.25, 4},
        {"1.25e+38", 6, 1.25, 4},
        {"1.25e+38", 7, 1250.0, 7},
        {"-5", 1, 0.0, 0},
        // The full 256 bytes of the caller's buffer, with the byte after it able to change
        // the answer.
        {spaces254 + "1e5", 256, 1.0, 255},
        {spaces254 + " -1", 256, 0.0, 0},
        {spaces254 + "7.5", 256, 7.0, 256},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        ASSERT_LT(c.size, c.bytes.size());
        const ostrell::DecimalReading reading = ostrell::ReadDecimalNumber(c.bytes.data(), c.size);
        EXPECT_EQ(Hex(Bits(reading.value)), Hex(Bits(c.value))) << Printable(c.bytes);
        EXPECT_EQ(reading.length, c.length) << Printable(c.bytes);
    }
}

TEST(DecimalTextBounds, ReadsAll256DigitsAndNoMore) {
    // "2" and 255 nines is 3e255 - 1; a 257th digit would make it ten times as large.
    std::array<char, 300> buffer;
    buffer.fill('\0');
    buffer[0] = '2';
    std::fill(buffer.begin() + 1, buffer.begin() + 256, '9');
    buffer[256] = '9';

    const double expected = std::strtod(std::string(buffer.data(), 256).c_str(), nullptr);
    ASSERT_GT(expected, 2.9e255);
    ASSERT_LT(expected, 3.1e255);
    const ostrell::DecimalReading reading = ostrell::ReadDecimalNumber(buffer.data(), 256);
    EXPECT_EQ(Hex(Bits(reading.value)), Hex(Bits(expected)));
    EXPECT_EQ(reading.length, 256u);
    EXPECT_GT(ostrell::ReadDecimalNumber(buffer.data(), 257).value, 2.9e256);
}

TEST(DecimalTextBounds, StopsAtTheFirstZeroByte) {
    const BoundCase cases[] = {
        {std::string("12") + '\0' + "34", 5, 12.0, 2},
        {std::string("1.5") + '\0' + "e5", 6, 1.5, 3},
        {std::string("1e") + '\0' + "5", 4, 1.0, 1},
        {std::string("1.") + '\0' + "5", 4, 1.0, 2},
        {std::string(" ") + '\0' + " 5", 4, 0.0, 0},
        {std::string("-") + '\0' + "5", 3, 0.0, 0},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(Printable(c.bytes));
        const ostrell::DecimalReading reading = ostrell::ReadDecimalNumber(c.bytes.data(), c.size);
        EXPECT_EQ(Hex(Bits(reading.value)), Hex(Bits(c.value)));
        EXPECT_EQ(reading.length, c.length);
    }
}

// --- Rounding --------------------------------------------------------------------------------

// m * 2^e written out exactly, by schoolbook arithmetic on base-10^9 limbs, without a trailing
// zero after the point.
std::string ExactDecimal(uint64_t m, int e) {
    constexpr uint32_t kBase = 1000000000;
    std::vector<uint32_t> limbs;  // least significant first
    for (; m != 0; m /= kBase) limbs.push_back(static_cast<uint32_t>(m % kBase));
    auto multiply = [&limbs](uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            const uint64_t n = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(n % kBase);
            carry = n / kBase;
        }
        for (; carry != 0; carry /= kBase) limbs.push_back(static_cast<uint32_t>(carry % kBase));
    };
    // m * 2^-k = m * 5^k / 10^k.
    const size_t fractionDigits = e < 0 ? static_cast<size_t>(-e) : 0;
    for (int left = e; left > 0; left -= 30) multiply(1u << std::min(left, 30));
    for (int left = -e; left > 0; left -= 13) {
        uint32_t power = 1;
        for (int i = 0; i < std::min(left, 13); ++i) power *= 5;
        multiply(power);
    }
    std::string digits = limbs.empty() ? "0" : std::to_string(limbs.back());
    for (size_t i = limbs.size() - (limbs.empty() ? 0 : 1); i-- != 0;) {
        const std::string limb = std::to_string(limbs[i]);
        digits += std::string(9 - limb.size(), '0') + limb;
    }
    if (fractionDigits == 0) return digits;
    if (digits.size() <= fractionDigits) {
        digits.insert(0, fractionDigits + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - fractionDigits, ".");
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return digits;
}

// The text less one unit in its last place, then `nines` nines: just below the text.
std::string JustBelow(std::string text, size_t nines) {
    size_t last = text.size();
    while (text[--last] == '0') text[last] = '9';
    --text[last];
    if (text.find('.') == std::string::npos) text += '.';
    return text + std::string(nines, '9');
}

// The text with `zeros` zeros and a 1 after its last digit: just above the text.
std::string JustAbove(std::string text, size_t zeros) {
    if (text.find('.') == std::string::npos) text += '.';
    return text + std::string(zeros, '0') + '1';
}

// The text with a 1 as its significant digit number `position`, zeros before it.
std::string WithDigitAt(std::string text, size_t position) {
    if (text.find('.') == std::string::npos) text += '.';
    const size_t first = text.find_first_not_of("0.");
    size_t significant = text.size() - first;
    if (text.find('.') > first) --significant;  // the point lies among the digits
    return text + std::string(position - significant - 1, '0') + '1';
}

// The same number as digits without a point and a "D" exponent.
std::string WithExponent(const std::string& text) {
    const size_t point = text.find('.');
    if (point == std::string::npos) return text + "D0";
    return text.substr(0, point) + text.substr(point + 1) + "D-" +
           std::to_string(text.size() - point - 1);
}

constexpr uint64_t kHidden = uint64_t{1} << 52;

// The doubles m * 2^e and (m + 1) * 2^e are adjacent: checks them, the point halfway between
// (to the even one), and texts a little off it on either side, near enough that 800 digits do
// not tell them from the halfway point.
void ExpectNeighbourRounding(uint64_t m, int e) {
    SCOPED_TRACE(testing::Message() << "between " << m << " and " << m + 1 << " times 2^" << e);
    const double lower = std::ldexp(static_cast<double>(m), e);
    const double upper = std::ldexp(static_cast<double>(m + 1), e);  // 2^1024 is infinity
    const std::string half = ExactDecimal(2 * m + 1, e - 1);
    const double even = (m & 1) == 0 ? lower : upper;
    auto expect = [](const std::string& text, double value) {
        ExpectReads(text, value, static_cast<unsigned>(text.size()));
    };
    expect(ExactDecimal(m, e), lower);
    expect(half, even);
    expect(WithExponent(half), even);
    expect("-" + half, -even);
    expect(JustBelow(half, 1), lower);
    expect(JustBelow(half, 900), lower);
    expect(JustAbove(half, 0), upper);
    expect(JustAbove(half, 900), upper);
    // Read in full, the reader keeping 800 digits, but a scaling step that adds a digit in
    // front can push this last 1 out: then only the flag for dropped digits breaks the tie.
    expect(WithDigitAt(half, 800), upper);
    expect(WithDigitAt(half, 801), upper);
}

TEST(DecimalRounding, NeighboursAtTheEdges) {
    struct Neighbours {
        uint64_t m;
        int e;
    };
    const Neighbours cases[] = {
        {kHidden, -52},          // 1 and the next double up
        {2 * kHidden - 1, -53},  // 1 and the double below it
        {kHidden, 1},            // 2^53 and 2^53 + 2: 2^53 + 1 goes to 2^53
        {kHidden + 1, 1},        // 2^53 + 3 goes to 2^53 + 4
        {2 * kHidden - 2, 971},  // the largest double and the one below it
        {2 * kHidden - 1, 971},  // the largest double and infinity
        {0, -1074},              // zero and the least subnormal
        {1, -1074},              // the two least subnormals
        {kHidden - 1, -1074},    // the largest subnormal and the least normal double
        {kHidden, -1074},        // the least normal double and the next one up
        {10, -1074},             // subnormals whose last digits in front of the point are 0
        // Halfway between them is 7000100001e9, ten significant digits: a text that has more
        // digits only past the 800 kept ones is no longer that number and may not be read as
        // one operation on ten digits.
        {6836035157226562, 10},
        {kHidden + 0x52d02c7e14af6, 24},  // 1e23 lies between these two
        // Near 9 and near 0.09 the first scaling step (a division, a multiplication) gives
        // the value a leading 1 or 7: one more digit in front than the text has.
        {5000000000000001, -49},
        {6800000000000000, -56},
    };
    for (const Neighbours& c : cases) ExpectNeighbourRounding(c.m, c.e);
}

// Deterministic and the same on every host, unlike the standard library's distributions.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned bound) { return static_cast<unsigned>(Next() % bound); }
    bool OneIn(unsigned n) { return Below(n) == 0; }

private:
    uint64_t state_;
};

TEST(DecimalRounding, NeighboursAcrossTheRange) {
    SplitMix random(20240611);
    for (int i = 0; i < 600; ++i) {
        const int e = -1074 + static_cast<int>(random.Below(1074 + 972));
        uint64_t m = kHidden | (random.Next() & (kHidden - 1));
        if (e == -1074 && random.OneIn(2)) m &= kHidden - 1;  // subnormal
        ExpectNeighbourRounding(m, e);
    }
}

TEST(DecimalRounding, KnownHardTexts) {
    struct HardCase {
        const char* text;
        uint64_t bits;
    };
    const HardCase cases[] = {
        {"0.1", 0x3FB999999999999Aull},
        {"1e23", 0x44B52D02C7E14AF6ull},
        {"8.988465674311580536566680e307", 0x7FE0000000000000ull},
        {"123456789012345678901234567890", 0x45F8EE90FF6C373Eull},
        {"9007199254740993", 0x4340000000000000ull},
        {"9007199254740993.0000000000000000000000000000001", 0x4340000000000001ull},
        {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFull},
        {"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFFull},
        {"1.7976931348623159e308", 0x7FF0000000000000ull},
        {"1.8e308", 0x7FF0000000000000ull},
        {"9.9e308", 0x7FF0000000000000ull},
        {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFull},
        {"2.2250738585072012e-308", 0x0010000000000000ull},
        {"4.9406564584124654e-324", 0x0000000000000001ull},
        {"2.4703282292062327e-324", 0x0000000000000000ull},
        {"2.4703282292062328e-324", 0x0000000000000001ull},
        {"3e-324", 0x0000000000000001ull},
        {"-1e-400", 0x8000000000000000ull},
    };
    for (const HardCase& c : cases) {
        ExpectReads(c.text, FromBits(c.bits), static_cast<unsigned>(std::strlen(c.text)));
    }
}

TEST(DecimalRounding, LongTextsAndHugeExponents) {
    const std::string zeros1000(1000, '0');
    const std::string zeros400(400, '0');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {zeros1000 + "1", 1.0},
        {"0." + zeros400 + "1e401", 1.0},
        {"0." + std::string(699, '0') + "1e700", 1.0},
        {"1" + zeros1000 + "e-1000", 1.0},
        {"1" + zeros1000 + "1e-1001", 1.0},  // digits beyond the kept ones still count
        {"1" + zeros1000 + "1e-1011", 1e-10},
        {"1" + zeros1000 + ".5e-1000", 1.0},
        {"1e999999999999", kInfinity},
        {"-1e999999999999", -kInfinity},
        {"1e-999999999999", 0.0},
        {"-1e-99999999999999999999", -0.0},
        {"0e99999999999", 0.0},
        {"-0e-99999999999", -0.0},
        {"1" + zeros400 + "e-999999999999", 0.0},
        {"0." + zeros400 + "1e999999999999", kInfinity},
        {"123456789e-999999999999999999", 0.0},
    };
    for (const auto& c : cases) ExpectReads(c.text, c.value, static_cast<unsigned>(c.text.size()));
}

// --- Against the C library -------------------------------------------------------------------

class NumberTexts {
public:
    explicit NumberTexts(uint64_t seed) : random_(seed) {}

    std::string Next() {
        std::string text;
        if (random_.OneIn(4)) {
            for (unsigned n = 1 + random_.Below(3); n != 0; --n) {
                text += " \t\n\v\f\r"[random_.Below(6)];
            }
        }
        const unsigned sign = random_.Below(4);
        if (sign == 1) text += '+';
        if (sign == 2) text += '-';
        style_ = random_.Below(4);
        text += Digits();
        if (random_.Below(3) != 0) text += '.' + Digits();
        if (random_.Below(3) != 0) Exponent(text);
        static const char* const kJunk[] = {"",   "",   "",   "b5", ".",  "e", "e+",     "E-",
                                            ",5", ".5", " 7", "-",  "+1", "D", "(en-US)"};
        text += kJunk[random_.Below(sizeof kJunk / sizeof kJunk[0])];
        return text;
    }

private:
    char AnyDigit() { return static_cast<char>('0' + random_.Below(10)); }

    std::string Digits() {
        unsigned count = random_.OneIn(6) ? 0 : 1 + random_.Below(40);
        if (random_.OneIn(150)) count = 700 + random_.Below(400);
        std::string digits;
        for (unsigned i = 0; i < count; ++i) {
            // Runs of zeros and nines put values near halfway points and powers of ten.
            switch (style_) {
            case 0: digits += AnyDigit(); break;
            case 1: digits += random_.OneIn(8) ? AnyDigit() : '0'; break;
            case 2: digits += random_.OneIn(8) ? AnyDigit() : '9'; break;
            default: digits += random_.OneIn(2) ? '5' : '0'; break;
            }
        }
        return digits;
    }

    void Exponent(std::string& text) {
        text += "eEdD"[random_.Below(4)];
        const unsigned sign = random_.Below(3);
        if (sign == 1) text += '+';
        if (sign == 2) text += '-';
        if (random_.OneIn(12)) return;  // no digit: not an exponent
        unsigned magnitude;
        switch (random_.Below(5)) {
        case 0: magnitude = random_.Below(10); break;
        case 1: magnitude = random_.Below(40); break;
        case 2: magnitude = random_.Below(400); break;
        case 3: magnitude = 290 + random_.Below(50); break;  // the ends of the range
        default: magnitude = random_.Below(1200); break;
        }
        if (random_.OneIn(20)) {
            for (unsigned n = 10 + random_.Below(10); n != 0; --n) text += AnyDigit();
            return;
        }
        if (random_.OneIn(10)) text += "000";
        text += std::to_string(magnitude);
    }

    SplitMix random_;
    unsigned style_ = 0;
};

// The C library in the "C" locale, whatever the process's.
class DecimalAgainstStrtod : public testing::Test {
protected:
    void SetUp() override {
        c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        ASSERT_NE(c, static_cast<locale_t>(nullptr));
    }
    void TearDown() override {
        if (c != static_cast<locale_t>(nullptr)) freelocale(c);
    }

    locale_t c = static_cast<locale_t>(nullptr);
};

TEST_F(DecimalAgainstStrtod, AgreesOnExtentAndBits) {
    NumberTexts texts(0x05712E11);
    int failures = 0;
    for (int i = 0; i < 300000 && failures < 10; ++i) {
        const std::string text = texts.Next();
        const ostrell::DecimalReading reading = Read(text);
        // The C library knows no "d" exponent; the texts hold no other d.
        std::string forLibrary = text;
        std::replace(forLibrary.begin(), forLibrary.end(), 'd', 'e');
        std::replace(forLibrary.begin(), forLibrary.end(), 'D', 'E');

        char* end = nullptr;
        const double whole = strtod_l(forLibrary.c_str(), &end, c);
        const size_t libraryLength = static_cast<size_t>(end - forLibrary.c_str());
        const std::string extent = forLibrary.substr(0, reading.length);
        const double ofExtent = strtod_l(extent.c_str(), &end, c);
        const size_t extentLength = static_cast<size_t>(end - extent.c_str());

        const bool agree = libraryLength == reading.length && extentLength == extent.size() &&
                           Bits(whole) == Bits(reading.value) &&
                           Bits(ofExtent) == Bits(reading.value) &&
                           (reading.length != 0 || Bits(reading.value) == 0);
        if (!agree) {
            ++failures;
            ADD_FAILURE() << "text \"" << Printable(text) << "\": read " << Hex(Bits(reading.value))
                          << " from " << reading.length << " bytes, the C library "
                          << Hex(Bits(whole)) << " from " << libraryLength << " bytes, "
                          << Hex(Bits(ofExtent)) << " from " << extentLength << " of the "
                          << extent.size() << " read";
        }
    }
}

// Halfway points between adjacent doubles written to 16 to 45 significant digits, some with
// their last digit moved by one (raised, or lowered where it is a 9): values as near a halfway
// point as such texts come without being one.
// A reading that trusts an estimate too near the halfway point picks the wrong neighbour here.
TEST_F(DecimalAgainstStrtod, HalfwayPointsWrittenShort) {
    SplitMix random(0x4A1F);
    int failures = 0;
    for (int i = 0; i < 100000 && failures < 10; ++i) {
        // Half of them with the powers of ten of everyday numbers, half across the range.
        const int e = random.OneIn(2) ? static_cast<int>(random.Below(200)) - 100
                                      : static_cast<int>(random.Below(2044)) - 1022;
        const double fraction = static_cast<double>(random.Next() >> 12) * 0x1p-52;
        const double lower = std::ldexp(1.0 + fraction, e);
        const double upper = std::nextafter(lower, kInfinity);
        if (upper == kInfinity) continue;
        // Both fit 64 bits, so their mean is exact.
        const long double half = (static_cast<long double>(lower) + upper) / 2;
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%.*Le", static_cast<int>(15 + random.Below(30)),
                      half);
        std::string text = buffer;
        if (random.OneIn(3)) {
            char& last = text[text.find('e') - 1];
            last = last == '9' ? '8' : static_cast<char>(last + 1);
        }
        const double expected = strtod_l(text.c_str(), nullptr, c);
        const double read = Read(text).value;
        if (Bits(read) != Bits(expected)) {
            ++failures;
            ADD_FAILURE() << "text \"" << text << "\": read " << Hex(Bits(read))
                          << ", the C library " << Hex(Bits(expected));
        }
    }
}

}  // namespace
