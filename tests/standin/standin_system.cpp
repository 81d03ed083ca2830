#include "standin_system.h"

#include <cstring>

#include "standin_world.h"

namespace standin {

Wow64Process2 Wow64Process2Missing() { return {}; }
Wow64Process2 Wow64Process2Fails() {
    return {Wow64Process2::Fails, kMachineUnknown, kMachineUnknown};
}
Wow64Process2 Wow64Process2Answers(USHORT processMachine, USHORT nativeMachine) {
    return {Wow64Process2::Answers, processMachine, nativeMachine};
}

bool Machine::SixtyFourBitWindows() const {
    return process64 || wow64 == Wow64::Yes ||
           (wow64Process2.kind == Wow64Process2::Answers &&
            wow64Process2.processMachine != kMachineUnknown);
}

}  // namespace standin

using standin::TheWorld;

extern "C" {

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    const bool sizeRight = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
    standin::Call call{standin::Function::GetVersionExA};
    call.bufferSize = info->dwOSVersionInfoSize;
    // Whether all but the size field came zeroed.
    call.bufferZeroed = standin::AllZero(reinterpret_cast<const char*>(info) + sizeof(DWORD),
                                         sizeof(OSVERSIONINFOEXA) - sizeof(DWORD));
    // Like the oldest systems, which refuse a record they do not know.
    if (machine.versionQueryFails || !sizeRight || injected) {
        if (injected && sizeRight && !machine.versionQueryFails) {
            // The numbers of a supported system, for a caller that reads them anyway.
            info->dwMajorVersion = 10;
            info->dwMinorVersion = 0;
            info->wServicePackMajor = 0;
        }
        return standin::Answer<BOOL>(call, FALSE);
    }
    info->dwMajorVersion = machine.major;
    info->dwMinorVersion = machine.minor;
    info->dwBuildNumber = machine.build;
    info->dwPlatformId = machine.platformId;
    std::strcpy(info->szCSDVersion, "Service Pack");
    info->wServicePackMajor = static_cast<WORD>(machine.servicePackMajor);
    info->wServicePackMinor = 1;
    info->wSuiteMask = 0x0100;
    info->wProductType = machine.productType;
    return standin::Answer<BOOL>(call, TRUE);
}

DWORD GetVersion() {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    // The major version in the low byte, the minor in the next; the high bit set on 95, 98, Me.
    constexpr DWORD kWindows98 = 0xC0000A04;
    const DWORD version = injected || machine.windows9x
                              ? kWindows98
                              : (machine.build << 16) | (machine.minor << 8) | machine.major;
    standin::Call call{standin::Function::GetVersion};
    return standin::Answer(call, version);
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const bool self = process == NtCurrentProcess();
    // Asking about another process, or giving nowhere to answer, tells nothing about this one.
    if (!self || wow64 == nullptr) ++world.misused;
    standin::Call call{standin::Function::IsWow64Process};
    call.handle = self ? "current process" : "another process";
    call.wow64Out = wow64 != nullptr;
    if (injected || world.machine.wow64 == standin::Wow64::Fails) {
        // What the out-parameter holds after a failure is not defined: TRUE, so that a caller
        // who reads it anyway shows.
        if (wow64 != nullptr) *wow64 = TRUE;
        return standin::Answer<BOOL>(call, FALSE);
    }
    const bool yes = world.machine.wow64 == standin::Wow64::Yes && !world.machine.process64;
    if (wow64 != nullptr) *wow64 = yes ? TRUE : FALSE;
    call.wow64 = yes;
    return standin::Answer<BOOL>(call, TRUE);
}

BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const bool self = process == NtCurrentProcess();
    if (!self || processMachine == nullptr) ++world.misused;
    standin::Call call{standin::Function::IsWow64Process2};
    call.handle = self ? "current process" : "another process";
    call.processMachineOut = processMachine != nullptr;
    call.nativeMachineOut = nativeMachine != nullptr;
    const standin::Wow64Process2& answer = world.machine.wow64Process2;
    if (injected || answer.kind == standin::Wow64Process2::Fails) {
        // Undefined after a failure: the answer of WoW64, so a caller who reads it shows.
        if (processMachine != nullptr) *processMachine = standin::kMachineI386;
        if (nativeMachine != nullptr) *nativeMachine = standin::kMachineAmd64;
        return standin::Answer<BOOL>(call, FALSE);
    }
    const USHORT machine =
        world.machine.process64 ? standin::kMachineUnknown : answer.processMachine;
    if (processMachine != nullptr) *processMachine = machine;
    if (nativeMachine != nullptr) *nativeMachine = answer.nativeMachine;
    call.machine = machine;
    return standin::Answer<BOOL>(call, TRUE);
}

}  // extern "C"
