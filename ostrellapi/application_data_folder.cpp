#include "application_data_folder.h"

#include "narrow_string.h"
#include "scoped_owners.h"

namespace ostrell {

namespace {

// Named by its full path in the system folder: a bare name would let a shell32.dll that sits
// beside the installer be loaded in its place on systems that don't protect that name.
constexpr char kShellFile[] = "\\shell32.dll";
constexpr char kFolderLookup[] = "SHGetFolderPathA";

// The system folder's shell32.dll path, in `path`.
bool SystemShellPath(NarrowString& path) {
    char systemFolder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(systemFolder, MAX_PATH);
    // 0 is a failure; MAX_PATH or more is the size it would need, and the buffer holds nothing.
    if (length == 0 || length >= MAX_PATH) return false;
    return path.Append(systemFolder, length) && path.Append(kShellFile);
}

}  // namespace

bool GetShellFolder(int csidl, FolderPath& folder) {
    folder = {};
    NarrowString shellPath;
    if (!SystemShellPath(shellPath)) return false;
    const ScopedModule shell(LoadLibraryA(shellPath.Text()));
    if (!shell.IsValid()) return false;
    const auto getFolderPath = ProcAddress<SHGetFolderPathAFunction>(shell.Get(), kFolderLookup);
    if (getFolderPath == nullptr) return false;
    const HRESULT result = getFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder.bytes);
    // The shell always ends the text within the buffer; the last byte stays zero whatever it did.
    folder.bytes[MAX_PATH - 1] = '\0';
    return result >= 0;
}

}  // namespace ostrell
