/*
 * Installs a package with msiexec, compares the registry record and the readme with what the row
 * expects, then uninstalls it and looks for leftovers. InstallAndUninstall drives the steps and
 * joins their reasons into one text. The record has to be judged between the two runs, since
 * uninstalling is expected to remove it.
 */
#include "msi_runner.h"

namespace harness {

namespace {

constexpr DWORD kMsiexecTimeoutMs = 60000;
constexpr char kInstalledFile[] = "ostrell-readme.txt";

// kMsiRecordKey in this process's view, else in the 64-bit view.
bool OpenRecordKey(ScopedKey* key) {
    // The first view that has the key wins; the 64-bit view is tried only when this process's own
    // view has none.
    for (const REGSAM view : {static_cast<REGSAM>(0), static_cast<REGSAM>(KEY_WOW64_64KEY)}) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMsiRecordKey, 0, KEY_READ | view, key->Receive()) ==
            ERROR_SUCCESS) {
            return true;
        }
    }
    return false;
}

// The REG_SZ `name` under kMsiRecordKey; false when there is none.
bool ReadRecordValue(const char* name, std::string* value) {
    ScopedKey key;
    if (!OpenRecordKey(&key)) return false;
    char buffer[256] = {};
    // One byte less than the zeroed buffer, so the text is terminated even when the stored value
    // has no ending null.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result != ERROR_SUCCESS || type != REG_SZ) return false;
    *value = buffer;
    return true;
}

std::string JudgeRecordValue(const char* name, const char* expected) {
    std::string value;
    const bool found = ReadRecordValue(name, &value);
    // Null means the value must be absent; "" means it must be there and empty.
    if (expected == nullptr) {
        return found ? Format("%s=%s recorded, expected none; ", name, value.c_str()) : "";
    }
    if (!found) return Format("no %s recorded, expected %s; ", name, expected);
    return value == expected
               ? ""
               : Format("%s=%s recorded, expected %s; ", name, value.c_str(), expected);
}

std::string JudgeInstalled(const MsiInstall& install) {
    std::string why;
    why += JudgeRecordValue("Result", install.record.result);
    why += JudgeRecordValue("Flags", install.record.flags);
    why += JudgeRecordValue("Extension", install.record.extension ? "installed" : nullptr);
    // Any Result counts as installed, even "", so the readme must then exist; with a null Result
    // it must not.
    const bool installed = install.record.result != nullptr;
    const std::string file = std::string(install.installFolder) + "\\" + kInstalledFile;
    if (installed != Exists(file)) {
        why += Format("%s %s; ", file.c_str(), installed ? "is missing" : "was installed");
    }
    return why;
}

bool RecordKeyExists() {
    ScopedKey key;
    return OpenRecordKey(&key);
}

// Uninstalling leaves no record, no folder.
std::string JudgeUninstalled(const InstallerRun& run, const char* installFolder) {
    // Without an end there is no exit code to judge, and the package may be half removed, so the
    // other checks are skipped.
    if (!run.finished) return "uninstalling: " + run.error + "; ";
    std::string why;
    if (run.exitCode != 0) why += Format("uninstalling: exit %lu; ", run.exitCode);
    if (RecordKeyExists()) why += Format("HKLM\\%s is left after uninstalling; ", kMsiRecordKey);
    if (Exists(installFolder)) why += Format("%s is left after uninstalling; ", installFolder);
    return why;
}

}  // namespace

std::string InstallAndUninstall(const MsiInstall& install, const RowFolder& folder,
                                const std::function<std::string()>& judgeInstalled) {
    const std::string package = Quote(install.package);
    const InstallerRun installed =
        RunInstaller(Format("%s /i %s /qn /l*v %s %s", install.msiexec.c_str(), package.c_str(),
                            Quote(folder.File("install.log")).c_str(), install.properties),
                     folder.Temp(), kMsiexecTimeoutMs);
    // Covers a failed start as well, since finished is then false too.
    if (!installed.finished) return "installing: " + installed.error;
    std::string why = JudgeExitCode(installed.exitCode, install.exitCode);
    why += JudgeInstalled(install);
    if (judgeInstalled) why += judgeInstalled();
    // Goes by the actual exit code, not the expected one, so a package that installed when it
    // should have been refused is still removed.
    if (installed.exitCode == 0) {
        why += JudgeUninstalled(
            RunInstaller(Format("%s /x %s /qn", install.msiexec.c_str(), package.c_str()),
                         folder.Temp(), kMsiexecTimeoutMs),
            install.installFolder);
    }
    return why;
}

}  // namespace harness
