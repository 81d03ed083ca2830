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

// Which view of the registry a key is opened in. A process has its own view: a 32-bit one on a
// 64-bit Windows the 32-bit view, into which parts of the machine hive (Software among them)
// are redirected; on a 32-bit Windows the only one; a 64-bit process the 64-bit view. The other
// view may be asked for only on a 64-bit Windows: systems before XP don't know the flags.
enum class RegistryView : REGSAM {
    Own = 0,
    SixtyFourBit = KEY_WOW64_64KEY,
    ThirtyTwoBit = KEY_WOW64_32KEY,
};

// The machine hive's two views as this module names them: the 32-bit view is the 32-bit
// module's own and the 64-bit module's KEY_WOW64_32KEY; the 64-bit view the other way round.
// Both modules read the 32-bit view first, then, on a 64-bit Windows, the 64-bit one.
inline RegistryView ThirtyTwoBitView() {
    return ProcessIs64Bit() ? RegistryView::ThirtyTwoBit : RegistryView::Own;
}
inline RegistryView SixtyFourBitView() {
    return ProcessIs64Bit() ? RegistryView::Own : RegistryView::SixtyFourBit;
}

// Opens `subKey` under `hive` in `view` for KEY_READ, queries `valueName` into `value` (zero-filled
// first, 256 bytes offered, the type not asked for), and closes the key again before returning,
// whatever the query gave. True only when the query succeeded; a value larger than the buffer
// (ERROR_MORE_DATA) counts as no value, and `value` must not be used then.
bool ReadRegistryValue(HKEY hive, RegistryView view, LPCSTR subKey, LPCSTR valueName,
                       RegistryValue& value);

}  // namespace ostrell
