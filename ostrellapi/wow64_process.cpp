#include "wow64_process.h"

#include "platform.h"

namespace ostrell {

namespace {

constexpr char kKernelModule[] = "kernel32.dll";
constexpr char kWow64Query[] = "IsWow64Process";

// Looked up on every call rather than kept: the module holds no state between calls. The module
// imports from KERNEL32, so it is loaded; GetModuleHandleA counts no reference, and there is
// nothing to free.
IsWow64ProcessFunction LookUp() {
    const HMODULE kernel = GetModuleHandleA(kKernelModule);
    if (kernel == nullptr) return nullptr;
    const FARPROC found = GetProcAddress(kernel, kWow64Query);
    // FARPROC stands for any function; going through void (*)() says so to the compiler.
    return reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

bool IsRunningUnderWow64() {
    const IsWow64ProcessFunction isWow64Process = LookUp();
    if (isWow64Process == nullptr) return false;
    BOOL wow64 = FALSE;
    // What the out-parameter holds after a failure is not defined.
    if (isWow64Process(NtCurrentProcess(), &wow64) == FALSE) return false;
    return wow64 != FALSE;
}

}  // namespace ostrell
