// Whether this 32-bit process runs under WoW64, that is on a 64-bit Windows.
#pragma once

namespace ostrell {

// Asks IsWow64Process about this process, looking the function up in the KERNEL32 that is
// already loaded. No when KERNEL32 lacks the function (Windows 95 to 2000 and XP before SP2,
// all of them 32-bit only), when the call fails, or when it says FALSE. Keeps nothing and takes
// nothing that needs giving back.
bool IsRunningUnderWow64();

}  // namespace ostrell
