// The Firefox keys' states in either hive, as the Wine tests' rows give them, and the code that
// makes them in the prefix the program runs in (as harness.h's registry helpers do).
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "harness.h"

namespace wine_tests {

// What one hive holds under the Firefox key: no key, the key without the value, or the value
// with an exact type and exact bytes.
struct HiveState {
    enum Kind { kNoKey, kKeyOnly, kValue } kind = kNoKey;
    DWORD type = REG_NONE;
    std::string bytes;
};

inline HiveState NoKey() { return {}; }
inline HiveState KeyOnly() { return {HiveState::kKeyOnly, REG_NONE, {}}; }
inline HiveState Bytes(DWORD type, std::string bytes) {
    return {HiveState::kValue, type, std::move(bytes)};
}
// A REG_SZ as programs usually write it: the terminator counted in the size.
inline HiveState Sz(const std::string& text) { return Bytes(REG_SZ, text + '\0'); }
inline HiveState Dword(DWORD value) {
    return Bytes(REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

// What `hive` holds under `key`: Firefox's own key unless another is given. Nothing is written
// for kNoKey; the key is not removed either (the rows clear the keys before they write).
inline bool WriteHive(HKEY hive, const HiveState& state, std::string* error,
                      const char* key = harness::kFirefoxKey) {
    if (state.kind == HiveState::kNoKey) return true;
    harness::ScopedKey opened;
    LONG result = RegCreateKeyExA(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  opened.Receive(), nullptr);
    if (result != ERROR_SUCCESS) {
        *error = harness::Format("cannot create %s: %s", key, harness::ResultText(result).c_str());
        return false;
    }
    if (state.kind == HiveState::kValue) {
        result = RegSetValueExA(opened.Get(), harness::kFirefoxValue, 0, state.type,
                                reinterpret_cast<const BYTE*>(state.bytes.data()),
                                static_cast<DWORD>(state.bytes.size()));
        if (result != ERROR_SUCCESS) {
            *error = "cannot write CurrentVersion: " + harness::ResultText(result);
        }
    }
    return result == ERROR_SUCCESS;
}

// What the two hives hold under Firefox ESR's key.
struct EsrState {
    HiveState machine;
    HiveState user;
};
inline EsrState Esr(HiveState machine, HiveState user) {
    return {std::move(machine), std::move(user)};
}

// No Firefox key, nor Firefox ESR's, in either hive; then Firefox's key as `machine` and `user`
// say.
inline bool MakeFirefoxState(const HiveState& machine, const HiveState& user, std::string* error) {
    return harness::ClearFirefox(error) && WriteHive(HKEY_LOCAL_MACHINE, machine, error) &&
           WriteHive(HKEY_CURRENT_USER, user, error);
}

// Firefox's key as `machine` and `user` say, and Firefox ESR's as `esr` says.
inline bool MakeFirefoxState(const HiveState& machine, const HiveState& user, const EsrState& esr,
                             std::string* error) {
    return MakeFirefoxState(machine, user, error) &&
           WriteHive(HKEY_LOCAL_MACHINE, esr.machine, error, harness::kFirefoxEsrKey) &&
           WriteHive(HKEY_CURRENT_USER, esr.user, error, harness::kFirefoxEsrKey);
}

}  // namespace wine_tests
