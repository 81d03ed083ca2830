#include "extension_files.h"

#include "extension_identifier.h"
#include "scoped_owners.h"

namespace ostrell {

namespace {

// Texts of 16 bytes and more through pointers: packed as literals are, not aligned as arrays.
constexpr const char* kCacheFile = "\\extensions.cache";
// Larger caches are passed over unread; the read buffer is at most 256 KiB with its zero byte.
constexpr DWORD kLargestCacheRead = 0x40000 - 1;
constexpr const char* kListFile = "\\extensions.json";
constexpr DWORD kListPiece = 0x10000;
// What an identifier that begins in one piece can have of it there, at most.
constexpr DWORD kCarried = kExtensionIdentifierLength - 1;
constexpr char kPackageFolder[] = "\\extensions\\";
constexpr char kPackageEnding[] = ".xpi";

// Another program's writes can't change a file while the module reads it: read sharing only.
HANDLE OpenForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FileInFolder(const NarrowString& folder, const char* name, NarrowString& path) {
    return path.Append(folder.Text(), folder.Length()) && path.Append(name);
}

// Moves the last `count` bytes of the `held` at `bytes` to its start. The two may overlap; the
// copy runs forward from a later place to an earlier one, so every byte is read before it is
// written over.
void KeepLastBytes(char* bytes, DWORD held, DWORD count) {
    const char* from = bytes + (held - count);
    for (DWORD i = 0; i < count; ++i) bytes[i] = from[i];
}

// Reads the cache whole, with one call into one buffer one byte larger than the file, so the
// text always ends within the buffer. The buffer is freed before the file is closed.
bool CacheFileNamesExtension(const char* cachePath) {
    const ScopedFileHandle file(OpenForReading(cachePath));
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

// One pass over the file, in bounded memory: the buffer holds what was carried over and one
// piece. The reads end at the first that places nothing or reports a failure.
bool ListFileNamesExtension(const char* listPath) {
    const ScopedFileHandle file(OpenForReading(listPath));
    if (!file.IsValid()) return false;
    const ScopedBuffer buffer(AllocateZeroed(kCarried + kListPiece));
    if (!buffer.IsValid()) return false;
    DWORD carried = 0;
    for (;;) {
        DWORD read = 0;
        const BOOL result =
            ReadFile(file.Get(), buffer.Get() + carried, kListPiece, &read, nullptr);
        if (read == 0 || read > kListPiece) return false;
        const DWORD held = carried + read;
        if (BytesHoldExtensionIdentifier(buffer.Get(), held)) return true;
        if (result == FALSE) return false;
        carried = held < kCarried ? held : kCarried;
        KeepLastBytes(buffer.Get(), held, carried);
    }
}

}  // namespace

bool CacheNamesExtension(const NarrowString& folder) {
    NarrowString path;
    return FileInFolder(folder, kCacheFile, path) && CacheFileNamesExtension(path.Text());
}

bool ExtensionListNamesExtension(const NarrowString& folder) {
    NarrowString path;
    return FileInFolder(folder, kListFile, path) && ListFileNamesExtension(path.Text());
}

bool ExtensionPackageIsThere(const NarrowString& folder) {
    NarrowString path;
    if (!FileInFolder(folder, kPackageFolder, path) || !path.Append(kExtensionIdentifier) ||
        !path.Append(kPackageEnding)) {
        return false;
    }
    // Opening a folder this way fails: only a file answers.
    const ScopedFileHandle package(OpenForReading(path.Text()));
    return package.IsValid();
}

bool ProfileHoldsExtension(const NarrowString& folder) {
    return CacheNamesExtension(folder) || ExtensionListNamesExtension(folder) ||
           ExtensionPackageIsThere(folder);
}

}  // namespace ostrell
