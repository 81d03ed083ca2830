#include "registry_value.h"

namespace ostrell {

bool ReadRegistryValue(HKEY hive, RegistryView view, LPCSTR subKey, LPCSTR valueName,
                       RegistryValue& value) {
    ScopedRegistryKey key;
    const REGSAM access = KEY_READ | static_cast<REGSAM>(view);
    if (RegOpenKeyExA(hive, subKey, 0, access, key.Receive()) != ERROR_SUCCESS) return false;
    value = {};
    DWORD size = kRegistryValueSize;
    const LONG result = RegQueryValueExA(key.Get(), valueName, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(value.bytes), &size);
    key.Close();
    return result == ERROR_SUCCESS;
}

}  // namespace ostrell
