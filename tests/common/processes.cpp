#include "processes.h"

#include <vector>

#include "files.h"
#include "registry.h"
#include "text.h"

namespace harness {

// Wine 8 in a 64-bit prefix now and then fails to start a 64-bit child when the machine is
// busy, with ERROR_INTERNAL_ERROR and before any of the child's code runs; a second attempt
// starts it. Nothing of the module is involved, so such a start is tried a few times; any
// other error is the answer at once.
constexpr DWORD kWineStartFailure = 1359;  // ERROR_INTERNAL_ERROR
constexpr int kStartAttempts = 3;

bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  PROCESS_INFORMATION* process, std::string* error) {
    DWORD lastError = 0;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0,
                           nullptr, nullptr, startup, process)) {
            return true;
        }
        lastError = GetLastError();
        if (lastError != kWineStartFailure) break;
        Sleep(200);
    }
    *error = Format("cannot start %s (error %lu)", commandLine.c_str(), lastError);
    return false;
}

SIZE_T CommittedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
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
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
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

}  // namespace harness
