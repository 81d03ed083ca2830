// ostrell_wine_tests: runs the real ostrellapi.dll under Wine against machine states this program
// makes itself in its private prefix, and checks the flag word and the return value.
//
//   ostrell_wine_tests.exe registration DLL
//   ostrell_wine_tests.exe extension    DLL
//   ostrell_wine_tests.exe locale       DLL
//   ostrell_wine_tests.exe versions     DLL CALLER_EXE
//   ostrell_wine_tests.exe checker      DLL CHECKER_EXE
//   ostrell_wine_tests.exe wow64        DLL CHECKER_EXE   (in a win64 prefix)
//
// Paths may be Unix paths; they are reached through Wine's Z: drive. Each group is a table of
// rows; every row clears the Firefox keys, the product key and the user's Firefox files before
// and after itself, so rows don't see each other's state. A failing row prints its index and
// name, what came back and what was expected. The report and the exit status are harness.h's.
//
// The registry edits are made in the machine and the user hive of the prefix the program runs
// in, and the files in its user's application-data folder: run it only in a throwaway prefix
// (run-in-prefix.sh makes one).
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "ostrellapi.h"

using namespace harness;

namespace {

// ---------------------------------------------------------------------------------------------
// Registry states

// What one hive holds under the Firefox key: no key, the key without the value, or the value
// with an exact type and exact bytes.
struct HiveState {
    enum Kind { kNoKey, kKeyOnly, kValue } kind = kNoKey;
    DWORD type = REG_NONE;
    std::string bytes;
};

HiveState NoKey() { return {}; }
HiveState KeyOnly() { return {HiveState::kKeyOnly, REG_NONE, {}}; }
HiveState Bytes(DWORD type, std::string bytes) {
    return {HiveState::kValue, type, std::move(bytes)};
}
// A REG_SZ as programs usually write it: the terminator counted in the size.
HiveState Sz(const std::string& text) { return Bytes(REG_SZ, text + '\0'); }
HiveState Dword(DWORD value) {
    return Bytes(REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

bool WriteHive(HKEY hive, const HiveState& state, std::string* error) {
    if (state.kind == HiveState::kNoKey) return true;
    HKEY key;
    LONG result = RegCreateKeyExA(hive, kFirefoxKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr);
    if (result != ERROR_SUCCESS) {
        *error = "cannot create the Firefox key: " + ResultText(result);
        return false;
    }
    if (state.kind == HiveState::kValue) {
        result = RegSetValueExA(key, kFirefoxValue, 0, state.type,
                                reinterpret_cast<const BYTE*>(state.bytes.data()),
                                static_cast<DWORD>(state.bytes.size()));
        if (result != ERROR_SUCCESS) *error = "cannot write CurrentVersion: " + ResultText(result);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool MakeFirefoxState(const HiveState& machine, const HiveState& user, std::string* error) {
    return ClearFirefox(error) && WriteHive(HKEY_LOCAL_MACHINE, machine, error) &&
           WriteHive(HKEY_CURRENT_USER, user, error);
}

// ---------------------------------------------------------------------------------------------
// The DLL

struct Answer {
    CompatibilityFlags flags;
    int result;
    int nullResult;  // the same question with a null pointer
};

class Module {
public:
    explicit Module(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {
        if (handle_ == nullptr) {
            error_ = Format("cannot load %s (error %lu)", path.c_str(), GetLastError());
            return;
        }
        check_ = reinterpret_cast<OstrellCompatibilityCheckFn>(
            reinterpret_cast<void*>(GetProcAddress(handle_, "OstrellCompatibilityCheck")));
        if (check_ == nullptr) error_ = path + " has no export OstrellCompatibilityCheck";
    }
    ~Module() {
        if (handle_ != nullptr) FreeLibrary(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Loaded() const { return check_ != nullptr; }
    const std::string& Error() const { return error_; }

    // The word is filled with ones first: the export must replace it, not add bits to it.
    Answer Ask() const {
        Answer answer;
        answer.flags = 0xFFFFFFFFu;
        answer.result = check_(&answer.flags);
        answer.nullResult = check_(nullptr);
        return answer;
    }

private:
    HMODULE handle_;
    OstrellCompatibilityCheckFn check_ = nullptr;
    std::string error_;
};

void JudgeAnswer(Report& report, const std::string& name, const Answer& got,
                 CompatibilityFlags flags, int result) {
    if (got.flags == flags && got.result == result && got.nullResult == result) {
        report.Pass(name);
        return;
    }
    report.Fail(name, Format("got flags 0x%08X return %d (return %d with a null pointer), "
                             "expected flags 0x%08X return %d",
                             got.flags, got.result, got.nullResult, flags, result));
}

// ---------------------------------------------------------------------------------------------
// Registration: which hive is read, what counts as a value, how the version text is read.
// Runs in this process at Wine's default version (Windows 7), so SystemUnsupported stays clear.

struct RegistrationRow {
    std::string name;
    HiveState machine;
    HiveState user;
    CompatibilityFlags flags;
    int result;
};

constexpr CompatibilityFlags kNone = 0;
constexpr CompatibilityFlags kRegistered = BrowserRegistered;
constexpr CompatibilityFlags kRegisteredOld = BrowserRegistered | BrowserTooOld;

void RunRegistrationRows(Report& report, const Module& module,
                         const std::vector<RegistrationRow>& rows) {
    for (const RegistrationRow& row : rows) {
        report.NextRow();
        std::string error;
        if (!MakeFirefoxState(row.machine, row.user, &error)) {
            report.Fail(row.name, "setting up: " + error);
            continue;
        }
        const Answer got = module.Ask();
        if (!ClearFirefox(&error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        JudgeAnswer(report, row.name, got, row.flags, row.result);
    }
}

// What this Wine's RegQueryValueExA makes of a value, queried the way the module queries it:
// 256 zeroed bytes offered, the type not asked for.
LONG QueryLikeTheModule(HKEY hive, const HiveState& state) {
    std::string error;
    if (!MakeFirefoxState(state, NoKey(), &error)) return -1;
    HKEY key;
    LONG result = RegOpenKeyExA(hive, kFirefoxKey, 0, KEY_READ, &key);
    if (result == ERROR_SUCCESS) {
        BYTE buffer[256] = {};
        DWORD size = sizeof buffer;
        result = RegQueryValueExA(key, kFirefoxValue, nullptr, nullptr, buffer, &size);
        RegCloseKey(key);
    }
    ClearFirefox(&error);
    return result;
}

bool InProcessVersionIsSupported(Report& report) {
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
    report.Note(Format("this process sees Windows %lu.%lu build %lu service pack %u",
                       info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                       info.wServicePackMajor));
    return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1);
}

void RunRegistration(Report& report, const Module& module) {
    report.NextRow();
    if (!InProcessVersionIsSupported(report)) {
        report.Fail("precondition",
                    "the prefix's default Windows version is not a supported one; "
                    "the rows below would all carry SystemUnsupported");
        return;
    }
    report.Pass("precondition: the prefix's default Windows version is supported");

    const std::string twoThenNines = "2" + std::string(255, '9');  // 256 bytes, no zero byte
    // A REG_SZ of exactly 256 characters and no terminator. Windows can hand such a value over
    // as it is; Wine wants room for a terminator and answers ERROR_MORE_DATA, which the module
    // must take as no value. The row expects whatever this Wine's query says.
    const HiveState sz256 = Bytes(REG_SZ, twoThenNines);
    const LONG sz256Query = QueryLikeTheModule(HKEY_LOCAL_MACHINE, sz256);
    report.Note("a REG_SZ of 256 characters without terminator, queried into 256 bytes: " +
                std::string(sz256Query == ERROR_SUCCESS     ? "ERROR_SUCCESS"
                            : sz256Query == ERROR_MORE_DATA ? "ERROR_MORE_DATA"
                                                            : ResultText(sz256Query)));

    std::vector<RegistrationRow> rows = {
        // Which hive: the machine's first, the user's only when the machine has no value.
        {"neither hive", NoKey(), NoKey(), kNone, 1},
        {"machine 2.0 only", Sz("2.0"), NoKey(), kRegistered, 0},
        {"no Firefox after a registered one (no state kept)", NoKey(), NoKey(), kNone, 1},
        {"user 1.0 only", NoKey(), Sz("1.0"), kRegisteredOld, 0},
        {"machine 2.0 wins over user 1.0", Sz("2.0"), Sz("1.0"), kRegistered, 0},
        {"machine 1.0 wins over user 2.0", Sz("1.0"), Sz("2.0"), kRegisteredOld, 0},
        {"machine key without the value, user 2.0", KeyOnly(), Sz("2.0"), kRegistered, 0},
        {"machine key without the value, user 1.0", KeyOnly(), Sz("1.0"), kRegisteredOld, 0},
        {"keys without the value in both hives", KeyOnly(), KeyOnly(), kNone, 1},

        // What counts as a value: whatever the query returns into 256 bytes, of any type.
        {"machine REG_SZ of 300 characters, user 1.0", Sz(std::string(300, '2')), Sz("1.0"),
         kRegisteredOld, 0},
        {"machine REG_SZ of 300 characters only", Sz(std::string(300, '2')), NoKey(), kNone, 1},
        {"user REG_SZ of 300 characters only", NoKey(), Sz(std::string(300, '2')), kNone, 1},
        {"machine REG_SZ of 256 characters without terminator, user 1.0", sz256, Sz("1.0"),
         sz256Query == ERROR_SUCCESS ? kRegistered : kRegisteredOld, 0},
        {"machine REG_SZ of 255 characters (256 bytes with its terminator)",
         Sz("2" + std::string(254, '9')), NoKey(), kRegistered, 0},
        {"machine REG_SZ of 256 characters (257 bytes with its terminator), user 1.0",
         Sz(twoThenNines), Sz("1.0"), kRegisteredOld, 0},
        {"machine REG_BINARY of 257 bytes '1.000...', user 2.0",
         Bytes(REG_BINARY, "1." + std::string(255, '0')), Sz("2.0"), kRegistered, 0},
        {"machine REG_DWORD 2 (bytes 02 00 00 00: no number)", Dword(2), NoKey(), kRegisteredOld,
         0},
        {"machine REG_DWORD 0x32 (bytes '2' 00 00 00)", Dword(0x32), NoKey(), kRegistered, 0},
        {"machine REG_BINARY '2.0' without terminator", Bytes(REG_BINARY, "2.0"), NoKey(),
         kRegistered, 0},
        {"machine REG_BINARY of 256 non-zero bytes '2999...'", Bytes(REG_BINARY, twoThenNines),
         NoKey(), kRegistered, 0},
        {"machine REG_BINARY of zero bytes", Bytes(REG_BINARY, ""), NoKey(), kRegisteredOld, 0},
        {"machine REG_NONE '2.0'", Bytes(REG_NONE, std::string("2.0\0", 4)), NoKey(),
         kRegistered, 0},
        {"machine REG_EXPAND_SZ '1.0'", Bytes(REG_EXPAND_SZ, std::string("1.0\0", 4)), NoKey(),
         kRegisteredOld, 0},
        {"machine REG_MULTI_SZ '1.0' '2.0'", Bytes(REG_MULTI_SZ, std::string("1.0\0" "2.0\0\0", 9)),
         NoKey(), kRegisteredOld, 0},
    };

    // How the version text is read: one decimal number at its start, "." as the point, below
    // 1.5 is too old and no number at all reads as 0.0.
    const struct {
        const char* text;
        CompatibilityFlags flags;
    } texts[] = {
        {"1.5", kRegistered},
        {"1.49", kRegisteredOld},
        {"1.4999", kRegisteredOld},
        {"1.5.0.9 (en-US)", kRegistered},
        {"1.0.7", kRegisteredOld},
        {"1.10", kRegisteredOld},   // one number, 1.1: not a dotted version
        {"10.0", kRegistered},      // compared as numbers, not as text
        {"3.6.28", kRegistered},
        {"", kRegisteredOld},
        {"abc", kRegisteredOld},
        {"v2.0", kRegisteredOld},
        {"1,5", kRegisteredOld},    // a comma ends the number
        {" \t2.0", kRegistered},    // leading white space is skipped
        {"-2.0", kRegisteredOld},
        {"+1.5", kRegistered},
        {".9", kRegisteredOld},
        {"15e-1", kRegistered},
        {"0.15E1", kRegistered},
        {"1e400", kRegistered},     // beyond the double range: infinity, not too old
        {"-1e400", kRegisteredOld},
        {"1e-400", kRegisteredOld},
    };
    for (const auto& text : texts) {
        rows.push_back({Format("machine \"%s\"", text.text), Sz(text.text), NoKey(), text.flags,
                        0});
    }
    rows.push_back({"user \"1.5\" (the user hive reads the same way)", NoKey(), Sz("1.5"),
                    kRegistered, 0});
    rows.push_back({"user \"1.49\"", NoKey(), Sz("1.49"), kRegisteredOld, 0});

    RunRegistrationRows(report, module, rows);
}

// ---------------------------------------------------------------------------------------------
// German locale: the C library's locale, the thread locale and the user's decimal separator all
// say ",", and the version is still read with ".".

void RunGermanLocale(Report& report, const Module& module) {
    report.NextRow();
    const char* accepted = nullptr;
    for (const char* name : {"German", "German_Germany.1252", "de-DE", "de_DE", "deu"}) {
        const char* result = std::setlocale(LC_ALL, name);
        report.Note(Format("setlocale(LC_ALL, \"%s\") -> %s", name, result ? result : "(null)"));
        if (result != nullptr && accepted == nullptr) accepted = name;
    }
    if (accepted == nullptr || std::setlocale(LC_ALL, accepted) == nullptr) {
        report.Fail("C library locale", "no German locale name was accepted");
        return;
    }
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    if (std::strcmp(printed, "1,5") != 0) {
        report.Fail("C library locale", Format("after setlocale(\"%s\") 1.5 prints as \"%s\", not "
                                               "\"1,5\": the switch did not take",
                                               accepted, printed));
        return;
    }
    report.Pass(Format("C library locale \"%s\": 1.5 prints as \"%s\"", accepted, printed));

    report.NextRow();
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    if (!SetThreadLocale(german) || GetThreadLocale() != german) {
        report.Fail("thread locale",
                    Format("SetThreadLocale(0x%04lX) did not take: the thread locale is 0x%04lX",
                           german, GetThreadLocale()));
        return;
    }
    report.Pass(Format("thread locale 0x%04lX", german));

    SavedValue decimal(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal");
    std::string error;
    if (!SetStringValue(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal", ",",
                        &error)) {
        report.Note("cannot set the user's decimal separator: " + error);
    }

    char separator[8] = "?";
    GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, separator, sizeof separator);
    report.Note(Format("the thread locale's decimal separator: \"%s\"", separator));
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    report.Note(Format("the user's decimal separator: \"%s\"", separator));

    // A reader that followed any of these would take "1,5" and "1,9" as 1.5 and 1.9, and
    // "1.5" as 1.
    RunRegistrationRows(
        report, module,
        {
            {"German: machine \"1.5\" is 1.5, not too old", Sz("1.5"), NoKey(), kRegistered, 0},
            {"German: machine \"1,5\" is 1, too old", Sz("1,5"), NoKey(), kRegisteredOld, 0},
            {"German: user \"1,9\" is 1, too old", NoKey(), Sz("1,9"), kRegisteredOld, 0},
        });
}

// ---------------------------------------------------------------------------------------------
// The extension: the product key in the machine hive, else the identifier in the text of the
// default profile's extensions.cache, with real files below this user's application-data
// folder. Runs in this process at the prefix's default Windows version. Every row makes its
// Firefox key, product key and files, asks, and removes all of them again.

constexpr CompatibilityFlags kInstalled = BrowserRegistered | ExtensionInstalled;
constexpr CompatibilityFlags kInstalledOld = BrowserRegistered | BrowserTooOld | ExtensionInstalled;

constexpr char kProfileList[] = "profiles.ini";
constexpr char kDefaultPath[] = "Profiles/k3x9p2qa.default";  // kDefaultProfileCache's folder
constexpr char kOtherPath[] = "Profiles/w7n2c5hd.work";
constexpr char kOtherCache[] = "Profiles\\w7n2c5hd.work\\extensions.cache";

// One [ProfileN] section as Firefox writes it; `isDefault` adds "Default=1".
std::string Section(int index, const std::string& path, bool isDefault) {
    return Format("[Profile%d]\nName=profile%d\nIsRelative=1\nPath=%s\n%s", index, index,
                  path.c_str(), isDefault ? "Default=1\n" : "");
}

// profiles.ini: Firefox's [General] section, then `sections`, a blank line before each.
std::string ProfileListOf(std::initializer_list<std::string> sections) {
    std::string text = "[General]\nStartWithLastProfile=1\n";
    for (const std::string& section : sections) text += "\n" + section;
    return text;
}

// A reading that the platform defines. The row asks this Wine the same question the module
// asks and expects what the answer implies.
struct PlatformQuestion {
    enum Kind { kNone, kProfileInt, kProfileString, kOpenWhileHeld } kind = kNone;
    std::string section;
    std::string key;
    std::string meant;  // kProfileString: the text the file means to hold
    CompatibilityFlags ifYes = 0;
    CompatibilityFlags ifNo = 0;
};

struct ExtensionRow {
    explicit ExtensionRow(std::string rowName) : name(std::move(rowName)) {}

    ExtensionRow& Firefox(const char* version) {
        firefox = version;
        return *this;
    }
    // A file below BrowserDataDir, by its path there.
    ExtensionRow& File(std::string relative, std::string bytes) {
        files.emplace_back(std::move(relative), std::move(bytes));
        return *this;
    }
    ExtensionRow& ProfileList(std::string text) { return File(kProfileList, std::move(text)); }
    // Firefox's usual profiles.ini with its one profile, and `cache` as that profile's cache.
    ExtensionRow& DefaultProfile(std::string cache) {
        return ProfileList(DefaultProfilesIni()).File(kDefaultProfileCache, std::move(cache));
    }
    ExtensionRow& Product(HKEY hive, HiveState value) {
        productHive = hive;
        product = std::move(value);
        return *this;
    }
    // Another handle on the default profile's cache, open while the DLL is asked.
    ExtensionRow& Hold(DWORD access, DWORD share) {
        hold = true;
        holdAccess = access;
        holdShare = share;
        return *this;
    }
    ExtensionRow& Expect(CompatibilityFlags expected, int expectedResult = 0) {
        flags = expected;
        result = expectedResult;
        return *this;
    }
    // GetPrivateProfileIntA(section, key, 0) on the row's profiles.ini: non-zero or zero.
    ExtensionRow& ExpectByProfileInt(std::string section, std::string key,
                                     CompatibilityFlags ifNonZero, CompatibilityFlags ifZero) {
        question = {PlatformQuestion::kProfileInt, std::move(section), std::move(key), {},
                    ifNonZero, ifZero};
        return *this;
    }
    // GetPrivateProfileStringA(section, key, "") into 260 bytes: `meant` or something else.
    ExtensionRow& ExpectByProfileString(std::string section, std::string key, std::string meant,
                                        CompatibilityFlags ifMeant, CompatibilityFlags otherwise) {
        question = {PlatformQuestion::kProfileString, std::move(section), std::move(key),
                    std::move(meant), ifMeant, otherwise};
        return *this;
    }
    // While the row's handle is open: does CreateFileA(GENERIC_READ, FILE_SHARE_READ) open the
    // cache, as the module opens it?
    ExtensionRow& ExpectByOpenWhileHeld(CompatibilityFlags ifOpens, CompatibilityFlags otherwise) {
        question = {PlatformQuestion::kOpenWhileHeld, {}, {}, {}, ifOpens, otherwise};
        return *this;
    }

    std::string name;
    const char* firefox = "2.0";  // the machine's CurrentVersion; null: no Firefox
    std::vector<std::pair<std::string, std::string>> files;
    HKEY productHive = nullptr;  // null: no product key
    HiveState product;
    bool hold = false;
    DWORD holdAccess = 0;
    DWORD holdShare = 0;
    PlatformQuestion question;
    CompatibilityFlags flags = 0;
    int result = 0;
};

bool MakeExtensionState(const ExtensionRow& row, const std::string& firefoxFolder,
                        std::string* error) {
    if (!ClearBrowserState(error) || !MakeMachineFirefox(row.firefox, error)) return false;
    for (const auto& file : row.files) {
        if (!WriteWholeFile(firefoxFolder + "\\" + file.first, file.second, error)) return false;
    }
    return row.productHive == nullptr ||
           SetValue(row.productHive, kProductKey, kProductValue, row.product.type,
                    row.product.bytes, error);
}

// Asks this Wine the row's question, notes the answer and returns the flags it implies.
CompatibilityFlags ExpectedByPlatform(Report& report, const ExtensionRow& row,
                                      const std::string& firefoxFolder) {
    const PlatformQuestion& question = row.question;
    const std::string list = firefoxFolder + "\\" + kProfileList;
    switch (question.kind) {
    case PlatformQuestion::kProfileInt: {
        const UINT got = GetPrivateProfileIntA(question.section.c_str(), question.key.c_str(), 0,
                                               list.c_str());
        report.Note(Format("%s: GetPrivateProfileIntA(\"%s\", \"%s\") reads %d", row.name.c_str(),
                           question.section.c_str(), question.key.c_str(),
                           static_cast<int>(got)));
        return got != 0 ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kProfileString: {
        char text[MAX_PATH] = {};
        const DWORD copied = GetPrivateProfileStringA(question.section.c_str(),
                                                      question.key.c_str(), "", text, MAX_PATH,
                                                      list.c_str());
        report.Note(Format("%s: GetPrivateProfileStringA(\"%s\", \"%s\") reads %s (%lu characters)",
                           row.name.c_str(), question.section.c_str(), question.key.c_str(),
                           Visible(text).c_str(), copied));
        return question.meant == text ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kOpenWhileHeld: {
        const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
        HANDLE file = CreateFileA(cache.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD lastError = GetLastError();
        const bool opened = file != INVALID_HANDLE_VALUE;
        if (opened) CloseHandle(file);
        report.Note(Format("%s: a second CreateFileA(GENERIC_READ, FILE_SHARE_READ) %s",
                           row.name.c_str(),
                           opened ? "opens the cache"
                                  : Format("fails with error %lu", lastError).c_str()));
        return opened ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kNone:
        break;
    }
    return row.flags;
}

void RunExtensionRows(Report& report, const Module& module, const std::string& firefoxFolder,
                      const std::vector<ExtensionRow>& rows) {
    for (const ExtensionRow& row : rows) {
        report.NextRow();
        std::string error;
        if (!MakeExtensionState(row, firefoxFolder, &error)) {
            report.Fail(row.name, "setting up: " + error);
            ClearBrowserState(&error);
            continue;
        }
        HANDLE held = INVALID_HANDLE_VALUE;
        if (row.hold) {
            const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
            held = CreateFileA(cache.c_str(), row.holdAccess, row.holdShare, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (held == INVALID_HANDLE_VALUE) {
                report.Fail(row.name, Format("setting up: cannot hold %s open (error %lu)",
                                             cache.c_str(), GetLastError()));
                ClearBrowserState(&error);
                continue;
            }
        }
        const CompatibilityFlags flags = ExpectedByPlatform(report, row, firefoxFolder);
        const Answer got = module.Ask();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (!ClearBrowserState(&error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        JudgeAnswer(report, row.name, got, flags, row.result);
    }
}

// No state kept: one machine, changed between calls, and each call tells the change.
void RunRepeatedCalls(Report& report, const Module& module, const std::string& firefoxFolder) {
    const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
    const std::string list = firefoxFolder + "\\" + kProfileList;
    const struct {
        const char* name;
        std::function<bool(std::string*)> change;
        CompatibilityFlags flags;
        int result;
    } steps[] = {
        {"calls in a row: a cache without the identifier",
         [&](std::string* error) {
             return MakeMachineFirefox("2.0", error) &&
                    WriteDefaultProfile(ExtensionCache(false), error);
         },
         kRegistered, 0},
        {"calls in a row: the identifier added to the cache",
         [&](std::string* error) { return WriteWholeFile(cache, ExtensionCache(true), error); },
         kInstalled, 0},
        {"calls in a row: the identifier removed again",
         [&](std::string* error) { return WriteWholeFile(cache, ExtensionCache(false), error); },
         kRegistered, 0},
        {"calls in a row: the product key written",
         [&](std::string* error) { return SetProductId(HKEY_LOCAL_MACHINE, "1.0", error); },
         kInstalled, 0},
        {"calls in a row: the product key removed",
         [&](std::string* error) { return ClearProduct(error); }, kRegistered, 0},
        {"calls in a row: another profile, whose cache holds the identifier, made the default",
         [&](std::string* error) {
             return WriteWholeFile(firefoxFolder + "\\" + kOtherCache, ExtensionCache(true),
                                   error) &&
                    WriteWholeFile(list,
                                   ProfileListOf({Section(0, kDefaultPath, false),
                                                  Section(1, kOtherPath, true)}),
                                   error);
         },
         kInstalled, 0},
        {"calls in a row: Firefox removed", [&](std::string* error) { return ClearFirefox(error); },
         kNone, 1},
    };
    bool ready = true;
    for (const auto& step : steps) {
        report.NextRow();
        std::string error;
        if (!ready) {
            report.Fail(step.name, "an earlier step could not be set up");
            continue;
        }
        if (!step.change(&error)) {
            report.Fail(step.name, "setting up: " + error);
            ready = false;
            continue;
        }
        JudgeAnswer(report, step.name, module.Ask(), step.flags, step.result);
    }
    std::string error;
    if (!ClearBrowserState(&error)) {
        report.NextRow();
        report.Fail("calls in a row", "cleaning up: " + error);
    }
}

// Whether the product key is in `hive`.
bool HasProductKey(HKEY hive) {
    HKEY key;
    if (RegOpenKeyExA(hive, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void RunExtension(Report& report, const Module& module) {
    report.NextRow();
    const std::string firefoxFolder = FirefoxDataFolder();
    if (!InProcessVersionIsSupported(report)) {
        report.Fail("precondition",
                    "the prefix's default Windows version is not a supported one; "
                    "the rows below would all carry SystemUnsupported");
        return;
    }
    if (firefoxFolder.empty()) {
        report.Fail("precondition", "SHGetFolderPathA(CSIDL_APPDATA) failed");
        return;
    }
    report.Note("BrowserDataDir: " + firefoxFolder);
    // The rows delete what they make; in a fresh prefix none of it is there to begin with.
    if (GetFileAttributesA(MozillaFolder().c_str()) != INVALID_FILE_ATTRIBUTES ||
        HasProductKey(HKEY_LOCAL_MACHINE) || HasProductKey(HKEY_CURRENT_USER)) {
        report.Fail("precondition", "this prefix already has a Mozilla folder or a product key; "
                                    "it is not a fresh one");
        return;
    }
    report.Pass("precondition: supported Windows, no Mozilla folder, no product key");

    const std::string id = kExtensionId;
    const std::string with = ExtensionCache(true);
    const std::string without = ExtensionCache(false);
    std::string upper = id;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    const std::string defaultFolder = firefoxFolder + "\\Profiles\\k3x9p2qa.default";
    const std::string longId = std::string(300, 'x');
    // The default profile's cache, and another profile's, each with or without the identifier.
    const auto both = [&](ExtensionRow row, bool defaultHasIt, bool otherHasIt) {
        return row.File(kDefaultProfileCache, defaultHasIt ? with : without)
            .File(kOtherCache, otherHasIt ? with : without);
    };

    std::vector<ExtensionRow> rows = {
        // The cache's text: the identifier's 38 bytes in a row, before any zero byte.
        ExtensionRow("cache with the identifier").DefaultProfile(with).Expect(kInstalled),
        ExtensionRow("cache with the identifier, Firefox 1.0")
            .Firefox("1.0")
            .DefaultProfile(with)
            .Expect(kInstalledOld),
        ExtensionRow("cache with the identifier, CR LF line ends")
            .DefaultProfile(ExtensionCache(true, "\r\n"))
            .Expect(kInstalled),
        ExtensionRow("cache without the identifier").DefaultProfile(without).Expect(kRegistered),
        ExtensionRow("the identifier as the last 38 bytes, no line end")
            .DefaultProfile(without + id)
            .Expect(kInstalled),
        ExtensionRow("the identifier inside a longer line")
            .DefaultProfile(without + "app-profile\tostrell" + id + "@quenlow\trel%x\t1\t\n")
            .Expect(kInstalled),
        ExtensionRow("the identifier right after a cut-off start of itself")
            .DefaultProfile(without + id.substr(0, 30) + id + "\n")
            .Expect(kInstalled),
        ExtensionRow("the identifier in upper-case hex")
            .DefaultProfile(without + "app-profile\t" + upper + "\trel%" + upper + "\t1\t\n")
            .Expect(kRegistered),
        ExtensionRow("the identifier without braces")
            .DefaultProfile(without + "app-profile\t" + id.substr(1, 36) + "\t1\t\n")
            .Expect(kRegistered),
        ExtensionRow("the identifier after a zero byte")
            .DefaultProfile(without + std::string(1, '\0') + with)
            .Expect(kRegistered),
        ExtensionRow("a zero byte after the identifier")
            .DefaultProfile(with + std::string(1, '\0') + without)
            .Expect(kInstalled),
        ExtensionRow("the identifier split over two lines")
            .DefaultProfile(without + id.substr(0, 19) + "\n" + id.substr(19) + "\n")
            .Expect(kRegistered),

        // Which profile: the first of Profile0 to Profile19 with a non-zero Default, else
        // Profile0; its Path always joined to BrowserDataDir.
        both(ExtensionRow("the default in Profile3, Profile0 without Default")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             Section(3, kDefaultPath, true)})),
             true, false)
            .Expect(kInstalled),
        both(ExtensionRow("the identifier only in a profile that is not the default")
                 .ProfileList(ProfileListOf({Section(0, kDefaultPath, true),
                                             Section(1, kOtherPath, false)})),
             false, true)
            .Expect(kRegistered),
        both(ExtensionRow("the only Default=1 in Profile20: Profile0's Path is used")
                 .ProfileList(ProfileListOf({Section(0, kDefaultPath, false),
                                             Section(20, kOtherPath, true)})),
             true, false)
            .Expect(kInstalled),
        both(ExtensionRow("Default=1 in Profile1 and Profile4: Profile1 wins")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             Section(1, kDefaultPath, true),
                                             Section(4, kOtherPath, true)})),
             true, false)
            .Expect(kInstalled),
        ExtensionRow("the default section has no Path: Profile0's is not tried")
            .ProfileList(ProfileListOf({Section(0, kDefaultPath, false),
                                        "[Profile2]\nName=p\nIsRelative=1\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .Expect(kRegistered),
        ExtensionRow("no profiles.ini").File(kDefaultProfileCache, with).Expect(kRegistered),
        ExtensionRow("no Profile0 and no Default anywhere")
            .ProfileList(ProfileListOf({Section(1, kDefaultPath, false),
                                        Section(2, kDefaultPath, false)}))
            .File(kDefaultProfileCache, with)
            .Expect(kRegistered),
        ExtensionRow("a Path with spaces")
            .ProfileList(ProfileListOf({Section(0, "Profiles/k3x9p2qa my profile", true)}))
            .File("Profiles\\k3x9p2qa my profile\\extensions.cache", with)
            .Expect(kInstalled),
        ExtensionRow("a Path with backslashes")
            .ProfileList(ProfileListOf({Section(0, "Profiles\\k3x9p2qa.default", true)}))
            .File(kDefaultProfileCache, with)
            .Expect(kInstalled),
        ExtensionRow("an absolute Path with IsRelative=0 is still joined to BrowserDataDir")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=0\nPath=" +
                                        defaultFolder + "\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .Expect(kRegistered),

        // How the platform reads the file: blanks, quotes, words, signs and letter case.
        both(ExtensionRow("\"Default = 1\" with blanks around '='")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile2]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault = 1\n"})),
             true, false)
            .ExpectByProfileInt("Profile2", "Default", kInstalled, kRegistered),
        ExtensionRow("\"Path = ...  \" with blanks around '=' and after the value")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=1\nPath = " +
                                        std::string(kDefaultPath) + "  \nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .ExpectByProfileString("Profile0", "Path", kDefaultPath, kInstalled, kRegistered),
        ExtensionRow("a Path in double quotes")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=1\nPath=\"" +
                                        std::string(kDefaultPath) + "\"\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .ExpectByProfileString("Profile0", "Path", kDefaultPath, kInstalled, kRegistered),
        both(ExtensionRow("Default=\"1\" in double quotes")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile1]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault=\"1\"\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        both(ExtensionRow("Default=yes")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile1]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault=yes\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        both(ExtensionRow("Default=-1")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[Profile1]\nName=p\nIsRelative=1\nPath=" +
                                                 std::string(kDefaultPath) + "\nDefault=-1\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        both(ExtensionRow("section and key names in upper case")
                 .ProfileList(ProfileListOf({Section(0, kOtherPath, false),
                                             "[PROFILE1]\nNAME=p\nISRELATIVE=1\nPATH=" +
                                                 std::string(kDefaultPath) + "\nDEFAULT=1\n"})),
             true, false)
            .ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),

        // The cache file: there, not empty, below 256 KiB, and open to a reader that shares
        // reading only.
        ExtensionRow("no extensions.cache in the profile folder")
            .ProfileList(DefaultProfilesIni())
            .File("Profiles\\k3x9p2qa.default\\prefs.js", "user_pref(\"a\", 1);\n")
            .Expect(kRegistered),
        ExtensionRow("an empty extensions.cache").DefaultProfile("").Expect(kRegistered),
        ExtensionRow("262,143 bytes with the identifier as the last 38")
            .DefaultProfile(ExtensionCacheOfSize(262143 - id.size()) + id)
            .Expect(kInstalled),
        ExtensionRow("262,144 bytes with the identifier at the start: not read")
            .DefaultProfile(id + ExtensionCacheOfSize(262144 - id.size()))
            .Expect(kRegistered),
        ExtensionRow("the cache held open for writing, sharing nothing")
            .DefaultProfile(with)
            .Hold(GENERIC_WRITE, 0)
            .Expect(kRegistered),
        ExtensionRow("the cache held open for writing, sharing reading and writing")
            .DefaultProfile(with)
            .Hold(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),
        ExtensionRow("the cache held open for reading, sharing reading and writing")
            .DefaultProfile(with)
            .Hold(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),
        ExtensionRow("the cache held open for reading, sharing reading")
            .DefaultProfile(with)
            .Hold(GENERIC_READ, FILE_SHARE_READ)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),

        // The product key: a non-empty "id" in the machine hive answers alone; otherwise the
        // cache decides.
        ExtensionRow("product id REG_SZ \"1.0\", no Firefox files at all")
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0"))
            .Expect(kInstalled),
        ExtensionRow("product id REG_SZ \"1.0\", Firefox 1.0, cache without the identifier")
            .Firefox("1.0")
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0"))
            .DefaultProfile(without)
            .Expect(kInstalledOld),
        ExtensionRow("empty product id, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(""))
            .DefaultProfile(with)
            .Expect(kInstalled),
        ExtensionRow("empty product id, cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(""))
            .DefaultProfile(without)
            .Expect(kRegistered),
        ExtensionRow("product id REG_DWORD 1, no Firefox files")
            .Product(HKEY_LOCAL_MACHINE, Dword(1))
            .Expect(kInstalled),
        ExtensionRow("product id REG_DWORD 256 (first byte zero), cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Dword(256))
            .DefaultProfile(without)
            .Expect(kRegistered),
        ExtensionRow("product id REG_DWORD 256, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Dword(256))
            .DefaultProfile(with)
            .Expect(kInstalled),
        ExtensionRow("product id REG_SZ of 300 characters, cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(longId))
            .DefaultProfile(without)
            .Expect(kRegistered),
        ExtensionRow("product id REG_SZ of 300 characters, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(longId))
            .DefaultProfile(with)
            .Expect(kInstalled),
        ExtensionRow("product key in the user hive only, cache without the identifier")
            .Product(HKEY_CURRENT_USER, Sz("1.0"))
            .DefaultProfile(without)
            .Expect(kRegistered),

        // Without a registered Firefox the extension is not asked about.
        ExtensionRow("no Firefox: product key and a cache with the identifier")
            .Firefox(nullptr)
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0"))
            .DefaultProfile(with)
            .Expect(kNone, 1),
    };
    RunExtensionRows(report, module, firefoxFolder, rows);
    RunRepeatedCalls(report, module, firefoxFolder);
}

// ---------------------------------------------------------------------------------------------
// Windows versions: copies of the caller program under distinct names, each given its own
// version, since a process's version is fixed when it starts.

// What a version row's machine holds of the extension: nothing; the usual profile with a cache
// without the identifier; that profile with the identifier in its cache; the product key
// beside a cache without the identifier; both signs.
enum class VersionExtension { kNone, kAbsent, kByCache, kByProductKey, kBoth };

bool MakeVersionExtension(VersionExtension extension, std::string* error) {
    if (!ClearProduct(error) || !ClearFirefoxFiles(error)) return false;
    switch (extension) {
    case VersionExtension::kNone:
        return true;
    case VersionExtension::kAbsent:
        return WriteDefaultProfile(ExtensionCache(false), error);
    case VersionExtension::kByCache:
        return WriteDefaultProfile(ExtensionCache(true), error);
    case VersionExtension::kByProductKey:
        return WriteDefaultProfile(ExtensionCache(false), error) &&
               SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
    case VersionExtension::kBoth:
        return WriteDefaultProfile(ExtensionCache(true), error) &&
               SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
    }
    return false;
}

constexpr VersionExtension kNoExt = VersionExtension::kNone;
constexpr VersionExtension kExtAbsent = VersionExtension::kAbsent;
constexpr VersionExtension kExtByCache = VersionExtension::kByCache;
constexpr VersionExtension kExtByKey = VersionExtension::kByProductKey;
constexpr VersionExtension kExtBoth = VersionExtension::kBoth;

struct VersionRow {
    const char* name;         // also names the caller's copy
    const char* wineVersion;  // AppDefaults "Version"; null: the version comes from the registry
    const char* ntVersion;    // registry: CurrentVersion, CurrentBuildNumber, CSDVersion
    const char* ntBuild;
    DWORD csdVersion;
    const char* machineFirefox;  // null: no Firefox
    VersionExtension extension;
    // What GetVersionExA must report in the caller, or the row tells nothing.
    DWORD major, minor, servicePack;
    CompatibilityFlags flags;
    int result;
};

const VersionRow kVersionRows[] = {
    {"nt40", "nt40", nullptr, nullptr, 0, nullptr, kNoExt, 4, 0, 6, SystemUnsupported, 0},
    {"win98", "win98", nullptr, nullptr, 0, nullptr, kNoExt, 4, 10, 0, SystemUnsupported, 0},
    {"win2k", "win2k", nullptr, nullptr, 0, nullptr, kNoExt, 5, 0, 4, kNone, 1},
    {"winxp", "winxp", nullptr, nullptr, 0, nullptr, kNoExt, 5, 1, 3, kNone, 1},
    {"win2003", "win2003", nullptr, nullptr, 0, nullptr, kNoExt, 5, 2, 2, kNone, 1},
    {"vista", "vista", nullptr, nullptr, 0, nullptr, kNoExt, 6, 0, 2, kNone, 1},
    {"win7", "win7", nullptr, nullptr, 0, nullptr, kNoExt, 6, 1, 1, kNone, 1},
    {"win10", "win10", nullptr, nullptr, 0, nullptr, kNoExt, 6, 2, 0, kNone, 1},
    {"reg50sp2", nullptr, "5.0", "2195", 0x200, nullptr, kNoExt, 5, 0, 2, SystemUnsupported, 0},
    {"reg50sp3", nullptr, "5.0", "2195", 0x300, nullptr, kNoExt, 5, 0, 3, kNone, 1},
    {"reg51sp0", nullptr, "5.1", "2600", 0x000, nullptr, kNoExt, 5, 1, 0, kNone, 1},
    // An unsupported system doesn't stop the browser questions.
    {"nt40ff20", "nt40", nullptr, nullptr, 0, "2.0", kNoExt, 4, 0, 6,
     SystemUnsupported | BrowserRegistered, 0},
    {"nt40ff10", "nt40", nullptr, nullptr, 0, "1.0", kNoExt, 4, 0, 6,
     SystemUnsupported | BrowserRegistered | BrowserTooOld, 0},
    {"reg50sp3ff10", nullptr, "5.0", "2195", 0x300, "1.0", kNoExt, 5, 0, 3,
     BrowserRegistered | BrowserTooOld, 0},
    // With the extension's files and key: every combination of the verdict, some by the product
    // key and some by the cache. Without Firefox the extension is not asked about.
    {"win7ext", "win7", nullptr, nullptr, 0, nullptr, kExtBoth, 6, 1, 1, kNone, 1},
    {"nt40ext", "nt40", nullptr, nullptr, 0, nullptr, kExtBoth, 4, 0, 6, SystemUnsupported, 0},
    {"winxpff20", "winxp", nullptr, nullptr, 0, "2.0", kExtAbsent, 5, 1, 3, BrowserRegistered,
     0},
    {"winxpff20cache", "winxp", nullptr, nullptr, 0, "2.0", kExtByCache, 5, 1, 3,
     BrowserRegistered | ExtensionInstalled, 0},
    {"win2003ff20key", "win2003", nullptr, nullptr, 0, "2.0", kExtByKey, 5, 2, 2,
     BrowserRegistered | ExtensionInstalled, 0},
    {"win2kff10", "win2k", nullptr, nullptr, 0, "1.0", kExtAbsent, 5, 0, 4,
     BrowserRegistered | BrowserTooOld, 0},
    {"win2kff10key", "win2k", nullptr, nullptr, 0, "1.0", kExtByKey, 5, 0, 4,
     BrowserRegistered | BrowserTooOld | ExtensionInstalled, 0},
    {"win10ff10cache", "win10", nullptr, nullptr, 0, "1.0", kExtByCache, 6, 2, 0,
     BrowserRegistered | BrowserTooOld | ExtensionInstalled, 0},
    {"reg50sp2ff20", nullptr, "5.0", "2195", 0x200, "2.0", kExtAbsent, 5, 0, 2,
     SystemUnsupported | BrowserRegistered, 0},
    {"nt40ff20key", "nt40", nullptr, nullptr, 0, "2.0", kExtByKey, 4, 0, 6,
     SystemUnsupported | BrowserRegistered | ExtensionInstalled, 0},
    {"win98ff20cache", "win98", nullptr, nullptr, 0, "2.0", kExtByCache, 4, 10, 0,
     SystemUnsupported | BrowserRegistered | ExtensionInstalled, 0},
    {"win98ff10", "win98", nullptr, nullptr, 0, "1.0", kExtAbsent, 4, 10, 0,
     SystemUnsupported | BrowserRegistered | BrowserTooOld, 0},
    {"nt40ff10key", "nt40", nullptr, nullptr, 0, "1.0", kExtByKey, 4, 0, 6,
     SystemUnsupported | BrowserRegistered | BrowserTooOld | ExtensionInstalled, 0},
    {"reg50sp2ff10cache", nullptr, "5.0", "2195", 0x200, "1.0", kExtByCache, 5, 0, 2,
     SystemUnsupported | BrowserRegistered | BrowserTooOld | ExtensionInstalled, 0},
};

struct CallerReport {
    bool versionQueried = false;
    DWORD major = 0, minor = 0, build = 0, servicePack = 0, servicePackMinor = 0, platform = 0;
    bool answered = false;
    Answer answer = {};
};

CallerReport ParseCallerOutput(const std::string& output) {
    CallerReport parsed;
    const char* version = std::strstr(output.c_str(), "version: ");
    if (version != nullptr) {
        unsigned long values[6];
        parsed.versionQueried =
            std::sscanf(version, "version: %lu %lu %lu %lu %lu %lu", &values[0], &values[1],
                        &values[2], &values[3], &values[4], &values[5]) == 6;
        if (parsed.versionQueried) {
            parsed.major = values[0];
            parsed.minor = values[1];
            parsed.build = values[2];
            parsed.servicePack = values[3];
            parsed.servicePackMinor = values[4];
            parsed.platform = values[5];
        }
    }
    const char* answer = std::strstr(output.c_str(), "answer: ");
    if (answer != nullptr) {
        parsed.answered = std::sscanf(answer, "answer: 0x%X %d %d", &parsed.answer.flags,
                                      &parsed.answer.result, &parsed.answer.nullResult) == 3;
    }
    return parsed;
}

void RunVersionRow(Report& report, const VersionRow& row, const std::string& dll,
                   const std::string& caller, const std::string& directory) {
    const std::string program = Format("ostrell_caller_%s.exe", row.name);
    const std::string copy = directory + "\\" + program;
    const std::string appDefaults = AppDefaultsKey(program);
    std::string error;

    if (!CopyInto(caller, directory, program, &error)) {
        report.Fail(row.name, error);
        return;
    }
    ProcessOutcome outcome;
    bool ready = DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, &error) &&
                 MakeMachineFirefox(row.machineFirefox, &error) &&
                 MakeVersionExtension(row.extension, &error);
    if (ready) {
        if (row.wineVersion != nullptr) {
            ready =
                SetStringValue(HKEY_CURRENT_USER, appDefaults, "Version", row.wineVersion, &error);
            if (ready) outcome = RunProcess(Quote(copy) + " " + Quote(dll));
        } else {
            RegistryVersion version;
            ready = version.Set(row.ntVersion, row.ntBuild, row.csdVersion, &error);
            if (ready) outcome = RunProcess(Quote(copy) + " " + Quote(dll));
        }  // the machine's version values are back here
    }
    std::string cleanupError;
    const bool cleaned = DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, &cleanupError) &&
                         ClearFirefox(&cleanupError) && ClearProduct(&cleanupError) &&
                         ClearFirefoxFiles(&cleanupError);
    DeleteFileA(copy.c_str());

    if (!ready) {
        report.Fail(row.name, "setting up: " + error);
        return;
    }
    if (!cleaned) {
        report.Fail(row.name, "cleaning up: " + cleanupError);
        return;
    }
    const std::string printed = outcome.Printed();
    if (!outcome.started || outcome.exitCode != 0) {
        report.Fail(row.name, Format("the caller failed (exit %lu): %s%s", outcome.exitCode,
                                     outcome.error.c_str(), OneLine(printed).c_str()));
        return;
    }
    const CallerReport child = ParseCallerOutput(printed);
    const std::string seen = child.versionQueried
                                 ? Format("%lu.%lu build %lu service pack %lu.%lu platform %lu",
                                          child.major, child.minor, child.build, child.servicePack,
                                          child.servicePackMinor, child.platform)
                                 : std::string("GetVersionExA failed");
    const std::string name = Format("%s (the caller saw %s)", row.name, seen.c_str());
    if (!child.versionQueried || child.major != row.major || child.minor != row.minor ||
        child.servicePack != row.servicePack) {
        report.Fail(name, Format("Wine's version emulation did not take: expected %lu.%lu service "
                                 "pack %lu; the row tells nothing about the module",
                                 row.major, row.minor, row.servicePack));
        return;
    }
    if (!child.answered) {
        report.Fail(name, "the caller printed no answer: " + OneLine(printed));
        return;
    }
    JudgeAnswer(report, name, child.answer, row.flags, row.result);
}

void RunVersions(Report& report, const std::string& dll, const std::string& caller) {
    const std::string directory = MakeTempFolder("ostrell-version-callers");
    // A global "Version" would hide the registry's version from the registry rows.
    {
        report.NextRow();
        HKEY key;
        DWORD size = 0;
        bool global = false;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            global = RegQueryValueExA(key, "Version", nullptr, nullptr, nullptr, &size) ==
                     ERROR_SUCCESS;
            RegCloseKey(key);
        }
        if (global) {
            report.Fail("precondition",
                        "HKCU\\Software\\Wine has a Version value; this prefix is not a fresh one");
            return;
        }
        report.Pass("precondition: no prefix-wide Version value");
    }
    for (const VersionRow& row : kVersionRows) {
        report.NextRow();
        RunVersionRow(report, row, dll, caller, directory);
    }
    RemoveDirectoryA(directory.c_str());
}

// ---------------------------------------------------------------------------------------------
// WoW64: the module as the 32-bit process it is on a 64-bit Windows, in a win64 prefix, where
// this program's own view of the machine hive is the 32-bit one. The 64-bit view is written and
// cleared by the prefix's 64-bit reg.exe (reached through sysnative, since this process's
// system32 is the 32-bit syswow64), so what a row puts there doesn't depend on the flag the
// module reads it with.

// What the machine hive's 64-bit view holds under the Firefox key: nothing, the key alone, or
// CurrentVersion as reg.exe's /t and /d give it.
struct SixtyFourBitState {
    enum Kind { kNoKey, kKeyOnly, kValue } kind = kNoKey;
    std::string type;
    std::string data;
};

SixtyFourBitState NoKey64() { return {}; }
SixtyFourBitState KeyOnly64() { return {SixtyFourBitState::kKeyOnly, {}, {}}; }
SixtyFourBitState Value64(const std::string& type, const std::string& data) {
    return {SixtyFourBitState::kValue, type, data};
}
SixtyFourBitState Sz64(const std::string& text) { return Value64("REG_SZ", text); }

std::string SixtyFourBitReg() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\sysnative\\reg.exe";
}

// Runs the 64-bit reg.exe with `arguments`; its exit status in `exitCode`.
bool Reg64(const std::string& arguments, DWORD* exitCode, std::string* error) {
    const ProcessOutcome outcome = RunProcess(Quote(SixtyFourBitReg()) + " " + arguments);
    if (!outcome.started) {
        *error = "cannot start the 64-bit reg.exe: " + outcome.error;
        return false;
    }
    *exitCode = outcome.exitCode;
    if (outcome.exitCode > 1) *error = "reg.exe " + arguments + ": " + OneLine(outcome.Printed());
    return outcome.exitCode <= 1;
}

bool Reg64Succeeds(const std::string& arguments, std::string* error) {
    DWORD exitCode = 0;
    if (!Reg64(arguments, &exitCode, error)) return false;
    if (exitCode != 0) *error = "reg.exe " + arguments + " exited with " + std::to_string(exitCode);
    return exitCode == 0;
}

const std::string kMachine64Firefox = Quote(std::string("HKLM\\") + kFirefoxKey);
const std::string kMachine64Product = Quote(std::string("HKLM\\") + kProductKey);

// Nothing of Mozilla's or Quenlow's in the 64-bit view: reg.exe deletes them (exit 1 when there
// was nothing) and its query no longer finds them (exit 1).
bool ClearSixtyFourBitView(std::string* error) {
    for (const char* key : {"HKLM\\Software\\Mozilla", "HKLM\\Software\\Quenlow"}) {
        DWORD exitCode = 0;
        if (!Reg64("delete " + Quote(key) + " /f", &exitCode, error) ||
            !Reg64("query " + Quote(key), &exitCode, error)) {
            return false;
        }
        if (exitCode != 1) {
            *error = Format("%s is still in the 64-bit view", key);
            return false;
        }
    }
    return true;
}

bool WriteSixtyFourBitView(const SixtyFourBitState& state, std::string* error) {
    switch (state.kind) {
    case SixtyFourBitState::kNoKey:
        return true;
    case SixtyFourBitState::kKeyOnly:
        return Reg64Succeeds("add " + kMachine64Firefox + " /f", error);
    case SixtyFourBitState::kValue:
        break;
    }
    return Reg64Succeeds("add " + kMachine64Firefox + " /v " + kFirefoxValue + " /t " + state.type +
                             " /d " + Quote(state.data) + " /f",
                         error);
}

// Where the product key is: nowhere, in the 32-bit view as our 32-bit installer writes it, or in
// the 64-bit view alone.
enum class ProductView { kNone, kOwn, kSixtyFourBit };

struct Wow64Row {
    std::string name;
    HiveState ownView;
    SixtyFourBitState sixtyFourBitView;
    HiveState user;
    ProductView product;
    bool cacheWithExtension;  // the default profile's cache lists the extension
    CompatibilityFlags flags;
    int result;
};

bool MakeWow64State(const Wow64Row& row, std::string* error) {
    if (!ClearBrowserState(error) || !ClearSixtyFourBitView(error) ||
        !MakeFirefoxState(row.ownView, row.user, error) ||
        !WriteSixtyFourBitView(row.sixtyFourBitView, error)) {
        return false;
    }
    if (row.cacheWithExtension && !WriteDefaultProfile(ExtensionCache(true), error)) return false;
    switch (row.product) {
    case ProductView::kNone:
        return true;
    case ProductView::kOwn:
        return SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
    case ProductView::kSixtyFourBit:
        break;
    }
    return Reg64Succeeds("add " + kMachine64Product + " /v " + kProductValue + " /d 1.0 /f", error);
}

bool ThisProcessIsUnderWow64() {
    const auto isWow64Process = reinterpret_cast<BOOL(WINAPI*)(HANDLE, BOOL*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                               "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The prefix is what the rows need: this process runs under WoW64, and what the 64-bit reg.exe
// writes is in the 64-bit view and not in this process's own.
bool CheckWow64Prefix(Report& report) {
    report.NextRow();
    if (!InProcessVersionIsSupported(report)) {
        report.Fail("precondition", "the prefix's default Windows version is not a supported one");
        return false;
    }
    if (!ThisProcessIsUnderWow64()) {
        report.Fail("precondition", "IsWow64Process does not say TRUE: this is not a win64 prefix "
                                    "running a 32-bit program");
        return false;
    }
    std::string error;
    DWORD exitCode = 0;
    bool separate = ClearBrowserState(&error) && ClearSixtyFourBitView(&error) &&
                    WriteSixtyFourBitView(Sz64("2.0"), &error) &&
                    Reg64("query " + kMachine64Firefox + " /v " + kFirefoxValue, &exitCode,
                          &error) &&
                    exitCode == 0;
    HKEY key;
    const LONG ownView = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFirefoxKey, 0, KEY_READ, &key);
    if (ownView == ERROR_SUCCESS) RegCloseKey(key);
    separate = separate && ownView == ERROR_FILE_NOT_FOUND && ClearSixtyFourBitView(&error);
    if (!separate) {
        report.Fail("precondition", error.empty()
                                        ? "the 64-bit reg.exe's key is not apart from this "
                                          "process's view: " + ResultText(ownView)
                                        : error);
        return false;
    }
    report.Pass("precondition: under WoW64; the 64-bit reg.exe writes a view this process's "
                "own doesn't see");
    return true;
}

void RunWow64(Report& report, const std::string& dll, const std::string& checker) {
    Module module(dll);
    if (!module.Loaded()) {
        report.NextRow();
        report.Fail("loading", module.Error());
        return;
    }
    if (!CheckWow64Prefix(report)) return;
    const std::string x64 = "140.0 (x64 en-US)";
    const std::string tooLong(300, '2');
    constexpr ProductView kNoProduct = ProductView::kNone;
    const std::vector<Wow64Row> rows = {
        // Which view: the 32-bit one first, the 64-bit one only when it has no value, then the
        // user's hive.
        {"64-bit view \"" + x64 + "\" alone", NoKey(), Sz64(x64), NoKey(), kNoProduct, false,
         kRegistered, 0},
        {"64-bit view \"1.0.7\" alone", NoKey(), Sz64("1.0.7"), NoKey(), kNoProduct, false,
         kRegisteredOld, 0},
        {"32-bit view 2.0 alone", Sz("2.0"), NoKey64(), NoKey(), kNoProduct, false, kRegistered,
         0},
        {"32-bit view 1.0 alone", Sz("1.0"), NoKey64(), NoKey(), kNoProduct, false,
         kRegisteredOld, 0},
        {"both views: 32-bit 1.0 decides over 64-bit " + x64, Sz("1.0"), Sz64(x64), NoKey(),
         kNoProduct, false, kRegisteredOld, 0},
        {"both views: 32-bit 2.0 decides over 64-bit 1.0", Sz("2.0"), Sz64("1.0"), NoKey(),
         kNoProduct, false, kRegistered, 0},
        {"neither view: user 1.0 decides", NoKey(), NoKey64(), Sz("1.0"), kNoProduct, false,
         kRegisteredOld, 0},
        {"neither view: user 2.0 decides", NoKey(), NoKey64(), Sz("2.0"), kNoProduct, false,
         kRegistered, 0},
        {"no Firefox anywhere", NoKey(), NoKey64(), NoKey(), kNoProduct, false, kNone, 1},
        {"64-bit view 1.0 wins over user 2.0", NoKey(), Sz64("1.0"), Sz("2.0"), kNoProduct,
         false, kRegisteredOld, 0},
        {"32-bit key without the value, 64-bit view " + x64, KeyOnly(), Sz64(x64), Sz("1.0"),
         kNoProduct, false, kRegistered, 0},

        // What counts as a value in the 64-bit view: as in the 32-bit one.
        {"64-bit key without the value, user 1.0", NoKey(), KeyOnly64(), Sz("1.0"), kNoProduct,
         false, kRegisteredOld, 0},
        {"64-bit REG_SZ of 300 characters, user 1.0", NoKey(), Sz64(tooLong), Sz("1.0"),
         kNoProduct, false, kRegisteredOld, 0},
        {"64-bit REG_SZ of 300 characters alone", NoKey(), Sz64(tooLong), NoKey(), kNoProduct,
         false, kNone, 1},
        {"64-bit REG_DWORD 2 (bytes 02 00 00 00: no number)", NoKey(), Value64("REG_DWORD", "2"),
         NoKey(), kNoProduct, false, kRegisteredOld, 0},
        {"64-bit REG_BINARY '2.0' without terminator", NoKey(), Value64("REG_BINARY", "322e30"),
         NoKey(), kNoProduct, false, kRegistered, 0},
        {"64-bit view \"1.5\" is not too old", NoKey(), Sz64("1.5"), NoKey(), kNoProduct, false,
         kRegistered, 0},
        {"64-bit view \"1.49\" is too old", NoKey(), Sz64("1.49"), NoKey(), kNoProduct, false,
         kRegisteredOld, 0},

        // The extension: the product key is read in the 32-bit view only, where our 32-bit
        // installer writes it; the profile's cache as anywhere.
        {"64-bit view " + x64 + ", product key in the 32-bit view", NoKey(), Sz64(x64), NoKey(),
         ProductView::kOwn, false, kInstalled, 0},
        {"64-bit view " + x64 + ", product key in the 64-bit view only", NoKey(), Sz64(x64),
         NoKey(), ProductView::kSixtyFourBit, false, kRegistered, 0},
        {"64-bit view 1.0, the extension in the default profile's cache", NoKey(), Sz64("1.0"),
         NoKey(), kNoProduct, true, kInstalledOld, 0},
    };
    for (const Wow64Row& row : rows) {
        report.NextRow();
        std::string error;
        if (!MakeWow64State(row, &error)) {
            report.Fail(row.name, "setting up: " + error);
            continue;
        }
        const Answer got = module.Ask();
        if (!ClearBrowserState(&error) || !ClearSixtyFourBitView(&error)) {
            report.Fail(row.name, "cleaning up: " + error);
            continue;
        }
        JudgeAnswer(report, row.name, got, row.flags, row.result);
    }

    // The checker, as a new user runs it on a machine with a 64-bit Firefox.
    report.NextRow();
    const std::string name = "the checker with " + x64 + " in the 64-bit view: exit 1, flags 0x01";
    std::string error;
    if (!ClearBrowserState(&error) || !ClearSixtyFourBitView(&error) ||
        !WriteSixtyFourBitView(Sz64(x64), &error)) {
        report.Fail(name, "setting up: " + error);
        return;
    }
    const ProcessOutcome outcome = RunProcess(Quote(checker) + " " + Quote(dll));
    if (!ClearSixtyFourBitView(&error)) {
        report.Fail(name, "cleaning up: " + error);
        return;
    }
    if (outcome.started && outcome.exitCode == 1 &&
        outcome.out.find("flags:  0x00000001 BrowserRegistered") != std::string::npos) {
        report.Pass(name);
    } else {
        report.Fail(name, Format("exit %lu: %s%s", outcome.exitCode, outcome.error.c_str(),
                                 OneLine(outcome.Printed()).c_str()));
    }
}

// ---------------------------------------------------------------------------------------------
// The checker program: what it prints and how it exits.

void RunChecker(Report& report, const std::string& dll, const std::string& checker) {
    char systemDirectory[MAX_PATH];
    GetSystemDirectoryA(systemDirectory, sizeof systemDirectory);
    const std::string systemDll = std::string(systemDirectory) + "\\version.dll";
    const std::string missing = dll + ".missing";

    const struct {
        const char* name;
        const char* firefox;          // the machine's registered version, or null for none
        const std::string* argument;  // null: no argument, the DLL beside the checker
        DWORD exitCode;
        std::vector<const char*> printed;
        std::vector<const char*> notPrinted;
    } rows[] = {
        {"no Firefox: flags 0, exit 0", nullptr, &dll, 0,
         {"flags:  0x00000000", "return: 1"}, {"Browser", "SystemUnsupported"}},
        {"no argument: the DLL beside the checker", nullptr, nullptr, 0,
         {"ostrellapi.dll", "flags:  0x00000000"}, {}},
        {"machine Firefox 1.0: exit 1, names both bits", "1.0", &dll, 1,
         {"flags:  0x00000011", "BrowserRegistered", "BrowserTooOld", "return: 0"},
         {"SystemUnsupported", "ExtensionInstalled"}},
        {"machine Firefox 2.0: exit 1, names BrowserRegistered alone", "2.0", &dll, 1,
         {"flags:  0x00000001", "BrowserRegistered"}, {"BrowserTooOld"}},
        {"a DLL that doesn't exist: exit 2", nullptr, &missing, 2, {"cannot load"}, {"flags:"}},
        {"a DLL without the export: exit 3", nullptr, &systemDll, 3,
         {"no export OstrellCompatibilityCheck"}, {"flags:"}},
    };
    for (const auto& row : rows) {
        report.NextRow();
        std::string commandLine = Quote(checker);
        if (row.argument != nullptr) commandLine += " " + Quote(*row.argument);
        ProcessOutcome outcome;
        if (!RunWithMachineFirefox(report, row.name, row.firefox, commandLine, &outcome)) continue;
        const std::string printed = outcome.Printed();
        std::string why;
        if (outcome.exitCode != row.exitCode) {
            why = Format("exit %lu, expected %lu; ", outcome.exitCode, row.exitCode);
        }
        for (const char* text : row.printed) {
            if (printed.find(text) == std::string::npos) {
                why += Format("\"%s\" not printed; ", text);
            }
        }
        for (const char* text : row.notPrinted) {
            if (printed.find(text) != std::string::npos) {
                why += Format("\"%s\" printed; ", text);
            }
        }
        if (why.empty()) {
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why + "it printed: " + OneLine(printed));
        }
    }
}

int Usage() {
    return UsageError(
        "usage: ostrell_wine_tests registration|extension|locale DLL\n"
        "       ostrell_wine_tests versions DLL CALLER_EXE\n"
        "       ostrell_wine_tests checker DLL CHECKER_EXE\n"
        "       ostrell_wine_tests wow64 DLL CHECKER_EXE\n");
}

}  // namespace

int main(int argc, char** argv) {
    Report report;
    if (argc < 3) return Usage();
    const std::string group = argv[1];
    const std::string dll = ToWindowsPath(argv[2]);

    if (group == "registration" || group == "extension" || group == "locale") {
        if (argc != 3) return Usage();
        Module module(dll);
        if (!module.Loaded()) return report.Stop(module.Error());
        if (group == "registration") {
            RunRegistration(report, module);
        } else if (group == "extension") {
            RunExtension(report, module);
        } else {
            RunGermanLocale(report, module);
        }
    } else if (group == "versions" && argc == 4) {
        RunVersions(report, dll, ToWindowsPath(argv[3]));
    } else if (group == "checker" && argc == 4) {
        RunChecker(report, dll, ToWindowsPath(argv[3]));
    } else if (group == "wow64" && argc == 4) {
        RunWow64(report, dll, ToWindowsPath(argv[3]));
    } else {
        return Usage();
    }
    return report.Finish();
}
