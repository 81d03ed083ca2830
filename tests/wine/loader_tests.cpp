// ostrell_wine_tests thread-calls: what the loader keeps about each DLL once it is loaded. The
// entry point asks for no thread notifications (DisableThreadLibraryCalls), which the loader
// records as a flag of the DLL's entry in the process's module list: a DLL built without that
// call answers every question as before, and only this shows it. Unloaded, the DLL leaves no
// entry behind.
#include <windows.h>

#include <cstddef>
#include <string>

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

}  // namespace

void RunThreadCalls(Report& report, const std::string& dll, const std::string& actionDll) {
    for (const std::string* path : {&dll, &actionDll}) {
        report.NextRow();
        const std::string name = *path + ": no thread notifications asked for, no entry left";
        HMODULE module = LoadLibraryA(path->c_str());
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
        FreeLibrary(module);
        if (FindLoaderEntry(module) != nullptr) why += "its entry is left after FreeLibrary; ";
        if (why.empty()) {
            report.Pass(name);
        } else {
            report.Fail(name, why);
        }
    }
}

}  // namespace wine_tests
