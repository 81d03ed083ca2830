// The check the export runs, for code that holds the module's logic itself instead of loading
// the DLL: the custom action DLL calls it here, not through the export's dllimport declaration.
#pragma once

#include "ostrellapi.h"

namespace ostrell {

// What OstrellCompatibilityCheck answers: the return value, and the flag word through `flags`
// unless it is null.
int CheckCompatibility(CompatibilityFlags* flags);

}  // namespace ostrell
