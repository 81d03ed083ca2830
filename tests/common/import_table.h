// A loaded module's import table: the functions it imports by name, and one of its entries
// pointed at another function for a while, to count, steer or record the module's calls of it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// A function a module imports by name, and the DLL it imports it from as the table names it
// ("KERNEL32.dll").
struct ImportedFunction {
    std::string dll;
    std::string name;
};

// Every function `module` imports by name, in its table's order.
std::vector<ImportedFunction> ImportedFunctions(HMODULE module);

// While the object lives, `module`'s entry for `dll`'s `name` (KERNEL32's when no DLL is given;
// the DLL's name matched without regard to case) points at `replacement`; the entry is given back
// as it was when the object ends. Patched() is false, and nothing changed, when the module
// imports no such function by name or the entry can't be written; Original() is the function the
// entry held (null then).
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* name, void* replacement)
        : ImportPatch(module, "KERNEL32.dll", name, replacement) {}
    ImportPatch(HMODULE module, const char* dll, const char* name, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Patched() const { return entry_ != nullptr; }
    void* Original() const { return original_; }

private:
    void** entry_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace harness
