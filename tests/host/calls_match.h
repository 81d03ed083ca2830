// The stand-in's record compared with expected calls in a test's assertion:
// EXPECT_TRUE(CallsMatch(expected, standin::Calls())) fails with the first call and field that
// differ ("call 3: path: expected ... got ..."), then both lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin.h"

// `made` is `expected`, call by call, in the fields each expected call names.
inline testing::AssertionResult CallsMatch(const std::vector<standin::Call>& expected,
                                           const std::vector<standin::Call>& made) {
    const std::string mismatch = standin::Mismatch(expected, made);
    if (mismatch.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatch;
}

// `made` begins with `expected`'s calls.
inline testing::AssertionResult CallsBegin(const std::vector<standin::Call>& expected,
                                           const std::vector<standin::Call>& made) {
    const std::string mismatch = standin::Mismatch(expected, made, true);
    if (mismatch.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatch;
}

// One call: `made` is `expected`'s function with the fields it names.
inline testing::AssertionResult CallMatches(const standin::Call& expected,
                                            const standin::Call& made) {
    const std::string mismatch = standin::Mismatch(expected, made);
    if (mismatch.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatch << "\nmade: " << made;
}
