// The registry of the stand-in's machine: the hives, and values as the registry stores them.
// Machine::Key, Value and DenyKey fill it; RegOpenKeyExA, RegQueryValueExA and RegCloseKey
// (standin_registry.cpp) answer from it.
#pragma once

#include <map>
#include <string>

#include "platform.h"

namespace standin {

// LocalMachine is the machine hive as the 32-bit module sees it without asking for a view: on
// a 64-bit Windows its 32-bit view, on a 32-bit Windows the only one. LocalMachine64 is the
// 64-bit view of a 64-bit Windows (Machine::SixtyFourBitWindows): a 32-bit process reaches it
// with KEY_WOW64_64KEY, a 64-bit process without a flag; a 64-bit process reaches LocalMachine
// with KEY_WOW64_32KEY.
enum class Hive { LocalMachine, CurrentUser, LocalMachine64 };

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

// One key of the machine: whether opening it is refused, and its values.
struct KeyState {
    bool denied = false;
    std::map<std::string, RegistryValue> values;  // by lower-case name
};

}  // namespace standin
