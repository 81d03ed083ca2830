// The whole Windows surface the module touches: the few narrow-character calls, types and
// constants it reads the machine through, declared here by hand. On Windows these are the
// system's own functions in KERNEL32 and ADVAPI32; on the host the test stand-in defines them,
// so the module's logic runs unchanged against an in-memory machine.
//
// Every function here existed in Windows 95 and NT 4.0, so the module loads on any Windows an
// installer can start on; the 64-bit module's oldest Windows, XP x64 and Server 2003 SP1, has
// them all. No C runtime is involved. The shell's folder lookup and the WoW64 queries are the
// exceptions, and so is the package list: they are not imported but looked up at run time (in the
// system's shell32 and in the loaded KERNEL32), since the oldest systems don't have them there.
//
// The same sources build the 32-bit module (x86), the 64-bit module (x86-64) and, on the host,
// the logic against the stand-in. Widths, in bits, x86 / x86-64 / host (LP64):
//   DWORD, LONG, HRESULT, BOOL, INT, UINT        32 / 32 / 32
//   WORD, USHORT                                 16 / 16 / 16
//   pointers, HANDLE, HKEY, HMODULE,
//   ULONG_PTR, LONG_PTR, SIZE_T                  32 / 64 / 64
#pragma once

#if defined(_WIN32)
#define OSTRELL_WINAPI __stdcall
#define OSTRELL_IMPORT __declspec(dllimport)
#else
#define OSTRELL_WINAPI
#define OSTRELL_IMPORT
#endif

#if defined(_WIN32)
typedef unsigned long DWORD;  // 32 bits on every Windows, 64-bit ones included
typedef long LONG;
typedef long HRESULT;
#else
typedef unsigned int DWORD;  // the host stand-in keeps the Windows widths
typedef int LONG;
typedef int HRESULT;
#endif
// As wide as a pointer: INVALID_HANDLE_VALUE and the hive handles below are made from them.
// A long is as wide as a pointer on 32-bit Windows and on the host (LP64), not on 64-bit
// Windows (LLP64).
#if defined(_WIN64)
typedef unsigned long long ULONG_PTR;
typedef long long LONG_PTR;
typedef unsigned long long SIZE_T;
#else
typedef unsigned long ULONG_PTR;
typedef long LONG_PTR;
typedef unsigned long SIZE_T;
#endif
static_assert(sizeof(ULONG_PTR) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*) &&
                  sizeof(SIZE_T) == sizeof(void*),
              "handle values and sizes are as wide as a pointer");
typedef unsigned int UINT;
typedef int INT;
typedef int BOOL;
typedef unsigned short WORD;
typedef unsigned short USHORT;
typedef unsigned char BYTE;
typedef char CHAR;
// A UTF-16 code unit, as the wide (W) calls take file names: 16 bits on Windows and the host.
typedef unsigned short WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef DWORD REGSAM;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef struct OstrellHkey* HKEY;
typedef struct OstrellHinstance* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct OstrellHwnd* HWND;
typedef LONG_PTR(OSTRELL_WINAPI* FARPROC)();  // INT_PTR, as wide as a pointer
struct SECURITY_ATTRIBUTES;                   // never given: always null
struct OVERLAPPED;                            // never given: always null

// SHGetFolderPathA, as GetProcAddress finds it in shell32.
typedef HRESULT(OSTRELL_WINAPI* SHGetFolderPathAFunction)(HWND owner, int folder, HANDLE token,
                                                          DWORD flags, LPSTR path);

// IsWow64Process, as GetProcAddress finds it in KERNEL32 from Windows XP SP2 and Server 2003 SP1
// on; older systems lack it.
typedef BOOL(OSTRELL_WINAPI* IsWow64ProcessFunction)(HANDLE process, BOOL* wow64);

// IsWow64Process2, in KERNEL32 from Windows 10 1511 on: the machine the process's code is for
// when it runs under WoW64 (IMAGE_FILE_MACHINE_UNKNOWN when it does not), and the system's own.
// Unlike IsWow64Process it sees WoW64 on ARM64, where IsWow64Process says FALSE.
typedef BOOL(OSTRELL_WINAPI* IsWow64Process2Function)(HANDLE process, USHORT* processMachine,
                                                      USHORT* nativeMachine);

// GetPackagesByPackageFamily, as GetProcAddress finds it in KERNEL32 from Windows 8 on: the full
// names of the packages of one family that are installed for the current user. Counts are in
// names, lengths in UTF-16 units with each name's terminator; with too small a count or length it
// answers ERROR_INSUFFICIENT_BUFFER and writes the sizes it needs.
typedef LONG(OSTRELL_WINAPI* GetPackagesByPackageFamilyFunction)(LPCWSTR family, UINT* count,
                                                                 LPWSTR* fullNames,
                                                                 UINT* bufferLength, WCHAR* buffer);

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
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MORE_DATA 234L
#define KEY_READ 0x20019UL
// Opens the 64-bit view of the registry from a 32-bit process under WoW64. Systems before
// Windows XP don't know the flag.
#define KEY_WOW64_64KEY 0x0100UL
// Opens the 32-bit view from a 64-bit process; every 64-bit Windows knows it.
#define KEY_WOW64_32KEY 0x0200UL
#define IMAGE_FILE_MACHINE_UNKNOWN 0
#define MAX_PATH 260
#define CSIDL_APPDATA 0x1A
#define CSIDL_LOCAL_APPDATA 0x1C
#define SHGFP_TYPE_CURRENT 0
#define GENERIC_READ 0x80000000UL
#define FILE_SHARE_READ 0x1UL
#define FILE_SHARE_WRITE 0x2UL
// Lets another program rename or delete the file while it is open. NT-family Windows only:
// Windows 95, 98 and Me refuse an open that asks for it.
#define FILE_SHARE_DELETE 0x4UL
#define OPEN_EXISTING 3UL
#define FILE_ATTRIBUTE_NORMAL 0x80UL
#define HEAP_ZERO_MEMORY 0x8UL
#define CP_ACP 0  // the system's ANSI code page
// GetVersion's high bit: Windows 95, 98 and Me (and Win32s), whose file calls take the ANSI code
// page only; clear on the NT family, whose file names are Unicode.
#define OSTRELL_VERSION_NOT_NT 0x80000000UL
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
// What GetCurrentProcess returns on every Windows: the pseudo-handle that stands for the calling
// process. Used as it is, it spares the module an import.
#define NtCurrentProcess() (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
// The predefined keys are 32-bit negative numbers widened with their sign, as the system's own
// headers make them: 0xFFFFFFFF80000002 in a 64-bit process, not 0x0000000080000002.
#define OSTRELL_PREDEFINED_KEY(value) \
    (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(value))))
#define HKEY_CURRENT_USER OSTRELL_PREDEFINED_KEY(0x80000001UL)
#define HKEY_LOCAL_MACHINE OSTRELL_PREDEFINED_KEY(0x80000002UL)

namespace ostrell {
#if defined(_WIN32)
// Which module this is: the 64-bit one runs only in a 64-bit process, on a 64-bit Windows.
constexpr bool ProcessIs64Bit() { return sizeof(void*) == 8; }
#else
// The host's stand-in says which process it models: the same logic serves both modules.
bool ProcessIs64Bit();
#endif
}  // namespace ostrell

extern "C" {

// KERNEL32
OSTRELL_IMPORT BOOL OSTRELL_WINAPI DisableThreadLibraryCalls(HMODULE module);
OSTRELL_IMPORT BOOL OSTRELL_WINAPI GetVersionExA(OSVERSIONINFOEXA* info);
OSTRELL_IMPORT DWORD OSTRELL_WINAPI GetVersion();
OSTRELL_IMPORT UINT OSTRELL_WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
OSTRELL_IMPORT HMODULE OSTRELL_WINAPI LoadLibraryA(LPCSTR path);
OSTRELL_IMPORT HMODULE OSTRELL_WINAPI GetModuleHandleA(LPCSTR name);
OSTRELL_IMPORT FARPROC OSTRELL_WINAPI GetProcAddress(HMODULE module, LPCSTR name);
OSTRELL_IMPORT BOOL OSTRELL_WINAPI FreeLibrary(HMODULE module);
OSTRELL_IMPORT UINT OSTRELL_WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key,
                                                         INT defaultValue, LPCSTR file);
OSTRELL_IMPORT DWORD OSTRELL_WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key,
                                                             LPCSTR defaultText, LPSTR buffer,
                                                             DWORD size, LPCSTR file);
OSTRELL_IMPORT HANDLE OSTRELL_WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD sharing,
                                                 SECURITY_ATTRIBUTES* security, DWORD disposition,
                                                 DWORD attributes, HANDLE templateFile);
// On Windows 95, 98 and Me a stub that fails: the module calls it on the NT family only.
OSTRELL_IMPORT HANDLE OSTRELL_WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD sharing,
                                                 SECURITY_ATTRIBUTES* security, DWORD disposition,
                                                 DWORD attributes, HANDLE templateFile);
OSTRELL_IMPORT DWORD OSTRELL_WINAPI GetFileSize(HANDLE file, DWORD* sizeHigh);
OSTRELL_IMPORT BOOL OSTRELL_WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read,
                                            OVERLAPPED* overlapped);
OSTRELL_IMPORT BOOL OSTRELL_WINAPI CloseHandle(HANDLE handle);
OSTRELL_IMPORT HANDLE OSTRELL_WINAPI GetProcessHeap();
OSTRELL_IMPORT LPVOID OSTRELL_WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
OSTRELL_IMPORT BOOL OSTRELL_WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
OSTRELL_IMPORT INT OSTRELL_WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text,
                                                      INT length, LPWSTR wide, INT wideLength);
OSTRELL_IMPORT INT OSTRELL_WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide,
                                                      INT wideLength, LPSTR text, INT length,
                                                      LPCSTR defaultChar, BOOL* usedDefaultChar);

// ADVAPI32
OSTRELL_IMPORT LONG OSTRELL_WINAPI RegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options,
                                                 REGSAM access, HKEY* result);
OSTRELL_IMPORT LONG OSTRELL_WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved,
                                                    DWORD* type, BYTE* data, DWORD* size);
OSTRELL_IMPORT LONG OSTRELL_WINAPI RegCloseKey(HKEY key);

}  // extern "C"

namespace ostrell {

// The module imports from KERNEL32, so it is loaded: GetModuleHandleA finds it, counting no
// reference, and there is nothing to free.
inline constexpr char kKernelModule[] = "kernel32.dll";

// `name` in `module` as the function type it has, or null where the module lacks it. FARPROC
// stands for any function; going through void (*)() says so to the compiler.
template <typename Function>
Function ProcAddress(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace ostrell
