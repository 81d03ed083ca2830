#include "package_api.h"

#include <cstring>
#include <cwchar>

#include "harness.h"

namespace wine_tests {

namespace {

constexpr wchar_t kFamily[] = L"Mozilla.Firefox_n80bbvh6b1yt2";
constexpr char kPackageFunction[] = "GetPackagesByPackageFamily";

using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using CreateFileAFunction = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                            DWORD, HANDLE);
using CreateFileWFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                            DWORD, HANDLE);
using ProfileIntFunction = UINT(WINAPI*)(LPCSTR, LPCSTR, INT, LPCSTR);
using ProfileStringFunction = DWORD(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR);

// The one stand-in alive: the row's packages, the list as it stands, what was seen, and the
// functions the module's entries held.
struct Live {
    Packages packages;
    std::vector<std::wstring> list;
    int growthsLeft = 0;
    PackageTrail trail;
    // The names' buffer the filled call handed out, and a copy of a name outside it.
    std::wstring outside;
    GetProcAddressFunction getProcAddress = nullptr;
    CreateFileAFunction createFileA = nullptr;
    CreateFileWFunction createFileW = nullptr;
    ProfileIntFunction profileInt = nullptr;
    ProfileStringFunction profileString = nullptr;
};
Live* live = nullptr;

void AgainstProtocol(const std::string& what) {
    if (live->trail.protocol.empty()) {
        live->trail.protocol =
            harness::Format("call %u: ", static_cast<unsigned>(live->trail.calls.size())) + what;
    }
}

LONG Answer(PCWSTR family, UINT32* count, PWSTR* names, UINT32* length, WCHAR* buffer) {
    const bool first = live->trail.calls.size() == 1;
    if (count == nullptr || length == nullptr) {
        AgainstProtocol("no count or no buffer length");
        return ERROR_INVALID_PARAMETER;
    }
    if (first && (*count != 0 || *length != 0)) {
        AgainstProtocol(harness::Format("the first call offers %u names and %u characters, not 0",
                                        static_cast<unsigned>(*count),
                                        static_cast<unsigned>(*length)));
    }
    if (family == nullptr || std::wcscmp(family, kFamily) != 0) {
        AgainstProtocol("another family");
        *count = 0;
        *length = 0;
        return ERROR_SUCCESS;  // as Windows answers for a family nothing of is installed
    }
    const Packages& packages = live->packages;
    if (first && packages.firstFails != 0) return packages.firstFails;
    if (!first && packages.laterFails != 0) return packages.laterFails;
    const std::vector<std::wstring>& list = live->list;
    uint32_t units = 0;
    for (const std::wstring& name : list) units += static_cast<uint32_t>(name.size() + 1);
    const auto needed = static_cast<uint32_t>(list.size());
    if (needed == 0) {
        *count = 0;
        *length = 0;
        return ERROR_SUCCESS;
    }
    if (*count < needed || *length < units || names == nullptr || buffer == nullptr) {
        if (!first && (names == nullptr || buffer == nullptr)) {
            AgainstProtocol("a call after the first without the arrays");
        }
        *count = needed;
        *length = units;
        if (live->growthsLeft > 0) {
            --live->growthsLeft;
            live->list.push_back(packages.added);
        }
        return ERROR_INSUFFICIENT_BUFFER;
    }
    WCHAR* at = buffer;
    for (size_t i = 0; i < list.size(); ++i) {
        names[i] = at;
        std::wmemcpy(at, list[i].c_str(), list[i].size() + 1);
        at += list[i].size() + 1;
    }
    if (packages.damage == Packages::Damage::kOutside && packages.which < list.size()) {
        live->outside = list[packages.which];
        names[packages.which] = &live->outside[0];
    } else if (packages.damage == Packages::Damage::kUnterminated) {
        // The last name moved up by one unit, over its own terminator.
        const std::wstring& name = list.back();
        WCHAR* end = buffer + units;
        names[list.size() - 1] = end - name.size();
        std::wmemmove(end - name.size(), name.c_str(), name.size());
    }
    *count = needed;
    *length = units;
    return ERROR_SUCCESS;
}

LONG WINAPI StandInPackages(PCWSTR family, UINT32* count, PWSTR* names, UINT32* length,
                            WCHAR* buffer) {
    PackageCall call;
    call.family = family != nullptr ? family : L"(null)";
    call.countIn = count != nullptr ? *count : 0;
    call.lengthIn = length != nullptr ? *length : 0;
    call.arrays = names != nullptr && buffer != nullptr;
    live->trail.calls.push_back(call);
    const LONG result = Answer(family, count, names, length, buffer);
    PackageCall& made = live->trail.calls.back();
    made.result = result;
    made.countOut = count != nullptr ? *count : 0;
    made.lengthOut = length != nullptr ? *length : 0;
    return result;
}

FARPROC WINAPI StandInGetProcAddress(HMODULE module, LPCSTR name) {
    if ((reinterpret_cast<ULONG_PTR>(name) >> 16) != 0 &&
        std::strcmp(name, kPackageFunction) == 0) {
        ++live->trail.lookups;
        if (module != GetModuleHandleA("kernel32.dll")) live->trail.lookupInKernel = false;
        if (!live->packages.present) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(StandInPackages));
    }
    return live->getProcAddress(module, name);
}

void Used(FileUse::Kind kind, const std::string& path) {
    live->trail.files.push_back({kind, path});
}

HANDLE WINAPI StandInCreateFileA(LPCSTR path, DWORD access, DWORD sharing,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                 DWORD attributes, HANDLE templateFile) {
    if (path != nullptr) Used(FileUse::kOpen, path);
    return live->createFileA(path, access, sharing, security, disposition, attributes,
                             templateFile);
}

HANDLE WINAPI StandInCreateFileW(LPCWSTR path, DWORD access, DWORD sharing,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                 DWORD attributes, HANDLE templateFile) {
    if (path != nullptr) Used(FileUse::kOpen, harness::InCodePage(path, CP_ACP));
    return live->createFileW(path, access, sharing, security, disposition, attributes,
                             templateFile);
}

UINT WINAPI StandInProfileInt(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
    if (file != nullptr) Used(FileUse::kProfileRead, file);
    return live->profileInt(section, key, fallback, file);
}

DWORD WINAPI StandInProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR text,
                                  DWORD size, LPCSTR file) {
    if (file != nullptr) Used(FileUse::kProfileRead, file);
    return live->profileString(section, key, fallback, text, size, file);
}

}  // namespace

StandIn::StandIn(HMODULE module, const Packages& packages) {
    if (live != nullptr) {
        error_ = "another stand-in of the package API is alive";
        return;
    }
    owner_ = true;
    live = new Live;
    live->packages = packages;
    live->list = packages.names;
    live->growthsLeft = packages.growths;
    const struct {
        const char* name;
        void* standIn;
        void** original;
    } entries[] = {
        {"GetProcAddress", reinterpret_cast<void*>(StandInGetProcAddress),
         reinterpret_cast<void**>(&live->getProcAddress)},
        {"CreateFileA", reinterpret_cast<void*>(StandInCreateFileA),
         reinterpret_cast<void**>(&live->createFileA)},
        {"CreateFileW", reinterpret_cast<void*>(StandInCreateFileW),
         reinterpret_cast<void**>(&live->createFileW)},
        {"GetPrivateProfileIntA", reinterpret_cast<void*>(StandInProfileInt),
         reinterpret_cast<void**>(&live->profileInt)},
        {"GetPrivateProfileStringA", reinterpret_cast<void*>(StandInProfileString),
         reinterpret_cast<void**>(&live->profileString)},
    };
    for (const auto& entry : entries) {
        patches_.push_back(
            std::make_unique<harness::ImportPatch>(module, entry.name, entry.standIn));
        if (!patches_.back()->Patched()) {
            error_ = std::string("the module's import of ") + entry.name + " can't be pointed here";
            return;
        }
        *entry.original = patches_.back()->Original();
    }
}

StandIn::~StandIn() {
    while (!patches_.empty()) patches_.pop_back();  // the entries given back, last first
    if (owner_) {
        delete live;
        live = nullptr;
    }
}

const PackageTrail& StandIn::Trail() const { return live->trail; }

std::wstring StoreFirefox(const std::wstring& version) {
    return L"Mozilla.Firefox_" + version + L"_x64__n80bbvh6b1yt2";
}

}  // namespace wine_tests
