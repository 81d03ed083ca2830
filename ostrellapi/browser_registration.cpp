#include "browser_registration.h"

#include "registry_value.h"
#include "version_number.h"

namespace ostrell {

namespace {

constexpr char kBrowserKey[] = "Software\\Mozilla\\Mozilla Firefox";
constexpr char kVersionValue[] = "CurrentVersion";
constexpr double kOldestSupportedVersion = 1.5;

// One hive's attempt. The version is compared as one decimal number, so 1.10 is 1.1.
bool ProbeHive(HKEY hive, DWORD* tooOld) {
    if (tooOld != nullptr) *tooOld = 0;
    RegistryValue value;
    if (!ReadRegistryValue(hive, kBrowserKey, kVersionValue, value)) return false;
    const double version = ReadDecimalNumber(value.bytes, kRegistryValueSize).value;
    if (tooOld != nullptr && version < kOldestSupportedVersion) *tooOld = 1;
    return true;
}

}  // namespace

bool ProbeBrowserRegistration(int userHiveOnly, DWORD* tooOld) {
    if (userHiveOnly == 0 && ProbeHive(HKEY_LOCAL_MACHINE, tooOld)) return true;
    return ProbeHive(HKEY_CURRENT_USER, tooOld);
}

}  // namespace ostrell
