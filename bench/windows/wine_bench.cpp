// ostrell_wine_bench: what one call of the real ostrellapi.dll costs under Wine, as ratios.
//
//   ostrell_wine_bench.exe export DLL [ROUNDS]
//       the export against the floor (floor.h) on today's typical machine, on Firefox 2.0's
//       typical one, on the worst one and on the worst one with a cache of one repeated
//       hexadecimal digit, and where the floor's time goes, call by call
//   ostrell_wine_bench.exe load DLL EMPTY_DLL [ROUNDS]
//       loading the DLL, one call and unloading it, with no Firefox and on today's typical
//       machine: against the same for a DLL whose export does nothing followed by the floor's
//       calls (the goal), and against the empty DLL alone (a figure only: the empty export
//       makes none of the Windows calls a call must make on the machine)
//   ostrell_wine_bench.exe large-profiles DLL [MEGABYTES]
//       today's typical machine with a profiles.ini of MEGABYTES MiB (100 unless given): the
//       first call and the next ones against a call with the usual profiles.ini, and the memory
//       the process holds afterwards
//   ostrell_wine_bench.exe extension-list DLL [ROUNDS]
//       today's typical machine with an extensions.json of 300 KiB, 1, 10 and 100 MiB: the
//       export against the floor at each size (the goal), the cost of each MiB at each size
//       against that at 1 MiB, and the most heap the DLL holds at once during a call
//
// Every figure is a median over interleaved rounds (A, B, B, A, A, B, ...), each round a block
// of runs timed with QueryPerformanceCounter. Like an installer, the program has ADVAPI32 and
// SHELL32 loaded already (harness.h imports them), so the DLL's LoadLibraryA of shell32 only
// counts up. It makes its machines in the prefix it runs in (registry and files, as harness.h
// does): run it only in a throwaway prefix. It exits 1 when the DLL or the floor did not answer
// as the machine says, never because of a figure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extension_list.h"
#include "floor.h"
#include "harness.h"
#include "loaded_module.h"
#include "ostrellapi.h"
#include "todays_machines.h"

using namespace harness;
using wine_tests::Module;

namespace {

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / frequency;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds per run of `work`, over `count` runs in a row.
double TimeBlock(const std::function<void()>& work, int count) {
    const double start = Now();
    for (int i = 0; i < count; ++i) work();
    return (Now() - start) / count;
}

struct Comparison {
    std::vector<double> medians;  // seconds per run, one for each contender
    double ratio = 0;             // the first's over the second's: the median of the rounds'
    int rounds = 0;
    int perRound = 0;
    double a() const { return medians[0]; }
    double b() const { return medians[1]; }
};

// Interleaved rounds of the contenders, each round as many runs of each as take about 20 ms of
// the first. Every other round runs them the other way round (A, B, then B, A), so neither
// always comes first. The ratio is taken within each round, of blocks run side by side, so a
// stretch of rounds in which the machine is slower for both moves it less than the medians.
Comparison Compare(const std::vector<std::function<void()>>& contenders, int rounds) {
    for (int i = 0; i < 3; ++i) {
        for (const auto& run : contenders) run();
    }
    const double once = TimeBlock(contenders[0], 3);
    const int perRound = std::max(1, std::min(1000, static_cast<int>(0.02 / once)));
    std::vector<std::vector<double>> times(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            const size_t i = round % 2 == 0 ? k : contenders.size() - 1 - k;
            times[i].push_back(TimeBlock(contenders[i], perRound));
        }
    }
    Comparison c;
    for (const auto& t : times) c.medians.push_back(Median(t));
    if (times.size() >= 2) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            ratios.push_back(times[0][round] / times[1][round]);
        }
        c.ratio = Median(ratios);
    }
    c.rounds = rounds;
    c.perRound = perRound;
    return c;
}

// The goals the module is held to, each on a ratio.
constexpr double kTodayGoal = 1.02;   // the export over the floor, today's typical path
constexpr double kExportGoal = 1.05;  // the export over the floor, the other machines and lists
constexpr double kLoadGoal = 1.20;    // loading, calling, unloading over the empty DLL + floor

// The figures and the ratio, ending without a line break.
void PrintFigures(const char* name, const char* aName, const char* bName, const Comparison& c) {
    std::printf("  %-13s %s %8.1f us   %-13s %8.1f us   ratio %.3f", name, aName, c.a() * 1e6,
                bName, c.b() * 1e6, c.ratio);
}

void PrintRatio(const char* name, const char* aName, const char* bName, const Comparison& c,
                double goal) {
    PrintFigures(name, aName, bName, c);
    std::printf("  (goal <= %.2f: %s)\n", goal, c.ratio <= goal ? "met" : "MISSED");
}

// ---------------------------------------------------------------------------------------------
// Machines

// A machine the bench times the call on: the answer the DLL must give, the goal of the export
// over the floor, the road the floor must take there (checked by TakeItsRoad), and what it is.
struct Machine {
    const char* name;
    std::function<bool(std::string*)> make;
    CompatibilityFlags flags;
    int result;
    double goal;
    int defaultSection;           // the legacy section the floor must find; -1: it never gets there
    DWORD cacheRead;              // the bytes its extensions.cache reads must place
    unsigned long long listRead;  // and its extensions.json reads
    const char* description;
};

bool MakeNoFirefox(std::string* error) { return bench::ClearTodaysState(error); }

const std::string& TodaysList() {
    static const std::string list = bench::ExtensionList(bench::kUsualExtensionListSize);
    return list;
}

bool MakeToday(std::string* error) { return bench::MakeTodaysMachine(TodaysList(), error); }

bool MakeWorst(std::string* error) {
    return bench::ClearTodaysState(error) &&
           MakeEveryProbeMachine(ExtensionCacheOfSize(262143), error);
}

// "5" is the identifier's last byte but one: a search that moves on by single bytes could move
// on by one place only here; the search by pairs skips 37.
bool MakeWorstFives(std::string* error) {
    return bench::ClearTodaysState(error) && MakeEveryProbeMachine(std::string(262143, '5'), error);
}

bool MakeFirefox2(std::string* error) {
    return bench::ClearTodaysState(error) && MakeTypicalMachine(error);
}

const DWORD kFirefoxCacheSize = static_cast<DWORD>(ExtensionCache(false).size());

// clang-format off
//                           name           make            flags              result goal
//                           section cache              list
const Machine kNoFirefox  = {"no Firefox",  MakeNoFirefox,  0,                 1,     kLoadGoal,
                             -1,     0,                 0,
    "no Firefox key, nor Firefox ESR's, in either hive"};
const Machine kToday      = {"today",       MakeToday,      BrowserRegistered, 0,     kTodayGoal,
                             1,      0,                 TodaysList().size(),
    "Firefox 140.0 in HKLM, no product key, profiles.ini as Firefox 140 writes it (the "
    "installation's section, its Profile0, the legacy default Profile1 without files), an "
    "extensions.json of about 300 KiB without the identifier"};
const Machine kFirefox2   = {"Firefox 2.0", MakeFirefox2,   BrowserRegistered, 0,     kExportGoal,
                             0,      kFirefoxCacheSize, 0,
    "Firefox 2.0 in HKLM, no product key, Profile0 the default with a relative Path, a cache "
    "of Firefox's lines without the identifier, no extensions.json, no installations"};
const Machine kWorst      = {"worst path",  MakeWorst,      BrowserRegistered, 0,     kExportGoal,
                             19,     262143,            0,
    "Firefox 2.0 in HKCU only, a product key with an empty id, Profile19 the default of 20 "
    "sections (20 GetPrivateProfileIntA calls), a 262,143-byte cache without the identifier"};
const Machine kWorstFives = {"worst, \"5\"s", MakeWorstFives, BrowserRegistered, 0,     kExportGoal,
                             19,     262143,            0,
    "the worst path with a cache of 262,143 bytes of \"5\", where a byte-wise search would "
    "move on by one place only"};
// clang-format on

// Checks that the DLL and the floor both take the machine's road.
bool TakeItsRoad(const Machine& machine, OstrellCompatibilityCheckFn check, std::string* error) {
    CompatibilityFlags flags = 0xFFFFFFFFu;
    const int result = check(&flags);
    if (flags != machine.flags || result != machine.result) {
        *error = Format("the DLL gave flags 0x%08X return %d, expected 0x%08X return %d", flags,
                        result, machine.flags, machine.result);
        return false;
    }
    const bench::Outcome outcome = bench::FloorCalls();
    if (!outcome.fits || outcome.registered != (machine.flags != 0) || outcome.productId ||
        outcome.found || outcome.defaultSection != machine.defaultSection ||
        outcome.cacheRead != machine.cacheRead || outcome.listRead != machine.listRead) {
        *error = Format(
            "the floor went another way: fits %d registered %d product id %d found %d "
            "section %d read %lu bytes of caches and %llu of lists",
            outcome.fits, outcome.registered, outcome.productId, outcome.found,
            outcome.defaultSection, outcome.cacheRead, outcome.listRead);
        return false;
    }
    return true;
}

// Makes the machine and checks that the DLL and the floor both take its road.
bool SetUp(const Machine& machine, OstrellCompatibilityCheckFn check, std::string* error) {
    return machine.make(error) && TakeItsRoad(machine, check, error);
}

// ---------------------------------------------------------------------------------------------
// The export against the floor

const char* const kStepNames[] = {"GetVersionExA",
                                  "registry (open, query, close)",
                                  "IsWow64Process, looked up",
                                  "GetSystemDirectoryA",
                                  "LoadLibraryA shell32",
                                  "GetProcAddress",
                                  "SHGetFolderPathA",
                                  "FreeLibrary shell32",
                                  "GetPrivateProfileIntA",
                                  "GetPrivateProfileStringA",
                                  "GetPrivateProfileStringA, names",
                                  "CreateFileA",
                                  "GetFileSize",
                                  "ReadFile",
                                  "the search",
                                  "CloseHandle",
                                  "HeapAlloc",
                                  "HeapAlloc zeroed",
                                  "HeapFree"};
static_assert(sizeof kStepNames / sizeof kStepNames[0] == static_cast<size_t>(bench::Step::kCount),
              "a name for every step");

// Records the time since the previous mark against each step.
struct StepClock {
    double last = 0;
    double seconds[static_cast<int>(bench::Step::kCount)] = {};
    int calls[static_cast<int>(bench::Step::kCount)] = {};
    void operator()(bench::Step step) {
        const double now = Now();
        seconds[static_cast<int>(step)] += now - last;
        ++calls[static_cast<int>(step)];
        last = now;
    }
};

// The floor's time step by step: medians over `rounds` calls.
void PrintBreakdown(int rounds) {
    constexpr int kSteps = static_cast<int>(bench::Step::kCount);
    std::vector<double> perStep[kSteps];
    int calls[kSteps] = {};
    for (int round = 0; round < rounds; ++round) {
        StepClock clock;
        clock.last = Now();
        bench::FloorCalls(clock);
        for (int step = 0; step < kSteps; ++step) {
            perStep[step].push_back(clock.seconds[step]);
            calls[step] = clock.calls[step];
        }
    }
    for (int step = 0; step < kSteps; ++step) {
        if (calls[step] == 0) continue;
        const double total = Median(perStep[step]);
        std::printf("      %-30s %3d calls %9.1f us  (%.1f us each)\n", kStepNames[step],
                    calls[step], total * 1e6, total * 1e6 / calls[step]);
    }
}

int RunExport(const std::string& dll, int rounds) {
    const Module module(dll);
    if (!module.Loaded()) {
        std::printf("%s\n", module.Error().c_str());
        return 1;
    }
    const OstrellCompatibilityCheckFn check = module.Function();
    int status = 0;
    std::printf(
        "The export against the floor: the same Windows calls made directly "
        "(Wine, median of %d interleaved rounds)\n",
        rounds);
    for (const Machine* machine : {&kToday, &kFirefox2, &kWorst, &kWorstFives}) {
        std::string error;
        if (!SetUp(*machine, check, &error)) {
            std::printf("  %s: %s\n", machine->name, error.c_str());
            status = 1;
            continue;
        }
        CompatibilityFlags flags = 0;
        const Comparison c = Compare({[&] { check(&flags); }, [] { bench::FloorCalls(); }}, rounds);
        PrintRatio(machine->name, "export", "floor", c, machine->goal);
        std::printf("      (%s; %d calls a round; the module's own work %.1f us a call)\n",
                    machine->description, c.perRound, (c.a() - c.b()) * 1e6);
        if (machine == &kWorstFives) continue;  // the same calls as the worst path
        std::printf("    where the floor's time goes:\n");
        PrintBreakdown(rounds * 5);
    }
    std::string error;
    bench::ClearTodaysState(&error);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Loading, one call, unloading

// LoadLibraryA, GetProcAddress, one call, FreeLibrary; false when the DLL has no export.
bool LoadCallUnload(const std::string& dll) {
    const ScopedLibrary module(LoadLibraryA(dll.c_str()));
    if (!module.IsValid()) return false;
    const auto check = reinterpret_cast<OstrellCompatibilityCheckFn>(
        reinterpret_cast<void*>(GetProcAddress(module.Get(), "OstrellCompatibilityCheck")));
    CompatibilityFlags flags = 0;
    if (check != nullptr) check(&flags);
    return check != nullptr;
}

// Once, outside the timing (the lookup by path costs as much as a load under Wine): the DLL
// loads, has the export and is gone again after FreeLibrary.
bool LoadsAndUnloads(const std::string& dll) {
    return LoadCallUnload(dll) && GetModuleHandleA(dll.c_str()) == nullptr;
}

// Where a loaded module asked to be, from its own headers, and whether it got there: a module
// loaded elsewhere was relocated, which is part of what its loading costs.
void PrintPlacement(const char* name, HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The headers of this program's own architecture: PE32 in the 32-bit build, PE32+ (whose
    // ImageBase is 64 bits wide) in the 64-bit one.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto preferred = static_cast<unsigned long long>(nt->OptionalHeader.ImageBase);
    const auto actual = static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(module));
    std::printf("  %s loads at 0x%08llX, %s 0x%08llX\n", name, actual,
                actual == preferred ? "its preferred base" : "relocated from", preferred);
}

void PrintPlacements(const std::string& dll, const std::string& empty) {
    for (const std::string* file : {&dll, &empty}) {
        const ScopedLibrary module(LoadLibraryA(file->c_str()));
        if (module.IsValid())
            PrintPlacement(file == &dll ? "the DLL" : "the empty DLL", module.Get());
    }
}

int RunLoad(const std::string& dll, const std::string& empty, int rounds) {
    if (!LoadsAndUnloads(dll) || !LoadsAndUnloads(empty)) {
        std::printf("cannot load, call and unload %s and %s (or one stayed loaded)\n", dll.c_str(),
                    empty.c_str());
        return 1;
    }
    int status = 0;
    std::printf(
        "Loading, one call, unloading: the DLL against one whose export does nothing "
        "(Wine, median of %d interleaved rounds)\n",
        rounds);
    PrintPlacements(dll, empty);
    for (const Machine* machine : {&kNoFirefox, &kToday}) {
        std::string error;
        bool made = false;
        Comparison call;
        {
            // Nothing of the DLL may stay loaded while the loading is timed, or LoadLibraryA
            // would only count up: it is given back at the end of this block.
            const Module module(dll);
            const OstrellCompatibilityCheckFn check = module.Function();
            if (!module.Loaded()) error = module.Error();
            made = module.Loaded() && SetUp(*machine, check, &error);
            CompatibilityFlags flags = 0;
            if (made) call = Compare({[&] { check(&flags); }, [] {}}, rounds);
        }
        if (!made) {
            std::printf("  %s: %s\n", machine->name, error.c_str());
            status = 1;
            continue;
        }
        if (GetModuleHandleA(dll.c_str()) != nullptr) {
            std::printf("  %s: the DLL stays loaded after FreeLibrary\n", machine->name);
            status = 1;
            continue;
        }
        // The empty export makes none of the Windows calls a call must make on this machine;
        // for the goal the empty DLL's side makes them too, as the floor does.
        const Comparison withCalls = Compare({[&] { LoadCallUnload(dll); },
                                              [&] {
                                                  LoadCallUnload(empty);
                                                  bench::FloorCalls();
                                              }},
                                             rounds);
        PrintRatio(machine->name, "DLL", "empty + floor", withCalls, kLoadGoal);
        std::printf(
            "      (%s; %d runs a round; the empty DLL loaded, called and unloaded, then "
            "the floor's Windows calls for this machine)\n",
            machine->description, withCalls.perRound);
        const Comparison c =
            Compare({[&] { LoadCallUnload(dll); }, [&] { LoadCallUnload(empty); }}, rounds);
        PrintFigures("", "DLL", "empty", c);
        std::printf("  (a figure, no goal)\n");
        std::printf(
            "      (the empty DLL alone, whose export makes none of the call's Windows "
            "calls)\n");
        // The call alone, in the DLL kept loaded: what of the DLL's time is loading and
        // unloading, against the empty DLL's loading, unloading and empty call.
        const double loading = c.a() - call.a();
        std::printf(
            "      of the DLL's %.1f us its call alone, timed apart, is %.1f us; loading "
            "and unloading it %.1f us, ratio %.3f to the empty DLL\n",
            c.a() * 1e6, call.a() * 1e6, loading * 1e6, loading / c.b());
    }
    std::string error;
    bench::ClearTodaysState(&error);
    return status;
}

// ---------------------------------------------------------------------------------------------
// A very large profiles.ini

// Today's typical machine's profiles.ini followed by lines of 100 bytes in a section of their
// own, to `bytes` in all.
std::string LargeProfilesIni(size_t bytes) {
    std::string text = UpgradedProfilesIni() + "\n[Padding]\n";
    text.reserve(bytes + 100);
    for (unsigned line = 0; text.size() < bytes; ++line) {
        text += Format("Line%08u=", line);
        text.append(100 - 14 - 1, 'x');
        text += '\n';
    }
    return text;
}

// The profile calls read the whole file on the first call, whatever the module asks of it:
// timed once, since Wine keeps the parsed file from then on; the calls after it as a median.
int RunLargeProfiles(const std::string& dll, int megabytes) {
    const Module module(dll);
    const OstrellCompatibilityCheckFn check = module.Function();
    std::string error;
    if (!module.Loaded() || !SetUp(kToday, check, &error)) {
        std::printf("today's typical machine: %s\n",
                    module.Loaded() ? error.c_str() : module.Error().c_str());
        return 1;
    }
    CompatibilityFlags flags = 0;
    std::vector<double> usual;
    for (int i = 0; i < 21; ++i) usual.push_back(TimeBlock([&] { check(&flags); }, 20));

    const std::string path = FirefoxDataFolder() + "\\profiles.ini";
    const size_t bytes = static_cast<size_t>(megabytes) << 20;
    if (!WriteWholeFile(path, LargeProfilesIni(bytes), &error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    const SIZE_T committedBefore = CommittedPrivateBytes();
    flags = 0xFFFFFFFFu;
    const double start = Now();
    const int result = check(&flags);
    const double first = Now() - start;
    const SIZE_T committedAfter = CommittedPrivateBytes();
    std::vector<double> later;
    for (int i = 0; i < 21; ++i) later.push_back(TimeBlock([&] { check(&flags); }, 5));
    int status = 0;
    if (flags != kToday.flags || result != kToday.result) {
        std::printf("the DLL gave flags 0x%08X return %d with the large profiles.ini\n", flags,
                    result);
        status = 1;
    }
    std::printf("A profiles.ini of %d MiB (%lu bytes) on today's typical machine (Wine)\n",
                megabytes, static_cast<unsigned long>(bytes));
    std::printf("  the usual profiles.ini     %10.1f us a call (median of 21 rounds)\n",
                Median(usual) * 1e6);
    std::printf("  the large one, first call  %10.1f us, ratio %.0f to the usual\n", first * 1e6,
                first / Median(usual));
    std::printf("  the large one, later calls %10.1f us a call, ratio %.2f to the usual\n",
                Median(later) * 1e6, Median(later) / Median(usual));
    std::printf(
        "  committed private memory   %lu KiB before the first call, %lu KiB after "
        "(what the profile calls keep)\n",
        static_cast<unsigned long>(committedBefore >> 10),
        static_cast<unsigned long>(committedAfter >> 10));
    bench::ClearTodaysState(&error);
    return status;
}

// ---------------------------------------------------------------------------------------------
// A large extensions.json

// The heap the DLL holds, counted at its own calls of HeapAlloc and HeapFree while the entries
// of its import table for them point here (CountHeap).
struct HeapCount {
    std::map<void*, SIZE_T> live;
    SIZE_T held = 0;
    SIZE_T most = 0;
    SIZE_T largest = 0;
    int blocks = 0;
};
HeapCount* counting = nullptr;
using HeapAllocFunction = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapFreeFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
HeapAllocFunction realHeapAlloc = nullptr;
HeapFreeFunction realHeapFree = nullptr;

LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    LPVOID block = realHeapAlloc(heap, flags, size);
    if (block != nullptr && counting != nullptr) {
        counting->live[block] = size;
        counting->held += size;
        counting->most = std::max(counting->most, counting->held);
        counting->largest = std::max(counting->largest, size);
        ++counting->blocks;
    }
    return block;
}

BOOL WINAPI CountedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    if (counting != nullptr) {
        const auto found = counting->live.find(block);
        if (found != counting->live.end()) {
            counting->held -= found->second;
            counting->live.erase(found);
        }
    }
    return realHeapFree(heap, flags, block);
}

// One call of the export with its heap counted; false when the DLL's imports can't be found.
bool CountHeap(HMODULE module, OstrellCompatibilityCheckFn check, HeapCount& count) {
    const ImportPatch alloc(module, "HeapAlloc", reinterpret_cast<void*>(CountedHeapAlloc));
    const ImportPatch release(module, "HeapFree", reinterpret_cast<void*>(CountedHeapFree));
    if (!alloc.Patched() || !release.Patched()) return false;
    realHeapAlloc = reinterpret_cast<HeapAllocFunction>(alloc.Original());
    realHeapFree = reinterpret_cast<HeapFreeFunction>(release.Original());
    counting = &count;
    CompatibilityFlags flags = 0;
    check(&flags);
    counting = nullptr;
    return true;
}

// The installation profile's extensions.json of each size, all but one parked beside it under
// another name: the one wanted is put in place by renaming, so the rounds can take turns
// between the sizes without profiles.ini or a list being written again.
class ListSizes {
public:
    ListSizes() : folder_(FirefoxDataFolder() + "\\" + kReleaseProfileFolder + "\\") {}
    // `list` parked as size `index`.
    bool Park(size_t index, const std::string& list, std::string* error) {
        return WriteWholeFile(folder_ + Parked(index), list, error);
    }
    // Size `index` in place; the one that was there parked again.
    bool Place(size_t index) {
        if (index == placed_) return true;
        if (!Move("extensions.json", Parked(placed_))) return false;
        if (!Move(Parked(index), "extensions.json")) return false;
        placed_ = index;
        return true;
    }

private:
    static std::string Parked(size_t index) { return Format("extensions.%zu", index); }
    bool Move(const std::string& from, const std::string& to) {
        return MoveFileExA((folder_ + from).c_str(), (folder_ + to).c_str(), 0) != FALSE;
    }
    std::string folder_;
    size_t placed_ = 0;  // the machine is made with the first size in place
};

int RunExtensionList(const std::string& dll, int rounds) {
    const Module loaded(dll);
    if (!loaded.Loaded()) {
        std::printf("%s\n", loaded.Error().c_str());
        return 1;
    }
    const HMODULE module = loaded.Handle();
    const OstrellCompatibilityCheckFn check = loaded.Function();
    struct ListSize {
        const char* name;
        size_t asked;  // of ExtensionList: the list is a little longer
        size_t bytes;  // the list's
        HeapCount heap;
        int perRound;
        std::vector<double> times[2];  // the export's and the floor's, a round each
    };
    ListSize sizes[] = {{"300 KiB", bench::kUsualExtensionListSize, 0, {}, 0, {}},
                        {"1 MiB", 1u << 20, 0, {}, 0, {}},
                        {"10 MiB", 10u << 20, 0, {}, 0, {}},
                        {"100 MiB", 100u << 20, 0, {}, 0, {}}};
    constexpr size_t kCount = sizeof sizes / sizeof sizes[0];
    std::string error;
    ListSizes lists;
    for (size_t i = 0; i < kCount && error.empty(); ++i) {
        const std::string list = bench::ExtensionList(sizes[i].asked);
        sizes[i].bytes = list.size();
        if (i == 0) {
            bench::MakeTodaysMachine(list, &error);
        } else {
            lists.Park(i, list, &error);
        }
    }
    CompatibilityFlags flags = 0;
    const std::function<void()> sides[2] = {[&] { check(&flags); }, [] { bench::FloorCalls(); }};
    for (size_t i = 0; i < kCount && error.empty(); ++i) {
        Machine machine = kToday;
        machine.listRead = sizes[i].bytes;
        if (!lists.Place(i) || !TakeItsRoad(machine, check, &error)) {
            if (error.empty()) error = "the lists can't be renamed";
            break;
        }
        if (!CountHeap(module, check, sizes[i].heap))
            error = "the DLL's heap calls can't be counted";
        for (const auto& side : sides) side();
        // Blocks of about 200 ms each: a MiB of the list is a few hundredths of a call.
        sizes[i].perRound =
            std::max(1, std::min(1000, static_cast<int>(0.2 / TimeBlock(sides[0], 3))));
    }
    if (!error.empty()) {
        std::printf("today's typical machine with large lists: %s\n", error.c_str());
        return 1;
    }
    // Every other round the sizes, and the two sides of each, in the other order.
    for (int round = 0; round < rounds; ++round) {
        const bool forward = round % 2 == 0;
        for (size_t k = 0; k < kCount; ++k) {
            ListSize& size = sizes[forward ? k : kCount - 1 - k];
            if (!lists.Place(static_cast<size_t>(&size - sizes))) {
                std::printf("the lists can't be renamed\n");
                return 1;
            }
            for (int s = 0; s < 2; ++s) {
                const int side = forward ? s : 1 - s;
                size.times[side].push_back(TimeBlock(sides[side], size.perRound));
            }
        }
    }
    std::printf(
        "An extensions.json of 300 KiB, 1, 10 and 100 MiB on today's typical machine, without the "
        "identifier (Wine, median of %d interleaved rounds)\n",
        rounds);
    for (const ListSize& size : sizes) {
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            ratios.push_back(size.times[0][round] / size.times[1][round]);
        }
        const double ratio = Median(ratios);
        std::printf("  %-13s export %8.1f us   floor %8.1f us   ratio %.3f  (goal <= %.2f: %s)\n",
                    size.name, Median(size.times[0]) * 1e6, Median(size.times[1]) * 1e6, ratio,
                    kExportGoal, ratio <= kExportGoal ? "met" : "MISSED");
        std::printf(
            "      (%lu bytes, %d calls a block; the DLL's heap holds at most %.1f KiB at "
            "once, in %d blocks a call, the largest %.1f KiB)\n",
            static_cast<unsigned long>(size.bytes), size.perRound, size.heap.most / 1024.0,
            size.heap.blocks, size.heap.largest / 1024.0);
    }
    // What a MiB more of the list costs, from 1 to 10 MiB and from 10 to 100 MiB, in each round;
    // their ratio is that of the medians, the lower one being the noisier.
    for (int side = 0; side < 2; ++side) {
        std::vector<double> lower, upper;
        const auto perMiB = [&](const ListSize& from, const ListSize& to, int round) {
            return (to.times[side][round] - from.times[side][round]) /
                   ((to.bytes - from.bytes) / 1048576.0);
        };
        for (int round = 0; round < rounds; ++round) {
            lower.push_back(perMiB(sizes[1], sizes[2], round));
            upper.push_back(perMiB(sizes[2], sizes[3], round));
        }
        std::printf(
            "  %-6s a MiB more of the list costs %.1f us from 1 to 10 MiB, %.1f us from 10 to "
            "100 MiB: ratio %.2f (1.00 is linear)\n",
            side == 0 ? "export" : "floor", Median(lower) * 1e6, Median(upper) * 1e6,
            Median(upper) / Median(lower));
    }
    bench::ClearTodaysState(&error);
    return 0;
}

int Usage() {
    std::fputs(
        "usage: ostrell_wine_bench export DLL [ROUNDS]\n"
        "       ostrell_wine_bench load DLL EMPTY_DLL [ROUNDS]\n"
        "       ostrell_wine_bench large-profiles DLL [MEGABYTES]\n"
        "       ostrell_wine_bench extension-list DLL [ROUNDS]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string dll = ToWindowsPath(argv[2]);
    if (mode == "export" && argc <= 4) {
        return RunExport(dll, argc == 4 ? std::atoi(argv[3]) : 21);
    }
    if (mode == "load" && (argc == 4 || argc == 5)) {
        return RunLoad(dll, ToWindowsPath(argv[3]), argc == 5 ? std::atoi(argv[4]) : 21);
    }
    if (mode == "large-profiles" && argc <= 4) {
        return RunLargeProfiles(dll, argc == 4 ? std::atoi(argv[3]) : 100);
    }
    if (mode == "extension-list" && argc <= 4) {
        return RunExtensionList(dll, argc == 4 ? std::atoi(argv[3]) : 15);
    }
    return Usage();
}
