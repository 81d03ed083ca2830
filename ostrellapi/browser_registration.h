// Whether Firefox is registered, and whether the registered Firefox is older than 1.5.
#pragma once

#include "platform.h"

namespace ostrell {

// A Firefox whose version reads below this is too old.
inline constexpr double kOldestSupportedVersion = 1.5;

// Looks for the value "CurrentVersion" under "Software\Mozilla\Mozilla Firefox": in the machine
// hive first and, only when that yields no value, in the current user's hive; with `userHiveOnly`
// non-zero in the current user's hive alone (the export passes 0; the tests pass 1 to ask that hive
// by itself). In the machine hive the 32-bit view is read first; on a 64-bit Windows, when it
// yields no value, the 64-bit view next; the same in both modules. Only when none of these places
// holds the value, the same places are read in the same order under
// "Software\Mozilla\Mozilla Firefox ESR", which Firefox ESR writes instead. Yes when the value
// was read.
//
// `tooOld` (may be null) is written, never read: 0 at the start of each attempt, then 1
// when the value found reads as a number below 1.5. A value that holds no number reads as 0.0
// and is too old. After a no it holds 0.
bool ProbeBrowserRegistration(int userHiveOnly, DWORD* tooOld);

}  // namespace ostrell
