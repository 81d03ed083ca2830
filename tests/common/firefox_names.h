// The names on the Firefox machines that the tests and the benches make: Firefox's version
// today, its profiles' folders and its installation's hash. Plain C++, for the host's benches
// too (firefox_files.h writes the files under these names under Wine).
#pragma once

namespace harness {

// The Firefox of today's typical machine (MakeTodaysMachine), in the machine hive.
constexpr char kTodaysFirefox[] = "140.0";

// The one profile of DefaultProfilesIni(), the default: by its descriptor (its Path in
// profiles.ini), by its folder below FirefoxDataFolder(), and its extensions.cache there.
constexpr char kDefaultProfile[] = "Profiles/k3x9p2qa.default";
constexpr char kDefaultProfileFolder[] = "Profiles\\k3x9p2qa.default";
constexpr char kDefaultProfileCache[] = "Profiles\\k3x9p2qa.default\\extensions.cache";

// The hash Firefox gives its installation in "C:\Program Files\Mozilla Firefox".
constexpr char kInstallHash[] = "308046B0AF4A39CB";
// The profile Firefox 67 and later made for that installation, by its descriptor and by its
// folder below FirefoxDataFolder(); and its extensions.json there.
constexpr char kReleaseProfile[] = "Profiles/m4r8t1vz.default-release";
constexpr char kReleaseProfileFolder[] = "Profiles\\m4r8t1vz.default-release";
constexpr char kReleaseProfileList[] = "Profiles\\m4r8t1vz.default-release\\extensions.json";

// Firefox from the Microsoft Store: its package family, and its own profiles' folder below the
// user's local application-data folder (the folder the package's Firefox calls BrowserDataDir).
constexpr char kStoreFamily[] = "Mozilla.Firefox_n80bbvh6b1yt2";
constexpr char kStoreDataFolderInPackage[] = "LocalCache\\Roaming\\Mozilla\\Firefox";

}  // namespace harness
