// ostrell_wine_tests control-word: the x87 control word around one call of the export, read with
// fnstcw right before and right after the call, under every precision and rounding mode and the
// exception masks that hosts run with, on machines whose version text takes each of the
// reader's ways. The whole word must come back as it went in, bits the module has no business
// with included (infinity control, the reserved bit 6), and the answer must not depend on it.
// The C runtime's _controlfp is no judge here: it answers in its own encoding of the word, which
// leaves out bits, so a word given back changed can read the same through it.
//
// The 64-bit module runs under the caller's MXCSR as well: each word is tried with the SSE
// control register of several hosts (the default, another rounding, denormals flushed, every
// exception unmasked), read with stmxcsr around the call, and must come back whole, its status
// flags included.
#include <windows.h>

#include <string>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

struct WordPart {
    const char* name;
    unsigned short bits;
};

constexpr WordPart kPrecisions[] = {
    {"24-bit precision", 0x0000},
    {"53-bit precision", 0x0200},
    {"64-bit precision", 0x0300},
};

constexpr WordPart kRoundings[] = {
    {"to nearest", 0x0000},
    {"downward", 0x0400},
    {"upward", 0x0800},
    {"toward zero", 0x0C00},
};

// The exception masks, with the bits beside them that hosts leave set. Bit 6 is reserved and
// reads 1 whatever was loaded, so every word here has it.
constexpr WordPart kMasks[] = {
    {"all exceptions masked", 0x007F},                     // Windows' and MSVC's default
    {"all masked, infinity control set", 0x107F},          // the word after FINIT on a 387
    {"invalid, zero-divide, overflow unmasked", 0x1372},   // Delphi's Default8087CW
    {"invalid operation unmasked", 0x007E},
};

struct SseState {
    const char* name;
    unsigned mxcsr;
};

#if defined(__x86_64__)
constexpr SseState kSseStates[] = {
    {"MXCSR default", 0x1F80},
    {"MXCSR toward zero, flush-to-zero, denormals-are-zero", 0xFFC0},
    {"MXCSR upward, every exception unmasked", 0x4000},
    {"MXCSR with the inexact and denormal flags already set", 0x1FA2},
};
#else
// The 32-bit module's processors may have no SSE: the register is neither set nor read.
constexpr SseState kSseStates[] = {{"", 0}};
#endif

// One call of the export with `word` (and on x86-64 `mxcsr`) loaded, read back right before and
// right after it; the caller's own are put back afterwards, and exceptions left pending are
// cleared.
struct Observed {
    unsigned short before;
    unsigned short after;
    unsigned mxcsrBefore;
    unsigned mxcsrAfter;
    CompatibilityFlags flags;
    int result;
};

Observed CallUnder(OstrellCompatibilityCheckFn check, unsigned short word, unsigned mxcsr) {
    unsigned short own;
    Observed seen = {0, 0, mxcsr, mxcsr, 0xFFFFFFFFu, -1};
    __asm__ volatile("fnstcw %0" : "=m"(own) : : "memory");
#if defined(__x86_64__)
    unsigned ownMxcsr;
    __asm__ volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(ownMxcsr) : "m"(mxcsr) : "memory");
    __asm__ volatile("stmxcsr %0" : "=m"(seen.mxcsrBefore) : : "memory");
#endif
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word) : "memory");
    __asm__ volatile("fnstcw %0" : "=m"(seen.before) : : "memory");
    seen.result = check(&seen.flags);
    __asm__ volatile("fnstcw %0" : "=m"(seen.after) : : "memory");
#if defined(__x86_64__)
    __asm__ volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(seen.mxcsrAfter) : "m"(ownMxcsr)
                     : "memory");
#endif
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(own) : "memory");
    (void)mxcsr;
    return seen;
}

struct ControlWordMachine {
    const char* name;
    const char* firefox;  // the machine hive's CurrentVersion; null: no Firefox
    CompatibilityFlags flags;
    int result;
};

// "2.0" is read by one exact operation; "1.4999999999999998" has more digits than the quick
// path takes and goes through the reader's 64-bit x87 path, to the double just below 1.5.
const ControlWordMachine kMachines[] = {
    {"no Firefox (the reader is not asked)", nullptr, kNone, 1},
    {"Firefox 2.0, the usual profile without the extension", "2.0", kRegistered, 0},
    {"Firefox \"1.4999999999999998\" (the 64-bit path)", "1.4999999999999998", kRegisteredOld,
     0},
    {"Firefox \"15e-1\" (exactly 1.5, by division)", "15e-1", kRegistered, 0},
    // The exact reading, to a subnormal double: comparing it with 1.5 raises the denormal
    // exception, which MXCSR may have unmasked.
    {"Firefox \"1e-310\" (a subnormal version)", "1e-310", kRegisteredOld, 0},
};

}  // namespace

void RunControlWord(Report& report, const Module& module) {
    for (const ControlWordMachine& machine : kMachines) {
        for (const WordPart& precision : kPrecisions) {
            for (const WordPart& rounding : kRoundings) {
                report.NextRow();
                const std::string name =
                    Format("%s: %s, %s", machine.name, precision.name, rounding.name);
                std::string error;
                const bool made = ClearBrowserState(&error) &&
                                  (machine.firefox == nullptr ||
                                   (MakeMachineFirefox(machine.firefox, &error) &&
                                    WriteDefaultProfile(ExtensionCache(false), &error)));
                if (!made) {
                    report.Fail(name, "setting up: " + error);
                    continue;
                }
                std::string why;
                for (const WordPart& mask : kMasks) {
                  for (const SseState& sse : kSseStates) {
                    const auto word =
                        static_cast<unsigned short>(precision.bits | rounding.bits | mask.bits);
                    const Observed seen = CallUnder(module.Function(), word, sse.mxcsr);
                    if (seen.mxcsrBefore != sse.mxcsr) {
                        why += Format("%s: MXCSR 0x%04X could not be loaded; ", sse.name,
                                      sse.mxcsr);
                    } else if (seen.mxcsrAfter != sse.mxcsr) {
                        why += Format("%s, %s: MXCSR 0x%04X came back 0x%04X; ", mask.name,
                                      sse.name, sse.mxcsr, seen.mxcsrAfter);
                    }
                    if (seen.before != word) {
                        why += Format("0x%04X could not be loaded (read 0x%04X); ", word,
                                      seen.before);
                    } else if (seen.after != word) {
                        why += Format("%s: 0x%04X came back 0x%04X; ", mask.name, word,
                                      seen.after);
                    }
                    if (seen.flags != machine.flags || seen.result != machine.result) {
                        why += Format("%s (0x%04X)%s%s: flags 0x%08X return %d, expected "
                                      "0x%08X return %d; ",
                                      mask.name, word, *sse.name ? ", " : "", sse.name,
                                      seen.flags, seen.result, machine.flags, machine.result);
                    }
                  }
                }
                if (!ClearBrowserState(&error)) why += "cleaning up: " + error;
                if (why.empty()) {
                    report.Pass(name);
                } else {
                    report.Fail(name, why);
                }
            }
        }
    }
}

}  // namespace wine_tests
