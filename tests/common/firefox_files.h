// Firefox's files under the current user's application-data folder.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "contract.h"

namespace harness {

// The identifier Firefox lists the extension under in a profile's extensions.cache.
inline constexpr const auto& kExtensionId = contract::kExtensionId;

// SHGetFolderPathA(CSIDL_APPDATA), as the shell gives it; empty when the call fails.
std::string ApplicationDataFolder();

// "<application data>\Mozilla" and "<application data>\Mozilla\Firefox"; empty when the shell
// has no application-data folder.
std::string MozillaFolder();
std::string FirefoxDataFolder();

// profiles.ini as Firefox writes it for a user with one profile, Profiles/k3x9p2qa.default,
// which is the default; and where that profile's extensions.cache lies below FirefoxDataFolder().
std::string DefaultProfilesIni();
constexpr char kDefaultProfileCache[] = "Profiles\\k3x9p2qa.default\\extensions.cache";

// An extensions.cache in Firefox's form, one tab-separated line an extension, each line ended by
// `lineEnd`: a few extensions of Firefox's own, with the Ostrell extension among them or not.
std::string ExtensionCache(bool withOstrell, const char* lineEnd = "\n");

// The user's Firefox files: DefaultProfilesIni() and `cache` as the default profile's
// extensions.cache.
bool WriteDefaultProfile(const std::string& cache, std::string* error);

// No Firefox folder below the application-data folder, and no Mozilla folder when nothing else
// is in it.
bool ClearFirefoxFiles(std::string* error);

// Exactly `size` bytes of ExtensionCache(false)'s lines, repeated and cut where the size ends.
std::string ExtensionCacheOfSize(size_t size);

// No Firefox key in either hive, no product key, no Firefox files.
bool ClearBrowserState(std::string* error);

}  // namespace harness
