#include "standin_registry.h"

#include <cstring>

#include "standin_world.h"

namespace standin {

namespace {

const char* HiveName(Hive hive) {
    switch (hive) {
    case Hive::LocalMachine: return "HKLM";
    case Hive::CurrentUser: return "HKCU";
    case Hive::LocalMachine64: break;
    }
    return "HKLM64";
}

// Where the machine keeps a key: "HKLM\path" in lower case.
std::string KeyName(Hive hive, const std::string& path) {
    return Lower(std::string(HiveName(hive)) + "\\" + path);
}

bool IsString(DWORD type) { return type == kRegSz || type == kRegExpandSz; }

}  // namespace

RegistryValue Text(const std::string& text) { return {kRegSz, text + std::string(1, '\0')}; }

RegistryValue Bytes(const std::string& bytes, DWORD type) { return {type, bytes}; }

RegistryValue Dword(unsigned int value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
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

const RegistryValue* Machine::ValueAt(Hive hive, const std::string& path,
                                      const std::string& name) const {
    const auto key = keys.find(KeyName(hive, path));
    if (key == keys.end() || key->second.denied) return nullptr;
    const auto value = key->second.values.find(Lower(name));
    return value == key->second.values.end() ? nullptr : &value->second;
}

bool Machine::Opens(Hive hive, const std::string& path) const {
    const auto key = keys.find(KeyName(hive, path));
    return key != keys.end() && !key->second.denied;
}

}  // namespace standin

using standin::TheWorld;

extern "C" {

LONG RegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call{standin::Function::RegOpenKeyExA};
    call.hive = standin::KeyLabel(hive);
    call.key = standin::Shown(subKey);
    call.options = options;
    call.access = access;
    const auto record = [&call](LONG status) { return standin::Answer(call, status); };
    if (hive != HKEY_LOCAL_MACHINE && hive != HKEY_CURRENT_USER) {
        ++world.misused;
        // The module only opens keys below the two hives.
        return record(standin::kInvalidHandle);
    }
    // Only the machine hive has two views, and only on a 64-bit Windows. Each process names
    // the other view with a flag and its own with none.
    const bool sixtyFourBit = (access & KEY_WOW64_64KEY) != 0;
    const bool thirtyTwoBit = (access & KEY_WOW64_32KEY) != 0;
    const bool process64 = world.machine.process64;
    const bool otherView = process64 ? thirtyTwoBit : sixtyFourBit;
    const bool ownViewFlag = process64 ? sixtyFourBit : thirtyTwoBit;
    if (ownViewFlag ||
        (otherView && (hive != HKEY_LOCAL_MACHINE || !world.machine.SixtyFourBitWindows()))) {
        ++world.misused;
    }
    auto hiveId =
        hive == HKEY_LOCAL_MACHINE ? standin::Hive::LocalMachine : standin::Hive::CurrentUser;
    if (hive == HKEY_LOCAL_MACHINE && world.machine.SixtyFourBitWindows() &&
        process64 != otherView) {
        hiveId = standin::Hive::LocalMachine64;
    }
    const auto found = world.machine.keys.find(standin::KeyName(hiveId, *call.key));
    LONG status = ERROR_SUCCESS;
    if (found == world.machine.keys.end())
        status = ERROR_FILE_NOT_FOUND;
    else if (found->second.denied)
        status = ERROR_ACCESS_DENIED;
    if (injected) status = world.machine.injectedRegistryResult;
    if (status != ERROR_SUCCESS) return record(status);
    const std::uintptr_t handle = world.nextKey++;
    world.openKeys[handle] = found->first;
    *result = reinterpret_cast<HKEY>(handle);
    call.given = standin::KeyLabel(*result);
    return record(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call{standin::Function::RegQueryValueExA};
    call.handle = standin::KeyLabel(key);
    call.value = standin::Shown(valueName);
    call.reserved = reserved != nullptr;
    call.type = type != nullptr;
    // No buffer: neither size nor zeroing recorded.
    if (data != nullptr && size != nullptr) {
        call.bufferSize = *size;
        call.bufferZeroed = standin::AllZero(data, *size);
    }
    const auto record = [&call](LONG status) { return standin::Answer(call, status); };
    const auto open = world.openKeys.find(reinterpret_cast<std::uintptr_t>(key));
    if (open == world.openKeys.end()) {
        ++world.misused;
        return record(standin::kInvalidHandle);
    }
    const auto& values = world.machine.keys[open->second].values;
    const auto found = values.find(standin::Lower(*call.value));
    if (injected) {
        const LONG status = world.machine.injectedRegistryResult;
        if (found != values.end() && data != nullptr && size != nullptr) {
            // The value's bytes, or with ERROR_MORE_DATA (and for a value too large) the digits
            // of a recent version: a caller that uses the buffer after a failure shows.
            const std::string& bytes = found->second.bytes;
            if (status == ERROR_MORE_DATA || bytes.size() > *size) {
                std::memset(data, '9', *size);
            } else {
                std::memcpy(data, bytes.data(), bytes.size());
            }
        }
        return record(status);
    }
    if (found == values.end()) return record(ERROR_FILE_NOT_FOUND);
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
        return record(data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA);
    }
    std::memcpy(data, handedOut.data(), handedOut.size());
    *size = needed;
    return record(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key) {
    const bool injected = standin::BeforeCall();
    const bool held = TheWorld().openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) != 0;
    return standin::Released<LONG>(standin::Function::RegCloseKey, standin::KeyLabel(key), held,
                                   injected, ERROR_SUCCESS, standin::kInvalidHandle);
}

}  // extern "C"
