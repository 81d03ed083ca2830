// What the loader does with the DLL.
//
// ostrell_wine_tests thread-calls: what the loader keeps about each DLL once it is loaded. The
// entry point asks for no thread notifications (DisableThreadLibraryCalls), which the loader
// records as a flag of the DLL's entry in the process's module list: a DLL built without that
// call answers every question as before, and only this shows it. Unloaded, the DLL leaves no
// entry behind.
//
// ostrell_wine_tests taken-base: the DLL loaded where its preferred address range is already
// taken, as ASLR or another module leaves it: the loader moves it by its relocations, and it
// answers on every machine state of the table as a load at its preferred address does. A
// 32-bit module whose relocations were missing or wrong would read its constants from the
// wrong addresses.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

// The start of a loader entry and of the loader's data, as Windows NT and Wine lay them out in
// a process of either architecture (the members' natural alignment gives both layouts); the
// list links are the entries' first member.
struct LoaderName {  // UNICODE_STRING
    USHORT length, maximum;
    WCHAR* buffer;
};
struct LoaderEntry {
    LIST_ENTRY inLoadOrder, inMemoryOrder, inInitializationOrder;
    void* base;
    void* entryPoint;
    ULONG imageSize;
    LoaderName fullName;
    LoaderName baseName;
    ULONG flags;
};
static_assert(offsetof(LoaderEntry, flags) == (sizeof(void*) == 8 ? 0x68 : 0x34),
              "LDR_DATA_TABLE_ENTRY's Flags");

struct LoaderData {
    ULONG length;
    BOOLEAN initialized;
    void* ssHandle;
    LIST_ENTRY inLoadOrder;
};

constexpr ULONG kNoThreadCalls = 0x00040000;  // set by DisableThreadLibraryCalls
// PEB.Ldr: 0x0C in a 32-bit process, 0x18 in a 64-bit one.
constexpr size_t kPebLoaderData = sizeof(void*) == 8 ? 0x18 : 0x0C;

// The process's PEB: TEB.ProcessEnvironmentBlock, at fs:0x30 in a 32-bit thread and at gs:0x60
// in a 64-bit one.
const char* ProcessEnvironmentBlock() {
    const char* peb;
#if defined(__x86_64__)
    __asm__("movq %%gs:0x60, %0" : "=r"(peb));
#else
    __asm__("movl %%fs:0x30, %0" : "=r"(peb));
#endif
    return peb;
}

// The entry of the module loaded at `base`; null when the list has none.
const LoaderEntry* FindLoaderEntry(const void* base) {
    const auto* data =
        *reinterpret_cast<LoaderData* const*>(ProcessEnvironmentBlock() + kPebLoaderData);
    for (const LIST_ENTRY* link = data->inLoadOrder.Flink; link != &data->inLoadOrder;
         link = link->Flink) {
        const auto* entry = reinterpret_cast<const LoaderEntry*>(link);
        if (entry->base == base) return entry;
    }
    return nullptr;
}

// The address range the DLL's file asks to be loaded at.
struct PreferredRange {
    std::uintptr_t base = 0;
    std::uintptr_t size = 0;
};

// Read from the file's headers, those of this program's architecture (a DLL of the other one
// doesn't load here at all).
bool ReadPreferredRange(const std::string& path, PreferredRange* range, std::string* error) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) {
        *error = Format("cannot read %s (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS nt;
    if (bytes.size() < sizeof dos) return *error = path + " is no PE file", false;
    memcpy(&dos, bytes.data(), sizeof dos);
    const std::size_t at = static_cast<std::size_t>(dos.e_lfanew);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || at > bytes.size() || bytes.size() - at < sizeof nt) {
        return *error = path + " is no PE file", false;
    }
    memcpy(&nt, bytes.data() + at, sizeof nt);
    if (nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
        return *error = path + " is no PE file of this program's architecture", false;
    }
    range->base = static_cast<std::uintptr_t>(nt.OptionalHeader.ImageBase);
    range->size = nt.OptionalHeader.SizeOfImage;
    return true;
}

// Machine states whose answers go through the module's constant data (key and value names,
// the version reader's tables), and what each answers.
struct TakenBaseRow {
    const char* name;
    HiveState machine;
    HiveState user;
    bool productKey;
    CompatibilityFlags flags;
    int result;
};

void AskRows(Report& report, const std::string& load, const Module& module,
             const std::vector<TakenBaseRow>& rows) {
    for (const TakenBaseRow& row : rows) {
        const auto make = [&row](std::string* error) {
            return MakeFirefoxState(row.machine, row.user, error) &&
                   (!row.productKey || SetProductId(HKEY_LOCAL_MACHINE, "1.0", error));
        };
        AskRow(report, load + ": " + row.name, module, make, ClearBrowserState, row.flags,
               row.result);
    }
}

}  // namespace

void RunTakenBase(Report& report, const std::string& dll) {
    PreferredRange range;
    std::string error;
    if (!ReadPreferredRange(dll, &range, &error)) {
        report.Stop(error);
        return;
    }
    const std::uintptr_t end = range.base + range.size;
    report.Note(Format("the DLL asks for 0x%llx to 0x%llx",
                       static_cast<unsigned long long>(range.base),
                       static_cast<unsigned long long>(end)));
    const std::vector<TakenBaseRow> rows = {
        {"no Firefox", NoKey(), NoKey(), false, kNone, 1},
        {"machine 2.0", Sz("2.0"), NoKey(), false, kRegistered, 0},
        {"user 1.0", NoKey(), Sz("1.0"), false, kRegisteredOld, 0},
        {"machine 1.4999", Sz("1.4999"), NoKey(), false, kRegisteredOld, 0},
        {"machine 15e-1", Sz("15e-1"), NoKey(), false, kRegistered, 0},
        {"machine 2.0 and the product key", Sz("2.0"), NoKey(), true, kInstalled, 0},
    };

    // Loaded as usual first, then with this process holding the whole preferred range.
    {
        Module module(dll);
        report.NextRow();
        if (!module.Loaded()) {
            report.Fail("a normal load", module.Error());
        } else {
            report.Note(Format("a normal load: at %p", static_cast<void*>(module.Handle())));
            report.Pass("a normal load");
            AskRows(report, "a normal load", module, rows);
        }
    }
    const ScopedVirtualRange taken(
        VirtualAlloc(reinterpret_cast<void*>(range.base), range.size, MEM_RESERVE, PAGE_NOACCESS));
    report.NextRow();
    if (!taken.IsValid()) {
        report.Fail("its preferred range taken",
                    Format("cannot reserve the range (error %lu)", GetLastError()));
        return;
    }
    {
        Module module(dll);
        const auto at = reinterpret_cast<std::uintptr_t>(module.Handle());
        if (!module.Loaded()) {
            report.Fail("its preferred range taken", module.Error());
        } else if (at >= range.base && at < end) {
            report.Fail("its preferred range taken",
                        Format("loaded at 0x%llx, inside the range this process holds",
                               static_cast<unsigned long long>(at)));
        } else {
            report.Pass(Format("its preferred range taken: loaded at 0x%llx instead",
                               static_cast<unsigned long long>(at)));
            AskRows(report, "relocated", module, rows);
        }
    }
}

void RunThreadCalls(Report& report, const std::string& dll, const std::string& actionDll) {
    for (const std::string* path : {&dll, &actionDll}) {
        report.NextRow();
        const std::string name = *path + ": no thread notifications asked for, no entry left";
        ScopedLibrary library(LoadLibraryA(path->c_str()));
        const HMODULE module = library.Get();
        if (module == nullptr) {
            report.Fail(name, Format("cannot load it (error %lu)", GetLastError()));
            continue;
        }
        std::string why;
        const LoaderEntry* entry = FindLoaderEntry(module);
        if (entry == nullptr) {
            why += "the loader's list has no entry for it; ";
        } else {
            report.Note(Format("loader flags 0x%08lX", entry->flags));
            if ((entry->flags & kNoThreadCalls) == 0) {
                why += Format(
                    "loader flags 0x%08lX: the entry point did not switch off thread "
                    "notifications (0x%08lX clear); ",
                    entry->flags, kNoThreadCalls);
            }
        }
        library.Reset();  // FreeLibrary: the entry must go with it
        if (FindLoaderEntry(module) != nullptr) why += "its entry is left after FreeLibrary; ";
        if (why.empty()) {
            report.Pass(name);
        } else {
            report.Fail(name, why);
        }
    }
}

}  // namespace wine_tests
