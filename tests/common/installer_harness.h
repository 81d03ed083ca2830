// What the tests of real installers share (tests/nsis, tests/inno, tests/msi): the machine state
// a row runs an installer on, one run with a temporary folder of its own, the result file that
// the example installers write ("key=value" lines: return, flags, decision, ...) and the
// judgement of what an installer decided and left behind. Each installer's test keeps its own
// table of rows, a machine and what that installer must make of it, since the installers differ
// in what they do with one answer.
//
// Like harness.h, this writes the machine and user hives of the prefix it runs in.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace harness {

// ---------------------------------------------------------------------------------------------
// Machine states

// The current user's default Firefox profile: none (no profiles.ini either), or
// DefaultProfilesIni() with an extensions.cache without or with the extension's identifier.
enum class ProfileCache { kNone, kWithout, kWith };

// A Windows version that no Wine version name gives, made through the registry (RegistryVersion).
struct RegistryWindows {
    const char* name;
    const char* version;  // CurrentVersion
    const char* build;    // CurrentBuildNumber
    DWORD csdVersion;     // the service pack, 0x100 a pack
};

constexpr RegistryWindows kWindows2000Sp2 = {"Windows 2000 SP2", "5.0", "2195", 0x200};
constexpr RegistryWindows kWindows2000Sp3 = {"Windows 2000 SP3", "5.0", "2195", 0x300};

struct Machine {
    const char* firefox = nullptr;  // the machine hive's CurrentVersion; null: no Firefox key
    bool productKey = false;        // "id" under the product key in the machine hive holds a text
    ProfileCache cache = ProfileCache::kNone;
    // Wine's "Version" for the installer's program alone (AppDefaults), e.g. "nt40"; null: none.
    const char* wineVersion = nullptr;
    // The machine's version through the registry, for every program started; null: Wine's own.
    const RegistryWindows* registryWindows = nullptr;
};

// Clears every trace of an earlier machine, makes `machine` for the installer `program` (its file
// name, for its Wine settings), calls `run`, and clears the machine again, the registry's version
// values put back. False when making or clearing failed; `error` then starts with "setting up: "
// or "cleaning up: ", and `run` was not called when setting up failed.
bool OnMachine(const Machine& machine, const std::string& program, const std::function<void()>& run,
               std::string* error);

// ---------------------------------------------------------------------------------------------
// Running an installer

struct InstallerRun {
    bool started = false;
    bool finished = false;
    DWORD exitCode = 0;
    std::string error;
};

// Runs `commandLine` with TEMP and TMP set to `temp`, and waits for it to end, at most
// `timeoutMs`; a program still running then is killed and the run failed.
InstallerRun RunInstaller(const std::string& commandLine, const std::string& temp, DWORD timeoutMs);

// ---------------------------------------------------------------------------------------------
// What an installer wrote and left

// The lines of a text, without their LF or CRLF ends.
std::vector<std::string> Lines(const std::string& text);

// "[a,b,c]"
std::string Join(const std::vector<std::string>& items);

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

// An example installer's result file: "key=value" lines, in their order.
struct InstallerResult {
    bool found = false;
    std::string text;
    std::vector<std::pair<std::string, std::string>> lines;

    // Every value of `key`, so a doubled line shows.
    std::vector<std::string> Values(const std::string& key) const;
};

InstallerResult ReadInstallerResult(const std::string& path);

// What an installer must have written and done on one machine.
struct Expected {
    const char* result;  // the "return=" line; "error" when the module could not be called
    const char* flags;   // the "flags=" line; null: there must be none
    std::vector<const char*> decisions;
    bool installed;
};

// Why the result file does not say what `expected` says; empty when it does. One "return=",
// at most one "flags=", and the "decision=" lines exactly, in their order.
std::string JudgeResult(const Expected& expected, const InstallerResult& result);

// Why the installer's traces don't match `installed`; empty when they do: `installedFile` below
// `app` when installed, no `app` folder at all otherwise, and nothing left in `temp` either way
// (an installer removes its temporary folder when it ends, unless something still holds it: a
// DLL left loaded, a file kept open).
std::string JudgeTraces(bool installed, const std::string& app, const std::string& installedFile,
                        const std::string& temp);

}  // namespace harness
