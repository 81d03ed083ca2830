// Where the current user's default Firefox profile lives.
#pragma once

#include "narrow_string.h"

namespace ostrell {

// Reads Firefox's profiles.ini in BrowserDataDir (the application-data folder, then
// "Mozilla\Firefox") through the platform's initialisation-file calls: the first of the sections
// Profile0 to Profile19 whose "Default" reads non-zero, or Profile0 when none does, and that
// section's "Path", always taken as relative to BrowserDataDir.
//
// Yes with `profileFolder` (empty before the call) holding BrowserDataDir, a backslash and the
// Path exactly as read, with nothing added at its end. No when the shell gives no folder, the
// chosen section has no Path or an empty one, or memory for the joined texts can't be had;
// `profileFolder` is not to be used then.
bool ResolveDefaultProfile(NarrowString& profileFolder);

}  // namespace ostrell
