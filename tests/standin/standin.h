// An in-memory Windows for the host tests: the platform calls of ostrellapi/platform.h answer
// from a Machine that a test installs, and every call is written to a log with its arguments,
// so tests can check what the module asked for, in which order, and that it gave back every key.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform.h"

namespace standin {

enum class Hive { LocalMachine, CurrentUser };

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

    struct KeyState {
        bool denied = false;
        std::map<std::string, RegistryValue> values;  // by lower-case name
    };
    std::map<std::string, KeyState> keys;  // by "HKLM\path" in lower case

    // Called before every platform call is answered; tests use it to look at the world while
    // the module is still working.
    std::function<void()> onEveryCall;
};

// Makes `machine` the one the platform calls read; clears the log and the open keys.
void Install(Machine machine);

// One line per platform call, e.g.
//   RegOpenKeyExA(HKLM, Software\Mozilla\Mozilla Firefox, 0, 0x20019) = 0 key#1
//   RegQueryValueExA(key#1, CurrentVersion, reserved null, type null, 256 zeroed bytes) = 0
//   RegCloseKey(key#1)
const std::vector<std::string>& Calls();

// Keys opened and not yet closed, and calls that used a key that was not open.
int OpenKeyCount();
int MisusedHandleCount();

// The lines of the log that start with `function`.
std::vector<std::string> CallsOf(const std::string& function);

}  // namespace standin
