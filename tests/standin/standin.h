// An in-memory Windows for the host tests: the platform calls of ostrellapi/platform.h answer
// from a Machine that a test installs, and every call is recorded as a Call (which function, the
// arguments that matter, what it answered), so tests can compare what the module asked for, in
// which order, and check that it gave back every key, handle, module and heap block. Text is made
// of a record only for a failure's message. Heap calls are kept apart, in Allocations().
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform.h"

namespace standin {

// LocalMachine is the machine hive as the 32-bit module sees it without asking for a view: on
// a 64-bit Windows its 32-bit view, on a 32-bit Windows the only one. LocalMachine64 is the
// 64-bit view of a 64-bit Windows (Machine::SixtyFourBitWindows): a 32-bit process reaches it
// with KEY_WOW64_64KEY, a 64-bit process without a flag; a 64-bit process reaches LocalMachine
// with KEY_WOW64_32KEY.
enum class Hive { LocalMachine, CurrentUser, LocalMachine64 };

// What KERNEL32 holds and says about WoW64: no IsWow64Process (Windows 95 to 2000, XP before
// SP2), one that fails, one that says FALSE (a 32-bit Windows, or a 32-bit process on ARM64),
// one that says TRUE (the module under WoW64 on an x64 Windows).
enum class Wow64 { Missing, Fails, No, Yes };

// IMAGE_FILE_MACHINE_* values IsWow64Process2 answers with.
enum : USHORT {
    kMachineUnknown = 0,
    kMachineI386 = 0x014C,
    kMachineAmd64 = 0x8664,
    kMachineArm64 = 0xAA64,
};

// IsWow64Process2 (Windows 10 1511 on): missing from KERNEL32, failing, or answering with the
// process's machine under WoW64 (kMachineUnknown when it does not run under WoW64) and the
// system's own.
struct Wow64Process2 {
    enum Kind { Missing, Fails, Answers } kind = Missing;
    USHORT processMachine = kMachineUnknown;
    USHORT nativeMachine = kMachineUnknown;
};
Wow64Process2 Wow64Process2Missing();
Wow64Process2 Wow64Process2Fails();
Wow64Process2 Wow64Process2Answers(USHORT processMachine, USHORT nativeMachine);

// Registry value types, as the registry stores them.
enum : DWORD { kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4 };

struct RegistryValue {
    DWORD type = kRegSz;
    std::string bytes;  // exactly what is stored; strings usually end in their terminator
};

// A registry string as Windows stores it: the text and its terminator.
RegistryValue Text(const std::string& text);
// Any bytes under any type, exactly as given.
RegistryValue Bytes(const std::string& bytes, DWORD type = kRegBinary);
RegistryValue Dword(unsigned int value);

// A file as the file calls see it. An open handle reads the file as it was when it was opened,
// from its start on, each ReadFile going on where the one before it stopped: a file that
// vanishes or changes while it is open (through Machine::onEveryCall) is read on as it was, as
// on Windows, where read sharing keeps other programs from writing or deleting it.
struct FileState {
    std::string bytes;
    // Another program holds it open for writing: an open that doesn't share writing fails. The
    // profile calls still read it (they share reading and writing).
    bool heldForWriting = false;
    // A folder by this name: CreateFileA fails, as it does for a folder unless asked with
    // FILE_FLAG_BACKUP_SEMANTICS, and the profile calls find no file; `bytes` is not read.
    bool folder = false;
    bool sizeQueryFails = false;  // GetFileSize gives 0xFFFFFFFF
    long reportedSize = -1;       // what GetFileSize gives instead of the true size; -1: the size
    long readPlaces = -1;         // each ReadFile places at most this many bytes; -1: all asked for
    bool readReportsFailure = false;  // ReadFile returns FALSE, whatever it placed
    // A read error at this offset (-1: none): a ReadFile that would read past it places the
    // bytes before it and returns FALSE, and one that begins there places none and returns FALSE.
    long readFailsAt = -1;
};

constexpr HRESULT kShellFailure = static_cast<HRESULT>(0x80004005u);  // E_FAIL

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

    struct KeyState {
        bool denied = false;
        std::map<std::string, RegistryValue> values;  // by lower-case name
    };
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

enum class Function {
    GetVersionExA,
    RegOpenKeyExA,
    RegQueryValueExA,
    RegCloseKey,
    GetSystemDirectoryA,
    LoadLibraryA,
    GetModuleHandleA,
    GetProcAddress,
    FreeLibrary,
    IsWow64Process,
    IsWow64Process2,
    SHGetFolderPathA,
    GetPrivateProfileIntA,
    GetPrivateProfileStringA,
    CreateFileA,
    CreateFileW,
    GetVersion,
    MultiByteToWideChar,
    WideCharToMultiByte,
    GetFileSize,
    ReadFile,
    CloseHandle,
};
const char* NameOf(Function function);

// One platform call as the stand-in answered it. Tests read the arguments that matter by name
// (hive, key, value, access, bufferSize, ...); `arguments` holds every argument as a failure's
// message shows it, and is what two calls are compared by. They are shown the way the stand-in
// sees them: hives "HKLM" and "HKCU"; handles "key#1", "file#1", "module#1", "kernel32"; flags and
// access masks in hex ("0x20019"); numbers in decimal; texts as given; a buffer by its size and
// whether it was zero-filled ("256 zeroed bytes"); a pointer by whether one was given
// ("reserved null", "type asked"); a text the module gave as a null pointer as "null" (the profile
// calls' section and key when they list names). The result is the return value named the same way,
// and `out` what the call gave back through the out-parameter that matters (the key opened, the
// answer of IsWow64Process, the bytes ReadFile counted), or "". As a failure's message shows them:
//   GetVersionExA(size 156, rest zero) = TRUE
//   RegOpenKeyExA(HKLM, Software\Mozilla\Mozilla Firefox, 0, 0x20019) = 0, out key#1
//   RegQueryValueExA(key#1, CurrentVersion, reserved null, type null, 256 zeroed bytes) = 0
//   RegCloseKey(key#1) = 0
//   GetModuleHandleA(kernel32.dll) = kernel32
//   GetProcAddress(kernel32, IsWow64Process) = IsWow64Process
//   IsWow64Process(current process, out-parameter) = TRUE, out FALSE
//   ReadFile(file#1, 13 zeroed heap bytes, 12, counter 0, overlapped null) = TRUE, out 12
struct Call {
    Function function;
    std::vector<std::string> arguments;
    std::string result;
    std::string out;
    bool injected = false;  // the call that Machine::failingCall made fail

    // The arguments by name, "" or 0 where the call has no such argument:
    // the key, file or module the call used ("key#1", "file#1", "kernel32"), or the process a
    // WoW64 question was about ("current process")
    std::string handle;
    std::string hive;  // RegOpenKeyExA: "HKLM" or "HKCU"
    // RegOpenKeyExA: the subkey; the profile calls: the section ("" when none was given)
    std::string key;
    // RegQueryValueExA: the value's name; the profile calls: the key in the section ("" when
    // none was given)
    std::string value;
    // GetPrivateProfileStringA was given no section (it listed the file's section names) or no
    // key (it listed the section's key names)
    bool listsNames = false;
    // GetModuleHandleA, LoadLibraryA: the module; GetProcAddress: the function; CreateFileA and
    // the profile calls: the file; CreateFileW: the file in UTF-8; the code page calls: the text
    // they were given, in UTF-8
    std::string name;
    DWORD sharing = 0;          // CreateFileA, CreateFileW: the sharing asked
    DWORD options = 0;          // RegOpenKeyExA: the options
    DWORD access = 0;           // RegOpenKeyExA: the access mask; CreateFileA: the access asked
    DWORD bufferSize = 0;       // the out-buffer's size, for the calls that fill one
    bool bufferZeroed = false;  // whether that buffer came zero-filled

    bool operator==(const Call& other) const;
    bool operator!=(const Call& other) const { return !(*this == other); }
};
// The call as one line, as above; for failure messages.
std::ostream& operator<<(std::ostream& stream, const Call& call);

// Every platform call since Install, in order.
const std::vector<Call>& Calls();
// The calls of `function`, in order.
std::vector<Call> CallsOf(Function function);

// Keys opened and not yet closed, and calls that used a key, handle, module or block that was not
// open, or a buffer smaller than the call was told.
int OpenKeyCount();
int MisusedHandleCount();

// Everything the module took and did not give back, and every misuse, as one text: "" when all
// is well, else e.g. "1 file open, 2 heap blocks not freed".
std::string Unreleased();

struct Allocation {
    SIZE_T size = 0;
    DWORD flags = 0;
    bool granted = false;
    bool freed = false;
};
// Every HeapAlloc the module made, in order.
const std::vector<Allocation>& Allocations();

// The call that Machine::failingCall made fail; null when the module made fewer calls.
const Call* InjectedFailure();

}  // namespace standin
