#include "standin_files.h"

#include <algorithm>
#include <cstring>

#include "standin_text.h"
#include "standin_world.h"

namespace standin {

Machine& Machine::File(const std::string& path, std::string bytes) {
    files[FileKey(StoredName(path, codePage))].bytes = std::move(bytes);
    return *this;
}

FileState& Machine::FileAt(const std::string& path) {
    return files[FileKey(StoredName(path, codePage))];
}

const FileState* Machine::Find(const std::string& path) const {
    const auto file = files.find(FileKey(StoredName(path, codePage)));
    return file == files.end() ? nullptr : &file->second;
}

Machine& Machine::RemoveFile(const std::string& path) {
    files.erase(FileKey(StoredName(path, codePage)));
    return *this;
}

Machine& Machine::Folder(const std::string& path) {
    FileState& state = files[FileKey(StoredName(path, codePage))];
    state = {};
    state.folder = true;
    return *this;
}

namespace {

// CreateFileA's and CreateFileW's call with its arguments, `path` as the call shows it.
Call OpenCall(Function function, const std::string& path, DWORD access, DWORD sharing,
              SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD attributes,
              HANDLE templateFile) {
    Call call{function};
    call.path = path;
    call.access = access;
    call.sharing = sharing;
    call.security = security != nullptr;
    call.disposition = disposition;
    call.attributes = attributes;
    call.templateFile = templateFile != nullptr;
    return call;
}

// Opens the file `name` (UTF-8) for CreateFileA or CreateFileW, recording `call`.
HANDLE OpenFileNamed(Call call, const std::string& name, DWORD access, DWORD sharing, bool fails) {
    World& world = TheWorld();
    const auto found = world.machine.files.find(FileKey(name));
    const bool refused = world.machine.windows9x && (sharing & FILE_SHARE_DELETE) != 0;
    if (found == world.machine.files.end() || refused ||
        (found->second.heldForWriting && (sharing & FILE_SHARE_WRITE) == 0) ||
        found->second.folder || fails) {
        call.given = FileLabel(INVALID_HANDLE_VALUE);
        Record(call);
        return INVALID_HANDLE_VALUE;
    }
    const std::uintptr_t handle = world.nextFile++;
    world.openFiles[handle] = {found->second, 0};
    const auto file = reinterpret_cast<HANDLE>(handle);
    call.given = FileLabel(file);
    Record(call);
    return file;
}

}  // namespace

}  // namespace standin

using standin::TheWorld;

extern "C" {

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile) {
    const bool injected = standin::BeforeCall();
    const standin::Call call =
        standin::OpenCall(standin::Function::CreateFileA, standin::Shown(path), access, sharing,
                          security, disposition, attributes, templateFile);
    const std::string name = path == nullptr ? "" : standin::CodePageToUtf8(path);
    return standin::OpenFileNamed(call, name, access, sharing, injected || path == nullptr);
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile) {
    const bool injected = standin::BeforeCall();
    const std::string name =
        path == nullptr ? "null" : standin::Utf16ToUtf8(path, standin::WideLength(path));
    const standin::Call call =
        standin::OpenCall(standin::Function::CreateFileW, name, access, sharing, security,
                          disposition, attributes, templateFile);
    // Windows 95, 98 and Me have the function, as a stub that always fails.
    const bool stub = TheWorld().machine.windows9x;
    return standin::OpenFileNamed(call, name, access, sharing, injected || stub || path == nullptr);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call{standin::Function::GetFileSize};
    call.handle = standin::FileLabel(file);
    call.sizeHigh = sizeHigh != nullptr;
    const auto open = world.openFiles.find(reinterpret_cast<std::uintptr_t>(file));
    if (open == world.openFiles.end()) {
        ++world.misused;
        return standin::Answer<DWORD>(call, 0xFFFFFFFFu);
    }
    const standin::FileState& state = open->second.state;
    DWORD size = static_cast<DWORD>(state.bytes.size());
    if (state.reportedSize >= 0) size = static_cast<DWORD>(state.reportedSize);
    if (state.sizeQueryFails || injected) size = 0xFFFFFFFFu;
    if (sizeHigh != nullptr) *sizeHigh = 0;
    return standin::Answer(call, size);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const std::size_t room = standin::RoomInBlock(buffer);
    const bool zeroed = standin::AllZero(buffer, std::min<std::size_t>(room, toRead));
    standin::Call call{standin::Function::ReadFile};
    call.handle = standin::FileLabel(file);
    call.bufferSize = static_cast<long long>(room);
    call.bufferZeroed = room != 0 && zeroed;
    call.toRead = toRead;
    call.counter = read != nullptr;
    call.counterZeroed = read != nullptr && *read == 0;
    call.overlapped = overlapped != nullptr;
    const auto open = world.openFiles.find(reinterpret_cast<std::uintptr_t>(file));
    if (open == world.openFiles.end() || read == nullptr || room < toRead) {
        ++world.misused;
        return standin::Answer<BOOL>(call, FALSE);
    }
    const standin::FileState& state = open->second.state;
    std::size_t& position = open->second.position;
    std::size_t placed = std::min<std::size_t>(toRead, state.bytes.size() - position);
    if (state.readPlaces >= 0)
        placed = std::min<std::size_t>(placed, static_cast<std::size_t>(state.readPlaces));
    bool fails = state.readReportsFailure;
    if (state.readFailsAt >= 0) {
        const auto error = static_cast<std::size_t>(state.readFailsAt);
        if (position >= error) {
            placed = 0;
            fails = true;
        } else if (position + placed > error) {
            placed = error - position;
            fails = true;
        }
    }
    std::memcpy(buffer, state.bytes.data() + position, placed);
    // An injected failure places the bytes too, but counts none read and moves on by none.
    if (injected) placed = 0;
    position += placed;
    *read = static_cast<DWORD>(placed);
    const BOOL result = fails || injected ? FALSE : TRUE;
    call.bytesRead = static_cast<long long>(placed);
    return standin::Answer(call, result);
}

BOOL CloseHandle(HANDLE handle) {
    const bool injected = standin::BeforeCall();
    const bool held = TheWorld().openFiles.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
    return standin::Released<BOOL>(standin::Function::CloseHandle, standin::FileLabel(handle), held,
                                   injected, TRUE, FALSE);
}

}  // extern "C"
