#include "narrow_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "standin.h"

namespace {

using standin::Machine;

// A length at or past the limit fails before any arithmetic on it: `length_ + length` would
// otherwise wrap (0xFFFFFFFF + 7 is 6) and a few bytes of room would take a huge copy. The text
// handed in is shorter than the length claimed, so reading it would show under the sanitizers.
TEST(NarrowString, RefusesLengthsPastTheLimitWithoutTouchingMemory) {
    for (const DWORD length : {DWORD{0x10000000}, DWORD{0x10000001}, DWORD{0xFFFFFFFF}}) {
        SCOPED_TRACE(length);
        standin::Install(Machine{});
        ostrell::NarrowString text;
        ASSERT_TRUE(text.Append("C:\\Data"));
        const std::size_t allocations = standin::Allocations().size();
        EXPECT_FALSE(text.Append("x", length));
        EXPECT_STREQ(text.Text(), "C:\\Data");
        EXPECT_EQ(text.Length(), 7u);
        EXPECT_EQ(standin::Allocations().size(), allocations);
    }
}

// When growing fails the text stays as it was, still usable: the next append with memory back
// works on the whole text, and the old block is given back once the new one holds the copy.
TEST(NarrowString, FailedGrowthKeepsTheText) {
    Machine machine;
    machine.allocationFails = [](int number, SIZE_T) { return number == 2; };
    standin::Install(std::move(machine));
    {
        ostrell::NarrowString text;
        ASSERT_TRUE(text.Append("C:\\Data"));
        const std::string tail(300, 'p');
        EXPECT_FALSE(text.Append(tail.c_str()));
        EXPECT_STREQ(text.Text(), "C:\\Data");
        EXPECT_TRUE(text.Append(tail.c_str()));
        EXPECT_EQ(text.Text(), "C:\\Data" + tail);
    }
    EXPECT_EQ(standin::Unreleased(), "");
}

// A buffer with no zero byte: the length is the buffer's size, and no byte past it is read
// (the buffer is a heap block of exactly that size, so an over-read shows under the sanitizers).
TEST(NarrowString, BoundedLengthStopsAtTheBufferEnd) {
    constexpr DWORD kSize = 260;
    const auto bytes = std::make_unique<char[]>(kSize);
    std::fill(bytes.get(), bytes.get() + kSize, 'a');
    EXPECT_EQ(ostrell::BoundedTextLength(bytes.get(), kSize), kSize);
    bytes[kSize - 1] = '\0';
    EXPECT_EQ(ostrell::BoundedTextLength(bytes.get(), kSize), kSize - 1);
    EXPECT_EQ(ostrell::BoundedTextLength(bytes.get(), 0), 0u);
}

}  // namespace
