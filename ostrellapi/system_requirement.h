// Whether this Windows is recent enough: Windows 2000 with Service Pack 3, or anything newer.
#pragma once

#include "platform.h"

namespace ostrell {

// The decision alone, over what the version query reported. All comparisons are unsigned:
// below 5 no; above 5 yes; 5.1 and later yes; 5.0 only from service pack 3 on. A query that
// failed (as on systems that refuse the extended record) is no.
bool IsVersionSupported(bool queried, DWORD major, DWORD minor, WORD servicePackMajor);

// Asks the system for its version with the extended record and decides. Keeps nothing.
bool IsSystemSupported();

}  // namespace ostrell
