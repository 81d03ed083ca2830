// ostrell_wine_tests store: Firefox from the Microsoft Store, which writes no Firefox key. When
// no registry place gives CurrentVersion, the module asks the package API for the family
// Mozilla.Firefox_n80bbvh6b1yt2; Wine has none, so package_api.h stands it in through the
// module's import entry for GetProcAddress, answering from the row. When the package registered
// Firefox, the module looks in the package's own profiles.ini, below %LOCALAPPDATA%\Packages,
// after the profiles of %APPDATA%'s; a Firefox a registry place registered keeps to %APPDATA%'s.
//
// Each row makes its Firefox keys and files, asks with the row's packages stood in, and checks
// the answer, how often the package API was looked up and called (a classic Firefox registered
// in any registry place: not even looked up), that the calls kept to the API's protocol, that
// the package's profiles.ini was opened exactly when the package registered Firefox (and read
// from its own bytes, never through the profile calls), and that no file was opened twice.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "package_api.h"
#include "wine_tests.h"

namespace wine_tests {

namespace {

// A profile folder of the package's, and one of %APPDATA%'s beside the installation's.
constexpr char kStoreOther[] = "Profiles/a1b2c3d4.other";
constexpr char kStoreProfile[] = "Profiles/q7w3e5r1.store";
constexpr char kStoreInstallHash[] = "A3F2C5D19E0B4C68";

// Where the extension's entry is: nowhere, in %APPDATA%'s installation profile, in the package's
// profile named Default=1, in the package's installation's default profile.
enum Where : unsigned { kNowhere = 0, kAppData = 1, kStoreLegacy = 2, kStoreInstall = 4 };

// What the package's profiles.ini says.
enum class StoreList {
    kNone,     // no package folder
    kLegacy,   // Profile0 another profile, Profile1 kStoreProfile with Default=1
    kInstall,  // Profile0 another profile, Profile1 kStoreProfile the installation's default
    kFullPathToAppData,  // Profile0 %APPDATA%'s installation profile by its full path, Default=1
};

struct StoreRow {
    std::string name;
    Packages packages;
    HiveState machine;  // Firefox's key in the machine hive (this program's view)
    HiveState user;
    EsrState esr;
    bool appDataList;  // %APPDATA%'s profiles.ini with its installation's profile
    StoreList storeList;
    unsigned extension;  // Where bits
    CompatibilityFlags flags;
    int result;
    int lookups;  // GetProcAddress asked for the function
    int calls;    // the function called; kAFew: 2 to 8 times, then no more
};
constexpr int kAFew = -1;

std::string Release() { return FirefoxDataFolder() + "\\" + kReleaseProfileFolder; }
std::string InStore(const char* descriptor) {
    std::string folder = StoreFirefoxDataFolder() + "\\" + descriptor;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder;
}

bool MakeStoreRow(const StoreRow& row, std::string* error) {
    if (!ClearBrowserState(error) || !MakeFirefoxState(row.machine, row.user, row.esr, error)) {
        return false;
    }
    const auto list = [&row](unsigned where) {
        return ExtensionList((row.extension & where) != 0);
    };
    if (row.appDataList &&
        (!WriteWholeFile(FirefoxDataFolder() + "\\profiles.ini",
                         ModernProfilesIni({InstallSection(kInstallHash, kReleaseProfile),
                                            ProfileSection(0, "default-release", kReleaseProfile)}),
                         error) ||
         !WriteWholeFile(Release() + "\\extensions.json", list(kAppData), error))) {
        return false;
    }
    const std::string storeIni = StoreFirefoxDataFolder() + "\\profiles.ini";
    const std::string other = ProfileSection(0, "other", kStoreOther);
    switch (row.storeList) {
    case StoreList::kNone: return true;
    case StoreList::kLegacy:
        return WriteWholeFile(
                   storeIni,
                   ModernProfilesIni({other, ProfileSection(1, "store", kStoreProfile, "1", true)}),
                   error) &&
               WriteWholeFile(InStore(kStoreOther) + "\\extensions.json", ExtensionList(false),
                              error) &&
               WriteWholeFile(InStore(kStoreProfile) + "\\extensions.json", list(kStoreLegacy),
                              error);
    case StoreList::kInstall:
        return WriteWholeFile(storeIni,
                              ModernProfilesIni({InstallSection(kStoreInstallHash, kStoreProfile),
                                                 other, ProfileSection(1, "store", kStoreProfile)}),
                              error) &&
               WriteWholeFile(InStore(kStoreOther) + "\\extensions.json", ExtensionList(false),
                              error) &&
               WriteWholeFile(InStore(kStoreProfile) + "\\extensions.json", list(kStoreInstall),
                              error);
    case StoreList::kFullPathToAppData:
        return WriteWholeFile(
            storeIni, ModernProfilesIni({ProfileSection(0, "shared", Release(), "0", true)}),
            error);
    }
    return true;
}

// A path as a folder's text compares: ASCII letters folded, "/" as "\".
std::string Folded(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

// What is wrong with what the stand-in saw, for `row`; empty when nothing is.
std::string TrailDifference(const StoreRow& row, const PackageTrail& trail) {
    std::string why;
    const auto add = [&why](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
    if (trail.lookups != row.lookups) {
        add(Format("GetPackagesByPackageFamily looked up %d times, expected %d", trail.lookups,
                   row.lookups));
    }
    if (!trail.lookupInKernel) add("looked up in a module other than KERNEL32");
    const int calls = static_cast<int>(trail.calls.size());
    if (row.calls == kAFew ? (calls < 2 || calls > 8) : calls != row.calls) {
        add(Format("called %d times, expected %s", calls,
                   row.calls == kAFew ? "2 to 8" : std::to_string(row.calls).c_str()));
    }
    if (!trail.protocol.empty()) add("against the protocol: " + trail.protocol);
    const std::string storeIni = Folded(StoreFirefoxDataFolder() + "\\profiles.ini");
    const std::string package = Folded(StorePackageFolder() + "\\");
    bool storeListOpened = false;
    std::map<std::string, int> opens;
    for (const FileUse& use : trail.files) {
        const std::string path = Folded(use.path);
        if (use.kind == FileUse::kProfileRead) {
            if (path.compare(0, package.size(), package) == 0) {
                add("the package's " + use.path + " read through the profile calls");
            }
            continue;
        }
        if (path == storeIni) storeListOpened = true;
        if (++opens[path] == 2) add(use.path + " opened twice");
    }
    // Opened (or tried, when there is none) exactly when the package registered Firefox (it was
    // asked, so no registry place answered); after a yes from %APPDATA%'s profiles not at all.
    const bool byPackage = (row.flags & BrowserRegistered) != 0 && row.calls != 0;
    if ((row.extension & kAppData) == 0 && storeListOpened != byPackage) {
        add(storeListOpened ? "the package's profiles.ini opened"
                            : "the package's profiles.ini not opened");
    }
    return why;
}

std::string CallsText(const PackageTrail& trail) {
    std::string text;
    for (const PackageCall& call : trail.calls) {
        text +=
            Format(" [%u/%u%s -> %ld, %u/%u]", static_cast<unsigned>(call.countIn),
                   static_cast<unsigned>(call.lengthIn), call.arrays ? " arrays" : "", call.result,
                   static_cast<unsigned>(call.countOut), static_cast<unsigned>(call.lengthOut));
    }
    return text;
}

Packages None() {
    Packages packages;
    packages.present = false;
    return packages;
}
Packages Installed(std::vector<std::wstring> names) {
    Packages packages;
    packages.names = std::move(names);
    return packages;
}
Packages Failing(LONG first, LONG later) {
    Packages packages = Installed({StoreFirefox(L"146.0.1.0")});
    packages.firstFails = first;
    packages.laterFails = later;
    return packages;
}
Packages Growing(int growths) {
    Packages packages = Installed({StoreFirefox(L"1.0.0.0")});
    packages.growths = growths;
    packages.added = StoreFirefox(L"146.0.1.0");
    return packages;
}
Packages Damaged(std::vector<std::wstring> names, Packages::Damage damage, size_t which) {
    Packages packages = Installed(std::move(names));
    packages.damage = damage;
    packages.which = which;
    return packages;
}

std::vector<StoreRow> StoreRows() {
    const std::wstring today = StoreFirefox(L"146.0.1.0");
    const std::wstring old = StoreFirefox(L"1.0.0.0");
    const Packages one = Installed({today});
    const Packages nothing = Installed({});
    using D = Packages::Damage;
    const HiveState none = NoKey();
    const EsrState noEsr = {};
    const EsrState esr = Esr(Sz("128.5.1esr"), NoKey());
    constexpr StoreList kNoList = StoreList::kNone;
    constexpr StoreList kLegacy = StoreList::kLegacy;
    constexpr StoreList kInstall = StoreList::kInstall;
    // clang-format off
    return {
        // The package API: the registration and its version.
        {"no package API (Windows 7)", None(), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 0},
        {"no package of the family", nothing, none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 1},
        {"one package, 146.0.1.0", one, none, none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 1, 2},
        {"one package, 1.4.9.0: too old", Installed({StoreFirefox(L"1.4.9.0")}), none, none, noEsr, false, kNoList, kNowhere, kRegisteredOld, 0, 1, 2},
        {"one package, 1.5.0.0: not too old", Installed({StoreFirefox(L"1.5.0.0")}), none, none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 1, 2},
        {"two packages, the old one first: the highest counts", Installed({old, today}), none, none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 1, 2},
        {"two packages, the old one last: the highest counts", Installed({today, old}), none, none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 1, 2},
        {"the sizes' call fails (access denied)", Failing(ERROR_ACCESS_DENIED, 0), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 1},
        {"the names' call fails (access denied)", Failing(0, ERROR_ACCESS_DENIED), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 2},
        {"a name without \"_\"", Installed({L"MozillaFirefox"}), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 2},
        {"a name with an empty version", Installed({L"Mozilla.Firefox__x64__n80bbvh6b1yt2"}), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 2},
        {"the list grows between the calls: asked again with the new sizes, the new name counts", Growing(1), none, none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 1, 3},
        {"the list grows before every call: given up after a few", Growing(1000), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, kAFew},
        {"the only name outside the buffer: passed over", Damaged({today}, D::kOutside, 0), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 2},
        {"1.0 in the buffer, 146 outside it: only 1.0 counts", Damaged({old, today}, D::kOutside, 1), none, none, noEsr, false, kNoList, kNowhere, kRegisteredOld, 0, 1, 2},
        {"the only name not terminated inside the buffer: passed over", Damaged({today}, D::kUnterminated, 0), none, none, noEsr, false, kNoList, kNowhere, kNone, 1, 1, 2},
        // A classic Firefox in any registry place: the package API not even looked up.
        {"Firefox 140.0 in the machine hive and a package", one, Sz("140.0"), none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 0, 0},
        {"Firefox 1.0 in the machine hive and a package of 146: the registry decides", one, Sz("1.0"), none, noEsr, false, kNoList, kNowhere, kRegisteredOld, 0, 0, 0},
        {"Firefox 2.0 in the user's hive and a package", one, none, Sz("2.0"), noEsr, false, kNoList, kNowhere, kRegistered, 0, 0, 0},
        {"Firefox ESR in the machine hive and a package", one, none, none, esr, false, kNoList, kNowhere, kRegistered, 0, 0, 0},
        {"the Firefox key without CurrentVersion and a package: the package asked", one, KeyOnly(), none, noEsr, false, kNoList, kNowhere, kRegistered, 0, 1, 2},
        // The package's profiles.
        {"the extension only in the package's Default=1 profile", one, none, none, noEsr, true, kLegacy, kStoreLegacy, kInstalled, 0, 1, 2},
        {"the extension only in the package's installation's default profile", one, none, none, noEsr, true, kInstall, kStoreInstall, kInstalled, 0, 1, 2},
        {"the extension only in %APPDATA%'s profile, a package list beside it", one, none, none, noEsr, true, kInstall, kAppData, kInstalled, 0, 1, 2},
        {"the extension in both lists' profiles", one, none, none, noEsr, true, kLegacy, kAppData | kStoreLegacy, kInstalled, 0, 1, 2},
        {"the extension in neither list's profiles: both read", one, none, none, noEsr, true, kInstall, kNowhere, kRegistered, 0, 1, 2},
        {"the package's list alone, without %APPDATA%'s", one, none, none, noEsr, false, kLegacy, kStoreLegacy, kInstalled, 0, 1, 2},
        {"a left-over package folder with the extension, no package API, no key: not read", None(), none, none, noEsr, false, kLegacy, kStoreLegacy, kNone, 1, 1, 0},
        {"a left-over package folder with the extension, no package, no key: not read", nothing, none, none, noEsr, false, kLegacy, kStoreLegacy, kNone, 1, 1, 1},
        {"classic Firefox 140.0 and a package folder with the extension: the folder not read", None(), Sz("140.0"), none, noEsr, true, kInstall, kStoreInstall, kRegistered, 0, 0, 0},
        {"the package's list names %APPDATA%'s profile by its full path: looked in once", one, none, none, noEsr, true, StoreList::kFullPathToAppData, kNowhere, kRegistered, 0, 1, 2},
    };
    // clang-format on
}

}  // namespace

void RunStore(Report& report, const Module& module) {
    for (const StoreRow& row : StoreRows()) {
        report.NextRow();
        std::string error;
        if (!MakeStoreRow(row, &error)) {
            report.Fail(row.name, "setting up: " + error);
            ClearBrowserState(&error);
            continue;
        }
        // Asked twice, each time with the row's packages stood in afresh: with a word to fill,
        // then with a null pointer, which must return the same.
        Answer got = {};
        got.flags = 0xFFFFFFFFu;
        std::string why;
        for (const bool withWord : {true, false}) {
            const StandIn standIn(module.Handle(), row.packages);
            if (!standIn.Patched()) {
                why = "setting up: " + standIn.Error();
                break;
            }
            if (!withWord) {
                got.nullResult = module.Function()(nullptr);
                continue;
            }
            got.result = module.Function()(&got.flags);
            why = TrailDifference(row, standIn.Trail());
            if (!why.empty() && !standIn.Trail().calls.empty()) {
                why += "; the calls (offered -> result, answered):" + CallsText(standIn.Trail());
            }
        }
        if (!ClearBrowserState(&error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        const std::string differs = AnswerDifference(got, row.flags, row.result);
        if (!differs.empty()) why = differs + (why.empty() ? "" : "; " + why);
        report.Judge(row.name, why);
    }
}

}  // namespace wine_tests
