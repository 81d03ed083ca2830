// What the Windows test programs run under Wine (tests/wine, tests/sdk, tests/nsis, tests/inno,
// tests/msi) share: their main and its groups, the report they print, paths and command lines,
// the Firefox keys and the product key, child processes, the temporary folder, folders and files,
// and Firefox's files under the user's application-data folder.
//
// Every program prints a line a row, "ok    [n] name" or "FAIL  [n] name: why", "note  ..."
// lines between them, and last "N passed, M failed". It exits 1 when a row failed or none
// passed, 2 on a usage error. The registry helpers write the prefix the program runs in: run the
// programs only in a throwaway prefix (run-in-prefix.sh makes one).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

// ---------------------------------------------------------------------------------------------
// Reporting

std::string Format(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

class Report {
public:
    // Standard output becomes unbuffered, so the report's lines stay in order with a child's
    // when either of them crashes.
    Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Every row starts here; Pass and Fail print the number of the row last started.
    void NextRow() { ++row_; }
    int Row() const { return row_; }
    int Passed() const { return passed_; }
    int Failed() const { return failed_; }

    void Pass(const std::string& name);
    void Fail(const std::string& name, const std::string& why);
    void Note(const std::string& text);

    // For a run that cannot go on with its rows: a failure without a row number, then Finish.
    // Finish after Stop prints nothing more.
    int Stop(const std::string& why);
    // Prints "N passed, M failed" and returns the exit status.
    int Finish() const;

private:
    int passed_ = 0;
    int failed_ = 0;
    int row_ = 0;
    bool stopped_ = false;
};

// Prints `usage` on standard error and returns the exit status of a usage error.
int UsageError(const char* usage);

// ---------------------------------------------------------------------------------------------
// Test programs
//
// Every test program is a table of groups; the harness's main (test_main.cpp) picks the group
// that the command line names, checks its arguments, runs it and returns Finish()'s status.

struct Group {
    // The word that names the group on the command line; "" for a program of one group, which
    // takes its arguments straight after the program's name.
    const char* name;
    // Its arguments as the usage text shows them, e.g. "DLL CHECKER_EXE"; "[CALLS]" is one that
    // may be left out.
    const char* arguments;
    // Runs the rows, given the arguments with Unix paths turned into Windows ones (ToWindowsPath).
    std::function<void(Report&, const std::vector<std::string>&)> run;
};

struct TestProgram {
    const char* name;  // as the usage text shows it
    std::vector<Group> groups;
};

// Defined by each test program.
const TestProgram& ThisTestProgram();

// The harness's main: exit status 2 with the usage on standard error when no group fits.
int RunTestProgram(const TestProgram& program, int argc, char** argv);

// ---------------------------------------------------------------------------------------------
// Text

// "/work/x/y.dll" -> "Z:\work\x\y.dll": Wine maps the host's root to drive Z:.
std::string ToWindowsPath(const char* path);

std::string Quote(const std::string& argument);

// Several lines as "a | b | c", for one line of the report.
std::string OneLine(const std::string& text);

// Quoted, with line ends shown; a crash report from Wine is cut to its first lines.
std::string Visible(std::string text);

std::string ResultText(LONG result);

// ---------------------------------------------------------------------------------------------
// Registry

constexpr char kFirefoxKey[] = "Software\\Mozilla\\Mozilla Firefox";
constexpr char kFirefoxValue[] = "CurrentVersion";

// Deletes `path` and everything below it; a key that isn't there is fine.
bool DeleteKeyTree(HKEY hive, const std::string& path, std::string* error);

// Makes the key if it isn't there and writes the value with exactly `type` and `bytes`.
bool SetValue(HKEY hive, const std::string& path, const char* name, DWORD type,
              const std::string& bytes, std::string* error);

bool SetStringValue(HKEY hive, const std::string& path, const char* name, const char* text,
                    std::string* error);

// No Firefox key in either hive.
bool ClearFirefox(std::string* error);

// Firefox registered in the machine hive alone, with `version` as a REG_SZ; null: no Firefox.
bool MakeMachineFirefox(const char* version, std::string* error);

// The product's own sign of an installed extension: "id" under this key in the machine hive.
constexpr char kProductKey[] = "Software\\Quenlow\\Ostrell";
constexpr char kProductValue[] = "id";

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

// ---------------------------------------------------------------------------------------------
// Child processes

struct ProcessOutcome {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;    // standard output
    std::string err;    // standard error
    std::string error;  // why it didn't start

    // For checks that don't mind which of the two a text is on.
    std::string Printed() const { return out + err; }
};

std::string ReadWhole(HANDLE file);

// CreateProcessA on a copy of `commandLine`, since it may write to the text it is given. False,
// with `error` set, when the program could not be started.
bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  PROCESS_INFORMATION* process, std::string* error);

// Runs `commandLine` with no input and waits for it to end.
ProcessOutcome RunProcess(const std::string& commandLine);

// One row's run on a machine with Firefox `firefox` in the machine hive (null: none): sets that
// up, runs `commandLine`, and removes the keys again. False, with the row failed, when any of
// that went wrong; the caller judges the outcome otherwise.
bool RunWithMachineFirefox(Report& report, const std::string& name, const char* firefox,
                           const std::string& commandLine, ProcessOutcome* outcome);

// ---------------------------------------------------------------------------------------------
// Files

// The temporary folder, with its closing backslash.
std::string TempDirectory();

// A folder `name` in the temporary folder, made if it isn't there yet.
std::string MakeTempFolder(const std::string& name);

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name,
              std::string* error);

// Writes exactly `bytes` to `path`, replacing what was there; missing folders on the way are made.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

// Deletes `path`, a file or a folder with everything in it; a path that isn't there is fine.
bool DeleteTree(const std::string& path, std::string* error);

// Every folder of an absolute path that isn't there yet.
bool MakeFolders(const std::string& path, std::string* error);

// The names in a folder, without "." and ".."; none when it isn't there.
std::vector<std::string> FolderEntries(const std::string& path);

bool Exists(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string* text);

// ---------------------------------------------------------------------------------------------
// Firefox's files for the current user

// The identifier Firefox lists the extension under in a profile's extensions.cache.
constexpr char kExtensionId[] = "{5e0d7b42-91fa-4c38-b6e2-0a4f93d1c7b5}";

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

// The machines the soak and the benchmarks run on. Typical: Firefox 2.0 in the machine hive, no
// product key, DefaultProfilesIni() and a cache without the identifier (flags 0x01). Every probe
// to its end: Firefox 2.0 in the user's hive only, a product key whose "id" is empty, twenty
// profile sections with Profile19 the default, and `cache` as that profile's extensions.cache.
bool MakeTypicalMachine(std::string* error);
bool MakeEveryProbeMachine(const std::string& cache, std::string* error);

}  // namespace harness
