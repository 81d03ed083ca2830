#include "profile_folder.h"

#include "scoped_owners.h"
#include "utf8_name.h"

namespace ostrell {

namespace {

constexpr DWORD kWithoutDeleteSharing = ~static_cast<DWORD>(FILE_SHARE_DELETE);

// The NT family: file names are Unicode, and files can be shared for deletion. A 64-bit process
// runs on nothing else.
bool FileNamesAreUnicode() {
    return ProcessIs64Bit() || (GetVersion() & OSTRELL_VERSION_NOT_NT) == 0;
}

HANDLE OpenNarrow(const char* path, DWORD sharing) {
    return CreateFileA(path, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

HANDLE OpenForReading(const char* path, DWORD sharing) {
    if ((sharing & FILE_SHARE_DELETE) != 0 && !FileNamesAreUnicode()) {
        sharing &= kWithoutDeleteSharing;
    }
    return OpenNarrow(path, sharing);
}

DWORD ReadWholeFile(HANDLE file, DWORD largest, ScopedBuffer& bytes, DWORD& size) {
    size = GetFileSize(file, nullptr);
    if (size == 0 || size > largest) return 0;
    bytes.Reset(AllocateZeroed(size + 1));
    if (!bytes.IsValid()) return 0;
    DWORD read = 0;
    ReadFile(file, bytes.Get(), size, &read, nullptr);
    if (read == 0) bytes.Reset();
    return read;
}

HANDLE OpenInFolder(const ProfileFolder& folder, const char* name, DWORD sharing) {
    NarrowString path;
    if (!path.Append(folder.path.Text(), folder.path.Length()) || !path.Append(name)) {
        return INVALID_HANDLE_VALUE;
    }
    if (!folder.HasUtf8Name()) return OpenForReading(path.Text(), sharing);
    // The whole path in UTF-16, a unit a byte at most, and its terminator; then room for it in
    // the code page again, two bytes a unit at most (a double-byte code page), and a terminator.
    const DWORD length = path.Length();
    const DWORD wideBytes = (length + 1) * sizeof(WCHAR);
    const ScopedBuffer buffer(AllocateZeroed(wideBytes + 2 * length + 1));
    if (!buffer.IsValid()) return INVALID_HANDLE_VALUE;
    WCHAR* wide = reinterpret_cast<WCHAR*>(buffer.Get());
    const DWORD from = folder.utf8From;
    DWORD units = 0;
    if (from != 0) {
        units = static_cast<DWORD>(MultiByteToWideChar(
            CP_ACP, 0, path.Text(), static_cast<INT>(from), wide, static_cast<INT>(length)));
        if (units == 0) return INVALID_HANDLE_VALUE;
    }
    units += Utf8ToUtf16(path.Text() + from, length - from, wide + units);
    if (FileNamesAreUnicode()) {
        return CreateFileW(wide, GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // Windows 95, 98 and Me: the name spelt in the code page, when it can spell every character.
    char* narrow = buffer.Get() + wideBytes;
    BOOL unspelt = FALSE;
    const INT spelt = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<INT>(units), narrow,
                                          static_cast<INT>(2 * length), nullptr, &unspelt);
    if (spelt <= 0 || unspelt) return INVALID_HANDLE_VALUE;
    return OpenNarrow(narrow, sharing & kWithoutDeleteSharing);
}

}  // namespace ostrell
