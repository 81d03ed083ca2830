// ostrell_wine_tests profile-names: profiles whose folders are named in Latin letters with
// accents, in Cyrillic and in Japanese, as Firefox writes their Path and its installations'
// Default into profiles.ini, in UTF-8: relative to BrowserDataDir and as full paths elsewhere on
// drive C:, as an installation's default profile and as the Default=1 one, the extension listed
// in the profile's extensions.json. The folders are made through the wide calls, with the names'
// own characters. The same rows run under two ANSI code pages, each a run of the program: 1252
// (Wine's under C.UTF-8) and 932 (under ja_JP.UTF-8), which the command line names and the
// program checks it has. Beside them: a profiles.ini written in the code page itself, a Path
// whose bytes are not UTF-8, and a trailing backslash on one side of an installation's match.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

// A profile Firefox made for a name the user gave it: the name, its folder ("<salt>.<name>",
// below BrowserDataDir's Profiles), and a folder of the user's choice on C: where the rows put
// it with a full path. UTF-8, as profiles.ini holds them.
struct ProfileName {
    const char* name;
    const char* folder;
    const char* elsewhere;
};
constexpr ProfileName kNames[] = {
    {"Perfil José", "q8w3e5rt.Perfil José", "C:\\Profil Bär"},
    {"Arbeit Ä", "h2j4k6l8.Arbeit Ä", "C:\\Profil Bär"},
    {"Профиль", "z1x3c5v7.Профиль", "C:\\Профили"},
    {"プロファイル", "m9n8b7v6.プロファイル", "C:\\プロファイル集"},
};
// Where the rows put profiles outside BrowserDataDir, removed before and after every row.
constexpr const char* kElsewhere[] = {"C:\\Profil Bär", "C:\\Профили", "C:\\プロファイル集",
                                      "C:\\Profile"};

// The code pages the program is run under, and what the Unix side gives each.
struct CodePageRun {
    UINT codePage;
    const char* locale;   // LC_ALL of the run
    const char* missing;  // what to do when Wine gave another one
};
constexpr CodePageRun kRuns[] = {
    {1252, "C.UTF-8", "run it with LC_ALL=C.UTF-8"},
    {932, "ja_JP.UTF-8",
     "Wine falls back to 1252 when the Unix locale ja_JP.UTF-8 is not generated: "
     "./ostrell install-deps generates it (as root: uncomment \"ja_JP.UTF-8 UTF-8\" in "
     "/etc/locale.gen and run locale-gen)"},
};

struct NameRow {
    NameRow(std::string rowName, std::string profileList, std::string profileFolder)
        : name(std::move(rowName)),
          profiles(std::move(profileList)),
          folder(std::move(profileFolder)) {}

    std::string name;
    std::string profiles;  // profiles.ini's bytes
    std::string folder;    // UTF-8: the profile's folder, a full path or one below BrowserDataDir
    bool listed = true;    // its extensions.json names the extension
    CompatibilityFlags flags = kInstalled;
    std::string broken;  // why the row could not be made as it means to be
};

// The wide form of a row's folder: a full path as it is, else below BrowserDataDir.
std::wstring FolderOnDisk(const std::wstring& firefoxFolder, const std::string& folder) {
    std::wstring wide = Widen(folder, CP_UTF8);
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    return wide.size() > 2 && wide[1] == L':' ? wide : firefoxFolder + L"\\" + wide;
}

bool ClearNamesState(std::string* error) {
    for (const char* folder : kElsewhere) {
        if (!DeleteTree(Widen(folder, CP_UTF8), error)) return false;
    }
    return ClearBrowserState(error);
}

bool MakeNamesState(const NameRow& row, const std::wstring& firefoxFolder, std::string* error) {
    if (!row.broken.empty()) {
        *error = row.broken;
        return false;
    }
    return ClearNamesState(error) && MakeMachineFirefox(kTodaysFirefox, error) &&
           WriteWholeFile(firefoxFolder + L"\\profiles.ini", row.profiles, error) &&
           WriteWholeFile(FolderOnDisk(firefoxFolder, row.folder) + L"\\extensions.json",
                          ExtensionList(row.listed), error);
}

// profiles.ini with the profile `name` at `path` (IsRelative `isRelative`) the default of the
// installation, by `descriptor`, beside the old default of an upgraded Firefox.
std::string AsInstallationDefault(const std::string& name, const std::string& path,
                                  const std::string& isRelative, const std::string& descriptor) {
    return ModernProfilesIni({InstallSection(kInstallHash, descriptor),
                              ProfileSection(0, name, path, isRelative),
                              ProfileSection(1, "default", kDefaultProfile, "1", true)});
}

// profiles.ini with the profile `name` at `path` the Default=1 one, beside the installation's.
std::string AsOldDefault(const std::string& name, const std::string& path,
                         const std::string& isRelative) {
    return ModernProfilesIni({InstallSection(kInstallHash, kReleaseProfile),
                              ProfileSection(0, "default-release", kReleaseProfile),
                              ProfileSection(1, name, path, isRelative, true)});
}

// The four rows of a name: relative and full, the installation's default and the Default=1 one.
void AddNameRows(const ProfileName& profile, std::vector<NameRow>* rows) {
    const std::string name = profile.name;
    const std::string relative = std::string("Profiles/") + profile.folder;
    const std::string full = std::string(profile.elsewhere) + "\\" + profile.folder;
    rows->push_back({"\"" + name + "\" the installation's default, relative",
                     AsInstallationDefault(name, relative, "1", relative), relative});
    rows->push_back({"\"" + name + "\" the installation's default, full path " + full,
                     AsInstallationDefault(name, full, "0", full), full});
    rows->push_back({"\"" + name + "\" the Default=1 profile, relative",
                     AsOldDefault(name, relative, "1"), relative});
    rows->push_back({"\"" + name + "\" the Default=1 profile, full path " + full,
                     AsOldDefault(name, full, "0"), full});
}

// A name this code page spells, its folder and its bytes in the code page: "Büro" in 1252,
// "仕事" in 932.
struct SpeltName {
    const char* name;
    const char* folder;
};
SpeltName NameOfCodePage(UINT codePage) {
    return codePage == 932 ? SpeltName{"仕事", "b3n5m7k9.仕事"}
                           : SpeltName{"Büro", "b3n5m7k9.Büro"};
}

// Rows whose profiles.ini is not all UTF-8 and rows of an installation's match with a trailing
// backslash on one side.
void AddControlRows(UINT codePage, std::vector<NameRow>* rows) {
    // Written in the code page: its bytes are no UTF-8, and name the folder in the code page.
    const SpeltName spelt = NameOfCodePage(codePage);
    const std::string name = InCodePage(Widen(spelt.name, CP_UTF8), codePage);
    const std::string folder = InCodePage(Widen(spelt.folder, CP_UTF8), codePage);
    const std::string relative = "Profiles/" + folder;
    const std::string full = "C:\\Profile\\" + folder;
    const std::string inCodePage = Format(" (profiles.ini in code page %u)", codePage);
    NameRow written = {
        "\"" + std::string(spelt.name) + "\" the installation's default, relative" + inCodePage,
        AsInstallationDefault(name, relative, "1", relative),
        std::string("Profiles/") + spelt.folder};
    NameRow writtenOld = {
        "\"" + std::string(spelt.name) + "\" the Default=1 profile, full path" + inCodePage,
        AsOldDefault(name, full, "0"), std::string("C:\\Profile\\") + spelt.folder};
    if (folder.empty() || !Widen(folder, CP_UTF8).empty()) {
        written.broken = writtenOld.broken = "the name's bytes in this code page are no test";
    }
    rows->push_back(written);
    rows->push_back(writtenOld);

    // UTF-8 ("é") and then a byte that no UTF-8 has there: the whole value in the code page,
    // "JosÃ© ƒv" in 1252, "Josﾃｩ プ" in 932.
    const std::string mixed = "k7j5h3g1.Jos\xC3\xA9 \x83\x76";
    const std::string mixedFolder = Utf8(Widen(mixed, codePage));
    NameRow notUtf8 = {"a Path of UTF-8 with a byte that is not: " + mixedFolder + ", relative",
                       AsInstallationDefault("Jos", "Profiles/" + mixed, "1", "Profiles/" + mixed),
                       "Profiles/" + mixedFolder};
    if (mixedFolder.empty()) notUtf8.broken = "the code page has no characters for the Path";
    rows->push_back(notUtf8);

    // The installation's Default and the profile's full Path, one with a closing backslash; in
    // letters of every code page, so that the backslash alone is what the row changes.
    const std::string work = "C:\\Profile\\w7n2c5hd.work";
    rows->push_back({"a full path, the installation's Default with a closing backslash",
                     AsInstallationDefault("work", work, "0", work + "\\"), work});
    rows->push_back({"a full path, the profile's Path with a closing backslash",
                     AsInstallationDefault("work", work + "\\", "0", work), work});

    // The folder found, its extensions.json without the extension: the flag comes from the file.
    const ProfileName& jose = kNames[0];
    const std::string joseRelative = std::string("Profiles/") + jose.folder;
    NameRow without = {"\"Perfil José\" the installation's default, its list without it",
                       AsInstallationDefault(jose.name, joseRelative, "1", joseRelative),
                       joseRelative};
    without.listed = false;
    without.flags = kRegistered;
    rows->push_back(without);
}

}  // namespace

void RunProfileNames(Report& report, const Module& module, const std::string& codePageArgument) {
    report.NextRow();
    const CodePageRun* run = nullptr;
    for (const CodePageRun& known : kRuns) {
        if (codePageArgument == Format("%u", known.codePage)) run = &known;
    }
    if (run == nullptr) {
        report.Fail("precondition", "the code page is 1252 or 932, not " + codePageArgument);
        return;
    }
    if (GetACP() != run->codePage) {
        report.Fail("precondition",
                    Format("this process's ANSI code page is %u, not %u (LC_ALL=%s): %s", GetACP(),
                           run->codePage, run->locale, run->missing));
        return;
    }
    const std::string firefoxFolder = FirefoxDataFolder();
    if (!InProcessVersionIsSupported(report) || firefoxFolder.empty() || Exists(MozillaFolder())) {
        report.Fail("precondition",
                    "a fresh prefix of a supported Windows with an "
                    "application-data folder and no Mozilla folder");
        return;
    }
    report.Pass(Format("precondition: code page %u, a fresh prefix", run->codePage));
    for (const ProfileName& profile : kNames) {
        const bool spelt = !InCodePage(Widen(profile.name, CP_UTF8), CP_ACP).empty();
        report.Note(Format("code page %u %s \"%s\"", run->codePage,
                           spelt ? "spells" : "can't spell", profile.name));
    }

    std::vector<NameRow> rows;
    for (const ProfileName& profile : kNames) AddNameRows(profile, &rows);
    AddControlRows(run->codePage, &rows);
    const std::wstring firefox = Widen(firefoxFolder, CP_ACP);
    for (const NameRow& row : rows) {
        const auto make = [&](std::string* error) { return MakeNamesState(row, firefox, error); };
        AskRow(report, row.name, module, make, ClearNamesState, row.flags, 0);
    }
}

}  // namespace wine_tests
