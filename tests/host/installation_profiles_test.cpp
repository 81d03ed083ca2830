// The Firefox of today in the extension question: the legacy default profile with IsRelative
// read, the default profile of every installation ([Install...] sections of profiles.ini, or
// installs.ini), and the three signs in each profile folder (extensions.cache, extensions.json
// searched in pieces, the xpi). Rows are machine states; each says the answer and the folders
// looked in, in order, with the signs asked in each.
#include "installed_extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls_match.h"
#include "contract.h"
#include "expected_reads.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Call;
using standin::Function;
using standin::Machine;

constexpr const char* kId = contract::kExtensionId;
constexpr char kOtherId[] = "{972ce4c6-7e08-4474-a285-3208198ce6fd}";
// BrowserDataDir on the stand-in's machine, whose application-data folder is C:\Data.
constexpr char kData[] = "C:\\Data\\Mozilla\\Firefox";
constexpr char kHash[] = "308046B0AF4A39CB";
constexpr char kOtherHash[] = "E7CF176E110C211B";
constexpr std::size_t kPiece = 0x10000;  // extensions.json is read in pieces of this size

// extensions.json as Firefox writes it: one object per add-on, each with its "id".
std::string AddOn(const std::string& id, const char* state = "\"active\":true") {
    return "{\"id\":\"" + id +
           "\",\"syncGUID\":\"{4f4a3a9b-1c39-4e47-bb3c-4b7a9d0e2c11}\",\"version\":\"3.2.1\","
           "\"type\":\"extension\",\"loader\":null,\"manifestVersion\":2," +
           state + ",\"visible\":true,\"location\":\"app-profile\"}";
}
std::string ExtensionList(bool withOstrell, const char* state = "\"active\":true") {
    std::string addOns = AddOn(kOtherId);
    if (withOstrell) addOns += "," + AddOn(kId, state);
    return "{\"schemaVersion\":36,\"addons\":[" + addOns + "]}";
}
const std::string kListWith = ExtensionList(true);
const std::string kListWithout = ExtensionList(false);
const std::string kCacheWith = std::string("app-profile\t") + kId + "\trel%" + kId + "\t1\t\n";
const std::string kPackage = std::string("PK\x03\x04", 4) + "manifest.json";

// profiles.ini's sections as Firefox writes them. IsRelative "-" leaves the line out.
std::string Profile(int index, const std::string& path, const std::string& isRelative = "1",
                    bool legacyDefault = false) {
    std::string section =
        "[Profile" + std::to_string(index) + "]\nName=p" + std::to_string(index) + "\n";
    if (isRelative != "-") section += "IsRelative=" + isRelative + "\n";
    section += "Path=" + path + "\n";
    return section + (legacyDefault ? "Default=1\n\n" : "\n");
}
std::string Install(const std::string& hash, const std::string& defaultProfile) {
    return "[Install" + hash + "]\nDefault=" + defaultProfile + "\nLocked=1\n\n";
}
const std::string kGeneral = "[General]\nStartWithLastProfile=1\nVersion=2\n\n";
const std::string kOldGeneral = "[General]\nStartWithLastProfile=1\n\n";
// Profile0 the legacy default, Profiles/old.
const std::string kLegacy = Profile(0, "Profiles/old", "1", true);
// After an upgrade from Firefox 66: the legacy default, and the installation's own profile.
const std::string kUpgraded =
    kGeneral + Install(kHash, "Profiles/new") + kLegacy + Profile(1, "Profiles/new");

// A file or folder of the machine: below BrowserDataDir unless the path has a drive or begins
// with a separator (a share, or the current drive's root).
struct Planted {
    std::string path;
    std::string bytes;
    bool folder = false;
};
std::string FullPath(const std::string& path) {
    const bool full = path.find(':') != std::string::npos || path.find_first_of("\\/") == 0;
    return full ? path : std::string(kData) + "\\" + path;
}
Planted Json(const std::string& folder, const std::string& bytes) {
    return {folder + "\\extensions.json", bytes};
}
Planted Package(const std::string& folder) {
    return {folder + "\\" + contract::kPackageFile, kPackage};
}
Planted Cache(const std::string& folder, const std::string& bytes) {
    return {folder + "\\extensions.cache", bytes};
}

Machine MachineWith(const std::string& profiles, const std::vector<Planted>& files) {
    Machine machine;
    machine.File(std::string(kData) + "\\profiles.ini", profiles);
    for (const Planted& file : files) {
        if (file.folder) {
            machine.Folder(FullPath(file.path));
        } else {
            machine.File(FullPath(file.path), file.bytes);
        }
    }
    return machine;
}

// The files the module opened or tried to, by either name (CreateFileW's in UTF-8), but for
// the profile lists themselves, which are read before the profiles.
std::vector<Call> ProfileFileOpens() {
    std::vector<Call> opens;
    for (const Call& call : standin::Calls()) {
        const bool open =
            call.function == Function::CreateFileA || call.function == Function::CreateFileW;
        const bool list = call.path == std::string(kData) + "\\profiles.ini" ||
                          call.path == std::string(kData) + "\\installs.ini";
        if (open && !list) opens.push_back(call);
    }
    return opens;
}

// The ReadFile calls made on the file opened by the name `path`.
std::vector<Call> ReadsOf(const std::string& path) {
    std::vector<Call> reads;
    std::string handle;
    for (const Call& call : standin::Calls()) {
        if (call.path == path && standin::OpenedAFile(call)) handle = *call.given;
        if (call.function == Function::ReadFile && call.handle == handle) reads.push_back(call);
    }
    return reads;
}

// The folders the module looked in, in order, each as "<folder>: <signs asked>", the folder
// with BrowserDataDir written "BDD" ("BDD\Profiles/old: cache json xpi"). A file that is no
// sign shows whole, with a "?".
std::vector<std::string> Looked() {
    const struct {
        std::string ending;
        const char* sign;
    } signs[] = {{"\\extensions.cache", "cache"},
                 {"\\extensions.json", "json"},
                 {std::string("\\") + contract::kPackageFile, "xpi"}};
    std::vector<std::string> looked;
    std::string last;
    for (const Call& call : ProfileFileOpens()) {
        std::string folder = "?" + *call.path;
        const char* sign = "";
        for (const auto& candidate : signs) {
            const std::string& path = *call.path;
            if (path.size() >= candidate.ending.size() &&
                path.compare(path.size() - candidate.ending.size(), std::string::npos,
                             candidate.ending) == 0) {
                folder = path.substr(0, path.size() - candidate.ending.size());
                sign = candidate.sign;
            }
        }
        const std::string data = std::string(kData) + "\\";
        if (folder.compare(0, data.size(), data) == 0)
            folder = "BDD\\" + folder.substr(data.size());
        if (!looked.empty() && folder == last) {
            looked.back() += std::string(" ") + sign;
        } else {
            looked.push_back(folder + ": " + sign);
            last = folder;
        }
    }
    return looked;
}

// A yes has a witness: the last file the module opened holds the identifier, or is the xpi.
void ExpectAWitness(const Machine& machine, bool installed) {
    if (!installed) return;
    std::string opened;
    for (const Call& call : ProfileFileOpens()) {
        if (standin::OpenedAFile(call)) opened = *call.path;
    }
    ASSERT_FALSE(opened.empty()) << "a yes without a file";
    const standin::FileState* file = machine.Find(opened);
    ASSERT_NE(file, nullptr);
    const bool package = opened.find(std::string(kId) + ".xpi") != std::string::npos;
    EXPECT_TRUE(package || file->bytes.find(kId) != std::string::npos) << opened;
}

// What holds on every row: nothing is left open or taken, no handle or buffer is misused, a yes
// has its witness; and, where the heap gives what is asked, the calls the question always made
// come first.
void ExpectSound(const Machine& machine, bool installed, bool heapGives = true) {
    if (heapGives) {
        EXPECT_TRUE(CallsBegin(seed_calls::OfTheExtension(machine), standin::Calls()));
    }
    EXPECT_EQ(standin::Unreleased(), "");
    ExpectAWitness(machine, installed);
}

struct LookCase {
    const char* name;
    std::string profiles;  // profiles.ini
    std::vector<Planted> files;
    bool installed;
    std::vector<std::string> looked;
};

void ExpectTheRows(const std::vector<LookCase>& cases) {
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(c.profiles, c.files);
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        EXPECT_EQ(Looked(), c.looked);
        ExpectSound(machine, c.installed);
    }
}

const std::string kOldAll = "BDD\\Profiles/old: cache json xpi";
const std::string kNewAll = "BDD\\Profiles/new: cache json xpi";
const std::string kNewToJson = "BDD\\Profiles/new: cache json";

// profiles.ini of today: `installs` before the legacy default, `profiles` after it.
std::string WithInstalls(const std::string& installs,
                         const std::string& profiles = Profile(1, "Profiles/new")) {
    return kGeneral + installs + kLegacy + profiles;
}
const std::string kNewInstall = Install(kHash, "Profiles/new");
const Planted kNewListed = Json("Profiles/new", kListWith);

// clang-format off
TEST(InstallationProfiles, LooksInEachProfileOnceInItsOrder) {
    const Planted oldUnlisted = Json("Profiles/old", kListWithout);
    const Planted newUnlisted = Json("Profiles/new", kListWithout);
    const Planted newCached = Cache("Profiles/new", kCacheWith);
    const Planted newPackage = Package("Profiles/new");
    const std::string aAll = "BDD\\Profiles/a: cache json xpi";
    const std::string bToJson = "BDD\\Profiles/b: cache json";
    const std::string twoInstalls =
        WithInstalls(Install(kHash, "Profiles/a") + Install(kOtherHash, "Profiles/b"),
                     Profile(1, "Profiles/b") + Profile(2, "Profiles/a"));
    const std::string oneProfileTwice =
        WithInstalls(kNewInstall + Install(kOtherHash, "Profiles/new"));
    const std::string toGone = WithInstalls(Install(kHash, "Profiles/gone"));
    const std::string emptyFirst =
        WithInstalls(Install(kHash, "") + Install(kOtherHash, "Profiles/new"));
    const std::string lowerCase = "[install308046B0AF4A39CB]\nDefault=Profiles/new\n\n";
    const std::string bare = "[Install]\nDefault=Profiles/new\n\n";
    const std::string anyName = "[Install x]\nDefault=Profiles/new\n\n";
    // Two folders whose names differ only past the end of the shorter one.
    const std::string abAll = "BDD\\Profiles/ab: cache json xpi";
    const std::string aToJson = "BDD\\Profiles/a: cache json";
    const std::string abToJson = "BDD\\Profiles/ab: cache json";
    const std::string legacyAThenAb =
        kGeneral + Install(kHash, "Profiles/ab") + Profile(0, "Profiles/a", "1", true) +
        Profile(1, "Profiles/ab");
    const std::string abThenA =
        WithInstalls(Install(kHash, "Profiles/ab") + Install(kOtherHash, "Profiles/a"),
                     Profile(1, "Profiles/ab") + Profile(2, "Profiles/a"));
    ExpectTheRows({
        // The legacy default first, each sign in its order, a yes at the first that answers.
        {"the legacy profile's cache", kUpgraded,
         {Cache("Profiles/old", kCacheWith)}, true, {"BDD\\Profiles/old: cache"}},
        {"the legacy profile's extensions.json", kUpgraded,
         {Json("Profiles/old", kListWith)}, true, {"BDD\\Profiles/old: cache json"}},
        {"the legacy profile's xpi", kUpgraded,
         {Package("Profiles/old")}, true, {kOldAll}},
        // Then the installation's default profile, as Firefox 67 on leaves it.
        {"upgraded from 66: the installation's extensions.json", kUpgraded,
         {oldUnlisted, kNewListed}, true, {kOldAll, kNewToJson}},
        {"upgraded from 66: the installation's xpi alone", kUpgraded,
         {Package("Profiles/new")}, true, {kOldAll, kNewAll}},
        {"upgraded from 66: neither", kUpgraded,
         {oldUnlisted, newUnlisted}, false, {kOldAll, kNewAll}},
        {"a cache in the installation's profile is read too", kUpgraded,
         {Cache("Profiles/new", kCacheWith)}, true, {kOldAll, "BDD\\Profiles/new: cache"}},
        // On its first run Firefox 67 may claim the legacy default for the installation.
        {"the installation claimed the legacy profile: looked in once",
         kGeneral + Install(kHash, "Profiles/old") + kLegacy, {kNewListed}, false, {kOldAll}},
        {"no legacy default: Profile0 is the legacy choice, and the installation's",
         kGeneral + kNewInstall + Profile(0, "Profiles/new"), {}, false, {kNewAll}},
        {"two installations in the order of the file", twoInstalls,
         {Json("Profiles/b", kListWith)}, true, {kOldAll, aAll, bToJson}},
        {"two installations of one profile: looked in once", oneProfileTwice,
         {}, false, {kOldAll, kNewAll}},
        {"Profiles/a looked in, then the installation's Profiles/ab", legacyAThenAb,
         {Json("Profiles/ab", kListWith)}, true, {aAll, abToJson}},
        {"Profiles/ab looked in, then the installation's Profiles/a", abThenA,
         {Json("Profiles/a", kListWith)}, true, {kOldAll, abAll, aToJson}},
        {"an installation whose Default matches no profile has none", toGone,
         {Json("Profiles/gone", kListWith)}, false, {kOldAll}},
        {"an empty Default: on to the next installation", emptyFirst,
         {kNewListed}, true, {kOldAll, kNewToJson}},
        {"\"install\" in lower case is no installation", WithInstalls(lowerCase),
         {kNewListed}, false, {kOldAll}},
        {"\"Install\" alone is no installation", WithInstalls(bare),
         {kNewListed}, false, {kOldAll}},
        {"\"Install\" and anything after it is one", WithInstalls(anyName),
         {kNewListed}, true, {kOldAll, kNewToJson}},
        {"an empty profiles.ini: nothing to look in", "",
         {kNewListed}, false, {}},
    });
}

// The legacy default's Path is a full path when its IsRelative reads exactly 0: the cache is
// still asked for first at the joined path, as it always was, and then all three signs in the
// folder the Path names.
TEST(InstallationProfiles, LegacyProfileWithAFullPath) {
    const std::string mine = "D:\\Profiles\\mine";
    const std::string joined = "BDD\\D:\\Profiles\\mine: cache";
    const std::string full = kGeneral + Profile(0, mine, "0", true);
    const std::string mineToJson = "D:\\Profiles\\mine: cache json";
    const std::string mineAll = "D:\\Profiles\\mine: cache json xpi";
    const std::string share = "\\\\server\\p";
    // Neither is a full path: a drive without its root, a root without its drive.
    const std::string driveRelative = "D:Profiles\\x";
    const std::string rooted = "\\Profiles\\x";
    const std::string claimed = kGeneral + Install(kHash, mine) + Profile(0, mine, "0", true);
    const std::string otherName = "c:\\data\\MOZILLA\\Firefox\\Profiles\\OLD";
    const std::string byOtherName = kGeneral + Install(kHash, "Profiles/old") +
                                    Profile(0, otherName, "0", true) + Profile(1, "Profiles/old");
    ExpectTheRows({
        {"IsRelative=0: the full path's extensions.json", full,
         {Json(mine, kListWith)}, true, {joined, mineToJson}},
        {"IsRelative=0: the full path's cache", full,
         {Cache(mine, kCacheWith)}, true, {joined, "D:\\Profiles\\mine: cache"}},
        {"IsRelative=0: nothing there", full,
         {}, false, {joined, mineAll}},
        {"IsRelative=0, blanks around it", kGeneral + Profile(0, mine, " 0 ", true),
         {Json(mine, kListWith)}, true, {joined, mineToJson}},
        // Any other value joins, as Firefox takes all but 1 to be a full path: the joined folder.
        {"IsRelative=00 is joined", kGeneral + Profile(0, mine, "00", true),
         {Json(mine, kListWith)}, false, {"BDD\\D:\\Profiles\\mine: cache json xpi"}},
        {"IsRelative=2 is joined", kGeneral + Profile(0, "Profiles/old", "2", true),
         {Json("Profiles/old", kListWith)}, true, {"BDD\\Profiles/old: cache json"}},
        {"no IsRelative is joined", kGeneral + Profile(0, "Profiles/old", "-", true),
         {Json("Profiles/old", kListWith)}, true, {"BDD\\Profiles/old: cache json"}},
        // A full path that isn't one names no folder of Firefox's: only the joined cache, as ever.
        {"IsRelative=0 with a relative Path", kGeneral + Profile(0, "Profiles/rel", "0", true),
         {Json("Profiles/rel", kListWith)}, false, {"BDD\\Profiles/rel: cache"}},
        {"IsRelative=0 with a drive-relative Path", kGeneral + Profile(0, driveRelative, "0", true),
         {Json(driveRelative, kListWith)}, false, {"BDD\\" + driveRelative + ": cache"}},
        {"IsRelative=0 with a Path from the drive's root", kGeneral + Profile(0, rooted, "0", true),
         {Json(rooted, kListWith)}, false, {"BDD\\" + rooted + ": cache"}},
        {"IsRelative=0 with a path on a share", kGeneral + Profile(0, share, "0", true),
         {Json(share, kListWith)}, true, {"BDD\\" + share + ": cache", share + ": cache json"}},
        {"the installation names the full-path profile: looked in once", claimed,
         {}, false, {joined, mineAll}},
        // One folder by two names, but for case and separators, is looked in once.
        {"the same folder by another name", byOtherName,
         {}, false, {"BDD\\" + otherName + ": cache", otherName + ": cache json xpi"}},
    });
}

// An installation's Default names its profile by Firefox's descriptor: relative, with "/",
// for a folder inside BrowserDataDir; the folder's full path as it is for one outside. Matched
// byte for byte.
TEST(InstallationProfiles, DefaultMatchesTheProfilesDescriptor) {
    const auto with = [](const std::string& path, const std::string& isRelative,
                         const std::string& descriptor) {
        return kGeneral + Install(kHash, descriptor) + kLegacy + Profile(1, path, isRelative);
    };
    const std::string inside = std::string(kData) + "\\Profiles\\x";
    const std::string lettered = "c:\\DATA\\mozilla\\firefox\\Profiles\\x";
    const std::string outside = "D:\\Elsewhere\\x";
    const std::string beside = "C:\\Data\\Mozilla\\Firefox2\\x";
    const std::string driveRelative = "D:Profiles\\x";
    const std::string rooted = "\\Profiles\\x";
    const Planted xListed = Json("Profiles/x", kListWith);
    const std::string xToJson = "BDD\\Profiles/x: cache json";
    const std::string xBackslashToJson = "BDD\\Profiles\\x: cache json";
    const std::string backslashed = with("Profiles\\x", "1", "Profiles/x");
    const std::string trailing = with("Profiles/x/", "1", "Profiles/x/");
    ExpectTheRows({
        {"relative, \"/\" form", with("Profiles/x", "1", "Profiles/x"),
         {xListed}, true, {kOldAll, xToJson}},
        {"relative, written with \"\\\": the descriptor has \"/\"", backslashed,
         {xListed}, true, {kOldAll, xBackslashToJson}},
        {"a Default with \"\\\" matches nothing", with("Profiles\\x", "1", "Profiles\\x"),
         {xListed}, false, {kOldAll}},
        {"full path inside BrowserDataDir: a relative descriptor", with(inside, "0", "Profiles/x"),
         {xListed}, true, {kOldAll, xBackslashToJson}},
        {"inside, BrowserDataDir in other letters", with(lettered, "0", "Profiles/x"),
         {xListed}, true, {kOldAll, lettered + ": cache json"}},
        {"inside: the full path as Default matches nothing", with(inside, "0", inside),
         {xListed}, false, {kOldAll}},
        {"full path outside: the path itself", with(outside, "0", outside),
         {Json(outside, kListWith)}, true, {kOldAll, outside + ": cache json"}},
        {"outside, written with \"/\": matches nothing", with(outside, "0", "D:/Elsewhere/x"),
         {Json(outside, kListWith)}, false, {kOldAll}},
        {"beside BrowserDataDir is outside it", with(beside, "0", beside),
         {Json(beside, kListWith)}, true, {kOldAll, beside + ": cache json"}},
        {"case counts", with("Profiles/x", "1", "profiles/x"),
         {xListed}, false, {kOldAll}},
        {"a relative Path with IsRelative=0 is no profile", with("Profiles/x", "0", "Profiles/x"),
         {xListed}, false, {kOldAll}},
        {"a drive-relative Path with IsRelative=0 is no profile",
         with(driveRelative, "0", driveRelative),
         {Json(driveRelative, kListWith)}, false, {kOldAll}},
        {"a Path from the drive's root with IsRelative=0 is no profile", with(rooted, "0", rooted),
         {Json(rooted, kListWith)}, false, {kOldAll}},
        {"a trailing separator stays in the folder and the descriptor", trailing,
         {Json("Profiles/x/", kListWith)}, true, {kOldAll, "BDD\\Profiles/x/: cache json"}},
        // Firefox drops the separators at the end of a path it takes in: either side may
        // have them.
        {"a trailing separator the Default lacks", with("Profiles/x/", "1", "Profiles/x"),
         {Json("Profiles/x/", kListWith)}, true, {kOldAll, "BDD\\Profiles/x/: cache json"}},
        {"a trailing separator the Path lacks", with("Profiles/x", "1", "Profiles/x/"),
         {xListed}, true, {kOldAll, xToJson}},
        {"a full path with a trailing separator, the folder without it",
         with(outside + "\\", "0", outside),
         {Json(outside, kListWith)}, true, {kOldAll, outside + ": cache json"}},
        {"a Default with a trailing separator", with(outside, "0", outside + "\\"),
         {Json(outside, kListWith)}, true, {kOldAll, outside + ": cache json"}},
    });
}

// The profile sections are read as Firefox reads them: Profile0, Profile1, ... up to the first
// without an IsRelative, passing over those without a Path or a Name.
TEST(InstallationProfiles, ProfileSectionsAreReadUpToTheFirstWithoutIsRelative) {
    std::string many = kGeneral + Install(kHash, "Profiles/p24") + kLegacy;
    for (int index = 1; index <= 24; ++index) {
        many += Profile(index, "Profiles/p" + std::to_string(index));
    }
    // The installation's Default is Profiles/x; `profiles` follow the legacy default.
    const auto toX = [](const std::string& profiles) {
        return WithInstalls(Install(kHash, "Profiles/x"), profiles);
    };
    const Planted xListed = Json("Profiles/x", kListWith);
    const std::string x = Profile(2, "Profiles/x");
    const std::string nameless = "[Profile1]\nIsRelative=1\nPath=Profiles/x\n\n";
    const std::string pathless = "[Profile1]\nName=a\nIsRelative=1\n\n";
    ExpectTheRows({
        {"past Profile19", many,
         {Json("Profiles/p24", kListWith)}, true, {kOldAll, "BDD\\Profiles/p24: cache json"}},
        {"a section without a Name is passed over", toX(nameless),
         {xListed}, false, {kOldAll}},
        {"a section without a Path is passed over, the next is found", toX(pathless + x),
         {xListed}, true, {kOldAll, "BDD\\Profiles/x: cache json"}},
        {"a section without IsRelative ends the list", toX(Profile(1, "Profiles/y", "-") + x),
         {xListed}, false, {kOldAll}},
        // Firefox reads an empty IsRelative as a full path, which "Profiles/x" is not.
        {"an empty IsRelative passes the section over", toX(Profile(1, "Profiles/x", "")),
         {xListed}, false, {kOldAll}},
        {"and does not end the list", toX(Profile(1, "Profiles/y", "") + x),
         {xListed}, true, {kOldAll, "BDD\\Profiles/x: cache json"}},
        {"a missing number ends it", toX(x),
         {xListed}, false, {kOldAll}},
    });
}

// Where profiles.ini has no [Install...] section and its [General] no Version (an older Firefox
// rewrote it), the installations are those of installs.ini beside it, named by the bare hash.
TEST(InstallationProfiles, InstallsIniOnlyForAProfilesIniOfTheOlderForm) {
    const Planted installs = {"installs.ini",
                              "[308046B0AF4A39CB]\nDefault=Profiles/new\nLocked=1\n"};
    const Planted twoInstalls = {"installs.ini",
                                 "[A]\nDefault=Profiles/old\n\n[B]\nDefault=Profiles/new\n"};
    const Planted toGone = {"installs.ini", "[A]\nDefault=Profiles/gone\n"};
    const std::string older = kOldGeneral + kLegacy + Profile(1, "Profiles/new");
    const std::string withVersion = kGeneral + kLegacy + Profile(1, "Profiles/new");
    const std::string withInstall =
        kOldGeneral + Install(kHash, "") + kLegacy + Profile(1, "Profiles/new");
    ExpectTheRows({
        {"installs.ini names the profile", older,
         {installs, kNewListed}, true, {kOldAll, kNewToJson}},
        {"installs.ini with two installations, in its order", older,
         {twoInstalls, Package("Profiles/new")}, true, {kOldAll, kNewAll}},
        {"no installs.ini", older,
         {kNewListed}, false, {kOldAll}},
        {"installs.ini's Default matches no profile", older,
         {toGone, Json("Profiles/gone", kListWith)}, false, {kOldAll}},
        {"a Version in [General]: installs.ini is not read", withVersion,
         {installs, kNewListed}, false, {kOldAll}},
        {"an Install section, even with no Default: installs.ini is not read", withInstall,
         {installs, kNewListed}, false, {kOldAll}},
        {"installs.ini is a folder", older,
         {{"installs.ini", "", true}, kNewListed}, false, {kOldAll}},
    });
}

// A profiles.ini of the older form whose bytes can't be read whole says nothing of its
// installations: installs.ini is not read for it.
TEST(InstallationProfiles, InstallsIniNotForAProfilesIniThatCantBeRead) {
    const std::string older = kOldGeneral + kLegacy + Profile(1, "Profiles/new");
    const std::string list = std::string(kData) + "\\profiles.ini";
    const struct {
        const char* name;
        void (*bend)(standin::FileState&);
    } cases[] = {
        {"its read places nothing", [](standin::FileState& f) { f.readPlaces = 0; }},
        {"its size can't be had", [](standin::FileState& f) { f.sizeQueryFails = true; }},
        {"it is over 16 MiB", [](standin::FileState& f) { f.reportedSize = 0x1000001; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = MachineWith(older, {{"installs.ini", "[A]\nDefault=Profiles/new\n"},
                                              kNewListed});
        c.bend(machine.FileAt(list));
        standin::Install(machine);
        EXPECT_FALSE(ostrell::IsExtensionInstalled());
        EXPECT_EQ(Looked(), std::vector<std::string>{kOldAll});
        for (const Call& call : standin::CallsOf(Function::CreateFileA)) {
            EXPECT_EQ(call.path->find("installs.ini"), std::string::npos) << call;
        }
        EXPECT_EQ(standin::Unreleased(), "");
    }
}
// clang-format on

// The profile calls of a modern machine, in order: the legacy lookups as they always were, and
// nothing more: the legacy section's IsRelative, the installations and the profile sections
// come from profiles.ini's own bytes, opened once, sharing reading, writing and deletion
// (Firefox writes the file in place), and read whole.
TEST(InstallationProfiles, AsksTheProfileListInThisOrder) {
    standin::Install(MachineWith(kUpgraded, {Json("Profiles/new", kListWith)}));
    ASSERT_TRUE(ostrell::IsExtensionInstalled());
    const std::string list = std::string(kData) + "\\profiles.ini";
    std::vector<Call> profileCalls;
    std::vector<Call> listOpens;
    for (const Call& call : standin::Calls()) {
        if (call.function == Function::GetPrivateProfileIntA ||
            call.function == Function::GetPrivateProfileStringA) {
            profileCalls.push_back(call);
        }
        if (call.function == Function::CreateFileA && call.path == list) listOpens.push_back(call);
    }
    EXPECT_TRUE(CallsMatch({{.function = Function::GetPrivateProfileIntA,
                             .key = "Default",
                             .section = "Profile0",
                             .path = list},
                            {.function = Function::GetPrivateProfileStringA,
                             .key = "Path",
                             .section = "Profile0",
                             .path = list}},
                           profileCalls));
    EXPECT_TRUE(CallsMatch({{.function = Function::CreateFileA,
                             .access = GENERIC_READ,
                             .sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}},
                           listOpens));
    EXPECT_EQ(standin::Unreleased(), "");
}

// Whatever the number of profiles and installations, a call asks the profile calls the same
// two times and reads profiles.ini once, whole, with one read. The installation's profile is
// the last profile section, so every one is matched.
TEST(InstallationProfiles, ProfileListIsReadOnceWhateverItHolds) {
    const auto many = [](int profiles, int installations) {
        std::string text = kGeneral;
        for (int i = 0; i + 1 < installations; ++i) text += Install(std::to_string(i), "Gone");
        text += Install(kHash, "Profiles/p" + std::to_string(profiles - 1)) + kLegacy;
        for (int p = 1; p < profiles; ++p) text += Profile(p, "Profiles/p" + std::to_string(p));
        return text;
    };
    const struct {
        const char* name;
        int profiles, installations;
    } cases[] = {
        {"2 profiles, 1 installation", 2, 1},
        {"100 profiles, 10 installations", 100, 10},
        {"1,000 profiles, 100 installations", 1000, 100},
        {"10,000 profiles, 1,000 installations", 10000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string profiles = many(c.profiles, c.installations);
        const std::string last = "Profiles/p" + std::to_string(c.profiles - 1);
        standin::Install(MachineWith(profiles, {Json(last, kListWith)}));
        EXPECT_TRUE(ostrell::IsExtensionInstalled());
        const std::size_t profileCalls =
            standin::CallsOf(Function::GetPrivateProfileIntA).size() +
            standin::CallsOf(Function::GetPrivateProfileStringA).size();
        EXPECT_EQ(profileCalls, 2u);
        const std::vector<Call> listReads = ReadsOf(std::string(kData) + "\\profiles.ini");
        ASSERT_EQ(listReads.size(), 1u);
        EXPECT_EQ(listReads[0].toRead, static_cast<long long>(profiles.size()));
        EXPECT_EQ(Looked().back(), "BDD\\" + last + ": cache json");
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// ---------------------------------------------------------------------------------------------
// extensions.json: searched for the identifier over all its bytes, in pieces of 64 KiB, each
// with the last 37 bytes of the one before, in one buffer whatever the file's size.

std::string Filler(std::size_t size) {
    std::string text;
    while (text.size() < size) text += AddOn(kOtherId) + ",";
    text.resize(size);
    return text;
}

// The identifier beginning at `at` in `size` bytes of other add-ons.
std::string IdentifierAt(std::size_t at, std::size_t size) {
    std::string text = Filler(size);
    text.replace(at, 38, kId);
    return text;
}

struct JsonCase {
    std::string name;
    std::string bytes;
    bool installed;
};

std::vector<JsonCase> JsonCases() {
    std::string upper = kId;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    const std::string id = kId;
    std::vector<JsonCase> cases = {
        {"Firefox's list with it", kListWith, true},
        {"without it", kListWithout, false},
        // The plain search counts an add-on that is disabled or waits to be removed.
        {"disabled", ExtensionList(true, "\"active\":false,\"userDisabled\":true"), true},
        {"to be removed at the next start", ExtensionList(true, "\"pendingUninstall\":true"), true},
        {"in capitals", Filler(500) + upper, false},
        {"the identifier alone", id, true},
        {"all but its last byte, at the end", Filler(100000) + id.substr(0, 37), false},
        {"zero bytes before it don't end the search",
         std::string(1000, '\0') + Filler(70000) + std::string(1, '\0') + id, true},
        {"a zero byte inside it", id.substr(0, 20) + std::string(1, '\0') + id.substr(20), false},
        {"ends exactly at 64 KiB", IdentifierAt(kPiece - 38, kPiece + 100), true},
        {"begins exactly at 64 KiB", IdentifierAt(kPiece, kPiece + 100), true},
        {"as the last bytes of a file of exactly 64 KiB", IdentifierAt(kPiece - 38, kPiece), true},
        {"across the second piece's end", IdentifierAt(2 * kPiece - 20, 3 * kPiece), true},
        {"the last 38 bytes of 5 MiB", IdentifierAt(5 * 1024 * 1024 - 38, 5 * 1024 * 1024), true},
        {"5 MiB without it", Filler(5 * 1024 * 1024), false},
        {"empty", "", false},
    };
    // Split by the first piece's end after each of its bytes.
    for (std::size_t before = 1; before < 38; ++before) {
        cases.push_back({"across 64 KiB with " + std::to_string(before) + " bytes before it",
                         IdentifierAt(kPiece - before, kPiece + 200), true});
    }
    return cases;
}

const std::string kNewJson = std::string(kData) + "\\Profiles/new\\extensions.json";

TEST(ExtensionList, IsSearchedOverAllItsBytesInPieces) {
    for (const JsonCase& c : JsonCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = MachineWith(kUpgraded, {Json("Profiles/new", c.bytes)});
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        // Pieces of 64 KiB up to the one that holds the end of the identifier, or to a read
        // that places nothing.
        std::size_t reads = 0;
        std::size_t largest = 0;
        for (const Call& call : ReadsOf(kNewJson)) {
            EXPECT_EQ(call.toRead, 65536);
            ++reads;
        }
        for (const standin::Allocation& allocation : standin::Allocations()) {
            largest = std::max<std::size_t>(largest, allocation.size);
        }
        const std::size_t found = c.bytes.find(kId);
        EXPECT_EQ(reads, found != std::string::npos ? (found + 37) / kPiece + 1
                                                    : (c.bytes.size() + kPiece - 1) / kPiece + 1);
        // Bounded memory: the one buffer of 37 + 65,536 bytes.
        EXPECT_EQ(largest, 37 + kPiece);
        ExpectSound(machine, c.installed);
    }
}

// What ReadFile does: each read placing fewer bytes than asked, a read error midway, a read
// that reports a failure after placing bytes (what it placed is searched, then the reads end).
// The identifier begins at 200,000 of 300,000 bytes, or where the row says: 37 bytes or 1 byte
// before a read's end, so that the 37 bytes carried into the next read hold all of it that this
// one placed.
TEST(ExtensionList, ReadsGoOnUntilNothingIsPlacedOrAReadFails) {
    const auto thousand = [](standin::FileState& f) { f.readPlaces = 1000; };
    const auto thirtySeven = [](standin::FileState& f) { f.readPlaces = 37; };
    const struct {
        const char* name;
        void (*bend)(standin::FileState&);
        bool installed;
        std::size_t reads;
        std::size_t at = 200000;
    } cases[] = {
        {"whole pieces", [](standin::FileState&) {}, true, 4},
        {"1,000 bytes a read", [](standin::FileState& f) { f.readPlaces = 1000; }, true, 201},
        {"37 bytes a read", [](standin::FileState& f) { f.readPlaces = 37; }, true,
         200000 / 37 + 2},
        {"a read error before it", [](standin::FileState& f) { f.readFailsAt = 150000; }, false, 3},
        {"a read error after it, in the same piece",
         [](standin::FileState& f) { f.readFailsAt = 200040; }, true, 4},
        {"a read error right after its first byte",
         [](standin::FileState& f) { f.readFailsAt = 200001; }, false, 4},
        {"a first read that reports failure, having placed 64 KiB",
         [](standin::FileState& f) { f.readReportsFailure = true; }, false, 1},
        {"a read that places nothing at once", [](standin::FileState& f) { f.readPlaces = 0; },
         false, 1},
        {"1,000 bytes a read, it begins 37 bytes before the 65th read's end", thousand, true, 66,
         65000 - 37},
        {"1,000 bytes a read, it begins 1 byte before the 65th read's end", thousand, true, 66,
         65000 - 1},
        {"37 bytes a read, it begins where the 5,405th read begins", thirtySeven, true, 5406,
         5404 * 37},
        {"37 bytes a read, it begins 1 byte before the 5,405th read's end", thirtySeven, true, 5406,
         5405 * 37 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine =
            MachineWith(kUpgraded, {Json("Profiles/new", IdentifierAt(c.at, 300000))});
        c.bend(machine.FileAt(kNewJson));
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        EXPECT_EQ(ReadsOf(kNewJson).size(), c.reads);
        ExpectSound(machine, c.installed);
    }
}

// ---------------------------------------------------------------------------------------------
// Files that can't be read: each is no for that sign, and the next sign or profile is asked.

const std::string kNewCache = std::string(kData) + "\\Profiles/new\\extensions.cache";
const std::string kNewPackage = std::string(kData) + "\\Profiles/new\\" + contract::kPackageFile;

// What a row does to the machine beyond its files.
void AsPlanted(Machine&) {}
void HoldNewJson(Machine& machine) { machine.FileAt(kNewJson).heldForWriting = true; }
void HoldNewPackage(Machine& machine) { machine.FileAt(kNewPackage).heldForWriting = true; }
void HoldNewCache(Machine& machine) { machine.FileAt(kNewCache).heldForWriting = true; }

// Right after the call that `made` matches, the installed machine loses the file at `path`.
void RemoveAfter(Machine& machine, bool (*made)(const Call&), std::string path) {
    machine.onEveryCall = [made, path] {
        const auto& calls = standin::Calls();
        if (!calls.empty() && made(calls.back())) standin::InstalledMachine().RemoveFile(path);
    };
}
bool OpensNewCache(const Call& call) {
    return call.function == Function::CreateFileA && call.path == kNewCache;
}
bool OpensNewJson(const Call& call) {
    return call.function == Function::CreateFileA && call.path == kNewJson;
}
bool OpensLegacyCache(const Call& call) {
    return call.function == Function::CreateFileA &&
           call.path == std::string(kData) + "\\Profiles/old\\extensions.cache";
}
void NewJsonVanishesAfterTheCache(Machine& machine) {
    RemoveAfter(machine, OpensNewCache, kNewJson);
}
void NewPackageVanishesAfterTheJson(Machine& machine) {
    RemoveAfter(machine, OpensNewJson, kNewPackage);
}
void ProfileListVanishesAfterTheLegacyCache(Machine& machine) {
    RemoveAfter(machine, OpensLegacyCache, std::string(kData) + "\\profiles.ini");
}
void HoldProfileList(Machine& machine) {
    machine.FileAt(std::string(kData) + "\\profiles.ini").heldForWriting = true;
}

TEST(InstallationProfiles, WhatCantBeReadIsNoForThatSign) {
    const Planted newJsonFolder = {"Profiles/new\\extensions.json", "", true};
    const Planted newPackageFolder = {std::string("Profiles/new\\") + contract::kPackageFile, "",
                                      true};
    const Planted newUnlisted = Json("Profiles/new", kListWithout);
    const Planted newCached = Cache("Profiles/new", kCacheWith);
    const Planted newPackage = Package("Profiles/new");
    const struct {
        const char* name;
        std::vector<Planted> files;
        void (*bend)(Machine&);
        bool installed;
        std::vector<std::string> looked;
    } cases[] = {
        // clang-format off
        {"extensions.json held open for writing",
         {kNewListed}, HoldNewJson, false, {kOldAll, kNewAll}},
        {"a folder named extensions.json",
         {newJsonFolder}, AsPlanted, false, {kOldAll, kNewAll}},
        {"a folder named like the xpi",
         {newPackageFolder}, AsPlanted, false, {kOldAll, kNewAll}},
        {"the xpi held open for writing",
         {newPackage}, HoldNewPackage, false, {kOldAll, kNewAll}},
        {"a held extensions.json, the xpi there",
         {kNewListed, newPackage}, HoldNewJson, true, {kOldAll, kNewAll}},
        {"an empty extensions.json",
         {Json("Profiles/new", "")}, AsPlanted, false, {kOldAll, kNewAll}},
        {"a held extensions.cache, extensions.json lists it",
         {newCached, kNewListed}, HoldNewCache, true, {kOldAll, kNewToJson}},
        {"extensions.json vanishes once the cache was asked for",
         {kNewListed}, NewJsonVanishesAfterTheCache, false, {kOldAll, kNewAll}},
        {"the xpi vanishes once extensions.json was asked for",
         {newUnlisted, newPackage}, NewPackageVanishesAfterTheJson, false, {kOldAll, kNewAll}},
        {"profiles.ini vanishes before its own bytes are read",
         {kNewListed}, ProfileListVanishesAfterTheLegacyCache, false, {kOldAll}},
        {"profiles.ini held open for writing, as Firefox writes it",
         {kNewListed}, HoldProfileList, true, {kOldAll, kNewToJson}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = MachineWith(kUpgraded, c.files);
        c.bend(machine);
        standin::Install(std::move(machine));
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        EXPECT_EQ(Looked(), c.looked);
        EXPECT_EQ(standin::Unreleased(), "");
        EXPECT_EQ(standin::MisusedHandleCount(), 0);
    }
}

// Whichever allocation fails, nothing is left behind, every file is named whole, and a yes
// still has a witness: memory that can't be had never makes a yes. Where the profile that
// lists the extension can't have its buffer, the answer is no.
TEST(InstallationProfiles, MemoryThatCantBeHadNeverMakesAYes) {
    for (const bool withOstrell : {true, false}) {
        SCOPED_TRACE(withOstrell ? "the installation's profile lists it" : "no profile lists it");
        const Machine machine =
            MachineWith(kUpgraded, {Json("Profiles/new", ExtensionList(withOstrell))});
        standin::Install(machine);
        ASSERT_EQ(ostrell::IsExtensionInstalled(), withOstrell);
        const std::vector<standin::Allocation> clean = standin::Allocations();
        ASSERT_FALSE(clean.empty());
        for (std::size_t failing = 1; failing <= clean.size(); ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " of " +
                         std::to_string(clean[failing - 1].size) + " bytes fails");
            Machine failingMachine = machine;
            failingMachine.allocationFails = [failing](int number, SIZE_T) {
                return number == static_cast<int>(failing);
            };
            standin::Install(failingMachine);
            const bool installed = ostrell::IsExtensionInstalled();
            if (!withOstrell) EXPECT_FALSE(installed);
            // The last block is the buffer of the extensions.json that lists it.
            if (failing == clean.size()) EXPECT_FALSE(installed);
            for (const std::string& folder : Looked()) {
                EXPECT_EQ(folder.find('?'), std::string::npos) << folder;
            }
            ExpectSound(failingMachine, installed, false);
        }
    }
}

}  // namespace
