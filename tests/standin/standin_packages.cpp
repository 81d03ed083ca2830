#include "standin_packages.h"

#include <cstring>

#include "standin_world.h"

using standin::TheWorld;

namespace standin {

PackageList Packages(std::vector<std::string> fullNames) {
    PackageList list;
    list.kind = PackageList::Lists;
    list.fullNames = std::move(fullNames);
    return list;
}

}  // namespace standin

namespace {

std::string Narrow(LPCWSTR text) {
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) narrow += static_cast<char>(*text);
    return narrow;
}

}  // namespace

extern "C" LONG GetPackagesByPackageFamily(LPCWSTR family, UINT* count, LPWSTR* fullNames,
                                           UINT* bufferLength, WCHAR* buffer) {
    const bool injected = standin::BeforeCall();
    standin::PackageList& packages = TheWorld().machine.packages;
    standin::Call call{standin::Function::GetPackagesByPackageFamily};
    call.name = family == nullptr ? "null" : Narrow(family);
    call.count = *count;
    call.bufferSize = *bufferLength;
    call.fullNames = fullNames != nullptr;
    call.buffer = buffer != nullptr;
    if (injected || packages.kind != standin::PackageList::Lists) {
        return standin::Answer(call, injected ? ERROR_ACCESS_DENIED : packages.failure);
    }
    std::vector<std::string> listed;
    if (*call.name == standin::kFirefoxFamily) listed = packages.fullNames;
    UINT needed = 0;
    for (const std::string& name : listed) needed += static_cast<UINT>(name.size() + 1);
    const auto names = static_cast<UINT>(listed.size());
    LONG result = ERROR_SUCCESS;
    if (*count < names || *bufferLength < needed) {
        result = ERROR_INSUFFICIENT_BUFFER;
        if (!packages.installedBetweenCalls.empty()) {
            packages.fullNames.push_back(packages.installedBetweenCalls.front());
            packages.installedBetweenCalls.erase(packages.installedBetweenCalls.begin());
        }
    } else {
        WCHAR* at = buffer;
        for (UINT i = 0; i < names; ++i) {
            fullNames[i] = at;
            for (const char c : listed[i]) *at++ = static_cast<unsigned char>(c);
            *at++ = 0;
        }
    }
    *count = names;
    *bufferLength = needed;
    call.countGiven = names;
    call.lengthGiven = needed;
    return standin::Answer(call, result);
}
