// The custom action of ostrellmsi.dll: the module's check, linked in, with its answers set as
// properties of the installation, so that launch conditions and feature conditions can read
// them. A Windows Installer custom action takes the installation's handle, not a pointer, so it
// can't call OstrellCompatibilityCheck itself; this is the call that it can make.
#include "compatibility_check.h"
#include "decimal_text.h"
#include "msi_platform.h"
#include "narrow_string.h"
#include "scoped_owners.h"

namespace {

// The log line's record, given back to the installer with MsiCloseHandle; empty is 0.
struct MsiRecordTraits {
    using Value = MSIHANDLE;
    static Value Empty() noexcept { return 0; }
    static void Release(Value record) noexcept { MsiCloseHandle(record); }
};
using ScopedMsiRecord = ostrell::ScopedOwner<MsiRecordTraits>;

// A property for each bit: "1" when it is set, and unset (the empty text) otherwise, so that a
// value given on the command line can't stand in for the machine's answer.
const struct {
    CompatibilityFlags bit;
    const char* property;
} kBitProperties[] = {
    {BrowserRegistered, "OSTRELL_BROWSER_REGISTERED"},
    {ExtensionInstalled, "OSTRELL_EXTENSION_INSTALLED"},
    {SystemUnsupported, "OSTRELL_SYSTEM_UNSUPPORTED"},
    {BrowserTooOld, "OSTRELL_BROWSER_TOO_OLD"},
};

constexpr char kResultProperty[] = "OSTRELL_RESULT";
constexpr char kFlagsProperty[] = "OSTRELL_FLAGS";

// One informative line in the installation's log, never shown in a box. Its result changes
// nothing: the log is a courtesy, the properties are the answer.
void LogLine(MSIHANDLE install, const char* line) {
    const ScopedMsiRecord record(MsiCreateRecord(0));
    if (!record.IsValid()) return;
    MsiRecordSetStringA(record.Get(), 0, line);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.Get());
}

void LogFlags(MSIHANDLE install, const char* flags, int result) {
    ostrell::NarrowString line;
    if (!line.Append("OstrellCompatibilityAction: flags ") || !line.Append(flags) ||
        !line.Append(result == 1 ? ", result 1" : ", result 0")) {
        return;
    }
    LogLine(install, line.Text());
}

// Windows Installer refuses property writes to a deferred action (one scheduled after
// InstallInitialize, or marked deferred), which can still log: the line says why nothing was
// set, and what to do.
void LogRefused(MSIHANDLE install, UINT error) {
    char decimalError[11] = {};
    ostrell::WriteDecimal(error, decimalError);
    ostrell::NarrowString line;
    if (!line.Append("OstrellCompatibilityAction: no property set, Windows Installer refused "
                     "OSTRELL_RESULT (error ") ||
        !line.Append(decimalError) ||
        !line.Append("); run the action immediate, before LaunchConditions, not deferred")) {
        return;
    }
    LogLine(install, line.Text());
}

}  // namespace

// Sets the properties from one call of the check and returns ERROR_SUCCESS whatever the machine
// says: the package decides by its own conditions. When the first property can't be set (a
// deferred action, a handle that is not an installation's) it sets none, logs why where it can
// and returns.
extern "C" UINT OSTRELL_WINAPI OstrellCompatibilityAction(MSIHANDLE install) {
    CompatibilityFlags flags = 0;
    const int result = ostrell::CheckCompatibility(&flags);

    const UINT set = MsiSetPropertyA(install, kResultProperty, result == 1 ? "1" : "0");
    if (set != ERROR_SUCCESS) {
        LogRefused(install, set);
        return ERROR_SUCCESS;
    }
    char decimalFlags[11] = {};
    ostrell::WriteDecimal(flags, decimalFlags);
    MsiSetPropertyA(install, kFlagsProperty, decimalFlags);
    for (const auto& bit : kBitProperties) {
        MsiSetPropertyA(install, bit.property, (flags & bit.bit) != 0 ? "1" : "");
    }
    LogFlags(install, decimalFlags, result);
    return ERROR_SUCCESS;
}
