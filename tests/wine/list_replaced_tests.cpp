// ostrell_wine_tests list-replaced: Firefox saves extensions.json while the module reads it. The
// installation's profile holds an extensions.json of 32 MiB with the extension's entry last; the
// first time the module reads from that file, its ReadFile (its import table's entry, pointed
// here for the call) starts a second process, as Firefox, and waits for it: that process renames
// the file aside and moves a new one into its place, which is how a save gets past a reader
// under Wine (Wine refuses MOVEFILE_REPLACE_EXISTING onto a file anyone holds open, whatever its
// sharing). Both moves succeed only if the module shares deletion. The new list no longer names
// the extension, as after the user removed it: the call still answers from the bytes it opened,
// read through to the entry at their end.
//
// ostrell_wine_tests move-list-aside LIST NEW_LIST ASIDE is that second process: LIST renamed
// to ASIDE, then NEW_LIST to LIST, a row each.
#include <windows.h>

#include <string>

#include "wine_tests.h"

namespace wine_tests {

namespace {

constexpr size_t kListSize = 32u << 20;

// What the module's ReadFile does while a call is watched: on the first read of the file
// `list` names, it runs `firefox` to its end, once.
struct ReadWatch {
    BY_HANDLE_FILE_INFORMATION list;
    std::string firefox;
    bool ran = false;
    ProcessOutcome outcome;
};
ReadWatch* watch = nullptr;
using ReadFileFunction = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
ReadFileFunction moduleReadFile = nullptr;

bool SameFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& known) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(file, &info) &&
           info.dwVolumeSerialNumber == known.dwVolumeSerialNumber &&
           info.nFileIndexHigh == known.nFileIndexHigh && info.nFileIndexLow == known.nFileIndexLow;
}

BOOL WINAPI ReadFileAsFirefoxSaves(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                                   LPOVERLAPPED overlapped) {
    if (watch != nullptr && !watch->ran && SameFile(file, watch->list)) {
        watch->ran = true;
        watch->outcome = RunProcess(watch->firefox);
    }
    return moduleReadFile(file, buffer, size, read, overlapped);
}

// The identity of the file at `path` (its volume and index), which stays with it when it is
// renamed; false when it can't be opened.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    const ScopedFile file(CreateFileA(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    return file.IsValid() && GetFileInformationByHandle(file.Get(), info);
}

std::string ThisProgram() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length != 0 && length < MAX_PATH ? path : "";
}

}  // namespace

void RunMoveListAside(Report& report, const std::string& list, const std::string& newList,
                      const std::string& aside) {
    report.NextRow();
    if (!MoveFileExA(list.c_str(), aside.c_str(), 0)) {
        report.Fail("extensions.json renamed aside", Format("error %lu", GetLastError()));
        return;
    }
    report.Pass("extensions.json renamed aside");
    report.NextRow();
    if (!MoveFileExA(newList.c_str(), list.c_str(), 0)) {
        report.Fail("the new extensions.json moved in", Format("error %lu", GetLastError()));
        return;
    }
    report.Pass("the new extensions.json moved in");
}

void RunListReplaced(Report& report, const Module& module) {
    const std::string folder = FirefoxDataFolder() + "\\" + kReleaseProfileFolder + "\\";
    const std::string list = folder + "extensions.json";
    const std::string newList = folder + "extensions.json.tmp";
    const std::string aside = folder + "extensions.json.old";
    const std::string program = ThisProgram();
    const std::string big = ExtensionListOfSize(kListSize, kIdAtTheEnd);
    const std::string row = "extensions.json of 32 MiB renamed aside and replaced while it is read";
    report.NextRow();
    std::string error;
    if (program.empty() || big.empty()) {
        report.Fail(row, "setting up: no path of this program, or no list of 32 MiB");
        return;
    }
    if (!MakeTodaysMachine(big, OldProfile::kFirefox66List, &error) ||
        !WriteWholeFile(newList, ExtensionList(false), &error)) {
        report.Fail(row, "setting up: " + error);
        ClearBrowserState(&error);
        return;
    }
    ReadWatch watching;
    watching.firefox = Quote(program) + " move-list-aside " + Quote(list) + " " + Quote(newList) +
                       " " + Quote(aside);
    if (!FileIdentity(list, &watching.list)) {
        report.Fail(row,
                    Format("setting up: cannot open %s (error %lu)", list.c_str(), GetLastError()));
        ClearBrowserState(&error);
        return;
    }
    Answer got = {};
    {
        const ImportPatch patch(module.Handle(), "ReadFile",
                                reinterpret_cast<void*>(ReadFileAsFirefoxSaves));
        if (!patch.Patched()) {
            report.Fail(row, "setting up: the module imports no ReadFile from KERNEL32");
            ClearBrowserState(&error);
            return;
        }
        moduleReadFile = reinterpret_cast<ReadFileFunction>(patch.Original());
        watch = &watching;
        got = module.Ask();
        watch = nullptr;
    }
    const bool cleared = ClearBrowserState(&error);

    const ProcessOutcome& firefox = watching.outcome;
    std::string why;
    if (!watching.ran) {
        why = "the module never read extensions.json";
    } else if (!firefox.started) {
        why = "the second process did not start: " + firefox.error;
    } else if (firefox.exitCode != 0) {
        why = Format("the second process's moves (exit status %lu): ", firefox.exitCode) +
              OneLine(firefox.Printed());
    }
    report.Judge(row + ": both moves succeed while the module reads", why);
    report.NextRow();
    ExpectAnswer(report, row + ": the answer of the bytes the module opened, not the new list's",
                 got, kInstalled, 0);
    if (!cleared) {
        report.NextRow();
        report.Fail(row, "cleaning up: " + error);
    }
}

}  // namespace wine_tests
