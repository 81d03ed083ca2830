// The current user's folders, from the shell: the application-data folder and the local one.
#pragma once

#include "platform.h"

namespace ostrell {

struct FolderPath {
    char bytes[MAX_PATH];
};

// Asks SHGetFolderPathA for the current path of the folder `csidl` names into `folder`
// (zero-filled first). The function is looked up in the system folder's shell32.dll, which is
// released again before this returns. No when shell32 or the function can't be had or the shell
// gives a negative result (a shell that doesn't know the folder); on yes `folder` holds a
// terminated text, which may be empty.
bool GetShellFolder(int csidl, FolderPath& folder);

}  // namespace ostrell
