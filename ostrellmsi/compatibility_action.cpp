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

// One informative line in the installation's log. The result of each call changes nothing:
// the log is a courtesy, the properties are the answer.
void LogFlags(MSIHANDLE install, const char* flags, int result) {
    ostrell::NarrowString line;
    if (!line.Append("OstrellCompatibilityAction: flags ") || !line.Append(flags) ||
        !line.Append(result == 1 ? ", result 1" : ", result 0")) {
        return;
    }
    const ScopedMsiRecord record(MsiCreateRecord(0));
    if (!record.IsValid()) return;
    MsiRecordSetStringA(record.Get(), 0, line.Text());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.Get());
}

}  // namespace

// Sets the properties from one call of the check and returns ERROR_SUCCESS whatever the machine
// says: the package decides by its own conditions. With a handle that is not an installation's
// the first property can't be set; the action then returns at once and logs nothing.
extern "C" UINT OSTRELL_WINAPI OstrellCompatibilityAction(MSIHANDLE install) {
    CompatibilityFlags flags = 0;
    const int result = ostrell::CheckCompatibility(&flags);

    if (MsiSetPropertyA(install, kResultProperty, result == 1 ? "1" : "0") != ERROR_SUCCESS) {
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
