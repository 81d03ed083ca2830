// The current user's application-data folder, from the shell.
#pragma once

#include "platform.h"

namespace ostrell {

struct FolderPath {
    char bytes[MAX_PATH];
};

// Asks SHGetFolderPathA for CSIDL_APPDATA's current path into `folder` (zero-filled first). The
// function is looked up in the system folder's shell32.dll, which is released again before this
// returns. No when shell32 or the function can't be had or the shell gives a negative result;
// on yes `folder` holds a terminated text, which may be empty.
bool GetApplicationDataFolder(FolderPath& folder);

}  // namespace ostrell
