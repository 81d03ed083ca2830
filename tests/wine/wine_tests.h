// What the groups of ostrell_wine_tests share: the Firefox keys' states in either hive, the
// module loaded into this process and asked, and the judgement of one answer. Like harness.h, it
// writes the hives of the prefix it runs in.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "harness.h"
#include "ostrellapi.h"

namespace wine_tests {

using namespace harness;

constexpr CompatibilityFlags kNone = 0;
constexpr CompatibilityFlags kRegistered = BrowserRegistered;
constexpr CompatibilityFlags kRegisteredOld = BrowserRegistered | BrowserTooOld;
constexpr CompatibilityFlags kInstalled = BrowserRegistered | ExtensionInstalled;
constexpr CompatibilityFlags kInstalledOld = BrowserRegistered | BrowserTooOld | ExtensionInstalled;

// ---------------------------------------------------------------------------------------------
// Registry states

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

// What `hive` holds under `key`: Firefox's own key unless another is given.
inline bool WriteHive(HKEY hive, const HiveState& state, std::string* error,
                      const char* key = kFirefoxKey) {
    if (state.kind == HiveState::kNoKey) return true;
    HKEY opened;
    LONG result =
        RegCreateKeyExA(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
    if (result != ERROR_SUCCESS) {
        *error = Format("cannot create %s: %s", key, ResultText(result).c_str());
        return false;
    }
    if (state.kind == HiveState::kValue) {
        result = RegSetValueExA(opened, kFirefoxValue, 0, state.type,
                                reinterpret_cast<const BYTE*>(state.bytes.data()),
                                static_cast<DWORD>(state.bytes.size()));
        if (result != ERROR_SUCCESS) *error = "cannot write CurrentVersion: " + ResultText(result);
    }
    RegCloseKey(opened);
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

inline bool MakeFirefoxState(const HiveState& machine, const HiveState& user, std::string* error) {
    return ClearFirefox(error) && WriteHive(HKEY_LOCAL_MACHINE, machine, error) &&
           WriteHive(HKEY_CURRENT_USER, user, error);
}

// Firefox's key as `machine` and `user` say, and Firefox ESR's as `esr` says.
inline bool MakeFirefoxState(const HiveState& machine, const HiveState& user, const EsrState& esr,
                             std::string* error) {
    return MakeFirefoxState(machine, user, error) &&
           WriteHive(HKEY_LOCAL_MACHINE, esr.machine, error, kFirefoxEsrKey) &&
           WriteHive(HKEY_CURRENT_USER, esr.user, error, kFirefoxEsrKey);
}

// ---------------------------------------------------------------------------------------------
// The DLL

struct Answer {
    CompatibilityFlags flags;
    int result;
    int nullResult;  // the same question with a null pointer
};

class Module {
public:
    explicit Module(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {
        if (handle_ == nullptr) {
            error_ = Format("cannot load %s (error %lu)", path.c_str(), GetLastError());
            return;
        }
        check_ = reinterpret_cast<OstrellCompatibilityCheckFn>(
            reinterpret_cast<void*>(GetProcAddress(handle_, "OstrellCompatibilityCheck")));
        if (check_ == nullptr) error_ = path + " has no export OstrellCompatibilityCheck";
    }
    ~Module() {
        if (handle_ != nullptr) FreeLibrary(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Loaded() const { return check_ != nullptr; }
    HMODULE Handle() const { return handle_; }
    OstrellCompatibilityCheckFn Function() const { return check_; }
    const std::string& Error() const { return error_; }

    // The word is filled with ones first: the export must replace it, not add bits to it.
    Answer Ask() const {
        Answer answer;
        answer.flags = 0xFFFFFFFFu;
        answer.result = check_(&answer.flags);
        answer.nullResult = check_(nullptr);
        return answer;
    }

private:
    HMODULE handle_;
    OstrellCompatibilityCheckFn check_ = nullptr;
    std::string error_;
};

inline void JudgeAnswer(Report& report, const std::string& name, const Answer& got,
                        CompatibilityFlags flags, int result) {
    if (got.flags == flags && got.result == result && got.nullResult == result) {
        report.Pass(name);
        return;
    }
    report.Fail(name, Format("got flags 0x%08X return %d (return %d with a null pointer), "
                             "expected flags 0x%08X return %d",
                             got.flags, got.result, got.nullResult, flags, result));
}

// Registration rows: the Firefox key in either hive, the Firefox ESR key (none unless the row
// gives it), and the answer expected.
struct RegistrationRow {
    std::string name;
    HiveState machine;
    HiveState user;
    CompatibilityFlags flags;
    int result;
    EsrState esr = {};
};

inline void RunRegistrationRows(Report& report, const Module& module,
                                const std::vector<RegistrationRow>& rows) {
    for (const RegistrationRow& row : rows) {
        report.NextRow();
        std::string error;
        if (!MakeFirefoxState(row.machine, row.user, row.esr, &error)) {
            report.Fail(row.name, "setting up: " + error);
            continue;
        }
        const Answer got = module.Ask();
        if (!ClearFirefox(&error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        JudgeAnswer(report, row.name, got, row.flags, row.result);
    }
}

// Whether this process sees a Windows the module supports, noted in the report.
inline bool InProcessVersionIsSupported(Report& report) {
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
    report.Note(Format("this process sees Windows %lu.%lu build %lu service pack %u",
                       info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                       info.wServicePackMajor));
    return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1);
}

// The groups, each in a file of its own.
void RunRegistration(Report& report, const Module& module);
void RunGermanLocale(Report& report, const Module& module);
void RunExtension(Report& report, const Module& module);
void RunVersions(Report& report, const std::string& dll, const std::string& caller);
void RunWow64(Report& report, const std::string& dll, const std::string& checker);
void RunBothModules(Report& report, const std::string& dll, const std::string& caller64,
                    const std::string& dll64);
void RunChecker(Report& report, const std::string& dll, const std::string& checker);
void RunThreadCalls(Report& report, const std::string& dll, const std::string& actionDll);
void RunTakenBase(Report& report, const std::string& dll);
void RunControlWord(Report& report, const Module& module);
void RunX87Exceptions(Report& report, const Module& module);
void RunX87Stack(Report& report, const Module& module);

}  // namespace wine_tests
