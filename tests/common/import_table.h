// A loaded module's import table: one of its entries for a KERNEL32 function pointed at another
// function for a while, to count or steer the module's calls of it.
#pragma once

#include <windows.h>

namespace harness {

// While the object lives, `module`'s entry for KERNEL32's `name` points at `replacement`; the
// entry is given back as it was when the object ends. Patched() is false, and nothing changed,
// when the module imports no such function by name or the entry can't be written; Original()
// is the function the entry held (null then).
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* name, void* replacement);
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
