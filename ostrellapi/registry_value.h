// Reading one registry value into a fixed buffer, the way both registry probes do it.
#pragma once

#include "platform.h"

namespace ostrell {

constexpr DWORD kRegistryValueSize = 256;

// A value's bytes as the query left them in a buffer that was zero before it, so a value
// shorter than the buffer is always followed by a zero byte.
struct RegistryValue {
    char bytes[kRegistryValueSize];
};

// Which view of the registry a key is opened in. A 32-bit process has its own view: on a
// 64-bit Windows the 32-bit one, into which parts of the machine hive (Software among them)
// are redirected; on a 32-bit Windows the only one. The 64-bit view may be asked for only
// under WoW64: systems before XP don't know KEY_WOW64_64KEY.
enum class RegistryView : REGSAM {
    Own = 0,
    SixtyFourBit = KEY_WOW64_64KEY,
};

// Opens `subKey` under `hive` in `view` for KEY_READ, queries `valueName` into `value` (zero-filled first,
// 256 bytes offered, the type not asked for), and closes the key again before returning,
// whatever the query gave. True only when the query succeeded; a value larger than the buffer
// (ERROR_MORE_DATA) counts as no value, and `value` must not be used then.
bool ReadRegistryValue(HKEY hive, RegistryView view, LPCSTR subKey, LPCSTR valueName,
                       RegistryValue& value);

}  // namespace ostrell
