// The custom action of ostrellmsi.dll: the module's check, linked in, with its answers set as
// properties of the installation, so that launch conditions and feature conditions can read
// them. A Windows Installer custom action takes the installation's handle, not a pointer, so it
// can't call OstrellCompatibilityCheck itself; this is the call that it can make.
#define OSTRELLAPI_BUILDING
#include "ostrellapi.h"

#include "msi_platform.h"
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

// The flag word in decimal, at most 10 digits and the terminator.
struct DecimalText {
    char text[11];
};

DecimalText Decimal(CompatibilityFlags value) {
    DecimalText decimal{};
    char reversed[10];
    unsigned count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (unsigned i = 0; i < count; ++i) decimal.text[i] = reversed[count - 1 - i];
    return decimal;
}

// Appends `text` at `at` within `line`, which holds `size` bytes; always terminated.
unsigned Append(char* line, unsigned size, unsigned at, const char* text) {
    while (*text != '\0' && at + 1 < size) line[at++] = *text++;
    line[at] = '\0';
    return at;
}

// One informative line in the installation's log. The result of each call changes nothing:
// the log is a courtesy, the properties are the answer.
void LogFlags(MSIHANDLE install, CompatibilityFlags flags, int result) {
    char line[96];
    unsigned at = Append(line, sizeof line, 0, "OstrellCompatibilityAction: flags ");
    at = Append(line, sizeof line, at, Decimal(flags).text);
    at = Append(line, sizeof line, at, ", result ");
    Append(line, sizeof line, at, result == 1 ? "1" : "0");
    const ScopedMsiRecord record(MsiCreateRecord(0));
    if (!record.IsValid()) return;
    MsiRecordSetStringA(record.Get(), 0, line);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.Get());
}

}  // namespace

// Sets the properties from one call of the check and returns ERROR_SUCCESS whatever the machine
// says: the package decides by its own conditions. With a handle that is not an installation's
// the first property can't be set; the action then returns at once and logs nothing.
extern "C" UINT OSTRELL_WINAPI OstrellCompatibilityAction(MSIHANDLE install) {
    CompatibilityFlags flags = 0;
    const int result = OstrellCompatibilityCheck(&flags);

    if (MsiSetPropertyA(install, kResultProperty, result == 1 ? "1" : "0") != ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    MsiSetPropertyA(install, kFlagsProperty, Decimal(flags).text);
    for (const auto& bit : kBitProperties) {
        MsiSetPropertyA(install, bit.property, (flags & bit.bit) != 0 ? "1" : "");
    }
    LogFlags(install, flags, result);
    return ERROR_SUCCESS;
}
