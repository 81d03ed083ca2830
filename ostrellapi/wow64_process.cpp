#include "wow64_process.h"

#include "platform.h"

namespace ostrell {

namespace {

constexpr char kWow64Query[] = "IsWow64Process";
constexpr char kWow64MachineQuery[] = "IsWow64Process2";

// What the out-parameters hold after a failure is not defined, so a failure is a no.
bool AskWow64Machine(IsWow64Process2Function isWow64Process2) {
    USHORT processMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    USHORT nativeMachine = IMAGE_FILE_MACHINE_UNKNOWN;
    if (isWow64Process2(NtCurrentProcess(), &processMachine, &nativeMachine) == FALSE) {
        return false;
    }
    return processMachine != IMAGE_FILE_MACHINE_UNKNOWN;
}

bool AskWow64(IsWow64ProcessFunction isWow64Process) {
    BOOL wow64 = FALSE;
    if (isWow64Process(NtCurrentProcess(), &wow64) == FALSE) return false;
    return wow64 != FALSE;
}

// Looked up on every call rather than kept: the module holds no state between calls.
bool IsRunningUnderWow64() {
    const HMODULE kernel = GetModuleHandleA(kKernelModule);
    if (kernel == nullptr) return false;
    const auto isWow64Process2 = ProcAddress<IsWow64Process2Function>(kernel, kWow64MachineQuery);
    if (isWow64Process2 != nullptr) return AskWow64Machine(isWow64Process2);
    const auto isWow64Process = ProcAddress<IsWow64ProcessFunction>(kernel, kWow64Query);
    return isWow64Process != nullptr && AskWow64(isWow64Process);
}

}  // namespace

bool IsSixtyFourBitWindows() { return ProcessIs64Bit() || IsRunningUnderWow64(); }

}  // namespace ostrell
