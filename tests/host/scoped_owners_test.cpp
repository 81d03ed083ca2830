#include "scoped_owners.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "standin.h"

namespace {

using standin::Machine;

// Misuse fails to compile: an owner copied would give its resource back twice.
template <typename Owner>
constexpr bool kOwnsAlone =
    noexcept(std::declval<Owner&>().Reset()) && !std::is_copy_constructible_v<Owner> &&
    !std::is_copy_assignable_v<Owner> && std::is_nothrow_destructible_v<Owner>;
static_assert(kOwnsAlone<ostrell::ScopedFileHandle>);
static_assert(kOwnsAlone<ostrell::ScopedBuffer>);
static_assert(kOwnsAlone<ostrell::ScopedRegistryKey>);
static_assert(kOwnsAlone<ostrell::ScopedModule>);

constexpr char kFile[] = "C:\\Data\\extensions.cache";
constexpr char kKey[] = "Software\\Quenlow\\Ostrell";

Machine WithEveryResource() {
    Machine machine;
    machine.File(kFile, "x");
    machine.Key(standin::Hive::LocalMachine, kKey);
    return machine;
}

HANDLE OpenFile() {
    return CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HKEY OpenKey() {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    return key;
}

HMODULE LoadShell() { return LoadLibraryA("C:\\WINDOWS\\system32\\shell32.dll"); }

// The stand-in counts a release of something no longer held as misuse, and whatever is still
// held at the end as unreleased, so a second release that went through, a release skipped, or
// an empty value mistaken for a resource each show.
template <typename Owner, typename Take>
void ExpectEachGivenBackOnce(Take take) {
    standin::Install(WithEveryResource());
    {
        Owner owner(take());
        ASSERT_TRUE(owner.IsValid());
        // Holding a second one gives the first back.
        owner.Reset(take());
        ASSERT_TRUE(owner.IsValid());
        owner.Reset();
        EXPECT_FALSE(owner.IsValid());
        owner.Reset();
        // Another one, given back only when the owner ends.
        owner.Reset(take());
    }
    {
        const Owner empty;
        EXPECT_FALSE(empty.IsValid());
    }
    EXPECT_EQ(standin::Unreleased(), "");
    EXPECT_EQ(standin::MisusedHandleCount(), 0);
}

TEST(ScopedOwner, GivesEachResourceBackOnce) {
    {
        SCOPED_TRACE("file handle");
        ExpectEachGivenBackOnce<ostrell::ScopedFileHandle>(OpenFile);
    }
    {
        SCOPED_TRACE("heap block");
        ExpectEachGivenBackOnce<ostrell::ScopedBuffer>([] { return ostrell::AllocateZeroed(16); });
    }
    {
        SCOPED_TRACE("registry key");
        ExpectEachGivenBackOnce<ostrell::ScopedRegistryKey>(OpenKey);
    }
    {
        SCOPED_TRACE("module");
        ExpectEachGivenBackOnce<ostrell::ScopedModule>(LoadShell);
    }
}

// A failed CreateFileA gives INVALID_HANDLE_VALUE; closing it would be misuse. Null is not the
// empty file handle: the module never holds it, so it is not given to the owner here.
TEST(ScopedOwner, FailedOpenIsEmpty) {
    standin::Install(Machine{});
    {
        const ostrell::ScopedFileHandle file(OpenFile());
        EXPECT_FALSE(file.IsValid());
        const ostrell::ScopedBuffer buffer(nullptr);
        EXPECT_FALSE(buffer.IsValid());
    }
    EXPECT_EQ(standin::MisusedHandleCount(), 0);
}

}  // namespace
