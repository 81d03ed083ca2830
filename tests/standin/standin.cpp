#include "standin.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>

namespace standin {

namespace {

// The stand-in's whole state; tests run one at a time.
struct World {
    Machine machine;
    std::vector<std::string> calls;
    std::map<std::uintptr_t, std::string> openKeys;  // handle -> key name
    std::uintptr_t nextKey = 1;
    int misused = 0;
};

World& TheWorld() {
    static World world;
    return world;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char* HiveName(Hive hive) { return hive == Hive::LocalMachine ? "HKLM" : "HKCU"; }

std::string KeyName(Hive hive, const std::string& path) {
    return Lower(std::string(HiveName(hive)) + "\\" + path);
}

bool AllZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

std::string Hex(unsigned long value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string KeyLabel(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (key == HKEY_LOCAL_MACHINE) return "HKLM";
    if (key == HKEY_CURRENT_USER) return "HKCU";
    return "key#" + std::to_string(value);
}

void Log(std::string line) {
    World& world = TheWorld();
    world.calls.push_back(std::move(line));
}

void BeforeCall() {
    if (TheWorld().machine.onEveryCall) TheWorld().machine.onEveryCall();
}

bool IsString(DWORD type) { return type == kRegSz || type == kRegExpandSz; }

}  // namespace

RegistryValue Text(const std::string& text) { return {kRegSz, text + std::string(1, '\0')}; }

RegistryValue Bytes(const std::string& bytes, DWORD type) { return {type, bytes}; }

RegistryValue Dword(unsigned int value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return {kRegDword, bytes};
}

Machine& Machine::Key(Hive hive, const std::string& path) {
    keys[KeyName(hive, path)];
    return *this;
}

Machine& Machine::Value(Hive hive, const std::string& path, const std::string& name,
                        RegistryValue value) {
    keys[KeyName(hive, path)].values[Lower(name)] = std::move(value);
    return *this;
}

Machine& Machine::DenyKey(Hive hive, const std::string& path) {
    keys[KeyName(hive, path)].denied = true;
    return *this;
}

void Install(Machine machine) {
    World& world = TheWorld();
    world = World{};
    world.machine = std::move(machine);
}

const std::vector<std::string>& Calls() { return TheWorld().calls; }

int OpenKeyCount() { return static_cast<int>(TheWorld().openKeys.size()); }

int MisusedHandleCount() { return TheWorld().misused; }

std::vector<std::string> CallsOf(const std::string& function) {
    std::vector<std::string> matching;
    for (const std::string& call : Calls()) {
        if (call.compare(0, function.size() + 1, function + "(") == 0) matching.push_back(call);
    }
    return matching;
}

}  // namespace standin

using standin::TheWorld;

extern "C" {

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
    standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    const bool sizeRight = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
    const bool restZero = standin::AllZero(reinterpret_cast<const char*>(info) + sizeof(DWORD),
                                           sizeof(OSVERSIONINFOEXA) - sizeof(DWORD));
    standin::Log("GetVersionExA(size " + std::to_string(info->dwOSVersionInfoSize) +
                 (restZero ? ", rest zero)" : ", rest not zero)"));
    // Like the oldest systems, which refuse a record they do not know.
    if (machine.versionQueryFails || !sizeRight) return FALSE;
    info->dwMajorVersion = machine.major;
    info->dwMinorVersion = machine.minor;
    info->dwBuildNumber = machine.build;
    info->dwPlatformId = machine.platformId;
    std::strcpy(info->szCSDVersion, "Service Pack");
    info->wServicePackMajor = static_cast<WORD>(machine.servicePackMajor);
    info->wServicePackMinor = 1;
    info->wSuiteMask = 0x0100;
    info->wProductType = machine.productType;
    return TRUE;
}

LONG RegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) {
    standin::BeforeCall();
    standin::World& world = TheWorld();
    const std::string line = "RegOpenKeyExA(" + standin::KeyLabel(hive) + ", " + subKey + ", " +
                             std::to_string(options) + ", " + standin::Hex(access) + ")";
    if (hive != HKEY_LOCAL_MACHINE && hive != HKEY_CURRENT_USER) {
        ++world.misused;
        standin::Log(line + " = 6");
        return 6;  // ERROR_INVALID_HANDLE: the module only opens keys below the two hives
    }
    const auto hiveId = hive == HKEY_LOCAL_MACHINE ? standin::Hive::LocalMachine
                                                   : standin::Hive::CurrentUser;
    const auto found = world.machine.keys.find(standin::KeyName(hiveId, subKey));
    LONG status = ERROR_SUCCESS;
    if (found == world.machine.keys.end()) status = ERROR_FILE_NOT_FOUND;
    else if (found->second.denied) status = ERROR_ACCESS_DENIED;
    if (status != ERROR_SUCCESS) {
        standin::Log(line + " = " + std::to_string(status));
        return status;
    }
    const std::uintptr_t handle = world.nextKey++;
    world.openKeys[handle] = found->first;
    *result = reinterpret_cast<HKEY>(handle);
    standin::Log(line + " = 0 " + standin::KeyLabel(*result));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
    standin::BeforeCall();
    standin::World& world = TheWorld();
    std::string line = "RegQueryValueExA(" + standin::KeyLabel(key) + ", " + valueName +
                       (reserved ? ", reserved set" : ", reserved null") +
                       (type ? ", type asked" : ", type null");
    if (data == nullptr || size == nullptr) {
        line += ", no buffer";
    } else {
        line += ", " + std::to_string(*size) +
                (standin::AllZero(data, *size) ? " zeroed bytes" : " dirty bytes");
    }
    line += ")";
    const auto open = world.openKeys.find(reinterpret_cast<std::uintptr_t>(key));
    if (open == world.openKeys.end()) {
        ++world.misused;
        standin::Log(line + " = 6");
        return 6;
    }
    const auto& values = world.machine.keys[open->second].values;
    const auto found = values.find(standin::Lower(valueName));
    if (found == values.end()) {
        standin::Log(line + " = 2");
        return ERROR_FILE_NOT_FOUND;
    }
    const standin::RegistryValue& value = found->second;
    if (type != nullptr) *type = value.type;
    // A string stored without its terminator is handed out with one added, as Wine does.
    std::string handedOut = value.bytes;
    if (standin::IsString(value.type) && (handedOut.empty() || handedOut.back() != '\0')) {
        handedOut.push_back('\0');
    }
    const auto needed = static_cast<DWORD>(handedOut.size());
    if (data == nullptr || size == nullptr || needed > *size) {
        // What the buffer holds after ERROR_MORE_DATA is undefined: fill it with digits that
        // would read as a recent version, so a caller that uses it anyway shows.
        if (data != nullptr && size != nullptr) std::memset(data, '9', *size);
        if (size != nullptr) *size = needed;
        standin::Log(line + " = 234");
        return data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    std::memcpy(data, handedOut.data(), handedOut.size());
    *size = needed;
    standin::Log(line + " = 0");
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Log("RegCloseKey(" + standin::KeyLabel(key) + ")");
    if (world.openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) == 0) {
        ++world.misused;
        return 6;
    }
    return ERROR_SUCCESS;
}

}  // extern "C"
