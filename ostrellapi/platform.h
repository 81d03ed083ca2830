// The whole Windows surface the module touches: the few narrow-character calls, types and
// constants it reads the machine through, declared here by hand. On Windows these are the
// system's own functions in KERNEL32 and ADVAPI32; on the host the test stand-in defines them,
// so the module's logic runs unchanged against an in-memory machine.
//
// Every function here existed in Windows 95 and NT 4.0, so the module loads on any Windows an
// installer can start on. No C runtime is involved.
#pragma once

#if defined(_WIN32)
#define OSTRELL_WINAPI __stdcall
#define OSTRELL_IMPORT __declspec(dllimport)
#else
#define OSTRELL_WINAPI
#define OSTRELL_IMPORT
#endif

#if defined(_WIN32)
typedef unsigned long DWORD;  // 32 bits on every Windows
typedef long LONG;
typedef unsigned long ULONG_PTR;
#else
typedef unsigned int DWORD;  // the host stand-in keeps the Windows widths
typedef int LONG;
typedef unsigned long ULONG_PTR;
#endif
typedef int BOOL;
typedef unsigned short WORD;
typedef unsigned char BYTE;
typedef char CHAR;
typedef DWORD REGSAM;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef struct OstrellHkey* HKEY;
typedef struct OstrellHinstance* HINSTANCE;
typedef HINSTANCE HMODULE;

// The extended version record; the size field must hold sizeof (156 bytes) for the query to
// accept it.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "the extended version record is 156 bytes");

#define TRUE 1
#define FALSE 0
#define DLL_PROCESS_ATTACH 1
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_MORE_DATA 234L
#define KEY_READ 0x20019UL
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001UL)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002UL)))

extern "C" {

// KERNEL32
OSTRELL_IMPORT BOOL OSTRELL_WINAPI DisableThreadLibraryCalls(HMODULE module);
OSTRELL_IMPORT BOOL OSTRELL_WINAPI GetVersionExA(OSVERSIONINFOEXA* info);

// ADVAPI32
OSTRELL_IMPORT LONG OSTRELL_WINAPI RegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options,
                                                 REGSAM access, HKEY* result);
OSTRELL_IMPORT LONG OSTRELL_WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved,
                                                    DWORD* type, BYTE* data, DWORD* size);
OSTRELL_IMPORT LONG OSTRELL_WINAPI RegCloseKey(HKEY key);

}  // extern "C"
