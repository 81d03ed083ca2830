// ostrell_wine_tests locale: the C library's locale, the thread locale and the user's decimal
// separator all say ",", and the version is still read with ".".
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

// Switches this process to German one layer at a time, then has the module answer the registration
// rows. The C library locale and the thread locale are rows of their own, and a failure in either
// returns before the rows that depend on it. Neither locale is set back here, so code run later in
// the same process still finds them German.
void RunGermanLocale(Report& report, const Module& module) {
    report.NextRow();
    const char* accepted = nullptr;
    // Each name is tried even after one succeeds, so the notes show all that this runtime accepts.
    // Every success changes the locale: if "German" and "de-DE" both work, the loop ends in
    // "de-DE", and the call after it returns to "German", the first accepted.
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
    // A non-null result from setlocale doesn't prove that number formatting changed, so a printed
    // 1.5 has to show the comma.
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    if (std::strcmp(printed, "1,5") != 0) {
        report.Fail("C library locale", Format("after setlocale(\"%s\") 1.5 prints as \"%s\", not "
                                               "\"1,5\": the switch did not take",
                                               accepted, printed));
        return;
    }
    report.Pass(Format("C library locale \"%s\": 1.5 prints as \"%s\"", accepted, printed));

    report.NextRow();
    // Language 0x07 and sublanguage 0x01 make (1 << 10) | 7, so the notes show 0x0407.
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    if (!SetThreadLocale(german) || GetThreadLocale() != german) {
        report.Fail("thread locale",
                    Format("SetThreadLocale(0x%04lX) did not take: the thread locale is 0x%04lX",
                           german, GetThreadLocale()));
        return;
    }
    report.Pass(Format("thread locale 0x%04lX", german));

    // Declared ahead of the write below, while the registry still holds the user's own separator.
    SavedValue decimal(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal");
    std::string error;
    if (!SetStringValue(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal", ",",
                        &error)) {
        report.Note("cannot set the user's decimal separator: " + error);
    }

    // Both separators are only noted, not compared with ",", so the rows run whatever is reported
    // here.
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

}  // namespace wine_tests
