// ostrell_msi_tests: installs the example package with Wine's msiexec, silently, once for each
// machine state this program makes in its private prefix, and checks msiexec's exit status,
// what the package recorded under HKLM\Software\Quenlow\OstrellExample, the action's line in
// the installation's log, the installed file, and that uninstalling leaves nothing behind.
//
//   ostrell_msi_tests.exe PACKAGE_MSI CUSTOM_ACTION_DLL
//
// Paths may be Unix paths; they are reached through Wine's Z: drive. Each row runs
//   msiexec /i PACKAGE /qn /l*v ROW\install.log [PROPERTIES]
// and, when the package was installed, msiexec /x PACKAGE /qn. Before the rows, the custom
// action is called directly with handles that belong to no installation. A failing row prints
// its index and name, what came back and what was expected; the report and the exit status are
// harness.h's.
//
// The registry edits are made in the machine and the user hive of the prefix the program runs
// in: run it only in a throwaway prefix (run-in-prefix.sh makes one).
#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"
#include "installer_harness.h"

using namespace harness;

namespace {

constexpr char kRecordKey[] = "Software\\Quenlow\\OstrellExample";
constexpr char kInstallFolder[] = "C:\\Program Files\\Ostrell Example";
constexpr char kInstalledFile[] = "ostrell-readme.txt";
// The custom actions run in msiexec processes: a Windows version set for this program is the
// one the module sees.
constexpr char kMsiexec[] = "msiexec.exe";
constexpr DWORD kRefused = 1603;  // ERROR_INSTALL_FAILURE: a launch condition said no

// What the package wrote under kRecordKey; null: no such value.
struct Record {
    const char* result;
    const char* flags;
    const char* extension;  // "installed" when the extension feature was installed
};

struct Row {
    const char* name;
    Machine machine;
    const char* properties;  // added to msiexec's command line
    DWORD exitCode;
    Record record;  // all null when refused
    const char* loggedFlags;  // the flag word the action's log line names
};

constexpr ProfileCache kNoProfile = ProfileCache::kNone;
constexpr Record kNothing = {nullptr, nullptr, nullptr};

const Row kRows[] = {
    {"no Firefox: installed with the extension feature", {}, "", 0, {"1", "0", "installed"}, "0"},
    {"machine Firefox 2.0: installed", {"2.0", false, kNoProfile, nullptr, nullptr}, "", 0,
     {"0", "1", "installed"}, "1"},
    {"machine Firefox 1.0: refused", {"1.0", false, kNoProfile, nullptr, nullptr}, "", kRefused,
     kNothing, "17"},
    {"machine Firefox 1.0 with OSTRELL_ALLOW_OLD_FIREFOX=1: installed",
     {"1.0", false, kNoProfile, nullptr, nullptr}, "OSTRELL_ALLOW_OLD_FIREFOX=1", 0,
     {"0", "17", "installed"}, "17"},
    {"Firefox 2.0, the extension by its product key: installed without the extension feature",
     {"2.0", true, kNoProfile, nullptr, nullptr}, "", 0, {"0", "3", nullptr}, "3"},
    {"Firefox 2.0, the extension in the default profile's cache: without the extension feature",
     {"2.0", false, ProfileCache::kWith, nullptr, nullptr}, "", 0, {"0", "3", nullptr}, "3"},
    {"Firefox 2.0, a default profile without the extension: installed whole",
     {"2.0", false, ProfileCache::kWithout, nullptr, nullptr}, "", 0, {"0", "1", "installed"},
     "1"},
    // The product key alone says nothing: the extension is only asked about with Firefox.
    {"the product key without Firefox: installed whole", {nullptr, true, kNoProfile, nullptr, nullptr},
     "", 0, {"1", "0", "installed"}, "0"},
    {"Windows NT 4.0: refused", {nullptr, false, kNoProfile, "nt40", nullptr}, "", kRefused,
     kNothing, "8"},
    {"Windows NT 4.0, Firefox 1.0, OSTRELL_ALLOW_OLD_FIREFOX=1: still refused",
     {"1.0", false, kNoProfile, "nt40", nullptr}, "OSTRELL_ALLOW_OLD_FIREFOX=1", kRefused, kNothing,
     "25"},
    {"Windows 2000 SP2: refused", {nullptr, false, kNoProfile, nullptr, &kWindows2000Sp2}, "",
     kRefused, kNothing, "8"},
    {"Windows 2000 SP3: installed", {nullptr, false, kNoProfile, nullptr, &kWindows2000Sp3}, "", 0,
     {"1", "0", "installed"}, "0"},
    // The action sets every property from the machine: one given on the command line does not
    // survive it, either way.
    {"Firefox 2.0 with OSTRELL_BROWSER_TOO_OLD=1 given: installed",
     {"2.0", false, kNoProfile, nullptr, nullptr}, "OSTRELL_BROWSER_TOO_OLD=1", 0,
     {"0", "1", "installed"}, "1"},
    {"Firefox 1.0 with OSTRELL_RESULT=1 OSTRELL_FLAGS=0 given: refused",
     {"1.0", false, kNoProfile, nullptr, nullptr}, "OSTRELL_RESULT=1 OSTRELL_FLAGS=0", kRefused,
     kNothing, "17"},
};

// The value `name` under kRecordKey, or null text when there is none.
bool ReadRecordValue(const char* name, std::string* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    *value = buffer;
    return true;
}

bool RecordKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRecordKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::string JudgeRecordValue(const char* name, const char* expected) {
    std::string value;
    const bool found = ReadRecordValue(name, &value);
    if (expected == nullptr) {
        return found ? Format("%s=%s recorded, expected none; ", name, value.c_str()) : "";
    }
    if (!found) return Format("no %s recorded, expected %s; ", name, expected);
    return value == expected ? ""
                             : Format("%s=%s recorded, expected %s; ", name, value.c_str(), expected);
}

// Wine's msiexec writes its log in UTF-16; the action's line is ASCII either way.
std::string Narrow(const std::string& bytes) {
    const bool wide = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (!wide) return bytes;
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        if (bytes[i + 1] == 0) text += bytes[i];
    }
    return text;
}

std::string JudgeLog(const Row& row, const std::string& logPath) {
    std::string bytes;
    if (!ReadWholeFile(logPath, &bytes)) return "no installation log; ";
    const std::string expected = Format("OstrellCompatibilityAction: flags %s, result %s",
                                        row.loggedFlags,
                                        std::string(row.loggedFlags) == "0" ? "1" : "0");
    return Narrow(bytes).find(expected) != std::string::npos
               ? ""
               : "the log has no line \"" + expected + "\"; ";
}

std::string JudgeInstalled(const Row& row) {
    std::string why;
    why += JudgeRecordValue("Result", row.record.result);
    why += JudgeRecordValue("Flags", row.record.flags);
    why += JudgeRecordValue("Extension", row.record.extension);
    const bool installed = row.record.result != nullptr;
    const std::string file = std::string(kInstallFolder) + "\\" + kInstalledFile;
    if (installed != Exists(file)) {
        why += Format("%s %s; ", file.c_str(), installed ? "is missing" : "was installed");
    }
    return why;
}

// Uninstalling leaves no record, no folder.
std::string JudgeUninstalled(const InstallerRun& run) {
    std::string why;
    if (!run.finished) return "uninstalling: " + run.error + "; ";
    if (run.exitCode != 0) why += Format("uninstalling: exit %lu; ", run.exitCode);
    if (RecordKeyExists()) why += Format("HKLM\\%s is left after uninstalling; ", kRecordKey);
    if (Exists(kInstallFolder)) why += Format("%s is left after uninstalling; ", kInstallFolder);
    return why;
}

void RunRow(Report& report, const Row& row, const std::string& package, const std::string& base) {
    const std::string folder = base + "\\row";
    const std::string temp = folder + "\\temp";
    const std::string log = folder + "\\install.log";
    std::string error;
    if (!DeleteTree(folder, &error) || !MakeFolders(temp, &error)) {
        report.Fail(row.name, error);
        return;
    }
    std::string why;
    const bool ran = OnMachine(row.machine, kMsiexec, [&] {
        const InstallerRun install = RunInstaller(
            Format("msiexec /i %s /qn /l*v %s %s", Quote(package).c_str(), Quote(log).c_str(),
                   row.properties),
            temp, 60000);
        if (!install.finished) {
            why = "installing: " + install.error;
            return;
        }
        if (install.exitCode != row.exitCode) {
            why += Format("exit %lu, expected %lu; ", install.exitCode, row.exitCode);
        }
        why += JudgeLog(row, log);
        why += JudgeInstalled(row);
        // Uninstalled on the same machine, so no row leaves a package for the next one.
        if (install.exitCode == 0) {
            why += JudgeUninstalled(
                RunInstaller(Format("msiexec /x %s /qn", Quote(package).c_str()), temp, 60000));
        }
    }, &error);
    if (!ran) {
        report.Fail(row.name, error);
    } else if (!why.empty()) {
        report.Fail(row.name, why);
    } else {
        report.Pass(row.name);
    }
    DeleteTree(folder, &error);
}

// The action called with handles that belong to no installation: it returns ERROR_SUCCESS and
// does not crash; it can set no property, so it sets none and logs nothing.
void RunWithoutInstallation(Report& report, const std::string& dll) {
    typedef UINT(WINAPI * Action)(DWORD install);
    HMODULE module = LoadLibraryA(dll.c_str());
    Action action = module == nullptr ? nullptr
                                      : reinterpret_cast<Action>(reinterpret_cast<void*>(
                                            GetProcAddress(module, "OstrellCompatibilityAction")));
    if (action == nullptr) {
        report.Fail("the action without an installation",
                    Format("cannot load %s or find OstrellCompatibilityAction", dll.c_str()));
        if (module != nullptr) FreeLibrary(module);
        return;
    }
    for (DWORD handle : {0UL, 1UL, 12345UL, 0xDEADBEEFUL}) {
        report.NextRow();
        const std::string name = Format("the action with handle %lu, of no installation", handle);
        const UINT result = action(handle);
        if (result == ERROR_SUCCESS) {
            report.Pass(name + ": returns ERROR_SUCCESS");
        } else {
            report.Fail(name, Format("returned %u, expected 0", result));
        }
    }
    FreeLibrary(module);
}

// The custom action without an installation, then the package on every row's machine.
void RunAll(Report& report, const std::vector<std::string>& arguments) {
    const std::string& package = arguments[0];
    const std::string& dll = arguments[1];
    for (const std::string& file : {package, dll}) {
        if (!Exists(file)) {
            report.Stop("no file at " + file);
            return;
        }
    }
    RunWithoutInstallation(report, dll);
    const std::string base = TempDirectory() + "ostrell-msi";
    for (const Row& row : kRows) {
        report.NextRow();
        RunRow(report, row, package, base);
    }
    std::string error;
    DeleteTree(base, &error);
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    static const TestProgram program = {
        "ostrell_msi_tests", {{"", "PACKAGE_MSI CUSTOM_ACTION_DLL", RunAll}}};
    return program;
}
