// The loader and the shell of the stand-in's machine: GetSystemDirectoryA, LoadLibraryA,
// GetModuleHandleA, GetProcAddress, FreeLibrary and SHGetFolderPathA (standin_shell.cpp).
#pragma once

#include "platform.h"

namespace standin {

constexpr HRESULT kShellFailure = static_cast<HRESULT>(0x80004005u);  // E_FAIL
// What the shell answers for a folder it doesn't know.
constexpr HRESULT kUnknownFolder = static_cast<HRESULT>(0x80070057u);  // E_INVALIDARG

}  // namespace standin

// Not in platform.h: the module reaches it only through GetProcAddress.
extern "C" HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
