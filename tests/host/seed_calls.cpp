#include "seed_calls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "contract.h"

namespace seed_calls {

namespace {

using standin::Function;
using standin::Machine;

constexpr std::size_t kLargestCache = 0x40000 - 1;

// The rows of Firefox's own key, in the table's order: the registration before the ESR key.
const std::vector<contract::RegistryRead>& BrowserRows() {
    static const std::vector<contract::RegistryRead> rows = [] {
        std::vector<contract::RegistryRead> own;
        for (const contract::RegistryRead& row : contract::kBrowserReads) {
            if (std::strcmp(row.key, contract::kBrowserKey) == 0) own.push_back(row);
        }
        return own;
    }();
    return rows;
}

expected_reads::Question Registration(const Machine& machine, bool userHiveOnly) {
    return expected_reads::Ask(BrowserRows().data(), BrowserRows().size(), machine, userHiveOnly);
}

void Append(std::vector<Call>& steps, const std::vector<Call>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
}

// A text as a buffer of `size` bytes keeps it: up to its first zero byte, at most size - 1.
std::string AsBufferHoldsIt(const std::string& text, std::size_t size) {
    return text.substr(0, std::min(text.find('\0'), size - 1));
}

struct DefaultProfile {
    std::vector<Call> steps;
    std::string folder;  // BrowserDataDir, "\" and the Path; "" when there is none
};

DefaultProfile FindDefaultProfile(const Machine& machine) {
    DefaultProfile profile;
    std::vector<Call>& steps = profile.steps;
    steps.push_back({.function = Function::GetSystemDirectoryA});
    const std::string system = AsBufferHoldsIt(machine.systemDirectory, MAX_PATH);
    if (machine.systemDirectoryFails || system.empty() ||
        machine.systemDirectory.size() >= MAX_PATH) {
        return profile;
    }
    steps.push_back({.function = Function::LoadLibraryA, .name = system + "\\shell32.dll"});
    if (machine.shellMissing) return profile;
    steps.push_back({.function = Function::GetProcAddress, .name = "SHGetFolderPathA"});
    if (!machine.shellLacksFolderLookup) steps.push_back({.function = Function::SHGetFolderPathA});
    steps.push_back({.function = Function::FreeLibrary});
    if (machine.shellLacksFolderLookup || machine.folderResult < 0) return profile;

    const std::string folder = AsBufferHoldsIt(machine.appDataFolder, MAX_PATH);
    const std::string browserData =
        folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + "Mozilla\\Firefox";
    const std::string list = browserData + "\\profiles.ini";
    std::string chosen = "Profile0";
    for (int index = 0; index < 20; ++index) {
        const std::string section = "Profile" + std::to_string(index);
        steps.push_back({.function = Function::GetPrivateProfileIntA,
                         .key = "Default",
                         .section = section,
                         .path = list});
        if (machine.ProfileInt(list, section, "Default") != 0) {
            chosen = section;
            break;
        }
    }
    steps.push_back({.function = Function::GetPrivateProfileStringA,
                     .key = "Path",
                     .section = chosen,
                     .path = list});
    const std::string path = AsBufferHoldsIt(machine.ProfileString(list, chosen, "Path"), MAX_PATH);
    if (!path.empty()) profile.folder = browserData + "\\" + path;
    return profile;
}

// GetFileSize's answer for an open file, as the stand-in gives it.
DWORD ReportedSize(const standin::FileState& file) {
    if (file.sizeQueryFails) return 0xFFFFFFFFu;
    if (file.reportedSize >= 0) return static_cast<DWORD>(file.reportedSize);
    return static_cast<DWORD>(file.bytes.size());
}

}  // namespace

std::vector<Call> OfTheRegistration(const Machine& machine, bool userHiveOnly) {
    return expected_reads::ExpectedCalls(Registration(machine, userHiveOnly), machine);
}

std::vector<Call> OfTheDefaultProfile(const Machine& machine) {
    return FindDefaultProfile(machine).steps;
}

std::vector<Call> OfTheExtension(const Machine& machine) {
    const expected_reads::Question product = expected_reads::Ask(contract::kProductReads, machine);
    std::vector<Call> steps = expected_reads::ExpectedCalls(product, machine);
    if (product.answered) return steps;
    const DefaultProfile profile = FindDefaultProfile(machine);
    Append(steps, profile.steps);
    if (profile.folder.empty()) return steps;
    const std::string cache = profile.folder + "\\" + contract::kCacheFile;
    steps.push_back({.function = Function::CreateFileA, .path = cache});
    const standin::FileState* file = machine.Find(cache);
    if (file == nullptr || file->heldForWriting || file->folder) return steps;
    steps.push_back({.function = Function::GetFileSize});
    const DWORD size = ReportedSize(*file);
    if (size != 0 && size <= kLargestCache) steps.push_back({.function = Function::ReadFile});
    steps.push_back({.function = Function::CloseHandle});
    return steps;
}

std::vector<Call> OfTheExport(const Machine& machine) {
    std::vector<Call> steps = {{.function = Function::GetVersionExA}};
    const expected_reads::Question registration = Registration(machine, false);
    Append(steps, expected_reads::ExpectedCalls(registration, machine));
    if (registration.answered) Append(steps, OfTheExtension(machine));
    return steps;
}

}  // namespace seed_calls
