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

constexpr ManyProfiles kMany = {100, 1000};

// Firefox 140, kMany.Ini(), an extensions.json in the old default's folder and in every
// installation's default profile, naming the extension in the last one's alone.
bool MakeManyProfiles(std::string* error) {
    const std::string folder = FirefoxDataFolder();
    if (!ClearBrowserState(error) || !MakeMachineFirefox(kTodaysFirefox, error) ||
        !WriteWholeFile(folder + "\\profiles.ini", kMany.Ini(), error) ||
        !WriteWholeFile(folder + "\\" + kDefaultProfileFolder + "\\extensions.json",
                        ExtensionList(false), error)) {
        return false;
    }
    for (int installation = 0; installation < kMany.installations; ++installation) {
        if (!WriteWholeFile(folder + "\\" + kMany.DefaultFolder(installation) + "\\extensions.json",
                            ExtensionList(installation == kMany.installations - 1), error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void RunManyProfiles(Report& report, const Module& module) {
    AskRow(report,
           Format("%d installations and %d profiles, the extension in the last installation's",
                  kMany.installations, kMany.profiles),
           module, MakeManyProfiles, ClearBrowserState, kInstalled, 0);
}

}  // namespace wine_tests
