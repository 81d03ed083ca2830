// Every platform call the export makes, and every allocation, made to fail in turn, over machines
// that cover every row of the verdict table and each probe's main ways. Whatever fails, the export
// returns normally with a well-formed answer, the answer its failure rules give for that failure,
// and nothing it took is left behind.
#include "ostrellapi.h"

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "contract.h"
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
};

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

void AddBrowser(Machine& machine, Hive hive, Firefox firefox) {
    if (firefox == Firefox::KeyWithoutValue) machine.Key(hive, kBrowserKey);
    if (firefox == Firefox::Recent) {
        machine.Value(hive, kBrowserKey, kVersionValue, standin::Text("2.0.0.4 (en-US)"));
    }
    if (firefox == Firefox::Old) {
        machine.Value(hive, kBrowserKey, kVersionValue, standin::Text("1.0.7"));
    }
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
    return machine;
}

// What the call that fails was asking about, told from the clean run's log.
enum class Question {
    System,
    MachineHiveBrowser,
    MachineHive64Browser,  // the machine hive's 64-bit view
    Wow64,                 // finding and calling IsWow64Process for the registration
    Wow64Process2Lookup,   // looking IsWow64Process2 up: null is what these machines give anyway
    ProductKeyWow64,       // the same question again, for the product key's 64-bit view
    UserHiveBrowser,
    ProductKey,
    DefaultFound,    // the Default lookup that found the default section
    DefaultPassed,   // a Default lookup that read 0
    ProfileOrCache,  // the shell, profiles.ini's Path, the cache file
    Release,         // RegCloseKey, FreeLibrary, CloseHandle
};

bool IsRelease(const Call& call) {
    return call.function == Function::RegCloseKey || call.function == Function::FreeLibrary ||
           call.function == Function::CloseHandle;
}

Question AskedBy(const std::vector<Call>& calls, std::size_t index, bool process64) {
    const Call& call = calls[index];
    if (call.function == Function::GetVersionExA) return Question::System;
    if (IsRelease(call)) return Question::Release;
    if (call.function == Function::GetProcAddress && call.handle == "kernel32" &&
        call.name == "IsWow64Process2") {
        return Question::Wow64Process2Lookup;
    }
    if (call.function == Function::GetModuleHandleA || call.function == Function::IsWow64Process ||
        (call.function == Function::GetProcAddress && call.handle == "kernel32")) {
        // Asked after the product key's open: for the product key.
        for (std::size_t open = index; open-- > 0;) {
            if (calls[open].function != Function::RegOpenKeyExA) continue;
            if (calls[open].key == kProductKey) return Question::ProductKeyWow64;
            break;
        }
        return Question::Wow64;
    }
    if (call.function == Function::RegOpenKeyExA || call.function == Function::RegQueryValueExA) {
        // A query is about the key opened last.
        std::size_t open = index;
        while (calls[open].function != Function::RegOpenKeyExA) --open;
        const Call& opened = calls[open];
        if (opened.key == kProductKey) return Question::ProductKey;
        if (opened.hive != "HKLM") return Question::UserHiveBrowser;
        // KEY_WOW64_64KEY, or in the 64-bit process no view flag at all.
        const bool sixtyFourBit = opened.access == (KEY_READ | KEY_WOW64_64KEY) ||
                                  (process64 && opened.access == KEY_READ);
        return sixtyFourBit ? Question::MachineHive64Browser : Question::MachineHiveBrowser;
    }
    if (call.function == Function::GetPrivateProfileIntA) {
        return call.result == "0" ? Question::DefaultPassed : Question::DefaultFound;
    }
    return Question::ProfileOrCache;
}

CompatibilityFlags Registration(Firefox firefox) {
    if (firefox == Firefox::Recent) return BrowserRegistered;
    if (firefox == Firefox::Old) return BrowserRegistered | BrowserTooOld;
    return 0;
}

// The registration the probe finds, looking where it looks in its order: the machine hive's own
// view, its 64-bit view when the process runs under WoW64, the user's hive. The place that
// `failed` asked about reads as holding nothing; a failed WoW64 question reads as "not WoW64".
CompatibilityFlags RegistrationFound(const State& state, Question failed) {
    const bool underWow64 =
        (state.wow64 == Wow64::Yes || state.process64) && failed != Question::Wow64;
    const struct {
        Question question;
        Firefox firefox;
        bool looked;
    } places[] = {
        {Question::MachineHiveBrowser, state.machineHive, true},
        {Question::MachineHive64Browser, state.sixtyFourBitView, underWow64},
        {Question::UserHiveBrowser, state.userHive, true},
    };
    for (const auto& place : places) {
        if (!place.looked || place.question == failed) continue;
        if (Registration(place.firefox) != 0) return Registration(place.firefox);
    }
    return 0;
}

bool CacheNamesExtension(const State& state) {
    return state.profile != Profile::NoList &&
           (state.cache == Cache::WithId || state.cache == Cache::LargestWithId);
}

// The answer when the call asking `failed` fails, from the answer without failures: the failure
// reads as "not there" for that one question, and every other finding stands.
CompatibilityFlags ExpectedAnswer(const State& state, Question failed, CompatibilityFlags clean) {
    const CompatibilityFlags withoutExtension = clean & ~CompatibilityFlags{ExtensionInstalled};
    switch (failed) {
    case Question::System: return clean | SystemUnsupported;
    case Question::MachineHiveBrowser:
    case Question::MachineHive64Browser:
    case Question::Wow64:
    case Question::UserHiveBrowser: {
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
    case Question::ProfileOrCache:
        // Reached only after the product key said no.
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

// What holds after any failure, and the answer expected for it.
void ExpectSound(const Answer& answer, CompatibilityFlags expected) {
    EXPECT_EQ(answer.flags & ~0x1Bu, 0u);
    EXPECT_EQ(answer.result, (answer.flags & (SystemUnsupported | BrowserRegistered)) == 0 ? 1 : 0);
    if ((answer.flags & (ExtensionInstalled | BrowserTooOld)) != 0) {
        EXPECT_NE(answer.flags & BrowserRegistered, 0u);
    }
    EXPECT_EQ(standin::Unreleased(), "");
    EXPECT_EQ(answer.flags, expected);
}

// A probe that met a failure answers no at once: after the call numbered `failed` (from 1) it
// only gives back what it holds, and asks nothing with a folder, path or text it didn't get.
void ExpectOnlyReleasesAfter(std::size_t failed) {
    const std::vector<Call>& calls = standin::Calls();
    for (std::size_t i = failed; i < calls.size(); ++i) {
        EXPECT_TRUE(IsRelease(calls[i])) << calls[i];
    }
}

// Any result but 0 counts as a failure; these are the ones the registry gives.
constexpr LONG kRegistryFailures[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_MORE_DATA};

TEST(FaultInjection, EveryCallAndEveryAllocationFailingInTurn) {
    int callPoints = 0;
    int allocationPoints = 0;
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        const Answer cleanAnswer = CallExport(MachineFor(state));
        ASSERT_EQ(cleanAnswer.flags, state.flags);
        ASSERT_EQ(standin::Unreleased(), "");
        const std::vector<Call> clean = standin::Calls();
        const std::size_t allocations = standin::Allocations().size();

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
                const Question failed = AskedBy(clean, n - 1, state.process64);
                ExpectSound(answer, ExpectedAnswer(state, failed, state.flags));
                if (failed == Question::ProfileOrCache) ExpectOnlyReleasesAfter(n);
                ++callPoints;
            }
        }

        for (std::size_t m = 1; m <= allocations; ++m) {
            SCOPED_TRACE("allocation " + std::to_string(m) + " fails");
            Machine machine = MachineFor(state);
            std::size_t callsBefore = 0;
            machine.allocationFails = [m, &callsBefore](int number, SIZE_T) {
                if (number != static_cast<int>(m)) return false;
                callsBefore = standin::Calls().size();
                return true;
            };
            const Answer answer = CallExport(std::move(machine));
            ASSERT_GE(standin::Allocations().size(), m);
            ASSERT_FALSE(standin::Allocations()[m - 1].granted);
            // Memory is taken only after the product key said no.
            ExpectSound(answer, state.flags & ~CompatibilityFlags{ExtensionInstalled});
            // A text that could not grow is not used cut short.
            ExpectOnlyReleasesAfter(callsBefore);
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
