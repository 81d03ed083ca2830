// ostrell_empty.dll: the least a DLL with the module's export can be, built and linked with the
// module's own options, for the loading bench: an entry point that reports success and an
// export that returns at once.
#include "platform.h"

extern "C" BOOL OSTRELL_WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" int __stdcall OstrellCompatibilityCheck(unsigned int*) { return 0; }
