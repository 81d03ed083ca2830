/*
 * Builds complete browser states, registry and profile files together, for programs that need a
 * known machine. Each function clears the earlier state before it writes and stops at the first
 * step that fails, with the reason in error; what was written until then stays.
 */
#include "machines.h"

#include "firefox_files.h"
#include "files.h"
#include "registry.h"
#include "report.h"

namespace harness {

bool MakeTypicalMachine(std::string* error) {
    return ClearBrowserState(error) && MakeMachineFirefox("2.0", error) &&
           WriteDefaultProfile(ExtensionCache(false), error);
}

bool MakeEveryProbeMachine(const std::string& cache, std::string* error) {
    if (!ClearBrowserState(error) ||
        !SetStringValue(HKEY_CURRENT_USER, kFirefoxKey, kFirefoxValue, "2.0", error) ||
        !SetProductId(HKEY_LOCAL_MACHINE, "", error)) {
        return false;
    }
    std::string profiles = "[General]\nStartWithLastProfile=1\n";
    // Sections 0 to 18 share the path Profiles/other; only the last, Profile19, has Default=1 and
    // the real folder, so a search in file order for the default passes nineteen others first.
    for (int index = 0; index < 20; ++index) {
        profiles += Format("\n[Profile%d]\nName=profile%d\nIsRelative=1\nPath=Profiles/%s\n%s",
                           index, index, index == 19 ? "k3x9p2qa.default" : "other",
                           index == 19 ? "Default=1\n" : "");
    }
    const std::string folder = FirefoxDataFolder();
    return WriteWholeFile(folder + "\\profiles.ini", profiles, error) &&
           WriteWholeFile(folder + "\\" + kDefaultProfileCache, cache, error);
}

bool MakeTodaysMachine(const std::string& list, OldProfile old, std::string* error) {
    // Checked before anything is cleared, so an empty list leaves the machine as it was.
    if (list.empty()) {
        *error = "no extensions.json for the installation's profile (it could not be made)";
        return false;
    }
    const std::string folder = FirefoxDataFolder();
    const std::string oldProfile = folder + "\\" + kDefaultProfileFolder;
    return ClearBrowserState(error) && MakeMachineFirefox(kTodaysFirefox, error) &&
           WriteWholeFile(folder + "\\profiles.ini", UpgradedProfilesIni(), error) &&
           (old == OldProfile::kEmpty
                ? MakeFolders(oldProfile, error)
                : WriteWholeFile(oldProfile + "\\extensions.json", ExtensionList(false), error)) &&
           WriteWholeFile(folder + "\\" + kReleaseProfileList, list, error);
}

}  // namespace harness
