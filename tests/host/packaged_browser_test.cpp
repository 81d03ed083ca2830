#include "packaged_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "calls_match.h"
#include "contract.h"
#include "installed_extension.h"
#include "ostrellapi.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Call;
using standin::Function;
using standin::Hive;
using standin::Machine;
using standin::PackageList;

constexpr DWORD kUntouched = 0xDEADBEEF;

// A full name of Firefox's family, as Windows lists it.
std::string FullName(const std::string& version, const std::string& architecture = "x64") {
    return std::string("Mozilla.Firefox_") + version + "_" + architecture + "__" + "n80bbvh6b1yt2";
}

PackageList Missing() { return {}; }
PackageList Failing() {
    PackageList list;
    list.kind = PackageList::Fails;
    return list;
}
// `names` listed, and `installed` joining the list one after each call that was too small.
PackageList Growing(std::vector<std::string> names, std::vector<std::string> installed) {
    PackageList list = standin::Packages(std::move(names));
    list.installedBetweenCalls = std::move(installed);
    return list;
}

struct PackageCase {
    const char* name;
    PackageList packages;
    bool registered;
    DWORD tooOld;
    std::size_t listCalls;  // calls of GetPackagesByPackageFamily
};

// clang-format off
const PackageCase kPackageCases[] = {
    {"no package list (before Windows 8)", Missing(), false, 0, 0},
    {"the list fails", Failing(), false, 0, 1},
    {"no package", standin::Packages({}), false, 0, 1},
    {"Firefox 146", standin::Packages({FullName("146.0.1.0")}), true, 0, 2},
    {"Firefox 1.0", standin::Packages({FullName("1.0.0.0", "x86")}), true, 1, 2},
    {"1.5 is not too old", standin::Packages({FullName("1.5.0.0")}), true, 0, 2},
    {"1.4.9 is", standin::Packages({FullName("1.4.9.0")}), true, 1, 2},
    {"the highest of two decides", standin::Packages({FullName("1.0.0.0"), FullName("146.0.0.0")}),
     true, 0, 2},
    {"the highest in either order", standin::Packages({FullName("146.0.0.0"), FullName("1.0.0.0")}),
     true, 0, 2},
    {"two, both too old", standin::Packages({FullName("1.0.0.0"), FullName("1.4.0.0")}), true, 1, 2},
    {"a name without a version", standin::Packages({"Mozilla.Firefox"}), false, 0, 2},
    {"an empty version", standin::Packages({FullName("")}), false, 0, 2},
    {"a version that is no number", standin::Packages({FullName("abc")}), false, 0, 2},
    {"a name that doesn't parse beside one that does",
     standin::Packages({"Mozilla.Firefox", FullName("146.0.0.0")}), true, 0, 2},
    {"a package installed between the calls", Growing({FullName("1.0.0.0")}, {FullName("147.0.0.0")}),
     true, 0, 3},
    {"a list that keeps growing",
     Growing({FullName("146.0.0.0")}, std::vector<std::string>(5, FullName("147.0.0.0"))), false, 0, 5},
};
// clang-format on

Machine WithPackages(const PackageList& packages) {
    Machine machine;
    machine.packages = packages;
    return machine;
}

TEST(PackagedBrowser, AnswersFromThePackageList) {
    for (const PackageCase& c : kPackageCases) {
        SCOPED_TRACE(c.name);
        standin::Install(WithPackages(c.packages));
        DWORD tooOld = kUntouched;
        EXPECT_EQ(ostrell::ProbePackagedBrowser(&tooOld), c.registered);
        EXPECT_EQ(tooOld, c.tooOld);
        EXPECT_EQ(standin::CallsOf(Function::GetPackagesByPackageFamily).size(), c.listCalls);
        EXPECT_EQ(standin::Unreleased(), "");
        // The same with nowhere to write the version's answer.
        standin::Install(WithPackages(c.packages));
        EXPECT_EQ(ostrell::ProbePackagedBrowser(nullptr), c.registered);
    }
}

// The list is looked up in the loaded KERNEL32 and asked for Firefox's family: first with no
// room, for the sizes, then with exactly the room it asked for, zero-filled; a list that grew in
// between is asked again with the new sizes.
TEST(PackagedBrowser, AsksForTheSizesThenForTheNames) {
    const std::string a = FullName("146.0.1.0");
    const std::string b = FullName("147.0.0.0", "x86");
    const auto length = [](const std::vector<std::string>& names) {
        long long units = 0;
        for (const std::string& name : names) units += static_cast<long long>(name.size() + 1);
        return units;
    };
    standin::Install(WithPackages(Growing({a}, {b})));
    ASSERT_TRUE(ostrell::ProbePackagedBrowser(nullptr));
    const std::vector<Call> lookup = {
        {.function = Function::GetModuleHandleA, .name = "kernel32.dll", .given = "kernel32"},
        {.function = Function::GetProcAddress,
         .handle = "kernel32",
         .name = "GetPackagesByPackageFamily",
         .given = "GetPackagesByPackageFamily"},
    };
    EXPECT_TRUE(CallsBegin(lookup, standin::Calls()));
    const std::vector<Call> listing = {
        {.function = Function::GetPackagesByPackageFamily,
         .name = standin::kFirefoxFamily,
         .bufferSize = 0,
         .count = 0,
         .fullNames = false,
         .buffer = false,
         .result = ERROR_INSUFFICIENT_BUFFER,
         .countGiven = 1,
         .lengthGiven = length({a})},
        {.function = Function::GetPackagesByPackageFamily,
         .bufferSize = length({a}),
         .count = 1,
         .fullNames = true,
         .buffer = true,
         .result = ERROR_INSUFFICIENT_BUFFER,
         .countGiven = 2,
         .lengthGiven = length({a, b})},
        {.function = Function::GetPackagesByPackageFamily,
         .bufferSize = length({a, b}),
         .count = 2,
         .result = ERROR_SUCCESS,
         .countGiven = 2},
    };
    EXPECT_TRUE(CallsMatch(listing, standin::CallsOf(Function::GetPackagesByPackageFamily)));
    EXPECT_EQ(standin::Unreleased(), "");
}

// The names' room is one block from the heap, given back; without it there is no answer.
TEST(PackagedBrowser, MemoryThatCantBeHadIsNo) {
    Machine machine = WithPackages(standin::Packages({FullName("146.0.0.0")}));
    machine.allocationFails = [](int, SIZE_T) { return true; };
    standin::Install(machine);
    DWORD tooOld = kUntouched;
    EXPECT_FALSE(ostrell::ProbePackagedBrowser(&tooOld));
    EXPECT_EQ(tooOld, 0u);
    EXPECT_EQ(standin::Allocations().size(), 1u);
    EXPECT_EQ(standin::Unreleased(), "");
}

// The export asks for the package only when no registry place registers Firefox: wherever one
// does, the answer and the calls are what they always were, the package's profiles unread. A
// Firefox the package registered has its profiles read after the application-data folder's.
TEST(PackagedBrowser, AskedOnlyWhenNoRegistryPlaceAnswers) {
    const std::string packaged =
        "C:\\Local\\Packages\\Mozilla.Firefox_n80bbvh6b1yt2\\LocalCache\\Roaming\\Mozilla\\Firefox";
    const struct {
        const char* name;
        const char* registered;  // CurrentVersion in the user's hive, or null
        PackageList packages;
        bool inPackagesProfile;  // the extension in the package's Default=1 profile
        CompatibilityFlags flags;
        bool asked;  // the package list looked up, and the package's profiles.ini read
    } cases[] = {
        {"Firefox registered, and a package", "146.0 (x64 en-US)",
         standin::Packages({FullName("146.0.0.0")}), true, BrowserRegistered, false},
        {"an old Firefox registered, and a new package", "1.0",
         standin::Packages({FullName("146.0.0.0")}), false, BrowserRegistered | BrowserTooOld,
         false},
        {"a package alone", nullptr, standin::Packages({FullName("146.0.0.0")}), false,
         BrowserRegistered, true},
        {"a package alone, the extension in its profile", nullptr,
         standin::Packages({FullName("146.0.0.0")}), true, BrowserRegistered | ExtensionInstalled,
         true},
        {"an old package alone", nullptr, standin::Packages({FullName("1.0.0.0")}), false,
         BrowserRegistered | BrowserTooOld, true},
        {"a package's folder left over, no package", nullptr, standin::Packages({}), true, 0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = WithPackages(c.packages);
        if (c.registered != nullptr) {
            machine.Value(Hive::CurrentUser, contract::kBrowserKey, contract::kVersionValue,
                          standin::Text(c.registered));
        }
        machine.File(packaged + "\\profiles.ini",
                     "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/s\nDefault=1\n");
        if (c.inPackagesProfile) {
            machine.File(packaged + "\\Profiles/s\\extensions.json",
                         std::string("{\"addons\":[{\"id\":\"") + contract::kExtensionId + "\"}]}");
        }
        standin::Install(machine);
        CompatibilityFlags flags = kUntouched;
        EXPECT_EQ(OstrellCompatibilityCheck(&flags), c.flags == 0 ? 1 : 0);
        EXPECT_EQ(flags, c.flags);
        // What the export always asked comes first.
        EXPECT_TRUE(CallsBegin(seed_calls::OfTheExport(machine), standin::Calls()));
        bool lookedUp = false;
        for (const Call& call : standin::CallsOf(Function::GetProcAddress)) {
            lookedUp = lookedUp || call.name == "GetPackagesByPackageFamily";
        }
        EXPECT_EQ(lookedUp, c.asked || c.registered == nullptr);
        bool packagesListRead = false;
        for (const Call& call : standin::CallsOf(Function::CreateFileA)) {
            packagesListRead = packagesListRead || call.path == packaged + "\\profiles.ini";
        }
        EXPECT_EQ(packagesListRead, c.asked);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// The Store Firefox's profiles.ini, in the package's folder below the local application-data
// folder, is read after every profile of the application-data folder's, from its own bytes (the
// profile calls never name it), by the same rules; each folder is looked in once. Only a Firefox
// that the package registered asks for it; IsExtensionInstalled() alone never does.
TEST(PackagedBrowser, ThePackagesProfilesComeAfterTheFirstList) {
    const std::string roaming = "C:\\Data\\Mozilla\\Firefox";
    const std::string packaged =
        "C:\\Local\\Packages\\Mozilla.Firefox_n80bbvh6b1yt2\\LocalCache\\Roaming\\Mozilla\\Firefox";
    const std::string listWith =
        std::string("{\"addons\":[{\"id\":\"") + contract::kExtensionId + "\"}]}";
    const auto legacy = [](const std::string& path) {
        return "[Profile0]\nName=default\nIsRelative=1\nPath=" + path + "\nDefault=1\n";
    };
    const auto installed = [](const std::string& path) {
        return "[General]\nVersion=2\n\n[Install308046B0AF4A39CB]\nDefault=" + path +
               "\n\n[Profile0]\nName=old\nIsRelative=1\nPath=Profiles/old\nDefault=1\n\n"
               "[Profile1]\nName=default-release\nIsRelative=1\nPath=" +
               path + "\n";
    };
    const struct {
        const char* name;
        std::string packagedList;  // the package's profiles.ini, or "" for none
        std::string extensionIn;   // the folder whose extensions.json names the extension
        bool installed;
    } cases[] = {
        {"in the package's Default=1 profile", legacy("Profiles/s"), packaged + "\\Profiles/s",
         true},
        {"in the package's installation's default", installed("Profiles/new"),
         packaged + "\\Profiles/new", true},
        {"in the application-data folder's profile only", legacy("Profiles/s"),
         roaming + "\\Profiles/p", true},
        {"in neither", legacy("Profiles/s"), roaming + "\\Profiles/other", false},
        {"no package's profiles.ini", "", packaged + "\\Profiles/s", false},
        {"the package's profile names the first list's folder by its full path",
         "[Profile0]\nName=p\nIsRelative=0\nPath=" + roaming + "\\Profiles\\p\nDefault=1\n",
         roaming + "\\Profiles/other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.File(roaming + "\\profiles.ini", legacy("Profiles/p"));
        machine.File(roaming + "\\Profiles/p\\extensions.json", "{\"addons\":[]}");
        if (!c.packagedList.empty()) machine.File(packaged + "\\profiles.ini", c.packagedList);
        machine.File(c.extensionIn + "\\extensions.json", listWith);
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(true), c.installed);
        // The first list's files first, then the package's list; its profile calls name only
        // the first list.
        std::vector<std::string> opened;
        for (const Call& call : standin::CallsOf(Function::CreateFileA))
            opened.push_back(*call.path);
        const auto at = [&opened](const std::string& path) {
            return std::find(opened.begin(), opened.end(), path) - opened.begin();
        };
        EXPECT_LT(at(roaming + "\\Profiles/p\\extensions.json"), at(packaged + "\\profiles.ini"));
        for (const Call& call : standin::CallsOf(Function::GetPrivateProfileStringA)) {
            EXPECT_EQ(call.path, roaming + "\\profiles.ini");
        }
        // Each folder once: no file is opened twice, the case of its letters and "/" against "\\"
        // aside, as Windows names files.
        std::vector<std::string> sorted;
        for (std::string path : opened) {
            std::replace(path.begin(), path.end(), '/', '\\');
            std::transform(path.begin(), path.end(), path.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            sorted.push_back(path);
        }
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// Without a local application-data folder there is no package's list to read.
TEST(PackagedBrowser, NoLocalApplicationDataFolderNoList) {
    Machine machine;
    machine.shellLacksLocalFolder = true;
    machine.File("C:\\Data\\Mozilla\\Firefox\\profiles.ini",
                 "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/p\nDefault=1\n");
    standin::Install(machine);
    EXPECT_FALSE(ostrell::IsExtensionInstalled(true));
    for (const Call& call : standin::CallsOf(Function::CreateFileA)) {
        EXPECT_EQ(call.path->find("Packages"), std::string::npos) << call;
    }
    EXPECT_EQ(standin::CallsOf(Function::SHGetFolderPathA).size(), 2u);
    EXPECT_EQ(standin::Unreleased(), "");
}

}  // namespace
