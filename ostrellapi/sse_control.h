// The SSE unit's control and status register (MXCSR) around the whole call. x86-64 code does its
// double arithmetic there, and programs set the register as they please: exceptions unmasked,
// denormals flushed to zero, another rounding. The owner saves the caller's register, works under
// the processor's default (every exception masked, rounding to nearest, denormals kept) and puts
// the caller's back whole, its status flags included, so a caller finds the register as it left it.
// The 32-bit module's arithmetic is on the x87 (x87.h), and there the owner does nothing.
#pragma once

namespace ostrell {

class ScopedSseControl {
public:
#if defined(__x86_64__)
    ScopedSseControl() noexcept {
        const unsigned ours = kDefault;
        __asm__ volatile("stmxcsr %[callers]\n\tldmxcsr %[ours]"
                         : [callers] "=m"(callers_)
                         : [ours] "m"(ours)
                         : "memory");
    }
    ~ScopedSseControl() {
        __asm__ volatile("ldmxcsr %[callers]" : : [callers] "m"(callers_) : "memory");
    }
#else
    // Written out, so an owner that does nothing is not an unused variable.
    ScopedSseControl() noexcept {}
    ~ScopedSseControl() {}
#endif
    ScopedSseControl(const ScopedSseControl&) = delete;
    ScopedSseControl& operator=(const ScopedSseControl&) = delete;

private:
#if defined(__x86_64__)
    static constexpr unsigned kDefault = 0x1F80;  // all six exceptions masked, to nearest
    unsigned callers_;
#endif
};

}  // namespace ostrell
