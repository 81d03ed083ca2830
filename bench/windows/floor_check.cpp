// ostrell_floor_check: keeps the bench's floor (floor.h) in step with the module. On each
// machine, one call of the export and one of the floor each run in a process of their own under
// WINEDEBUG=+relay (check-floor.sh runs them, each in a fresh copy of the prefix), and the
// Windows calls each made itself are compared: the calls into KERNEL32, ADVAPI32, ntdll and
// SHELL32 by the thread that made the marks around the call, whose return address lies in the
// module for the export and in this program for the floor, in order, with their arguments. A
// floor that misses a call, makes one more or passes other arguments fails.
//
//   ostrell_floor_check.exe machines               the machines' names
//   ostrell_floor_check.exe export MACHINE DLL     makes MACHINE, then one call of the export
//   ostrell_floor_check.exe floor MACHINE DLL      makes MACHINE, then one call of the floor
//   ostrell_floor_check.exe compare FOLDER         judges the children's output and relay logs
//
// Addresses differ between the two processes (the stack, the heap, where shell32 lands), so
// every argument from 1 MiB up to the top of user space (2 GiB in a 32-bit process, 128 TiB in
// a 64-bit one, whose relay log prints 16 digits) is compared as "@"; handles, numbers, access
// masks, predefined keys and texts are compared as they are. Like the Wine tests it writes the
// hives and the files of the prefix it runs in: run it only in a throwaway prefix.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "floor.h"
#include "harness.h"
#include "loaded_module.h"
#include "ostrellapi.h"
#include "todays_machines.h"

using namespace harness;

namespace {

// lstrlenA of these texts marks where the call begins and ends in the relay log, which shows
// the texts (SetLastError, the obvious mark, is one the relay leaves out).
constexpr char kBegin[] = "ostrell: the call begins";
constexpr char kEnd[] = "ostrell: the call has ended";

// The image of `module`, as "range FIRST END" on standard output for the parent.
void PrintRange(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto first = static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(base));
    std::printf("range %08llx %08llx\n", first, first + nt->OptionalHeader.SizeOfImage);
    std::fflush(stdout);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where the addresses of a Wine process begin (its stack, its heap and its images lie above): a
// value below it is a number (an access mask, a size, a handle), not an address. User space
// ends at 2 GiB in a 32-bit process and at 128 TiB in a 64-bit one; the relay log prints an
// argument as 8 hexadecimal digits, in a 64-bit process as many more as it needs, up to 16.
constexpr unsigned long long kLowestAddress = 0x00100000;
constexpr unsigned long long kUserSpaceEnd = sizeof(void*) == 8 ? 0x800000000000ull : 0x80000000ull;
constexpr size_t kLeastArgumentDigits = 8;
constexpr size_t kMostArgumentDigits = sizeof(void*) * 2;

// The parameters (counted from 1) that are 32 bits wide in the functions the module calls: a
// DWORD, UINT or int. In a 64-bit process the relay log prints each argument as its whole
// 64-bit slot, and a caller that passes a 32-bit argument on the stack (the fifth and later)
// writes only its low half, leaving whatever the slot held above it; so only the low half is
// the argument.
struct NarrowParameters {
    const char* function;
    int positions[4];  // 0 ends the list
};
constexpr NarrowParameters kNarrowParameters[] = {
    {"KERNEL32.CreateFileA", {2, 3, 5, 6}},
    {"KERNEL32.GetPrivateProfileStringA", {5}},
    {"KERNEL32.GetPrivateProfileIntA", {3}},
    {"KERNEL32.GetSystemDirectoryA", {2}},
    {"KERNEL32.ReadFile", {3}},
    {"KERNEL32.HeapAlloc", {2}},
    {"KERNEL32.HeapFree", {2}},
    {"ADVAPI32.RegOpenKeyExA", {3, 4}},
    {"SHELL32.SHGetFolderPathA", {2, 4}},
};

// The arguments with each 32-bit parameter of `function` cut to its low 8 digits (64-bit
// processes only; a 32-bit relay log prints 8 digits already). Arguments are split at the
// commas outside quoted texts.
std::string WithNarrowParametersCut(const std::string& function, const std::string& arguments) {
    if (sizeof(void*) != 8) return arguments;
    const NarrowParameters* narrow = nullptr;
    for (const NarrowParameters& entry : kNarrowParameters) {
        if (function == entry.function) narrow = &entry;
    }
    if (narrow == nullptr) return arguments;
    std::string out;
    int position = 1;
    bool inText = false;
    size_t start = 0;
    for (size_t at = 0; at <= arguments.size(); ++at) {
        const bool end = at == arguments.size();
        if (!end && arguments[at] == '"' && (at == 0 || arguments[at - 1] != '\\')) {
            inText = !inText;
        }
        if (!end && (inText || arguments[at] != ',')) continue;
        std::string argument = arguments.substr(start, at - start);
        for (int wanted : narrow->positions) {
            if (wanted == position && argument.size() > kLeastArgumentDigits) {
                argument = argument.substr(argument.size() - kLeastArgumentDigits);
            }
        }
        out += argument;
        if (!end) out += ',';
        start = at + 1;
        ++position;
    }
    return out;
}

// The relay log's arguments with every user-mode address as "@".
std::string WithoutAddresses(const std::string& arguments) {
    std::string out;
    bool inText = false;
    for (size_t at = 0; at < arguments.size();) {
        const char c = arguments[at];
        if (c == '"' && (at == 0 || arguments[at - 1] != '\\')) inText = !inText;
        size_t end = at;
        while (!inText && end < arguments.size() && IsHexDigit(arguments[end])) ++end;
        const bool startsWord = at == 0 || !IsHexDigit(arguments[at - 1]);
        if (!inText && startsWord && end - at >= kLeastArgumentDigits &&
            end - at <= kMostArgumentDigits &&
            (end == arguments.size() || !IsHexDigit(arguments[end]))) {
            const std::string digits = arguments.substr(at, end - at);
            const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 16);
            out += value >= kLowestAddress && value < kUserSpaceEnd ? "@" : digits;
            at = end;
            continue;
        }
        out += c;
        ++at;
    }
    return out;
}

// The calls between the marks, made by the thread that made the marks, whose return address is
// in [first, end), as "DLL.Function(arguments)". Relay lines read
//   0024:Call KERNEL32.GetVersionExA(0031fd30) ret=642c1234
bool CallsMade(const std::string& log, unsigned long long first, unsigned long long end,
               std::vector<std::string>* calls, std::string* error) {
    std::string thread;  // "0024:", once the first mark is seen
    bool ended = false;
    size_t lineStart = 0;
    while (lineStart < log.size() && !ended) {
        size_t lineEnd = log.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = log.size();
        const std::string line = log.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const size_t call = line.find(":Call ");
        if (call == std::string::npos) continue;
        if (thread.empty()) {
            if (line.find(kBegin) != std::string::npos) thread = line.substr(0, call + 1);
            continue;
        }
        if (line.compare(0, thread.size(), thread) != 0) continue;
        if (line.find(kEnd) != std::string::npos) {
            ended = true;
            continue;
        }
        const size_t open = line.find('(', call);
        const size_t ret = line.rfind(") ret=");
        if (open == std::string::npos || ret == std::string::npos || ret < open) continue;
        const unsigned long long from = std::strtoull(line.c_str() + ret + 6, nullptr, 16);
        if (from < first || from >= end) continue;  // made inside a Windows call
        const std::string function = line.substr(call + 6, open - call - 6);
        std::string dll = function.substr(0, function.find('.'));
        for (char& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (dll != "kernel32" && dll != "advapi32" && dll != "ntdll" && dll != "shell32") continue;
        const std::string arguments =
            WithNarrowParametersCut(function, line.substr(open + 1, ret - open - 1));
        calls->push_back(function + "(" + WithoutAddresses(arguments) + ")");
    }
    if (!ended) {
        *error = Format("the relay log (%zu bytes) holds no marks around the call", log.size());
    }
    return ended;
}

// The first place where the two lists part, for the report.
std::string Difference(const std::vector<std::string>& module,
                       const std::vector<std::string>& floor) {
    size_t at = 0;
    while (at < module.size() && at < floor.size() && module[at] == floor[at]) ++at;
    const auto nth = [at](const std::vector<std::string>& calls) {
        return at < calls.size() ? calls[at] : std::string("nothing more");
    };
    return Format(
        "the module made %zu calls, the floor %zu; call %zu: the module %s, the floor "
        "%s",
        module.size(), floor.size(), at + 1, nth(module).c_str(), nth(floor).c_str());
}

struct Machine {
    const char* name;
    const char* description;
    bool (*make)(std::string* error);
};

bool MakeNoFirefox(std::string* error) { return bench::ClearTodaysState(error); }

bool MakeProductKey(std::string* error) {
    return MakeTypicalMachine(error) && SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
}

bool MakeEveryProbe(std::string* error) {
    return MakeEveryProbeMachine(ExtensionCache(false), error);
}

bool MakeToday(std::string* error) {
    return bench::MakeTodaysMachine(bench::ExtensionList(bench::kUsualExtensionListSize), error);
}

const Machine kMachines[] = {
    {"no-firefox", "no Firefox, nor Firefox ESR", MakeNoFirefox},
    {"typical", "Firefox 2.0, Profile0, a cache without the identifier", MakeTypicalMachine},
    {"product-key", "the product key names the extension", MakeProductKey},
    {"every-probe", "Firefox in HKCU only, an empty id, Profile19 of 20", MakeEveryProbe},
    {"today", "Firefox 140.0, its installation's profile, 300 KiB of extensions.json", MakeToday},
    {"every-way",
     "ESR in HKCU only, IsRelative=0, a longer list of sections, three installations, the "
     "identifier across two pieces",
     bench::MakeEveryWayMachine},
    {"install-list", "installs.ini's installation, its profile's package",
     bench::MakeInstallListMachine},
};

const Machine* MachineNamed(const std::string& name) {
    for (const Machine& machine : kMachines) {
        if (name == machine.name) return &machine;
    }
    return nullptr;
}

// The child's one call, between the marks.
void RunChild(bool exportCall, Report& report, const std::vector<std::string>& arguments) {
    const Machine* machine = MachineNamed(arguments[0]);
    const std::string& dll = arguments[1];
    std::string error;
    if (machine == nullptr || !machine->make(&error)) {
        report.Stop(machine == nullptr ? "no machine " + arguments[0] : "setting up: " + error);
        return;
    }
    const wine_tests::Module module(dll);
    if (!module.Loaded()) {
        report.Stop(module.Error());
        return;
    }
    const OstrellCompatibilityCheckFn check = module.Function();
    PrintRange(exportCall ? module.Handle() : GetModuleHandleA(nullptr));
    CompatibilityFlags flags = 0;
    lstrlenA(kBegin);
    if (exportCall) {
        check(&flags);
    } else {
        bench::FloorCalls();
    }
    lstrlenA(kEnd);
    std::printf("flags 0x%08lX\n", static_cast<unsigned long>(flags));
    report.NextRow();
    report.Pass(exportCall ? "the export called once" : "the floor called once");
}

bool ReadCalls(const std::string& folder, const std::string& name, std::vector<std::string>* calls,
               std::string* flags, std::string* error) {
    std::string out, log;
    if (!ReadWholeFile(folder + "\\" + name + ".out", &out) ||
        !ReadWholeFile(folder + "\\" + name + ".log", &log)) {
        *error = "no output of " + name;
        return false;
    }
    unsigned long long first = 0, end = 0;
    const size_t range = out.find("range ");
    const size_t word = out.find("flags ");
    if (range == std::string::npos || word == std::string::npos ||
        std::sscanf(out.c_str() + range, "range %llx %llx", &first, &end) != 2) {
        *error = name + " printed no range: " + OneLine(out);
        return false;
    }
    *flags = out.substr(word, 16);
    return CallsMade(log, first, end, calls, error);
}

// FOLDER holds MACHINE.export.out and .log and MACHINE.floor.out and .log for every machine:
// what each child printed and its relay log.
void RunCompare(Report& report, const std::vector<std::string>& arguments) {
    for (const Machine& machine : kMachines) {
        report.NextRow();
        std::string error;
        std::vector<std::string> module, floor;
        std::string moduleFlags, floorFlags;
        const std::string name = machine.name;
        const bool read =
            ReadCalls(arguments[0], name + ".export", &module, &moduleFlags, &error) &&
            ReadCalls(arguments[0], name + ".floor", &floor, &floorFlags, &error);
        if (!read) {
            report.Fail(machine.description, error);
        } else if (module.empty()) {
            report.Fail(machine.description, "no calls of the module's in the relay log");
        } else if (module != floor) {
            report.Fail(machine.description, Difference(module, floor));
        } else {
            report.Pass(Format("%s: the same %zu calls (%s)", machine.description, module.size(),
                               moduleFlags.c_str()));
        }
    }
}

// The machines' names, one a line, for the script that runs the children.
void RunMachines(Report& report, const std::vector<std::string>&) {
    for (const Machine& machine : kMachines) std::printf("%s\n", machine.name);
    report.NextRow();
    report.Pass("machines listed");
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    using Arguments = std::vector<std::string>;
    static const TestProgram program = {
        "ostrell_floor_check",
        {
            {"machines", "", RunMachines},
            {"export", "MACHINE DLL", [](Report& r, const Arguments& a) { RunChild(true, r, a); }},
            {"floor", "MACHINE DLL", [](Report& r, const Arguments& a) { RunChild(false, r, a); }},
            {"compare", "FOLDER", RunCompare},
        }};
    return program;
}
