// ostrell_reader_x87: the version number reader as the DLL builds it (i686 or x86-64, x87
// arithmetic in both), under the control words a calling program may have set. Delphi programs
// such as Inno Setup run with 64-bit precision, others change the rounding; the reader must give
// the same, correctly rounded double whatever the caller's setting, and agree with the C
// runtime's strtod. The 64-bit build also sets the SSE control register (MXCSR) as programs do:
// another rounding, denormals flushed and read as zero. Both words are set and read with the
// processor's own instructions (the C runtime's _controlfp has no precision control on x64), and
// must be as set after every reading.
//
//   ostrell_reader_x87.exe
//
// Texts: usual version texts; pseudo-random ones of up to 15 significant digits with powers of
// ten up to 22 either way, the texts the reader's one-rounding path takes, some of which round
// wrongly when the division is rounded to 64 bits first; and longer ones with powers of ten
// across the whole range, which take the 64-bit path and go wrong when it runs at the caller's
// precision or rounding.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "float_bits.h"
#include "harness.h"
#include "version_number.h"

using namespace harness;

namespace {

using float_bits::Bits;

// The x87 control word: every exception masked, precision (bits 8-9) and rounding (10-11).
constexpr unsigned short kX87Default = 0x027F;  // 53-bit, to nearest: Windows' default
// MXCSR: every exception masked (bits 7-12), rounding (13-14), flush-to-zero (15),
// denormals-are-zero (6).
constexpr unsigned kMxcsrDefault = 0x1F80;

unsigned short X87ControlWord() {
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
void SetX87ControlWord(unsigned short word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

#if defined(__x86_64__)
unsigned Mxcsr() {
    unsigned word;
    __asm__ volatile("stmxcsr %0" : "=m"(word));
    return word;
}
void SetMxcsr(unsigned word) { __asm__ volatile("ldmxcsr %0" : : "m"(word)); }
#else
// The 32-bit module runs on processors without SSE; its build leaves MXCSR alone.
unsigned Mxcsr() { return kMxcsrDefault; }
void SetMxcsr(unsigned) {}
#endif

struct ControlWord {
    const char* name;
    unsigned short x87;
    unsigned mxcsr;
};

std::vector<ControlWord> ControlWords() {
    std::vector<ControlWord> words = {
        {"53-bit precision, to nearest (Windows' default)", kX87Default, kMxcsrDefault},
        {"64-bit precision, to nearest (Delphi's)", 0x037F, kMxcsrDefault},
        {"64-bit precision, toward zero", 0x0F7F, kMxcsrDefault},
        {"24-bit precision, upward", 0x087F, kMxcsrDefault},
        {"53-bit precision, downward", 0x067F, kMxcsrDefault},
    };
#if defined(__x86_64__)
    words.push_back({"MXCSR downward", kX87Default, 0x3F80});
    words.push_back({"MXCSR toward zero, flush-to-zero, denormals-are-zero", kX87Default, 0xFFC0});
    words.push_back({"64-bit precision upward and MXCSR upward", 0x0B7F, 0x5F80});
#endif
    return words;
}

std::vector<std::string> Texts() {
    std::vector<std::string> texts = {"2.0",
                                      "1.5",
                                      "1.49",
                                      "1.4999",
                                      "1.5.0.9 (en-US)",
                                      "1.0.7",
                                      "3.6.28",
                                      "10.0",
                                      "0.1",
                                      "0.3",
                                      "1.10",
                                      "2.0.0.20",
                                      "123456789012345",
                                      "0.000000000000000000001",
                                      "999999999999999e22",
                                      "1e-22",
                                      "15e-1",
                                      "-1.5",
                                      "-0"};
    // A fixed pseudo-random sequence, so a failure comes back on the next run.
    uint32_t state = 20261222;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // `digits` significant digits, the first of them not 0.
    auto mantissaOf = [&next](unsigned digits) {
        std::string mantissa;
        for (unsigned i = 0; i < digits; ++i) mantissa += static_cast<char>('0' + next() % 10);
        if (mantissa[0] == '0') mantissa[0] = '1';
        return mantissa;
    };
    for (int n = 0; n < 40000; ++n) {
        const unsigned digits = 1 + next() % 15;
        std::string mantissa = mantissaOf(digits);
        const int exponent = static_cast<int>(next() % 45) - 22;
        // Half with a point inside the digits, half with an exponent.
        if (n % 2 == 0 && exponent < 0 && static_cast<unsigned>(-exponent) < digits) {
            mantissa.insert(mantissa.size() - static_cast<unsigned>(-exponent), ".");
            texts.push_back(mantissa);
        } else {
            texts.push_back(mantissa + "e" + std::to_string(exponent));
        }
    }
    // Longer texts and powers of ten across the whole range: the 64-bit path, and the exact
    // reading where that path's result lies too near a halfway point.
    for (int n = 0; n < 20000; ++n) {
        const std::string mantissa = mantissaOf(16 + next() % 25);
        const int exponent = static_cast<int>(next() % 660) - 350;
        texts.push_back(mantissa.substr(0, 1) + "." + mantissa.substr(1) + "e" +
                        std::to_string(exponent));
    }
    return texts;
}

void RunReader(Report& report, const std::vector<std::string>&) {
    const std::vector<std::string> texts = Texts();
    const unsigned short originalX87 = X87ControlWord();
    const unsigned originalMxcsr = Mxcsr();
    for (const ControlWord& word : ControlWords()) {
        report.NextRow();
        int wrong = 0;
        std::string first;
        for (const std::string& text : texts) {
            SetX87ControlWord(kX87Default);
            SetMxcsr(kMxcsrDefault);
            const double expected = std::strtod(text.c_str(), nullptr);
            SetX87ControlWord(word.x87);
            SetMxcsr(word.mxcsr);
            const ostrell::DecimalReading got =
                ostrell::ReadDecimalNumber(text.c_str(), static_cast<unsigned>(text.size()));
            const unsigned short x87After = X87ControlWord();
            const unsigned mxcsrAfter = Mxcsr();
            SetX87ControlWord(originalX87);
            SetMxcsr(originalMxcsr);
            const bool wordKept = x87After == word.x87 && mxcsrAfter == word.mxcsr;
            if (Bits(got.value) != Bits(expected) || !wordKept) {
                if (wrong++ == 0) {
                    first = Format(
                        "\"%s\" read as %.17g (bits %016llX), strtod %.17g "
                        "(bits %016llX)%s",
                        text.c_str(), got.value, static_cast<unsigned long long>(Bits(got.value)),
                        expected, static_cast<unsigned long long>(Bits(expected)),
                        wordKept ? "" : "; the caller's control words were changed");
                }
            }
        }
        const std::string name = Format("%s: %zu texts", word.name, texts.size());
        if (wrong == 0) {
            report.Pass(name);
        } else {
            report.Fail(name, Format("%d wrong, the first %s", wrong, first.c_str()));
        }
    }
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    static const TestProgram program = {"ostrell_reader_x87", {{"", "", RunReader}}};
    return program;
}
