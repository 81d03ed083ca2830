#include "firefox_files.h"

#include <shlobj.h>

#include <vector>

#include "files.h"
#include "registry.h"
#include "report.h"
#include "text.h"

namespace harness {

std::string ApplicationDataFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return {};
    }
    return folder;
}

std::string MozillaFolder() {
    std::string folder = ApplicationDataFolder();
    if (folder.empty()) return folder;
    if (folder.back() != '\\') folder += '\\';
    return folder + "Mozilla";
}

std::string FirefoxDataFolder() {
    const std::string mozilla = MozillaFolder();
    return mozilla.empty() ? mozilla : mozilla + "\\Firefox";
}

std::string DefaultProfilesIni() {
    return "[General]\n"
           "StartWithLastProfile=1\n"
           "\n"
           "[Profile0]\n"
           "Name=default\n"
           "IsRelative=1\n"
           "Path=Profiles/k3x9p2qa.default\n"
           "Default=1\n";
}

std::string ExtensionCache(bool withOstrell, const char* lineEnd) {
    const auto line = [lineEnd](const char* location, const std::string& id,
                                const std::string& where) {
        return std::string(location) + "\t" + id + "\t" + where + "\t1183650022000\t" + lineEnd;
    };
    const std::string global = "abs%C:\\Program Files\\Mozilla Firefox\\extensions\\";
    const std::string theme = "{972ce4c6-7e08-4474-a285-3208198ce6fd}";
    const std::string talkback = "talkback@mozilla.org";
    const std::string other = "{d10d0bf8-f5b5-c8b4-a8b2-2b9879e08c5d}";
    std::string text =
        line("app-global", theme, global + theme) + line("app-global", talkback, global + talkback);
    if (withOstrell) text += line("app-profile", kExtensionId, std::string("rel%") + kExtensionId);
    return text + line("app-profile", other, "rel%" + other);
}

bool WriteDefaultProfile(const std::string& cache, std::string* error) {
    const std::string firefox = FirefoxDataFolder();
    if (firefox.empty()) {
        *error = "the shell has no application-data folder";
        return false;
    }
    return WriteWholeFile(firefox + "\\profiles.ini", DefaultProfilesIni(), error) &&
           WriteWholeFile(firefox + "\\" + kDefaultProfileCache, cache, error);
}

bool ClearFirefoxFiles(std::string* error) {
    const std::string mozilla = MozillaFolder();
    if (mozilla.empty()) {
        *error = "the shell has no application-data folder";
        return false;
    }
    if (!DeleteTree(mozilla + "\\Firefox", error)) return false;
    // Another Mozilla program's folder would keep it; only an empty one goes.
    RemoveDirectoryA(mozilla.c_str());
    return true;
}

std::string ExtensionCacheOfSize(size_t size) {
    const std::string lines = ExtensionCache(false);
    std::string text;
    while (text.size() < size) text += lines;
    text.resize(size);
    return text;
}

bool ClearBrowserState(std::string* error) {
    return ClearFirefox(error) && ClearProduct(error) && ClearFirefoxFiles(error);
}

}  // namespace harness
