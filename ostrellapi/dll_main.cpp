// The module's entry point. The module has no state, so loading it only turns off the thread
// notifications it would ignore anyway.
#include "platform.h"

extern "C" BOOL OSTRELL_WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
