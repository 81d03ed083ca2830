// What the tests of real installers share (tests/nsis, tests/inno, tests/msi, and
// tests/sdk/upgrade_tests.cpp): the machine state a row runs an installer on, the row's own
// folder, one run with a temporary folder of its own, the result file that the example
// installers write ("key=value" lines: return, flags, decision, ...) and the judgement of what an
// installer decided and left behind. How each kind of installer is run and judged is written
// once beside it (nsis_runner.h, inno_runner.h, msi_runner.h); each installer's test keeps its
// own table of rows, a machine and what that installer must make of it, since the installers
// differ in what they do with one answer.
//
// Like harness.h, this writes the machine and user hives of the prefix it runs in.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "firefox_files.h"
#include "processes.h"
#include "registry.h"
#include "report.h"
#include "text.h"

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

constexpr RegistryWindows kWindows2000Sp2 = {
    .name = "Windows 2000 SP2", .version = "5.0", .build = "2195", .csdVersion = 0x200};
constexpr RegistryWindows kWindows2000Sp3 = {
    .name = "Windows 2000 SP3", .version = "5.0", .build = "2195", .csdVersion = 0x300};

struct Machine {
    const char* firefox = nullptr;  // the machine hive's CurrentVersion; null: no Firefox key
    bool productKey = false;        // "id" under the product key in the machine hive holds a text
    ProfileCache cache = ProfileCache::kNone;
    // Wine's "Version" for the installer's program alone (AppDefaults), e.g. "nt40"; null: none.
    const char* wineVersion = nullptr;
    // The machine's version through the registry, for every program started; null: Wine's own.
    const RegistryWindows* registryWindows = nullptr;

    // A table writes a machine as changes to a named one: kFirefox10.ProductKey().
    constexpr Machine Firefox(const char* version) const {
        Machine changed = *this;
        changed.firefox = version;
        return changed;
    }
    constexpr Machine ProductKey() const {
        Machine changed = *this;
        changed.productKey = true;
        return changed;
    }
    constexpr Machine Cache(ProfileCache profile) const {
        Machine changed = *this;
        changed.cache = profile;
        return changed;
    }
    constexpr Machine WineVersion(const char* name) const {
        Machine changed = *this;
        changed.wineVersion = name;
        return changed;
    }
    constexpr Machine Windows(const RegistryWindows& windows) const {
        Machine changed = *this;
        changed.registryWindows = &windows;
        return changed;
    }
};

// The machines most rows start from.
constexpr Machine kNoFirefox = {};
constexpr Machine kFirefox10 = kNoFirefox.Firefox("1.0");
constexpr Machine kFirefox20 = kNoFirefox.Firefox("2.0");

// Clears every trace of an earlier machine, makes `machine` for the installer `program` (its file
// name, for its Wine settings), calls `run`, and clears the machine again, the registry's version
// values put back. False when making or clearing failed; `error` then starts with "setting up: "
// or "cleaning up: ", and `run` was not called when setting up failed.
bool OnMachine(const Machine& machine, const std::string& program, const std::function<void()>& run,
               std::string* error);

// ---------------------------------------------------------------------------------------------
// A row's folder

// The folder one row runs in, ROW, with the installer's TEMP below it: made empty by Make and
// deleted with everything in it when the owner goes, so no row sees what an earlier one left.
class RowFolder {
public:
    // ROW is `path`; TEMP is ROW\`temp`, which may be several folders deep.
    explicit RowFolder(std::string path, const std::string& temp = "temp");
    ~RowFolder();
    RowFolder(const RowFolder&) = delete;
    RowFolder& operator=(const RowFolder&) = delete;

    // Deletes what is in ROW and makes TEMP; false, with `error` set, when that can't be done.
    bool Make(std::string* error) const;

    const std::string& Path() const { return path_; }
    const std::string& Temp() const { return temp_; }
    // ROW\name
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
    std::string temp_;
};

// One row: `folder` made afresh, `machine` made for the program `program` (OnMachine), and
// there `run`, which runs the installer and answers why the row failed. Answers that, or why
// the folder or the machine could not be made or cleared; empty when the row passed.
std::string RunOnFreshMachine(const Machine& machine, const std::string& program,
                              const RowFolder& folder, const std::function<std::string()>& run);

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

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An example installer's result file: "key=value" lines, in their order.
struct InstallerResult {
    bool found = false;
    std::string text;
    std::vector<std::pair<std::string, std::string>> lines;

    // Every value of `key`, so a doubled line shows.
    std::vector<std::string> Values(const std::string& key) const;
};

InstallerResult ReadInstallerResult(const std::string& path);

// The decisions the example installers of today's SDK write ("decision=" lines; in Setup's log,
// "Ostrell: decision D"), named for the tables.
constexpr char kInstalled[] = "installed";
constexpr char kWarned[] = "warned-too-old";
constexpr char kLeftOut[] = "left-out-extension";
constexpr char kRefusedOld[] = "refused-too-old";
constexpr char kRefusedSystem[] = "refused-unsupported";
constexpr char kCheckFailed[] = "check-failed";

// What an installer must have written and done on one machine.
struct Expected {
    const char* result;  // the "return=" line; "error" when the module could not be called
    const char* flags;   // the "flags=" line; null: there must be none
    std::vector<const char*> decisions;
    bool installed;

    bool Decides(const char* decision) const;
};

// Why the result file does not say what `expected` says; empty when it does. One "return=",
// at most one "flags=", and the "decision=" lines exactly, in their order.
std::string JudgeResult(const Expected& expected, const InstallerResult& result);

// Why the result file's `key` line ("pluginsdir", "tempdir": where the installer put the module
// it called) is not one folder below `temp`; empty when it is. Without this a row could pass on
// a temporary folder the installer never used.
std::string JudgeModuleFolder(const InstallerResult& result, const char* key,
                              const std::string& temp);

std::string JudgeExitCode(DWORD exitCode, DWORD expected);

// The files an example installer puts in its install folder: `always` when it installs, and
// `extension`, the extension's part, unless it decides "left-out-extension" (null: it has no
// such part).
struct InstalledFiles {
    const char* always;
    const char* extension;
};

// Why what the installer left doesn't match `expected`; empty when it does: when it installed,
// the files (InstalledFiles) in ROW\app, else no ROW\app at all, and nothing left in TEMP
// either way (an installer removes its temporary folder when it ends, unless something still
// holds it: a DLL left loaded, a file kept open).
std::string JudgeTraces(const Expected& expected, const InstalledFiles& files,
                        const RowFolder& folder);

}  // namespace harness
