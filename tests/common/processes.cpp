#include "processes.h"

#include <vector>

#include "files.h"
#include "report.h"

namespace harness {

// Wine 8 in a 64-bit prefix now and then fails to start a 64-bit child when the machine is
// busy, with ERROR_INTERNAL_ERROR and before any of the child's code runs; a second attempt
// starts it. Nothing of the module is involved, so such a start is tried a few times; any
// other error is the answer at once.
constexpr DWORD kWineStartFailure = 1359;  // ERROR_INTERNAL_ERROR
constexpr int kStartAttempts = 3;

bool StartProcess(const std::string& commandLine, bool inheritHandles, STARTUPINFOA* startup,
                  ChildProcess* child, std::string* error) {
    DWORD lastError = 0;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        PROCESS_INFORMATION process = {};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0,
                           nullptr, nullptr, startup, &process)) {
            child->process.Reset(process.hProcess);
            child->thread.Reset(process.hThread);
            return true;
        }
        lastError = GetLastError();
        if (lastError != kWineStartFailure) break;
        Sleep(200);
    }
    *error = Format("cannot start %s (error %lu)", commandLine.c_str(), lastError);
    return false;
}

ProcessOutcome RunProcess(const std::string& commandLine) {
    ProcessOutcome outcome;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    ScopedHandle readEnd;
    ScopedHandle writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0)) {
        outcome.error = Format("CreatePipe failed (error %lu)", GetLastError());
        return outcome;
    }
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    // Standard error goes to a file, read once the child has ended: two pipes read one after
    // the other could each wait on the other.
    char errPath[MAX_PATH];
    GetTempFileNameA(TempDirectory().c_str(), "err", 0, errPath);
    const ScopedFile errFile(CreateFileA(
        errPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!errFile.IsValid()) {
        outcome.error = Format("cannot make %s (error %lu)", errPath, GetLastError());
        return outcome;
    }
    ScopedFile nul(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.Get();
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = errFile.Get();
    ChildProcess child;
    outcome.started = StartProcess(commandLine, true, &startup, &child, &outcome.error);
    writeEnd.Reset();  // so the read below ends when the child does
    nul.Reset();
    if (!outcome.started) return outcome;

    outcome.out = ReadWhole(readEnd.Get());
    WaitForSingleObject(child.process.Get(), INFINITE);
    GetExitCodeProcess(child.process.Get(), &outcome.exitCode);
    SetFilePointer(errFile.Get(), 0, nullptr, FILE_BEGIN);
    outcome.err = ReadWhole(errFile.Get());
    return outcome;
}

}  // namespace harness
