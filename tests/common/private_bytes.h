// This process's own memory, as the soak and the benchmark measure it.
#pragma once

#include <windows.h>

namespace harness {

// This process's committed private memory, summed over its address space with VirtualQuery
// (what Windows counts as its private bytes).
SIZE_T CommittedPrivateBytes();

}  // namespace harness
