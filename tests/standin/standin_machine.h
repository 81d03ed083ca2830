// The machine a test installs: every platform call of the stand-in answers from it. Each
// concern's own types are in its header (standin_registry.h, standin_system.h,
// standin_files.h, standin_shell.h); this gathers them into one machine.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform.h"
#include "standin_files.h"
#include "standin_packages.h"
#include "standin_registry.h"
#include "standin_shell.h"
#include "standin_system.h"

namespace standin {

struct Machine {
    // The version query.
    bool versionQueryFails = false;
    DWORD major = 5, minor = 1, servicePackMajor = 3;
    DWORD build = 2600, platformId = 2;  // read by nobody; set to show that they do not matter
    BYTE productType = 1;

    // Adds a key; keys are looked up by their full path, so parents need not exist.
    Machine& Key(Hive hive, const std::string& path);
    // Adds a value, creating its key.
    Machine& Value(Hive hive, const std::string& path, const std::string& name,
                   RegistryValue value);
    // The key exists but opening it is refused.
    Machine& DenyKey(Hive hive, const std::string& path);
    // The value a query of `name` under `path` reads, or null when the key is missing or
    // refused or holds no such value.
    const RegistryValue* ValueAt(Hive hive, const std::string& path, const std::string& name) const;
    // Whether opening the key succeeds: it is there and not refused.
    bool Opens(Hive hive, const std::string& path) const;

    std::map<std::string, KeyState> keys;  // by "HKLM\path" in lower case

    // IsWow64Process and IsWow64Process2, as a 32-bit process asks them. On a 32-bit Windows
    // a view flag counts as misuse: the module must not pass one to a system that doesn't run
    // it under WoW64 (Windows 2000 doesn't know the flags).
    Wow64 wow64 = Wow64::No;
    Wow64Process2 wow64Process2;

    // The process the module runs in is a 64-bit one (the 64-bit module), on a 64-bit Windows:
    // its own view of the machine hive is LocalMachine64. IsWow64Process says FALSE in it and
    // IsWow64Process2 names no WoW64 machine; KEY_WOW64_64KEY counts as misuse there, since it
    // needs no flag for its own view.
    bool process64 = false;

    // Whether this is a 64-bit Windows: the 64-bit process, or WoW64 as IsWow64Process or
    // IsWow64Process2 tells it.
    bool SixtyFourBitWindows() const;

    // The loader and the shell.
    std::string systemDirectory = "C:\\WINDOWS\\system32";
    bool systemDirectoryFails = false;
    bool shellMissing = false;               // LoadLibraryA of the system's shell32 fails
    bool shellLacksFolderLookup = false;     // GetProcAddress finds no SHGetFolderPathA
    HRESULT folderResult = 0;                // what SHGetFolderPathA returns
    std::string appDataFolder = "C:\\Data";  // what it writes, cut to 259 characters
    // What it writes for CSIDL_LOCAL_APPDATA; a shell that doesn't know that folder (before
    // Windows 2000's) answers E_INVALIDARG, as it does for any other folder.
    std::string localAppDataFolder = "C:\\Local";
    bool shellLacksLocalFolder = false;

    // Firefox's packages from the Microsoft Store, as the package list gives them.
    PackageList packages;

    // The ANSI code page: 1252 (Western European) or 932 (Japanese). File names are Unicode, and
    // the paths below are given in UTF-8: CreateFileA reads its path in this code page,
    // CreateFileW its path as UTF-16. The profile calls read a file in it as Wine 8 does: under
    // 1252 every byte comes back as it is; under 932 the file is read as Shift-JIS, and a byte
    // pair that is no character of it comes back as 81 45.
    UINT codePage = 1252;
    // Windows 95, 98 or Me: GetVersion says so, CreateFileW fails, and CreateFileA refuses
    // FILE_SHARE_DELETE.
    bool windows9x = false;

    // Files by their path, matched as Windows matches them: without regard to case, "/" the same
    // as "\" (a doubled separator is not one). A path in UTF-8 names the file of those
    // characters; one in bytes that are no UTF-8 is read in `codePage` (set it first). profiles.ini
    // is one of them: the profile calls read it as an initialisation file.
    Machine& File(const std::string& path, std::string bytes);
    FileState& FileAt(const std::string& path);
    // The file or folder by that path, or null.
    const FileState* Find(const std::string& path) const;
    Machine& RemoveFile(const std::string& path);
    // A folder where a file could be (see FileState::folder).
    Machine& Folder(const std::string& path);
    std::map<std::string, FileState> files;  // by lower-case path, "\" for "/"
    // What GetPrivateProfileIntA and GetPrivateProfileStringA read from the file `path` with no
    // default (and, for the text, a buffer large enough), without a call being made: for tests
    // that work out what the module will be told.
    UINT ProfileInt(const std::string& path, const std::string& section, const std::string& key,
                    INT defaultValue = 0) const;
    std::string ProfileString(const std::string& path, const std::string& section,
                              const std::string& key) const;

    // The heap: the allocation numbered `number` (from 1, in call order) of `size` bytes fails
    // when this says so.
    std::function<bool(int number, SIZE_T size)> allocationFails;

    // Called before every platform call is answered; tests use it to look at the world while
    // the module is still working, or to change it through InstalledMachine() (a file that
    // vanishes between two calls).
    std::function<void()> onEveryCall;

    // Fault injection: the platform call numbered `failingCall` (from 1, every call recorded, in
    // order; the heap's are not among them, allocationFails covers those) gives its
    // failure value instead of its answer, whatever the machine holds; 0 makes none fail.
    //   RegOpenKeyExA, RegQueryValueExA   injectedRegistryResult; no key is opened
    //   GetVersionExA                     FALSE
    //   GetSystemDirectoryA               0
    //   LoadLibraryA, GetProcAddress      null; no module is loaded
    //   GetModuleHandleA                  null
    //   IsWow64Process                    FALSE, and TRUE in its out-parameter
    //   IsWow64Process2                   FALSE, and i386 on AMD64 in its out-parameters
    //   SHGetFolderPathA                  injectedShellResult
    //   GetPackagesByPackageFamily        ERROR_ACCESS_DENIED
    //   GetPrivateProfileIntA             the default it was given (0 is "missing")
    //   GetPrivateProfileStringA          0 characters
    //   CreateFileA, CreateFileW          INVALID_HANDLE_VALUE; no file is opened
    //   GetVersion                        the version of Windows 98, whatever the machine is
    //   MultiByteToWideChar, WideCharToMultiByte   0
    //   GetFileSize                       0xFFFFFFFF
    //   ReadFile                          FALSE with 0 bytes read
    //   RegCloseKey, CloseHandle, FreeLibrary   6 (ERROR_INVALID_HANDLE) or FALSE
    // Out-buffers are filled as a success would fill them (the version record with a supported
    // system's numbers, the value query with ERROR_MORE_DATA with digits, ReadFile's buffer with
    // the file), so a caller that looks past the result shows. A failing release still releases:
    // on Windows a close fails only for a handle that is no longer valid, so there is nothing
    // left to give back, and closing again counts as misuse.
    int failingCall = 0;
    LONG injectedRegistryResult = ERROR_FILE_NOT_FOUND;
    HRESULT injectedShellResult = kShellFailure;
};

// Makes `machine` the one the platform calls read; clears the record and the open keys.
void Install(Machine machine);
// The machine the platform calls read now: the one installed, as the test changed it since.
Machine& InstalledMachine();

}  // namespace standin
