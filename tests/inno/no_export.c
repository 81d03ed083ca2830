/* A DLL that loads and has no OstrellCompatibilityCheck: what an installer holds when the file
   it packed as ostrellapi.dll is not the module. Built as ostrellapi.dll, without the C runtime,
   so it loads wherever the module would. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
