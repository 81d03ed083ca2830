// Every platform call the export makes, and every allocation, made to fail in turn, over machines
// that cover every row of the verdict table and each probe's main ways. Whatever fails, the export
// returns normally with a well-formed answer, the answer its failure rules give for that failure,
// and nothing it took is left behind.
#include "ostrellapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "calls_match.h"
#include "contract.h"
#include "expected_reads.h"
#include "registry_reads.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Call;
using standin::Function;
using standin::Hive;
using standin::Machine;
using standin::Wow64;

enum class System { Supported, TooOld, QueryRefused };
enum class Firefox { None, KeyWithoutValue, Recent, Old };
enum class ProductKey { None, Empty, Yes };
enum class Profile { NoList, Profile0, Profile19 };
enum class Cache { Missing, WithoutId, WithId, LargestWithoutId, LargestWithId };
// The texts the extension probe joins start with room for 255 characters; these lengths make
// each of them grow at a different append, so that an allocation fails there too.
enum class Texts {
    Short,
    LongSystemFolder,       // 250 characters: the shell's path grows
    FullAppDataFolder,      // 255 characters: the backslash after it grows the profile list path
    LongAppDataFolder,      // 239 characters: "\profiles.ini" and the profile folder's "\" grow
    LongProfilePath,        // a Path of 240 characters: the profile folder grows
    NearlyFullProfilePath,  // a Path of 225 characters: the cache path grows
};

// Today's profiles, in place of the old single profile: where the extension lies in them.
enum class Today {
    None,                 // profiles.ini as `profile` says, as before Firefox 67
    InstallationList,     // upgraded from 66: the installation's own profile's extensions.json
    InstallationPackage,  // the same profile's xpi
    InstallationNeither,  // the same profile without the extension
    InstallsIniList,      // a profiles.ini of the older form, installs.ini's installation
    FullPathList,         // the legacy default has IsRelative=0: its extensions.json
    LargeList,            // the installation's extensions.json of 200 KiB, it across a piece's end
};

constexpr Firefox kNo = Firefox::None;
constexpr Firefox kNoValue = Firefox::KeyWithoutValue;
constexpr Firefox kRecent = Firefox::Recent;
constexpr Firefox kOld = Firefox::Old;

// What one key holds in each place a browser registers: the machine hive's 32-bit view (a
// 32-bit Windows' only one), its 64-bit view, the user's hive.
struct Places {
    Firefox thirtyTwoBitView = kNo;
    Firefox sixtyFourBitView = kNo;
    Firefox userHive = kNo;
};

// A machine: its name, the answer when nothing fails, and what sets it apart from a supported
// 32-bit Windows without a browser or the product key, whose profiles.ini puts the default in
// Profile0 and whose extensions.cache names another extension. Each row names what it changes.
struct State {
    const char* name;
    CompatibilityFlags flags;  // the answer when nothing fails
    System system = System::Supported;
    Places firefox;  // Firefox's own key
    Places esr;      // Firefox ESR's key
    Wow64 wow64 = Wow64::No;
    bool process64 = false;  // the 64-bit module: its own view is the 64-bit one
    ProductKey product = ProductKey::None;
    Profile profile = Profile::Profile0;  // where profiles.ini puts the default
    Cache cache = Cache::WithoutId;       // the default profile's extensions.cache
    Texts texts = Texts::Short;
    Today today = Today::None;

    constexpr State(const char* name, CompatibilityFlags flags) : name(name), flags(flags) {}
    constexpr State On(System to) const { return With(&State::system, to); }
    constexpr State FirefoxIn(Places to) const { return With(&State::firefox, to); }
    constexpr State EsrIn(Places to) const { return With(&State::esr, to); }
    constexpr State Under(Wow64 to) const { return With(&State::wow64, to); }
    // The 64-bit module, in its own process on an x64 Windows.
    constexpr State SixtyFourBitModule() const {
        return Under(Wow64::Yes).With(&State::process64, true);
    }
    constexpr State WithProduct(ProductKey to) const { return With(&State::product, to); }
    constexpr State DefaultIn(Profile to) const { return With(&State::profile, to); }
    constexpr State WithCache(Cache to) const { return With(&State::cache, to); }
    constexpr State WithTexts(Texts to) const { return With(&State::texts, to); }
    // Today's profiles; the legacy default Profile0 has no extensions.cache then.
    constexpr State WithToday(Today to) const {
        return With(&State::today, to).WithCache(Cache::Missing);
    }

private:
    // Debian 12's clang-format and Debian 13's space a pointer to member differently.
    // clang-format off
    template <typename Field>
    constexpr State With(Field State::*field, Field to) const {
        // clang-format on
        State changed = *this;
        changed.*field = to;
        return changed;
    }
};

// clang-format off
constexpr State kStates[] = {
    // Every row of the verdict table.
    State("supported, no browser", 0x00).WithProduct(ProductKey::Yes).WithCache(Cache::WithId),
    State("supported, recent browser (the typical path)", 0x01).FirefoxIn({kRecent}),
    State("supported, recent browser, extension in the cache", 0x03).FirefoxIn({kRecent})
        .WithCache(Cache::WithId),
    State("supported, old browser", 0x11).FirefoxIn({kOld}),
    State("supported, old browser, extension by product key", 0x13).FirefoxIn({kOld})
        .WithProduct(ProductKey::Yes),
    State("unsupported, no browser", 0x08).On(System::TooOld).WithCache(Cache::WithId),
    State("unsupported, recent browser", 0x09).On(System::TooOld).FirefoxIn({kRecent}),
    State("unsupported, recent browser, extension by product key", 0x0B).On(System::TooOld)
        .FirefoxIn({kRecent}).WithProduct(ProductKey::Yes),
    State("unsupported, old browser", 0x19).On(System::TooOld).FirefoxIn({kOld}),
    State("unsupported, old browser, extension in the cache", 0x1B).On(System::TooOld)
        .FirefoxIn({kOld}).WithCache(Cache::WithId),
    State("version query refused, this user's old browser, extension in the cache", 0x1B)
        .On(System::QueryRefused).FirefoxIn({kNo, kNo, kOld}).WithCache(Cache::WithId),

    // The registration probe's ways.
    State("machine hive recent, user hive old", 0x03).FirefoxIn({kRecent, kNo, kOld})
        .WithCache(Cache::WithId),
    State("machine hive old, user hive recent", 0x13).FirefoxIn({kOld, kNo, kRecent})
        .WithProduct(ProductKey::Yes),
    State("machine key without its value, user hive old", 0x11).FirefoxIn({kNoValue, kNo, kOld}),
    State("user hive alone, recent", 0x01).FirefoxIn({kNo, kNo, kRecent}),

    // The extension probe's ways.
    State("product key and cache both name the extension", 0x03).FirefoxIn({kRecent})
        .WithProduct(ProductKey::Yes).WithCache(Cache::WithId),
    State("empty product key, the cache names the extension", 0x03).FirefoxIn({kRecent})
        .WithProduct(ProductKey::Empty).WithCache(Cache::WithId),
    State("empty product key, the cache does not", 0x01).FirefoxIn({kRecent})
        .WithProduct(ProductKey::Empty),
    State("no profiles.ini", 0x01).FirefoxIn({kRecent}).DefaultIn(Profile::NoList)
        .WithCache(Cache::WithId),
    State("default in Profile19, the cache names the extension", 0x03).FirefoxIn({kRecent})
        .DefaultIn(Profile::Profile19).WithCache(Cache::WithId),
    State("default in Profile19, the cache does not", 0x11).FirefoxIn({kOld})
        .DefaultIn(Profile::Profile19),
    State("no cache file", 0x01).FirefoxIn({kRecent}).WithCache(Cache::Missing),
    State("262,143-byte cache without the identifier", 0x01).FirefoxIn({kRecent})
        .WithCache(Cache::LargestWithoutId),
    State("262,143-byte cache ending in the identifier", 0x03).FirefoxIn({kRecent})
        .WithCache(Cache::LargestWithId),

    // The machine hive's 64-bit view, read under WoW64 when its own view has nothing.
    State("under WoW64, 64-bit view recent", 0x03).FirefoxIn({kNo, kRecent}).Under(Wow64::Yes)
        .WithCache(Cache::WithId),
    State("under WoW64, 64-bit view old, user hive recent", 0x13)
        .FirefoxIn({kNo, kOld, kRecent}).Under(Wow64::Yes).WithProduct(ProductKey::Yes),
    State("under WoW64, own view recent, 64-bit view old", 0x01).FirefoxIn({kRecent, kOld})
        .Under(Wow64::Yes),
    State("under WoW64, own view key without its value, 64-bit view old", 0x11)
        .FirefoxIn({kNoValue, kOld, kRecent}).Under(Wow64::Yes),
    State("under WoW64, 64-bit key without its value, user hive old", 0x13)
        .FirefoxIn({kNo, kNoValue, kOld}).Under(Wow64::Yes).WithCache(Cache::WithId),
    State("under WoW64, nothing registered", 0x00).Under(Wow64::Yes).WithProduct(ProductKey::Yes)
        .WithCache(Cache::WithId),
    State("IsWow64Process says FALSE, user hive old", 0x11).FirefoxIn({kNo, kRecent, kOld})
        .Under(Wow64::No),
    State("IsWow64Process fails, user hive recent", 0x01).FirefoxIn({kNo, kOld, kRecent})
        .Under(Wow64::Fails),
    State("no IsWow64Process, user hive recent", 0x03).FirefoxIn({kNo, kNo, kRecent})
        .Under(Wow64::Missing).WithCache(Cache::WithId),

    // The 64-bit module: the 32-bit view by KEY_WOW64_32KEY, then its own 64-bit view.
    State("64-bit process, 64-bit view recent", 0x03).FirefoxIn({kNo, kRecent})
        .SixtyFourBitModule().WithCache(Cache::WithId),
    State("64-bit process, 32-bit view old over 64-bit view recent", 0x13)
        .FirefoxIn({kOld, kRecent}).SixtyFourBitModule().WithProduct(ProductKey::Yes),
    State("64-bit process, neither view, user hive recent", 0x01).FirefoxIn({kNo, kNo, kRecent})
        .SixtyFourBitModule(),
    State("64-bit process, 32-bit key without its value, 64-bit view old", 0x11)
        .FirefoxIn({kNoValue, kOld, kRecent}).SixtyFourBitModule(),

    // Texts that outgrow their first allocation.
    State("a 250-character system folder", 0x03).FirefoxIn({kRecent}).WithCache(Cache::WithId)
        .WithTexts(Texts::LongSystemFolder),
    State("a 255-character application-data folder", 0x03).FirefoxIn({kRecent})
        .WithCache(Cache::WithId).WithTexts(Texts::FullAppDataFolder),
    State("a 239-character application-data folder", 0x03).FirefoxIn({kRecent})
        .WithCache(Cache::WithId).WithTexts(Texts::LongAppDataFolder),
    State("a 240-character profile Path", 0x03).FirefoxIn({kRecent}).WithCache(Cache::WithId)
        .WithTexts(Texts::LongProfilePath),
    State("a 225-character profile Path", 0x03).FirefoxIn({kRecent}).WithCache(Cache::WithId)
        .WithTexts(Texts::NearlyFullProfilePath),

    // Firefox ESR, under its own key alone or beside Firefox's.
    State("ESR in the machine hive, the cache names the extension", 0x03).EsrIn({kRecent})
        .WithCache(Cache::WithId),
    State("ESR in the user hive, old", 0x11).EsrIn({kNo, kNo, kOld}),
    State("under WoW64, Firefox's key without its value, ESR in the 64-bit view", 0x03)
        .FirefoxIn({kNoValue}).EsrIn({kNo, kRecent}).Under(Wow64::Yes)
        .WithProduct(ProductKey::Empty).WithCache(Cache::WithId),
    State("64-bit process, ESR in the 64-bit view and the user hive", 0x01)
        .EsrIn({kNo, kRecent, kOld}).SixtyFourBitModule(),
    State("Firefox old in the user hive over ESR in the machine hive", 0x11)
        .FirefoxIn({kNo, kNo, kOld}).EsrIn({kRecent}),
    State("unsupported, ESR in the user hive, the product key", 0x0B).On(System::TooOld)
        .EsrIn({kNo, kNo, kRecent}).WithProduct(ProductKey::Yes).WithCache(Cache::Missing),

    // Today's profiles.
    State("upgraded from 66, the installation's extensions.json", 0x03).FirefoxIn({kRecent})
        .WithToday(Today::InstallationList),
    State("upgraded from 66, the installation's xpi", 0x03).FirefoxIn({kRecent})
        .WithProduct(ProductKey::Empty).WithToday(Today::InstallationPackage),
    State("upgraded from 66, no extension", 0x01).FirefoxIn({kRecent})
        .WithToday(Today::InstallationNeither),
    State("installs.ini's installation, its extensions.json", 0x13).FirefoxIn({kOld})
        .WithToday(Today::InstallsIniList),
    State("a legacy default with a full path, its extensions.json", 0x03).EsrIn({kRecent})
        .WithToday(Today::FullPathList),
    State("a 200 KiB extensions.json, the identifier across a piece's end", 0x03)
        .FirefoxIn({kRecent}).SixtyFourBitModule().WithToday(Today::LargeList),
};
// clang-format on

using contract::kBrowserKey;
using contract::kProductKey;
using contract::kVersionValue;
constexpr const char* kId = contract::kExtensionId;
constexpr char kOtherId[] = "{972ce4c6-7e08-4474-a285-3208198ce6fd}";
constexpr std::size_t kLargestCache = 262143;

std::string CacheLine(const std::string& id) {
    return "app-profile\t" + id + "\trel%" + id + "\t1183650022000\t\n";
}

std::string CacheBytes(Cache cache) {
    switch (cache) {
    case Cache::WithoutId: return CacheLine(kOtherId);
    case Cache::WithId: return CacheLine(kOtherId) + CacheLine(kId);
    case Cache::LargestWithoutId:
    case Cache::LargestWithId: {
        // Other extensions' lines, then 38 last bytes: the identifier or another one.
        std::string bytes;
        while (bytes.size() < kLargestCache) bytes += CacheLine(kOtherId);
        bytes.resize(kLargestCache - 38);
        bytes += cache == Cache::LargestWithId ? kId : kOtherId;
        return bytes;
    }
    case Cache::Missing: break;
    }
    return "";
}

void AddBrowser(Machine& machine, Hive hive, Firefox firefox, const char* key = kBrowserKey) {
    if (firefox == Firefox::KeyWithoutValue) machine.Key(hive, key);
    if (firefox == Firefox::Recent) {
        machine.Value(hive, key, kVersionValue, standin::Text("2.0.0.4 (en-US)"));
    }
    if (firefox == Firefox::Old) {
        machine.Value(hive, key, kVersionValue, standin::Text("1.0.7"));
    }
}

void AddBrowser(Machine& machine, const Places& places, const char* key) {
    AddBrowser(machine, Hive::LocalMachine, places.thirtyTwoBitView, key);
    AddBrowser(machine, Hive::LocalMachine64, places.sixtyFourBitView, key);
    AddBrowser(machine, Hive::CurrentUser, places.userHive, key);
}

// The profiles of Today: the legacy default Profile0 without the extension, and the profile
// the extension lies in.
void AddTodaysProfiles(Machine& machine, const std::string& browserData, Today today) {
    const std::string other = std::string("{\"id\":\"") + kOtherId + "\",\"active\":true}";
    const std::string with = std::string("{\"id\":\"") + kId + "\",\"active\":true}";
    const std::string legacy =
        "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/old"
        "\r\nDefault=1\r\n\r\n";
    const std::string installation =
        "[Profile1]\r\nName=default-release\r\nIsRelative=1\r\nPath=Profiles/new\r\n\r\n";
    const std::string newFolder = browserData + "\\Profiles/new\\";
    std::string profiles =
        "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n\r\n"
        "[Install308046B0AF4A39CB]\r\nDefault=Profiles/new\r\nLocked=1\r\n\r\n" +
        legacy + installation;
    machine.File(browserData + "\\Profiles/old\\extensions.json", "{\"addons\":[" + other + "]}");
    switch (today) {
    case Today::InstallationList:
        machine.File(newFolder + "extensions.json", "{\"addons\":[" + other + "," + with + "]}");
        break;
    case Today::InstallationPackage: machine.File(newFolder + contract::kPackageFile, "PK"); break;
    case Today::InstallationNeither:
        machine.File(newFolder + "extensions.json", "{\"addons\":[" + other + "]}");
        break;
    case Today::InstallsIniList:
        profiles = "[General]\r\nStartWithLastProfile=1\r\n\r\n" + legacy + installation;
        machine.File(browserData + "\\installs.ini",
                     "[308046B0AF4A39CB]\r\nDefault=Profiles/new\r\n");
        machine.File(newFolder + "extensions.json", "{\"addons\":[" + with + "]}");
        break;
    case Today::FullPathList:
        profiles =
            "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n\r\n[Profile0]\r\n"
            "Name=mine\r\nIsRelative=0\r\nPath=D:\\Profiles\\mine\r\nDefault=1\r\n";
        machine.File("D:\\Profiles\\mine\\extensions.json", "{\"addons\":[" + with + "]}");
        break;
    case Today::LargeList: {
        std::string bytes;
        while (bytes.size() < 200 * 1024) bytes += other + ",";
        bytes.replace(3 * 0x10000 - 19, 38, kId);
        machine.File(newFolder + "extensions.json", bytes);
        break;
    }
    case Today::None: break;
    }
    machine.File(browserData + "\\profiles.ini", profiles);
}

// A folder of `length` characters on drive C.
std::string FolderOf(std::size_t length) { return "C:\\" + std::string(length - 3, 'f'); }

Machine MachineFor(const State& state) {
    Machine machine;
    if (state.texts == Texts::LongSystemFolder) machine.systemDirectory = FolderOf(250);
    if (state.texts == Texts::FullAppDataFolder) machine.appDataFolder = FolderOf(255);
    if (state.texts == Texts::LongAppDataFolder) machine.appDataFolder = FolderOf(239);
    std::string path = "Profiles/default";
    if (state.texts == Texts::LongProfilePath) path = "Profiles/" + std::string(231, 'p');
    if (state.texts == Texts::NearlyFullProfilePath) path = "Profiles/" + std::string(216, 'p');
    const std::string browserData = machine.appDataFolder + "\\Mozilla\\Firefox";

    machine.minor = state.system == System::TooOld ? 0 : 1;
    machine.servicePackMajor = 2;
    machine.versionQueryFails = state.system == System::QueryRefused;
    AddBrowser(machine, state.firefox, kBrowserKey);
    AddBrowser(machine, state.esr, contract::kBrowserEsrKey);
    machine.wow64 = state.wow64;
    machine.process64 = state.process64;
    if (state.product != ProductKey::None) {
        machine.Value(Hive::LocalMachine, kProductKey, contract::kProductIdValue,
                      standin::Text(state.product == ProductKey::Yes ? "1.0" : ""));
    }
    // With the default in Profile19, the list's Profile0 names a profile without a cache.
    if (state.profile == Profile::Profile0) {
        machine.File(browserData + "\\profiles.ini",
                     "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\n"
                     "IsRelative=1\r\nPath=" +
                         path + "\r\nDefault=1\r\n");
    }
    if (state.profile == Profile::Profile19) {
        machine.File(browserData + "\\profiles.ini",
                     "[Profile0]\r\nName=old\r\nIsRelative=1\r\nPath=Profiles/old\r\n\r\n"
                     "[Profile19]\r\nName=default\r\nIsRelative=1\r\nPath=" +
                         path + "\r\nDefault=1\r\n");
    }
    if (state.cache != Cache::Missing) {
        machine.File(browserData + "\\" + path + "\\extensions.cache", CacheBytes(state.cache));
    }
    if (state.today != Today::None) AddTodaysProfiles(machine, browserData, state.today);
    return machine;
}

// What the call that fails was asking about, told from the clean run's log.
enum class Question {
    System,
    RegistryRead,         // the open or query of one row of a table of reads
    Wow64,                // finding and calling IsWow64Process, before a table's 64-bit view
    Wow64Process2Lookup,  // looking IsWow64Process2 up: null is what these machines give anyway
    PackageLookup,        // looking the package list up: these machines have none
    DefaultFound,         // the Default lookup that found the default section
    DefaultPassed,        // a Default lookup that read 0
    Profiles,             // the shell, the profile lists, the profile folders' files
    Release,              // RegCloseKey, FreeLibrary, CloseHandle
};

// One table of reads the export asks on the clean machine, and what the table makes there.
struct Asking {
    const contract::RegistryRead* rows;
    std::size_t count;
    expected_reads::Question made;
};

// The export's questions of the registry on `machine`, in their order: the browser's, and the
// product key's when the browser is registered.
std::vector<Asking> AskingsOf(const Machine& machine) {
    std::vector<Asking> askings = {{contract::kBrowserReads, std::size(contract::kBrowserReads),
                                    expected_reads::Ask(contract::kBrowserReads, machine)}};
    if (askings[0].made.answered) {
        askings.push_back({contract::kProductReads, std::size(contract::kProductReads),
                           expected_reads::Ask(contract::kProductReads, machine)});
    }
    return askings;
}

struct Asked {
    Question question;
    const Asking* asking = nullptr;               // for RegistryRead and Wow64
    const contract::RegistryRead* row = nullptr;  // for RegistryRead
};

bool IsRelease(const Call& call) {
    return call.function == Function::RegCloseKey || call.function == Function::FreeLibrary ||
           call.function == Function::CloseHandle;
}

// How many calls of `function` the clean run made up to `index`, it included.
std::size_t CountUpTo(const std::vector<Call>& calls, std::size_t index, Function function) {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                      [function](const Call& call) { return call.function == function; }));
}

// The questions' opens follow one another in the export's calls, and so do their WoW64
// questions: the n-th open of the run is the n-th open of the questions taken in order, the
// n-th GetModuleHandleA of KERNEL32 the WoW64 question of the n-th question that asks it.
Asked AskedBy(const std::vector<Call>& calls, std::size_t index,
              const std::vector<Asking>& askings) {
    const Call& call = calls[index];
    if (call.function == Function::GetVersionExA) return {Question::System};
    if (IsRelease(call)) return {Question::Release};
    if (call.function == Function::GetProcAddress && call.handle == "kernel32" &&
        call.name == "IsWow64Process2") {
        return {Question::Wow64Process2Lookup};
    }
    // The package list is looked up in the KERNEL32 that GetModuleHandleA gave just before.
    const auto looksUpPackages = [](const Call& at) {
        return at.function == Function::GetProcAddress && at.name == "GetPackagesByPackageFamily";
    };
    if (looksUpPackages(call) || call.function == Function::GetPackagesByPackageFamily ||
        (call.function == Function::GetModuleHandleA && index + 1 < calls.size() &&
         looksUpPackages(calls[index + 1]))) {
        return {Question::PackageLookup};
    }
    if (call.function == Function::GetModuleHandleA || call.function == Function::IsWow64Process ||
        (call.function == Function::GetProcAddress && call.handle == "kernel32")) {
        std::size_t asked = CountUpTo(calls, index, Function::GetModuleHandleA);
        for (const Asking& asking : askings) {
            if (asking.made.wow64At && --asked == 0) return {Question::Wow64, &asking};
        }
        return {Question::Wow64};
    }
    if (call.function == Function::RegOpenKeyExA || call.function == Function::RegQueryValueExA) {
        // A query is about the key opened last.
        std::size_t open = CountUpTo(calls, index, Function::RegOpenKeyExA) - 1;
        for (const Asking& asking : askings) {
            if (open < asking.made.rows.size()) {
                return {Question::RegistryRead, &asking, asking.made.rows[open]};
            }
            open -= asking.made.rows.size();
        }
        return {Question::RegistryRead};
    }
    if (call.function == Function::GetPrivateProfileIntA) {
        return {call.result == 0 ? Question::DefaultPassed : Question::DefaultFound};
    }
    return {Question::Profiles};
}

// The row of `asking`'s table that answers when `failed` fails: the rows in order, a row of the
// 64-bit view only on a 64-bit Windows that the WoW64 question told; the row whose read failed
// holds nothing, and a failed WoW64 question of this table reads as "not WoW64". Null when none
// answers.
const contract::RegistryRead* Answering(const Asking& asking, const Machine& machine,
                                        const Asked& failed) {
    const bool toldNo = failed.question == Question::Wow64 && failed.asking == &asking;
    const bool sixtyFourBit = expected_reads::ToldSixtyFourBit(machine) && !toldNo;
    for (std::size_t i = 0; i < asking.count; ++i) {
        const contract::RegistryRead& row = asking.rows[i];
        if (row.view == contract::ReadView::SixtyFourBit && !sixtyFourBit) continue;
        if (failed.question == Question::RegistryRead && failed.row == &row) continue;
        if (expected_reads::Answers(row, machine)) return &row;
    }
    return nullptr;
}

CompatibilityFlags Registration(Firefox firefox) {
    if (firefox == Firefox::Recent) return BrowserRegistered;
    if (firefox == Firefox::Old) return BrowserRegistered | BrowserTooOld;
    return 0;
}

// What the state holds in the place a row of the browser's table reads: Firefox's own key or
// ESR's.
Firefox At(const State& state, const contract::RegistryRead& row) {
    const Places& places =
        std::strcmp(row.key, contract::kBrowserEsrKey) == 0 ? state.esr : state.firefox;
    if (row.hive == contract::ReadHive::CurrentUser) return places.userHive;
    return row.view == contract::ReadView::SixtyFourBit ? places.sixtyFourBitView
                                                        : places.thirtyTwoBitView;
}

bool CacheNamesExtension(const State& state) {
    return state.profile != Profile::NoList &&
           (state.cache == Cache::WithId || state.cache == Cache::LargestWithId);
}

// The answer when the call asking `failed` fails, from the answer without failures: the failure
// reads as "not there" for that one question, and every other finding stands. The extension's
// question on today's profiles is left to ExpectTodaysAnswer.
CompatibilityFlags ExpectedAnswer(const State& state, const Machine& machine, const Asked& failed,
                                  const Call& call, CompatibilityFlags clean) {
    const CompatibilityFlags withoutExtension = clean & ~CompatibilityFlags{ExtensionInstalled};
    switch (failed.question) {
    case Question::System: return clean | SystemUnsupported;
    case Question::RegistryRead:
    case Question::Wow64: {
        const contract::RegistryRead* row = Answering(*failed.asking, machine, failed);
        if (failed.asking->rows == contract::kBrowserReads) {
            // The next place that holds a value decides; the extension question, when it is
            // asked, goes as before.
            const CompatibilityFlags found = row != nullptr ? Registration(At(state, *row)) : 0;
            return (clean & SystemUnsupported) | found |
                   (found != 0 ? clean & ExtensionInstalled : 0);
        }
        // The product key: where no other row answers, the one profile's cache decides.
        if (row != nullptr || !failed.asking->made.answered) return clean;
        return withoutExtension | (CacheNamesExtension(state) ? ExtensionInstalled : 0);
    }
    case Question::DefaultFound:
        // The search goes on, finds no other default and takes Profile0, whose cache is looked
        // at; then profiles.ini's own bytes name the default that was missed, whose folder,
        // another, is looked in whole.
        return clean;
    case Question::DefaultPassed:
    case Question::Release:
    case Question::Wow64Process2Lookup:
    case Question::PackageLookup: return clean;
    case Question::Profiles:
        // Reached only after the product key said no; the one profile's cache was the only sign.
        // Where the profile calls gave no Path, profiles.ini's own bytes name the profile, whose
        // folder is looked in whole; any other failure leaves it unread.
        return call.function == Function::GetPrivateProfileStringA && call.key == "Path"
                   ? clean
                   : withoutExtension;
    }
    return clean;
}

struct Answer {
    int result;
    CompatibilityFlags flags;
};

Answer CallExport(Machine machine) {
    standin::Install(std::move(machine));
    CompatibilityFlags flags = 0xFFFFFFFFu;
    const int result = OstrellCompatibilityCheck(&flags);
    return {result, flags};
}

// What holds after any failure: a well-formed answer, nothing left behind.
void ExpectSound(const Answer& answer) {
    EXPECT_EQ(answer.flags & ~0x1Bu, 0u);
    EXPECT_EQ(answer.result, (answer.flags & (SystemUnsupported | BrowserRegistered)) == 0 ? 1 : 0);
    if ((answer.flags & (ExtensionInstalled | BrowserTooOld)) != 0) {
        EXPECT_NE(answer.flags & BrowserRegistered, 0u);
    }
    EXPECT_EQ(standin::Unreleased(), "");
}

// A text that could not grow is not used cut short: every file the module names is a profile
// list of a BrowserDataDir (the application-data folder's, which the profile calls read too, or
// the Store Firefox's) or a sign's file in a profile folder, named whole.
void ExpectWholeTexts(const Machine& machine) {
    const std::string browserData = machine.appDataFolder + "\\Mozilla\\Firefox";
    const std::string packaged = machine.localAppDataFolder + "\\Packages\\" +
                                 standin::kFirefoxFamily +
                                 "\\LocalCache\\Roaming\\Mozilla\\Firefox";
    const std::string lists[] = {browserData + "\\profiles.ini", browserData + "\\installs.ini",
                                 packaged + "\\profiles.ini", packaged + "\\installs.ini"};
    const std::string endings[] = {"\\extensions.cache", "\\extensions.json",
                                   std::string("\\") + contract::kPackageFile};
    const auto endsWith = [](const std::string& text, const std::string& ending) {
        return text.size() >= ending.size() &&
               text.compare(text.size() - ending.size(), std::string::npos, ending) == 0;
    };
    for (const Call& call : standin::Calls()) {
        const bool list =
            std::find(std::begin(lists), std::end(lists), call.path) != std::end(lists);
        if (call.function == Function::CreateFileA && !list) {
            EXPECT_TRUE(std::any_of(std::begin(endings), std::end(endings),
                                    [&](const std::string& e) { return endsWith(*call.path, e); }))
                << call;
        }
        if (call.function == Function::GetPrivateProfileIntA ||
            call.function == Function::GetPrivateProfileStringA) {
            EXPECT_TRUE(call.path == lists[0] || call.path == lists[1]) << call;
        }
    }
}

// On today's profiles the extension's answer after a failure is one of two, but a yes must have
// its witness (the last file opened holds the identifier, or is the xpi), and a failure on the
// file that held it in the clean run (its open, its size, its reads) is a no: the machines hold
// it in one file only.
void ExpectTodaysAnswer(const Machine& machine, const Answer& answer, CompatibilityFlags clean,
                        bool onTheWitness) {
    EXPECT_EQ(answer.flags & ~CompatibilityFlags{ExtensionInstalled},
              clean & ~CompatibilityFlags{ExtensionInstalled});
    if (onTheWitness) EXPECT_EQ(answer.flags & ExtensionInstalled, 0u);
    if ((clean & ExtensionInstalled) == 0) EXPECT_EQ(answer.flags & ExtensionInstalled, 0u);
    if ((answer.flags & ExtensionInstalled) == 0) return;
    std::string opened;
    for (const Call& call : standin::CallsOf(Function::CreateFileA)) {
        if (standin::OpenedAFile(call)) opened = *call.path;
    }
    const standin::FileState* file = machine.Find(opened);
    ASSERT_NE(file, nullptr) << "a yes without a file";
    EXPECT_TRUE(opened.find(".xpi") != std::string::npos ||
                file->bytes.find(kId) != std::string::npos)
        << opened;
}

// The calls of the clean run on the file the yes came from: the last file opened, its handle's
// calls up to its close.
std::vector<bool> OnTheWitness(const std::vector<Call>& calls, CompatibilityFlags clean) {
    std::vector<bool> on(calls.size(), false);
    if ((clean & ExtensionInstalled) == 0) return on;
    std::size_t last = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].function == Function::CreateFileA && standin::OpenedAFile(calls[i])) last = i;
    }
    if (last == calls.size()) return on;
    on[last] = true;
    for (std::size_t i = last + 1; i < calls.size(); ++i) {
        if (calls[i].handle == calls[last].given && !IsRelease(calls[i])) on[i] = true;
    }
    return on;
}

// Any result but 0 counts as a failure; these are the ones the registry gives.
constexpr LONG kRegistryFailures[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_MORE_DATA};

TEST(FaultInjection, EveryCallAndEveryAllocationFailingInTurn) {
    int callPoints = 0;
    int allocationPoints = 0;
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        const Machine cleanMachine = MachineFor(state);
        const Answer cleanAnswer = CallExport(cleanMachine);
        ASSERT_EQ(cleanAnswer.flags, state.flags);
        ASSERT_EQ(standin::Unreleased(), "");
        // The calls the export always made come first, on old machines and today's alike.
        EXPECT_TRUE(CallsBegin(seed_calls::OfTheExport(cleanMachine), standin::Calls()));
        const std::vector<Call> clean = standin::Calls();
        // The export's reads are those of the table of reads, on which the failures are told.
        const std::vector<Asking> askings = AskingsOf(cleanMachine);
        ASSERT_TRUE(CallsMatch(expected_reads::OfTheExport(cleanMachine), expected_reads::Made()));
        const std::size_t allocations = standin::Allocations().size();
        const std::vector<bool> onTheWitness = OnTheWitness(clean, state.flags);
        const bool today = state.today != Today::None;

        for (std::size_t n = 1; n <= clean.size(); ++n) {
            const Call& call = clean[n - 1];
            const bool registry = call.function == Function::RegOpenKeyExA ||
                                  call.function == Function::RegQueryValueExA;
            const std::vector<LONG> results =
                registry
                    ? std::vector<LONG>(std::begin(kRegistryFailures), std::end(kRegistryFailures))
                    : std::vector<LONG>{ERROR_FILE_NOT_FOUND};
            for (const LONG registryResult : results) {
                SCOPED_TRACE("call " + std::to_string(n) + " fails" +
                             (registry ? " with " + std::to_string(registryResult) : "") + ": " +
                             testing::PrintToString(call));
                Machine machine = MachineFor(state);
                machine.failingCall = static_cast<int>(n);
                machine.injectedRegistryResult = registryResult;
                const Answer answer = CallExport(std::move(machine));
                // The calls before the failing one are those of the clean run.
                const Call* injected = standin::InjectedFailure();
                ASSERT_NE(injected, nullptr);
                ASSERT_EQ(standin::Mismatch(standin::ArgumentsOf(call), *injected), "");
                const Asked failed = AskedBy(clean, n - 1, askings);
                if (failed.question == Question::RegistryRead) ASSERT_NE(failed.row, nullptr);
                if (failed.question == Question::Wow64) ASSERT_NE(failed.asking, nullptr);
                ExpectSound(answer);
                const bool extension = failed.question == Question::Profiles ||
                                       failed.question == Question::DefaultFound ||
                                       failed.question == Question::DefaultPassed;
                if (today && extension) {
                    ExpectTodaysAnswer(cleanMachine, answer, state.flags, onTheWitness[n - 1]);
                } else {
                    EXPECT_EQ(answer.flags,
                              ExpectedAnswer(state, cleanMachine, failed, call, state.flags));
                }
                ExpectWholeTexts(cleanMachine);
                ++callPoints;
            }
        }

        for (std::size_t m = 1; m <= allocations; ++m) {
            SCOPED_TRACE("allocation " + std::to_string(m) + " fails");
            Machine machine = MachineFor(state);
            machine.allocationFails = [m](int number, SIZE_T) {
                return number == static_cast<int>(m);
            };
            const Answer answer = CallExport(std::move(machine));
            ASSERT_GE(standin::Allocations().size(), m);
            ASSERT_FALSE(standin::Allocations()[m - 1].granted);
            ExpectSound(answer);
            // Memory is taken only after the product key said no. Where the one old profile's
            // cache is the only sign, a failed allocation is a no; on today's profiles a yes
            // needs its witness.
            if (today) {
                ExpectTodaysAnswer(cleanMachine, answer, state.flags, false);
            } else {
                EXPECT_EQ(answer.flags, state.flags & ~CompatibilityFlags{ExtensionInstalled});
            }
            ExpectWholeTexts(cleanMachine);
            ++allocationPoints;
        }
    }
    const int points = callPoints + allocationPoints;
    std::cout << "fault injection: " << points << " points over " << std::size(kStates)
              << " machines (" << callPoints << " failing calls, " << allocationPoints
              << " failing allocations)\n";
    RecordProperty("injection_points", points);
    RecordProperty("failing_calls", callPoints);
    RecordProperty("failing_allocations", allocationPoints);
}

}  // namespace
