#include "installed_extension.h"

#include "default_profile.h"
#include "extension_identifier.h"
#include "narrow_string.h"
#include "registry_value.h"
#include "scoped_owners.h"
#include "wow64_process.h"

namespace ostrell {

namespace {

constexpr char kProductKey[] = "Software\\Quenlow\\Ostrell";
constexpr char kProductValue[] = "id";
constexpr char kCacheFile[] = "\\extensions.cache";
// Larger caches are passed over unread; the read buffer is at most 256 KiB with its zero byte.
constexpr DWORD kLargestCacheRead = 0x40000 - 1;

// Whatever type the value has, its bytes are taken as text; only an empty one doesn't count.
bool HasProductId(RegistryView view) {
    RegistryValue value;
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, view, kProductKey, kProductValue, value) &&
           value.bytes[0] != '\0';
}

// A 32-bit installer of the extension writes the key into the 32-bit view, a 64-bit one into
// the 64-bit view: read in the order the registration is, 32-bit view first, so both modules
// answer alike.
bool HasProductRegistration() {
    if (HasProductId(ThirtyTwoBitView())) return true;
    return IsSixtyFourBitWindows() && HasProductId(SixtyFourBitView());
}

// Reads the cache whole, with one call into one buffer one byte larger than the file, so the
// text always ends within the buffer. The buffer is freed before the file is closed.
bool CacheNamesExtension(const char* cachePath) {
    const ScopedFileHandle file(CreateFileA(cachePath, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    // GetFileSize's failure value, 0xFFFFFFFF, is among the sizes that are not read.
    const DWORD size = GetFileSize(file.Get(), nullptr);
    if (size == 0 || size > kLargestCacheRead) return false;
    const ScopedBuffer buffer(AllocateZeroed(size + 1));
    if (!buffer.IsValid()) return false;
    DWORD read = 0;
    // Only the byte counter tells: a read that placed bytes is searched whatever it returned.
    ReadFile(file.Get(), buffer.Get(), size, &read, nullptr);
    if (read == 0) return false;
    return ContainsExtensionIdentifier(buffer.Get(), size);
}

}  // namespace

bool IsExtensionInstalled() {
    if (HasProductRegistration()) return true;
    NarrowString cachePath;
    if (!ResolveDefaultProfile(cachePath)) return false;
    if (!cachePath.Append(kCacheFile)) return false;
    return CacheNamesExtension(cachePath.Text());
}

}  // namespace ostrell
