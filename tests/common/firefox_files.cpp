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

std::string LocalApplicationDataFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(
            SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return {};
    }
    return folder;
}

std::string StorePackageFolder() {
    std::string folder = LocalApplicationDataFolder();
    if (folder.empty()) return folder;
    if (folder.back() != '\\') folder += '\\';
    return folder + "Packages\\" + kStoreFamily;
}

std::string StoreFirefoxDataFolder() {
    const std::string package = StorePackageFolder();
    return package.empty() ? package : package + "\\" + kStoreDataFolderInPackage;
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

std::string ProfilesElsewhereFolder() {
    const std::string mozilla = MozillaFolder();
    return mozilla.empty() ? mozilla : mozilla + "\\Firefox profiles";
}

bool ClearFirefoxFiles(std::string* error) {
    const std::string mozilla = MozillaFolder();
    if (mozilla.empty()) {
        *error = "the shell has no application-data folder";
        return false;
    }
    if (!DeleteTree(mozilla + "\\Firefox", error) ||
        !DeleteTree(ProfilesElsewhereFolder(), error)) {
        return false;
    }
    // Another Mozilla program's folder would keep it; only an empty one goes.
    RemoveDirectoryA(mozilla.c_str());
    const std::string package = StorePackageFolder();
    if (package.empty()) {
        *error = "the shell has no local application-data folder";
        return false;
    }
    return DeleteTree(package, error);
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

std::string InstallSection(const std::string& hash, const std::string& defaultProfile) {
    return "[Install" + hash + "]\nDefault=" + defaultProfile + "\nLocked=1\n";
}

std::string ProfileSection(int index, const std::string& name, const std::string& path,
                           const std::string& isRelative, bool isDefault) {
    return Format("[Profile%d]\nName=%s\nIsRelative=%s\nPath=%s\n%s", index, name.c_str(),
                  isRelative.c_str(), path.c_str(), isDefault ? "Default=1\n" : "");
}

std::string ModernProfilesIni(std::initializer_list<std::string> sections) {
    std::string text;
    for (const std::string& section : sections) text += section + "\n";
    return text + "[General]\nStartWithLastProfile=1\nVersion=2\n";
}

std::string UpgradedProfilesIni() {
    return ModernProfilesIni({InstallSection(kInstallHash, kReleaseProfile),
                              ProfileSection(0, "default-release", kReleaseProfile),
                              ProfileSection(1, "default", kDefaultProfile, "1", true)});
}

std::string ManyProfiles::Descriptor(int index) const {
    return Format("Profiles/%08x.profile%d", static_cast<unsigned>(index) * 2654435761u, index);
}

int ManyProfiles::DefaultOf(int installation) const {
    return installation * (profiles / installations) + profiles / installations - 1;
}

std::string ManyProfiles::DefaultFolder(int installation) const {
    std::string folder = Descriptor(DefaultOf(installation));
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return folder;
}

std::string ManyProfiles::Ini() const {
    std::string text;
    for (int installation = 0; installation < installations; ++installation) {
        text += InstallSection(Format("%016llX", 0x308046B0AF4A0000ull + installation),
                               Descriptor(DefaultOf(installation))) +
                "\n";
    }
    text += ProfileSection(0, "default", kDefaultProfile, "1", true) + "\n";
    for (int index = 1; index < profiles; ++index) {
        text += ProfileSection(index, Format("profile%d", index), Descriptor(index)) + "\n";
    }
    return text + "[General]\nStartWithLastProfile=1\nVersion=2\n";
}

namespace {

// One entry of extensions.json's "addons", with the fields Firefox 128 writes, in its order.
// `path` and `rootURI` are JSON text (backslashes doubled) or "null".
struct Addon {
    std::string id;
    std::string name;
    std::string description;
    std::string version = "1.0";
    std::string type = "extension";
    std::string location = "app-profile";
    std::string path = "null";
    std::string rootUri = "null";
    bool active = true;
    bool builtIn = false;  // the add-ons Firefox brings: hidden, signed as privileged
};

std::string Quoted(const std::string& text) { return text == "null" ? text : '"' + text + '"'; }

// A number of the identifier's own, for its syncGUID.
unsigned IdHash(const std::string& id) {
    unsigned hash = 2166136261u;
    for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

std::string AddonEntry(const Addon& addon) {
    const char* yes = "true";
    const char* no = "false";
    return Format(
        "{\"id\":\"%s\",\"syncGUID\":\"{b6a1f0c2-5d3e-4f7a-9c8b-%012x}\",\"version\":\"%s\","
        "\"type\":\"%s\",\"loader\":null,\"updateURL\":null,\"installOrigins\":null,"
        "\"manifestVersion\":2,\"optionsURL\":null,\"optionsType\":null,"
        "\"optionsBrowserStyle\":true,\"aboutURL\":null,\"defaultLocale\":{\"name\":\"%s\","
        "\"description\":\"%s\",\"creator\":null,\"developers\":null,\"translators\":null,"
        "\"contributors\":null},\"visible\":true,\"active\":%s,\"userDisabled\":%s,"
        "\"appDisabled\":false,\"embedderDisabled\":false,\"installDate\":1718201422000,"
        "\"updateDate\":1731583035000,\"applyBackgroundUpdates\":1,\"path\":%s,"
        "\"skinnable\":false,\"sourceURI\":null,\"releaseNotesURI\":null,\"softDisabled\":false,"
        "\"foreignInstall\":false,\"strictCompatibility\":true,\"locales\":[],"
        "\"targetApplications\":[{\"id\":\"toolkit@mozilla.org\",\"minVersion\":null,"
        "\"maxVersion\":null}],\"targetPlatforms\":[],\"signedState\":%s,\"signedDate\":null,"
        "\"seen\":true,\"dependencies\":[],\"incognito\":\"spanning\",\"userPermissions\":null,"
        "\"optionalPermissions\":null,\"requestedPermissions\":null,\"icons\":{},"
        "\"iconURL\":null,\"blocklistAttentionDismissed\":false,\"blocklistState\":0,"
        "\"blocklistURL\":null,\"startupData\":null,\"hidden\":%s,\"installTelemetryInfo\":null,"
        "\"recommendationState\":null,\"rootURI\":%s,\"location\":\"%s\"}",
        addon.id.c_str(), IdHash(addon.id), addon.version.c_str(), addon.type.c_str(),
        addon.name.c_str(), addon.description.c_str(), addon.active ? yes : no,
        addon.active ? no : yes, Quoted(addon.path).c_str(), addon.builtIn ? "3" : "2",
        addon.builtIn ? yes : no, Quoted(addon.rootUri).c_str(), addon.location.c_str());
}

// Add-ons Firefox 128 brings with it, as its extensions.json lists them.
std::vector<Addon> FirefoxAddons() {
    const auto builtIn = [](const char* id, const char* name, const char* type,
                            const char* location) {
        Addon addon;
        addon.id = id;
        addon.name = name;
        addon.type = type;
        addon.location = location;
        addon.builtIn = true;
        addon.rootUri = std::string("resource://builtin-addons/") + name + "/";
        return addon;
    };
    return {
        builtIn("formautofill@mozilla.org", "Form Autofill", "extension", "app-system-defaults"),
        builtIn("pictureinpicture@mozilla.org", "Picture-In-Picture", "extension",
                "app-system-defaults"),
        builtIn("webcompat@mozilla.org", "Web Compatibility Interventions", "extension",
                "app-system-defaults"),
        builtIn("default-theme@mozilla.org", "System theme \u2014 auto", "theme", "app-builtin"),
        builtIn("ddg@search.mozilla.org", "DuckDuckGo", "extension", "app-builtin")};
}

Addon OstrellAddon(bool active) {
    const std::string id = kExtensionId;
    Addon addon;
    addon.id = id;
    addon.name = "Ostrell";
    addon.description = "Ostrell for Firefox";
    addon.version = "3.2.0";
    addon.active = active;
    addon.path =
        "C:\\\\Users\\\\ana\\\\AppData\\\\Roaming\\\\Mozilla\\\\Firefox\\\\Profiles\\\\"
        "m4r8t1vz.default-release\\\\extensions\\\\" +
        id + ".xpi";
    addon.rootUri =
        "jar:file:///C:/Users/ana/AppData/Roaming/Mozilla/Firefox/Profiles/"
        "m4r8t1vz.default-release/extensions/" +
        id + ".xpi!/";
    return addon;
}

constexpr char kListStart[] = "{\"schemaVersion\":36,\"addons\":[";
constexpr char kListEnd[] = "]}";

// Another user's add-on, number `n`, with a description of `padding` bytes.
Addon OtherAddon(unsigned n, size_t padding) {
    Addon addon;
    addon.id = Format("{%08x-7c2d-4e1b-a3f6-%012x}", n * 2246822519u, n);
    addon.name = Format("Add-on %06u", n);
    const std::string words = "Keeps tabs, notes and colours the way you like them. ";
    while (addon.description.size() < padding) addon.description += words;
    addon.description.resize(padding);
    return addon;
}

// Exactly `size` bytes of ",{entry}" for other add-ons, the last one's description making up
// the size; empty when `size` is 0 or too small for one entry.
std::string OtherAddons(size_t size, unsigned* next) {
    std::string text;
    // Every entry without a description has one length: the ids and names have one width.
    const size_t entry = AddonEntry(OtherAddon(0, 0)).size() + 1;
    if (size < entry) return text;
    while (size - text.size() >= 2 * entry) text += "," + AddonEntry(OtherAddon((*next)++, 0));
    return text + "," + AddonEntry(OtherAddon((*next)++, size - text.size() - entry));
}

}  // namespace

std::string ExtensionList(bool withOstrell, bool ostrellActive) {
    std::string text = kListStart;
    bool first = true;
    for (const Addon& addon : FirefoxAddons()) {
        text += (first ? "" : ",") + AddonEntry(addon);
        first = false;
    }
    if (withOstrell) text += "," + AddonEntry(OstrellAddon(ostrellActive));
    return text + kListEnd;
}

std::string ExtensionListOfSize(size_t size, size_t idAt) {
    // The entry names the identifier once: no path, no rootURI.
    Addon ostrell = OstrellAddon(true);
    ostrell.path = ostrell.rootUri = "null";
    const std::string entry = "," + AddonEntry(ostrell);
    const size_t idInEntry = entry.find(kExtensionId);
    const std::string start = kListStart + AddonEntry(FirefoxAddons()[0]);
    const std::string end = kListEnd;
    if (idAt == kIdAtTheEnd) idAt = size - end.size() - (entry.size() - idInEntry);
    unsigned next = 1;
    std::string text = start;
    if (idAt != kNoId) {
        if (idAt > size || idAt < start.size() + idInEntry) return {};
        text += OtherAddons(idAt - idInEntry - start.size(), &next) + entry;
    }
    if (text.size() + end.size() > size) return {};
    text += OtherAddons(size - text.size() - end.size(), &next) + end;
    if (text.size() != size || (idAt != kNoId && text.find(kExtensionId) != idAt) ||
        text.find(kExtensionId) != text.rfind(kExtensionId)) {
        return {};
    }
    return text;
}

}  // namespace harness
