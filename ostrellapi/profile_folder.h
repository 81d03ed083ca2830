// A profile's folder, and the files in it opened for reading. Its path begins in the ANSI code
// page (BrowserDataDir, as the shell gave it) and may end in the UTF-8 name that Firefox wrote
// in profiles.ini, so that a profile named in any language is found.
#pragma once

#include "narrow_string.h"
#include "scoped_owners.h"

namespace ostrell {

struct ProfileFolder {
    NarrowString path;
    // The bytes of `path` from here on are UTF-8, those before it in the ANSI code page: the
    // path's length when it is all in the code page.
    DWORD utf8From = 0;

    bool HasUtf8Name() const { return utf8From < path.Length(); }
};

// `path` opened for reading, existing files only, with `sharing`; INVALID_HANDLE_VALUE when it
// can't be. Windows 95, 98 and Me know no FILE_SHARE_DELETE and refuse an open that asks for it,
// so there it is left out.
HANDLE OpenForReading(const char* path, DWORD sharing);

// The file `name` (ASCII, beginning with a backslash) in `folder`, opened as OpenForReading
// opens it. A folder with a UTF-8 name is opened by its Unicode name on the NT family, whose
// file names are Unicode, and elsewhere by that name in the ANSI code page, which can't spell
// every name: then the file counts as missing. No when memory for the path can't be had.
HANDLE OpenInFolder(const ProfileFolder& folder, const char* name, DWORD sharing);

// The open `file` read whole: its size (the low 32 bits of it) into `size`, then one ReadFile of
// that many bytes into one heap block, one byte larger and all zero before the read, into
// `bytes`, so the text always ends inside the block. The number of bytes the read placed
// (whatever it returned); 0, with nothing in `bytes`, when the size is 0 or above `largest`
// (GetFileSize's failure value among them), the heap has no room, or the read placed nothing.
DWORD ReadWholeFile(HANDLE file, DWORD largest, ScopedBuffer& bytes, DWORD& size);

}  // namespace ostrell
