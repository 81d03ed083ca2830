// The export: runs the questions in their order and turns the answers into the flag word and
// the return value. The probes fold every failure of their own into a no, so nothing here can
// fail; the flag word is written once, at the end. The whole call runs on an empty x87 register
// stack with every x87 exception masked and, in the 64-bit module, under the SSE unit's default
// control register; the caller gets its own x87 state (registers included) and its own SSE
// control register back, both units' flags included.
#define OSTRELLAPI_BUILDING
#include "compatibility_check.h"

#include "browser_registration.h"
#include "installed_extension.h"
#include "packaged_browser.h"
#include "sse_control.h"
#include "system_requirement.h"
#include "x87.h"

namespace ostrell {

int CheckCompatibility(CompatibilityFlags* flags) {
    const ostrell::ScopedX87State callersX87State;
    const ostrell::ScopedSseControl callersSseControl;
    CompatibilityFlags found = 0;
    int result = 1;

    // An unsupported system is reported beside the browser findings, not instead of them.
    if (!ostrell::IsSystemSupported()) {
        found |= SystemUnsupported;
        result = 0;
    }

    DWORD tooOld = 0;
    const bool registered = ostrell::ProbeBrowserRegistration(0, &tooOld);
    // The package list is asked only when no registry place answered, so wherever one does, the
    // answer and the calls are what they always were.
    const bool packaged = !registered && ostrell::ProbePackagedBrowser(&tooOld);
    if (registered || packaged) {
        found |= BrowserRegistered;
        if (tooOld != 0) found |= BrowserTooOld;
        // Only a registered Firefox can have the extension installed.
        if (ostrell::IsExtensionInstalled(packaged)) found |= ExtensionInstalled;
        result = 0;
    }

    if (flags != nullptr) *flags = found;
    return result;
}

}  // namespace ostrell

// The export: of the logic, the one function the link sees from outside the DLL (the rest is
// compiled hidden, ostrellapi/CMakeLists.txt says why).
extern "C" __attribute__((visibility("default"))) int OSTRELLAPI_CALL
OstrellCompatibilityCheck(CompatibilityFlags* flags) {
    return ostrell::CheckCompatibility(flags);
}
