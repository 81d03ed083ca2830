// ostrell_wine_soak: calls the real ostrellapi.dll 10,000 times in one process and checks that
// the process holds no more handles and no more private memory at the end than after the first
// call, on the typical machine or on one where the call goes through every probe.
//
//   ostrell_wine_soak.exe typical|every-probe DLL [CALLS]
//
// The first call is left out of the comparison on purpose: it is where Wine itself sets up what
// it keeps for the rest of the process (the current user's root key, the cached profiles.ini,
// the heap's first pages). Before the machines and after them, the same loop calling nothing
// shows that the figures hold still without the module, so a change between the first and the
// last call is the calls' own. The registry edits and files are made in the prefix the program
// runs in: run it only in a throwaway prefix (run-in-prefix.sh makes one). The report and the
// exit status are harness.h's.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "harness.h"
#include "ostrellapi.h"

using namespace harness;

namespace {

// The process's figures, each as Windows defines it and, where this Wine leaves the documented
// call a stub, as the same quantity read another way:
// - GetProcessHandleCount, which Wine 8 answers with 0 whatever the process holds; so also the
//   entries of this process in the system's handle list (NtQuerySystemInformation), which
//   Wine keeps exactly.
// - PrivateUsage of PROCESS_MEMORY_COUNTERS_EX, which Wine 8 leaves 0 (it fills only the shorter
//   record); so also the committed private memory, summed over the address space with
//   VirtualQuery (what Windows counts as private bytes), and PagefileUsage, which Wine fills
//   with the process's resident anonymous memory as Linux counts it (RssAnon and VmSwap).
struct Figures {
    DWORD handleCount = 0;
    DWORD listedHandles = 0;
    SIZE_T privateUsage = 0;
    SIZE_T committedPrivate = 0;
    SIZE_T pagefileUsage = 0;

    bool operator==(const Figures& other) const {
        return handleCount == other.handleCount && listedHandles == other.listedHandles &&
               privateUsage == other.privateUsage && committedPrivate == other.committedPrivate &&
               pagefileUsage == other.pagefileUsage;
    }
};

// SYSTEM_HANDLE_INFORMATION, as NtQuerySystemInformation(16) writes it.
struct HandleEntry {
    ULONG ownerProcess;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    void* object;
    ACCESS_MASK access;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};

extern "C" LONG WINAPI NtQuerySystemInformation(int type, void* buffer, ULONG size,
                                                ULONG* written);
constexpr int kSystemHandleInformation = 16;

// Static, so that asking takes no memory of its own from the figures it reads.
alignas(8) char handleBuffer[4 << 20];

bool CountListedHandles(DWORD* count, std::string* error) {
    ULONG written = 0;
    const LONG status = NtQuerySystemInformation(kSystemHandleInformation, handleBuffer,
                                                 sizeof handleBuffer, &written);
    if (status != 0) {
        *error = Format("NtQuerySystemInformation(SystemHandleInformation) gave 0x%08lX",
                        static_cast<unsigned long>(status));
        return false;
    }
    const auto* list = reinterpret_cast<const HandleList*>(handleBuffer);
    const DWORD self = GetCurrentProcessId();
    *count = 0;
    for (ULONG i = 0; i < list->count; ++i) {
        if (list->entries[i].ownerProcess == self) ++*count;
    }
    return true;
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

bool Measure(Figures* figures, std::string* error) {
    if (!GetProcessHandleCount(GetCurrentProcess(), &figures->handleCount)) {
        *error = Format("GetProcessHandleCount failed (error %lu)", GetLastError());
        return false;
    }
    if (!CountListedHandles(&figures->listedHandles, error)) return false;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        *error = Format("GetProcessMemoryInfo failed (error %lu)", GetLastError());
        return false;
    }
    figures->privateUsage = counters.PrivateUsage;
    figures->pagefileUsage = counters.PagefileUsage;
    figures->committedPrivate = CommittedPrivateBytes();
    return true;
}

std::string Describe(const Figures& figures) {
    return Format("handles %lu (GetProcessHandleCount %lu), private bytes %lu committed "
                  "(PrivateUsage %lu, PagefileUsage %lu)",
                  figures.listedHandles, figures.handleCount,
                  static_cast<unsigned long>(figures.committedPrivate),
                  static_cast<unsigned long>(figures.privateUsage),
                  static_cast<unsigned long>(figures.pagefileUsage));
}

// What differs between two measurements, as text; "" when nothing does.
std::string Differences(const Figures& first, const Figures& last) {
    std::string why;
    const auto compare = [&why](const char* name, unsigned long a, unsigned long b) {
        if (a != b) why += Format("%s went from %lu to %lu; ", name, a, b);
    };
    compare("listed handles", first.listedHandles, last.listedHandles);
    compare("GetProcessHandleCount", first.handleCount, last.handleCount);
    compare("committed private bytes", static_cast<unsigned long>(first.committedPrivate),
            static_cast<unsigned long>(last.committedPrivate));
    compare("PrivateUsage", static_cast<unsigned long>(first.privateUsage),
            static_cast<unsigned long>(last.privateUsage));
    compare("PagefileUsage", static_cast<unsigned long>(first.pagefileUsage),
            static_cast<unsigned long>(last.pagefileUsage));
    return why;
}

// ---------------------------------------------------------------------------------------------
// Machine states

// Every probe to its end, the cache the largest that is read, with the identifier as its last
// 38 bytes: flags 0x03.
bool MakeEveryProbeWithExtension(std::string* error) {
    const std::string id = kExtensionId;
    return MakeEveryProbeMachine(ExtensionCacheOfSize(262143 - id.size()) + id, error);
}

// ---------------------------------------------------------------------------------------------
// The soak

struct Soak {
    const char* argument;  // on the command line
    const char* name;
    std::function<bool(std::string*)> make;
    CompatibilityFlags flags;
    int result;
};

// One machine: the first call, `calls` more, and the figures after the first and after the last.
void RunSoak(Report& report, OstrellCompatibilityCheckFn check, const Soak& soak, int calls) {
    report.NextRow();
    std::string error;
    if (!soak.make(&error)) {
        report.Fail(soak.name, "setting up: " + error);
        return;
    }
    CompatibilityFlags flags = 0;
    const int firstResult = check(&flags);
    Figures first;
    Figures last;
    int wrong = 0;
    bool measured = Measure(&first, &error);
    if (measured) {
        for (int i = 0; i < calls; ++i) {
            CompatibilityFlags again = 0;
            if (check(&again) != soak.result || again != soak.flags) ++wrong;
        }
        measured = Measure(&last, &error);
    }
    std::string cleanError;
    const bool cleaned = ClearBrowserState(&cleanError);

    if (!measured) {
        report.Fail(soak.name, error);
        return;
    }
    report.Note(Format("%s: after the first call %s; after %d more %s", soak.name,
                       Describe(first).c_str(), calls, Describe(last).c_str()));
    std::string why;
    if (flags != soak.flags || firstResult != soak.result) {
        why += Format("the first call gave flags 0x%08X return %d, expected 0x%08X return %d; ",
                      flags, firstResult, soak.flags, soak.result);
    }
    if (wrong != 0) why += Format("%d later calls answered otherwise; ", wrong);
    why += Differences(first, last);
    if (!cleaned) why += "cleaning up: " + cleanError;
    if (why.empty()) {
        report.Pass(soak.name);
    } else {
        report.Fail(soak.name, why);
    }
}

// The loop alone, calling nothing, between two measurements: what Wine's own figures do when
// the module is not involved.
void RunEmptyLoop(Report& report, int calls) {
    report.NextRow();
    const char* name = "the same loop calling nothing";
    std::string error;
    Figures first;
    Figures last;
    volatile int sink = 0;
    if (!Measure(&first, &error)) {
        report.Fail(name, error);
        return;
    }
    for (int i = 0; i < calls; ++i) sink = sink + 1;
    if (!Measure(&last, &error)) {
        report.Fail(name, error);
        return;
    }
    report.Note(Format("%s: before %s; after %s", name, Describe(first).c_str(),
                       Describe(last).c_str()));
    const std::string why = Differences(first, last);
    if (why.empty()) {
        report.Pass(name);
    } else {
        report.Fail(name, "without any call of the module: " + why);
    }
}

int Usage() { return UsageError("usage: ostrell_wine_soak typical|every-probe DLL [CALLS]\n"); }

}  // namespace

int main(int argc, char** argv) {
    Report report;
    if (argc != 3 && argc != 4) return Usage();
    const Soak soaks[] = {
        {"typical", "typical machine", MakeTypicalMachine, BrowserRegistered, 0},
        {"every-probe", "every probe", MakeEveryProbeWithExtension,
         BrowserRegistered | ExtensionInstalled, 0},
    };
    const Soak* soak = nullptr;
    for (const Soak& candidate : soaks) {
        if (std::strcmp(argv[1], candidate.argument) == 0) soak = &candidate;
    }
    const int calls = argc == 4 ? std::atoi(argv[3]) : 10000;
    if (soak == nullptr || calls <= 0) return Usage();
    const std::string dll = ToWindowsPath(argv[2]);

    HMODULE module = LoadLibraryA(dll.c_str());
    if (module == nullptr) {
        return report.Stop(Format("cannot load %s (error %lu)", dll.c_str(), GetLastError()));
    }
    const auto check = reinterpret_cast<OstrellCompatibilityCheckFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "OstrellCompatibilityCheck")));
    if (check == nullptr) return report.Stop(dll + " has no export OstrellCompatibilityCheck");

    RunEmptyLoop(report, calls);
    RunSoak(report, check, *soak, calls);
    RunEmptyLoop(report, calls);

    FreeLibrary(module);
    return report.Finish();
}
