#include "registry_value.h"

#include "scoped_owners.h"

namespace ostrell {

bool ReadRegistryValue(HKEY hive, RegistryView view, LPCSTR subKey, LPCSTR valueName,
                       RegistryValue& value) {
    const REGSAM access = KEY_READ | static_cast<REGSAM>(view);
    // Opened into a local and owned only once the open succeeded: what a failed open leaves in
    // its out-parameter is not a key, and there is nothing to close then.
    HKEY opened = nullptr;
    if (RegOpenKeyExA(hive, subKey, 0, access, &opened) != ERROR_SUCCESS) return false;
    ScopedRegistryKey key(opened);
    value = {};
    DWORD size = kRegistryValueSize;
    const LONG result = RegQueryValueExA(key.Get(), valueName, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(value.bytes), &size);
    key.Reset();
    return result == ERROR_SUCCESS;
}

}  // namespace ostrell
