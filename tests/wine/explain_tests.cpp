// ostrell_wine_tests explain: the checker's --explain on the machine states of every question,
// as text and as JSON lines. Each row makes its machine, runs `ostrell-check --explain` and
// `ostrell-check --explain --json` on the real module, and checks that both name the call that
// decided: the registry value read, the file and the byte where the extension's identifier was
// found, or the package that opened; for two rows the trail's key lines whole, in their order.
// The rows of the Microsoft Store's Firefox with a package installed run the checker's own trail
// code in ostrell_store_explain, which stands the package API in (Wine has none, and the checker
// hands the module what Windows has).
//
// The machine hive is written in the view a row names (KEY_WOW64_32KEY, KEY_WOW64_64KEY), so the
// rows hold for the 32-bit module in a 32-bit prefix and under WoW64, and for the 64-bit one in
// a 64-bit prefix; the rows of the 64-bit view need a 64-bit Windows and are left out on a
// 32-bit one.
#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

const std::string kFirefoxKeyText = kFirefoxKey;
const std::string kEsrKeyText = kFirefoxEsrKey;
const std::string kProductKeyText = kProductKey;

bool SixtyFourBitWindows() {
    if (sizeof(void*) == 8) return true;
    const auto isWow64Process =
        reinterpret_cast<BOOL(WINAPI*)(HANDLE, BOOL*)>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The machine hive's two views as the trail names them.
enum class View { k32, k64 };

REGSAM ViewFlag(View view) { return view == View::k32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// `name` = `text` (a REG_SZ) under `key` in the machine hive's `view`.
bool SetMachineValue(View view, const std::string& key, const char* name, const char* text,
                     std::string* error) {
    ScopedKey opened;
    LONG result =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS | ViewFlag(view), nullptr, opened.Receive(), nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(opened.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
    }
    if (result != ERROR_SUCCESS) {
        *error = Format("cannot write %s\\%s: %s", key.c_str(), name, ResultText(result).c_str());
    }
    return result == ERROR_SUCCESS;
}

// Nothing of Mozilla's or Quenlow's in either view of the machine hive, nor anything else of a
// row's (the user's hive, the user's Firefox files).
bool ClearExplainState(std::string* error) {
    if (!ClearBrowserState(error)) return false;
    for (const View view : {View::k32, View::k64}) {
        if (view == View::k64 && !SixtyFourBitWindows()) continue;
        ScopedKey software;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | ViewFlag(view),
                          software.Receive()) != ERROR_SUCCESS) {
            *error = "cannot open Software in the machine hive";
            return false;
        }
        for (const char* vendor : {"Mozilla", "Quenlow"}) {
            const LONG result = RegDeleteTreeA(software.Get(), vendor);
            if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
                *error = Format("cannot delete %s: %s", vendor, ResultText(result).c_str());
                return false;
            }
        }
    }
    return true;
}

// Today's Firefox (140.0 in the 32-bit view) with UpgradedProfilesIni(), the installation's
// profile's extensions.json `list`, and the old default profile empty.
bool MakeToday(const std::string& list, std::string* error) {
    return ClearExplainState(error) && MakeTodaysMachine(list, OldProfile::kEmpty, error) &&
           ClearFirefox(error) &&
           SetMachineValue(View::k32, kFirefoxKeyText, kFirefoxValue, kTodaysFirefox, error);
}

// The rows' machines, each made from nothing of the others'.
MachineStep FirefoxIn(View view, const std::string& key, const char* version) {
    return [view, key, version](std::string* error) {
        return ClearExplainState(error) &&
               SetMachineValue(view, key, kFirefoxValue, version, error);
    };
}
MachineStep UserFirefox(const char* version) {
    return [version](std::string* error) {
        return ClearExplainState(error) &&
               SetStringValue(HKEY_CURRENT_USER, kFirefoxKey, kFirefoxValue, version, error);
    };
}
MachineStep ProductKey(const char* id) {
    return [id](std::string* error) {
        return FirefoxIn(View::k32, kFirefoxKeyText, "140.0")(error) &&
               SetMachineValue(View::k32, kProductKeyText, kProductValue, id, error);
    };
}
// Today's machine with `list`, and `bytes` as the file `path` when one is given.
MachineStep Today(const std::string& list, const std::string& path = {},
                  const std::string& bytes = {}) {
    return [list, path, bytes](std::string* error) {
        return MakeToday(list, error) && (path.empty() || WriteWholeFile(path, bytes, error));
    };
}

// A profile named in UTF-8, as Firefox writes it: profiles.ini names it, and its folder, made
// through the wide calls, holds `list` as its extensions.json. Firefox 140.0 is registered.
constexpr char kUtf8Profile[] = "Profiles/Perfil Jos\xc3\xa9";
bool MakeUtf8Profile(const std::string& list, std::string* error) {
    const std::wstring folder =
        Widen(FirefoxDataFolder(), CP_ACP) + L"\\Profiles\\Perfil Jos\u00e9";
    const std::string profiles =
        ModernProfilesIni({InstallSection(kInstallHash, kUtf8Profile),
                           ProfileSection(0, "Jos\xc3\xa9", kUtf8Profile)});
    return ClearExplainState(error) &&
           SetMachineValue(View::k32, kFirefoxKeyText, kFirefoxValue, "140.0", error) &&
           WriteWholeFile(FirefoxDataFolder() + "\\profiles.ini", profiles, error) &&
           WriteWholeFile(folder + L"\\extensions.json", list, error);
}

// The Store's Firefox's own profiles.ini, its Default=1 profile holding `list`; and Firefox
// `version` in the machine hive's 32-bit view unless null.
constexpr char kStoreProfile[] = "Profiles/q7w3e5r1.store";  // in the folder below
MachineStep StoreProfile(const std::string& list, const char* version = nullptr) {
    return [list, version](std::string* error) {
        const std::string folder = StoreFirefoxDataFolder();
        return ClearExplainState(error) &&
               (version == nullptr ||
                SetMachineValue(View::k32, kFirefoxKeyText, kFirefoxValue, version, error)) &&
               WriteWholeFile(
                   folder + "\\profiles.ini",
                   ModernProfilesIni({ProfileSection(0, "store", kStoreProfile, "1", true)}),
                   error) &&
               WriteWholeFile(folder + "\\Profiles\\q7w3e5r1.store\\extensions.json", list, error);
    };
}

// How the text trail spells `text` (UTF-8): in the console's output code page, or as <U+XXXX>
// where that has no such character. The checker shares this program's console.
std::string OnConsole(const std::string& text) {
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetOEMCP();
    std::string shown;
    for (const wchar_t unit : Widen(text, CP_UTF8)) {
        const std::string spelt = unit < 0x80 ? std::string(1, static_cast<char>(unit))
                                              : InCodePage(std::wstring(1, unit), codePage);
        shown += spelt.empty() ? Format("<U+%04X>", static_cast<unsigned>(unit)) : spelt;
    }
    return shown;
}

// Where the module looks for a profile's files: BrowserDataDir, a backslash and the profile's
// Path as profiles.ini has it ("/" and all).
std::string ProfileFolder(const char* descriptor) {
    return FirefoxDataFolder() + "\\" + descriptor;
}

const std::string kPackageName = std::string("extensions\\") + kExtensionId + ".xpi";

// extensions.json of 100,000 bytes whose identifier lies across the end of the first 64 KiB
// read, so it is found only in the second read, with the bytes the first left.
constexpr size_t kLongListSize = 100000;
constexpr size_t kIdAcrossReads = 65536 - 10;

// The calls of the text trail a row's key lines are taken from.
using CallNames = std::vector<std::string>;
const CallNames kRegistryCalls = {"RegOpenKeyExA", "RegQueryValueExA", "IsWow64Process",
                                  "IsWow64Process2"};
const CallNames kFileCalls = {"CreateFileA", "CreateFileW", "GetFileSize", "ReadFile"};

// Where a row's machine can be: any, a 64-bit Windows (which has a 64-bit view), or one the
// 32-bit module runs on (no 64-bit Windows 98 was made; Wine, asked to be one for a 64-bit
// process, drops the view flags).
enum class Needs { kAny, kSixtyFourBitWindows, kThirtyTwoBitModule };

struct ExplainRow {
    std::string name;
    MachineStep make;
    Needs needs;
    CompatibilityFlags flags;
    int result;
    // Texts the text trail holds, its deciding lines among them.
    std::vector<std::string> printed;
    // The deciding places in --json's last object: for "firefox" and "extension", the fields
    // that must be there with these values ("by", "hive", "view", "key", "path", "offset"...).
    std::vector<std::pair<std::string, std::string>> firefox;
    std::vector<std::pair<std::string, std::string>> extension;
    // Key lines: the trail's lines of these calls, each holding the text of its place here.
    CallNames keyCalls = {};
    std::vector<std::string> keyLines = {};
    // The Windows the checker (and so the module) sees, by Wine's name for it; null: the
    // prefix's own.
    const char* windows = nullptr;
    // The packages of the Store's Firefox the package API lists (ostrell_store_explain stands
    // it in); none: the checker itself is run, on the API this Windows has.
    std::vector<std::string> packages = {};
};

// The key lines of the trail's text: those of `calls`, without their numbers.
std::vector<std::string> KeyLines(const std::string& printed, const CallNames& calls) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < printed.size()) {
        size_t end = printed.find('\n', at);
        if (end == std::string::npos) end = printed.size();
        std::string line = printed.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        const size_t digits = line.find_first_not_of(' ');
        const size_t space = line.find(' ', digits);
        if (digits == std::string::npos || space == std::string::npos ||
            line.find_first_not_of("0123456789", digits) != space) {
            continue;
        }
        std::string call = line.substr(space + 1);
        const std::string name = call.substr(0, call.find_first_of(" :"));
        for (const std::string& wanted : calls) {
            if (name == wanted) lines.push_back(call);
        }
    }
    return lines;
}

// The text's "decided:" line of `question` ("Firefox: ..."), without its indent.
std::string DecidedLine(const std::string& printed, const std::string& question) {
    const size_t decided = printed.find("\ndecided:");
    if (decided == std::string::npos) return {};
    const size_t at = printed.find("\n  " + question + ": ", decided);
    if (at == std::string::npos) return {};
    const size_t end = printed.find_first_of("\r\n", at + 3);
    return printed.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
}

// The fields docs/checker.md gives each call's object, beside "kind", "n" and "call" (those a
// call has only sometimes, such as "error", left out).
const std::map<std::string, std::vector<std::string>> kCallFields = {
    {"GetVersionExA", {"ok"}},
    {"GetVersion", {"value", "major", "minor", "nt"}},
    {"GetSystemDirectoryA", {"result", "text"}},
    {"LoadLibraryA", {"path", "loaded"}},
    {"GetModuleHandleA", {"name", "found"}},
    {"GetProcAddress", {"moduleLoad", "found", "watched"}},
    {"FreeLibrary", {"moduleLoad", "ok"}},
    {"SHGetFolderPathA", {"folder", "flags", "result", "path"}},
    {"IsWow64Process", {"ok", "wow64"}},
    {"IsWow64Process2", {"ok", "processMachine", "nativeMachine"}},
    {"GetPrivateProfileIntA", {"file", "section", "key", "default", "result"}},
    {"GetPrivateProfileStringA", {"file", "section", "key", "size", "result", "text"}},
    {"CreateFileA", {"path", "access", "sharing", "share", "opened"}},
    {"CreateFileW", {"path", "access", "sharing", "share", "opened"}},
    {"GetFileSize", {"fileOpen", "path", "size"}},
    {"ReadFile", {"fileOpen", "path", "offset", "asked", "read", "ok"}},
    {"CloseHandle", {"ok"}},
    {"MultiByteToWideChar", {"codePage", "flags", "text", "result", "wide"}},
    {"WideCharToMultiByte", {"codePage", "flags", "wide", "result", "text"}},
    {"RegOpenKeyExA", {"hive", "view", "key", "access", "result", "opened"}},
    {"RegQueryValueExA",
     {"keyOpen", "hive", "view", "key", "value", "offered", "size", "result", "text"}},
    {"RegCloseKey", {"keyOpen", "hive", "view", "key", "result"}},
    {"GetPackagesByPackageFamily",
     {"family", "offered", "offeredUnits", "result", "count", "units", "names", "passedOver"}},
};
const std::vector<std::string> kAnswerFields = {"module", "flags", "flagsHex", "names",
                                                "return", "calls", "cutShort", "decided"};

// What is wrong with the JSON lines `out`, judged against the row and the text trail `printed`;
// empty when nothing is.
std::string JsonDifference(const std::string& out, const std::string& printed,
                           const ExplainRow& row) {
    std::vector<JsonValue> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        JsonValue value;
        std::string error;
        const std::string line = out.substr(at, end - at);
        if (!ParseJson(line, &value, &error)) {
            return "a line is not JSON (" + error + "): " + Visible(line.substr(0, 200));
        }
        if (value.kind != JsonValue::kObject || value.Find("kind") == nullptr) {
            return "a line is not an object with a kind: " + Visible(line.substr(0, 200));
        }
        lines.push_back(std::move(value));
        at = end + 1;
    }
    if (lines.empty()) return "no JSON lines";
    const JsonValue& answer = lines.back();
    if (answer.Find("kind")->Shown() != "answer") return "the last line is not the answer";
    std::vector<const JsonValue*> calls;
    for (const JsonValue& line : lines) {
        if (line.Find("kind")->Shown() != "call") continue;
        const JsonValue* n = line.Find("n");
        const JsonValue* call = line.Find("call");
        if (n == nullptr || call == nullptr || call->kind != JsonValue::kString ||
            n->Shown() != std::to_string(calls.size() + 1)) {
            return Format("call %u has no \"call\", or not its number in \"n\"",
                          static_cast<unsigned>(calls.size() + 1));
        }
        const auto fields = kCallFields.find(call->text);
        if (fields == kCallFields.end())
            return "call " + n->Shown() + " is the unknown " + call->text;
        for (const std::string& field : fields->second) {
            if (line.Find(field) == nullptr) {
                return "call " + n->Shown() + " (" + call->text + ") has no \"" + field + "\"";
            }
        }
        calls.push_back(&line);
    }
    for (const std::string& field : kAnswerFields) {
        if (answer.Find(field) == nullptr) return "the answer has no \"" + field + "\"";
    }
    std::string why;
    const auto expect = [&why](const JsonValue* object, const std::string& where,
                               const std::string& field, const std::string& value) {
        const JsonValue* found = object != nullptr ? object->Find(field) : nullptr;
        if (found == nullptr) {
            why += where + "." + field + " missing; ";
        } else if (found->Shown() != value) {
            why += where + "." + field + " is " + Visible(found->Shown()) + ", expected " +
                   Visible(value) + "; ";
        }
    };
    expect(&answer, "answer", "flags", std::to_string(row.flags));
    expect(&answer, "answer", "return", std::to_string(row.result));
    expect(&answer, "answer", "calls", std::to_string(calls.size()));
    const JsonValue* decided = answer.Find("decided");
    const std::vector<std::pair<std::string, std::string>> none;
    const struct {
        const char* question;  // in "decided"
        const char* line;      // the text's line
        const std::vector<std::pair<std::string, std::string>>& fields;
    } questions[] = {{"windows", "Windows", none},
                     {"firefox", "Firefox", row.firefox},
                     {"extension", "extension", row.extension}};
    for (const auto& question : questions) {
        const JsonValue* place = decided != nullptr ? decided->Find(question.question) : nullptr;
        const std::string where = std::string("decided.") + question.question;
        if (place == nullptr) {
            why += where + " missing; ";
            continue;
        }
        // The same words as the text's line (which spells them for the console), and the call
        // they name one of the trail's.
        const JsonValue* says = place->Find("says");
        if (says == nullptr || OnConsole(says->Shown()) != DecidedLine(printed, question.line)) {
            why += where + ".says is not the text's line " +
                   Visible(DecidedLine(printed, question.line)) + "; ";
        }
        const JsonValue* n = place->Find("n");
        if (n == nullptr ||
            (n->kind != JsonValue::kNull && (n->kind != JsonValue::kNumber || n->number < 1 ||
                                             n->number > static_cast<double>(calls.size())))) {
            why += where + ".n is no call of the trail; ";
        }
        for (const auto& field : question.fields) {
            expect(place, where, field.first, field.second);
        }
    }
    return why;
}

std::vector<ExplainRow> ExplainRows() {
    const std::string release = ProfileFolder(kReleaseProfile);
    const std::string legacy = ProfileFolder(kDefaultProfile);
    const std::string listWithId = ExtensionList(true);
    const std::string cacheWithId = ExtensionCache(true);
    const std::string longList = ExtensionListOfSize(kLongListSize, kIdAcrossReads);
    const std::string listAt = std::to_string(listWithId.find(kExtensionId));
    const std::string cacheAt = std::to_string(cacheWithId.find(kExtensionId));
    const std::string firefox32 =
        "Firefox: HKLM 32-bit view " + kFirefoxKeyText + " CurrentVersion = ";
    const bool windows64 = SixtyFourBitWindows();
    const bool module64 = sizeof(void*) == 8;
    // The 32-bit view as each module opens it: the 32-bit one's own, the 64-bit one's by its
    // flag; the 64-bit view the other way round.
    const std::string open32 = module64 ? " (KEY_WOW64_32KEY)" : " (no view flag)";
    const std::string open64 = module64 ? " (no view flag)" : " (KEY_WOW64_64KEY)";
    const auto opened = [](const std::string& place, const std::string& flag, bool found) {
        return "RegOpenKeyExA " + place + flag + (found ? ": opened" : ": error 2 (not found)");
    };

    // Firefox in the user's hive alone, the whole registry part of the trail: the machine hive's
    // 32-bit view; on a 64-bit Windows the 64-bit view, after the 32-bit module asked whether it
    // runs under WoW64 (the 64-bit module knows); the user's hive; the product key likewise.
    std::vector<std::string> userHiveLines = {
        opened("HKLM 32-bit view " + kFirefoxKeyText, open32, false)};
    if (!module64) {
        userHiveLines.push_back(windows64 ? ": under WoW64" : ": not under WoW64");
    }
    if (windows64)
        userHiveLines.push_back(opened("HKLM 64-bit view " + kFirefoxKeyText, open64, false));
    userHiveLines.push_back(opened("HKCU " + kFirefoxKeyText, " (no view flag)", true));
    userHiveLines.push_back("RegQueryValueExA CurrentVersion: \"2.0\" (4 bytes)");
    userHiveLines.push_back(opened("HKLM 32-bit view " + kProductKeyText, open32, false));
    if (!module64) {
        userHiveLines.push_back(windows64 ? ": under WoW64" : ": not under WoW64");
    }
    if (windows64)
        userHiveLines.push_back(opened("HKLM 64-bit view " + kProductKeyText, open64, false));

    const std::string profiles = FirefoxDataFolder() + "\\profiles.ini";
    const auto file = [](const std::string& path, const char* sharing, const char* got) {
        return std::string("CreateFile") + "A " + path + ", sharing " + sharing + ": " + got;
    };
    // The extension in the installation's profile's extensions.json, the files of the whole
    // trail: the legacy profile's cache, profiles.ini read whole, the legacy profile's other
    // files, the installation's profile's cache, then its extensions.json in two reads.
    const std::string iniBytes = std::to_string(UpgradedProfilesIni().size());
    const std::vector<std::string> listLines = {
        file(legacy + "\\extensions.cache", "read", "error 2 (not found)"),
        file(profiles, "read|write|delete", "opened"),
        "GetFileSize profiles.ini: " + iniBytes + " bytes",
        "ReadFile profiles.ini at byte 0: " + iniBytes + " of " + iniBytes + " bytes",
        file(legacy + "\\extensions.json", "read|delete", "error 2 (not found)"),
        file(legacy + "\\" + kPackageName, "read|delete", "error 3 (path not found)"),
        file(release + "\\extensions.cache", "read", "error 2 (not found)"),
        file(release + "\\extensions.json", "read|delete", "opened"),
        "ReadFile extensions.json at byte 0: 65536 of 65536 bytes",
        "ReadFile extensions.json at byte 65536: 34464 of 65536 bytes; the extension's "
        "identifier at byte " +
            std::to_string(kIdAcrossReads),
    };

    using Fields = std::vector<std::pair<std::string, std::string>>;
    const auto registry = [](const char* hive, const char* view, const std::string& key,
                             const char* value, const std::string& text) {
        Fields fields = {{"by", "registry"}, {"hive", hive},   {"view", view},
                         {"key", key},       {"value", value}, {"text", text}};
        return fields;
    };
    const Fields nothing = {{"n", "null"}};
    const auto inFile = [](const std::string& path, const std::string& offset) {
        return Fields{{"by", "file"}, {"path", path}, {"offset", offset}};
    };
    const Fields today = registry("HKLM", "32-bit", kFirefoxKeyText, "CurrentVersion", "140.0");

    const std::string list = release + "\\extensions.json";
    const std::string cache = legacy + "\\extensions.cache";
    const std::string package = release + "\\" + kPackageName;
    const std::string across = std::to_string(kIdAcrossReads);
    const std::string utf8List = ProfileFolder(kUtf8Profile) + "\\extensions.json";
    const std::string storeIni = StoreFirefoxDataFolder() + "\\profiles.ini";
    const std::string storeList =
        StoreFirefoxDataFolder() + "\\" + kStoreProfile + "\\extensions.json";
    const std::string store146 = "Mozilla.Firefox_146.0.1.0_x64__n80bbvh6b1yt2";
    const std::string store10 = "Mozilla.Firefox_1.0.0.0_x64__n80bbvh6b1yt2";
    const std::string localAppData =
        "SHGetFolderPathA CSIDL_LOCAL_APPDATA: " + LocalApplicationDataFolder();
    const std::string lookup = "GetProcAddress kernel32.dll GetPackagesByPackageFamily: ";
    const std::string packageList =
        "GetPackagesByPackageFamily Mozilla.Firefox_n80bbvh6b1yt2, room for ";
    constexpr Needs kAny = Needs::kAny, k64 = Needs::kSixtyFourBitWindows;
    constexpr Needs k32Module = Needs::kThirtyTwoBitModule;
    // clang-format off
    std::vector<ExplainRow> rows = {
        {"no Firefox: nothing registered, the extension not looked for", ClearExplainState, kAny,
         kNone, 1, {"Firefox: not registered (no CurrentVersion in the ", lookup,
                    "extension: not looked for (no Firefox registered)", "flags:  0x00000000"},
         nothing, nothing},
        {"Firefox in the machine hive's 32-bit view", FirefoxIn(View::k32, kFirefoxKeyText, "140.0"),
         kAny, kRegistered, 0, {firefox32 + "140.0 (call ", "extension: not found ("}, today,
         nothing},
        {"Firefox in the machine hive's 64-bit view alone",
         FirefoxIn(View::k64, kFirefoxKeyText, "140.0 (x64 en-US)"), k64, kRegistered, 0,
         {"Firefox: HKLM 64-bit view " + kFirefoxKeyText + " CurrentVersion = 140.0 (x64 en-US) (call "},
         registry("HKLM", "64-bit", kFirefoxKeyText, "CurrentVersion", "140.0 (x64 en-US)"), nothing},
        {"Firefox in the user's hive alone: the registry's whole trail", UserFirefox("2.0"), kAny,
         kRegistered, 0, {"Firefox: HKCU " + kFirefoxKeyText + " CurrentVersion = 2.0 (call "},
         {{"by", "registry"}, {"hive", "HKCU"}, {"view", "null"}, {"key", kFirefoxKeyText}, {"text", "2.0"}},
         nothing, kRegistryCalls, userHiveLines},
        {"Firefox ESR alone", FirefoxIn(View::k32, kEsrKeyText, "128.5.1esr"), kAny, kRegistered, 0,
         {"Firefox: HKLM 32-bit view " + kEsrKeyText + " CurrentVersion = 128.5.1esr (call ",
          opened("HKLM 32-bit view " + kFirefoxKeyText, open32, false)},
         registry("HKLM", "32-bit", kEsrKeyText, "CurrentVersion", "128.5.1esr"), nothing},
        {"Firefox 1.0: too old", FirefoxIn(View::k32, kFirefoxKeyText, "1.0"), kAny,
         kRegisteredOld, 0, {firefox32 + "1.0, below 1.5: too old (call "},
         registry("HKLM", "32-bit", kFirefoxKeyText, "CurrentVersion", "1.0"), nothing},
        {"the product key in the 32-bit view", ProductKey("1.0"), kAny, kInstalled, 0,
         {"extension: HKLM 32-bit view " + kProductKeyText + " id = 1.0 (call "}, today,
         registry("HKLM", "32-bit", kProductKeyText, "id", "1.0")},
        {"today's Firefox without the extension: not found", Today(ExtensionList(false)), kAny,
         kRegistered, 0, {firefox32 + "140.0 (call ", "extension: not found ("}, today, nothing},
        {"extensions.json of the installation's default profile, the identifier across two "
         "reads: the files' whole trail", Today(longList), kAny, kInstalled, 0,
         {"extension: found in " + list + " at byte " + across + " (call "},
         today, inFile(list, across), kFileCalls, listLines},
        {"extensions.json of the installation's default profile", Today(listWithId), kAny,
         kInstalled, 0, {"extension: found in " + list + " at byte " + listAt + " (call "},
         today, inFile(list, listAt)},
        {"extensions.cache of the legacy default profile",
         Today(ExtensionList(false), cache, cacheWithId), kAny, kInstalled, 0,
         {"GetPrivateProfileIntA " + profiles + " [Profile0] Default: 0",
          "GetPrivateProfileIntA profiles.ini [Profile1] Default: 1",
          "GetPrivateProfileStringA profiles.ini [Profile1] Path: \"" + std::string(kDefaultProfile) + "\"",
          "extension: found in " + cache + " at byte " + cacheAt + " (call "},
         today, inFile(cache, cacheAt)},
        {"Windows NT 4.0 (Wine's nt40, for the checker alone): not supported", ClearExplainState,
         kAny, SystemUnsupported, 0,
         {"GetVersionExA: 4.0 build 1381, service pack 6.0",
          "Windows: 4.0 build 1381 service pack 6, not supported (older than Windows 2000 SP3) (call 1)"},
         nothing, nothing, {}, {}, "nt40"},
        // Windows 98 tells the 32-bit module, through GetVersion, to open its files without
        // delete sharing, which that system refuses.
        {"Windows 98 (win98): not supported, and the files opened as that Windows takes them",
         Today(listWithId), k32Module, SystemUnsupported | kInstalled, 0,
         {"CreateFileA " + list + ", sharing read: opened",
          "GetVersion: 0xC0000A04, 4.10, Windows 95/98/Me",
          "Windows: 4.10 build ", ", not supported (older than Windows 2000 SP3) (call 1)",
          "extension: found in " + list + " at byte " + listAt + " (call "},
         today, inFile(list, listAt), {}, {}, "win98"},
        {"a profile named in UTF-8: opened by the wide call, its path in UTF-8 in JSON",
         std::bind(MakeUtf8Profile, listWithId, std::placeholders::_1), kAny, kInstalled, 0,
         {"MultiByteToWideChar code page 0 \"" + FirefoxDataFolder() + "\\\"",
          "CreateFileW " + OnConsole(utf8List) + ", sharing read|delete: opened",
          "extension: found in " + OnConsole(utf8List) + " at byte " + listAt + " (call "},
         today, inFile(utf8List, listAt)},
        {"the .xpi in the installation's default profile",
         Today(ExtensionList(false), package, "PK\3\4"), kAny, kInstalled, 0,
         {"extension: its package is there: " + package + " (call "},
         today, {{"by", "package"}, {"path", package}}},
        {"the Microsoft Store's Firefox: its package looked up and listed, the extension in its own profile",
         StoreProfile(listWithId), kAny, kInstalled, 0,
         {lookup + "found, watched",
          packageList + "0 names in 0 units: 1 name in " + std::to_string(store146.size() + 1) + " units needed",
          packageList + "1 name in " + std::to_string(store146.size() + 1) + " units: 1 package: " + store146,
          localAppData, "CreateFileA " + storeIni + ", sharing read|write|delete: opened",
          "Firefox: the Microsoft Store's package " + store146 + " (call ",
          "extension: found in " + storeList + " at byte " + listAt + " (call "},
         {{"by", "packages"}}, inFile(storeList, listAt), {}, {}, nullptr, {store146}},
        {"the Microsoft Store's Firefox 1.0 beside 146 listed first: too old only if both were",
         StoreProfile(ExtensionList(false)), kAny, kRegistered, 0,
         {packageList + "2 names in " + std::to_string(store146.size() + store10.size() + 2) + " units: 2 packages: " + store146 + ", " + store10,
          "Firefox: the Microsoft Store's package " + store146 + ", " + store10 + " (call "},
         {{"by", "packages"}}, nothing, {}, {}, nullptr, {store146, store10}},
        {"the Microsoft Store's Firefox 1.0: too old", StoreProfile(ExtensionList(false)), kAny,
         kRegisteredOld, 0, {"Firefox: the Microsoft Store's package " + store10 + ", below 1.5: too old (call "},
         {{"by", "packages"}}, nothing, {}, {}, nullptr, {store10}},
        {"a classic Firefox and the package's own profiles.ini, the extension there: the "
         "registry decides, the package's profiles are not read",
         StoreProfile(listWithId, "140.0"), kAny, kRegistered, 0,
         {firefox32 + "140.0 (call ", "extension: not found ("}, today, nothing},
    };
    // clang-format on
    return rows;
}

}  // namespace

void RunExplain(Report& report, const std::string& dll, const std::string& checker,
                const std::string& storeExplain) {
    report.Note(Format("the %s module on a %s Windows", sizeof(void*) == 8 ? "64-bit" : "32-bit",
                       SixtyFourBitWindows() ? "64-bit" : "32-bit"));
    const std::string run = Quote(checker) + " --explain ";
    // Wine's settings for the checker alone, by its file name.
    const std::string appDefaults = AppDefaultsKey(checker.substr(checker.find_last_of("/\\") + 1));
    for (const ExplainRow& row : ExplainRows()) {
        report.NextRow();
        if (row.needs == Needs::kSixtyFourBitWindows && !SixtyFourBitWindows()) {
            report.Pass(row.name + ": left out, a 32-bit Windows has one view");
            continue;
        }
        if (row.needs == Needs::kThirtyTwoBitModule && sizeof(void*) == 8) {
            report.Pass(row.name + ": left out, the 64-bit module runs on no such Windows");
            continue;
        }
        std::string error;
        if (!row.make(&error) ||
            (row.windows != nullptr &&
             !SetStringValue(HKEY_CURRENT_USER, appDefaults, "Version", row.windows, &error))) {
            report.Fail(row.name, "setting up: " + error);
            ClearExplainState(&error);
            DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, &error);
            continue;
        }
        std::string packages;
        for (const std::string& name : row.packages) packages += " " + Quote(name);
        const std::string store = Quote(storeExplain) + " ";
        const ProcessOutcome text = row.packages.empty()
                                        ? RunProcess(run + Quote(dll))
                                        : RunProcess(store + Quote(dll) + packages);
        const ProcessOutcome json = row.packages.empty()
                                        ? RunProcess(run + "--json " + Quote(dll))
                                        : RunProcess(store + "--json " + Quote(dll) + packages);
        if (!ClearExplainState(&error) || !DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, &error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        std::string why;
        const DWORD exitCode = row.result == 1 ? 0 : 1;
        if (text.exitCode != exitCode || json.exitCode != exitCode) {
            why += Format("exit %lu and %lu with --json, expected %lu; ", text.exitCode,
                          json.exitCode, exitCode);
        }
        if (!text.err.empty() || !json.err.empty()) why += "standard error is not empty; ";
        for (const std::string& wanted : row.printed) {
            if (text.out.find(wanted) == std::string::npos) {
                why += Visible(wanted) + " not printed; ";
            }
        }
        if (!row.keyCalls.empty()) {
            const std::vector<std::string> lines = KeyLines(text.out, row.keyCalls);
            for (size_t i = 0; i < lines.size() || i < row.keyLines.size(); ++i) {
                const std::string got = i < lines.size() ? lines[i] : "(none)";
                const std::string wanted = i < row.keyLines.size() ? row.keyLines[i] : "(none)";
                if (got.find(wanted) == std::string::npos) {
                    why += Format("key line %u is %s, expected one holding %s; ",
                                  static_cast<unsigned>(i + 1), Visible(got).c_str(),
                                  Visible(wanted).c_str());
                    break;
                }
            }
        }
        const std::string jsonWhy = JsonDifference(json.out, text.out, row);
        if (!jsonWhy.empty()) {
            why += jsonWhy +
                   (jsonWhy.size() > 1 && jsonWhy.substr(jsonWhy.size() - 2) == "; " ? "" : "; ");
        }
        if (why.empty()) {
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why + "it printed: " + OneLine(text.out));
        }
    }
}

}  // namespace wine_tests
