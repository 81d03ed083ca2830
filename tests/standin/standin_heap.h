// The process heap of the stand-in: GetProcessHeap, HeapAlloc and HeapFree (standin_heap.cpp).
// Each block is followed by guard bytes, checked when it is freed (and poisoned under
// AddressSanitizer); a block not asked to be zeroed comes filled with 0xCD.
#pragma once

#include <cstddef>
#include <vector>

#include "platform.h"

namespace standin {

struct Allocation {
    SIZE_T size = 0;
    DWORD flags = 0;
    bool granted = false;
    bool freed = false;
};
// Every HeapAlloc the module made, in order.
const std::vector<Allocation>& Allocations();

// How many bytes from `at` on belong to one granted heap block; 0 when `at` is in none.
std::size_t RoomInBlock(const void* at);

}  // namespace standin
