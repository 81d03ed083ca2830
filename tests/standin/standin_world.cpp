#include "standin_world.h"

#include <algorithm>
#include <cctype>

#include "standin.h"

namespace standin {

World& TheWorld() {
    static World world;
    return world;
}

void Install(Machine machine) {
    World& world = TheWorld();
    world = World{};
    world.machine = std::move(machine);
}

Machine& InstalledMachine() { return TheWorld().machine; }

std::string Shown(const char* text) { return text == nullptr ? "null" : text; }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool AllZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

std::string FileKey(const std::string& path) {
    std::string key = Lower(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

std::string FileLabel(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) return "INVALID_HANDLE_VALUE";
    return "file#" + std::to_string(reinterpret_cast<std::uintptr_t>(file) - kFirstFile + 1);
}

std::string ModuleLabel(HMODULE module) {
    if (module == nullptr) return "null";
    if (reinterpret_cast<std::uintptr_t>(module) == kKernelModule) return "kernel32";
    return "module#" + std::to_string(reinterpret_cast<std::uintptr_t>(module) - kFirstModule + 1);
}

std::string KeyLabel(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return "HKLM";
    if (key == HKEY_CURRENT_USER) return "HKCU";
    return "key#" + std::to_string(reinterpret_cast<std::uintptr_t>(key));
}

std::string Unreleased() {
    const World& world = TheWorld();
    std::string text;
    const auto add = [&](std::size_t count, const char* what) {
        if (count == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + what;
    };
    add(world.openKeys.size(), "keys open");
    add(world.openFiles.size(), "files open");
    add(world.loadedModules.size(), "modules loaded");
    add(world.blocks.size(), "heap blocks not freed");
    add(static_cast<std::size_t>(world.misused), "misused handles or buffers");
    add(static_cast<std::size_t>(world.overruns), "writes past a heap block");
    return text;
}

int OpenKeyCount() { return static_cast<int>(TheWorld().openKeys.size()); }

int MisusedHandleCount() { return TheWorld().misused; }

}  // namespace standin

namespace ostrell {
bool ProcessIs64Bit() { return standin::TheWorld().machine.process64; }
}  // namespace ostrell
