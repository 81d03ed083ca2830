// The module's x87 arithmetic, and the caller's x87 state around it.
//
// The caller's x87 state is the caller's: its control word decides how x87 results are rounded
// and which exceptions trap, and programs set it as they please (Delphi's run at 64-bit
// precision, which would round a double's operation twice; others change the rounding, or
// unmask exceptions, which the module's inexact divisions, subnormals and infinities would
// raise). Its registers may be in use too: the calling convention wants the register stack empty
// at a call, but hand-written and old callers call with values on it, and with seven or eight
// there the module's loads would overflow the stack and read NaN. The export holds the caller's
// whole state (control word, status flags, tag word and the eight registers) from its entry to
// its return, and works in between on an empty stack with every exception masked; each
// arithmetic statement below also sets precision and rounding to nearest for itself, and puts
// back the word it found.
//
// The x87 registers each statement uses are told to the compiler, as GCC asks of asm on the
// register stack: a result on the top of the stack is an output ("=t"), and every other
// register the statement pushes onto is clobbered, so the compiler keeps nothing of its own there.
#pragma once

#if defined(__i386__) || defined(__x86_64__)

namespace ostrell {

// The caller's x87 state, held from construction to destruction; in between, the register stack
// is empty, no flag is set and every exception is masked. fnsave stores the whole state (the
// environment and the eight registers) and initialises the unit as fninit does, without waiting
// for or raising an exception, so one that the caller has pending stays the caller's, pending
// again once frstor has run. frstor gives back the control word, the status word with its flags,
// condition codes and stack top, the tag word and the registers as they were, dropping whatever
// the module's own operations left.
class ScopedX87State {
public:
    ScopedX87State() {
        const unsigned short own = kOwnControlWord;
        __asm__ volatile("fnsave %[saved]\n\tfldcw %[own]"
                         : [saved] "=m"(saved_)
                         : [own] "m"(own)
                         : "memory");
    }
    ~ScopedX87State() { __asm__ volatile("frstor %0" : : "m"(saved_) : "memory"); }
    ScopedX87State(const ScopedX87State&) = delete;
    ScopedX87State& operator=(const ScopedX87State&) = delete;

private:
    // The 108 bytes that fnsave stores in 32-bit protected mode (and in 64-bit mode): the
    // 28-byte environment (control, status and tag word, the last instruction's and operand's
    // addresses), then st(0) to st(7), ten bytes each.
    struct State {
        unsigned char environment[28];
        unsigned char registers[8][10];
    };
    static_assert(sizeof(State) == 108, "fnsave's 32-bit state");
    // Every exception masked, 53-bit precision, rounding to nearest: the word Windows starts
    // threads with. The compiler's own x87 code runs under it, but only loads, stores, converts
    // and compares values that are exact as they are, so none of it rounds; the statements
    // below set their own precision.
    static constexpr unsigned short kOwnControlWord = 0x027F;

    State saved_;
};

// The control word's precision (bits 8-9) and rounding (bits 10-11) fields are cleared, which is
// rounding to nearest, and the precision set.
constexpr unsigned kX87KeepOtherFields = 0xF0FF;
constexpr unsigned kX87Precision53 = 0x0200;
constexpr unsigned kX87Precision64 = 0x0300;

#define OSTRELL_X87_OWN_CONTROL_WORD \
    "fnstcw %[callers]\n\t"          \
    "movzwl %[callers], %%eax\n\t"   \
    "andl %[keep], %%eax\n\t"        \
    "orl %[precision], %%eax\n\t"    \
    "movw %%ax, %[ours]\n\t"         \
    "fldcw %[ours]\n\t"
#define OSTRELL_X87_CALLERS_CONTROL_WORD "fldcw %[callers]"

// Long mode runs the x87 and these statements as they are: the 64-bit module takes the same
// ways as the 32-bit one and gives the same bits. Each statement picks its multiplication or
// its division by a branch inside it, so the control word's setting and the loads are in the
// module once, not once for each.

// digits * power or digits / power at 53-bit precision: one rounding, to the nearest double.
// The operation works in st(0), which the statement pushes and pops again.
inline double X87RoundedOnce(double digits, double power, bool divide) {
    double result;
    unsigned short callers;
    unsigned short ours;
    __asm__ volatile(OSTRELL_X87_OWN_CONTROL_WORD
                     "fldl %[digits]\n\t"
                     "testb %[divide], %[divide]\n\t"
                     "jnz 1f\n\t"
                     "fmull %[power]\n\t"
                     "jmp 2f\n"
                     "1:\n\t"
                     "fdivl %[power]\n"
                     "2:\n\t"
                     "fstpl %[result]\n\t" OSTRELL_X87_CALLERS_CONTROL_WORD
                     : [result] "=m"(result), [callers] "=m"(callers), [ours] "=m"(ours)
                     : [digits] "m"(digits), [power] "m"(power), [divide] "q"(divide),
                       [keep] "i"(kX87KeepOtherFields), [precision] "i"(kX87Precision53)
                     : "st", "eax", "cc", "memory");
    return result;
}

// digits * 10^p or digits / 10^p at 64-bit precision, where 10^p = high * low * f0 * f1 * f2 * f3
// (factors of 1 stand in for those not needed). The power is built in st(0) and the digits
// loaded above it into st(0), the power then in st(1); the result is left in st(0).
inline long double X87Scaled(long long digits, double high, double low, const long double& f0,
                             const long double& f1, const long double& f2, const long double& f3,
                             bool divide) {
    long double result;
    unsigned short callers;
    unsigned short ours;
    __asm__ volatile(OSTRELL_X87_OWN_CONTROL_WORD
                     "fldl %[high]\n\t"
                     "fmull %[low]\n\t"
                     "fldt %[f0]\n\t"
                     "fmulp\n\t"
                     "fldt %[f1]\n\t"
                     "fmulp\n\t"
                     "fldt %[f2]\n\t"
                     "fmulp\n\t"
                     "fldt %[f3]\n\t"
                     "fmulp\n\t"
                     "fildll %[digits]\n\t"
                     "testb %[divide], %[divide]\n\t"
                     "jnz 1f\n\t"
                     "fmul %%st(1), %%st\n\t"
                     "jmp 2f\n"
                     "1:\n\t"
                     "fdiv %%st(1), %%st\n"
                     "2:\n\t"
                     "fstp %%st(1)\n\t" OSTRELL_X87_CALLERS_CONTROL_WORD
                     : [result] "=t"(result), [callers] "=m"(callers), [ours] "=m"(ours)
                     : [digits] "m"(digits), [high] "m"(high), [low] "m"(low), [f0] "m"(f0),
                       [f1] "m"(f1), [f2] "m"(f2), [f3] "m"(f3), [divide] "q"(divide),
                       [keep] "i"(kX87KeepOtherFields), [precision] "i"(kX87Precision64)
                     : "st(1)", "eax", "cc");
    return result;
}

#undef OSTRELL_X87_OWN_CONTROL_WORD
#undef OSTRELL_X87_CALLERS_CONTROL_WORD

}  // namespace ostrell

#else

namespace ostrell {
// No x87: nothing to hold.
struct ScopedX87State {};
}  // namespace ostrell

#endif
