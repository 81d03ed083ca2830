// A Windows Installer package installed and uninstalled silently by msiexec on a row's machine,
// and judged by what the example package records: today's example (tests/msi) and 1.0.0's
// (tests/sdk/upgrade_tests.cpp).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "installer_harness.h"

namespace harness {

// Where the example package records what it found, in the machine hive. It is looked for in
// this process's view, else in the 64-bit view: an x64 package's components write their values
// into the 32-bit view when they are not marked 64-bit, as wixl 0.101 (Debian 12) builds them,
// and into the 64-bit view when they are, as wixl 0.106 (Debian 13) builds them for -a x64 (WiX
// 3's -arch x64 does the same). In a 32-bit prefix both are one.
constexpr char kMsiRecordKey[] = "Software\\Quenlow\\OstrellExample";
// ERROR_INSTALL_FAILURE: msiexec's exit status when a launch condition says no.
constexpr DWORD kMsiRefused = 1603;

// What the example package records under kMsiRecordKey: "Result" and "Flags" as the action set
// its properties ("" when the action never ran; null: no such value, as when the package was
// refused and recorded nothing), and "Extension"="installed" with the extension feature.
struct MsiRecord {
    const char* result;
    const char* flags;
    bool extension;
};

constexpr MsiRecord kNothingRecorded = {.result = nullptr, .flags = nullptr, .extension = false};

// One installation and what must come of it.
struct MsiInstall {
    std::string msiexec;     // "msiexec", or the full path of another one
    std::string package;     // the .msi
    const char* properties;  // added to the command line
    DWORD exitCode;          // 0, or kMsiRefused
    MsiRecord record;
    const char* installFolder;  // where the package puts its readme, ostrell-readme.txt
};

// Installs as
//   MSIEXEC /i PACKAGE /qn /l*v ROW\install.log PROPERTIES
// with TEMP and TMP the row's (60 s at most), and answers why what it did is not `install`'s:
// its exit status, the record, the readme in the install folder exactly when a Result is
// recorded, and what `judgeInstalled` finds (null: nothing more), which is asked before the
// uninstallation (the installation's log, say). When msiexec said 0, uninstalls the package on
// the same machine (MSIEXEC /x PACKAGE /qn), so no row leaves it for the next, and checks that
// no record key and no install folder are left. Empty when all of it is as expected.
std::string InstallAndUninstall(const MsiInstall& install, const RowFolder& folder,
                                const std::function<std::string()>& judgeInstalled = nullptr);

}  // namespace harness
