// Whether Firefox from the Microsoft Store is installed for the current user, and whether it is
// older than 1.5. A packaged Firefox writes no key of its own in the registry (a package's
// registry writes stay private to it); Windows lists the packages of a family instead.
#pragma once

#include "platform.h"

namespace ostrell {

// Firefox's package family: the package's Name, "_", and the 13 characters Windows derives from
// its Publisher ("CN=082E9164-EE6C-4EC8-B62C-441FAE7BEFA1").
inline constexpr char kBrowserPackageFamily[] = "Mozilla.Firefox_n80bbvh6b1yt2";

// Asks GetPackagesByPackageFamily, looked up in KERNEL32 (Windows 8 and later have it), for the
// family's packages: first for the sizes, then for the names, again with the new sizes when the
// list grew between the two calls. A full name is Name_Version_Architecture_ResourceId_Publisher;
// its version is the field after the first "_", read as the registered version is read
// ("146.0.1.0" is 146.0). Yes when a name holds a version; `tooOld` (may be null) is written as
// ProbeBrowserRegistration writes it, for the highest version listed. No, with `tooOld` 0, when
// the function is missing, a call fails, the list is empty, no name holds a version, or memory
// can't be had.
bool ProbePackagedBrowser(DWORD* tooOld);

}  // namespace ostrell
