// The package API of Windows 8 and later, as the tests stand it in: Wine has none, so a module
// loaded into this process is given a GetProcAddress (its import entry for KERNEL32's, pointed
// here while a StandIn lives) that answers for "GetPackagesByPackageFamily" with a function of
// this file, which answers from the packages a row gives, and forwards every other name to the
// real GetProcAddress. The module's file opens and profile reads are recorded on the way, so a
// row can say which files it looked in and how often.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import_table.h"

namespace wine_tests {

// The packages of the Store Firefox's family as the stand-in answers for them.
struct Packages {
    // False: GetProcAddress finds no such function, as on Windows 7 and earlier.
    bool present = true;
    // Non-zero: the call that asks for the sizes (the first), or every call after it, fails with
    // this error.
    LONG firstFails = 0;
    LONG laterFails = 0;
    // The full names installed.
    std::vector<std::wstring> names;
    // After each call that answered ERROR_INSUFFICIENT_BUFFER, this many times, the list grows
    // by `added` (another user installed one meanwhile).
    int growths = 0;
    std::wstring added;
    // The names as the filled call hands them back: kOutside points the name at `which` to a
    // copy of it outside the buffer; kUnterminated gives the last name no terminator, the
    // buffer ending right after its last character.
    enum class Damage { kNone, kOutside, kUnterminated } damage = Damage::kNone;
    size_t which = 0;
};

// One call of the stand-in's function, as the module made it.
struct PackageCall {
    std::wstring family;  // "(null)" for a null pointer
    uint32_t countIn = 0;
    uint32_t lengthIn = 0;
    bool arrays = false;  // both the names' array and the buffer given
    LONG result = 0;
    uint32_t countOut = 0;
    uint32_t lengthOut = 0;
};

// A file the module opened (CreateFileA or CreateFileW) or read as a profile list
// (GetPrivateProfileIntA or GetPrivateProfileStringA), by its path in the ANSI code page.
struct FileUse {
    enum Kind { kOpen, kProfileRead } kind;
    std::string path;
};

// What the stand-in saw during its life.
struct PackageTrail {
    int lookups = 0;             // GetProcAddress asked for GetPackagesByPackageFamily
    bool lookupInKernel = true;  // ...each time of the module KERNEL32 is
    std::vector<PackageCall> calls;
    std::vector<FileUse> files;
    std::string protocol;  // the first call made against the protocol, said; empty: none
};

// While it lives, `module`'s GetProcAddress, CreateFileA, CreateFileW, GetPrivateProfileIntA and
// GetPrivateProfileStringA go through the stand-in, which answers as `packages` says. One lives
// at a time. Patched() is false, with the reason in Error(), when an entry can't be pointed here.
class StandIn {
public:
    StandIn(HMODULE module, const Packages& packages);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool Patched() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const PackageTrail& Trail() const;

private:
    std::vector<std::unique_ptr<harness::ImportPatch>> patches_;
    std::string error_;
    bool owner_ = false;
};

// The full name of the Store Firefox of `version` ("146.0.1.0") for x64, as Windows lists it.
std::wstring StoreFirefox(const std::wstring& version);

}  // namespace wine_tests
