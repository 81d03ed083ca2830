#include "standin_shell.h"

#include <cstring>

#include "standin_packages.h"
#include "standin_world.h"

using standin::TheWorld;

namespace {

// A call that names a module or function and hands one out.
standin::Call Named(standin::Function function, const char* name, const std::string& given) {
    standin::Call call{function};
    call.name = standin::Shown(name);
    call.given = given;
    return call;
}

}  // namespace

extern "C" {

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    standin::Call call{standin::Function::GetSystemDirectoryA};
    call.bufferSize = size;
    call.bufferZeroed = standin::AllZero(buffer, size);
    UINT result = 0;
    const std::string& folder = machine.systemDirectory;
    if (machine.systemDirectoryFails) {
        result = 0;
    } else if (folder.size() + 1 > size) {
        result = injected ? 0 : static_cast<UINT>(folder.size() + 1);
    } else {
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        result = injected ? 0 : static_cast<UINT>(folder.size());
    }
    return standin::Answer(call, result);
}

HMODULE LoadLibraryA(LPCSTR path) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const bool isSystemShell =
        path != nullptr &&
        standin::Lower(path) == standin::Lower(world.machine.systemDirectory + "\\shell32.dll");
    if (!isSystemShell || world.machine.shellMissing || injected) {
        standin::Record(Named(standin::Function::LoadLibraryA, path, "null"));
        return nullptr;
    }
    // Loading a loaded module hands out the same handle and counts one more reference.
    std::uintptr_t handle =
        world.loadedModules.empty() ? world.nextModule++ : world.loadedModules.begin()->first;
    ++world.loadedModules[handle];
    const auto module = reinterpret_cast<HMODULE>(handle);
    standin::Record(Named(standin::Function::LoadLibraryA, path, standin::ModuleLabel(module)));
    return module;
}

HMODULE GetModuleHandleA(LPCSTR name) {
    const bool injected = standin::BeforeCall();
    const std::string lower = standin::Lower(standin::Shown(name));
    if (injected || name == nullptr || (lower != "kernel32.dll" && lower != "kernel32")) {
        standin::Record(Named(standin::Function::GetModuleHandleA, name, "null"));
        return nullptr;
    }
    const auto kernel = reinterpret_cast<HMODULE>(standin::kKernelModule);
    standin::Record(Named(standin::Function::GetModuleHandleA, name, standin::ModuleLabel(kernel)));
    return kernel;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call{standin::Function::GetProcAddress};
    call.handle = standin::ModuleLabel(module);
    call.name = standin::Shown(name);
    if (name == nullptr) name = "";
    const auto record = [&call](const char* given, FARPROC function) {
        call.given = given;
        standin::Record(call);
        return function;
    };
    if (reinterpret_cast<std::uintptr_t>(module) == standin::kKernelModule) {
        const bool wow64Query = std::strcmp(name, "IsWow64Process") == 0 &&
                                world.machine.wow64 != standin::Wow64::Missing;
        const bool machineQuery =
            std::strcmp(name, "IsWow64Process2") == 0 &&
            world.machine.wow64Process2.kind != standin::Wow64Process2::Missing;
        const bool packageQuery = std::strcmp(name, "GetPackagesByPackageFamily") == 0 &&
                                  world.machine.packages.kind != standin::PackageList::Missing;
        if (injected || (!wow64Query && !machineQuery && !packageQuery)) {
            return record("null", nullptr);
        }
        if (packageQuery) {
            return record(name, reinterpret_cast<FARPROC>(&GetPackagesByPackageFamily));
        }
        return record(name, wow64Query ? reinterpret_cast<FARPROC>(&IsWow64Process)
                                       : reinterpret_cast<FARPROC>(&IsWow64Process2));
    }
    if (world.loadedModules.count(reinterpret_cast<std::uintptr_t>(module)) == 0) {
        ++world.misused;
        return record("null", nullptr);
    }
    if (std::strcmp(name, "SHGetFolderPathA") != 0 || world.machine.shellLacksFolderLookup ||
        injected) {
        return record("null", nullptr);
    }
    return record("SHGetFolderPathA", reinterpret_cast<FARPROC>(&SHGetFolderPathA));
}

BOOL FreeLibrary(HMODULE module) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const auto loaded = world.loadedModules.find(reinterpret_cast<std::uintptr_t>(module));
    const bool held = loaded != world.loadedModules.end();
    if (held && --loaded->second == 0) world.loadedModules.erase(loaded);
    return standin::Released<BOOL>(standin::Function::FreeLibrary, standin::ModuleLabel(module),
                                   held, injected, TRUE, FALSE);
}

HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    const bool known = folder == CSIDL_APPDATA ||
                       (folder == CSIDL_LOCAL_APPDATA && !machine.shellLacksLocalFolder);
    HRESULT result = known ? machine.folderResult : standin::kUnknownFolder;
    if (injected) result = machine.injectedShellResult;
    standin::Call call{standin::Function::SHGetFolderPathA};
    call.owner = owner != nullptr;
    call.folder = static_cast<unsigned long long>(folder);
    call.token = token != nullptr;
    call.flags = flags;
    // The shell writes at most MAX_PATH bytes, so that is what the buffer must hold.
    call.bufferSize = MAX_PATH;
    call.bufferZeroed = standin::AllZero(path, MAX_PATH);
    call.result = result;
    standin::Record(call);
    if (!known || machine.folderResult < 0) return result;
    const std::string& written =
        folder == CSIDL_APPDATA ? machine.appDataFolder : machine.localAppDataFolder;
    const std::string text = written.substr(0, MAX_PATH - 1);
    std::memcpy(path, text.c_str(), text.size() + 1);
    return result;
}

}  // extern "C"
