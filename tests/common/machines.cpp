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
    for (int index = 0; index < 20; ++index) {
        profiles += Format("\n[Profile%d]\nName=profile%d\nIsRelative=1\nPath=Profiles/%s\n%s",
                           index, index, index == 19 ? "k3x9p2qa.default" : "other",
                           index == 19 ? "Default=1\n" : "");
    }
    const std::string folder = FirefoxDataFolder();
    return WriteWholeFile(folder + "\\profiles.ini", profiles, error) &&
           WriteWholeFile(folder + "\\" + kDefaultProfileCache, cache, error);
}

bool MakeTodaysMachine(size_t listSize, std::string* error) {
    const std::string list = ExtensionListOfSize(listSize, kNoId);
    if (list.empty()) {
        *error = Format("no extensions.json of %lu bytes can be made",
                        static_cast<unsigned long>(listSize));
        return false;
    }
    const std::string folder = FirefoxDataFolder();
    return ClearBrowserState(error) && MakeMachineFirefox("140.0", error) &&
           WriteWholeFile(folder + "\\profiles.ini", UpgradedProfilesIni(), error) &&
           WriteWholeFile(folder + "\\Profiles\\k3x9p2qa.default\\extensions.json",
                          ExtensionList(false), error) &&
           WriteWholeFile(folder + "\\" + kReleaseProfileList, list, error);
}

}  // namespace harness
