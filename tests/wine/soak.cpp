// ostrell_wine_soak: calls the real ostrellapi.dll 10,000 times in one process and checks that
// the process holds no more handles, no more committed private memory and no more of its heap
// at the end than after a warm-up, on the typical machine, on one where the call goes through
// every probe, or on today's Firefox with its two profiles and extensions.json. With
// planted-leaks it shows that the same judgement fails a call that leaves one registry key open
// or 64 bytes of the heap allocated.
//
//   ostrell_wine_soak.exe typical|every-probe|today|planted-leaks DLL [CALLS]
//
// What is judged is what a leak raises: handles, committed private bytes, and the process
// heap's own accounting of the blocks in use. Resident pages are not judged: Wine reports them
// as PagefileUsage, and they move by a page now and then when nothing leaks (the 64-bit loader
// of Debian's wine64 shows it); they are only printed.
//
// The first calls are left out of the comparison on purpose: they are where Wine itself sets up
// what it keeps for the rest of the process. The first call opens the current user's root key,
// caches profiles.ini and takes the heap's first pages; later, Wine 10's heap turns on its
// low-fragmentation bins for a block size once 2,048 blocks of that size have been allocated
// (ntdll's heap.c), and gives each bin a group of blocks of its own, about 66 KB in 8 blocks
// for the typical call's sizes, somewhere between the 1,000th and the 3,000th call. So the
// figures are taken after a warm-up of 5,000 calls and compared after 10,000 more: a leak grows
// with every call, a cache does not (Wine 10's heap is the same after 10,000, 20,000 and 40,000
// calls). Before the machines and after them, the same loop calling nothing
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
#include <utility>
#include <vector>

#include "harness.h"
#include "loaded_module.h"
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
//   VirtualQuery (what Windows counts as private bytes).
// - The process heap's blocks in use and their bytes, as HeapWalk lists them: the heap the module
//   allocates from, counted to the byte.
// - PagefileUsage, which Wine fills with the process's resident anonymous memory as Linux counts
//   it (RssAnon and VmSwap): printed, not judged.
struct Figures {
    DWORD handleCount = 0;
    DWORD listedHandles = 0;
    SIZE_T privateUsage = 0;
    SIZE_T committedPrivate = 0;
    SIZE_T heapBytes = 0;
    DWORD heapBlocks = 0;
    SIZE_T pagefileUsage = 0;
};

// How much a figure may grow from the warm-up to the last call without counting as a leak. A
// handle is never taken lazily once the first call is done, so none. Memory grows in steps: the
// heap commits more of its region, and may keep a block for itself, in steps of pages; 64 KiB,
// Windows' allocation granularity, bounds such steps. A leak of 64 bytes a call crosses it within
// 1,025 calls, and the planted-leaks run shows that it does.
constexpr unsigned long kHandleGrowthAllowed = 0;
constexpr unsigned long kMemoryGrowthAllowed = 64 * 1024;
// The calls before the first figures are taken: past the point where Wine has set up what it
// keeps (see the top of this file).
constexpr int kWarmUpCalls = 5000;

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

extern "C" LONG WINAPI NtQuerySystemInformation(int type, void* buffer, ULONG size, ULONG* written);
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

// The process heap's blocks in use, walked under its lock so that no other thread changes it on
// the way.
bool MeasureHeap(Figures* figures, std::string* error) {
    const HANDLE heap = GetProcessHeap();
    if (!HeapLock(heap)) {
        *error = Format("HeapLock failed (error %lu)", GetLastError());
        return false;
    }
    figures->heapBytes = 0;
    figures->heapBlocks = 0;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
        figures->heapBytes += entry.cbData;
        ++figures->heapBlocks;
    }
    const DWORD walkEnd = GetLastError();
    HeapUnlock(heap);
    if (walkEnd != ERROR_NO_MORE_ITEMS) {
        *error = Format("HeapWalk stopped with error %lu", walkEnd);
        return false;
    }
    return true;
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
    return MeasureHeap(figures, error);
}

std::string Describe(const Figures& figures) {
    return Format(
        "handles %lu (GetProcessHandleCount %lu), private bytes %lu committed "
        "(PrivateUsage %lu), process heap %lu bytes in %lu blocks "
        "(PagefileUsage %lu, not judged)",
        figures.listedHandles, figures.handleCount,
        static_cast<unsigned long>(figures.committedPrivate),
        static_cast<unsigned long>(figures.privateUsage),
        static_cast<unsigned long>(figures.heapBytes), figures.heapBlocks,
        static_cast<unsigned long>(figures.pagefileUsage));
}

// Every figure that grew by more than its bound between two measurements, as text; "" when
// none did. A figure that fell is not a leak.
std::string Growth(const Figures& first, const Figures& last) {
    std::string why;
    const auto compare = [&why](const char* name, unsigned long a, unsigned long b,
                                unsigned long allowed) {
        if (b > a && b - a > allowed) {
            why += Format("%s went from %lu to %lu (%lu allowed); ", name, a, b, allowed);
        }
    };
    compare("listed handles", first.listedHandles, last.listedHandles, kHandleGrowthAllowed);
    compare("GetProcessHandleCount", first.handleCount, last.handleCount, kHandleGrowthAllowed);
    compare("committed private bytes", static_cast<unsigned long>(first.committedPrivate),
            static_cast<unsigned long>(last.committedPrivate), kMemoryGrowthAllowed);
    compare("PrivateUsage", static_cast<unsigned long>(first.privateUsage),
            static_cast<unsigned long>(last.privateUsage), kMemoryGrowthAllowed);
    compare("process heap bytes", static_cast<unsigned long>(first.heapBytes),
            static_cast<unsigned long>(last.heapBytes), kMemoryGrowthAllowed);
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

// Today's Firefox, every profile and sign looked at to the end: the old default profile, then
// the installation's with an extensions.json of 300 KiB read in five pieces: flags 0x01.
bool MakeTodaysMachineOfSoak(std::string* error) {
    return MakeTodaysMachine(ExtensionListOfSize(300 * 1024, kNoId), OldProfile::kFirefox66List,
                             error);
}

// ---------------------------------------------------------------------------------------------
// The soak

struct Soak {
    const char* name;
    std::function<bool(std::string*)> make;
    CompatibilityFlags flags;
    int result;
};

using Call = std::function<int(CompatibilityFlags*)>;

// What one run on one machine saw: the figures after the warm-up and after `calls` more.
struct Run {
    bool measured = false;
    Figures first;
    Figures last;
    std::string why;  // wrong answers, and what went wrong setting up or cleaning up
};

Run SoakOnce(const Call& call, const Soak& soak, int calls) {
    Run run;
    std::string error;
    if (!soak.make(&error)) {
        run.why = "setting up: " + error;
        return run;
    }
    CompatibilityFlags flags = 0;
    const int firstResult = call(&flags);
    int wrong = 0;
    for (int i = 1; i < kWarmUpCalls; ++i) {
        CompatibilityFlags again = 0;
        if (call(&again) != soak.result || again != soak.flags) ++wrong;
    }
    run.measured = Measure(&run.first, &error);
    if (run.measured) {
        for (int i = 0; i < calls; ++i) {
            CompatibilityFlags again = 0;
            if (call(&again) != soak.result || again != soak.flags) ++wrong;
        }
        run.measured = Measure(&run.last, &error);
    }
    if (!run.measured) run.why = error + "; ";
    if (flags != soak.flags || firstResult != soak.result) {
        run.why += Format("the first call gave flags 0x%08X return %d, expected 0x%08X return %d; ",
                          flags, firstResult, soak.flags, soak.result);
    }
    if (wrong != 0) run.why += Format("%d later calls answered otherwise; ", wrong);
    std::string cleanError;
    if (!ClearBrowserState(&cleanError)) run.why += "cleaning up: " + cleanError;
    return run;
}

void NoteRun(Report& report, const char* name, const Run& run, int calls) {
    report.Note(Format("%s: after %d calls %s; after %d more %s", name, kWarmUpCalls,
                       Describe(run.first).c_str(), calls, Describe(run.last).c_str()));
}

// One machine: nothing may grow beyond its bound.
void RunSoak(Report& report, const Call& call, const Soak& soak, int calls) {
    report.NextRow();
    const Run run = SoakOnce(call, soak, calls);
    if (run.measured) NoteRun(report, soak.name, run, calls);
    const std::string why = run.why + (run.measured ? Growth(run.first, run.last) : "");
    if (why.empty()) {
        report.Pass(soak.name);
    } else {
        report.Fail(soak.name, why);
    }
}

// The same judgement over a call that leaks on purpose beside the module's, on the typical
// machine: it must fail, on the figure that the leak raises. What was leaked is given back
// after the last measurement.
void RunPlantedLeaks(Report& report, OstrellCompatibilityCheckFn check, const Soak& soak,
                     int calls) {
    std::vector<ScopedKey> keys;
    std::vector<ScopedHeapBlock> blocks;
    // Room for every leak beforehand, so that keeping them allocates nothing in the loop.
    keys.reserve(static_cast<size_t>(calls) + 1);
    blocks.reserve(static_cast<size_t>(calls) + 1);
    const struct {
        const char* name;
        const char* raised;  // the figure Growth() must name
        Call call;
    } leaks[] = {
        {"a planted leak of one registry key a call fails the soak", "listed handles",
         [&](CompatibilityFlags* flags) {
             const int result = check(flags);
             ScopedKey key;
             if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, key.Receive()) ==
                 ERROR_SUCCESS) {
                 keys.push_back(std::move(key));
             }
             return result;
         }},
        {"a planted leak of 64 bytes of the process heap a call fails the soak",
         "process heap bytes",
         [&](CompatibilityFlags* flags) {
             const int result = check(flags);
             ScopedHeapBlock block(HeapAlloc(GetProcessHeap(), 0, 64));
             if (block.IsValid()) blocks.push_back(std::move(block));
             return result;
         }},
    };
    for (const auto& leak : leaks) {
        report.NextRow();
        const Run run = SoakOnce(leak.call, soak, calls);
        keys.clear();  // every leaked key closed, every block freed
        blocks.clear();
        if (!run.measured || !run.why.empty()) {
            report.Fail(leak.name, run.why);
            continue;
        }
        NoteRun(report, leak.name, run, calls);
        const std::string growth = Growth(run.first, run.last);
        if (growth.find(leak.raised) != std::string::npos) {
            report.Pass(leak.name + std::string(": ") + growth);
        } else {
            report.Fail(leak.name,
                        Format("the soak let it through: %s did not cross its bound", leak.raised));
        }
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
    report.Note(
        Format("%s: before %s; after %s", name, Describe(first).c_str(), Describe(last).c_str()));
    const std::string why = Growth(first, last);
    if (why.empty()) {
        report.Pass(name);
    } else {
        report.Fail(name, "without any call of the module: " + why);
    }
}

// ---------------------------------------------------------------------------------------------
// Memory used up

// Takes the process's address space, then its heap, until neither gives any more, and gives
// everything back when destroyed. Address space goes in regions from 256 MiB down to a page (a
// region starts at a multiple of 64 KiB, but the gaps before the system's own regions take
// smaller ones); the heap in blocks from 1 MiB down to 8 bytes, so that what is left of its
// pages goes too. The lists of what was
// taken are allocated beforehand.
class MemoryUsedUp {
public:
    MemoryUsedUp() {
        regions_.reserve(kMostPieces);
        blocks_.reserve(kMostPieces);
        for (SIZE_T size = SIZE_T{256} << 20; size >= SIZE_T{4} << 10; size /= 2) {
            while (regions_.size() < kMostPieces) {
                ScopedVirtualRange region(
                    VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
                if (!region.IsValid()) break;
                regions_.push_back(std::move(region));
                regionBytes_ += size;
            }
        }
        for (SIZE_T size = SIZE_T{1} << 20; size >= 8; size /= 2) {
            while (blocks_.size() < kMostPieces) {
                ScopedHeapBlock block(HeapAlloc(GetProcessHeap(), 0, size));
                if (!block.IsValid()) break;
                blocks_.push_back(std::move(block));
                heapBytes_ += size;
            }
        }
        // Whether anything is left: one more byte of either.
        const ScopedVirtualRange region(
            VirtualAlloc(nullptr, 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        const ScopedHeapBlock block(HeapAlloc(GetProcessHeap(), 0, 1));
        usedUp_ = !region.IsValid() && !block.IsValid() && regions_.size() < kMostPieces &&
                  blocks_.size() < kMostPieces;
    }

    bool UsedUp() const { return usedUp_; }
    std::string Taken() const {
        return Format(
            "%lu bytes of address space in %lu regions, %lu bytes of the heap in %lu "
            "blocks",
            static_cast<unsigned long>(regionBytes_), static_cast<unsigned long>(regions_.size()),
            static_cast<unsigned long>(heapBytes_), static_cast<unsigned long>(blocks_.size()));
    }

private:
    static constexpr size_t kMostPieces = 1 << 20;
    // Given back in the reverse order: the heap's blocks, then the address space.
    std::vector<ScopedVirtualRange> regions_;
    std::vector<ScopedHeapBlock> blocks_;
    SIZE_T regionBytes_ = 0;
    SIZE_T heapBytes_ = 0;
    bool usedUp_ = false;
};

// Under Wine, with the address space and the heap used up, RegQueryValueExA itself fails
// (ERROR_NOT_ENOUGH_MEMORY): the registered version can't be read, which counts as no
// registration, so a machine with Firefox answers 0x00 and return 1, as docs/answers.md says.
// The call must return normally with exactly that, and once the memory is given back the
// process must hold no more handles and no more of its heap than after a call before, and the
// next call must answer as usual. Committed memory is only noted: the heap may keep the pages it
// grew to.
void RunMemoryUsedUp(Report& report, OstrellCompatibilityCheckFn check, const Soak& soak) {
    report.NextRow();
    const std::string name = std::string(soak.name) + ", memory used up";
    std::string error;
    if (!soak.make(&error)) {
        report.Fail(name, "setting up: " + error);
        return;
    }
    std::string why;
    CompatibilityFlags flags = 0xFFFFFFFFu;
    int result = check(&flags);
    if (flags != soak.flags || result != soak.result) {
        why += Format("before: flags 0x%08X return %d, expected 0x%08X return %d; ", flags, result,
                      soak.flags, soak.result);
    }
    Figures before;
    Figures after;
    if (!Measure(&before, &error)) why += error + "; ";
    {
        const MemoryUsedUp used;
        flags = 0xFFFFFFFFu;
        result = check(&flags);
        if (!used.UsedUp()) why += "the memory could not be used up: " + used.Taken() + "; ";
        report.Note(Format("%s: took %s", name.c_str(), used.Taken().c_str()));
    }
    if (flags != 0 || result != 1) {
        why += Format("memory used up: flags 0x%08X return %d, expected 0x00000000 return 1; ",
                      flags, result);
    }
    if (!Measure(&after, &error)) why += error + "; ";
    report.Note(Format("%s: before %s; after %s", name.c_str(), Describe(before).c_str(),
                       Describe(after).c_str()));
    if (after.listedHandles > before.listedHandles) {
        why += Format("listed handles went from %lu to %lu; ", before.listedHandles,
                      after.listedHandles);
    }
    if (after.heapBytes > before.heapBytes + kMemoryGrowthAllowed) {
        why += Format("process heap bytes went from %lu to %lu; ",
                      static_cast<unsigned long>(before.heapBytes),
                      static_cast<unsigned long>(after.heapBytes));
    }
    flags = 0xFFFFFFFFu;
    result = check(&flags);
    if (flags != soak.flags || result != soak.result) {
        why += Format("memory given back: flags 0x%08X return %d, expected 0x%08X return %d; ",
                      flags, result, soak.flags, soak.result);
    }
    if (!ClearBrowserState(&error)) why += "cleaning up: " + error;
    if (why.empty()) {
        report.Pass(name + ": flags 0x00000000 return 1, nothing left behind");
    } else {
        report.Fail(name, why);
    }
}

// One soak: `what` is "typical", "every-probe", "today", "planted-leaks" or "memory-used-up".
void RunSoakGroup(const std::string& what, Report& report,
                  const std::vector<std::string>& arguments) {
    const Soak typical = {"typical machine", MakeTypicalMachine, BrowserRegistered, 0};
    const Soak everyProbe = {"every probe", MakeEveryProbeWithExtension,
                             BrowserRegistered | ExtensionInstalled, 0};
    const Soak today = {"today's machine", MakeTodaysMachineOfSoak, BrowserRegistered, 0};
    const int calls = arguments.size() == 2 ? std::atoi(arguments[1].c_str()) : 10000;
    if (calls <= 0) {
        report.Stop("CALLS is a number of calls above 0, not " + arguments[1]);
        return;
    }
    const std::string& dll = arguments[0];

    const wine_tests::Module module(dll);
    if (!module.Loaded()) {
        report.Stop(module.Error());
        return;
    }
    const OstrellCompatibilityCheckFn check = module.Function();

    if (what == "memory-used-up") {
        RunMemoryUsedUp(report, check, typical);
        RunMemoryUsedUp(report, check, everyProbe);
        return;
    }
    RunEmptyLoop(report, calls);
    if (what == "planted-leaks") {
        RunPlantedLeaks(report, check, typical, calls);
    } else {
        RunSoak(report, check,
                what == "typical" ? typical
                : what == "today" ? today
                                  : everyProbe,
                calls);
    }
    RunEmptyLoop(report, calls);
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    using Arguments = std::vector<std::string>;
    static const TestProgram program = {
        "ostrell_wine_soak",
        {
            {"typical", "DLL [CALLS]",
             [](Report& r, const Arguments& a) { RunSoakGroup("typical", r, a); }},
            {"every-probe", "DLL [CALLS]",
             [](Report& r, const Arguments& a) { RunSoakGroup("every-probe", r, a); }},
            {"today", "DLL [CALLS]",
             [](Report& r, const Arguments& a) { RunSoakGroup("today", r, a); }},
            {"planted-leaks", "DLL [CALLS]",
             [](Report& r, const Arguments& a) { RunSoakGroup("planted-leaks", r, a); }},
            {"memory-used-up", "DLL",
             [](Report& r, const Arguments& a) { RunSoakGroup("memory-used-up", r, a); }},
        }};
    return program;
}
