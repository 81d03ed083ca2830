#include "import_table.h"

namespace harness {

namespace {

// Calls `visit(dll, name, entry)` for each function `module` imports by name, in its table's
// order, until it returns true; true when one did.
template <typename Visit>
bool VisitImports(HMODULE module, Visit visit) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (entry->OriginalFirstThunk == 0) continue;
        const auto* dll = reinterpret_cast<const char*>(base + entry->Name);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* targets = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++targets) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (visit(dll, reinterpret_cast<const char*>(byName->Name),
                      reinterpret_cast<void**>(&targets->u1.Function))) {
                return true;
            }
        }
    }
    return false;
}

// The entry of `module`'s import table for `dll`'s `name`; null when it imports no such
// function by name.
void** ImportEntry(HMODULE module, const char* dll, const char* name) {
    void** found = nullptr;
    VisitImports(module, [&](const char* itsDll, const char* itsName, void** entry) {
        if (lstrcmpiA(itsDll, dll) != 0 || lstrcmpA(itsName, name) != 0) return false;
        found = entry;
        return true;
    });
    return found;
}

bool SetEntry(void** entry, void* target) {
    DWORD protection = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return false;
    *entry = target;
    VirtualProtect(entry, sizeof *entry, protection, &protection);
    return true;
}

}  // namespace

std::vector<ImportedFunction> ImportedFunctions(HMODULE module) {
    std::vector<ImportedFunction> functions;
    VisitImports(module, [&](const char* dll, const char* name, void**) {
        functions.push_back({dll, name});
        return false;
    });
    return functions;
}

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* name, void* replacement) {
    void** entry = ImportEntry(module, dll, name);
    if (entry == nullptr) return;
    void* original = *entry;
    if (!SetEntry(entry, replacement)) return;
    entry_ = entry;
    original_ = original;
}

ImportPatch::~ImportPatch() {
    if (entry_ != nullptr) SetEntry(entry_, original_);
}

}  // namespace harness
