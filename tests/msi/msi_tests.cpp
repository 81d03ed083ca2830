// ostrell_msi_tests: installs the example package with Wine's msiexec, silently, once for each
// machine state this program makes in its private prefix, and checks msiexec's exit status,
// what the package recorded under HKLM\Software\Quenlow\OstrellExample, the action's line in
// the installation's log, the installed file, and that uninstalling leaves nothing behind.
//
//   ostrell_msi_tests.exe package PACKAGE_MSI CUSTOM_ACTION_DLL UNLOADABLE_MSI
//   ostrell_msi_tests.exe x64-package PACKAGE_MSI
//
// UNLOADABLE_MSI is the same package with a file that is not a DLL as its action's Binary: the
// action can't be loaded and never runs, and the package must see every property unset (none
// taken from the command line) and install as on a machine with nothing to say.
//
// The second form takes the same package built for x64 (wixl -a x64), which carries the same
// 32-bit custom action, in a 64-bit prefix, where Wine's 64-bit msiexec runs it under WoW64: on
// the machine states of a 64-bit Windows (Firefox and the product key in the 64-bit view, the
// 32-bit view, both) it must set the properties the 32-bit package sets.
//
// Paths may be Unix paths; they are reached through Wine's Z: drive. Each row runs
//   msiexec /i PACKAGE /qn /l*v ROW\install.log [PROPERTIES]
// and, when the package was installed, msiexec /x PACKAGE /qn. Before the rows, the custom
// action is called in this process with handles that belong to no installation and with the
// package's own, opened by MsiOpenPackageA, and must leave no handle open; an external UI
// handler sees its log line, which must come as an informative message (never a box), also
// when Windows Installer refuses its property writes, as it does to a deferred action. A failing
// row prints its index and name, what came back and what was expected; the report and the exit
// status are harness.h's.
//
// The registry edits are made in the machine and the user hive of the prefix the program runs
// in: run it only in a throwaway prefix (run-in-prefix.sh makes one).
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "msi_runner.h"

using namespace harness;

namespace {

constexpr char kInstallFolder[] = "C:\\Program Files\\Ostrell Example";
// The custom actions run in msiexec processes: a Windows version set for this program is the
// one the module sees.
constexpr char kMsiexec[] = "msiexec.exe";
constexpr char kThisProgram[] = "ostrell_msi_tests.exe";  // where the action runs in process
enum Package { kExample, kUnloadable };

struct Row {
    const char* name;
    Machine machine;
    const char* properties = "";  // added to msiexec's command line
    DWORD exitCode;
    MsiRecord record;         // kNothingRecorded when refused
    const char* loggedFlags;  // the flag word the action's log line names; null: no such line
    Package package = kExample;
};

constexpr ProfileCache kWith = ProfileCache::kWith;
constexpr ProfileCache kWithout = ProfileCache::kWithout;
constexpr Machine kNt40 = kNoFirefox.WineVersion("nt40");

constexpr char kRefuseOld[] = "OSTRELL_REFUSE_OLD_FIREFOX=1";
constexpr char kAllowOld[] = "OSTRELL_ALLOW_OLD_FIREFOX=1";
// Properties the action sets, given on the command line with the switch: some, and every one.
constexpr char kTooOldGiven[] = "OSTRELL_REFUSE_OLD_FIREFOX=1 OSTRELL_BROWSER_TOO_OLD=1";
constexpr char kAnswerGiven[] = "OSTRELL_REFUSE_OLD_FIREFOX=1 OSTRELL_RESULT=1 OSTRELL_FLAGS=0";
constexpr char kEveryProperty[] =
    "OSTRELL_REFUSE_OLD_FIREFOX=1 OSTRELL_RESULT=1 OSTRELL_FLAGS=27 OSTRELL_BROWSER_REGISTERED=1 "
    "OSTRELL_EXTENSION_INSTALLED=1 OSTRELL_SYSTEM_UNSUPPORTED=1 OSTRELL_BROWSER_TOO_OLD=1";

// clang-format off
const Row kRows[] = {
    {.name = "no Firefox: installed with the extension feature", .machine = kNoFirefox,
     .exitCode = 0, .record = {.result = "1", .flags = "0", .extension = true},
     .loggedFlags = "0"},
    {.name = "machine Firefox 2.0: installed", .machine = kFirefox20,
     .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true},
     .loggedFlags = "1"},
    {.name = "machine Firefox 1.0: installed", .machine = kFirefox10,
     .exitCode = 0, .record = {.result = "0", .flags = "17", .extension = true},
     .loggedFlags = "17"},
    {.name = "machine Firefox 1.0 with OSTRELL_REFUSE_OLD_FIREFOX=1: refused",
     .machine = kFirefox10, .properties = kRefuseOld,
     .exitCode = kMsiRefused, .record = kNothingRecorded, .loggedFlags = "17"},
    {.name = "machine Firefox 2.0 with OSTRELL_REFUSE_OLD_FIREFOX=1: installed",
     .machine = kFirefox20, .properties = kRefuseOld,
     .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true},
     .loggedFlags = "1"},
    // The switch of earlier examples, which asked for what is now the default, still installs.
    {.name = "machine Firefox 1.0 with OSTRELL_ALLOW_OLD_FIREFOX=1: installed",
     .machine = kFirefox10, .properties = kAllowOld,
     .exitCode = 0, .record = {.result = "0", .flags = "17", .extension = true},
     .loggedFlags = "17"},
    {.name = "Firefox 2.0, the extension by its product key: installed without the extension "
             "feature",
     .machine = kFirefox20.ProductKey(),
     .exitCode = 0, .record = {.result = "0", .flags = "3", .extension = false},
     .loggedFlags = "3"},
    {.name = "Firefox 2.0, the extension in the default profile's cache: without the extension "
             "feature",
     .machine = kFirefox20.Cache(kWith),
     .exitCode = 0, .record = {.result = "0", .flags = "3", .extension = false},
     .loggedFlags = "3"},
    {.name = "Firefox 2.0, a default profile without the extension: installed whole",
     .machine = kFirefox20.Cache(kWithout),
     .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true},
     .loggedFlags = "1"},
    // The product key alone says nothing: the extension is only asked about with Firefox.
    {.name = "the product key without Firefox: installed whole",
     .machine = kNoFirefox.ProductKey(),
     .exitCode = 0, .record = {.result = "1", .flags = "0", .extension = true},
     .loggedFlags = "0"},
    {.name = "Windows NT 4.0: refused", .machine = kNt40,
     .exitCode = kMsiRefused, .record = kNothingRecorded, .loggedFlags = "8"},
    {.name = "Windows NT 4.0, Firefox 1.0, OSTRELL_ALLOW_OLD_FIREFOX=1: still refused",
     .machine = kNt40.Firefox("1.0"), .properties = kAllowOld,
     .exitCode = kMsiRefused, .record = kNothingRecorded, .loggedFlags = "25"},
    {.name = "Windows 2000 SP2: refused", .machine = kNoFirefox.Windows(kWindows2000Sp2),
     .exitCode = kMsiRefused, .record = kNothingRecorded, .loggedFlags = "8"},
    {.name = "Windows 2000 SP3: installed", .machine = kNoFirefox.Windows(kWindows2000Sp3),
     .exitCode = 0, .record = {.result = "1", .flags = "0", .extension = true},
     .loggedFlags = "0"},
    // The action sets every property from the machine: one given on the command line does not
    // survive it, either way.
    {.name = "Firefox 2.0, OSTRELL_REFUSE_OLD_FIREFOX=1 and OSTRELL_BROWSER_TOO_OLD=1 given: "
             "installed",
     .machine = kFirefox20, .properties = kTooOldGiven,
     .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true},
     .loggedFlags = "1"},
    {.name = "Firefox 1.0, OSTRELL_REFUSE_OLD_FIREFOX=1 and OSTRELL_RESULT=1 OSTRELL_FLAGS=0 "
             "given: refused",
     .machine = kFirefox10, .properties = kAnswerGiven,
     .exitCode = kMsiRefused, .record = kNothingRecorded, .loggedFlags = "17"},
    // The action's DLL can't be loaded (Binary is not a DLL): the action never runs. Every
    // property is unset before it, so nothing from the command line stands in for its answer,
    // and "could not ask" refuses nothing: installed whole, the properties recorded empty.
    {.name = "the action's DLL can't be loaded: installed whole, nothing recorded",
     .machine = kFirefox10, .properties = kRefuseOld,
     .exitCode = 0, .record = {.result = "", .flags = "", .extension = true},
     .loggedFlags = nullptr, .package = kUnloadable},
    {.name = "the action's DLL can't be loaded, every property given on the command line: none "
             "taken",
     .machine = kFirefox10, .properties = kEveryProperty,
     .exitCode = 0, .record = {.result = "", .flags = "", .extension = true},
     .loggedFlags = nullptr, .package = kUnloadable},
};
// clang-format on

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
    if (row.loggedFlags == nullptr) {
        const std::string text = Narrow(bytes);
        const size_t at = text.find("OstrellCompatibilityAction: ");
        return at == std::string::npos
                   ? ""
                   : "the action logged \"" + text.substr(at, text.find('\n', at) - at) +
                         "\", but it can't have run; ";
    }
    const std::string expected =
        Format("OstrellCompatibilityAction: flags %s, result %s", row.loggedFlags,
               std::string(row.loggedFlags) == "0" ? "1" : "0");
    return Narrow(bytes).find(expected) != std::string::npos
               ? ""
               : "the log has no line \"" + expected + "\"; ";
}

// The package installed and uninstalled by `msiexec` (InstallAndUninstall), and the action's
// line in the installation's log.
std::string InstallAndJudge(const Row& row, const std::string& msiexec, const std::string& package,
                            const char* installFolder, const RowFolder& folder) {
    const MsiInstall install = {.msiexec = msiexec,
                                .package = package,
                                .properties = row.properties,
                                .exitCode = row.exitCode,
                                .record = row.record,
                                .installFolder = installFolder};
    const auto judgeLog = [&] { return JudgeLog(row, folder.File("install.log")); };
    return InstallAndUninstall(install, folder, judgeLog);
}

void RunRow(Report& report, const Row& row, const std::string& package, const std::string& base) {
    const RowFolder folder(base + "\\row");
    const auto install = [&] {
        return InstallAndJudge(row, "msiexec", package, kInstallFolder, folder);
    };
    report.Judge(row.name, RunOnFreshMachine(row.machine, kMsiexec, folder, install));
}

// ---------------------------------------------------------------------------------------------
// The action called in this process, as msiexec calls it, so that what it leaves open shows:
// MsiCloseAllHandles closes every handle this thread still holds and says how many there were,
// which must be none once the action has returned and the test has closed its own.

typedef UINT(WINAPI* Action)(MSIHANDLE install);

// A handle of Windows Installer's: 0 when there is none.
struct MsiHandleTraits {
    using Value = MSIHANDLE;
    static Value Empty() noexcept { return 0; }
    static void Release(Value handle) noexcept { MsiCloseHandle(handle); }
};
using ScopedMsiHandle = Owned<MsiHandleTraits>;

class ActionModule {
public:
    explicit ActionModule(const std::string& dll) : module_(LoadLibraryA(dll.c_str())) {
        if (module_.IsValid()) {
            action_ = reinterpret_cast<Action>(reinterpret_cast<void*>(
                GetProcAddress(module_.Get(), "OstrellCompatibilityAction")));
        }
    }

    Action Get() const { return action_; }
    HMODULE Module() const { return module_.Get(); }

private:
    ScopedLibrary module_;
    Action action_ = nullptr;
};

// Points the module's import of msi.dll's `name` at `replacement` and answers what it pointed
// at before; null when the module imports no such function.
void* ReplaceImport(HMODULE module, const char* name, void* replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_NT_HEADERS* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const IMAGE_IMPORT_DESCRIPTOR* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         dll->Name != 0; ++dll) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "msi.dll") != 0) continue;
        const IMAGE_THUNK_DATA* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* import =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &protection)) {
                return nullptr;
            }
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

// Windows Installer's answer to a deferred action that sets a property.
UINT WINAPI RefusePropertyWrite(MSIHANDLE, LPCSTR, LPCSTR) { return ERROR_FUNCTION_FAILED; }

std::string JudgeHandlesLeft() {
    const UINT left = MsiCloseAllHandles();
    return left == 0 ? ""
                     : Format("MsiCloseAllHandles() closed %u handle%s left open; ", left,
                              left == 1 ? "" : "s");
}

std::string PropertyOf(MSIHANDLE install, const char* name) {
    char value[64] = {};
    DWORD size = sizeof value;
    if (MsiGetPropertyA(install, name, value, &size) != ERROR_SUCCESS) return "(unreadable)";
    return value;
}

// Handles that belong to no installation: the action returns ERROR_SUCCESS and does not crash;
// it can set no property, so it sets none, logs nothing and leaves no handle.
void RunWithoutInstallation(Report& report, Action action) {
    for (MSIHANDLE handle : {0UL, 1UL, 12345UL, 0xDEADBEEFUL}) {
        report.NextRow();
        const std::string name = Format("the action with handle %lu, of no installation", handle);
        std::string why = JudgeHandlesLeft();  // none before it
        const UINT result = action(handle);
        if (result != ERROR_SUCCESS) why += Format("returned %u, expected 0; ", result);
        why += JudgeHandlesLeft();
        if (why.empty()) {
            report.Pass(name + ": returns ERROR_SUCCESS, leaves no handle");
        } else {
            report.Fail(name, why);
        }
    }
}

// The action's lines as the installer's external UI handler gets them: each message's type (its
// top byte: INSTALLMESSAGE_INFO goes to the log only, INSTALLMESSAGE_WARNING is a box that a
// full-UI installation waits on) and its text.
constexpr char kLinePrefix[] = "OstrellCompatibilityAction:";

struct SeenLine {
    UINT type;
    std::string text;
};

INT WINAPI SeeLine(LPVOID context, UINT type, LPCSTR message) {
    if (message != nullptr && std::strncmp(message, kLinePrefix, sizeof kLinePrefix - 1) == 0) {
        static_cast<std::vector<SeenLine>*>(context)->push_back({type & 0xFF000000U, message});
    }
    return 0;  // not handled here: the installer goes on as it would without a handler
}

constexpr DWORD kEveryMessageAPackageSends = INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_ERROR |
                                             INSTALLLOGMODE_WARNING | INSTALLLOGMODE_USER |
                                             INSTALLLOGMODE_INFO;

std::string JudgeLines(const std::vector<SeenLine>& seen, const char* expected) {
    if (seen.size() == 1 && seen[0].type == INSTALLMESSAGE_INFO && seen[0].text == expected) {
        return "";
    }
    std::string got;
    for (const SeenLine& line : seen) {
        got += Format(" [type 0x%08X%s] \"%s\"", line.type,
                      line.type == INSTALLMESSAGE_INFO ? " (info)" : "", line.text.c_str());
    }
    return Format("the action sent %u line(s):%s; expected one informative (0x%08X) \"%s\"; ",
                  static_cast<unsigned>(seen.size()), got.c_str(),
                  static_cast<unsigned>(INSTALLMESSAGE_INFO), expected);
}

struct InProcessRow {
    const char* name;
    const char* firefox;  // the machine hive's CurrentVersion; null: no Firefox
    // MsiSetPropertyA answers the action ERROR_FUNCTION_FAILED, as Windows Installer answers a
    // deferred action (which an author scheduled by mistake).
    bool writesRefused;
    const char* result;  // OSTRELL_RESULT and OSTRELL_FLAGS afterwards
    const char* flags;
    const char* line;  // the one line the action logs
};

// OSTRELL_RESULT holds this before the action; OSTRELL_FLAGS holds nothing.
constexpr char kResultBefore[] = "before";

// What the action logs when Windows Installer refuses its first property write.
constexpr char kRefusedLine[] =
    "OstrellCompatibilityAction: no property set, Windows Installer refused OSTRELL_RESULT "
    "(error 1627); run the action immediate, before LaunchConditions, not deferred";

// clang-format off
const InProcessRow kInProcessRows[] = {
    {.name = "no Firefox", .firefox = nullptr, .writesRefused = false,
     .result = "1", .flags = "0", .line = "OstrellCompatibilityAction: flags 0, result 1"},
    {.name = "Firefox 2.0", .firefox = "2.0", .writesRefused = false,
     .result = "0", .flags = "1", .line = "OstrellCompatibilityAction: flags 1, result 0"},
    {.name = "Firefox 1.0", .firefox = "1.0", .writesRefused = false,
     .result = "0", .flags = "17", .line = "OstrellCompatibilityAction: flags 17, result 0"},
    {.name = "Firefox 1.0, its property writes refused as a deferred action's", .firefox = "1.0",
     .writesRefused = true, .result = kResultBefore, .flags = "", .line = kRefusedLine},
};
// clang-format on

// The package opened with MsiOpenPackageA, no user interface, an external UI handler that sees
// every message, and the action called with the package's handle: the properties are set (or,
// refused, left as they were), one informative line says what it did, and once the package's
// handle is closed, nothing is open.
void RunInPackage(Report& report, const ActionModule& module, const std::string& package) {
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    for (const InProcessRow& row : kInProcessRows) {
        report.NextRow();
        const std::string name = Format("the action in this process, in the package: %s", row.name);
        std::string why;
        std::string error;
        std::vector<SeenLine> seen;
        const auto callAction = [&] {
            why += JudgeHandlesLeft();
            ScopedMsiHandle install;
            const UINT opened = MsiOpenPackageA(package.c_str(), install.Receive());
            if (opened != ERROR_SUCCESS) {
                why += Format("MsiOpenPackageA gave %u; ", opened);
                return;
            }
            MsiSetPropertyA(install.Get(), "OSTRELL_RESULT", kResultBefore);
            void* setProperty = nullptr;
            if (row.writesRefused) {
                setProperty = ReplaceImport(module.Module(), "MsiSetPropertyA",
                                            reinterpret_cast<void*>(&RefusePropertyWrite));
                if (setProperty == nullptr) why += "ostrellmsi.dll imports no MsiSetPropertyA; ";
            }
            MsiSetExternalUIA(SeeLine, kEveryMessageAPackageSends, &seen);
            const UINT result = module.Get()(install.Get());
            MsiSetExternalUIA(nullptr, 0, nullptr);
            if (setProperty != nullptr) {
                ReplaceImport(module.Module(), "MsiSetPropertyA", setProperty);
            }
            if (result != ERROR_SUCCESS) why += Format("returned %u, expected 0; ", result);
            const std::string gotResult = PropertyOf(install.Get(), "OSTRELL_RESULT");
            const std::string gotFlags = PropertyOf(install.Get(), "OSTRELL_FLAGS");
            if (gotResult != row.result || gotFlags != row.flags) {
                why += Format("OSTRELL_RESULT=%s OSTRELL_FLAGS=%s, expected %s and %s; ",
                              gotResult.c_str(), gotFlags.c_str(), row.result, row.flags);
            }
            why += JudgeLines(seen, row.line);
            install.Reset();
            why += JudgeHandlesLeft();
        };
        const bool ran =
            OnMachine(kNoFirefox.Firefox(row.firefox), kThisProgram, callAction, &error);
        if (!ran) {
            report.Fail(name, error);
        } else if (!why.empty()) {
            report.Fail(name, why);
        } else {
            report.Pass(name + ": " + (row.writesRefused ? "sets nothing" : "sets the properties") +
                        ", logs one informative line, leaves no handle");
        }
    }
}

void RunInProcess(Report& report, const std::string& package, const std::string& dll) {
    const ActionModule module(dll);
    if (module.Get() == nullptr) {
        report.Fail("the action in this process",
                    Format("cannot load %s or find OstrellCompatibilityAction", dll.c_str()));
        return;
    }
    RunWithoutInstallation(report, module.Get());
    RunInPackage(report, module, package);
}

// The custom action in this process, then the package on every row's machine.
void RunAll(Report& report, const std::vector<std::string>& arguments) {
    const std::string& package = arguments[0];
    const std::string& dll = arguments[1];
    const std::string& unloadable = arguments[2];
    for (const std::string& file : {package, dll, unloadable}) {
        if (!Exists(file)) {
            report.Stop("no file at " + file);
            return;
        }
    }
    RunInProcess(report, package, dll);
    const std::string base = TempDirectory() + "ostrell-msi";
    for (const Row& row : kRows) {
        report.NextRow();
        RunRow(report, row, row.package == kUnloadable ? unloadable : package, base);
    }
    std::string error;
    DeleteTree(base, &error);
}

// ---------------------------------------------------------------------------------------------
// The x64 package on a 64-bit Windows

// The example's files go to ProgramFilesFolder, which in a 64-bit Windows is the 32-bit
// programs' folder whatever the package; its registry values are looked for in both views
// (kMsiRecordKey).
constexpr char kInstallFolderX64Package[] = "C:\\Program Files (x86)\\Ostrell Example";

// What the machine hive's 64-bit view holds: Firefox's CurrentVersion (null: no key) and
// whether the product key's "id" is there.
struct SixtyFourBitView {
    const char* firefox;
    bool productKey;
};

struct X64Row {
    Row row;  // the 32-bit view's machine and what the package must do
    SixtyFourBitView sixtyFourBit;
};

bool SetSixtyFourBitValue(const char* path, const char* name, const char* text,
                          std::string* error) {
    ScopedKey key;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.Receive(), nullptr);
    if (result == ERROR_SUCCESS) {
        result = RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
    }
    if (result != ERROR_SUCCESS) {
        *error = Format("64-bit view %s: %s", path, ResultText(result).c_str());
    }
    return result == ERROR_SUCCESS;
}

// Nothing of Mozilla's or Quenlow's in the 64-bit view; this process's own view is the
// machine's (OnMachine's) to make.
void ClearSixtyFourBitView() {
    for (const char* path : {"Software\\Mozilla", "Software\\Quenlow"}) {
        ScopedKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                          key.Receive()) == ERROR_SUCCESS) {
            RegDeleteTreeA(key.Get(), path + sizeof "Software");
        }
    }
}

// The 64-bit view's Firefox and product key as `view` says.
bool MakeSixtyFourBitView(const SixtyFourBitView& view, std::string* error) {
    return (view.firefox == nullptr ||
            SetSixtyFourBitValue(kFirefoxKey, "CurrentVersion", view.firefox, error)) &&
           (!view.productKey || SetSixtyFourBitValue(kProductKey, "id", "1.0", error));
}

// clang-format off
const X64Row kX64Rows[] = {
    {.row = {.name = "no Firefox: installed with the extension feature", .machine = kNoFirefox,
             .exitCode = 0, .record = {.result = "1", .flags = "0", .extension = true},
             .loggedFlags = "0"},
     .sixtyFourBit = {.firefox = nullptr, .productKey = false}},
    {.row = {.name = "64-bit view Firefox 140.0 alone: installed", .machine = kNoFirefox,
             .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true},
             .loggedFlags = "1"},
     .sixtyFourBit = {.firefox = "140.0 (x64 en-US)", .productKey = false}},
    {.row = {.name = "64-bit view Firefox 1.0 alone, OSTRELL_REFUSE_OLD_FIREFOX=1: refused",
             .machine = kNoFirefox, .properties = kRefuseOld,
             .exitCode = kMsiRefused, .record = kNothingRecorded, .loggedFlags = "17"},
     .sixtyFourBit = {.firefox = "1.0", .productKey = false}},
    {.row = {.name = "32-bit view 1.0 decides over 64-bit view 2.0: installed, too old",
             .machine = kFirefox10,
             .exitCode = 0, .record = {.result = "0", .flags = "17", .extension = true},
             .loggedFlags = "17"},
     .sixtyFourBit = {.firefox = "2.0", .productKey = false}},
    {.row = {.name = "32-bit view 2.0 decides over 64-bit view 1.0: installed",
             .machine = kFirefox20,
             .exitCode = 0, .record = {.result = "0", .flags = "1", .extension = true},
             .loggedFlags = "1"},
     .sixtyFourBit = {.firefox = "1.0", .productKey = false}},
    {.row = {.name = "64-bit view 2.0, the product key in the 64-bit view: without the extension "
                     "feature",
             .machine = kNoFirefox,
             .exitCode = 0, .record = {.result = "0", .flags = "3", .extension = false},
             .loggedFlags = "3"},
     .sixtyFourBit = {.firefox = "2.0", .productKey = true}},
};
// clang-format on

// Wine's 64-bit msiexec: this 32-bit program's system32 is the 32-bit syswow64, and sysnative
// reaches the 64-bit one.
std::string SixtyFourBitMsiexec() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return Quote(std::string(windows) + "\\sysnative\\msiexec.exe");
}

void RunX64Row(Report& report, const X64Row& x64, const std::string& package,
               const std::string& base) {
    const RowFolder folder(base + "\\row");
    const auto install = [&] {
        ClearSixtyFourBitView();
        std::string why;
        if (MakeSixtyFourBitView(x64.sixtyFourBit, &why)) {
            why = InstallAndJudge(x64.row, SixtyFourBitMsiexec(), package, kInstallFolderX64Package,
                                  folder);
        }
        ClearSixtyFourBitView();
        return why;
    };
    report.Judge(x64.row.name, RunOnFreshMachine(x64.row.machine, kMsiexec, folder, install));
}

void RunX64Package(Report& report, const std::vector<std::string>& arguments) {
    const std::string& package = arguments[0];
    if (!Exists(package)) {
        report.Stop("no file at " + package);
        return;
    }
    const std::string base = TempDirectory() + "ostrell-msi";
    for (const X64Row& row : kX64Rows) {
        report.NextRow();
        RunX64Row(report, row, package, base);
    }
    std::string error;
    DeleteTree(base, &error);
}

}  // namespace

const TestProgram& harness::ThisTestProgram() {
    static const TestProgram program = {
        "ostrell_msi_tests",
        {{"package", "PACKAGE_MSI CUSTOM_ACTION_DLL UNLOADABLE_MSI", RunAll},
         {"x64-package", "PACKAGE_MSI", RunX64Package}}};
    return program;
}
