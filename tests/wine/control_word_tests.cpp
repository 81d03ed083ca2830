// ostrell_wine_tests control-word: the x87 control word around one call of the export, read with
// fnstcw right before and right after the call, under every precision and rounding mode and the
// exception masks that hosts run with, on machines whose version text takes each of the
// reader's ways. The whole word must come back as it went in, bits the module has no business
// with included (infinity control, the reserved bit 6), and the answer must not depend on it.
// The C runtime's _controlfp is no judge here: it answers in its own encoding of the word, which
// leaves out bits, so a word given back changed can read the same through it.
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

// One call of the export with `word` loaded, the word read back right before and right after
// it; the caller's own word is put back afterwards, and exceptions left pending are cleared.
struct Observed {
    unsigned short before;
    unsigned short after;
    CompatibilityFlags flags;
    int result;
};

Observed CallUnder(OstrellCompatibilityCheckFn check, unsigned short word) {
    unsigned short own;
    Observed seen = {0, 0, 0xFFFFFFFFu, -1};
    __asm__ volatile("fnstcw %0" : "=m"(own) : : "memory");
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(word) : "memory");
    __asm__ volatile("fnstcw %0" : "=m"(seen.before) : : "memory");
    seen.result = check(&seen.flags);
    __asm__ volatile("fnstcw %0" : "=m"(seen.after) : : "memory");
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(own) : "memory");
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
                    const auto word =
                        static_cast<unsigned short>(precision.bits | rounding.bits | mask.bits);
                    const Observed seen = CallUnder(module.Function(), word);
                    if (seen.before != word) {
                        why += Format("0x%04X could not be loaded (read 0x%04X); ", word,
                                      seen.before);
                    } else if (seen.after != word) {
                        why += Format("%s: 0x%04X came back 0x%04X; ", mask.name, word,
                                      seen.after);
                    }
                    if (seen.flags != machine.flags || seen.result != machine.result) {
                        why += Format("%s (0x%04X): flags 0x%08X return %d, expected 0x%08X "
                                      "return %d; ",
                                      mask.name, word, seen.flags, seen.result, machine.flags,
                                      machine.result);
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
