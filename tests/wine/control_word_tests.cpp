// ostrell_wine_tests control-word: the x87 control word around one call of the export, read with
// fnstcw right before and right after the call, under every precision and rounding mode and the
// exception masks that hosts run with, on machines whose version text takes each of the
// reader's ways, and on today's Firefox ESR, whose call goes through every profile file. The
// whole word must come back as it went in, bits the module has no business with included
// (infinity control, the reserved bit 6), and the answer must not depend on it.
// The C runtime's _controlfp is no judge here: it answers in its own encoding of the word, which
// leaves out bits, so a word given back changed can read the same through it.
//
// The 64-bit module runs under the caller's MXCSR as well: each word is tried with the SSE
// control register of several hosts (the default, another rounding, denormals flushed, every
// exception unmasked), read with stmxcsr around the call, and must come back whole, its status
// flags included.
#include <windows.h>

#include <cstdio>
#include <cstring>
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
    {"all exceptions masked", 0x007F},                    // Windows' and MSVC's default
    {"all masked, infinity control set", 0x107F},         // the word after FINIT on a 387
    {"invalid, zero-divide, overflow unmasked", 0x1372},  // Delphi's Default8087CW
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
    __asm__ volatile("stmxcsr %0\n\tldmxcsr %1" : "=m"(seen.mxcsrAfter) : "m"(ownMxcsr) : "memory");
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
    bool today = false;  // Firefox ESR of today (see MakeMachine)
};

// No Firefox; `firefox` as Firefox's own CurrentVersion with the usual profile; or, `today`, as
// Firefox ESR's on today's machine, whose call reads both profiles of an upgraded profiles.ini
// and an extensions.json of 140 KiB in three pieces.
bool MakeMachine(const char* firefox, bool today, std::string* error) {
    if (!ClearBrowserState(error)) return false;
    if (firefox == nullptr) return true;
    if (!today) {
        return MakeMachineFirefox(firefox, error) &&
               WriteDefaultProfile(ExtensionCache(false), error);
    }
    return MakeTodaysMachine(ExtensionListOfSize(140 * 1024, kNoId), OldProfile::kFirefox66List,
                             error) &&
           ClearFirefox(error) &&
           SetStringValue(HKEY_LOCAL_MACHINE, kFirefoxEsrKey, kFirefoxValue, firefox, error);
}

// "2.0" is read by one exact operation; "1.4999999999999998" has more digits than the quick
// path takes and goes through the reader's 64-bit x87 path, to the double just below 1.5.
const ControlWordMachine kMachines[] = {
    {"no Firefox (the reader is not asked)", nullptr, kNone, 1},
    {"Firefox 2.0, the usual profile without the extension", "2.0", kRegistered, 0},
    {"Firefox \"1.4999999999999998\" (the 64-bit path)", "1.4999999999999998", kRegisteredOld, 0},
    {"Firefox \"15e-1\" (exactly 1.5, by division)", "15e-1", kRegistered, 0},
    // The exact reading, to a subnormal double: comparing it with 1.5 raises the denormal
    // exception, which MXCSR may have unmasked.
    {"Firefox \"1e-310\" (a subnormal version)", "1e-310", kRegisteredOld, 0},
    {"today's Firefox ESR \"128.5.1 ESR (x64 en-US)\", two profiles, extensions.json",
     "128.5.1 ESR (x64 en-US)", kRegistered, 0, true},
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
                if (!MakeMachine(machine.firefox, machine.today, &error)) {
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
                            why += Format(
                                "%s (0x%04X)%s%s: flags 0x%08X return %d, expected "
                                "0x%08X return %d; ",
                                mask.name, word, *sse.name ? ", " : "", sse.name, seen.flags,
                                seen.result, machine.flags, machine.result);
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

// ---------------------------------------------------------------------------------------------
// ostrell_wine_tests x87-exceptions: the exception masks and the status flags around one call.
// A caller may unmask any x87 exception, and may hold flags that earlier work left set; the
// module's own operations raise most of the six (an inexact division, a subnormal loaded, an
// overflow to infinity), so each is unmasked alone and all at once, in words of three
// precisions and roundings, with no flag set, the precision flag set and every flag set, on
// texts that take each of the reader's ways. The control word, the whole
// status word (flags, condition codes, stack top) and the tag word must come back as they went
// in, the answer must not depend on them, and no exception may come out of the call. An
// exception that a flag set under an unmasked exception leaves pending belongs to the caller:
// it must still be pending after the call, and is cleared here before the next instruction
// that would raise it.
namespace wine_tests {

namespace {

// An x87 environment as fnstenv stores it in 32-bit protected mode.
struct X87Environment {
    unsigned short control, reserved0, status, reserved1, tag, reserved2;
    unsigned instruction, instructionSelector, operand, operandSelector;
};
static_assert(sizeof(X87Environment) == 28, "the 32-bit protected-mode environment");

constexpr unsigned short kEveryFlag = 0x003F;

// The words the masks are cleared in: every exception masked, with a precision and rounding.
constexpr WordPart kBaseWords[] = {
    {"53-bit, to nearest", 0x027F},  // Windows' default
    {"64-bit, to nearest", 0x037F},  // Delphi's precision
    {"24-bit, toward zero, infinity control set", 0x1C7F},
};

constexpr WordPart kUnmasked[] = {
    {"every exception masked", 0x0000},    {"invalid operation unmasked", 0x0001},
    {"denormal operand unmasked", 0x0002}, {"zero divide unmasked", 0x0004},
    {"overflow unmasked", 0x0008},         {"underflow unmasked", 0x0010},
    {"precision unmasked", 0x0020},        {"every exception unmasked", 0x003F},
};

constexpr WordPart kStickyFlags[] = {
    {"no flag set", 0x0000},
    {"the precision flag set", 0x0020},
    {"every flag set", kEveryFlag},
};

struct X87Words {
    unsigned short control, status, tag;
};

struct EnvironmentObserved {
    X87Words before, after;
    CompatibilityFlags flags;
    int result;
};

// The environment the call sees is this program's own with `control` and `flags` put in; it is
// read back with instructions that neither wait nor raise (fnstcw, fnstsw, fnstenv). The tag
// word is read once, after the call: before it, every register is empty, as at any call.
EnvironmentObserved CallWithEnvironment(OstrellCompatibilityCheckFn check, unsigned short control,
                                        unsigned short flags) {
    X87Environment own, given, after;
    EnvironmentObserved seen = {};
    seen.flags = 0xFFFFFFFFu;
    seen.result = -1;
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(own) : : "memory");
    given = own;
    given.control = control;
    given.status = static_cast<unsigned short>((own.status & ~0x00FF) | flags);
    __asm__ volatile("fnclex\n\tfldenv %2\n\tfnstcw %0\n\tfnstsw %1"
                     : "=m"(seen.before.control), "=m"(seen.before.status)
                     : "m"(given)
                     : "memory");
    seen.before.tag = own.tag;
    seen.result = check(&seen.flags);
    __asm__ volatile("fnstcw %0\n\tfnstsw %1\n\tfnstenv %2"
                     : "=m"(seen.after.control), "=m"(seen.after.status), "=m"(after)
                     :
                     : "memory");
    seen.after.tag = after.tag;
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(own) : "memory");
    return seen;
}

// A floating-point exception that comes out of the call ends the process; this names the row
// it came out of first. The handler is the process's, and so is the row it reports.
const char* g_callingRow = nullptr;

LONG CALLBACK ReportFloatingPointException(EXCEPTION_POINTERS* exception) {
    // The seven EXCEPTION_FLT_ codes, and those of several raised by one instruction.
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    const bool floatingPoint =
        (code >= EXCEPTION_FLT_DENORMAL_OPERAND && code <= EXCEPTION_FLT_UNDERFLOW) ||
        code == STATUS_FLOAT_MULTIPLE_FAULTS || code == STATUS_FLOAT_MULTIPLE_TRAPS;
    if (!floatingPoint) return EXCEPTION_CONTINUE_SEARCH;
    std::printf("FAIL  %s: floating-point exception 0x%08lX at %p came out of the call\n",
                g_callingRow != nullptr ? g_callingRow : "(between rows)", code,
                exception->ExceptionRecord->ExceptionAddress);
    std::printf("0 passed, 1 failed\n");
    ExitProcess(1);
}

struct ExceptionMachine {
    const char* name;
    const char* firefox;  // the machine hive's CurrentVersion; null: no Firefox
    CompatibilityFlags flags;
    bool today = false;  // Firefox ESR of today (see MakeMachine)
};

// What each text costs the reader: "2.0" and "15e-1" are exact in one operation; "1.49" and
// "3.6.28" (3.6) are inexact in it; "1.4999999999999998" has 17 digits, the 64-bit path;
// "9007199254740993" is 2^53 + 1, halfway between two doubles, which the 64-bit path leaves to
// the exact reading; "1.2345678901234567e-300" and "...e300" scale by large powers of ten;
// "0.1e-310" is subnormal and "0.1e-330" below the smallest subnormal; "1e400" and "-1e400"
// overflow to infinity.
const ExceptionMachine kExceptionMachines[] = {
    {"no Firefox (the reader is not asked)", nullptr, kNone},
    {"Firefox \"2.0\" (exact, one operation)", "2.0", kRegistered},
    {"Firefox \"15e-1\" (exact, one division)", "15e-1", kRegistered},
    {"Firefox \"1.49\" (inexact, one division)", "1.49", kRegisteredOld},
    {"Firefox \"3.6.28\" (inexact, one division)", "3.6.28", kRegistered},
    {"Firefox \"1.4999999999999998\" (17 digits)", "1.4999999999999998", kRegisteredOld},
    {"Firefox \"9007199254740993\" (halfway)", "9007199254740993", kRegistered},
    {"Firefox \"1.2345678901234567e-300\" (large powers, divided)", "1.2345678901234567e-300",
     kRegisteredOld},
    {"Firefox \"1.2345678901234567e300\" (large powers, multiplied)", "1.2345678901234567e300",
     kRegistered},
    {"Firefox \"0.1e-310\" (subnormal)", "0.1e-310", kRegisteredOld},
    {"Firefox \"0.1e-330\" (below every subnormal)", "0.1e-330", kRegisteredOld},
    {"Firefox \"1e400\" (overflow to infinity)", "1e400", kRegistered},
    {"Firefox \"-1e400\" (overflow to minus infinity)", "-1e400", kRegisteredOld},
    {"today's Firefox ESR \"128.5.1 ESR (x64 en-US)\", two profiles, extensions.json",
     "128.5.1 ESR (x64 en-US)", kRegistered, true},
};

std::string WordsText(const X87Words& words) {
    return Format("control 0x%04X status 0x%04X tag 0x%04X", words.control, words.status,
                  words.tag);
}

}  // namespace

void RunX87Exceptions(Report& report, const Module& module) {
    // The reading itself needs no shell32, but Wine's loading of shell32 faults under an
    // unmasked precision exception; this program has it loaded from the start, as installers do.
    if (GetModuleHandleA("shell32.dll") == nullptr) {
        report.Stop("shell32.dll is not loaded before the first call");
        return;
    }
    AddVectoredExceptionHandler(1, ReportFloatingPointException);
    for (const ExceptionMachine& machine : kExceptionMachines) {
        report.NextRow();
        const int result = machine.firefox == nullptr ? 1 : 0;
        std::string error;
        if (!MakeMachine(machine.firefox, machine.today, &error)) {
            report.Fail(machine.name, "setting up: " + error);
            continue;
        }
        std::string why;
        for (const WordPart& base : kBaseWords) {
            for (const WordPart& unmasked : kUnmasked) {
                for (const WordPart& sticky : kStickyFlags) {
                    const auto control = static_cast<unsigned short>(base.bits & ~unmasked.bits);
                    const std::string words =
                        Format("%s, %s, %s", base.name, unmasked.name, sticky.name);
                    const std::string row = std::string(machine.name) + ": " + words;
                    g_callingRow = row.c_str();
                    const EnvironmentObserved seen =
                        CallWithEnvironment(module.Function(), control, sticky.bits);
                    g_callingRow = nullptr;
                    if (seen.before.control != control ||
                        (seen.before.status & kEveryFlag) != sticky.bits) {
                        why += Format("%s: could not be loaded (%s); ", words.c_str(),
                                      WordsText(seen.before).c_str());
                    } else if (seen.after.control != seen.before.control ||
                               seen.after.status != seen.before.status ||
                               seen.after.tag != seen.before.tag) {
                        why +=
                            Format("%s: %s came back %s; ", words.c_str(),
                                   WordsText(seen.before).c_str(), WordsText(seen.after).c_str());
                    }
                    if (seen.flags != machine.flags || seen.result != result) {
                        why +=
                            Format("%s: flags 0x%08X return %d, expected 0x%08X return %d; ",
                                   words.c_str(), seen.flags, seen.result, machine.flags, result);
                    }
                }
            }
        }
        if (!ClearBrowserState(&error)) why += "cleaning up: " + error;
        if (why.empty()) {
            report.Pass(machine.name);
        } else {
            report.Fail(machine.name, why);
        }
    }
}

}  // namespace wine_tests

// ---------------------------------------------------------------------------------------------
// ostrell_wine_tests x87-stack: the caller's x87 registers around one call. The calling
// convention wants the register stack empty at a call; hand-written and old callers call with
// values on it, up to a full stack, and one that pushed a ninth value onto a full stack has the
// invalid-operation and stack-fault flags set as well. Each count of registers in use, holding
// values of distinct kinds (a NaN with a payload, a signalling NaN, a subnormal, an infinity),
// is tried on texts that need one and two of the module's registers. The answer must be the one
// of an empty stack, and the whole state must come back: each value in use bit for bit, the
// control word, the status word (flags, condition codes, stack top) and the tag word.
namespace wine_tests {

namespace {

// The state as fnsave stores it in 32-bit protected mode: the environment, then st(0) to st(7).
struct X87State {
    X87Environment environment;
    unsigned char registers[8][10];
};
static_assert(sizeof(X87State) == 108, "the 32-bit protected-mode state");

// A value of the x87's own format: the significand with its explicit leading bit, then sign and
// exponent; fldt loads each as it is, raising nothing, a signalling NaN included.
struct Extended {
    unsigned long long significand;
    unsigned short signExponent;
} __attribute__((packed));
static_assert(sizeof(Extended) == 10, "the x87's 80-bit format");

// Pushed in this order, the first deepest; a ninth push onto a full stack overflows it.
constexpr Extended kPushed[] = {
    {0x8000000000000000ull, 0x3FFF},  // 1.0
    {0x0000000000000000ull, 0x8000},  // -0
    {0xC90FDAA22168C235ull, 0x4000},  // pi
    {0xC000000000001234ull, 0x7FFF},  // a quiet NaN with a payload
    {0xA000000000000001ull, 0x7FFF},  // a signalling NaN
    {0x0000000000000001ull, 0x0000},  // the smallest subnormal
    {0x8000000000000000ull, 0xFFFF},  // minus infinity
    {0xFFFFFFFFFFFFFFFFull, 0x7FFE},  // the largest finite value
    {0x8000000000000000ull, 0x3FFF},  // 1.0, which finds no free register
};

struct CallerStack {
    const char* name;
    unsigned pushes;
};

constexpr CallerStack kCallerStacks[] = {
    {"an empty register stack", 0},
    {"1 register in use", 1},
    {"2 registers in use", 2},
    {"3 registers in use", 3},
    {"4 registers in use", 4},
    {"5 registers in use", 5},
    {"6 registers in use", 6},
    {"7 registers in use", 7},
    {"8 registers in use (a full stack)", 8},
    {"8 registers in use and a ninth pushed (invalid and stack fault flagged)", 9},
};

struct StackMachine {
    const char* name;
    const char* firefox;  // the machine hive's CurrentVersion
    CompatibilityFlags flags;
};

// "1.0" and "2.0" are read by one exact operation in one register; "1.4999999999999998" takes
// the 64-bit path, which holds the power and the digits in two.
const StackMachine kStackMachines[] = {
    {"Firefox \"1.0\"", "1.0", kRegisteredOld},
    {"Firefox \"2.0\"", "2.0", kRegistered},
    {"Firefox \"1.4999999999999998\" (two registers)", "1.4999999999999998", kRegisteredOld},
};

struct StackObserved {
    X87State before, after;
    CompatibilityFlags flags;
    int result;
};

// The call sees this program's state with Windows' default control word and `pushes` values
// pushed; the state is stored with fnsave right before the call (and put back with frstor) and
// right after it, and this program's own state is put back last. Nothing between the pushes and
// the call, nor between the call and the second fnsave, is x87 code.
StackObserved CallWithStack(OstrellCompatibilityCheckFn check, unsigned pushes) {
    X87State own;
    StackObserved seen = {};
    seen.flags = 0xFFFFFFFFu;
    seen.result = -1;
    const unsigned short control = 0x027F;
    const Extended* next = kPushed;
    unsigned left = pushes;
    __asm__ volatile(
        "fnsave %[own]\n\t"
        "fldcw %[control]\n\t"
        "test %[left], %[left]\n\t"
        "jz 2f\n"
        "1:\n\t"
        "fldt (%[next])\n\t"
        "add $10, %[next]\n\t"
        "dec %[left]\n\t"
        "jnz 1b\n"
        "2:\n\t"
        "fnsave %[before]\n\t"
        "frstor %[before]"
        : [own] "=m"(own), [before] "=m"(seen.before), [next] "+r"(next), [left] "+r"(left)
        : [control] "m"(control), "m"(kPushed)
        : "cc", "memory");
    seen.result = check(&seen.flags);
    __asm__ volatile("fnsave %[after]\n\tfrstor %[own]"
                     : [after] "=m"(seen.after)
                     : [own] "m"(own)
                     : "memory");
    return seen;
}

// The registers the tag word marks empty (11 in a register's two bits), and the stack top.
unsigned EmptyRegisters(const X87Environment& environment) {
    unsigned empty = 0;
    for (unsigned i = 0; i < 8; ++i) empty += ((environment.tag >> (2 * i)) & 3) == 3;
    return empty;
}
unsigned StackTop(const X87Environment& environment) { return (environment.status >> 11) & 7; }

std::string RegisterText(const unsigned char (&bytes)[10]) {
    std::string text;
    for (int i = 9; i >= 0; --i) text += Format(i == 7 ? ":%02X" : "%02X", bytes[i]);
    return text;
}

std::string StateText(const X87Environment& environment) {
    return Format("control 0x%04X status 0x%04X tag 0x%04X", environment.control,
                  environment.status, environment.tag);
}

}  // namespace

void RunX87Stack(Report& report, const Module& module) {
    for (const StackMachine& machine : kStackMachines) {
        for (const CallerStack& stack : kCallerStacks) {
            report.NextRow();
            const std::string name = Format("%s: %s", machine.name, stack.name);
            std::string error;
            const bool made = ClearBrowserState(&error) &&
                              MakeMachineFirefox(machine.firefox, &error) &&
                              WriteDefaultProfile(ExtensionCache(false), &error);
            if (!made) {
                report.Fail(name, "setting up: " + error);
                continue;
            }
            const StackObserved seen = CallWithStack(module.Function(), stack.pushes);
            const unsigned inUse = stack.pushes < 8 ? stack.pushes : 8;
            const X87Environment& before = seen.before.environment;
            const X87Environment& after = seen.after.environment;
            std::string why;
            // A push onto a full stack sets the invalid-operation and stack-fault flags.
            const unsigned overflowFlags = stack.pushes > 8 ? 0x0041 : 0;
            if (EmptyRegisters(before) != 8 - inUse ||
                StackTop(before) != ((8 - stack.pushes) & 7) ||
                (before.status & 0x007F) != overflowFlags) {
                why += "could not be loaded (" + StateText(before) + "); ";
            } else if (after.control != before.control || after.status != before.status ||
                       after.tag != before.tag) {
                why += StateText(before) + " came back " + StateText(after) + "; ";
            }
            for (unsigned i = 0; i < inUse; ++i) {
                const auto& was = seen.before.registers[i];
                const auto& is = seen.after.registers[i];
                if (std::memcmp(was, is, sizeof was) != 0) {
                    why += Format("st(%u) %s came back %s; ", i, RegisterText(was).c_str(),
                                  RegisterText(is).c_str());
                }
            }
            if (seen.flags != machine.flags || seen.result != 0) {
                why += Format("flags 0x%08X return %d, expected 0x%08X return 0; ", seen.flags,
                              seen.result, machine.flags);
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

}  // namespace wine_tests
