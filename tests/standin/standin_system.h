// What the stand-in's system says about itself: the version (GetVersionExA, GetVersion) and
// WoW64 (IsWow64Process, IsWow64Process2), answered in standin_system.cpp.
#pragma once

#include "platform.h"

namespace standin {

// What KERNEL32 holds and says about WoW64: no IsWow64Process (Windows 95 to 2000, XP before
// SP2), one that fails, one that says FALSE (a 32-bit Windows, or a 32-bit process on ARM64),
// one that says TRUE (the module under WoW64 on an x64 Windows).
enum class Wow64 { Missing, Fails, No, Yes };

// IMAGE_FILE_MACHINE_* values IsWow64Process2 answers with.
enum : USHORT {
    kMachineUnknown = 0,
    kMachineI386 = 0x014C,
    kMachineAmd64 = 0x8664,
    kMachineArm64 = 0xAA64,
};

// IsWow64Process2 (Windows 10 1511 on): missing from KERNEL32, failing, or answering with the
// process's machine under WoW64 (kMachineUnknown when it does not run under WoW64) and the
// system's own.
struct Wow64Process2 {
    enum Kind { Missing, Fails, Answers } kind = Missing;
    USHORT processMachine = kMachineUnknown;
    USHORT nativeMachine = kMachineUnknown;
};
Wow64Process2 Wow64Process2Missing();
Wow64Process2 Wow64Process2Fails();
Wow64Process2 Wow64Process2Answers(USHORT processMachine, USHORT nativeMachine);

}  // namespace standin

// Not in platform.h: the module reaches them only through GetProcAddress.
extern "C" {
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);
}
