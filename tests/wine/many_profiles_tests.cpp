// ostrell_wine_tests many-profiles: a profiles.ini of 100 installations and 1,000 profiles, as a
// machine shared by many users of one account, or a profile manager's, may have. Every tenth
// profile is an installation's default, the last installation's the last profile, and only its
// extensions.json names the extension: the module goes through all of them to find it. Its time
// is bounded by the test's time limit alone (tests/wine/CMakeLists.txt).
#include <windows.h>

#include <string>

#include "wine_tests.h"

namespace wine_tests {

namespace {

constexpr int kInstallations = 100;
constexpr int kProfiles = 1000;

// Profile `index`'s descriptor: Profiles/<salt>.profile<index>, its salt made from the index.
std::string Descriptor(int index) {
    return Format("Profiles/%08x.profile%d", static_cast<unsigned>(index) * 2654435761u, index);
}

// Installation `installation`'s default profile: every tenth, the last installation's the last.
int DefaultOf(int installation) { return installation * (kProfiles / kInstallations) + 9; }

// The installations' sections, then Profile0 (the old default, Default=1) and the others, then
// [General], as Firefox writes them.
std::string ManyProfilesIni() {
    std::string text;
    for (int installation = 0; installation < kInstallations; ++installation) {
        text += InstallSection(Format("%016llX", 0x308046B0AF4A0000ull + installation),
                               Descriptor(DefaultOf(installation))) +
                "\n";
    }
    text += ProfileSection(0, "default", kDefaultProfile, "1", true) + "\n";
    for (int index = 1; index < kProfiles; ++index) {
        text += ProfileSection(index, Format("profile%d", index), Descriptor(index)) + "\n";
    }
    return text + "[General]\nStartWithLastProfile=1\nVersion=2\n";
}

// Firefox 140, ManyProfilesIni(), an extensions.json in the old default's folder and in every
// installation's default profile, naming the extension in the last one's alone.
bool MakeManyProfiles(std::string* error) {
    const std::string folder = FirefoxDataFolder();
    if (!ClearBrowserState(error) || !MakeMachineFirefox(kTodaysFirefox, error) ||
        !WriteWholeFile(folder + "\\profiles.ini", ManyProfilesIni(), error) ||
        !WriteWholeFile(folder + "\\" + kDefaultProfileFolder + "\\extensions.json",
                        ExtensionList(false), error)) {
        return false;
    }
    for (int installation = 0; installation < kInstallations; ++installation) {
        std::string path = folder + "\\" + Descriptor(DefaultOf(installation)) + "/extensions.json";
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        if (!WriteWholeFile(path, ExtensionList(installation == kInstallations - 1), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void RunManyProfiles(Report& report, const Module& module) {
    AskRow(report,
           Format("%d installations and %d profiles, the extension in the last installation's",
                  kInstallations, kProfiles),
           module, MakeManyProfiles, ClearBrowserState, kInstalled, 0);
}

}  // namespace wine_tests
