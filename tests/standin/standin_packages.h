// The packages Windows lists for the current user (standin_packages.cpp): what
// GetPackagesByPackageFamily, found in KERNEL32 through GetProcAddress, answers.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace standin {

// Firefox's family, the only one the machine has packages of; any other lists none.
inline constexpr char kFirefoxFamily[] = "Mozilla.Firefox_n80bbvh6b1yt2";

struct PackageList {
    // Missing: KERNEL32 has no such function (Windows before 8). Fails: every call answers
    // `failure`. Lists: the call answers with `fullNames`, as Windows does: sizes too small for
    // them (the first call offers none) give ERROR_INSUFFICIENT_BUFFER and the sizes needed.
    enum Kind { Missing, Fails, Lists } kind = Missing;
    LONG failure = ERROR_ACCESS_DENIED;
    std::vector<std::string> fullNames;  // ASCII, as package names are
    // After each call that answered ERROR_INSUFFICIENT_BUFFER, the next of these joins the list:
    // a package installed between the module's two calls.
    std::vector<std::string> installedBetweenCalls;
};

// A machine's list of Firefox packages, by their full names.
PackageList Packages(std::vector<std::string> fullNames);

}  // namespace standin

// Not in platform.h: the module reaches it only through GetProcAddress.
extern "C" LONG GetPackagesByPackageFamily(LPCWSTR family, UINT* count, LPWSTR* fullNames,
                                           UINT* bufferLength, WCHAR* buffer);
