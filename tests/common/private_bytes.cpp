/*
 * Steps from each region's end to the next, starting at address zero, until VirtualQuery refuses
 * the address.
 */
#include "private_bytes.h"

namespace harness {

SIZE_T CommittedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // An end that wraps past the top would restart the walk.
        if (next <= at) break;
        at = next;
    }
    return total;
}

}  // namespace harness
