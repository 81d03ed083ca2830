// An NSIS installer run silently on a row's machine and judged: the example installers of
// today's SDK (tests/nsis) and of 1.0.0 (tests/sdk/upgrade_tests.cpp).
#pragma once

#include <windows.h>

#include <string>

#include "installer_harness.h"

namespace harness {

// Runs the NSIS installer `installer` as
//   INSTALLER /S /RESULT=ROW\result.txt /D=ROW\app
// with TEMP and TMP the row's (20 s at most), and answers why what it did is not what is
// expected: its exit status `exitCode` (0, or 2 when .onInit aborts), the result file
// (JudgeResult), the module extracted below TEMP (the result file's "pluginsdir"), and what it
// left (JudgeTraces). Empty when it did all that. /D= must come last and unquoted, so ROW must
// have no spaces.
std::string RunNsisInstaller(const std::string& installer, const RowFolder& folder,
                             const Expected& expected, DWORD exitCode, const InstalledFiles& files);

}  // namespace harness
