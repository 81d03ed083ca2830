// ostrell_wine_tests extension: the product key in the machine hive, else the identifier in the
// old default profile (the Default=1 one) and then in each installation's default profile:
// extensions.cache, extensions.json, the extension's xpi; with real files below this user's
// application-data folder (and a folder of profiles beside it). Runs in this process at the
// prefix's default Windows version. Every row makes its Firefox key, product key and files,
// asks, and removes all of them again.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

constexpr char kProfileList[] = "profiles.ini";
// This spelling and the next name one folder: here with the slash that a Path line has, there with
// the backslashes of a file path. Some rows below spell the folder out again for ListIn(), so a
// new name has to be changed there as well.
constexpr char kOtherPath[] = "Profiles/w7n2c5hd.work";
constexpr char kOtherCache[] = "Profiles\\w7n2c5hd.work\\extensions.cache";
// The four bytes a zip file, as an xpi is, begins with.
constexpr char kPackageBytes[] = "PK\x03\x04";

// The xpi of the extension, and the extension list, in a profile folder.
std::string PackageIn(const std::string& folder) {
    // The identifier has its braces and 38 characters in all, and the file name takes them over
    // unchanged. The folder may be relative or full, since a row's path still goes through
    // RowPath(); RunRepeatedCalls() does not use that and puts the data folder in front itself.
    return folder + "\\extensions\\" + kExtensionId + ".xpi";
}
std::string ListIn(const std::string& folder) { return folder + "\\extensions.json"; }

// One [ProfileN] section as Firefox writes it; `isDefault` adds "Default=1".
std::string Section(int index, const std::string& path, bool isDefault) {
    // A profile that is not the default gets no Default line at all, rather than Default=0, so the
    // section simply ends after its Path.
    return Format("[Profile%d]\nName=profile%d\nIsRelative=1\nPath=%s\n%s", index, index,
                  path.c_str(), isDefault ? "Default=1\n" : "");
}

// A [ProfileN] section for the default profile's folder whose Default line is `line`, as the
// user or another program may have written it.
std::string DefaultIn(int index, const std::string& line) {
    // The line goes in exactly as given, blanks, quotes and all, because those are what the rows
    // using it test. Only the line end is added.
    return Format("[Profile%d]\nName=p\nIsRelative=1\nPath=%s\n%s\n", index, kDefaultProfile,
                  line.c_str());
}

// profiles.ini: Firefox's [General] section, then `sections`, a blank line before each.
std::string ProfileListOf(std::initializer_list<std::string> sections) {
    // No Version line is written here, and that makes the result a profiles.ini of the older form
    // unless a row passes an [Install...] section itself. The installs.ini rows depend on this.
    std::string text = "[General]\nStartWithLastProfile=1\n";
    for (const std::string& section : sections) text += "\n" + section;
    return text;
}

// A reading that the platform defines. The row asks this Wine the same question the module
// asks and expects what the answer implies.
struct PlatformQuestion {
    // With kNone the row's own flags are expected; each other kind replaces them with ifYes or
    // ifNo, whichever the platform's answer selects.
    enum Kind { kNone, kProfileInt, kProfileString, kOpenWhileHeld } kind = kNone;
    std::string section;
    std::string key;
    std::string meant;  // kProfileString: the text the file means to hold
    // What counts as yes depends on the kind: a number other than zero, a text equal to `meant`,
    // or an open that succeeds.
    CompatibilityFlags ifYes = 0;
    CompatibilityFlags ifNo = 0;
};

// A row is described by a chain of calls that each change it and return it by reference, and
// nothing on the machine changes until MakeExtensionState() reads the fields. The end of a chain
// is therefore an lvalue, and putting it in a list or vector copies the row. Do not keep the
// reference itself: the temporary row it refers to ends with the full expression.
struct ExtensionRow {
    explicit ExtensionRow(std::string rowName) : name(std::move(rowName)) {}

    ExtensionRow& Firefox(const char* version) {
        // Only the pointer is kept, so the text has to outlive the row, as a string literal does.
        // Null is a valid value and stands for a machine without Firefox.
        firefox = version;
        return *this;
    }
    // A file below BrowserDataDir, by its path there, or anywhere by its full path.
    ExtensionRow& File(std::string path, std::string bytes) {
        // Files are written in the order they were added. No check is made here; a path that
        // cannot be written shows up as a setup failure when the row runs.
        files.emplace_back(std::move(path), std::move(bytes));
        return *this;
    }
    // A folder where the module looks for a file, by its path as File() takes it.
    ExtensionRow& Folder(std::string path) {
        folders.push_back(std::move(path));
        return *this;
    }
    ExtensionRow& ProfileList(std::string text) { return File(kProfileList, std::move(text)); }
    // The default profile's cache, and another profile's, each with or without the identifier.
    ExtensionRow& Caches(bool defaultHasIt, bool otherHasIt) {
        // When just one of the two caches has the identifier, the answer tells which profile was
        // read. With Caches(true, false), kInstalled means the default profile's folder was
        // searched and kRegistered means the other one was, or none.
        return File(kDefaultProfileCache, ExtensionCache(defaultHasIt))
            .File(kOtherCache, ExtensionCache(otherHasIt));
    }
    // Firefox's usual profiles.ini with its one profile, and `cache` as that profile's cache.
    ExtensionRow& DefaultProfile(std::string cache) {
        return ProfileList(DefaultProfilesIni()).File(kDefaultProfileCache, std::move(cache));
    }
    ExtensionRow& Product(HKEY hive, HiveState value) {
        // The hive doubles as the switch: while it is null, MakeExtensionState() writes no product
        // value, whatever `product` holds.
        productHive = hive;
        product = std::move(value);
        return *this;
    }
    // Another handle on a file of the row, the default profile's cache unless another is given,
    // open while the DLL is asked.
    ExtensionRow& Hold(DWORD access, DWORD share, std::string path = kDefaultProfileCache) {
        // The row must also create this file, because the handle is opened with OPEN_EXISTING
        // after setup. The path is resolved by RowPath() just as in File(), so the same string
        // given to both names the same file.
        hold = true;
        holdAccess = access;
        holdShare = share;
        holdPath = std::move(path);
        return *this;
    }
    // The row's files could not be made as it means them: it fails in setting up.
    ExtensionRow& Broken(std::string why) {
        // The reason is kept instead of being reported at once, since rows are built before any
        // report line belongs to them. The row still counts when its turn comes, fails with this
        // text, and the rows after it run as usual.
        broken = std::move(why);
        return *this;
    }
    // The flags given here are used only when the row has no platform question. The result code is
    // compared in either case, so a row that ends in one of the ExpectBy calls keeps the default
    // result 0.
    ExtensionRow& Expect(CompatibilityFlags expected, int expectedResult = 0) {
        flags = expected;
        result = expectedResult;
        return *this;
    }
    // GetPrivateProfileIntA(section, key, 0) on the row's profiles.ini: non-zero or zero.
    ExtensionRow& ExpectByProfileInt(std::string section, std::string key,
                                     CompatibilityFlags ifNonZero, CompatibilityFlags ifZero) {
        // The values fill PlatformQuestion in the order its fields are declared, with the empty
        // braces standing for `meant`. The last two have the same type, so swapping ifYes and ifNo
        // in the struct would still compile and turn every such expectation round.
        question = {PlatformQuestion::kProfileInt,
                    std::move(section),
                    std::move(key),
                    {},
                    ifNonZero,
                    ifZero};
        return *this;
    }
    // GetPrivateProfileStringA(section, key, "") into 260 bytes: `meant` or something else.
    ExtensionRow& ExpectByProfileString(std::string section, std::string key, std::string meant,
                                        CompatibilityFlags ifMeant, CompatibilityFlags otherwise) {
        question = {PlatformQuestion::kProfileString,
                    std::move(section),
                    std::move(key),
                    std::move(meant),
                    ifMeant,
                    otherwise};
        return *this;
    }
    // While the row's handle is open: does CreateFileA(GENERIC_READ, FILE_SHARE_READ) open the
    // cache, as the module opens it?
    ExtensionRow& ExpectByOpenWhileHeld(CompatibilityFlags ifOpens, CompatibilityFlags otherwise) {
        // Section, key and text stay empty because this question concerns the held file alone. Its
        // path comes from the row's holdPath, so the row needs a Hold() call too.
        question = {PlatformQuestion::kOpenWhileHeld, {}, {}, {}, ifOpens, otherwise};
        return *this;
    }

    std::string name;
    const char* firefox = "2.0";  // the machine's CurrentVersion; null: no Firefox
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> folders;
    // A null hive, a null version and an empty `broken` each mean that the row does not ask for
    // that step, so a plain row is just Firefox 2.0 with no files.
    HKEY productHive = nullptr;  // null: no product key
    HiveState product;
    bool hold = false;
    DWORD holdAccess = 0;
    DWORD holdShare = 0;
    std::string holdPath;
    std::string broken;
    PlatformQuestion question;
    CompatibilityFlags flags = 0;
    int result = 0;
};

// A row's path: a full one as it is, else below BrowserDataDir.
std::string RowPath(const std::string& firefoxFolder, const std::string& path) {
    // A colon as the second character marks a full path: "C:\x" is kept, while "profiles.ini" has
    // 'r' there and is joined to the data folder. A network path that starts with two backslashes
    // has no such colon and would be joined as well, so rows need drive-letter paths.
    return path.size() > 2 && path[1] == ':' ? path : firefoxFolder + "\\" + path;
}

// Builds the machine a row describes and stops at the first step that fails, with the reason in
// `error`. Whatever was made before that step stays in place, so the caller has to clear up after
// a failure too.
bool MakeExtensionState(const ExtensionRow& row, const std::string& firefoxFolder,
                        std::string* error) {
    // Tested before anything is touched: a broken row would otherwise run without the file it is
    // about and could pass for the wrong reason.
    if (!row.broken.empty()) {
        *error = row.broken;
        return false;
    }
    // Clearing comes first so that nothing left by an earlier row can influence this one. The
    // Firefox key is written only if the clearing succeeded.
    if (!ClearBrowserState(error) || !MakeMachineFirefox(row.firefox, error)) return false;
    for (const auto& file : row.files) {
        if (!WriteWholeFile(RowPath(firefoxFolder, file.first), file.second, error)) return false;
    }
    // These folders stand where a file is expected, such as a folder named extensions.json, so
    // that the lookup meets something that exists but cannot be read as a file.
    for (const std::string& folder : row.folders) {
        if (!MakeFolders(RowPath(firefoxFolder, folder), error)) return false;
    }
    // Without a hive the row is complete at this point and counts as made. Otherwise the outcome
    // of writing the value is the outcome of the whole setup.
    return row.productHive == nullptr || SetValue(row.productHive, kProductKey, kProductValue,
                                                  row.product.type, row.product.bytes, error);
}

// Asks this Wine the row's question, notes the answer and returns the flags it implies.
CompatibilityFlags ExpectedByPlatform(Report& report, const ExtensionRow& row,
                                      const std::string& firefoxFolder) {
    // The question only makes sense while the row's files exist and its handle, if any, is open.
    // RunExtensionRows() therefore calls this after setup and before the clearing.
    const PlatformQuestion& question = row.question;
    const std::string list = firefoxFolder + "\\" + kProfileList;
    switch (question.kind) {
    case PlatformQuestion::kProfileInt: {
        // The default of 0 makes a missing key and a key that reads as zero the same answer, "no".
        // This is how rows such as Default=yes or a quoted "1" get their expectation without the
        // test having to know how the platform parses them.
        const UINT got =
            GetPrivateProfileIntA(question.section.c_str(), question.key.c_str(), 0, list.c_str());
        // The cast is for the note only: a reading of -1 arrives as a large unsigned number and is
        // shown as -1, while the decision below uses the unsigned value.
        report.Note(Format("%s: GetPrivateProfileIntA(\"%s\", \"%s\") reads %d", row.name.c_str(),
                           question.section.c_str(), question.key.c_str(), static_cast<int>(got)));
        return got != 0 ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kProfileString: {
        // The buffer starts out zeroed and has MAX_PATH, that is 260, bytes. A longer value would
        // arrive cut off and then differ from `meant`.
        char text[MAX_PATH] = {};
        const DWORD copied = GetPrivateProfileStringA(
            question.section.c_str(), question.key.c_str(), "", text, MAX_PATH, list.c_str());
        report.Note(Format("%s: GetPrivateProfileStringA(\"%s\", \"%s\") reads %s (%lu characters)",
                           row.name.c_str(), question.section.c_str(), question.key.c_str(),
                           Visible(text).c_str(), copied));
        // An exact comparison up to the terminating zero. If the platform leaves a trailing blank
        // or a quote in the value, the text is not the one meant and the row expects ifNo.
        return question.meant == text ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kOpenWhileHeld: {
        const std::string cache = RowPath(firefoxFolder, row.holdPath);
        // By the Win32 sharing rules a new open must itself allow the access that existing handles
        // have. Sharing reading only, this open is refused while another handle has write access,
        // even if that handle shares everything. The handle made here closes at the end of the
        // block, before the module is asked.
        const ScopedFile file(CreateFileA(cache.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Read straight after the open, before another call can replace it. It means something
        // only when the open failed, and only that branch of the note uses it.
        const DWORD lastError = GetLastError();
        const bool opened = file.IsValid();
        // The string from the inner Format() is a temporary, but it lives until the whole
        // statement ends, so its c_str() is still valid when the outer Format() reads it.
        report.Note(
            Format("%s: a second CreateFileA(GENERIC_READ, FILE_SHARE_READ) %s", row.name.c_str(),
                   opened ? "opens the file" : Format("fails with error %lu", lastError).c_str()));
        return opened ? question.ifYes : question.ifNo;
    }
    case PlatformQuestion::kNone: break;
    }
    // Reached only by rows without a question, whose expectation was fixed by Expect().
    return row.flags;
}

// Each row's state made, with its file held open when it says so, the module asked and the
// state cleared again (AskRow); the handle is closed before the files are deleted.
void RunExtensionRows(Report& report, const Module& module, const std::string& firefoxFolder,
                      const std::vector<ExtensionRow>& rows) {
    for (const ExtensionRow& row : rows) {
        ScopedFile held;
        const auto make = [&](std::string* error) {
            if (!MakeExtensionState(row, firefoxFolder, error)) return false;
            if (!row.hold) return true;
            const std::string cache = RowPath(firefoxFolder, row.holdPath);
            held.Reset(CreateFileA(cache.c_str(), row.holdAccess, row.holdShare, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!held.IsValid()) {
                *error = Format("cannot hold %s open (error %lu)", cache.c_str(), GetLastError());
            }
            return held.IsValid();
        };
        const auto clear = [&](std::string* error) {
            held.Reset();
            return ClearBrowserState(error);
        };
        const auto expect = [&] { return ExpectedByPlatform(report, row, firefoxFolder); };
        AskRow(report, row.name, module, make, clear, expect, row.result);
    }
}

// No state kept: one machine, changed between calls, and each call tells the change.
void RunRepeatedCalls(Report& report, const Module& module, const std::string& firefoxFolder) {
    const std::string cache = firefoxFolder + "\\" + kDefaultProfileCache;
    const std::string list = firefoxFolder + "\\" + kProfileList;
    const std::string releaseList = firefoxFolder + "\\" + kReleaseProfileList;
    const std::string releasePackage = firefoxFolder + "\\" + PackageIn(kReleaseProfileFolder);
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
                                   ProfileListOf({Section(0, kDefaultProfile, false),
                                                  Section(1, kOtherPath, true)}),
                                   error);
         },
         kInstalled, 0},
        {"calls in a row: today's profiles.ini, the installation's extensions.json lists it",
         [&](std::string* error) {
             return WriteWholeFile(releaseList, ExtensionList(true), error) &&
                    WriteWholeFile(list, UpgradedProfilesIni(), error);
         },
         kInstalled, 0},
        {"calls in a row: the extension removed from the installation's extensions.json",
         [&](std::string* error) {
             return WriteWholeFile(releaseList, ExtensionList(false), error);
         },
         kRegistered, 0},
        {"calls in a row: its xpi put into the installation's profile",
         [&](std::string* error) { return WriteWholeFile(releasePackage, kPackageBytes, error); },
         kInstalled, 0},
        {"calls in a row: Firefox removed", [&](std::string* error) { return ClearFirefox(error); },
         kNone, 1},
    };
    bool ready = true;
    for (const auto& step : steps) {
        if (!ready) {
            report.NextRow();
            report.Fail(step.name, "an earlier step could not be set up");
            continue;
        }
        ready = AskRow(report, step.name, module, step.change, KeepState, step.flags, step.result);
    }
    std::string error;
    if (!ClearBrowserState(&error)) {
        report.NextRow();
        report.Fail("calls in a row", "cleaning up: " + error);
    }
}

// Whether the product key is in `hive`.
bool HasProductKey(HKEY hive) {
    // Looks for the key alone, whatever values it has. An open that fails for another reason than
    // a missing key also counts as "not there".
    ScopedKey key;
    return RegOpenKeyExA(hive, kProductKey, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

// Firefox 67 and later: the default profile of every installation after the old default, and
// in each profile extensions.cache, extensions.json over all its bytes, then the xpi.
std::vector<ExtensionRow> TodaysFirefoxRows(const std::string& firefoxFolder) {
    // Builds the rows in memory only; their files are made when RunExtensionRows() reaches them.
    // The strings first are shared pieces from which the rows put together their profiles.ini and
    // profile folders.
    const std::string id = kExtensionId;
    const std::string with = ExtensionList(true);
    const std::string without = ExtensionList(false);
    const std::string release = kReleaseProfileFolder;
    const std::string releaseList = kReleaseProfileList;
    const std::string releasePackage = PackageIn(release);
    const std::string legacyList = ListIn(kDefaultProfileFolder);
    // The old default is Profile1 and the installation's profile Profile0, so rows with a third
    // profile give it number 2. Numbers must follow on without a gap, because the reading of
    // profiles stops at the first one missing; one row leaves out Profile1 to show just that.
    const std::string legacyDefault = ProfileSection(1, "default", kDefaultProfile, "1", true);
    const std::string releaseProfile = ProfileSection(0, "default-release", kReleaseProfile);
    // The Default of this section is the same text as the Path in releaseProfile. That match is
    // what ties the installation to its profile, and several rows break it on purpose by letter
    // case, backslashes or an empty value.
    const std::string install = InstallSection(kInstallHash, kReleaseProfile);
    // A second installation, Firefox ESR beside Firefox, with a profile of its own.
    const std::string esrHash = "9A1E6C4D27B3F805";
    const std::string esrPath = "Profiles/x5c7v2bn.default-esr";
    const std::string esrList = ListIn("Profiles\\x5c7v2bn.default-esr");
    // A profile the user made in a folder of their choice: IsRelative=0 and a full Path.
    const std::string elsewhere = ProfilesElsewhereFolder() + "\\w7n2c5hd.work";
    std::string elsewhereOtherCase = elsewhere;
    // Only a to z are changed, by arithmetic, so the locale has no say. The result still names the
    // same folder for Windows, which ignores letter case, but it is a different string byte for
    // byte, and the row using it expects no match.
    for (char& c : elsewhereOtherCase) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The installation's profile at its full path inside BrowserDataDir.
    const std::string releaseFullPath = firefoxFolder + "\\" + release;
    // BrowserDataDir in other letter case, then the folder as the descriptor has it.
    std::string releaseFullPathUpper = firefoxFolder;
    for (char& c : releaseFullPathUpper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // Only the data folder's part is in upper case. The rest becomes the relative descriptor and
    // must still equal the installation's Default byte for byte; in upper case it would no longer
    // match, and the row could not expect kInstalled.
    releaseFullPathUpper += "\\" + release;
    // The chain returns a reference, but the lambda's deduced return type is a plain ExtensionRow,
    // so the row is copied out before the local temporary ends. Writing the return type as a
    // reference would leave it dangling.
    const auto today = [](std::string name) {
        return ExtensionRow(std::move(name)).Firefox(kTodaysFirefox);
    };
    // Today's Firefox with UpgradedProfilesIni(), the profiles.ini most rows here have.
    const auto upgraded = [&](std::string name) {
        return today(std::move(name)).ProfileList(UpgradedProfilesIni());
    };
    // The same with `list` as the installation's extensions.json, which ExtensionListOfSize()
    // leaves empty when it cannot make it.
    const auto listed = [&](std::string name, const std::string& list) {
        ExtensionRow row = upgraded(std::move(name));
        // An empty text cannot be a list of the size asked for, so it is taken as the failure
        // sign. The row about an empty extensions.json therefore uses upgraded() and File() and
        // not this helper.
        if (list.empty()) return row.Broken("the row's extensions.json could not be made");
        return row.File(releaseList, list);
    };
    std::string upper = with;
    // Each occurrence of the identifier is changed in place, and the rest of the list stays as it
    // was. Subtracting 32 turns 'a' (97) into 'A' (65). The row works only while the identifier
    // contains at least one letter from a to f; otherwise this text would equal `with`.
    for (size_t at = upper.find(id); at != std::string::npos; at = upper.find(id, at + 1)) {
        for (size_t i = at; i < at + id.size(); ++i) {
            if (upper[i] >= 'a' && upper[i] <= 'f') upper[i] = static_cast<char>(upper[i] - 32);
        }
    }
    constexpr size_t kPiece = 65536;
    constexpr size_t kFiveMiB = 5 << 20;
    // Cut off right after the identifier, as a write that did not end leaves it, 100 bytes past
    // 5 MiB: the last piece is a short one, and the identifier its last 38 bytes.
    std::string cutShort = ExtensionListOfSize(kFiveMiB + 4096, kFiveMiB + 100 - id.size());
    // The identifier starts at 5,242,880 + 100 - 38 = 5,242,942 and the text is cut at 5,242,980,
    // right behind it. 5 MiB are exactly 80 pieces of 65,536 bytes, so the last piece has 100. The
    // test for empty matters: resizing an empty string would give 5 MiB of zero bytes, and
    // listed() would no longer notice the failure.
    if (!cutShort.empty()) cutShort.resize(kFiveMiB + 100);
    // All of the identifier but its last byte before the boundary, then another byte.
    std::string nearMiss = ExtensionListOfSize(4 * kPiece, kPiece - 37);
    // The identifier starts at 65,536 - 37 = 65,499, so its 38th byte is the one at 65,536, the
    // first of the second piece. Replacing it leaves 37 right bytes and a wrong one, which a
    // search that joins pieces carelessly might accept. An empty string has no such position,
    // hence the test.
    if (!nearMiss.empty()) nearMiss[kPiece] = ']';

    // In the first group, rows that expect kInstalled put the identifier in one place and give any
    // other list without it, so only that place can bring the answer. The rows are copied from the
    // initializer list into the vector, so the lists of 5 MiB are in memory more than once for a
    // moment.
    std::vector<ExtensionRow> rows = {
        // clang-format off
        // Firefox 128 after Firefox 66: the installation's profile beside the old default.
        upgraded("upgraded from 66: the old default without it, the installation's list has it")
            .File(legacyList, without).File(releaseList, with).Expect(kInstalled),
        upgraded("upgraded from 66: only the installation's xpi")
            .File(legacyList, without).File(releaseList, without)
            .File(releasePackage, kPackageBytes).Expect(kInstalled),
        upgraded("upgraded from 66: in neither profile")
            .File(kDefaultProfileCache, ExtensionCache(false)).File(legacyList, without)
            .File(releaseList, without).Expect(kRegistered),
        upgraded("upgraded from 66: only in the old default's extensions.cache")
            .File(kDefaultProfileCache, ExtensionCache(true)).File(releaseList, without)
            .Expect(kInstalled),
        upgraded("upgraded from 66: only in the old default's extensions.json")
            .File(legacyList, with).File(releaseList, without).Expect(kInstalled),
        upgraded("upgraded from 66: only the old default's xpi")
            .File(PackageIn(kDefaultProfileFolder), kPackageBytes).File(releaseList, without)
            .Expect(kInstalled),
        today("only in a profile that no installation and no Default=1 names")
            .ProfileList(ModernProfilesIni(
                {install, releaseProfile, legacyDefault, ProfileSection(2, "work", kOtherPath)}))
            .File(releaseList, without).File(ListIn("Profiles\\w7n2c5hd.work"), with)
            .Expect(kRegistered),
        today("a profiles.ini of the older form, the old default's extensions.json lists it")
            .ProfileList(DefaultProfilesIni()).File(legacyList, with).Expect(kInstalled),

        // extensions.json searched over all its bytes, whatever it says around the identifier.
        upgraded("the installation's extensions.json lists it disabled (\"active\":false)")
            .File(releaseList, ExtensionList(true, false)).Expect(kInstalled),
        upgraded("the installation's extensions.json names it in upper-case hex")
            .File(releaseList, upper).Expect(kRegistered),
        upgraded("zero bytes before the identifier in extensions.json")
            .File(releaseList, std::string(100, '\0') + with).Expect(kInstalled),
        upgraded("an empty extensions.json").File(releaseList, "").Expect(kRegistered),
        listed("extensions.json of 5 MiB, the extension's entry the last",
               ExtensionListOfSize(kFiveMiB, kIdAtTheEnd))
            .Expect(kInstalled),
        listed("extensions.json of 5 MiB without the identifier",
               ExtensionListOfSize(kFiveMiB, kNoId))
            .Expect(kRegistered),
        listed("extensions.json of 5 MiB and 100 bytes cut off right after the identifier",
               cutShort)
            .Expect(kInstalled),
        listed("the identifier's first 37 bytes before the first 64 KiB boundary, another byte "
               "after it",
               nearMiss)
            .Expect(kRegistered),

        // Where the module looks for a file, a folder or a file open for writing: no for that
        // sign, and the next sign still counts.
        upgraded("extensions.json is a folder").Folder(releaseList).Expect(kRegistered),
        upgraded("extensions.json is a folder, the xpi is there")
            .Folder(releaseList).File(releasePackage, kPackageBytes).Expect(kInstalled),
        upgraded("the xpi is a folder")
            .File(releaseList, without).Folder(releasePackage).Expect(kRegistered),
        upgraded("an empty xpi file")
            .File(releaseList, without).File(releasePackage, "").Expect(kInstalled),
        upgraded("extensions.json listing it held open for writing, sharing reading and writing")
            .File(releaseList, with)
            .Hold(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, releaseList)
            .Expect(kRegistered),
        upgraded("extensions.json held open for writing, the xpi is there")
            .File(releaseList, with).File(releasePackage, kPackageBytes)
            .Hold(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, releaseList)
            .Expect(kInstalled),
        upgraded("extensions.json listing it held open for reading, sharing reading")
            .File(releaseList, with).Hold(GENERIC_READ, FILE_SHARE_READ, releaseList)
            .Expect(kInstalled),

        // The installations: every [Install...] section in the file's order, its Default matched
        // against each profile's descriptor byte for byte, through every profile section.
        today("two installations, the second's profile lists it")
            .ProfileList(
                ModernProfilesIni({install, InstallSection(esrHash, esrPath), releaseProfile,
                                   legacyDefault, ProfileSection(2, "default-esr", esrPath)}))
            .File(releaseList, without).File(esrList, with).Expect(kInstalled),
        today("two installations, neither profile lists it")
            .ProfileList(
                ModernProfilesIni({install, InstallSection(esrHash, esrPath), releaseProfile,
                                   legacyDefault, ProfileSection(2, "default-esr", esrPath)}))
            .File(releaseList, without).File(esrList, without).Expect(kRegistered),
        today("an installation whose Default names no profile, its folder listing it")
            .ProfileList(
                ModernProfilesIni({install, ProfileSection(0, "default", kDefaultProfile, "1", true),
                                   ProfileSection(1, "work", kOtherPath)}))
            .File(releaseList, with).Expect(kRegistered),
        today("an installation whose Default differs from the Path in letter case")
            .ProfileList(ModernProfilesIni(
                {InstallSection(kInstallHash, "profiles/m4r8t1vz.default-release"), releaseProfile,
                 legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("an installation whose Default has backslashes")
            .ProfileList(ModernProfilesIni(
                {InstallSection(kInstallHash, release), releaseProfile, legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("an installation with an empty Default")
            .ProfileList(ModernProfilesIni(
                {InstallSection(kInstallHash, ""), releaseProfile, legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("the section is [install...] in lower case: no installation")
            .ProfileList(ModernProfilesIni({"[install" + std::string(kInstallHash) +
                                                "]\nDefault=" + kReleaseProfile + "\nLocked=1\n",
                                            releaseProfile, legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("the section is [Install] alone: no installation")
            .ProfileList(ModernProfilesIni(
                {"[Install]\nDefault=" + std::string(kReleaseProfile) + "\nLocked=1\n",
                 releaseProfile, legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("the installation's profile section has no Name: not a profile")
            .ProfileList(ModernProfilesIni(
                {install, "[Profile0]\nIsRelative=1\nPath=" + std::string(kReleaseProfile) + "\n",
                 legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("no Profile1: the installation's profile in Profile2 is not read")
            .ProfileList(
                ModernProfilesIni({install, ProfileSection(0, "default", kDefaultProfile, "1", true),
                                   ProfileSection(2, "default-release", kReleaseProfile)}))
            .File(releaseList, with).Expect(kRegistered),

        // IsRelative=0: the Path is a full path of its own, and the descriptor is relative only
        // for a folder inside BrowserDataDir.
        today("older form, the default profile elsewhere with IsRelative=0, its extensions.json")
            .ProfileList(ProfileListOf(
                {"[Profile0]\nName=work\nIsRelative=0\nPath=" + elsewhere + "\nDefault=1\n"}))
            .File(ListIn(elsewhere), with).Expect(kInstalled),
        today("older form, the default profile elsewhere with IsRelative=0, its xpi")
            .ProfileList(ProfileListOf(
                {"[Profile0]\nName=work\nIsRelative=0\nPath=" + elsewhere + "\nDefault=1\n"}))
            .File(PackageIn(elsewhere), kPackageBytes).Expect(kInstalled),
        today("the installation's profile elsewhere, Default its full path")
            .ProfileList(
                ModernProfilesIni({InstallSection(kInstallHash, elsewhere),
                                   ProfileSection(0, "work", elsewhere, "0"), legacyDefault}))
            .File(ListIn(elsewhere), with).Expect(kInstalled),
        today("the installation's profile elsewhere, Default its full path in other letter case")
            .ProfileList(
                ModernProfilesIni({InstallSection(kInstallHash, elsewhereOtherCase),
                                   ProfileSection(0, "work", elsewhere, "0"), legacyDefault}))
            .File(ListIn(elsewhere), with).Expect(kRegistered),
        today("IsRelative=0 with a full path inside BrowserDataDir: the descriptor is relative")
            .ProfileList(ModernProfilesIni(
                {install, ProfileSection(0, "default-release", releaseFullPath, "0"),
                 legacyDefault}))
            .File(releaseList, with).Expect(kInstalled),
        today("IsRelative=0 with a full path inside BrowserDataDir in upper case: relative")
            .ProfileList(ModernProfilesIni(
                {install, ProfileSection(0, "default-release", releaseFullPathUpper, "0"),
                 legacyDefault}))
            .File(releaseList, with).Expect(kInstalled),
        today("IsRelative=0 with a full path inside BrowserDataDir, Default that full path")
            .ProfileList(ModernProfilesIni(
                {InstallSection(kInstallHash, releaseFullPath),
                 ProfileSection(0, "default-release", releaseFullPath, "0"), legacyDefault}))
            .File(releaseList, with).Expect(kRegistered),
        today("IsRelative=2 on the installation's profile: its Path is joined")
            .ProfileList(ModernProfilesIni(
                {install, ProfileSection(0, "default-release", kReleaseProfile, "2"),
                 legacyDefault}))
            .File(releaseList, with).Expect(kInstalled),
        today("IsRelative=2 on the old default: its Path is joined")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=2\nPath=" +
                                        std::string(kDefaultProfile) + "\nDefault=1\n"}))
            .File(legacyList, with).Expect(kInstalled),

        // installs.ini, which Firefox reads only for a profiles.ini of the older form (no
        // installation and no Version), as an older Firefox rewrote it.
        today("older form and installs.ini naming the installation's profile")
            .ProfileList(ProfileListOf({Section(0, kDefaultProfile, true),
                                        ProfileSection(1, "default-release", kReleaseProfile)}))
            .File("installs.ini", "[" + std::string(kInstallHash) +
                                      "]\nDefault=" + kReleaseProfile + "\nLocked=1\n")
            .File(releaseList, with).Expect(kInstalled),
        today("installs.ini beside a profiles.ini with Version=2: not read")
            .ProfileList(ModernProfilesIni({ProfileSection(0, "default", kDefaultProfile, "1", true),
                                            ProfileSection(1, "default-release", kReleaseProfile)}))
            .File("installs.ini", "[" + std::string(kInstallHash) +
                                      "]\nDefault=" + kReleaseProfile + "\nLocked=1\n")
            .File(releaseList, with).Expect(kRegistered),
        today("installs.ini beside a profiles.ini with an installation: not read")
            .ProfileList(ProfileListOf({InstallSection(esrHash, kDefaultProfile),
                                        Section(0, kDefaultProfile, true),
                                        ProfileSection(1, "default-release", kReleaseProfile)}))
            .File("installs.ini", "[" + std::string(kInstallHash) +
                                      "]\nDefault=" + kReleaseProfile + "\nLocked=1\n")
            .File(releaseList, with).Expect(kRegistered),
        // clang-format on
    };

    // Profile sections past Profile19, read up to the first number that is missing.
    {
        // One string carries the installation and all its profile sections, since their number
        // comes from a loop and ModernProfilesIni() takes a fixed list.
        std::string profiles = install;
        for (int index = 0; index < 25; ++index) {
            // Makes Profile0 to Profile24 without a gap, with Default=1 on Profile0 alone. No
            // files are made in any of these folders, so the search through the old default finds
            // nothing.
            profiles += "\n" + ProfileSection(index, Format("profile%d", index),
                                              Format("Profiles/p%d.other", index), "1", index == 0);
        }
        // Number 25 lies beyond the 20 sections that are searched for Default=1. The row gets
        // kInstalled only if the matching of installations goes on past that limit.
        profiles += "\n" + ProfileSection(25, "default-release", kReleaseProfile);
        rows.push_back(today("the installation's profile in Profile25")
                           .ProfileList(ModernProfilesIni({profiles}))
                           .File(releaseList, with)
                           .Expect(kInstalled));
    }
    // The identifier across the boundaries of the 64 KiB pieces, and right at them.
    const struct {
        const char* where;
        // The offset of the identifier's first byte in the file. Its 38 bytes from 65,498 end at
        // 65,535, the last byte of the first piece; from 65,499 one byte falls into the second
        // piece; from 65,535 all but one do. A search by pieces must therefore carry up to 37
        // bytes over to the next.
        size_t idAt;
    } boundaries[] = {
        {"ending at the first 64 KiB boundary", kPiece - 38},
        {"across the first 64 KiB boundary, one byte after it", kPiece - 37},
        {"across the first 64 KiB boundary, starting 10 bytes before it", kPiece - 10},
        {"across the first 64 KiB boundary, one byte before it", kPiece - 1},
        {"starting at the first 64 KiB boundary", kPiece},
        {"across the second 64 KiB boundary", 2 * kPiece - 10},
        {"across the third 64 KiB boundary", 3 * kPiece - 20},
    };
    for (const auto& boundary : boundaries) {
        // 4 * 65,536 + 777 = 262,921 bytes, so a fifth, short piece follows the last full one. The
        // size is also above the 262,144 bytes at which extensions.cache is no longer read, a
        // limit that these rows expect not to hold for extensions.json.
        rows.push_back(
            listed(Format("extensions.json of 256 KiB, the identifier %s", boundary.where),
                   ExtensionListOfSize(4 * kPiece + 777, boundary.idAt))
                .Expect(kInstalled));
    }
    return rows;
}

}  // namespace

// Checks first that the machine is one the rows can work on, then runs the single-state rows,
// those for today's Firefox, and last the calls in a row. The three share one report and one data
// folder, and each counts on the machine being cleared before it.
void RunExtension(Report& report, const Module& module) {
    // One row covers all the preconditions: each return below reports a failure for it, and the
    // pass is reported only once all of them hold.
    report.NextRow();
    const std::string firefoxFolder = FirefoxDataFolder();
    if (!InProcessVersionIsSupported(report)) {
        report.Fail("precondition",
                    "the prefix's default Windows version is not a supported one; "
                    "the rows below would all carry SystemUnsupported");
        return;
    }
    // With an empty folder name the rows' relative paths would begin with a backslash and land at
    // the root of the current drive, so nothing may run without it.
    if (firefoxFolder.empty()) {
        report.Fail("precondition", "SHGetFolderPathA(CSIDL_APPDATA) failed");
        return;
    }
    report.Note("BrowserDataDir: " + firefoxFolder);
    // The rows delete what they make; in a fresh prefix none of it is there to begin with.
    if (GetFileAttributesA(MozillaFolder().c_str()) != INVALID_FILE_ATTRIBUTES ||
        HasProductKey(HKEY_LOCAL_MACHINE) || HasProductKey(HKEY_CURRENT_USER)) {
        // This has to come before the first row, because setting up a row begins by clearing the
        // browser state, and that would reach profiles or a product key that the tests did not
        // make. A file with the Mozilla folder's name counts as well, since only the existence of
        // the path is tested.
        report.Fail("precondition",
                    "this prefix already has a Mozilla folder or a product key; "
                    "it is not a fresh one");
        return;
    }
    report.Pass("precondition: supported Windows, no Mozilla folder, no product key");

    // An opening brace, 36 characters and a closing brace. The rows rely on this length: substr(1,
    // 36) drops both braces, and a cut at 19 gives two equal halves.
    const std::string id = kExtensionId;
    const std::string with = ExtensionCache(true);
    // Also serves as an opening for rows that append their own text. It must not contain the
    // identifier anywhere, or the appended part would no longer decide the answer.
    const std::string without = ExtensionCache(false);
    std::string upper = id;
    // Here the whole string is the identifier, so no search is needed as for the list in
    // TodaysFirefoxRows(). Braces, hyphens and digits lie outside a to f and stay as they are.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    // The default profile's full path, for the row with IsRelative=0. It leads to the same cache
    // file that the other rows reach by a relative Path.
    const std::string defaultFolder = firefoxFolder + "\\" + kDefaultProfileFolder;
    // The two rows with this value expect it to count as no product id at all: the answer is
    // kRegistered or kInstalled just as the cache says.
    const std::string longId = std::string(300, 'x');

    // Two groups turn on exact bytes. For the size limit, 262,105 bytes of filler and the 38 of
    // the identifier make 262,143, still read; one more makes 262,144, not read even with the
    // identifier at the start. For the product id, a DWORD is stored low byte first: 1 is 01 00 00
    // 00 and reads as a non-empty text, while 256 is 00 01 00 00 and reads as an empty one,
    // leaving the decision to the cache.
    std::vector<ExtensionRow> rows = {
        // clang-format off
        // The cache's text: the identifier's 38 bytes in a row, before any zero byte.
        ExtensionRow("cache with the identifier").DefaultProfile(with).Expect(kInstalled),
        ExtensionRow("cache with the identifier, Firefox 1.0").Firefox("1.0")
            .DefaultProfile(with).Expect(kInstalledOld),
        ExtensionRow("cache with the identifier, CR LF line ends")
            .DefaultProfile(ExtensionCache(true, "\r\n")).Expect(kInstalled),
        ExtensionRow("cache without the identifier").DefaultProfile(without).Expect(kRegistered),
        ExtensionRow("the identifier as the last 38 bytes, no line end")
            .DefaultProfile(without + id).Expect(kInstalled),
        ExtensionRow("the identifier inside a longer line")
            .DefaultProfile(without + "app-profile\tostrell" + id + "@quenlow\trel%x\t1\t\n")
            .Expect(kInstalled),
        ExtensionRow("the identifier right after a cut-off start of itself")
            .DefaultProfile(without + id.substr(0, 30) + id + "\n").Expect(kInstalled),
        ExtensionRow("the identifier in upper-case hex")
            .DefaultProfile(without + "app-profile\t" + upper + "\trel%" + upper + "\t1\t\n")
            .Expect(kRegistered),
        ExtensionRow("the identifier without braces")
            .DefaultProfile(without + "app-profile\t" + id.substr(1, 36) + "\t1\t\n")
            .Expect(kRegistered),
        ExtensionRow("the identifier after a zero byte")
            .DefaultProfile(without + std::string(1, '\0') + with).Expect(kRegistered),
        ExtensionRow("a zero byte after the identifier")
            .DefaultProfile(with + std::string(1, '\0') + without).Expect(kInstalled),
        ExtensionRow("the identifier split over two lines")
            .DefaultProfile(without + id.substr(0, 19) + "\n" + id.substr(19) + "\n")
            .Expect(kRegistered),

        // Which profile: the first of Profile0 to Profile19 with a non-zero Default, else
        // Profile0; its Path always joined to BrowserDataDir.
        ExtensionRow("the default in Profile3, Profile0 without Default")
            .ProfileList(
                ProfileListOf({Section(0, kOtherPath, false), Section(3, kDefaultProfile, true)}))
            .Caches(true, false).Expect(kInstalled),
        ExtensionRow("the identifier only in a profile that is not the default")
            .ProfileList(
                ProfileListOf({Section(0, kDefaultProfile, true), Section(1, kOtherPath, false)}))
            .Caches(false, true).Expect(kRegistered),
        ExtensionRow("the only Default=1 in Profile20: Profile0's Path is used")
            .ProfileList(
                ProfileListOf({Section(0, kDefaultProfile, false), Section(20, kOtherPath, true)}))
            .Caches(true, false).Expect(kInstalled),
        ExtensionRow("Default=1 in Profile1 and Profile4: Profile1 wins")
            .ProfileList(
                ProfileListOf({Section(0, kOtherPath, false), Section(1, kDefaultProfile, true),
                               Section(4, kOtherPath, true)}))
            .Caches(true, false).Expect(kInstalled),
        ExtensionRow("the default section has no Path: Profile0's is not tried")
            .ProfileList(ProfileListOf(
                {Section(0, kDefaultProfile, false), "[Profile2]\nName=p\nIsRelative=1\nDefault=1\n"}))
            .File(kDefaultProfileCache, with).Expect(kRegistered),
        ExtensionRow("no profiles.ini").File(kDefaultProfileCache, with).Expect(kRegistered),
        ExtensionRow("no Profile0 and no Default anywhere")
            .ProfileList(
                ProfileListOf({Section(1, kDefaultProfile, false), Section(2, kDefaultProfile, false)}))
            .File(kDefaultProfileCache, with).Expect(kRegistered),
        ExtensionRow("a Path with spaces")
            .ProfileList(ProfileListOf({Section(0, "Profiles/k3x9p2qa my profile", true)}))
            .File("Profiles\\k3x9p2qa my profile\\extensions.cache", with).Expect(kInstalled),
        ExtensionRow("a Path with backslashes")
            .ProfileList(ProfileListOf({Section(0, "Profiles\\k3x9p2qa.default", true)}))
            .File(kDefaultProfileCache, with).Expect(kInstalled),
        ExtensionRow("an absolute Path with IsRelative=0 is taken as it is")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=0\nPath=" +
                                        defaultFolder + "\nDefault=1\n"}))
            .File(kDefaultProfileCache, with).Expect(kInstalled),

        // How the platform reads the file: blanks, quotes, words, signs and letter case.
        ExtensionRow("\"Default = 1\" with blanks around '='")
            .ProfileList(
                ProfileListOf({Section(0, kOtherPath, false), DefaultIn(2, "Default = 1")}))
            .Caches(true, false).ExpectByProfileInt("Profile2", "Default", kInstalled, kRegistered),
        ExtensionRow("\"Path = ...  \" with blanks around '=' and after the value")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=1\nPath = " +
                                        std::string(kDefaultProfile) + "  \nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .ExpectByProfileString("Profile0", "Path", kDefaultProfile, kInstalled, kRegistered),
        ExtensionRow("a Path in double quotes")
            .ProfileList(ProfileListOf({"[Profile0]\nName=default\nIsRelative=1\nPath=\"" +
                                        std::string(kDefaultProfile) + "\"\nDefault=1\n"}))
            .File(kDefaultProfileCache, with)
            .ExpectByProfileString("Profile0", "Path", kDefaultProfile, kInstalled, kRegistered),
        ExtensionRow("Default=\"1\" in double quotes")
            .ProfileList(
                ProfileListOf({Section(0, kOtherPath, false), DefaultIn(1, "Default=\"1\"")}))
            .Caches(true, false).ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        ExtensionRow("Default=yes")
            .ProfileList(
                ProfileListOf({Section(0, kOtherPath, false), DefaultIn(1, "Default=yes")}))
            .Caches(true, false).ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        ExtensionRow("Default=-1")
            .ProfileList(ProfileListOf({Section(0, kOtherPath, false), DefaultIn(1, "Default=-1")}))
            .Caches(true, false).ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),
        ExtensionRow("section and key names in upper case")
            .ProfileList(ProfileListOf(
                {Section(0, kOtherPath, false), "[PROFILE1]\nNAME=p\nISRELATIVE=1\nPATH=" +
                                                    std::string(kDefaultProfile) + "\nDEFAULT=1\n"}))
            .Caches(true, false).ExpectByProfileInt("Profile1", "Default", kInstalled, kRegistered),

        // The cache file: there, not empty, below 256 KiB, and open to a reader that shares
        // reading only.
        ExtensionRow("no extensions.cache in the profile folder")
            .ProfileList(DefaultProfilesIni())
            .File("Profiles\\k3x9p2qa.default\\prefs.js", "user_pref(\"a\", 1);\n")
            .Expect(kRegistered),
        ExtensionRow("an empty extensions.cache").DefaultProfile("").Expect(kRegistered),
        ExtensionRow("262,143 bytes with the identifier as the last 38")
            .DefaultProfile(ExtensionCacheOfSize(262143 - id.size()) + id).Expect(kInstalled),
        ExtensionRow("262,144 bytes with the identifier at the start: not read")
            .DefaultProfile(id + ExtensionCacheOfSize(262144 - id.size())).Expect(kRegistered),
        ExtensionRow("the cache held open for writing, sharing nothing")
            .DefaultProfile(with).Hold(GENERIC_WRITE, 0).Expect(kRegistered),
        ExtensionRow("the cache held open for writing, sharing reading and writing")
            .DefaultProfile(with).Hold(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),
        ExtensionRow("the cache held open for reading, sharing reading and writing")
            .DefaultProfile(with).Hold(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),
        ExtensionRow("the cache held open for reading, sharing reading")
            .DefaultProfile(with).Hold(GENERIC_READ, FILE_SHARE_READ)
            .ExpectByOpenWhileHeld(kInstalled, kRegistered),

        // The product key: a non-empty "id" in the machine hive answers alone; otherwise the
        // cache decides.
        ExtensionRow("product id REG_SZ \"1.0\", no Firefox files at all")
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0")).Expect(kInstalled),
        ExtensionRow("product id REG_SZ \"1.0\", Firefox 1.0, cache without the identifier")
            .Firefox("1.0").Product(HKEY_LOCAL_MACHINE, Sz("1.0")).DefaultProfile(without)
            .Expect(kInstalledOld),
        ExtensionRow("empty product id, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz("")).DefaultProfile(with).Expect(kInstalled),
        ExtensionRow("empty product id, cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz("")).DefaultProfile(without).Expect(kRegistered),
        ExtensionRow("product id REG_DWORD 1, no Firefox files")
            .Product(HKEY_LOCAL_MACHINE, Dword(1)).Expect(kInstalled),
        ExtensionRow("product id REG_DWORD 256 (first byte zero), cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Dword(256)).DefaultProfile(without).Expect(kRegistered),
        ExtensionRow("product id REG_DWORD 256, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Dword(256)).DefaultProfile(with).Expect(kInstalled),
        ExtensionRow("product id REG_SZ of 300 characters, cache without the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(longId)).DefaultProfile(without).Expect(kRegistered),
        ExtensionRow("product id REG_SZ of 300 characters, cache with the identifier")
            .Product(HKEY_LOCAL_MACHINE, Sz(longId)).DefaultProfile(with).Expect(kInstalled),
        ExtensionRow("product key in the user hive only, cache without the identifier")
            .Product(HKEY_CURRENT_USER, Sz("1.0")).DefaultProfile(without).Expect(kRegistered),

        // Without a registered Firefox the extension is not asked about.
        ExtensionRow("no Firefox: product key and a cache with the identifier").Firefox(nullptr)
            .Product(HKEY_LOCAL_MACHINE, Sz("1.0")).DefaultProfile(with).Expect(kNone, 1),
        // clang-format on
    };
    RunExtensionRows(report, module, firefoxFolder, rows);
    // The second set is built only now and is a temporary, so its large lists are freed as soon as
    // this statement ends.
    RunExtensionRows(report, module, firefoxFolder, TodaysFirefoxRows(firefoxFolder));
    // Last because it keeps one machine through all its steps, and it begins without clearing, on
    // what the rows above left clean.
    RunRepeatedCalls(report, module, firefoxFolder);
}

}  // namespace wine_tests
