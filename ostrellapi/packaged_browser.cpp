#include "packaged_browser.h"

#include "browser_registration.h"
#include "scoped_owners.h"
#include "version_number.h"

namespace ostrell {

namespace {

constexpr char kPackageQuery[] = "GetPackagesByPackageFamily";
constexpr WCHAR kFieldEnd = '_';
// A list that grows between the two calls is asked for again, this many times in all.
constexpr int kListAttempts = 4;
// Sizes beyond these are not a list of one family's packages: the call is taken to have failed.
constexpr UINT kMostPackages = 1024;
constexpr UINT kMostNameUnits = 256 * 1024;
// "65535.65535.65535.65535", the longest version a package has, and the next character.
constexpr DWORD kVersionTextSize = 24;

struct Family {
    WCHAR units[sizeof kBrowserPackageFamily];
};

// The family's name is ASCII: each byte is its UTF-16 unit.
void WidenFamily(Family& family) {
    for (DWORD i = 0; i < sizeof kBrowserPackageFamily; ++i) {
        family.units[i] = static_cast<unsigned char>(kBrowserPackageFamily[i]);
    }
}

// The version of the full name at `name`, which must lie in the `units` units of the call's
// buffer and end there: the number the text after the first "_" begins with, read into
// `version`. No when the name lies outside the buffer, is not terminated inside it, has no "_",
// or no number follows it.
bool ReadPackageVersion(const WCHAR* name, const WCHAR* buffer, UINT units, double& version) {
    const ULONG_PTR offset =
        reinterpret_cast<ULONG_PTR>(name) - reinterpret_cast<ULONG_PTR>(buffer);
    if (offset >= units * sizeof(WCHAR) || offset % sizeof(WCHAR) != 0) return false;
    const WCHAR* end = name;
    while (end != buffer + units && *end != '\0') ++end;
    if (end == buffer + units) return false;
    while (name != end && *name != kFieldEnd) ++name;
    if (name == end) return false;
    // The reader takes bytes: a unit beyond ASCII stands as one that ends a number.
    char text[kVersionTextSize] = {};
    DWORD length = 0;
    for (++name; name != end && length < kVersionTextSize; ++name) {
        text[length++] = *name < 0x80 ? static_cast<char>(*name) : kFieldEnd;
    }
    const DecimalReading reading = ReadDecimalNumber(text, length);
    version = reading.value;
    return reading.length != 0;
}

// Whether any of the `count` names holds a version, into `listed`, and whether one of those is
// not too old, into `current`: the highest is too old only when every one is.
struct PackageVersions {
    bool listed = false;
    bool current = false;
};
PackageVersions ReadVersions(WCHAR* const* names, UINT count, const WCHAR* buffer, UINT units) {
    PackageVersions versions;
    for (UINT i = 0; i < count; ++i) {
        double version = 0;
        if (!ReadPackageVersion(names[i], buffer, units, version)) continue;
        versions.listed = true;
        if (version >= kOldestSupportedVersion) versions.current = true;
    }
    return versions;
}

PackageVersions ListVersions(GetPackagesByPackageFamilyFunction list, const WCHAR* family) {
    UINT count = 0;
    UINT units = 0;
    LONG result = list(family, &count, nullptr, &units, nullptr);
    for (int attempt = 0; attempt < kListAttempts && result == ERROR_INSUFFICIENT_BUFFER;
         ++attempt) {
        if (count == 0 || count > kMostPackages || units == 0 || units > kMostNameUnits) break;
        // One block: the name pointers, then the names.
        const auto size = static_cast<DWORD>(count * sizeof(WCHAR*) + units * sizeof(WCHAR));
        const ScopedBuffer block(AllocateZeroed(size));
        if (!block.IsValid()) break;
        UINT listed = count;
        UINT written = units;
        auto* const nameList = reinterpret_cast<WCHAR**>(block.Get());
        auto* const text = reinterpret_cast<WCHAR*>(nameList + count);
        result = list(family, &listed, nameList, &written, text);
        if (result == ERROR_SUCCESS) {
            return ReadVersions(nameList, listed < count ? listed : count, text, units);
        }
        count = listed;
        units = written;
    }
    // A first call that succeeds has listed no package.
    return {};
}

}  // namespace

bool ProbePackagedBrowser(DWORD* tooOld) {
    if (tooOld != nullptr) *tooOld = 0;
    const HMODULE kernel = GetModuleHandleA(kKernelModule);
    if (kernel == nullptr) return false;
    const auto list = ProcAddress<GetPackagesByPackageFamilyFunction>(kernel, kPackageQuery);
    if (list == nullptr) return false;
    Family family;
    WidenFamily(family);
    const PackageVersions versions = ListVersions(list, family.units);
    if (tooOld != nullptr && versions.listed && !versions.current) *tooOld = 1;
    return versions.listed;
}

}  // namespace ostrell
