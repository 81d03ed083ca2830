// ostrell_wine_tests extension: the product key in the machine hive, else the identifier in the
// text of the default profile's extensions.cache, with real files below this user's
// application-data folder. Runs in this process at the prefix's default Windows version. Every
// row makes its Firefox key, product key and files, asks, and removes all of them again.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

constexpr char kProfileList[] = "profiles.ini";
constexpr char kDefaultPath[] = "Profiles/k3x9p2qa.default";  // kDefaultProfileCache's folder
constexpr char kOtherPath[] = "Profiles/w7n2c5hd.work";
constexpr char kOtherCache[] = "Profiles\\w7n2c5hd.work\\extensions.cache";

// One [ProfileN] section as Firefox writes it; `isDefault` adds "Default=1".
std::string Section(int index, const std::string& path, bool isDefault) {
    return Format("[Profile%d]\nName=profile%d\nIsRelative=1\nPath=%s\n%s", index, index,
                  path.c_str(), isDefault ? "Default=1\n" : "");
}

// profiles.ini: Firefox's [General] section, then `sections`, a blank line before each.
std::string ProfileListOf(std::initializer_list<std::string> sections) {
    std::string text = "[General]\nStartWithLastProfile=1\n";
    for (const std::string& section : sections) text += "\n" + section;
    return text;
}

// A reading that the platform defines. The row asks this Wine the same question the module
// asks and expects what the answer implies.
struct PlatformQuestion {
    enum Kind { kNone, kProfileInt, kProfileString, kOpenWhileHeld } kind = kNone;
    std::string section;
    std::string key;
    std::string meant;  // kProfileString: the text the file means to hold
    CompatibilityFlags ifYes = 0;
    CompatibilityFlags ifNo = 0;
};

struct ExtensionRow {
    explicit ExtensionRow(std::string rowName) : name(std::move(rowName)) {}

    ExtensionRow& Firefox(const char* version) {
        firefox = version;
        return *this;
    }
    // A file below BrowserDataDir, by its path there.
    ExtensionRow& File(std::string relative, std::string bytes) {
        files.emplace_back(std::move(relative), std::move(bytes));
        return *this;
    }
    ExtensionRow& ProfileList(std::string text) { return File(kProfileList, std::move(text)); }
    // Firefox's usual profiles.ini with its one profile, and `cache` as that profile's cache.
    ExtensionRow& DefaultProfile(std::string cache) {
        return ProfileList(DefaultProfilesIni()).File(kDefaultProfileCache, std::move(cache));
    }
    ExtensionRow& Product(HKEY hive, HiveState value) {
        productHive = hive;
        product = std::move(value);
        return *this;
    }
    // Another handle on the default profile's cache, open while the DLL is asked.
    ExtensionRow& Hold(DWORD access, DWORD share) {
        hold = true;
        holdAccess = access;
        holdShare = share;
        return *this;
    }
    ExtensionRow& Expect(CompatibilityFlags expected, int expectedResult = 0) {
        flags = expected;
        result = expectedResult;
        return *this;
    }
    // GetPrivateProfileIntA(section, key, 0) on the row's profiles.ini: non-zero or zero.
    ExtensionRow& ExpectByProfileInt(std::string section, std::string key,
                                     CompatibilityFlags ifNonZero, CompatibilityFlags ifZero) {
        question = {PlatformQuestion::kProfileInt,
                    std::move(section),
                    std::move(key),
                    {},
                    ifNonZero,
                    ifZero};
        return *this;
    }
    // GetPrivateProfileStringA(section, key, "") into 260 bytes: `meant` or something else.
    ExtensionRow& ExpectByProfileString(std::string section, std::string key, std::string meant,
                                        CompatibilityFlags ifMeant, CompatibilityFlags otherwise) {
        question = {PlatformQuestion::kProfileString,
                    std::move(section),
                    std::move(key),
                    std::move(meant),
                    ifMeant,
                    otherwise};
        return *this;
    }
    // While the row's handle is open: does CreateFileA(GENERIC_READ, FILE_SHARE_READ) open the
    // cache, as the module opens it?
    ExtensionRow& ExpectByOpenWhileHeld(CompatibilityFlags ifOpens, CompatibilityFlags otherwise) {
        question = {PlatformQuestion::kOpenWhileHeld, {}, {}, {}, ifOpens, otherwise};
        return *this;
    }

    std::string name;
    const char* firefox = "2.0";  // the machine's CurrentVersion; null: no Firefox
    std::vector<std::pair<std::string, std::string>> files;
    HKEY productHive = nullptr;  // null: no product key
    HiveState product;
    bool hold = false;
    DWORD holdAccess = 0;
    DWORD holdShare = 0;
    PlatformQuestion question;
    CompatibilityFlags flags = 0;
    int result = 0;
};

bool MakeExtensionState(const ExtensionRow& row, const std::string& firefoxFolder,
                        std::string* error) {
    if (!ClearBrowserState(error) || !MakeMachineFirefox(row.firefox, error)) return false;
    for (const auto& file : row.files) {
        if (!WriteWholeFile(firefoxFolder + "\\" + file.first, file.second, error)) return false;
    }
    return row.productHive == nullptr || SetValue(row.productHive, kProductKey, kProductValue,
                                                  row.product.type, row.product.bytes, error);
}

// Asks this Wine the row's question, notes the answer and returns the flags it implies.
CompatibilityFlags ExpectedByPlatform(Report& report, const ExtensionRow& row,
                                      const std::string& firefoxFolder) {
    const PlatformQuestion& question = row.question;
    const std::string list = firefoxFolder + "\\" + kProfileList;
    switch (question.kind) {
    case PlatformQuestion::kProfileInt: {
        const UINT got =
            GetPrivateProfileIntA(question.section.c_str(), question.key.c_str(), 0, list.c_str());
        report.Note(Format("%s: GetPrivateProfileIntA(\"%s\", \"%s\") reads %d", row.name.c_str(),
                           question.section.c_str(), question.key.c_str(), static_cast<int>(got)));
        return got != 0 ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kProfileString: {
        char text[MAX_PATH] = {};
        const DWORD copied = GetPrivateProfileStringA(
            question.section.c_str(), question.key.c_str(), "", text, MAX_PATH, list.c_str());
        report.Note(Format("%s: GetPrivateProfileStringA(\"%s\", \"%s\") reads %s (%lu characters)",
                           row.name.c_str(), question.section.c_str(), question.key.c_str(),
                           Visible(text).c_str(), copied));
        return question.meant == text ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kOpenWhileHeld: {
        const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
        HANDLE file = CreateFileA(cache.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD lastError = GetLastError();
        const bool opened = file != INVALID_HANDLE_VALUE;
        if (opened) CloseHandle(file);
        report.Note(
            Format("%s: a second CreateFileA(GENERIC_READ, FILE_SHARE_READ) %s", row.name.c_str(),
                   opened ? "opens the cache" : Format("fails with error %lu", lastError).c_str()));
        return opened ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kNone: break;
    }
    return row.flags;
}

void RunExtensionRows(Report& report, const Module& module, const std::string& firefoxFolder,
                      const std::vector<ExtensionRow>& rows) {
    for (const ExtensionRow& row : rows) {
        report.NextRow();
        std::string error;
        if (!MakeExtensionState(row, firefoxFolder, &error)) {
            report.Fail(row.name, "setting up: " + error);
            ClearBrowserState(&error);
            continue;
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (row.hold) {
            const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
            held = CreateFileA(cache.c_str(), row.holdAccess, row.holdShare, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (held == INVALID_HANDLE_VALUE) {
                report.Fail(row.name, Format("setting up: cannot hold %s open (error %lu)",
                                             cache.c_str(), GetLastError()));
                ClearBrowserState(&error);
                continue;
            }
        }
        const CompatibilityFlags flags = ExpectedByPlatform(report, row, firefoxFolder);
        const Answer got = module.Ask();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (!ClearBrowserState(&error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        JudgeAnswer(report, row.name, got, flags, row.result);
    }
}

// No state kept: one machine, changed between calls, and each call tells the change.
void RunRepeatedCalls(Report& report, const Module& module, const std::string& firefoxFolder) {
    const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
    const std::string list = firefoxFolder + "\\" + kProfileList;
    const struct {
        const char* name;
        std::function<bool(std::string*)> change;
        CompatibilityFlags flags;
        int result;
    } steps[] = {
        {"calls in a row: a cache without the identifier",
         [&](std::string* error) {
             return MakeMachineFirefox("2.0", error) &&
                    WriteDefaultProfile(ExtensionCache(false), error);
         },
         kRegistered, 0},
        {"calls in a row: the identifier added to the cache",
         [&](std::string* error) { return WriteWholeFile(cache, ExtensionCache(true), error); },
         kInstalled, 0},
        {"calls in a row: the identifier removed again",
         [&](std::string* error) { return WriteWholeFile(cache, ExtensionCache(false), error); },
         kRegistered, 0},
        {"calls in a row: the product key written",
         [&](std::string* error) { return SetProductId(HKEY_LOCAL_MACHINE, "1.0", error); },
         kInstalled, 0},
        {"calls in a row: the product key removed",
         [&](std::string* error) { return ClearProduct(error); }, kRegistered, 0},
        {"calls in a row: another profile, whose cache holds the identifier, made the default",
         [&](std::string* error) {
             return WriteWholeFile(firefoxFolder + "\\" + kOtherCache, ExtensionCache(true),
                                   error) &&
                    WriteWholeFile(list,
                                   ProfileListOf({Section(0, kDefaultPath, false),
                                                  Section(1, kOtherPath, true)}),
                                   error);
         },
         kInstalled, 0},
        {"calls in a row: Firefox removed", [&](std::string* error) { return ClearFirefox(error); },
         kNone, 1},
    };
    bool ready = true;
    for (const auto& step : steps) {
        report.NextRow();
        std::string error;
        if (!ready) {
            report.Fail(step.name, "an earlier step could not be set up");
            continue;
        }
        if (!step.change(&error)) {
            report.Fail(step.name, "setting up: " + error);
            ready = false;
            continue;
        }
        JudgeAnswer(report, step.name, module.Ask(), step.flags, step.result);
    }
    std::string error;
    if (!ClearBrowserState(&error)) {
        report.NextRow();
        report.Fail("calls in a row", "cleaning up: " + error);
    }
}

// Whether the product key is in `hive`.
bool HasProductKey(HKEY hive) {
    HKEY key;
    if (RegOpenKeyExA(hive, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

void RunExtension(Report& report, const Module& module) {
    report.NextRow();
    const std::string firefoxFolder = FirefoxDataFolder();
    if (!InProcessVersionIsSupported(report)) {
        report.Fail("precondition",
                    "the prefix's default Windows version is not a supported one; "
                    "the rows below would all carry SystemUnsupported");
        return;
    }
    if (firefoxFolder.empty()) {
        report.Fail("precondition", "SHGetFolderPathA(CSIDL_APPDATA) failed");
        return;
    }
    report.Note("BrowserDataDir: " + firefoxFolder);
    // The rows delete what they make; in a fresh prefix none of it is there to begin with.
    if (GetFileAttributesA(MozillaFolder().c_str()) != INVALID_FILE_ATTRIBUTES ||
        HasProductKey(HKEY_LOCAL_MACHINE) || HasProductKey(HKEY_CURRENT_USER)) {
        report.Fail("precondition",
                    "this prefix already has a Mozilla folder or a product key; "
                    "it is not a fresh one");
        return;
    }
    report.Pass("precondition: supported Windows, no Mozilla folder, no product key");

    const std::string id = kExtensionId;
    const std::string with = ExtensionCache(true);
    const std::string without = ExtensionCache(false);
    std::string upper = id;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    const std::string defaultFolder = firefoxFolder + "\\Profiles\\k3x9p2qa.default";
    const std::string longId = std::string(300, 'x');
    // The default profile's cache, and another profile's, each with or without the identifier.
    const auto both = [&](ExtensionRow row, bool defaultHasIt, bool otherHasIt) {
        return row.File(kDefaultProfileCache, defaultHasIt ? with : without)
            .File(kOtherCache, otherHasIt ? with : without);
    };

    std::vector<ExtensionRow> rows = {
        // The cache's text: the identifier's 38 bytes in a row, before any zero byte.
        ExtensionRow("cache with the identifier").DefaultProfile(with).Expect(kInstalled),
        ExtensionRow("cache with the identifier, Firefox 1.0")
            .Firefox("1.0")
            .DefaultProfile(with)
            .Expect(kInstalledOld),
        ExtensionRow("cache with the identifier, CR LF line ends")
            .DefaultProfile(ExtensionCache(true, "\r\n"))
            .Expect(kInstalled),
        ExtensionRow("cache without the identifier").DefaultProfile(without).Expect(kRegistered),
        ExtensionRow("the identifier as the last 38 bytes, no line end")
            .DefaultProfile(without + id)
            .Expect(kInstalled),
        ExtensionRow("the identifier inside a longer line")
            .DefaultProfile(without + "app-profile\tostrell" + id + "@quenlow\trel%x\t1\t\n")
            .Expect(kInstalled),
        ExtensionRow("the identifier right after a cut-off start of itself")
            .DefaultProfile(without + id.substr(0, 30) + id + "\n")
            .Expect(kInstalled),
        ExtensionRow("the identifier in upper-case hex")
            .DefaultProfile(without + "app-profile\t" + upper + "\trel%" + upper + "\t1\t\n")
            .Expect(kRegistered),
        ExtensionRow("the identifier without braces")
            .DefaultProfile(without + "app-profile\t" + id.substr(1, 36) + "\t1\t\n")
            .Expect(kRegistered),
        ExtensionRow("the identifier after a zero byte")
            .DefaultProfile(without + std::string(1, '\0') + with)
            .Expect(kRegistered),
        ExtensionRow("a zero byte after the identifier")
            .DefaultProfile(with + std::string(1, '\0') + without)
            .Expect(kInstalled),
        ExtensionRow("the identifier split over two lines")
            .DefaultProfile(without + id.substr(0, 19) + "\n" + id.substr(19) + "\n")
            .Expect(kRegistered),

        // Which profile: the first of Profile0 to Profile19 with a non-zero Default, else
        // Profile0; its Path always joined to BrowserDataDir.
        both(ExtensionRow("the default in Profile3, Profile0 without Default")
                 .ProfileList(ProfileListOf(
                     {Section(0, kOtherPath, false), Section(3, kDefaultPath, true)})),
             true, false)
            .Expect(kInstalled),
        both(ExtensionRow("the identifier only in a profile that is not the default")
                 .ProfileList(ProfileListOf(
                     {Section(0, kDefaultPath, true), Section(1, kOtherPath, false)})),
             false, true)
            .Expect(kRegistered),
        both(ExtensionRow("the only Default=1 in Profile20: Profile0's Path is used")
                 .ProfileList(ProfileListOf(
                     {Section(0, kDefaultPath, false), Section(20, kOtherPath, true)})),
             true, false)
            .Expect(kInstalled),
        both(ExtensionRow("Default=1 in Profile1 and Profile4: Profile1 wins")
                 .ProfileList(
                     ProfileListOf({Section(0, kOtherPath, false), Section(1, kDefaultPath, true),
                                    Section(4, kOtherPath, true)})),
             true, false)
            .Expect(kInstalled),
        ExtensionRow("the default section has no Path: Profile0's is not tried")
            .ProfileList(ProfileListOf(
                {Section(0, kDefaultPath, false), "[Profile2]\nName=p\nIsRelative=1\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .Expect(kRegistered),
        ExtensionRow("no profiles.ini").File(kDefaultProfileCache, with).Expect(kRegistered),
        ExtensionRow("no Profile0 and no Default anywhere")
            .ProfileList(
                ProfileListOf({Section(1, kDefaultPath, false), Section(2, kDefaultPath, false)}))
            .File(kDefaultProfileCache, with)
            .Expect(kRegistered),
        ExtensionRow("a Path with spaces")
            .ProfileList(ProfileListOf({Section(0, "Profiles/k3x9p2qa my profile", true)}))
            .File("Profiles\\k3x9p2qa my profile\\extensions.cache", with)
            .Expect(kInstalled),
        ExtensionRow("a Path with backslashes")
            .ProfileList(ProfileListOf({Section(0, "Profiles\\k3x9p2qa.default", true)}))
            .File(kDefaultProfileCache, with)
            .Expect(kInstalled),
        ExtensionRow("an absolute Path with IsRelative=0 is still joined to BrowserDataDir")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=0\nPath=" +
                                        defaultFolder + "\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .Expect(kRegistered),

        // How the platform reads the file: blanks, quotes, words, signs and letter case.
        both(ExtensionRow("\"Default = 1\" with blanks around '='")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile2]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault = 1\n"})),
             true, false)
            .ExpectByProfileInt("Profile2", "Default", kInstalled, kRegistered),
        ExtensionRow("\"Path = ...  \" with blanks around '=' and after the value")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=1\nPath = " +
                                        std::string(kDefaultPath) + "  \nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .ExpectByProfileString("Profile0", "Path", kDefaultPath, kInstalled, kRegistered),
        ExtensionRow("a Path in double quotes")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=1\nPath=\"" +
                                        std::string(kDefaultPath) + "\"\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .ExpectByProfileString("Profile0", "Path", kDefaultPath, kInstalled, kRegistered),
        both(ExtensionRow("Default=\"1\" in double quotes")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile1]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault=\"1\"\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        both(ExtensionRow("Default=yes")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile1]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault=yes\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        both(ExtensionRow("Default=-1")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile1]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault=-1\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        both(ExtensionRow("section and key names in upper case")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[PROFILE1]\nNAME=p\nISRELATIVE=1\nPATH=" +
                                                 std::string(kDefaultPath) + "\nDEFAULT=1\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),

        // The cache file: there, not empty, below 256 KiB, and open to a reader that shares
        // reading only.
        ExtensionRow("no extensions.cache in the profile folder")
            .ProfileList(DefaultProfilesIni())
            .File("Profiles\\k3x9p2qa.default\\prefs.js", "user_pref(\"a\", 1);\n")
            .Expect(kRegistered),
        ExtensionRow("an empty extensions.cache").DefaultProfile("").Expect(kRegistered),
        ExtensionRow("262,143 bytes with the identifier as the last 38")
            .DefaultProfile(ExtensionCacheOfSize(262143 - id.size()) + id)
            .Expect(kInstalled),
        ExtensionRow("262,144 bytes with the identifier at the start: not read")
            .DefaultProfile(id + ExtensionCacheOfSize(262144 - id.size()))
            .Expect(kRegistered),
        ExtensionRow("the cache held open for writing, sharing nothing")
            .DefaultProfile(with)
            .Hold(GENERIC_WRITE, 0)
            .Expect(kRegistered),
        ExtensionRow("the cache held open for writing, sharing reading and writing")
            .DefaultProfile(with)
            .Hold(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),
        ExtensionRow("the cache held open for reading, sharing reading and writing")
            .DefaultProfile(with)
            .Hold(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),
        ExtensionRow("the cache held open for reading, sharing reading")
            .DefaultProfile(with)
            .Hold(GENERIC_READ, FILE_SHARE_READ)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),

        // The product key: a non-empty "id" in the machine hive answers alone; otherwise the
        // cache decides.
        ExtensionRow("product id REG_SZ \"1.0\", no Firefox files at all")
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0"))
            .Expect(kInstalled),
        ExtensionRow("product id REG_SZ \"1.0\", Firefox 1.0, cache without the identifier")
            .Firefox("1.0")
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0"))
            .DefaultProfile(without)
            .Expect(kInstalledOld),
        ExtensionRow("empty product id, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(""))
            .DefaultProfile(with)
            .Expect(kInstalled),
        ExtensionRow("empty product id, cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(""))
            .DefaultProfile(without)
            .Expect(kRegistered),
        ExtensionRow("product id REG_DWORD 1, no Firefox files")
            .Product(HKEY_LOCAL_MACHINE, Dword(1))
            .Expect(kInstalled),
        ExtensionRow("product id REG_DWORD 256 (first byte zero), cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Dword(256))
            .DefaultProfile(without)
            .Expect(kRegistered),
        ExtensionRow("product id REG_DWORD 256, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Dword(256))
            .DefaultProfile(with)
            .Expect(kInstalled),
        ExtensionRow("product id REG_SZ of 300 characters, cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(longId))
            .DefaultProfile(without)
            .Expect(kRegistered),
        ExtensionRow("product id REG_SZ of 300 characters, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(longId))
            .DefaultProfile(with)
            .Expect(kInstalled),
        ExtensionRow("product key in the user hive only, cache without the identifier")
            .Product(HKEY_CURRENT_USER, Sz("1.0"))
            .DefaultProfile(without)
            .Expect(kRegistered),

        // Without a registered Firefox the extension is not asked about.
        ExtensionRow("no Firefox: product key and a cache with the identifier")
            .Firefox(nullptr)
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0"))
            .DefaultProfile(with)
            .Expect(kNone, 1),
    };
    RunExtensionRows(report, module, firefoxFolder, rows);
    RunRepeatedCalls(report, module, firefoxFolder);
}

}  // namespace wine_tests
