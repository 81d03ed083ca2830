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

// "\extensions\" the identifier ".xpi", put together by the compiler.
struct PackageFileName {
    char text[sizeof kPackageFolder - 1 + kExtensionIdentifierLength + sizeof kPackageEnding];
};
constexpr PackageFileName MakePackageFileName() {
    PackageFileName name{};
    DWORD at = 0;
    const char* const parts[] = {kPackageFolder, kExtensionIdentifier, kPackageEnding};
    for (const char* part : parts) {
        for (; *part != '\0'; ++part) name.text[at++] = *part;
    }
    return name;
}
constexpr PackageFileName kPackageFile = MakePackageFileName();

// Another program's writes can't change a file while the module reads it, and Firefox never
// writes these two in place: it writes a new file and renames it over the old one, which
// delete sharing lets it do while the module reads. The cache, which no Firefox has written
// since version 4, shares reading only.
constexpr DWORD kCacheSharing = FILE_SHARE_READ;
constexpr DWORD kListSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Moves the last `count` bytes of the `held` at `bytes` to its start. The two may overlap; the
// copy runs forward from a later place to an earlier one, so every byte is read before it is
// written over.
void KeepLastBytes(char* bytes, DWORD held, DWORD count) {
    const char* from = bytes + (held - count);
    for (DWORD i = 0; i < count; ++i) bytes[i] = from[i];
}

// Reads the cache whole, with one call into one buffer one byte larger than the file, so the
// text always ends within the buffer. The buffer is freed before the file is closed.
bool CacheFileNamesExtension(const ProfileFolder& folder) {
    const ScopedFileHandle file(OpenInFolder(folder, kCacheFile, kCacheSharing));
    if (!file.IsValid()) return false;
    ScopedBuffer buffer;
    DWORD size = 0;
    // Only the byte counter tells: a read that placed bytes is searched whatever it returned.
    return ReadWholeFile(file.Get(), kLargestCacheRead, buffer, size) != 0 &&
           ContainsExtensionIdentifier(buffer.Get(), size);
}

// One pass over the file, in bounded memory: the buffer holds what was carried over and one
// piece. The reads end at the first that places nothing or reports a failure.
bool ListFileNamesExtension(const ProfileFolder& folder) {
    const ScopedFileHandle file(OpenInFolder(folder, kListFile, kListSharing));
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

bool CacheNamesExtension(const ProfileFolder& folder) { return CacheFileNamesExtension(folder); }

bool ExtensionListNamesExtension(const ProfileFolder& folder) {
    return ListFileNamesExtension(folder);
}

bool ExtensionPackageIsThere(const ProfileFolder& folder) {
    // Opening a folder this way fails: only a file answers.
    const ScopedFileHandle package(OpenInFolder(folder, kPackageFile.text, kListSharing));
    return package.IsValid();
}

bool ProfileHoldsExtension(const ProfileFolder& folder) {
    return CacheNamesExtension(folder) || ExtensionListNamesExtension(folder) ||
           ExtensionPackageIsThere(folder);
}

}  // namespace ostrell
