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

// Today's profiles, in place of the old single profile: where the extension lies in them. With
// any of these, `profile` is Profile0 and `cache` Missing: the legacy default's cache isn't there.
enum class Today {
    None,                 // profiles.ini as `profile` says, as before Firefox 67
    InstallationList,     // upgraded from 66: the installation's own profile's extensions.json
    InstallationPackage,  // the same profile's xpi
    InstallationNeither,  // the same profile without the extension
    InstallsIniList,      // a profiles.ini of the older form, installs.ini's installation
    FullPathList,         // the legacy default has IsRelative=0: its extensions.json
    LargeList,            // the installation's extensions.json of 200 KiB, it across a piece's end
};

struct State {
    const char* name;
    System system;
    Firefox machineHive;
    Firefox userHive;
    ProductKey product;
    Profile profile;           // where profiles.ini puts the default
    Cache cache;               // the default profile's extensions.cache
    CompatibilityFlags flags;  // the answer when nothing fails
    Texts texts = Texts::Short;
    Firefox sixtyFourBitView = Firefox::None;  // the machine hive's 64-bit view
    Wow64 wow64 = Wow64::No;
    bool process64 = false;  // the 64-bit module: its own view is the 64-bit one
    // Firefox ESR's key, in the same places.
    Firefox esrMachineHive = Firefox::None;
    Firefox esrSixtyFourBitView = Firefox::None;
    Firefox esrUserHive = Firefox::None;
    Today today = Today::None;
};

constexpr Firefox kNo = Firefox::None;

constexpr State kStates[] = {
    // Every row of the verdict table.
    {"supported, no browser", System::Supported, Firefox::None, Firefox::None, ProductKey::Yes,
     Profile::Profile0, Cache::WithId, 0x00},
    {"supported, recent browser (the typical path)", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x01},
    {"supported, recent browser, extension in the cache", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::None, Profile::Profile0, Cache::WithId, 0x03},
    {"supported, old browser", System::Supported, Firefox::Old, Firefox::None, ProductKey::None,
     Profile::Profile0, Cache::WithoutId, 0x11},
    {"supported, old browser, extension by product key", System::Supported, Firefox::Old,
     Firefox::None, ProductKey::Yes, Profile::Profile0, Cache::WithoutId, 0x13},
    {"unsupported, no browser", System::TooOld, Firefox::None, Firefox::None, ProductKey::None,
     Profile::Profile0, Cache::WithId, 0x08},
    {"unsupported, recent browser", System::TooOld, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x09},
    {"unsupported, recent browser, extension by product key", System::TooOld, Firefox::Recent,
     Firefox::None, ProductKey::Yes, Profile::Profile0, Cache::WithoutId, 0x0B},
    {"unsupported, old browser", System::TooOld, Firefox::Old, Firefox::None, ProductKey::None,
     Profile::Profile0, Cache::WithoutId, 0x19},
    {"unsupported, old browser, extension in the cache", System::TooOld, Firefox::Old,
     Firefox::None, ProductKey::None, Profile::Profile0, Cache::WithId, 0x1B},
    {"version query refused, this user's old browser, extension in the cache", System::QueryRefused,
     Firefox::None, Firefox::Old, ProductKey::None, Profile::Profile0, Cache::WithId, 0x1B},

    // The registration probe's ways.
    {"machine hive recent, user hive old", System::Supported, Firefox::Recent, Firefox::Old,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03},
    {"machine hive old, user hive recent", System::Supported, Firefox::Old, Firefox::Recent,
     ProductKey::Yes, Profile::Profile0, Cache::WithoutId, 0x13},
    {"machine key without its value, user hive old", System::Supported, Firefox::KeyWithoutValue,
     Firefox::Old, ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x11},
    {"user hive alone, recent", System::Supported, Firefox::None, Firefox::Recent, ProductKey::None,
     Profile::Profile0, Cache::WithoutId, 0x01},

    // The extension probe's ways.
    {"product key and cache both name the extension", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::Yes, Profile::Profile0, Cache::WithId, 0x03},
    {"empty product key, the cache names the extension", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::Empty, Profile::Profile0, Cache::WithId, 0x03},
    {"empty product key, the cache does not", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::Empty, Profile::Profile0, Cache::WithoutId, 0x01},
    {"no profiles.ini", System::Supported, Firefox::Recent, Firefox::None, ProductKey::None,
     Profile::NoList, Cache::WithId, 0x01},
    {"default in Profile19, the cache names the extension", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::None, Profile::Profile19, Cache::WithId, 0x03},
    {"default in Profile19, the cache does not", System::Supported, Firefox::Old, Firefox::None,
     ProductKey::None, Profile::Profile19, Cache::WithoutId, 0x11},
    {"no cache file", System::Supported, Firefox::Recent, Firefox::None, ProductKey::None,
     Profile::Profile0, Cache::Missing, 0x01},
    {"262,143-byte cache without the identifier", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::LargestWithoutId, 0x01},
    {"262,143-byte cache ending in the identifier", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::None, Profile::Profile0, Cache::LargestWithId, 0x03},

    // The machine hive's 64-bit view, read under WoW64 when its own view has nothing.
    {"under WoW64, 64-bit view recent", System::Supported, Firefox::None, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::Short, Firefox::Recent,
     Wow64::Yes},
    {"under WoW64, 64-bit view old, user hive recent", System::Supported, Firefox::None,
     Firefox::Recent, ProductKey::Yes, Profile::Profile0, Cache::WithoutId, 0x13, Texts::Short,
     Firefox::Old, Wow64::Yes},
    {"under WoW64, own view recent, 64-bit view old", System::Supported, Firefox::Recent,
     Firefox::None, ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x01, Texts::Short,
     Firefox::Old, Wow64::Yes},
    {"under WoW64, own view key without its value, 64-bit view old", System::Supported,
     Firefox::KeyWithoutValue, Firefox::Recent, ProductKey::None, Profile::Profile0,
     Cache::WithoutId, 0x11, Texts::Short, Firefox::Old, Wow64::Yes},
    {"under WoW64, 64-bit key without its value, user hive old", System::Supported, Firefox::None,
     Firefox::Old, ProductKey::None, Profile::Profile0, Cache::WithId, 0x13, Texts::Short,
     Firefox::KeyWithoutValue, Wow64::Yes},
    {"under WoW64, nothing registered", System::Supported, Firefox::None, Firefox::None,
     ProductKey::Yes, Profile::Profile0, Cache::WithId, 0x00, Texts::Short, Firefox::None,
     Wow64::Yes},
    {"IsWow64Process says FALSE, user hive old", System::Supported, Firefox::None, Firefox::Old,
     ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x11, Texts::Short, Firefox::Recent,
     Wow64::No},
    {"IsWow64Process fails, user hive recent", System::Supported, Firefox::None, Firefox::Recent,
     ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x01, Texts::Short, Firefox::Old,
     Wow64::Fails},
    {"no IsWow64Process, user hive recent", System::Supported, Firefox::None, Firefox::Recent,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::Short, Firefox::None,
     Wow64::Missing},

    // The 64-bit module: the 32-bit view by KEY_WOW64_32KEY, then its own 64-bit view.
    {"64-bit process, 64-bit view recent", System::Supported, Firefox::None, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::Short, Firefox::Recent,
     Wow64::Yes, true},
    {"64-bit process, 32-bit view old over 64-bit view recent", System::Supported, Firefox::Old,
     Firefox::None, ProductKey::Yes, Profile::Profile0, Cache::WithoutId, 0x13, Texts::Short,
     Firefox::Recent, Wow64::Yes, true},
    {"64-bit process, neither view, user hive recent", System::Supported, Firefox::None,
     Firefox::Recent, ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x01, Texts::Short,
     Firefox::None, Wow64::Yes, true},
    {"64-bit process, 32-bit key without its value, 64-bit view old", System::Supported,
     Firefox::KeyWithoutValue, Firefox::Recent, ProductKey::None, Profile::Profile0,
     Cache::WithoutId, 0x11, Texts::Short, Firefox::Old, Wow64::Yes, true},

    // Texts that outgrow their first allocation.
    {"a 250-character system folder", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::LongSystemFolder},
    {"a 255-character application-data folder", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::FullAppDataFolder},
    {"a 239-character application-data folder", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::LongAppDataFolder},
    {"a 240-character profile Path", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::LongProfilePath},
    {"a 225-character profile Path", System::Supported, Firefox::Recent, Firefox::None,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::NearlyFullProfilePath},

    // Firefox ESR, under its own key alone or beside Firefox's.
    {"ESR in the machine hive, the cache names the extension", System::Supported, kNo, kNo,
     ProductKey::None, Profile::Profile0, Cache::WithId, 0x03, Texts::Short, kNo, Wow64::No, false,
     Firefox::Recent},
    {"ESR in the user hive, old", System::Supported, kNo, kNo, ProductKey::None, Profile::Profile0,
     Cache::WithoutId, 0x11, Texts::Short, kNo, Wow64::No, false, kNo, kNo, Firefox::Old},
    {"under WoW64, Firefox's key without its value, ESR in the 64-bit view", System::Supported,
     Firefox::KeyWithoutValue, kNo, ProductKey::Empty, Profile::Profile0, Cache::WithId, 0x03,
     Texts::Short, kNo, Wow64::Yes, false, kNo, Firefox::Recent},
    {"64-bit process, ESR in the 64-bit view and the user hive", System::Supported, kNo, kNo,
     ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x01, Texts::Short, kNo, Wow64::Yes,
     true, kNo, Firefox::Recent, Firefox::Old},
    {"Firefox old in the user hive over ESR in the machine hive", System::Supported, kNo,
     Firefox::Old, ProductKey::None, Profile::Profile0, Cache::WithoutId, 0x11, Texts::Short, kNo,
     Wow64::No, false, Firefox::Recent},
    {"unsupported, ESR in the user hive, the product key", System::TooOld, kNo, kNo,
     ProductKey::Yes, Profile::Profile0, Cache::Missing, 0x0B, Texts::Short, kNo, Wow64::No, false,
     kNo, kNo, Firefox::Recent},

    // Today's profiles.
    {"upgraded from 66, the installation's extensions.json", System::Supported, Firefox::Recent,
     kNo, ProductKey::None, Profile::Profile0, Cache::Missing, 0x03, Texts::Short, kNo, Wow64::No,
     false, kNo, kNo, kNo, Today::InstallationList},
    {"upgraded from 66, the installation's xpi", System::Supported, Firefox::Recent, kNo,
     ProductKey::Empty, Profile::Profile0, Cache::Missing, 0x03, Texts::Short, kNo, Wow64::No,
     false, kNo, kNo, kNo, Today::InstallationPackage},
    {"upgraded from 66, no extension", System::Supported, Firefox::Recent, kNo, ProductKey::None,
     Profile::Profile0, Cache::Missing, 0x01, Texts::Short, kNo, Wow64::No, false, kNo, kNo, kNo,
     Today::InstallationNeither},
    {"installs.ini's installation, its extensions.json", System::Supported, Firefox::Old, kNo,
     ProductKey::None, Profile::Profile0, Cache::Missing, 0x13, Texts::Short, kNo, Wow64::No, false,
     kNo, kNo, kNo, Today::InstallsIniList},
    {"a legacy default with a full path, its extensions.json", System::Supported, kNo, kNo,
     ProductKey::None, Profile::Profile0, Cache::Missing, 0x03, Texts::Short, kNo, Wow64::No, false,
     Firefox::Recent, kNo, kNo, Today::FullPathList},
    {"a 200 KiB extensions.json, the identifier across a piece's end", System::Supported,
     Firefox::Recent, kNo, ProductKey::None, Profile::Profile0, Cache::Missing, 0x03, Texts::Short,
     kNo, Wow64::Yes, true, kNo, kNo, kNo, Today::LargeList},
};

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
    AddBrowser(machine, Hive::LocalMachine, state.machineHive);
    AddBrowser(machine, Hive::CurrentUser, state.userHive);
    AddBrowser(machine, Hive::LocalMachine64, state.sixtyFourBitView);
    AddBrowser(machine, Hive::LocalMachine, state.esrMachineHive, contract::kBrowserEsrKey);
    AddBrowser(machine, Hive::CurrentUser, state.esrUserHive, contract::kBrowserEsrKey);
    AddBrowser(machine, Hive::LocalMachine64, state.esrSixtyFourBitView, contract::kBrowserEsrKey);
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
    BrowserRead,          // the open or query of one row of the browser's table of reads
    Wow64,                // finding and calling IsWow64Process for the registration
    Wow64Process2Lookup,  // looking IsWow64Process2 up: null is what these machines give anyway
    ProductKeyWow64,      // the same question again, for the product key's 64-bit view
    ProductKey,
    DefaultFound,   // the Default lookup that found the default section
    DefaultPassed,  // a Default lookup that read 0
    Profiles,       // the shell, the profile lists, the profile folders' files
    Release,        // RegCloseKey, FreeLibrary, CloseHandle
};

struct Asked {
    Question question;
    const contract::RegistryRead* row = nullptr;  // for BrowserRead
};

bool IsRelease(const Call& call) {
    return call.function == Function::RegCloseKey || call.function == Function::FreeLibrary ||
           call.function == Function::CloseHandle;
}

// The row of the browser's table that an open reaches: by its key, its hive and the view its
// access mask reaches from the process.
const contract::RegistryRead* BrowserRowOf(const Call& open, bool process64) {
    using contract::ReadView;
    const bool flag = open.access != KEY_READ;
    const ReadView view = open.hive != "HKLM" ? ReadView::Only
                          : flag == process64 ? ReadView::ThirtyTwoBit
                                              : ReadView::SixtyFourBit;
    for (const contract::RegistryRead& row : contract::kBrowserReads) {
        const bool machineHive = row.hive == contract::ReadHive::LocalMachine;
        if (std::strcmp(row.key, open.key.c_str()) == 0 && machineHive == (open.hive == "HKLM") &&
            row.view == view) {
            return &row;
        }
    }
    return nullptr;
}

Asked AskedBy(const std::vector<Call>& calls, std::size_t index, bool process64) {
    const Call& call = calls[index];
    if (call.function == Function::GetVersionExA) return {Question::System};
    if (IsRelease(call)) return {Question::Release};
    if (call.function == Function::GetProcAddress && call.handle == "kernel32" &&
        call.name == "IsWow64Process2") {
        return {Question::Wow64Process2Lookup};
    }
    if (call.function == Function::GetModuleHandleA || call.function == Function::IsWow64Process ||
        (call.function == Function::GetProcAddress && call.handle == "kernel32")) {
        // Asked after the product key's open: for the product key.
        for (std::size_t open = index; open-- > 0;) {
            if (calls[open].function != Function::RegOpenKeyExA) continue;
            if (calls[open].key == kProductKey) return {Question::ProductKeyWow64};
            break;
        }
        return {Question::Wow64};
    }
    if (call.function == Function::RegOpenKeyExA || call.function == Function::RegQueryValueExA) {
        // A query is about the key opened last.
        std::size_t open = index;
        while (calls[open].function != Function::RegOpenKeyExA) --open;
        const Call& opened = calls[open];
        if (opened.key == kProductKey) return {Question::ProductKey};
        return {Question::BrowserRead, BrowserRowOf(opened, process64)};
    }
    if (call.function == Function::GetPrivateProfileIntA) {
        return {call.result == "0" ? Question::DefaultPassed : Question::DefaultFound};
    }
    return {Question::Profiles};
}

CompatibilityFlags Registration(Firefox firefox) {
    if (firefox == Firefox::Recent) return BrowserRegistered;
    if (firefox == Firefox::Old) return BrowserRegistered | BrowserTooOld;
    return 0;
}

// What the state holds in the place a row of the browser's table reads: Firefox's own key or
// ESR's; no other key is on these machines.
Firefox At(const State& state, const contract::RegistryRead& row) {
    const bool esr = std::strcmp(row.key, contract::kBrowserEsrKey) == 0;
    if (!esr && std::strcmp(row.key, kBrowserKey) != 0) return Firefox::None;
    if (row.hive == contract::ReadHive::CurrentUser)
        return esr ? state.esrUserHive : state.userHive;
    if (row.view == contract::ReadView::SixtyFourBit) {
        return esr ? state.esrSixtyFourBitView : state.sixtyFourBitView;
    }
    return esr ? state.esrMachineHive : state.machineHive;
}

// The registration the probe finds, reading the table's rows in order: a row of the 64-bit view
// only on a 64-bit Windows that the WoW64 question told. The row whose read failed holds
// nothing; a failed WoW64 question reads as "not WoW64".
CompatibilityFlags RegistrationFound(const State& state, const Asked& failed) {
    const bool sixtyFourBit =
        (state.wow64 == Wow64::Yes || state.process64) && failed.question != Question::Wow64;
    for (const contract::RegistryRead& row : contract::kBrowserReads) {
        if (row.view == contract::ReadView::SixtyFourBit && !sixtyFourBit) continue;
        if (failed.question == Question::BrowserRead && failed.row == &row) continue;
        if (Registration(At(state, row)) != 0) return Registration(At(state, row));
    }
    return 0;
}

bool CacheNamesExtension(const State& state) {
    return state.profile != Profile::NoList &&
           (state.cache == Cache::WithId || state.cache == Cache::LargestWithId);
}

// The answer when the call asking `failed` fails, from the answer without failures: the failure
// reads as "not there" for that one question, and every other finding stands. The extension's
// question on today's profiles is left to ExpectTodaysAnswer.
CompatibilityFlags ExpectedAnswer(const State& state, const Asked& failed,
                                  CompatibilityFlags clean) {
    const CompatibilityFlags withoutExtension = clean & ~CompatibilityFlags{ExtensionInstalled};
    switch (failed.question) {
    case Question::System: return clean | SystemUnsupported;
    case Question::BrowserRead:
    case Question::Wow64: {
        // The next place that holds a value decides; the extension question, when it is asked,
        // goes as before.
        const CompatibilityFlags found = RegistrationFound(state, failed);
        return (clean & SystemUnsupported) | found | (found != 0 ? clean & ExtensionInstalled : 0);
    }
    case Question::ProductKey:
        if (state.product != ProductKey::Yes) return clean;
        return withoutExtension | (CacheNamesExtension(state) ? ExtensionInstalled : 0);
    case Question::DefaultFound:
        // The search goes on, finds no other default and takes Profile0: the same profile when
        // it was the default, the one without a cache otherwise.
        return state.profile == Profile::Profile0 ? clean : withoutExtension;
    case Question::DefaultPassed:
    case Question::Release:
    case Question::Wow64Process2Lookup: return clean;
    case Question::ProductKeyWow64:
        // These machines hold the product key in the 32-bit view only.
        return clean;
    case Question::Profiles:
        // Reached only after the product key said no; the one profile's cache was the only sign.
        return withoutExtension;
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
// list of BrowserDataDir or a sign's file in a profile folder, named whole.
void ExpectWholeTexts(const std::string& browserData) {
    const std::string endings[] = {"\\extensions.cache", "\\extensions.json",
                                   std::string("\\") + contract::kPackageFile};
    const auto endsWith = [](const std::string& text, const std::string& ending) {
        return text.size() >= ending.size() &&
               text.compare(text.size() - ending.size(), std::string::npos, ending) == 0;
    };
    for (const Call& call : standin::Calls()) {
        if (call.function == Function::CreateFileA) {
            EXPECT_TRUE(std::any_of(std::begin(endings), std::end(endings),
                                    [&](const std::string& e) { return endsWith(call.name, e); }))
                << call;
        }
        if (call.function == Function::GetPrivateProfileIntA ||
            call.function == Function::GetPrivateProfileStringA) {
            EXPECT_TRUE(call.name == browserData + "\\profiles.ini" ||
                        call.name == browserData + "\\installs.ini")
                << call;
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
        if (call.result != "INVALID_HANDLE_VALUE") opened = call.name;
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
        if (calls[i].function == Function::CreateFileA && calls[i].result != "INVALID_HANDLE_VALUE")
            last = i;
    }
    if (last == calls.size()) return on;
    on[last] = true;
    for (std::size_t i = last + 1; i < calls.size(); ++i) {
        if (calls[i].handle == calls[last].handle && !IsRelease(calls[i])) on[i] = true;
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
        const std::string browserData = cleanMachine.appDataFolder + "\\Mozilla\\Firefox";
        const Answer cleanAnswer = CallExport(cleanMachine);
        ASSERT_EQ(cleanAnswer.flags, state.flags);
        ASSERT_EQ(standin::Unreleased(), "");
        // The calls the export always made come first, on old machines and today's alike.
        EXPECT_EQ(expected_reads::Unmatched(seed_calls::OfTheExport(cleanMachine),
                                            expected_reads::StepsMade()),
                  "");
        const std::vector<Call> clean = standin::Calls();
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
                ASSERT_EQ(injected->function, call.function);
                ASSERT_EQ(injected->arguments, call.arguments);
                const Asked failed = AskedBy(clean, n - 1, state.process64);
                if (failed.question == Question::BrowserRead) ASSERT_NE(failed.row, nullptr);
                ExpectSound(answer);
                const bool extension = failed.question == Question::Profiles ||
                                       failed.question == Question::DefaultFound ||
                                       failed.question == Question::DefaultPassed;
                if (today && extension) {
                    ExpectTodaysAnswer(cleanMachine, answer, state.flags, onTheWitness[n - 1]);
                } else {
                    EXPECT_EQ(answer.flags, ExpectedAnswer(state, failed, state.flags));
                }
                ExpectWholeTexts(browserData);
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
            ExpectWholeTexts(browserData);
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
