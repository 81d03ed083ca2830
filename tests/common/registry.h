// The registry of the prefix a test program runs in: the Firefox and product keys as an installer
// writes them, and values saved and put back.
#pragma once

#include <windows.h>

#include <string>

#include "contract.h"

namespace harness {

inline constexpr const auto& kFirefoxKey = contract::kBrowserKey;
inline constexpr const auto& kFirefoxValue = contract::kVersionValue;
// Firefox ESR's key, with the same value, in the same places.
inline constexpr const auto& kFirefoxEsrKey = contract::kBrowserEsrKey;

// Deletes `path` and everything below it; a key that isn't there is fine.
bool DeleteKeyTree(HKEY hive, const std::string& path, std::string* error);

// Makes the key if it isn't there and writes the value with exactly `type` and `bytes`.
bool SetValue(HKEY hive, const std::string& path, const char* name, DWORD type,
              const std::string& bytes, std::string* error);

bool SetStringValue(HKEY hive, const std::string& path, const char* name, const char* text,
                    std::string* error);

// No Firefox key and no Firefox ESR key in either hive.
bool ClearFirefox(std::string* error);

// Firefox registered in the machine hive alone, with `version` as a REG_SZ; null: no Firefox.
bool MakeMachineFirefox(const char* version, std::string* error);

// The product's own sign of an installed extension: "id" under this key in the machine hive.
inline constexpr const auto& kProductKey = contract::kProductKey;
inline constexpr const auto& kProductValue = contract::kProductIdValue;

// The product key as an installer writes it: "id" as a REG_SZ in `hive`.
bool SetProductId(HKEY hive, const char* text, std::string* error);

// No "Software\Quenlow" in either hive.
bool ClearProduct(std::string* error);

// Remembers one registry value (or that it was missing) and puts it back when destroyed, so a
// row that bends a system setting leaves the prefix as it found it for the rows after it.
class SavedValue {
public:
    SavedValue(HKEY hive, std::string path, std::string name);
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;
    ~SavedValue();

private:
    HKEY hive_;
    std::string path_;
    std::string name_;
    bool existed_ = false;
    DWORD type_ = REG_NONE;
    std::string bytes_;
};

// The Windows version Wine reports to programs started while no program's or prefix-wide
// "Version" is set, made in the machine's registry: `version` ("5.0") as CurrentVersion,
// `build` ("2195") as CurrentBuildNumber, and `csdVersion` (0x200: service pack 2) as
// CSDVersion; the numeric version values that would override them are removed. Destroying it
// puts every value back as it was.
class RegistryVersion {
public:
    RegistryVersion();
    bool Set(const char* version, const char* build, DWORD csdVersion, std::string* error);

private:
    SavedValue major_, minor_, version_, build_, csd_;
};

// Wine's settings for one program alone (HKCU), by the program's file name: "Version" there is
// the Windows version that program sees.
std::string AppDefaultsKey(const std::string& program);

}  // namespace harness
