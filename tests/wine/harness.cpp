/*
 * Implements the support layer for test programs that run under Wine. RunTestProgram matches the
 * command line to a group, runs it with a fresh Report and turns the counts into an exit status.
 * The registry and file helpers put the machine into a known state, child processes then run
 * against it, and their output comes back as a ProcessOutcome. Failures travel as false plus a
 * message in the caller's error string, so steps chain with && and stop at the first that fails.
 * The state they act on is the real registry and the user's real folders, so setup normally clears
 * before it writes.
 */
#include "harness.h"

#include <shlobj.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace harness {

// ---------------------------------------------------------------------------------------------
// Reporting

std::string Format(const char* format, ...) {
    // The text is formatted twice: a first pass with no buffer measures it, a second writes it.
    // The first pass uses up args, so the second needs its own copy, taken beforehand.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One extra byte makes room for the terminator that vsnprintf writes; the second resize
        // drops it again. For "abc" the string goes to 4 bytes and back to 3. A negative length,
        // meaning a formatting error, leaves the text empty.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

Report::Report() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

// Counts a result, not a row: the row number moves only in NextRow, so two calls in one row add
// two to the total and print the same number.
void Report::Pass(const std::string& name) {
    ++passed_;
    std::printf("ok    [%d] %s\n", row_, name.c_str());
}

void Report::Fail(const std::string& name, const std::string& why) {
    ++failed_;
    std::printf("FAIL  [%d] %s: %s\n", row_, name.c_str(), why.c_str());
}

void Report::Note(const std::string& text) { std::printf("note  %s\n", text.c_str()); }

int Report::Stop(const std::string& why) {
    ++failed_;
    std::printf("FAIL  %s\n", why.c_str());
    const int status = Finish();
    // Set after Finish has run, because Finish returns early once this is true and the totals
    // would not be printed.
    stopped_ = true;
    return status;
}

int Report::Finish() const {
    if (stopped_) return 1;
    std::printf("%d passed, %d failed\n", passed_, failed_);
    // A run in which nothing passed counts as failed, so a group that skips its rows by mistake
    // doesn't look like a success.
    return failed_ == 0 && passed_ > 0 ? 0 : 1;
}

int UsageError(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

namespace {

// How many arguments `arguments` shows, and how many of them may be left out.
void CountArguments(const char* arguments, size_t* shown, size_t* optional) {
    *shown = 0;
    *optional = 0;
    // A word starts at the first non-space character after a space or at the beginning, and is
    // optional when that character is '['. "DLL CHECKER_EXE [CALLS]" gives 3 shown and 1 optional.
    // A space inside brackets would start another word, one that counts as required.
    bool inWord = false;
    for (const char* c = arguments; *c != '\0'; ++c) {
        if (*c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++*shown;
            if (*c == '[') ++*optional;
        }
    }
}

}  // namespace

// Tries the groups in table order. A group with an empty name fits whatever the command line says,
// so groups listed after it are not reached.
int RunTestProgram(const TestProgram& program, int argc, char** argv) {
    for (const Group& group : program.groups) {
        const bool named = group.name[0] != '\0';
        // Index of the group's first own argument: argv[1] holds the group's name when it has one,
        // otherwise it is already an argument.
        const int first = named ? 2 : 1;
        if (named && (argc < 2 || std::strcmp(argv[1], group.name) != 0)) continue;
        size_t shown = 0, optional = 0;
        CountArguments(group.arguments, &shown, &optional);
        const size_t given = argc > first ? static_cast<size_t>(argc - first) : 0;
        // With 3 shown and 1 optional, 2 or 3 arguments are accepted: 2 + 1 is not below 3, but 1
        // + 1 is. The sum avoids subtracting unsigned values. A wrong count ends the search and
        // leads to the usage text.
        if (given > shown || given + optional < shown) break;
        std::vector<std::string> arguments;
        // Any argument that starts with '/' is rewritten, whether or not it is meant as a path, so
        // a group can't receive a switch such as "/S" unchanged.
        for (int i = first; i < argc; ++i) arguments.push_back(ToWindowsPath(argv[i]));
        Report report;
        group.run(report, arguments);
        // If the group called Stop, this prints nothing more and returns 1, so a group need not
        // pass its own status back.
        return report.Finish();
    }
    std::string usage;
    for (const Group& group : program.groups) {
        // The seven spaces are as wide as "usage: ", which lines up the program name on the
        // following lines.
        usage += usage.empty() ? "usage: " : "       ";
        usage += program.name;
        if (group.name[0] != '\0') usage += std::string(" ") + group.name;
        if (group.arguments[0] != '\0') usage += std::string(" ") + group.arguments;
        usage += "\n";
    }
    return UsageError(usage.c_str());
}

// ---------------------------------------------------------------------------------------------
// Text

std::string ToWindowsPath(const char* path) {
    std::string result = path;
    // Only a leading '/' triggers the change. Relative paths and paths that already have a drive
    // letter come back untouched, forward slashes included.
    if (!result.empty() && result[0] == '/') {
        result.insert(0, "Z:");
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
    }
    return result;
}

// Nothing inside is escaped, so the argument must not contain a quote or end in a backslash, which
// the usual argument parsing would read as escaping the closing quote.
std::string Quote(const std::string& argument) { return "\"" + argument + "\""; }

// Carriage returns are dropped, so "a\r\nb" and "a\nb" both become "a | b". A final line end
// leaves a trailing " | ".
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += " | ";
        } else if (c != '\r') {
            line += c;
        }
    }
    return line;
}

std::string Visible(std::string text) {
    constexpr size_t kMost = 600;
    // The limit applies to the raw text before line ends are spelled out, so the result can be
    // longer than 600 characters. Dots after the closing quote tell a cut text from one that
    // really ends there.
    const bool cut = text.size() > kMost;
    if (cut) text.resize(kMost);
    std::string result;
    for (char c : text) {
        if (c == '\r') {
            result += "\\r";
        } else if (c == '\n') {
            result += "\\n";
        } else {
            result += c;
        }
    }
    return "\"" + result + (cut ? "\"..." : "\"");
}

std::string ResultText(LONG result) { return Format("error %ld", result); }

// ---------------------------------------------------------------------------------------------
// Registry

bool DeleteKeyTree(HKEY hive, const std::string& path, std::string* error) {
    LONG result = RegDeleteTreeA(hive, path.c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        *error = Format("cannot delete %s: %s", path.c_str(), ResultText(result).c_str());
        return false;
    }
    HKEY key;
    // Success is checked by looking for the key again rather than by trusting the delete call's
    // result alone. A leftover key would quietly change what later rows test.
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        *error = path + " is still there after deleting it";
        return false;
    }
    return true;
}

bool SetValue(HKEY hive, const std::string& path, const char* name, DWORD type,
              const std::string& bytes, std::string* error) {
    HKEY key;
    LONG result =
        RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        // The bytes go in as they are. For a string type the caller must include the terminating
        // null, as SetStringValue does.
        result = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
        // The key is closed whether or not the write worked; result still holds the write's status
        // for the report below.
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        *error = Format("cannot write %s\\%s: %s", path.c_str(), name, ResultText(result).c_str());
    }
    return result == ERROR_SUCCESS;
}

bool SetStringValue(HKEY hive, const std::string& path, const char* name, const char* text,
                    std::string* error) {
    // The length includes the terminator, so "2.0" is stored as 4 bytes.
    return SetValue(hive, path, name, REG_SZ, std::string(text, std::strlen(text) + 1), error);
}

bool ClearFirefox(std::string* error) {
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, kFirefoxKey, error) &&
           DeleteKeyTree(HKEY_CURRENT_USER, kFirefoxKey, error);
}

// Both hives are cleared first, so a version left in the user's hive can't stand in for the
// machine's. A null version ends the work after the clearing.
bool MakeMachineFirefox(const char* version, std::string* error) {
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

// Takes the snapshot at construction, so the object must exist before the value is changed. If the
// key can't be opened or the value isn't there, existed_ stays false and the destructor deletes
// the value instead of writing it.
SavedValue::SavedValue(HKEY hive, std::string path, std::string name)
    : hive_(hive), path_(std::move(path)), name_(std::move(name)) {
    HKEY key;
    if (RegOpenKeyExA(hive_, path_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    // The first query has no buffer and only asks for the size; the second fetches the data. The
    // type is kept too, so a DWORD goes back as a DWORD and not as text.
    if (RegQueryValueExA(key, name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
        bytes_.resize(size);
        existed_ = RegQueryValueExA(key, name_.c_str(), nullptr, &type_,
                                    reinterpret_cast<BYTE*>(&bytes_[0]), &size) == ERROR_SUCCESS;
        bytes_.resize(size);
    }
    RegCloseKey(key);
}

SavedValue::~SavedValue() {
    HKEY key;
    // Creates the key rather than just opening it, so the value can be put back even if the key
    // was deleted in the meantime.
    if (RegCreateKeyExA(hive_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        // A destructor has no caller to hand an error to, so the failure is printed among the
        // report's lines and doesn't count as a failed row.
        std::printf("warning: cannot restore %s\\%s\n", path_.c_str(), name_.c_str());
        return;
    }
    if (existed_) {
        RegSetValueExA(key, name_.c_str(), 0, type_, reinterpret_cast<const BYTE*>(bytes_.data()),
                       static_cast<DWORD>(bytes_.size()));
    } else {
        RegDeleteValueA(key, name_.c_str());
    }
    RegCloseKey(key);
}

namespace {

constexpr char kNtCurrentVersion[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kControlWindows[] = "System\\CurrentControlSet\\Control\\Windows";

}  // namespace

// Each member reads its value while being constructed, before Set can be called. If Set fails
// halfway, the values it did change are still restored on destruction.
RegistryVersion::RegistryVersion()
    : major_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentMajorVersionNumber"),
      minor_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentMinorVersionNumber"),
      version_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion"),
      build_(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentBuildNumber"),
      csd_(HKEY_LOCAL_MACHINE, kControlWindows, "CSDVersion") {}

bool RegistryVersion::Set(const char* version, const char* build, DWORD csdVersion,
                          std::string* error) {
    HKEY key;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNtCurrentVersion, 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS) {
        *error = "cannot open the NT version key: " + ResultText(result);
        return false;
    }
    // The results are ignored because either value may be missing already, which is the state
    // wanted here.
    RegDeleteValueA(key, "CurrentMajorVersionNumber");
    RegDeleteValueA(key, "CurrentMinorVersionNumber");
    RegCloseKey(key);
    if (!SetStringValue(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion", version,
                        error) ||
        !SetStringValue(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentBuildNumber", build,
                        error)) {
        return false;
    }
    // The DWORD is passed as its bytes in memory: 0x200 is stored as 00 02 00 00 on little-endian
    // Windows.
    return SetValue(HKEY_LOCAL_MACHINE, kControlWindows, "CSDVersion", REG_DWORD,
                    std::string(reinterpret_cast<const char*>(&csdVersion), sizeof csdVersion),
                    error);
}

std::string AppDefaultsKey(const std::string& program) {
    return "Software\\Wine\\AppDefaults\\" + program;
}

// ---------------------------------------------------------------------------------------------
// Child processes

std::string ReadWhole(HANDLE file) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // Serves pipes and files alike. A file ends with a successful read of 0 bytes; a pipe ends
    // with a failed read once the last write handle is closed. Appending by count keeps null bytes
    // in the text.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        text.append(buffer, got);
    }
    return text;
}

bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  PROCESS_INFORMATION* process, std::string* error) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // With no application name given, the program is taken from the start of the command line, so
    // a path with spaces must be quoted. On success the caller owns both handles in process and
    // must close them.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0,
                       nullptr, nullptr, startup, process)) {
        return true;
    }
    *error = Format("cannot start %s (error %lu)", commandLine.c_str(), GetLastError());
    return false;
}

ProcessOutcome RunProcess(const std::string& commandLine) {
    ProcessOutcome outcome;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        outcome.error = Format("CreatePipe failed (error %lu)", GetLastError());
        return outcome;
    }
    // The pipe's two ends were created inheritable, but the child needs just the write end. The
    // read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Standard error goes to a file, read once the child has ended: two pipes read one after
    // the other could each wait on the other.
    char errPath[MAX_PATH];
    // Passing 0 makes the call create a new, uniquely named file. The CreateFileA below reopens it
    // with an inheritable handle and has it deleted when the last handle closes.
    GetTempFileNameA(TempDirectory().c_str(), "err", 0, errPath);
    HANDLE errFile = CreateFileA(errPath, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // A child that reads its standard input gets end of file at once instead of waiting for
    // someone to type.
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, 0, nullptr);
    if (errFile == INVALID_HANDLE_VALUE) {
        outcome.error = Format("cannot make %s (error %lu)", errPath, GetLastError());
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        return outcome;
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = writeEnd;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process = {};
    outcome.started = StartProcess(commandLine, true, &startup, &process, &outcome.error);
    CloseHandle(writeEnd);  // so the read below ends when the child does
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);

    if (outcome.started) {
        // The output is drained before the wait. Waiting first could hang: a child that fills the
        // pipe blocks until someone reads, and so would never end. A process the child leaves
        // behind with the write end open keeps this read going too.
        outcome.out = ReadWhole(readEnd);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        // The child's inherited handle shares its file position with this one, so the position now
        // stands after the child's last write. Without the rewind the read would return nothing.
        SetFilePointer(errFile, 0, nullptr, FILE_BEGIN);
        outcome.err = ReadWhole(errFile);
    }
    CloseHandle(errFile);
    CloseHandle(readEnd);
    return outcome;
}

bool RunWithMachineFirefox(Report& report, const std::string& name, const char* firefox,
                           const std::string& commandLine, ProcessOutcome* outcome) {
    std::string error;
    if (!MakeMachineFirefox(firefox, &error)) {
        report.Fail(name, "setting up: " + error);
        return false;
    }
    *outcome = RunProcess(commandLine);
    // Cleaning up comes before the check that the child started, so a failed start doesn't leave
    // Firefox's keys for the next row.
    if (!ClearFirefox(&error)) {
        report.Fail(name, "cleaning up: " + error);
        return false;
    }
    if (!outcome->started) {
        report.Fail(name, outcome->error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files

std::string TempDirectory() {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    // When the buffer is too small, GetTempPathA returns the size it needs, which the second test
    // catches. The fallback also ends in a backslash, as callers append names directly.
    return (length != 0 && length < sizeof temp) ? temp : "C:\\";
}

std::string MakeTempFolder(const std::string& name) {
    const std::string folder = TempDirectory() + name;
    // The result is ignored because the call fails when the folder exists already. In that case
    // its old contents stay.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name,
              std::string* error) {
    const std::string to = folder + "\\" + name;
    // FALSE lets the copy replace an existing file. The target folder has to exist; it isn't made
    // here.
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return true;
    *error = Format("cannot copy %s to %s (error %lu)", from.c_str(), to.c_str(), GetLastError());
    return false;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    // The folder it is in, unless that is a drive's root.
    const size_t folderEnd = path.rfind('\\');
    // For "C:\x.txt" the last backslash is at 2, so no folder is made. For "C:\a\x.txt" it is at 4
    // and "C:\a" goes to MakeFolders.
    if (folderEnd != std::string::npos && folderEnd > 2 &&
        !MakeFolders(path.substr(0, folderEnd), error)) {
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = Format("cannot make %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    DWORD written = 0;
    // Creating the file has already emptied it, so there is nothing to write for empty bytes.
    const BOOL wrote = bytes.empty() || WriteFile(file, bytes.data(),
                                                  static_cast<DWORD>(bytes.size()), &written,
                                                  nullptr);
    // Saved before CloseHandle, which may replace the thread's last error.
    const DWORD lastError = GetLastError();
    CloseHandle(file);
    if (!wrote || (!bytes.empty() && written != bytes.size())) {
        *error = Format("cannot write %s: %lu of %lu bytes (error %lu)", path.c_str(), written,
                        static_cast<DWORD>(bytes.size()), lastError);
        return false;
    }
    return true;
}

// Works depth first, since a folder can be removed only once it is empty. The first failure ends
// the whole recursion, and its message, naming the innermost path, is the one the caller sees.
bool DeleteTree(const std::string& path, std::string* error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD lastError = GetLastError();
        if (lastError == ERROR_FILE_NOT_FOUND || lastError == ERROR_PATH_NOT_FOUND) return true;
        *error = Format("cannot look at %s (error %lu)", path.c_str(), lastError);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (DeleteFileA(path.c_str())) return true;
        *error = Format("cannot delete %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        bool deleted = true;
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") deleted = DeleteTree(path + "\\" + name, error);
        } while (deleted && FindNextFileA(search, &found));
        // The search is closed before the folder is removed, because an open search handle can
        // keep the folder in use.
        FindClose(search);
        if (!deleted) return false;
    }
    if (RemoveDirectoryA(path.c_str())) return true;
    *error = Format("cannot delete the folder %s (error %lu)", path.c_str(), GetLastError());
    return false;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolders(const std::string& path, std::string* error) {
    // Starting at 3 skips the root of a drive path. "C:\a\b" gives "C:\a" for the backslash at 4,
    // then the whole path once no backslash is left, since substr up to npos takes everything. A
    // folder that exists already is passed over.
    for (size_t at = path.find('\\', 3);; at = path.find('\\', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = Format("cannot make %s (error %lu)", folder.c_str(), GetLastError());
            return false;
        }
        if (at == std::string::npos) return true;
    }
}

// Gives bare names of files and subfolders alike, in the order the file system lists them, so a
// caller that compares them needs its own sort.
std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    // Sharing for writing allows a file to be read while another process still has it open for
    // writing, if that process shares it for reading. When the open fails, text is left unchanged.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    *text = ReadWhole(file);
    CloseHandle(file);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Firefox's files for the current user

std::string ApplicationDataFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return {};
    }
    return folder;
}

std::string MozillaFolder() {
    std::string folder = ApplicationDataFolder();
    // The empty string is passed on rather than extended. Otherwise the result would be a path
    // like "\Mozilla" on the current drive, and ClearFirefoxFiles would delete below it.
    if (folder.empty()) return folder;
    if (folder.back() != '\\') folder += '\\';
    return folder + "Mozilla";
}

std::string FirefoxDataFolder() {
    const std::string mozilla = MozillaFolder();
    return mozilla.empty() ? mozilla : mozilla + "\\Firefox";
}

// The Path entry uses a forward slash and kDefaultProfileCache backslashes, but both must name the
// same folder, or the cache WriteDefaultProfile writes won't belong to the listed profile.
std::string DefaultProfilesIni() {
    return "[General]\n"
           "StartWithLastProfile=1\n"
           "\n"
           "[Profile0]\n"
           "Name=default\n"
           "IsRelative=1\n"
           "Path=Profiles/k3x9p2qa.default\n"
           "Default=1\n";
}

std::string ExtensionCache(bool withOstrell, const char* lineEnd) {
    // Builds one line of five pieces: location, identifier, place, a fixed number and the line
    // end, with a tab after each of the first four. The tab before the line end is therefore part
    // of the form.
    const auto line = [lineEnd](const char* location, const std::string& id,
                                const std::string& where) {
        return std::string(location) + "\t" + id + "\t" + where + "\t1183650022000\t" + lineEnd;
    };
    const std::string global = "abs%C:\\Program Files\\Mozilla Firefox\\extensions\\";
    const std::string theme = "{972ce4c6-7e08-4474-a285-3208198ce6fd}";
    const std::string talkback = "talkback@mozilla.org";
    const std::string other = "{d10d0bf8-f5b5-c8b4-a8b2-2b9879e08c5d}";
    std::string text = line("app-global", theme, global + theme) +
                       line("app-global", talkback, global + talkback);
    // The extension's line goes between the others, so a reader has to get past earlier lines to
    // find it and meets another after it. The cache has 4 lines with it and 3 without.
    if (withOstrell) text += line("app-profile", kExtensionId, std::string("rel%") + kExtensionId);
    return text + line("app-profile", other, "rel%" + other);
}

bool WriteDefaultProfile(const std::string& cache, std::string* error) {
    const std::string firefox = FirefoxDataFolder();
    if (firefox.empty()) {
        *error = "the shell has no application-data folder";
        return false;
    }
    return WriteWholeFile(firefox + "\\profiles.ini", DefaultProfilesIni(), error) &&
           WriteWholeFile(firefox + "\\" + kDefaultProfileCache, cache, error);
}

bool ClearFirefoxFiles(std::string* error) {
    const std::string mozilla = MozillaFolder();
    // Both paths below are built from this one, so an empty folder name must stop here before
    // anything is deleted.
    if (mozilla.empty()) {
        *error = "the shell has no application-data folder";
        return false;
    }
    if (!DeleteTree(mozilla + "\\Firefox", error)) return false;
    // Another Mozilla program's folder would keep it; only an empty one goes.
    RemoveDirectoryA(mozilla.c_str());
    return true;
}

std::string ExtensionCacheOfSize(size_t size) {
    // Whole copies are added until there are at least size bytes, then the surplus is cut, so the
    // last line is usually incomplete. A size of 0 adds no copy and gives an empty text.
    const std::string lines = ExtensionCache(false);
    std::string text;
    while (text.size() < size) text += lines;
    text.resize(size);
    return text;
}

bool ClearBrowserState(std::string* error) {
    return ClearFirefox(error) && ClearProduct(error) && ClearFirefoxFiles(error);
}

// The clearing must come first, since it removes the very keys and files that the later steps
// write.
bool MakeTypicalMachine(std::string* error) {
    return ClearBrowserState(error) && MakeMachineFirefox("2.0", error) &&
           WriteDefaultProfile(ExtensionCache(false), error);
}

bool MakeEveryProbeMachine(const std::string& cache, std::string* error) {
    if (!ClearBrowserState(error) ||
        !SetStringValue(HKEY_CURRENT_USER, kFirefoxKey, kFirefoxValue, "2.0", error) ||
        !SetProductId(HKEY_LOCAL_MACHINE, "", error)) {
        return false;
    }
    std::string profiles = "[General]\nStartWithLastProfile=1\n";
    // Sections 0 to 18 share the path Profiles/other, which isn't created here, and have no
    // Default line. Only the last, 19, is the default and points to the folder where the cache is
    // written, so a search for the default passes nineteen sections first.
    for (int index = 0; index < 20; ++index) {
        profiles += Format("\n[Profile%d]\nName=profile%d\nIsRelative=1\nPath=Profiles/%s\n%s",
                           index, index, index == 19 ? "k3x9p2qa.default" : "other",
                           index == 19 ? "Default=1\n" : "");
    }
    const std::string folder = FirefoxDataFolder();
    return WriteWholeFile(folder + "\\profiles.ini", profiles, error) &&
           WriteWholeFile(folder + "\\" + kDefaultProfileCache, cache, error);
}

}  // namespace harness
