#include "standin_heap.h"

#include <algorithm>

#include "standin_world.h"

#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_ASAN 1
#endif
#endif
#if defined(STANDIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace standin {

namespace {

// Bytes past each heap block, set to this value and checked when the block is freed. Under
// AddressSanitizer they are also poisoned, so a read past a block is caught where it happens.
constexpr std::size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xFD;
// A block not asked to be zeroed holds this, so a module that relies on zeros shows.
constexpr unsigned char kFreshByte = 0xCD;

// Under AddressSanitizer, the guard after a block can't be touched until the stand-in frees it.
void ShieldGuard(Block& block, std::size_t size, bool shielded) {
#if defined(STANDIN_ASAN)
    unsigned char* guard = block.storage.data() + size;
    if (shielded) {
        ASAN_POISON_MEMORY_REGION(guard, kGuardSize);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(guard, kGuardSize);
    }
#else
    (void)block;
    (void)size;
    (void)shielded;
#endif
}

}  // namespace

const std::vector<Allocation>& Allocations() { return TheWorld().allocations; }

// How many bytes from `at` on belong to one granted heap block; 0 when `at` is in none.
std::size_t RoomInBlock(const void* at) {
    const auto* byte = static_cast<const unsigned char*>(at);
    for (const auto& [start, block] : TheWorld().blocks) {
        const auto* first = static_cast<const unsigned char*>(start);
        const std::size_t size = TheWorld().allocations[block.number].size;
        if (byte >= first && byte < first + size)
            return static_cast<std::size_t>(first + size - byte);
    }
    return 0;
}

}  // namespace standin

using standin::TheWorld;

extern "C" {

HANDLE GetProcessHeap() { return reinterpret_cast<HANDLE>(standin::kProcessHeap); }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    standin::World& world = TheWorld();
    if (heap != GetProcessHeap()) ++world.misused;
    const std::size_t number = world.allocations.size();
    world.allocations.push_back({size, flags, false, false});
    const int ordinal = static_cast<int>(number) + 1;
    if (world.machine.allocationFails && world.machine.allocationFails(ordinal, size))
        return nullptr;
    standin::Block block{number, {}};
    const unsigned char fill = (flags & HEAP_ZERO_MEMORY) != 0 ? 0 : standin::kFreshByte;
    block.storage.assign(size, fill);
    block.storage.insert(block.storage.end(), standin::kGuardSize, standin::kGuardByte);
    void* start = block.storage.data();
    world.allocations[number].granted = true;
    standin::Block& kept = world.blocks.emplace(start, std::move(block)).first->second;
    standin::ShieldGuard(kept, size, true);
    return start;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    standin::World& world = TheWorld();
    if (heap != GetProcessHeap()) ++world.misused;
    const auto found = world.blocks.find(block);
    if (found == world.blocks.end()) {
        ++world.misused;
        return FALSE;
    }
    const std::vector<unsigned char>& storage = found->second.storage;
    const std::size_t size = world.allocations[found->second.number].size;
    standin::ShieldGuard(found->second, size, false);
    if (!std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(size), storage.end(),
                     [](unsigned char b) { return b == standin::kGuardByte; })) {
        ++world.overruns;
    }
    world.allocations[found->second.number].freed = true;
    world.blocks.erase(found);
    return TRUE;
}

}  // extern "C"
