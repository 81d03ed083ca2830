#include "harness.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace harness {

// ---------------------------------------------------------------------------------------------
// Reporting

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

Report::Report() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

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
    return Finish();
}

int Report::Finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 && passed_ > 0 ? 0 : 1;
}

int UsageError(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

// ---------------------------------------------------------------------------------------------
// Text

std::string ToWindowsPath(const char* path) {
    std::string result = path;
    if (!result.empty() && result[0] == '/') {
        result.insert(0, "Z:");
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
    }
    return result;
}

std::string Quote(const std::string& argument) { return "\"" + argument + "\""; }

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
    if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        *error = path + " is still there after deleting it";
        return false;
    }
    return true;
}

bool SetStringValue(HKEY hive, const std::string& path, const char* name, const char* text,
                    std::string* error) {
    HKEY key;
    LONG result =
        RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
        RegCloseKey(key);
    }
    if (result != ERROR_SUCCESS) {
        *error = Format("cannot write %s\\%s: %s", path.c_str(), name, ResultText(result).c_str());
    }
    return result == ERROR_SUCCESS;
}

bool ClearFirefox(std::string* error) {
    return DeleteKeyTree(HKEY_LOCAL_MACHINE, kFirefoxKey, error) &&
           DeleteKeyTree(HKEY_CURRENT_USER, kFirefoxKey, error);
}

bool MakeMachineFirefox(const char* version, std::string* error) {
    return ClearFirefox(error) &&
           (version == nullptr ||
            SetStringValue(HKEY_LOCAL_MACHINE, kFirefoxKey, kFirefoxValue, version, error));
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
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        text.append(buffer, got);
    }
    return text;
}

bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  PROCESS_INFORMATION* process, std::string* error) {
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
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
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Standard error goes to a file, read once the child has ended: two pipes read one after
    // the other could each wait on the other.
    char errPath[MAX_PATH];
    GetTempFileNameA(TempDirectory().c_str(), "err", 0, errPath);
    HANDLE errFile = CreateFileA(errPath, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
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
        outcome.out = ReadWhole(readEnd);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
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
    return (length != 0 && length < sizeof temp) ? temp : "C:\\";
}

std::string MakeTempFolder(const std::string& name) {
    const std::string folder = TempDirectory() + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name,
              std::string* error) {
    const std::string to = folder + "\\" + name;
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return true;
    *error = Format("cannot copy %s to %s (error %lu)", from.c_str(), to.c_str(), GetLastError());
    return false;
}

}  // namespace harness
