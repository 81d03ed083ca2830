// The module's x87 arithmetic, and the caller's x87 environment around it.
//
// The caller's environment is the caller's: its control word decides how x87 results are
// rounded and which exceptions trap, and programs set it as they please (Delphi's run at 64-bit
// precision, which would round a double's operation twice; others change the rounding, or
// unmask exceptions, which the module's inexact divisions, subnormals and infinities would
// raise). The export holds the caller's whole environment (control word, status flags, tag
// word) from its entry to its return and works with every exception masked; each arithmetic
// statement below also sets precision and rounding to nearest for itself, and puts back the
// word it found.
//
// The x87 registers each statement uses are told to the compiler, as GCC asks of asm on the
// register stack: a result on the top of the stack is an output ("=t"), and every other
// register the statement pushes onto is clobbered, so the compiler keeps nothing of its own there.
#pragma once

#if defined(__i386__) || defined(__x86_64__)

namespace ostrell {

// The caller's x87 environment, held from construction to destruction, in between every
// exception masked and no flag set. fnstenv and fnclex neither wait for nor raise an exception,
// so one that the caller has pending stays the caller's; fldenv gives back the control word,
// the status word with its flags and condition codes, and the tag word as they were, dropping
// whatever the module's own operations raised.
class ScopedX87Environment {
public:
    ScopedX87Environment() {
        __asm__ volatile(
            "fnstenv %[saved]\n\t"
            "fnclex\n\t"
            "movzwl %[saved], %%eax\n\t"
            "orl %[masks], %%eax\n\t"
            "movw %%ax, %[masked]\n\t"
            "fldcw %[masked]"
            : [saved] "=m"(saved_), [masked] "=m"(masked_)
            : [masks] "i"(kEveryExceptionMasked)
            : "eax", "cc", "memory");
    }
    ~ScopedX87Environment() { __asm__ volatile("fldenv %0" : : "m"(saved_) : "memory"); }
    ScopedX87Environment(const ScopedX87Environment&) = delete;
    ScopedX87Environment& operator=(const ScopedX87Environment&) = delete;

private:
    // The 28 bytes that fnstenv stores in 32-bit protected mode (and in 64-bit mode), the
    // control word first.
    struct Environment {
        unsigned short control;
        unsigned short rest[13];
    };
    static_assert(sizeof(Environment) == 28, "fnstenv's 32-bit environment");
    static constexpr unsigned kEveryExceptionMasked = 0x003F;  // precision ... invalid

    Environment saved_;
    unsigned short masked_;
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
// ways as the 32-bit one and gives the same bits.

// digits * power or digits / power at 53-bit precision: one rounding, to the nearest double.
// The operation works in st(0), which the statement pushes and pops again.
#define OSTRELL_X87_ROUNDED_ONCE(operation)                                                       \
    __asm__ volatile(OSTRELL_X87_OWN_CONTROL_WORD                                                 \
                     "fldl %[digits]\n\t" operation                                               \
                     " %[power]\n\t"                                                              \
                     "fstpl %[result]\n\t" OSTRELL_X87_CALLERS_CONTROL_WORD                       \
                     : [result] "=m"(result), [callers] "=m"(callers), [ours] "=m"(ours)          \
                     : [digits] "m"(digits), [power] "m"(power), [keep] "i"(kX87KeepOtherFields), \
                       [precision] "i"(kX87Precision53)                                           \
                     : "st", "eax", "cc", "memory")

inline double X87RoundedOnce(double digits, double power, bool divide) {
    double result;
    unsigned short callers;
    unsigned short ours;
    if (divide) {
        OSTRELL_X87_ROUNDED_ONCE("fdivl");
    } else {
        OSTRELL_X87_ROUNDED_ONCE("fmull");
    }
    return result;
}
#undef OSTRELL_X87_ROUNDED_ONCE

// digits * 10^p or digits / 10^p at 64-bit precision, where 10^p = high * low * f0 * f1 * f2 * f3
// (factors of 1 stand in for those not needed). The power is built in st(0) and the digits
// loaded above it into st(0), the power then in st(1); the result is left in st(0).
#define OSTRELL_X87_SCALED(operation)                                                             \
    __asm__ volatile(OSTRELL_X87_OWN_CONTROL_WORD                                                 \
                     "fldl %[high]\n\t"                                                           \
                     "fmull %[low]\n\t"                                                           \
                     "fldt %[f0]\n\t"                                                             \
                     "fmulp\n\t"                                                                  \
                     "fldt %[f1]\n\t"                                                             \
                     "fmulp\n\t"                                                                  \
                     "fldt %[f2]\n\t"                                                             \
                     "fmulp\n\t"                                                                  \
                     "fldt %[f3]\n\t"                                                             \
                     "fmulp\n\t"                                                                  \
                     "fildll %[digits]\n\t" operation                                             \
                     " %%st(1), %%st\n\t"                                                         \
                     "fstp %%st(1)\n\t" OSTRELL_X87_CALLERS_CONTROL_WORD                          \
                     : [result] "=t"(result), [callers] "=m"(callers), [ours] "=m"(ours)          \
                     : [digits] "m"(digits), [high] "m"(high), [low] "m"(low), [f0] "m"(f0),      \
                       [f1] "m"(f1), [f2] "m"(f2), [f3] "m"(f3), [keep] "i"(kX87KeepOtherFields), \
                       [precision] "i"(kX87Precision64)                                           \
                     : "st(1)", "eax", "cc")

inline long double X87Scaled(long long digits, double high, double low, const long double& f0,
                             const long double& f1, const long double& f2, const long double& f3,
                             bool divide) {
    long double result;
    unsigned short callers;
    unsigned short ours;
    if (divide) {
        OSTRELL_X87_SCALED("fdiv");
    } else {
        OSTRELL_X87_SCALED("fmul");
    }
    return result;
}
#undef OSTRELL_X87_SCALED

#undef OSTRELL_X87_OWN_CONTROL_WORD
#undef OSTRELL_X87_CALLERS_CONTROL_WORD

}  // namespace ostrell

#else

namespace ostrell {
// No x87: nothing to hold.
struct ScopedX87Environment {};
}  // namespace ostrell

#endif
