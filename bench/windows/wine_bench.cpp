// ostrell_wine_bench: what one call of the real ostrellapi.dll costs under Wine, as ratios.
//
//   ostrell_wine_bench.exe export DLL [ROUNDS]
//       the export against the floor (floor.h: the module's own Windows calls, recorded and made
//       again) on today's typical machine, on Firefox 2.0's typical one, on the worst one and on
//       the worst one with a cache of one repeated hexadecimal digit, and where the floor's time
//       goes, function by function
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
//       today's typical machine with an extensions.json of 300 KiB, 1, 10 and 100 MiB, and
//       with 1,000 profiles and 100 installations: the export against the floor on each (the
//       goal on the lists), the cost of each MiB at each size against that at 1 MiB, and the
//       most heap the DLL holds at once during a call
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
// over the floor, the bytes the module must read there (checked by TakeItsRoad), and what it is.
struct Machine {
    const char* name;
    std::function<bool(std::string*)> make;
    CompatibilityFlags flags;
    int result;
    double goal;
    unsigned long long cacheRead;  // the bytes its extensions.cache reads must place
    unsigned long long listRead;   // and its extensions.json reads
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
//                           cache              list
const Machine kNoFirefox  = {"no Firefox",  MakeNoFirefox,  0,                 1,     kLoadGoal,
                             0,                 0,
    "no Firefox key, nor Firefox ESR's, in either hive"};
const Machine kToday      = {"today",       MakeToday,      BrowserRegistered, 0,     kTodayGoal,
                             0,                 TodaysList().size(),
    "Firefox 140.0 in HKLM, no product key, profiles.ini as Firefox 140 writes it (the "
    "installation's section, its Profile0, the legacy default Profile1 without files), an "
    "extensions.json of about 300 KiB without the identifier"};
const Machine kFirefox2   = {"Firefox 2.0", MakeFirefox2,   BrowserRegistered, 0,     kExportGoal,
                             kFirefoxCacheSize, 0,
    "Firefox 2.0 in HKLM, no product key, Profile0 the default with a relative Path, a cache "
    "of Firefox's lines without the identifier, no extensions.json, no installations"};
const Machine kWorst      = {"worst path",  MakeWorst,      BrowserRegistered, 0,     kExportGoal,
                             262143,            0,
    "Firefox 2.0 in HKCU only, a product key with an empty id, Profile19 the default of 20 "
    "sections, a 262,143-byte cache without the identifier"};
const Machine kWorstFives = {"worst, \"5\"s", MakeWorstFives, BrowserRegistered, 0,     kExportGoal,
                             262143,            0,
    "the worst path with a cache of 262,143 bytes of \"5\", where a byte-wise search would "
    "move on by one place only"};
// clang-format on

// Records one call of the DLL on the machine into `recording` and checks that it took the
// machine's road (its answer, the bytes it read) and that the floor's calls get what the
// module's got.
bool TakeItsRoad(const Machine& machine, const Module& module, bench::Recording& recording,
                 std::string* error) {
    if (!bench::Record(module.Handle(), module.Function(), recording, error)) return false;
    if (recording.flags != machine.flags || recording.result != machine.result) {
        *error = Format("the DLL gave flags 0x%08X return %d, expected 0x%08X return %d",
                        recording.flags, recording.result, machine.flags, machine.result);
        return false;
    }
    const unsigned long long cacheRead = recording.BytesReadFrom("\\extensions.cache");
    const unsigned long long listRead = recording.BytesReadFrom("\\extensions.json");
    if (cacheRead != machine.cacheRead || listRead != machine.listRead) {
        *error =
            Format("the DLL read %llu bytes of caches and %llu of lists, expected %llu and %llu",
                   cacheRead, listRead, machine.cacheRead, machine.listRead);
        return false;
    }
    return bench::CheckedFloorCalls(recording, error);
}

// Makes the machine and records the DLL's calls there (TakeItsRoad).
bool SetUp(const Machine& machine, const Module& module, bench::Recording& recording,
           std::string* error) {
    return machine.make(error) && TakeItsRoad(machine, module, recording, error);
}

// ---------------------------------------------------------------------------------------------
// The export against the floor

// The time since the previous mark, against each function the floor called.
struct CallClock {
    static constexpr int kFunctions = static_cast<int>(bench::Function::kCount);
    double last = 0;
    double seconds[kFunctions] = {};
    int calls[kFunctions] = {};
    void Mark(bench::Function function) {
        const double now = Now();
        seconds[static_cast<int>(function)] += now - last;
        ++calls[static_cast<int>(function)];
        last = now;
    }
    void operator()(const bench::RecordedCall& call, ULONG_PTR, const ULONG_PTR*) {
        Mark(call.function);
    }
    void Searched(size_t) { Mark(bench::Function::kSearch); }
};

// The floor's time function by function: medians over `rounds` calls.
void PrintBreakdown(bench::Recording& recording, int rounds) {
    constexpr int kFunctions = CallClock::kFunctions;
    std::vector<double> perFunction[kFunctions];
    int calls[kFunctions] = {};
    for (int round = 0; round < rounds; ++round) {
        CallClock clock;
        clock.last = Now();
        bench::Replay(recording, clock);
        for (int function = 0; function < kFunctions; ++function) {
            perFunction[function].push_back(clock.seconds[function]);
            calls[function] = clock.calls[function];
        }
    }
    for (int function = 0; function < kFunctions; ++function) {
        if (calls[function] == 0) continue;
        const double total = Median(perFunction[function]);
        std::printf("      %-34s %4d calls %9.1f us  (%.1f us each)\n",
                    bench::FunctionName(static_cast<bench::Function>(function)), calls[function],
                    total * 1e6, total * 1e6 / calls[function]);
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
        "The export against the floor: the module's own Windows calls, recorded and made "
        "again directly (Wine, median of %d interleaved rounds)\n",
        rounds);
    for (const Machine* machine : {&kToday, &kFirefox2, &kWorst, &kWorstFives}) {
        std::string error;
        bench::Recording recording;
        if (!SetUp(*machine, module, recording, &error)) {
            std::printf("  %s: %s\n", machine->name, error.c_str());
            status = 1;
            continue;
        }
        CompatibilityFlags flags = 0;
        const Comparison c =
            Compare({[&] { check(&flags); }, [&] { bench::FloorCalls(recording); }}, rounds);
        PrintRatio(machine->name, "export", "floor", c, machine->goal);
        std::printf(
            "      (%s; %d calls a round, %zu Windows calls each; the module's own work %.1f us "
            "a call)\n",
            machine->description, c.perRound, recording.calls.size(), (c.a() - c.b()) * 1e6);
        if (machine == &kWorstFives) continue;  // the same calls as the worst path
        std::printf("    where the floor's time goes:\n");
        PrintBreakdown(recording, rounds * 5);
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
        bench::Recording recording;
        {
            // Nothing of the DLL may stay loaded while the loading is timed, or LoadLibraryA
            // would only count up: it is given back at the end of this block. Its recorded
            // calls are the floor's without it.
            const Module module(dll);
            const OstrellCompatibilityCheckFn check = module.Function();
            if (!module.Loaded()) error = module.Error();
            made = module.Loaded() && SetUp(*machine, module, recording, &error);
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
                                                  bench::FloorCalls(recording);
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
    bench::Recording recording;
    if (!module.Loaded() || !SetUp(kToday, module, recording, &error)) {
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

// One file's variants, all but one parked beside it under another name ("<stem>.<index>"): the
// one wanted is put in place by renaming, so the rounds can take turns between the machines
// without a file being written again.
class Variants {
public:
    Variants(const std::string& folder, const char* name, const char* stem)
        : folder_(folder + "\\"), name_(name), stem_(stem) {}
    // `text` parked as variant `index`.
    bool Park(size_t index, const std::string& text, std::string* error) {
        return WriteWholeFile(folder_ + Parked(index), text, error);
    }
    // Variant `index` in place; the one that was there parked again.
    bool Place(size_t index) {
        if (index == placed_) return true;
        if (!Move(name_, Parked(placed_))) return false;
        if (!Move(Parked(index), name_)) return false;
        placed_ = index;
        return true;
    }

private:
    std::string Parked(size_t index) const { return Format("%s.%zu", stem_, index); }
    bool Move(const std::string& from, const std::string& to) {
        return MoveFileExA((folder_ + from).c_str(), (folder_ + to).c_str(), 0) != FALSE;
    }
    std::string folder_;
    std::string name_;
    const char* stem_;
    size_t placed_ = 0;  // the machine is made with the first variant in place
};

int RunExtensionList(const std::string& dll, int rounds) {
    const Module loaded(dll);
    if (!loaded.Loaded()) {
        std::printf("%s\n", loaded.Error().c_str());
        return 1;
    }
    const HMODULE module = loaded.Handle();
    const OstrellCompatibilityCheckFn check = loaded.Function();
    // Today's typical machine with the installation's list of each size, and with today's list
    // and a profiles.ini of many profiles (bench::MakeManyProfiles), each a row.
    struct Row {
        const char* name;
        size_t asked;     // of ExtensionList: the list is a little longer; 0 for the many profiles
        size_t list;      // the installation's extensions.json in place
        size_t profiles;  // profiles.ini in place: 0 today's, 1 the many profiles'
        Machine machine;
        bench::Recording recording;
        HeapCount heap;
        int perRound;
        std::vector<double> times[2];  // the export's and the floor's, a round each
    };
    Row rows[] = {{"300 KiB", bench::kUsualExtensionListSize, 0, 0, kToday, {}, {}, 0, {}},
                  {"1 MiB", 1u << 20, 1, 0, kToday, {}, {}, 0, {}},
                  {"10 MiB", 10u << 20, 2, 0, kToday, {}, {}, 0, {}},
                  {"100 MiB", 100u << 20, 3, 0, kToday, {}, {}, 0, {}},
                  {"1,000 profiles", 0, 0, 1, kToday, {}, {}, 0, {}}};
    constexpr size_t kCount = sizeof rows / sizeof rows[0];
    constexpr size_t kListCount = kCount - 1;
    Row& many = rows[kCount - 1];
    std::string error;
    Variants lists(FirefoxDataFolder() + "\\" + kReleaseProfileFolder, "extensions.json",
                   "extensions");
    Variants profiles(FirefoxDataFolder(), "profiles.ini", "profiles");
    for (size_t i = 0; i < kListCount && error.empty(); ++i) {
        const std::string list = bench::ExtensionList(rows[i].asked);
        rows[i].machine.listRead = list.size();
        if (i == 0) {
            bench::MakeTodaysMachine(list, &error);
        } else {
            lists.Park(i, list, &error);
        }
    }
    std::string manyIni;
    if (error.empty() &&
        bench::MakeManyProfiles(TodaysList(), &many.machine.listRead, &manyIni, &error)) {
        profiles.Park(1, manyIni, &error);
    }
    many.machine.flags = BrowserRegistered | ExtensionInstalled;
    CompatibilityFlags flags = 0;
    const std::function<void()> exportSide = [&] { check(&flags); };
    for (size_t i = 0; i < kCount && error.empty(); ++i) {
        Row& row = rows[i];
        if (!lists.Place(row.list) || !profiles.Place(row.profiles)) {
            error = "the lists or profiles.ini can't be renamed";
            break;
        }
        if (!TakeItsRoad(row.machine, loaded, row.recording, &error)) break;
        if (!CountHeap(module, check, row.heap)) error = "the DLL's heap calls can't be counted";
        exportSide();
        bench::FloorCalls(row.recording);
        // Blocks of about 200 ms each: a MiB of the list is a few hundredths of a call.
        row.perRound =
            std::max(1, std::min(1000, static_cast<int>(0.2 / TimeBlock(exportSide, 3))));
    }
    if (!error.empty()) {
        std::printf("today's typical machine with large lists and many profiles: %s\n",
                    error.c_str());
        return 1;
    }
    // Every other round the rows, and the two sides of each, in the other order.
    for (int round = 0; round < rounds; ++round) {
        const bool forward = round % 2 == 0;
        for (size_t k = 0; k < kCount; ++k) {
            Row& row = rows[forward ? k : kCount - 1 - k];
            if (!lists.Place(row.list) || !profiles.Place(row.profiles)) {
                std::printf("the lists or profiles.ini can't be renamed\n");
                return 1;
            }
            const std::function<void()> sides[2] = {exportSide,
                                                    [&] { bench::FloorCalls(row.recording); }};
            for (int s = 0; s < 2; ++s) {
                const int side = forward ? s : 1 - s;
                row.times[side].push_back(TimeBlock(sides[side], row.perRound));
            }
        }
    }
    std::printf(
        "An extensions.json of 300 KiB, 1, 10 and 100 MiB, and 1,000 profiles of 100 "
        "installations, on today's typical machine (Wine, median of %d interleaved rounds)\n",
        rounds);
    for (const Row& row : rows) {
        std::vector<double> ratios, toToday[2];
        for (int round = 0; round < rounds; ++round) {
            ratios.push_back(row.times[0][round] / row.times[1][round]);
            for (int side = 0; side < 2; ++side) {
                toToday[side].push_back(row.times[side][round] / rows[0].times[side][round]);
            }
        }
        const double ratio = Median(ratios);
        std::printf("  %-14s export %8.1f us   floor %8.1f us   ratio %.3f", row.name,
                    Median(row.times[0]) * 1e6, Median(row.times[1]) * 1e6, ratio);
        if (&row == &many) {
            std::printf("  (a figure, no goal)\n");
        } else {
            std::printf("  (goal <= %.2f: %s)\n", kExportGoal,
                        ratio <= kExportGoal ? "met" : "MISSED");
        }
        if (&row == &many) {
            std::printf(
                "      (profiles.ini of %zu bytes, each installation's default profile with "
                "Firefox's own extensions.json, the last one's today's list naming the "
                "extension at its end: %llu bytes of lists; %zu Windows calls; %d calls a block; "
                "a call takes %.2f times the 300 KiB row's, the floor's %.2f times; the DLL's "
                "heap holds at most %.1f KiB at once, in %d blocks a call, the largest %.1f KiB)\n",
                manyIni.size(), row.machine.listRead, row.recording.calls.size(), row.perRound,
                Median(toToday[0]), Median(toToday[1]), row.heap.most / 1024.0, row.heap.blocks,
                row.heap.largest / 1024.0);
        } else {
            std::printf(
                "      (%llu bytes without the identifier, %zu Windows calls, %d calls a block; "
                "the DLL's heap holds at most %.1f KiB at once, in %d blocks a call, the largest "
                "%.1f KiB)\n",
                row.machine.listRead, row.recording.calls.size(), row.perRound,
                row.heap.most / 1024.0, row.heap.blocks, row.heap.largest / 1024.0);
        }
    }
    // What a MiB more of the list costs, from 1 to 10 MiB and from 10 to 100 MiB, in each round;
    // their ratio is that of the medians, the lower one being the noisier.
    for (int side = 0; side < 2; ++side) {
        std::vector<double> lower, upper;
        const auto perMiB = [&](const Row& from, const Row& to, int round) {
            return (to.times[side][round] - from.times[side][round]) /
                   ((to.machine.listRead - from.machine.listRead) / 1048576.0);
        };
        for (int round = 0; round < rounds; ++round) {
            lower.push_back(perMiB(rows[1], rows[2], round));
            upper.push_back(perMiB(rows[2], rows[3], round));
        }
        std::printf(
            "  %-6s a MiB more of the list costs %.1f us from 1 to 10 MiB, %.1f us from 10 to "
            "100 MiB: ratio %.2f (1.00 is linear)\n",
            side == 0 ? "export" : "floor", Median(lower) * 1e6, Median(upper) * 1e6,
            Median(upper) / Median(lower));
    }
    if (!lists.Place(many.list) || !profiles.Place(many.profiles)) {
        std::printf("the lists or profiles.ini can't be renamed\n");
        return 1;
    }
    std::printf("  where the floor's time goes on %s:\n", many.name);
    PrintBreakdown(many.recording, rounds);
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
