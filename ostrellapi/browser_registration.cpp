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

// A 32-bit Firefox registers in the machine hive's 32-bit view, which is this process's own; a
// 64-bit Firefox on a 64-bit Windows registers in the 64-bit view. The 32-bit view is read
// first, and WoW64 is asked about only when it yields nothing, so 32-bit Windows and machines
// with a 32-bit Firefox see no call they did not see before.
bool ProbeMachineHive(DWORD* tooOld) {
    if (ProbeHive(HKEY_LOCAL_MACHINE, RegistryView::Own, tooOld)) return true;
    return IsRunningUnderWow64() &&
           ProbeHive(HKEY_LOCAL_MACHINE, RegistryView::SixtyFourBit, tooOld);
}

}  // namespace

bool ProbeBrowserRegistration(int userHiveOnly, DWORD* tooOld) {
    if (userHiveOnly == 0 && ProbeMachineHive(tooOld)) return true;
    return ProbeHive(HKEY_CURRENT_USER, RegistryView::Own, tooOld);
}

}  // namespace ostrell
