// ostrell_wine_tests registration: which hive is read, what counts as a value, how the version
// text is read, and Firefox ESR's key after Firefox's own. Runs in this process at Wine's default
// version (Windows 7), so SystemUnsupported stays clear.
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

// What this Wine's RegQueryValueExA makes of a value, queried the way the module queries it:
// 256 zeroed bytes offered, the type not asked for.
LONG QueryLikeTheModule(HKEY hive, const HiveState& state) {
    std::string error;
    if (!MakeFirefoxState(state, NoKey(), &error)) return -1;
    ScopedKey key;
    LONG result = RegOpenKeyExA(hive, kFirefoxKey, 0, KEY_READ, key.Receive());
    if (result == ERROR_SUCCESS) {
        BYTE buffer[256] = {};
        DWORD size = sizeof buffer;
        result = RegQueryValueExA(key.Get(), kFirefoxValue, nullptr, nullptr, buffer, &size);
    }
    key.Reset();
    ClearFirefox(&error);
    return result;
}

}  // namespace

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

    // Two texts, each with its terminator, and the list's end.
    const std::string multiSz = std::string("1.0", 4) + std::string("2.0", 4) + '\0';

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
        // 256 bytes and no terminator, the last byte deciding the number: a reader that stops
        // one byte short reads 0 or no number, and too old.
        {"machine REG_BINARY of 256 bytes, 255 '0' then '2'",
         Bytes(REG_BINARY, std::string(255, '0') + "2"), NoKey(), kRegistered, 0},
        {"machine REG_BINARY of 256 bytes, 255 blanks then '2'",
         Bytes(REG_BINARY, std::string(255, ' ') + "2"), NoKey(), kRegistered, 0},
        {"machine REG_SZ of 256 characters without terminator, 255 '0' then '2'",
         Bytes(REG_SZ, std::string(255, '0') + "2"), NoKey(),
         sz256Query == ERROR_SUCCESS ? kRegistered : kNone, sz256Query == ERROR_SUCCESS ? 0 : 1},
        {"machine REG_SZ of 256 characters without terminator, 255 blanks then '2'",
         Bytes(REG_SZ, std::string(255, ' ') + "2"), NoKey(),
         sz256Query == ERROR_SUCCESS ? kRegistered : kNone, sz256Query == ERROR_SUCCESS ? 0 : 1},
        {"machine REG_NONE '2.0'", Bytes(REG_NONE, std::string("2.0\0", 4)), NoKey(), kRegistered,
         0},
        {"machine REG_EXPAND_SZ '1.0'", Bytes(REG_EXPAND_SZ, std::string("1.0\0", 4)), NoKey(),
         kRegisteredOld, 0},
        {"machine REG_MULTI_SZ '1.0' '2.0'", Bytes(REG_MULTI_SZ, multiSz), NoKey(), kRegisteredOld,
         0},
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
        {"1.10", kRegisteredOld},  // one number, 1.1: not a dotted version
        {"10.0", kRegistered},     // compared as numbers, not as text
        {"3.6.28", kRegistered},
        {"", kRegisteredOld},
        {"abc", kRegisteredOld},
        {"v2.0", kRegisteredOld},
        {"1,5", kRegisteredOld},  // a comma ends the number
        {" \t2.0", kRegistered},  // leading white space is skipped
        {"-2.0", kRegisteredOld},
        {"+1.5", kRegistered},
        {".9", kRegisteredOld},
        {"15e-1", kRegistered},
        {"0.15E1", kRegistered},
        {"1e400", kRegistered},  // beyond the double range: infinity, not too old
        {"-1e400", kRegisteredOld},
        {"1e-400", kRegisteredOld},
    };
    for (const auto& text : texts) {
        rows.push_back(
            {Format("machine \"%s\"", text.text), Sz(text.text), NoKey(), text.flags, 0});
    }
    rows.push_back(
        {"user \"1.5\" (the user hive reads the same way)", NoKey(), Sz("1.5"), kRegistered, 0});
    rows.push_back({"user \"1.49\"", NoKey(), Sz("1.49"), kRegisteredOld, 0});

    // Firefox ESR's key, read only when Firefox's own holds no value in any hive: the machine
    // hive first (for the 64-bit module, its 64-bit view), then the user's; its version by the
    // same rule, so an ESR text reads as its major version.
    const HiveState esr = Sz("128.5.1 ESR (x64 en-US)");
    const std::vector<RegistrationRow> esrRows = {
        {"ESR machine \"128.5.1 ESR (x64 en-US)\" only", NoKey(), NoKey(), kRegistered, 0,
         Esr(esr, NoKey())},
        {"ESR user \"128.5.1 ESR (x64 en-US)\" only", NoKey(), NoKey(), kRegistered, 0,
         Esr(NoKey(), esr)},
        {"ESR machine \"115.18.0 ESR (x86 de)\" only", NoKey(), NoKey(), kRegistered, 0,
         Esr(Sz("115.18.0 ESR (x86 de)"), NoKey())},
        {"ESR machine \"1.0\" only: too old by the same rule", NoKey(), NoKey(), kRegisteredOld, 0,
         Esr(Sz("1.0"), NoKey())},
        {"ESR machine 1.0 wins over ESR user 128.0", NoKey(), NoKey(), kRegisteredOld, 0,
         Esr(Sz("1.0"), Sz("128.0"))},
        {"ESR machine key without the value, ESR user 1.0", NoKey(), NoKey(), kRegisteredOld, 0,
         Esr(KeyOnly(), Sz("1.0"))},
        {"ESR keys without the value in both hives", NoKey(), NoKey(), kNone, 1,
         Esr(KeyOnly(), KeyOnly())},
        {"ESR machine REG_SZ of 300 characters, ESR user 1.0", NoKey(), NoKey(), kRegisteredOld, 0,
         Esr(Sz(std::string(300, '2')), Sz("1.0"))},
        // Firefox's own key wins wherever it holds a value, and its version counts.
        {"machine 1.0 and ESR machine 128.0: Firefox's own wins", Sz("1.0"), NoKey(),
         kRegisteredOld, 0, Esr(Sz("128.0"), NoKey())},
        {"machine 2.0 and ESR machine 1.0: Firefox's own wins", Sz("2.0"), NoKey(), kRegistered, 0,
         Esr(Sz("1.0"), NoKey())},
        {"user 1.0 wins over ESR machine 128.0: every place of Firefox's own key first", NoKey(),
         Sz("1.0"), kRegisteredOld, 0, Esr(Sz("128.0"), NoKey())},
        {"user 1.0 wins over ESR user 128.0", NoKey(), Sz("1.0"), kRegisteredOld, 0,
         Esr(NoKey(), Sz("128.0"))},
        {"keys without the value in both hives, ESR machine 1.0", KeyOnly(), KeyOnly(),
         kRegisteredOld, 0, Esr(Sz("1.0"), NoKey())},
        {"machine REG_SZ of 300 characters, ESR user 128.0", Sz(std::string(300, '2')), NoKey(),
         kRegistered, 0, Esr(NoKey(), Sz("128.0"))},
    };
    rows.insert(rows.end(), esrRows.begin(), esrRows.end());

    RunRegistrationRows(report, module, rows);
}

}  // namespace wine_tests
