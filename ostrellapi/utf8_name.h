// Profile names in any language: Firefox writes the folders' names in profiles.ini and
// installs.ini as UTF-8, whatever the system's ANSI code page.
#pragma once

#include "platform.h"

namespace ostrell {

// Whether the `length` bytes are valid UTF-8 (no overlong form, no surrogate, nothing past
// U+10FFFF) and hold at least one character beyond ASCII: then they are the UTF-8 name that
// Firefox wrote. ASCII alone reads the same in every code page, and bytes that are no UTF-8
// were written in the ANSI code page, by hand or by another program.
bool IsUtf8Name(const char* bytes, DWORD length);

// The UTF-16 of `length` bytes that IsUtf8Name accepted (or plain ASCII), written at `wide`, which
// has room for `length` units (UTF-16 never takes more units than UTF-8 takes bytes); the number
// of units written.
DWORD Utf8ToUtf16(const char* bytes, DWORD length, WCHAR* wide);

}  // namespace ostrell
