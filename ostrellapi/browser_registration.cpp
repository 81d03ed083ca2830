#include "browser_registration.h"

#include "registry_value.h"
#include "version_number.h"
#include "wow64_process.h"

namespace ostrell {

namespace {

constexpr char kBrowserKey[] = "Software\\Mozilla\\Mozilla Firefox";
constexpr char kVersionValue[] = "CurrentVersion";
constexpr double kOldestSupportedVersion = 1.5;

// One attempt on one hive in one view. The version is compared as one decimal number, so 1.10
// is 1.1.
bool ProbeHive(HKEY hive, RegistryView view, DWORD* tooOld) {
    if (tooOld != nullptr) *tooOld = 0;
    RegistryValue value;
    if (!ReadRegistryValue(hive, view, kBrowserKey, kVersionValue, value)) return false;
    const double version = ReadDecimalNumber(value.bytes, kRegistryValueSize).value;
    if (tooOld != nullptr && version < kOldestSupportedVersion) *tooOld = 1;
    return true;
}

// A 32-bit Firefox registers in the machine hive's 32-bit view; a 64-bit Firefox on a 64-bit
// Windows in the 64-bit view. Both modules read the 32-bit view first and the 64-bit one only
// when it yields nothing, so a 32-bit and a 64-bit installer on one machine get one answer. The
// 32-bit module asks about WoW64 only then, so on a 32-bit Windows and on machines with a
// 32-bit Firefox it asks nothing about WoW64.
bool ProbeMachineHive(DWORD* tooOld) {
    if (ProbeHive(HKEY_LOCAL_MACHINE, ThirtyTwoBitView(), tooOld)) return true;
    return IsSixtyFourBitWindows() && ProbeHive(HKEY_LOCAL_MACHINE, SixtyFourBitView(), tooOld);
}

}  // namespace

bool ProbeBrowserRegistration(int userHiveOnly, DWORD* tooOld) {
    if (userHiveOnly == 0 && ProbeMachineHive(tooOld)) return true;
    return ProbeHive(HKEY_CURRENT_USER, RegistryView::Own, tooOld);
}

}  // namespace ostrell
