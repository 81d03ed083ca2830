// Every platform call the stand-in answers is recorded as a Call: which function, and each of its
// arguments and answers as a named field. A recorded call sets the fields its function has and
// leaves the others empty; an expected call sets only the fields a test cares about, and
// Mismatch compares exactly those, so an argument added to one function breaks no test of
// another. Text is made of a call only for a failure's message.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The functions the stand-in answers, heap calls aside (Allocations() records those). To add
// one: name it here and in NameOf, write it in the file of its concern beside its kin, record
// its arguments in the fields below (adding a field where none fits), and give Machine what it
// answers from.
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
    GetPackagesByPackageFamily,
};
const char* NameOf(Function function);

// How a field is kept and shown: a text (quoted), a number (decimal), flags or a mask (hex), a
// truth (true, false), or a pointer argument given or not ("set", "null").
namespace field_kind {
using Text = std::string;
using Number = long long;
using Hex = unsigned long long;
using Flag = bool;
using Pointer = bool;
}  // namespace field_kind

// The arguments, each FIELD(kind, name), in the order a call shows them. Handles are shown as
// the stand-in hands them out ("key#1", "file#1", "module#1", "kernel32"); a text pointer the
// module gave as null is the text "null".
#define STANDIN_CALL_ARGUMENTS(FIELD)                                                              \
    /* the key, file or module used; IsWow64Process(2): "current process" or "another process" */  \
    FIELD(Text, handle)                                                                            \
    FIELD(Text, hive)        /* RegOpenKeyExA: "HKLM", "HKCU", or the label of another key */      \
    FIELD(Text, key)         /* RegOpenKeyExA: the subkey; the profile calls: the key */           \
    FIELD(Text, value)       /* RegQueryValueExA: the value's name */                              \
    FIELD(Text, section)     /* the profile calls */                                               \
    FIELD(Text, path)        /* CreateFileA, the profile calls: the file; CreateFileW: in UTF-8 */ \
    FIELD(Text, name)        /* LoadLibraryA, GetModuleHandleA: the module; GetProcAddress: the    \
                                function; GetPackagesByPackageFamily: the family */                \
    FIELD(Text, text)        /* the code page calls: the text they were given, in UTF-8 */         \
    FIELD(Text, defaultText) /* GetPrivateProfileStringA */                                        \
    FIELD(Number, defaultValue) /* GetPrivateProfileIntA */                                        \
    FIELD(Number, options)      /* RegOpenKeyExA */                                                \
    FIELD(Hex, access)          /* RegOpenKeyExA: the access mask; CreateFileA/W: access asked */  \
    FIELD(Hex, sharing)         /* CreateFileA/W */                                                \
    FIELD(Number, disposition)  /* CreateFileA/W */                                                \
    FIELD(Hex, attributes)      /* CreateFileA/W */                                                \
    FIELD(Hex, folder)          /* SHGetFolderPathA: the CSIDL */                                  \
    FIELD(Hex, flags)           /* SHGetFolderPathA, the code page calls */                        \
    FIELD(Number, codePage)     /* the code page calls */                                          \
    FIELD(Number, length)       /* the code page calls: the length of the text given */            \
    FIELD(Number, toRead)       /* ReadFile */                                                     \
    /* the out-buffer's size, for the calls that fill one (the code page calls: in characters;     \
       ReadFile: the heap bytes from the buffer on, 0 outside the heap) */                         \
    FIELD(Number, bufferSize)                                                                      \
    FIELD(Flag, bufferZeroed)         /* whether that buffer came zero-filled */                   \
    FIELD(Pointer, reserved)          /* RegQueryValueExA */                                       \
    FIELD(Pointer, type)              /* RegQueryValueExA */                                       \
    FIELD(Pointer, owner)             /* SHGetFolderPathA */                                       \
    FIELD(Pointer, token)             /* SHGetFolderPathA */                                       \
    FIELD(Pointer, security)          /* CreateFileA/W */                                          \
    FIELD(Pointer, templateFile)      /* CreateFileA/W */                                          \
    FIELD(Pointer, sizeHigh)          /* GetFileSize */                                            \
    FIELD(Pointer, counter)           /* ReadFile: the bytes-read counter */                       \
    FIELD(Flag, counterZeroed)        /* ReadFile: the counter held 0 before the call */           \
    FIELD(Pointer, overlapped)        /* ReadFile */                                               \
    FIELD(Pointer, defaultChar)       /* WideCharToMultiByte */                                    \
    FIELD(Pointer, usedDefaultChar)   /* WideCharToMultiByte */                                    \
    FIELD(Pointer, wow64Out)          /* IsWow64Process: a place for the answer */                 \
    FIELD(Pointer, processMachineOut) /* IsWow64Process2 */                                        \
    FIELD(Pointer, nativeMachineOut)  /* IsWow64Process2 */                                        \
    /* GetPackagesByPackageFamily: the count and length offered, and the two arrays given */       \
    FIELD(Number, count)                                                                           \
    FIELD(Pointer, fullNames)                                                                      \
    FIELD(Pointer, buffer)

// What the call answered, shown after its arguments.
#define STANDIN_CALL_ANSWERS(FIELD)                                                                \
    FIELD(Number, result) /* the return value, for the calls that return a number or BOOL */       \
    /* the key, file, module or function the call handed out: RegOpenKeyExA's key when it          \
       opened one; CreateFileA/W "file#1" or "INVALID_HANDLE_VALUE"; LoadLibraryA,                 \
       GetModuleHandleA "module#1", "kernel32" or "null"; GetProcAddress the function or "null" */ \
    FIELD(Text, given)                                                                             \
    FIELD(Flag, wow64)       /* IsWow64Process, when it succeeded: its answer */                   \
    FIELD(Hex, machine)      /* IsWow64Process2, when it succeeded: the process machine */         \
    FIELD(Number, bytesRead) /* ReadFile: what it counted */                                       \
    /* GetPackagesByPackageFamily: the count and the length (in UTF-16 units) it wrote back */     \
    FIELD(Number, countGiven)                                                                      \
    FIELD(Number, lengthGiven)

struct Call {
    Function function;
#define STANDIN_DECLARE_FIELD(kind, name) std::optional<field_kind::kind> name;
    STANDIN_CALL_ARGUMENTS(STANDIN_DECLARE_FIELD)
    STANDIN_CALL_ANSWERS(STANDIN_DECLARE_FIELD)
#undef STANDIN_DECLARE_FIELD
    bool injected = false;  // the call that Machine::failingCall made fail

    // Every field alike, and `injected`.
    bool operator==(const Call& other) const;
    bool operator!=(const Call& other) const { return !(*this == other); }
};

// The call as one line, each field set by name; for failure messages:
//   RegOpenKeyExA(hive "HKLM", key "Software\Mozilla\Mozilla Firefox", options 0,
//                 access 0x20019) = result 0, given "key#1"
std::ostream& operator<<(std::ostream& stream, const Call& call);

// The call with its answers and `injected` left out: what the module asked.
Call ArgumentsOf(const Call& call);

// "" when `made` is `expected`'s function with every field `expected` sets, to the same value;
// else the first that differs, as "path: expected \"a\" got \"b\"" ("got nothing" where `made`
// lacks the field).
std::string Mismatch(const Call& expected, const Call& made);

// "" when `made` matches `expected` call by call (Mismatch) and has no more calls, or, with
// `prefixOnly`, begins with such calls; else the first call that differs, numbered from 1, as
// "call 3: path: expected ... got ...", then both lists.
std::string Mismatch(const std::vector<Call>& expected, const std::vector<Call>& made,
                     bool prefixOnly = false);

// Whether `call` is a CreateFileA or CreateFileW that handed out a file.
bool OpenedAFile(const Call& call);

// Every platform call since Install, in order.
const std::vector<Call>& Calls();
// The calls of `function`, in order.
std::vector<Call> CallsOf(Function function);

// The call that Machine::failingCall made fail; null when the module made fewer calls.
const Call* InjectedFailure();

}  // namespace standin
