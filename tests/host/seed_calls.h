// The calls the export has always made, in their order, before anything it asks about the
// Firefox of today (the ESR key, the legacy default profile's IsRelative, extensions.json, the
// xpi, the installations' profiles): on every machine the module's calls begin with exactly
// these. Built from the rows of Firefox's own key and of the product key in registry_reads.h,
// and from what the machine's shell and files answer; heap allocations are taken to succeed.
// Each names its function and what it is about (the file, the section and key, the value, the
// module); a test compares them with the start of standin::Calls() through standin::Mismatch.
#pragma once

#include <vector>

#include "expected_reads.h"
#include "standin.h"

namespace seed_calls {

using standin::Call;

// ProbeBrowserRegistration: the rows of Firefox's own key, up to the first that answers.
std::vector<Call> OfTheRegistration(const standin::Machine& machine, bool userHiveOnly = false);

// The legacy default profile's lookup (FindProfileList, FindLegacyDefault, JoinToBrowserDataDir),
// which IsExtensionInstalled makes after the product key, and ResolveDefaultProfile, which only
// default_profile_test.cpp calls, makes alike: the shell's folder (GetSystemDirectoryA,
// LoadLibraryA of the system's shell32, GetProcAddress, SHGetFolderPathA, FreeLibrary), the
// "Default" of Profile0 up to the first non-zero one (of at most Profile19), and the chosen
// section's "Path".
std::vector<Call> OfTheDefaultProfile(const standin::Machine& machine);

// IsExtensionInstalled: the product key's rows; unless they answer, the default profile and,
// where its Path is not empty, its extensions.cache (CreateFileA; GetFileSize when it opened;
// ReadFile when its size is 1 to 262,143 bytes; CloseHandle).
std::vector<Call> OfTheExtension(const standin::Machine& machine);

// The export: GetVersionExA, the registration, and the extension when Firefox's own key answered.
std::vector<Call> OfTheExport(const standin::Machine& machine);

}  // namespace seed_calls
