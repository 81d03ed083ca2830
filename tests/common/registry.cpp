/*
 * Changes registry state for test rows and puts it back afterwards. The Firefox and product
 * helpers come down to DeleteKeyTree and SetValue, which set `error` and return false on failure,
 * so a chain of them stops at its first failed step. SavedValue takes its copy when constructed
 * and restores it when destroyed. RegistryVersion is built from such copies, so it must exist
 * before the values change and outlive the programs meant to see them.
 */
#include "registry.h"

#include <cstring>
#include <utility>
#include <vector>

#include "owners.h"
#include "report.h"
#include "text.h"

namespace harness {

bool DeleteKeyTree(HKEY hive, const std::string& path, std::string* error) {
    LONG result = RegDeleteTreeA(hive, path.c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        *error = Format("cannot delete %s: %s", path.c_str(), ResultText(result).c_str());
        return false;
    }
    // The delete's result alone is not relied on: a key that can still be opened makes this a
    // failure.
    ScopedKey key;
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS) {
        *error = path + " is still there after deleting it";
        return false;
    }
    return true;
}

bool SetValue(HKEY hive, const std::string& path, const char* name, DWORD type,
              const std::string& bytes, std::string* error) {
    ScopedKey key;
    LONG result = RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key.Receive(), nullptr);
    if (result == ERROR_SUCCESS) {
        result =
            RegSetValueExA(key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
    }
    if (result != ERROR_SUCCESS) {
        *error = Format("cannot write %s\\%s: %s", path.c_str(), name, ResultText(result).c_str());
    }
    return result == ERROR_SUCCESS;
}

bool SetStringValue(HKEY hive, const std::string& path, const char* name, const char* text,
                    std::string* error) {
    // REG_SZ data counts its terminating zero, so "5.0" is stored as 4 bytes.
    return SetValue(hive, path, name, REG_SZ, std::string(text, std::strlen(text) + 1), error);
}

bool ClearFirefox(std::string* error) {
    for (const HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (!DeleteKeyTree(hive, kFirefoxKey, error) ||
            !DeleteKeyTree(hive, kFirefoxEsrKey, error)) {
            return false;
        }
    }
    return true;
}

bool MakeMachineFirefox(const char* version, std::string* error) {
    // Clearing comes first, since a key left by an earlier row in the user's hive, or one for ESR,
    // would still register a browser.
    return ClearFirefox(error) &&
           (version == nullptr ||
            SetStringValue(HKEY_LOCAL_MACHINE, kFirefoxKey, kFirefoxValue, version, error));
}

bool SetProductId(HKEY hive, const char* text, std::string* error) {
    return SetStringValue(hive, kProductKey, kProductValue, text, error);
}

bool ClearProduct(std::string* error) {
    // The vendor's key goes with the product's, so nothing of either is left behind.
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Quenlow", error) &&
           DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Quenlow", error);
}

SavedValue::SavedValue(HKEY hive, std::string path, std::string name)
    : hive_(hive), path_(std::move(path)), name_(std::move(name)) {
    ScopedKey key;
    // With no key there is no value to keep: existed_ stays false, and the destructor deletes
    // whatever the row wrote under this name.
    if (RegOpenKeyExA(hive_, path_.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return;
    DWORD size = 0;
    // Asked twice: without a buffer for the type and size, then with one for the bytes.
    if (RegQueryValueExA(key.Get(), name_.c_str(), nullptr, &type_, nullptr, &size) ==
        ERROR_SUCCESS) {
        bytes_.resize(size);
        existed_ = RegQueryValueExA(key.Get(), name_.c_str(), nullptr, &type_,
                                    reinterpret_cast<BYTE*>(&bytes_[0]), &size) == ERROR_SUCCESS;
        bytes_.resize(size);
    }
}

SavedValue::~SavedValue() {
    ScopedKey key;
    // Creates the key rather than opening it, so the value comes back even if the row deleted the
    // whole key.
    if (RegCreateKeyExA(hive_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(),
                        nullptr) != ERROR_SUCCESS) {
        // A destructor can't return an error, so the failure is printed.
        std::printf("warning: cannot restore %s\\%s\n", path_.c_str(), name_.c_str());
        return;
    }
    if (existed_) {
        RegSetValueExA(key.Get(), name_.c_str(), 0, type_,
                       reinterpret_cast<const BYTE*>(bytes_.data()),
                       static_cast<DWORD>(bytes_.size()));
    } else {
        RegDeleteValueA(key.Get(), name_.c_str());
    }
}

namespace {

constexpr char kNtCurrentVersion[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kControlWindows[] = "System\\CurrentControlSet\\Control\\Windows";

}  // namespace

RegistryVersion::RegistryVersion()
    : major_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentMajorVersionNumber"),
      minor_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentMinorVersionNumber"),
      version_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion"),
      build_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentBuildNumber"),
      csd_(HKEY_LOCAL_MACHINE, kControlWindows, "CSDVersion") {}

bool RegistryVersion::Set(const char* version, const char* build, DWORD csdVersion,
                          std::string* error) {
    {
        ScopedKey key;
        // Opened, not created: if this fails, Set returns before it has changed any value.
        const LONG result =
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNtCurrentVersion, 0, KEY_ALL_ACCESS, key.Receive());
        if (result != ERROR_SUCCESS) {
            *error = "cannot open the NT version key: " + ResultText(result);
            return false;
        }
        // The results go unread because a value that is already missing is just what is wanted.
        RegDeleteValueA(key.Get(), "CurrentMajorVersionNumber");
        RegDeleteValueA(key.Get(), "CurrentMinorVersionNumber");
    }
    // A failure from here on leaves some values changed; the saved copies undo that on
    // destruction.
    if (!SetStringValue(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion", version, error) ||
        !SetStringValue(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentBuildNumber", build,
                        error)) {
        return false;
    }
    // REG_DWORD data is the number's four bytes, little end first, so 0x200 is written as 00 02 00
    // 00.
    return SetValue(HKEY_LOCAL_MACHINE, kControlWindows, "CSDVersion", REG_DWORD,
                    std::string(reinterpret_cast<const char*>(&csdVersion), sizeof csdVersion),
                    error);
}

std::string AppDefaultsKey(const std::string& program) {
    return "Software\\Wine\\AppDefaults\\" + program;
}

}  // namespace harness
