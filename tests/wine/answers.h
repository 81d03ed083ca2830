// The module's answer as the Wine tests read it, and the judgement of one answer against a row's.
#pragma once

#include <string>

#include "harness.h"
#include "ostrellapi.h"

namespace wine_tests {

// The flag words the rows expect most often.
constexpr CompatibilityFlags kNone = 0;
constexpr CompatibilityFlags kRegistered = BrowserRegistered;
constexpr CompatibilityFlags kRegisteredOld = BrowserRegistered | BrowserTooOld;
constexpr CompatibilityFlags kInstalled = BrowserRegistered | ExtensionInstalled;
constexpr CompatibilityFlags kInstalledOld = BrowserRegistered | BrowserTooOld | ExtensionInstalled;

// One question asked twice: with a word to fill and with a null pointer.
struct Answer {
    CompatibilityFlags flags;
    int result;
    int nullResult;  // the same question with a null pointer
};

// What differs between `got` and the answer of flags `flags` and return `result` (which the
// question with a null pointer must return too), as "flags 0x00000011, expected 0x00000001; ...";
// "" when nothing does.
inline std::string AnswerDifference(const Answer& got, CompatibilityFlags flags, int result) {
    std::string differs;
    const auto add = [&differs](const std::string& part) {
        differs += (differs.empty() ? "" : "; ") + part;
    };
    if (got.flags != flags) add(harness::Format("flags 0x%08X, expected 0x%08X", got.flags, flags));
    if (got.result != result) add(harness::Format("return %d, expected %d", got.result, result));
    if (got.nullResult != result) {
        add(harness::Format("return %d with a null pointer, expected %d", got.nullResult, result));
    }
    return differs;
}

// The row `name` passes when `got` is that answer, and fails with what differed, as Wine's
// ok() reports a row.
inline void ExpectAnswer(harness::Report& report, const std::string& name, const Answer& got,
                         CompatibilityFlags flags, int result) {
    const std::string differs = AnswerDifference(got, flags, result);
    if (differs.empty()) {
        report.Pass(name);
    } else {
        report.Fail(name, differs);
    }
}

}  // namespace wine_tests
