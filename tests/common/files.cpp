#include "files.h"

#include "owners.h"
#include "report.h"
#include "text.h"

namespace harness {

namespace {

// A path in the ANSI code page as the wide calls take it, as the narrow calls would read it.
bool WidePath(const std::string& path, std::wstring* wide, std::string* error) {
    *wide = Widen(path, CP_ACP);
    if (!wide->empty()) return true;
    *error = "cannot read the path " + Visible(path) + " in this code page";
    return false;
}

}  // namespace

std::string ReadWhole(HANDLE file) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        text.append(buffer, got);
    }
    return text;
}

std::string TempDirectory() {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    return (length != 0 && length < sizeof temp) ? temp : "C:\\";
}

std::string MakeTempFolder(const std::string& name) {
    const std::string folder = TempDirectory() + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name,
              std::string* error) {
    const std::string to = folder + "\\" + name;
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return true;
    *error = Format("cannot copy %s to %s (error %lu)", from.c_str(), to.c_str(), GetLastError());
    return false;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    std::wstring wide;
    return WidePath(path, &wide, error) && WriteWholeFile(wide, bytes, error);
}

bool DeleteTree(const std::string& path, std::string* error) {
    std::wstring wide;
    return WidePath(path, &wide, error) && DeleteTree(wide, error);
}

bool DeleteTree(const std::wstring& path, std::string* error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD lastError = GetLastError();
        if (lastError == ERROR_FILE_NOT_FOUND || lastError == ERROR_PATH_NOT_FOUND) return true;
        *error = Format("cannot look at %s (error %lu)", Utf8(path).c_str(), lastError);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (DeleteFileW(path.c_str())) return true;
        const DWORD lastError = GetLastError();
        *error = Format("cannot delete %s (error %lu)", Utf8(path).c_str(), lastError);
        return false;
    }
    WIN32_FIND_DATAW found;
    const ScopedFind search(FindFirstFileW((path + L"\\*").c_str(), &found));
    if (search.IsValid()) {
        bool deleted = true;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") deleted = DeleteTree(path + L"\\" + name, error);
        } while (deleted && FindNextFileW(search.Get(), &found));
        if (!deleted) return false;
    }
    if (RemoveDirectoryW(path.c_str())) return true;
    const DWORD lastError = GetLastError();
    *error = Format("cannot delete the folder %s (error %lu)", Utf8(path).c_str(), lastError);
    return false;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolders(const std::string& path, std::string* error) {
    std::wstring wide;
    return WidePath(path, &wide, error) && MakeFolders(wide, error);
}

bool MakeFolders(const std::wstring& path, std::string* error) {
    for (size_t at = path.find(L'\\', 3);; at = path.find(L'\\', at + 1)) {
        const std::wstring folder = path.substr(0, at);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD lastError = GetLastError();
            *error = Format("cannot make %s (error %lu)", Utf8(folder).c_str(), lastError);
            return false;
        }
        if (at == std::wstring::npos) return true;
    }
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, std::string* error) {
    const size_t folderEnd = path.rfind(L'\\');
    if (folderEnd != std::wstring::npos && folderEnd > 2 &&
        !MakeFolders(path.substr(0, folderEnd), error)) {
        return false;
    }
    const ScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        const DWORD lastError = GetLastError();
        *error = Format("cannot make %s (error %lu)", Utf8(path).c_str(), lastError);
        return false;
    }
    DWORD written = 0;
    const BOOL wrote =
        bytes.empty() ||
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD lastError = GetLastError();
    if (!wrote || (!bytes.empty() && written != bytes.size())) {
        *error = Format("cannot write %s: %lu of %lu bytes (error %lu)", Utf8(path).c_str(),
                        written, static_cast<DWORD>(bytes.size()), lastError);
        return false;
    }
    return true;
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const ScopedFind search(FindFirstFileA((path + "\\*").c_str(), &found));
    if (!search.IsValid()) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search.Get(), &found));
    return names;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    const ScopedFile file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    if (!file.IsValid()) return false;
    *text = ReadWhole(file.Get());
    return true;
}

}  // namespace harness
