/*
 * The system is queried in one function and the numbers judged in another, whose answer depends on
 * its arguments alone.
 */
#include "system_requirement.h"

namespace ostrell {

namespace {
constexpr DWORD kRequiredMajor = 5;
constexpr DWORD kFirstMinorWithoutServicePack = 1;  // 5.1 passes whatever its service pack
constexpr WORD kRequiredServicePackOn50 = 3;
}  // namespace

bool IsVersionSupported(bool queried, DWORD major, DWORD minor, WORD servicePackMajor) {
    if (!queried || major < kRequiredMajor) return false;
    // Must come before the minor test: 6.0 with no service pack passes here, but its minor 0 would
    // fail below.
    if (major > kRequiredMajor) return true;
    if (minor >= kFirstMinorWithoutServicePack) return true;
    return servicePackMajor >= kRequiredServicePackOn50;
}

bool IsSystemSupported() {
    OSVERSIONINFOEXA info = {};
    // GetVersionExA tells the extended record from the plain one by this size, so it is set before
    // the call.
    info.dwOSVersionInfoSize = sizeof info;
    const bool queried = GetVersionExA(&info) != 0;
    return IsVersionSupported(queried, info.dwMajorVersion, info.dwMinorVersion,
                              info.wServicePackMajor);
}

}  // namespace ostrell
