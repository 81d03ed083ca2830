// The module loaded into this process by its path, and asked.
#pragma once

#include <windows.h>

#include <string>

#include "answers.h"
#include "harness.h"
#include "ostrellapi.h"

namespace wine_tests {

// LoadLibraryA of `path` and its export, given back with FreeLibrary when the object ends. When
// either is missing, Loaded() is false and Error() says which, as "cannot load PATH (error N)"
// or "PATH has no export OstrellCompatibilityCheck".
class Module {
public:
    explicit Module(const std::string& path) : library_(LoadLibraryA(path.c_str())) {
        if (!library_.IsValid()) {
            error_ = harness::Format("cannot load %s (error %lu)", path.c_str(), GetLastError());
            return;
        }
        check_ = reinterpret_cast<OstrellCompatibilityCheckFn>(
            reinterpret_cast<void*>(GetProcAddress(library_.Get(), "OstrellCompatibilityCheck")));
        if (check_ == nullptr) error_ = path + " has no export OstrellCompatibilityCheck";
    }

    bool Loaded() const { return check_ != nullptr; }
    HMODULE Handle() const { return library_.Get(); }
    OstrellCompatibilityCheckFn Function() const { return check_; }
    const std::string& Error() const { return error_; }

    // The word is filled with ones first: the export must replace it, not add bits to it.
    Answer Ask() const {
        Answer answer;
        answer.flags = 0xFFFFFFFFu;
        answer.result = check_(&answer.flags);
        answer.nullResult = check_(nullptr);
        return answer;
    }

private:
    harness::ScopedLibrary library_;
    OstrellCompatibilityCheckFn check_ = nullptr;
    std::string error_;
};

}  // namespace wine_tests
