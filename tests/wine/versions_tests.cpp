// ostrell_wine_tests versions: Windows versions, through copies of the caller program under
// distinct names, each given its own version, since a process's version is fixed when it starts.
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

// What a version row's machine holds of the extension: nothing; the usual profile with a cache
// without the identifier; that profile with the identifier in its cache; the product key
// beside a cache without the identifier; both signs.
enum class VersionExtension { kNone, kAbsent, kByCache, kByProductKey, kBoth };

// Clears both signs before making the wanted one, so a product key or profile left by an earlier
// row can't add ExtensionInstalled to this one. The first step that fails ends it with false.
bool MakeVersionExtension(VersionExtension extension, std::string* error) {
    if (!ClearProduct(error) || !ClearFirefoxFiles(error)) return false;
    switch (extension) {
    case VersionExtension::kNone: return true;
    case VersionExtension::kAbsent: return WriteDefaultProfile(ExtensionCache(false), error);
    case VersionExtension::kByCache: return WriteDefaultProfile(ExtensionCache(true), error);
    // The profile is still written, with a cache that lacks the identifier, so that an
    // ExtensionInstalled answer in such a row can come from the product key and not from the
    // cache.
    case VersionExtension::kByProductKey:
        return WriteDefaultProfile(ExtensionCache(false), error) &&
               SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
    case VersionExtension::kBoth:
        return WriteDefaultProfile(ExtensionCache(true), error) &&
               SetProductId(HKEY_LOCAL_MACHINE, "1.0", error);
    }
    // Every enumerator returns inside the switch; a value outside the enumeration ends here as a
    // failure.
    return false;
}

// Short names for the table. kNoExt and kExtAbsent differ: the first leaves no profile at all, the
// second writes one whose cache lacks the identifier. Plain kNone in the table is the empty flag
// word, not an extension state.
constexpr VersionExtension kNoExt = VersionExtension::kNone;
constexpr VersionExtension kExtAbsent = VersionExtension::kAbsent;
constexpr VersionExtension kExtByCache = VersionExtension::kByCache;
constexpr VersionExtension kExtByKey = VersionExtension::kByProductKey;
constexpr VersionExtension kExtBoth = VersionExtension::kBoth;

// One caller run: how its Windows version is set, what the machine holds, and what must come back.
// A row sets either wineVersion or the three registry fields; RunVersionRow ignores the latter
// when wineVersion is not null.
struct VersionRow {
    const char* name;         // also names the caller's copy
    const char* wineVersion;  // AppDefaults "Version"; null: the version comes from the registry
    const char* ntVersion;    // registry: CurrentVersion, CurrentBuildNumber, CSDVersion
    const char* ntBuild;
    // The service pack is in the high byte: the rows with 0x200 expect service pack 2, those with
    // 0x300 expect 3.
    DWORD csdVersion;
    const char* machineFirefox;  // null: no Firefox
    VersionExtension extension;
    // What GetVersionExA must report in the caller, or the row tells nothing.
    DWORD major, minor, servicePack;
    // The whole expected flag word, not just the bits a row is about. In this table result is 1
    // exactly where flags is kNone.
    CompatibilityFlags flags;
    int result;
};

// The registry rows pin the edge of support: 5.0 with service pack 2 is unsupported, 5.0 with
// service pack 3 is supported, and 5.1 needs no service pack. win10 expects 6.2 because
// GetVersionExA reports that to a program whose manifest doesn't declare a later Windows. A new
// row's name must be valid in a file name and a registry key, since it becomes part of both.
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
    {"winxpff20", "winxp", nullptr, nullptr, 0, "2.0", kExtAbsent, 5, 1, 3, BrowserRegistered, 0},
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

// The caller's two lines as numbers. Check versionQueried and answered before using the values
// beside them: a half-read answer line can leave some of answer's fields filled while answered
// stays false.
struct CallerReport {
    bool versionQueried = false;
    DWORD major = 0, minor = 0, build = 0, servicePack = 0, servicePackMinor = 0, platform = 0;
    bool answered = false;
    Answer answer = {};
};

// Finds each line by its label, so text around the lines doesn't matter and one can be missing
// without losing the other.
CallerReport ParseCallerOutput(const std::string& output) {
    CallerReport parsed;
    const char* version = std::strstr(output.c_str(), "version: ");
    if (version != nullptr) {
        // Read into a local array and copied only when all six numbers matched. "version: failed
        // 87" matches none of them, so versionQueried stays false and the fields stay zero.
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
        // "answer: 0x00000001 0 0" gives flags 1, result 0 and nullResult 0. The 0x is matched as
        // literal text and the digits after it are read as hexadecimal.
        parsed.answered = std::sscanf(answer, "answer: 0x%X %d %d", &parsed.answer.flags,
                                      &parsed.answer.result, &parsed.answer.nullResult) == 3;
    }
    return parsed;
}

// Copies the caller, sets the state, runs the copy, cleans up, and only then judges what was
// printed. With cleanup ahead of the verdicts, their early returns leave no registry state for the
// next row.
void RunVersionRow(Report& report, const VersionRow& row, const std::string& dll,
                   const std::string& caller, const std::string& directory) {
    const std::string program = Format("ostrell_caller_%s.exe", row.name);
    const std::string copy = directory + "\\" + program;
    // Built from the same file name as the copy, because Wine looks up AppDefaults by the running
    // program's name: for "nt40" both use ostrell_caller_nt40.exe. If the two differed, the
    // version setting would not reach the caller.
    const std::string appDefaults = AppDefaultsKey(program);
    std::string error;

    // Nothing has been written to the registry yet, so this return needs no cleanup.
    if (!CopyInto(caller, directory, program, &error)) {
        report.Fail(row.name, error);
        return;
    }
    ProcessOutcome outcome;
    // The program's AppDefaults key goes first: a Version left there by an interrupted run would
    // override the registry's version in a row that relies on it.
    bool ready = DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, &error) &&
                 MakeMachineFirefox(row.machineFirefox, &error) &&
                 MakeVersionExtension(row.extension, &error);
    if (ready) {
        if (row.wineVersion != nullptr) {
            ready =
                SetStringValue(HKEY_CURRENT_USER, appDefaults, "Version", row.wineVersion, &error);
            if (ready) outcome = RunProcess(Quote(copy) + " " + Quote(dll));
        } else {
            // The caller has to run inside this block. Once version goes out of scope the
            // machine's own values return, and a caller started after that would see the wrong
            // Windows.
            RegistryVersion version;
            ready = version.Set(row.ntVersion, row.ntBuild, row.csdVersion, &error);
            if (ready) outcome = RunProcess(Quote(copy) + " " + Quote(dll));
        }  // the machine's version values are back here
    }
    // Runs even when the setup stopped halfway, since some of the state may already exist. Its
    // errors go to a string of their own, so they can't overwrite the setup's message.
    std::string cleanupError;
    const bool cleaned = DeleteKeyTree(HKEY_CURRENT_USER, appDefaults, &cleanupError) &&
                         ClearFirefox(&cleanupError) && ClearProduct(&cleanupError) &&
                         ClearFirefoxFiles(&cleanupError);
    DeleteFileA(copy.c_str());

    // Checked before outcome is looked at: after a failed setup no caller ran and outcome holds
    // only its defaults. If setup and cleanup both failed, the setup's error is the one reported.
    if (!ready) {
        report.Fail(row.name, "setting up: " + error);
        return;
    }
    if (!cleaned) {
        report.Fail(row.name, "cleaning up: " + cleanupError);
        return;
    }
    const std::string printed = outcome.Printed();
    // A nonzero exit means the caller got no answer, for example 2 when it couldn't load the DLL;
    // the printed text carries its reason.
    if (!outcome.started || outcome.exitCode != 0) {
        report.Fail(row.name, Format("the caller failed (exit %lu): %s%s", outcome.exitCode,
                                     outcome.error.c_str(), OneLine(printed).c_str()));
        return;
    }
    const CallerReport child = ParseCallerOutput(printed);
    // Build, minor service pack and platform are shown to help explain a failure, but are not
    // compared below.
    const std::string seen = child.versionQueried
                                 ? Format("%lu.%lu build %lu service pack %lu.%lu platform %lu",
                                          child.major, child.minor, child.build, child.servicePack,
                                          child.servicePackMinor, child.platform)
                                 : std::string("GetVersionExA failed");
    const std::string name = Format("%s (the caller saw %s)", row.name, seen.c_str());
    // The version is checked before the answer, because an answer given under another Windows
    // proves nothing. If the nt40 row's caller saw 6.1, a missing SystemUnsupported would look
    // like the module's mistake.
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
    ExpectAnswer(report, name, child.answer, row.flags, row.result);
}

}  // namespace

// Hands the DLL's path to the child processes and doesn't load it here. The precondition counts as
// a row of its own, so the table's first row is the second one reported.
void RunVersions(Report& report, const std::string& dll, const std::string& caller) {
    const std::string directory = MakeTempFolder("ostrell-version-callers");
    // A global "Version" would hide the registry's version from the registry rows.
    {
        report.NextRow();
        ScopedKey key;
        DWORD size = 0;
        // With no data buffer the query only tests that the value exists. A missing Software\\Wine
        // key also means there is no global version, and the precondition passes.
        const bool global = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, KEY_READ,
                                          key.Receive()) == ERROR_SUCCESS &&
                            RegQueryValueExA(key.Get(), "Version", nullptr, nullptr, nullptr,
                                             &size) == ERROR_SUCCESS;
        if (global) {
            report.Fail("precondition",
                        "HKCU\\Software\\Wine has a Version value; this prefix is not a fresh one");
            return;
        }
        report.Pass("precondition: no prefix-wide Version value");
    }
    // Rows run one after another: the Firefox keys, the product key and the version values belong
    // to the whole prefix, so rows running together would see each other's state.
    for (const VersionRow& row : kVersionRows) {
        report.NextRow();
        RunVersionRow(report, row, dll, caller, directory);
    }
    // Removes only an empty folder, so it relies on each row having deleted its copy of the
    // caller.
    RemoveDirectoryA(directory.c_str());
}

}  // namespace wine_tests
