// The temporary folder, folders and whole files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// Everything left to read from an open file or pipe.
std::string ReadWhole(HANDLE file);

// The temporary folder, with its closing backslash.
std::string TempDirectory();

// A folder `name` in the temporary folder, made if it isn't there yet.
std::string MakeTempFolder(const std::string& name);

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name,
              std::string* error);

// Writes exactly `bytes` to `path`, replacing what was there; missing folders on the way are made.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

// Deletes `path`, a file or a folder with everything in it; a path that isn't there is fine.
// The folders are walked through the wide calls, so names this code page can't spell go too.
bool DeleteTree(const std::string& path, std::string* error);
bool DeleteTree(const std::wstring& path, std::string* error);

// Every folder of an absolute path that isn't there yet.
bool MakeFolders(const std::string& path, std::string* error);

// The same by wide paths, for names the ANSI code page can't spell: `bytes` to `path`, its
// missing folders made on the way; and every missing folder of an absolute path.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::string* error);
bool MakeFolders(const std::wstring& path, std::string* error);

// The names in a folder, without "." and ".."; none when it isn't there.
std::vector<std::string> FolderEntries(const std::string& path);

bool Exists(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string* text);

}  // namespace harness
