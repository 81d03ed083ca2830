#include "browser_registration.h"

#include "registry_value.h"
#include "version_number.h"
#include "wow64_process.h"

namespace ostrell {

namespace {

// Firefox's own key; Firefox ESR writes only the second one, in the same places. The texts are
// reached through pointers, so they are packed as literals are, not aligned as arrays.
constexpr const char* kBrowserKey = "Software\\Mozilla\\Mozilla Firefox";
constexpr const char* kBrowserEsrKey = "Software\\Mozilla\\Mozilla Firefox ESR";
constexpr const char* kVersionValue = "CurrentVersion";

// One attempt on one key of one hive in one view. The version is compared as one decimal
// number, so 1.10 is 1.1, and "128.5.1 ESR (x64 en-US)" is 128.5.
bool ProbeHive(HKEY hive, RegistryView view, LPCSTR key, DWORD* tooOld) {
    if (tooOld != nullptr) *tooOld = 0;
    RegistryValue value;
    if (!ReadRegistryValue(hive, view, key, kVersionValue, value)) return false;
    const double version = ReadDecimalNumber(value.bytes, kRegistryValueSize).value;
    if (tooOld != nullptr && version < kOldestSupportedVersion) *tooOld = 1;
    return true;
}

// A 32-bit Firefox registers in the machine hive's 32-bit view; a 64-bit Firefox on a 64-bit
// Windows in the 64-bit view. Both modules read the 32-bit view first and the 64-bit one only
// when it yields nothing, so a 32-bit and a 64-bit installer on one machine get one answer. The
// 32-bit module asks about WoW64 only then, and once a call, so on a 32-bit Windows and on
// machines with a 32-bit Firefox it asks nothing about WoW64.
bool ProbeMachineHive(LPCSTR key, SixtyFourBitWindowsQuestion& windows, DWORD* tooOld) {
    if (ProbeHive(HKEY_LOCAL_MACHINE, ThirtyTwoBitView(), key, tooOld)) return true;
    return windows.Answer() && ProbeHive(HKEY_LOCAL_MACHINE, SixtyFourBitView(), key, tooOld);
}

bool ProbeKey(LPCSTR key, int userHiveOnly, SixtyFourBitWindowsQuestion& windows, DWORD* tooOld) {
    if (userHiveOnly == 0 && ProbeMachineHive(key, windows, tooOld)) return true;
    return ProbeHive(HKEY_CURRENT_USER, RegistryView::Own, key, tooOld);
}

}  // namespace

// The ESR key is read only when Firefox's own is nowhere, so wherever the plain key answers,
// it answers as it always did.
bool ProbeBrowserRegistration(int userHiveOnly, DWORD* tooOld) {
    SixtyFourBitWindowsQuestion windows;
    return ProbeKey(kBrowserKey, userHiveOnly, windows, tooOld) ||
           ProbeKey(kBrowserEsrKey, userHiveOnly, windows, tooOld);
}

}  // namespace ostrell
