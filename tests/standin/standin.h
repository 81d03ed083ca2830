// An in-memory Windows for the host tests: the platform calls of ostrellapi/platform.h answer
// from a Machine that a test installs (standin_machine.h), and every call is recorded as a Call
// (call_record.h: which function, its arguments and answers by name), so tests can compare what
// the module asked for, in which order, and check that it gave back every key, handle, module
// and heap block. Heap calls are kept apart, in Allocations() (standin_heap.h). This is the one
// header tests include.
#pragma once

#include <string>

#include "call_record.h"
#include "standin_heap.h"
#include "standin_machine.h"

namespace standin {

// Keys opened and not yet closed, and calls that used a key, handle, module or block that was not
// open, or a buffer smaller than the call was told.
int OpenKeyCount();
int MisusedHandleCount();

// Everything the module took and did not give back, and every misuse, as one text: "" when all
// is well, else e.g. "1 file open, 2 heap blocks not freed".
std::string Unreleased();

}  // namespace standin
