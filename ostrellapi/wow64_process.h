// Whether this Windows is a 64-bit one: the machine hive then has a 64-bit view beside the
// 32-bit one.
#pragma once

namespace ostrell {

// The 64-bit module: always. The 32-bit module: whether this process runs under WoW64, asked of
// IsWow64Process2 when the KERNEL32 that is loaded has it (Windows 10 1511 on; it also sees
// WoW64 on ARM64, where IsWow64Process says FALSE), else of IsWow64Process. No when KERNEL32 has
// neither (Windows 95 to 2000 and XP before SP2, all of them 32-bit only), when the call asked
// fails, or when it says the process does not run under WoW64. Keeps nothing and takes nothing
// that needs giving back.
bool IsSixtyFourBitWindows();

// The same question, asked of the system at most once in the life of the object, and only when
// an answer is wanted: a probe that reads several keys in the 64-bit view asks once a call.
class SixtyFourBitWindowsQuestion {
public:
    bool Answer() {
        if (!asked_) {
            answer_ = IsSixtyFourBitWindows();
            asked_ = true;
        }
        return answer_;
    }

private:
    bool asked_ = false;
    bool answer_ = false;
};

}  // namespace ostrell
