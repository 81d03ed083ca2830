#include "installed_extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "calls_match.h"
#include "contract.h"
#include "expected_reads.h"
#include "extension_identifier.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Call;
using standin::Function;
using standin::Hive;
using standin::Machine;

using contract::kProductIdValue;
using contract::kProductKey;
constexpr const char* kId = contract::kExtensionId;
// The profile's Path is written the way Firefox writes it, with a forward slash, and is joined
// as it stands.
constexpr char kCache[] = "C:\\Data\\Mozilla\\Firefox\\Profiles/k3x9p2qa.default\\extensions.cache";
constexpr DWORD kLargestRead = 262143;
constexpr char kProfileList[] = "C:\\Data\\Mozilla\\Firefox\\profiles.ini";
constexpr char kInstallList[] = "C:\\Data\\Mozilla\\Firefox\\installs.ini";

// How many calls of `function` were made on the file opened by the name `path`.
std::size_t CallsOnTheFile(const std::string& path, Function function) {
    std::size_t count = 0;
    std::string handle;
    for (const Call& call : standin::Calls()) {
        if (call.function == Function::CreateFileA && call.path == path &&
            standin::OpenedAFile(call)) {
            handle = *call.given;
        }
        if (call.function == function && !handle.empty() && call.handle == handle) ++count;
    }
    return count;
}

// A cache line in Firefox's tab-separated form.
std::string CacheLine(const std::string& id) {
    return "app-profile\t" + id + "\trel%" + id + "\t1183650022000\t\n";
}
const std::string kOtherLine = CacheLine("{972ce4c6-7e08-4474-a285-3208198ce6fd}");

// The calls the extension question has always made come first, in their order.
void ExpectTheSeedCallsFirst(const Machine& machine) {
    EXPECT_TRUE(CallsBegin(seed_calls::OfTheExtension(machine), standin::Calls()));
}

// The default profile in place, with `cache` as its extensions.cache.
Machine WithCache(const std::string& cache) {
    Machine machine;
    machine.File("C:\\Data\\Mozilla\\Firefox\\profiles.ini",
                 "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\n"
                 "IsRelative=1\r\nPath=Profiles/k3x9p2qa.default\r\nDefault=1\r\n");
    machine.File(kCache, cache);
    return machine;
}

// ---------------------------------------------------------------------------------------------
// The product key

struct RegistryCase {
    const char* name;
    bool hasKey;
    standin::RegistryValue id;  // under the product key in the machine hive, unless `idless`
    bool idless;
    bool installed;  // with a cache that does not name the extension
};

// A yes of the product key ends the question; a no leads to the profile, after every read of the
// product key that the table of reads makes.
TEST(InstalledExtension, ProductKeyAnswersFirst) {
    using standin::Bytes;
    using standin::Dword;
    using standin::Text;
    const std::string tooLong(300, 'a');
    const std::string full(255, 'a');
    // clang-format off
    const RegistryCase cases[] = {
        // name                                      hasKey id             idless installed
        {"a text",                                   true,  Text("1.0"),   false, true},
        {"one character",                            true,  Text("x"),     false, true},
        {"a number 1 (first byte 01)",               true,  Dword(1),      false, true},
        {"binary bytes",                             true,  Bytes("\x7f"), false, true},
        {"an empty text",                            true,  Text(""),      false, false},
        {"a number 256 (first byte 00)",             true,  Dword(256),    false, false},
        {"a text too large for 256 bytes",           true,  Text(tooLong), false, false},
        {"255 characters: fits with its terminator", true,  Text(full),    false, true},
        {"the key without id",                       true,  {},            true,  false},
        {"no key",                                   false, {},            true,  false},
    };
    // clang-format on
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = WithCache(kOtherLine);
        if (c.hasKey) machine.Key(Hive::LocalMachine, kProductKey);
        if (!c.idless) machine.Value(Hive::LocalMachine, kProductKey, kProductIdValue, c.id);
        const expected_reads::Question expected =
            expected_reads::Ask(contract::kProductReads, machine);
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        ExpectTheSeedCallsFirst(machine);
        EXPECT_EQ(expected.answered, c.installed);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        const auto& calls = standin::Calls();
        ASSERT_FALSE(calls.empty());
        // The product key's first read opens the key, and an opened key is queried into 256
        // zeroed bytes without asking for the type and closed right after.
        EXPECT_EQ(calls[0].function, Function::RegOpenKeyExA);
        EXPECT_EQ(calls[0].result, c.hasKey ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        if (c.hasKey) {
            const std::vector<Call> read = {
                {.function = Function::RegOpenKeyExA, .given = "key#1"},
                {.function = Function::RegQueryValueExA,
                 .handle = "key#1",
                 .value = kProductIdValue,
                 .bufferSize = 256,
                 .bufferZeroed = true,
                 .reserved = false,
                 .type = false},
                {.function = Function::RegCloseKey, .handle = "key#1", .result = ERROR_SUCCESS}};
            EXPECT_TRUE(CallsBegin(read, calls));
        }
        // After a yes nothing else is looked at; after a no the profile is, once the product
        // key's reads are done (the seed calls above hold their order).
        if (c.installed) {
            EXPECT_TRUE(
                CallsMatch(expected_reads::ExpectedCalls(expected, machine), standin::Calls()));
        }
        EXPECT_EQ(!standin::CallsOf(Function::SHGetFolderPathA).empty(), !c.installed);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// The product key in the machine hive's views: the 32-bit view first, then, on a 64-bit
// Windows, the 64-bit one, in both modules. Which views are opened, in which order and with
// which access, the table of reads says.
TEST(InstalledExtension, ProductKeyIsReadInBothViewsOnA64BitWindows) {
    enum Where { Nowhere, In32BitView, In64BitView, InBoth };
    struct ViewCase {
        const char* name;
        Where product;
        bool process64;
        standin::Wow64 wow64;
        standin::Wow64Process2 wow64Process2;
        bool installed;
    };
    using standin::Wow64;
    const standin::Wow64Process2 none = standin::Wow64Process2Missing();
    const standin::Wow64Process2 arm64 =
        standin::Wow64Process2Answers(standin::kMachineI386, standin::kMachineArm64);
    // clang-format off
    const ViewCase cases[] = {
        {"32-bit under WoW64, 32-bit view",        In32BitView, false, Wow64::Yes, none,  true},
        {"32-bit under WoW64, 64-bit view only",   In64BitView, false, Wow64::Yes, none,  true},
        {"32-bit under WoW64, nowhere",            Nowhere,     false, Wow64::Yes, none,  false},
        {"32-bit on ARM64, 64-bit view only",      In64BitView, false, Wow64::No,  arm64, true},
        {"32-bit Windows: no 64-bit view to open", In64BitView, false, Wow64::No,  none,  false},
        {"64-bit, 32-bit view",                    In32BitView, true,  Wow64::Yes, none,  true},
        {"64-bit, 64-bit view only",               In64BitView, true,  Wow64::Yes, none,  true},
        {"64-bit, both",                           InBoth,      true,  Wow64::Yes, none,  true},
        {"64-bit, nowhere",                        Nowhere,     true,  Wow64::Yes, none,  false},
    };
    // clang-format on
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = WithCache(kOtherLine);
        if (c.product == In32BitView || c.product == InBoth) {
            machine.Value(Hive::LocalMachine, kProductKey, kProductIdValue, standin::Text("1.0"));
        }
        if (c.product == In64BitView || c.product == InBoth) {
            machine.Value(Hive::LocalMachine64, kProductKey, kProductIdValue, standin::Text("1.0"));
        }
        machine.process64 = c.process64;
        machine.wow64 = c.wow64;
        machine.wow64Process2 = c.wow64Process2;
        const expected_reads::Question expected =
            expected_reads::Ask(contract::kProductReads, machine);
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        EXPECT_EQ(expected.answered, c.installed);
        ExpectTheSeedCallsFirst(machine);
        EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
        EXPECT_EQ(standin::MisusedHandleCount(), 0);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// A product key in the user's hive is no answer: the table of reads has no row there.
TEST(InstalledExtension, ProductKeyOfTheUserHiveIsNotLookedAt) {
    Machine machine = WithCache(kOtherLine);
    machine.Value(Hive::CurrentUser, kProductKey, kProductIdValue, standin::Text("1.0"));
    const expected_reads::Question expected = expected_reads::Ask(contract::kProductReads, machine);
    standin::Install(std::move(machine));
    EXPECT_FALSE(ostrell::IsExtensionInstalled());
    EXPECT_TRUE(CallsMatch(expected.opens, expected_reads::Made()));
}

TEST(InstalledExtension, RefusedProductKeyLetsTheCacheDecide) {
    Machine machine = WithCache(CacheLine(kId));
    machine.DenyKey(Hive::LocalMachine, kProductKey);
    standin::Install(std::move(machine));
    EXPECT_TRUE(ostrell::IsExtensionInstalled());
    EXPECT_EQ(standin::Unreleased(), "");
}

// ---------------------------------------------------------------------------------------------
// The cache's contents

struct ContentCase {
    const char* name;
    std::string cache;
    bool installed;
};

std::vector<ContentCase> ContentCases() {
    const std::string id = kId;
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {
        {"the extension's line among others", kOtherLine + CacheLine(id) + kOtherLine, true},
        {"only other extensions", kOtherLine + kOtherLine, false},
        {"the identifier alone", id, true},
        {"the identifier as the last 38 bytes, no line end", kOtherLine + "app-profile\t" + id,
         true},
        {"the identifier at the very start", id + "\tapp-profile\n", true},
        {"inside a longer line", "xx" + id + "yy", true},
        {"with CRLF line ends", "app-profile\t" + id + "\r\n", true},
        {"in upper case", CacheLine(upper), false},
        {"without its braces", CacheLine(id.substr(1, 36)), false},
        {"without its closing brace at the end", kOtherLine + id.substr(0, 37), false},
        {"after a zero byte", kOtherLine + std::string(1, '\0') + CacheLine(id), false},
        {"before a zero byte", CacheLine(id) + std::string(1, '\0') + kOtherLine, true},
        {"split over two lines", kOtherLine + id.substr(0, 20) + "\n" + id.substr(20) + "\n",
         false},
        {"one character different", CacheLine(id.substr(0, 10) + "X" + id.substr(11)), false},
        {"a brace before it", "{" + id, true},
        {"near-matches, then the identifier",
         [&] {
             std::string text;
             for (DWORD i = 0; i < 37; ++i) text += id.substr(0, i) + "}";
             return text + id;
         }(),
         true},
        {"one byte", "{", false},
        {"only zero bytes", std::string(100, '\0'), false},
    };
}

TEST(InstalledExtension, CacheIsSearchedAsText) {
    for (const ContentCase& c : ContentCases()) {
        SCOPED_TRACE(c.name);
        const Machine machine = WithCache(c.cache);
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        ExpectTheSeedCallsFirst(machine);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// The search on its own, over every position and size, against std::string::find on the text
// up to the first zero byte.
TEST(ExtensionIdentifier, AgreesWithAPlainSearch) {
    const std::string id = kId;
    std::vector<std::string> texts;
    for (std::size_t at = 0; at <= 45; ++at) {
        std::string text(84, 'a');
        text.replace(at, id.size(), id);
        texts.push_back(text);
        text[at + 37] = '5';  // the byte with the smallest shift
        texts.push_back(text);
        std::string cut = text;
        cut[at + 10] = '\0';
        texts.push_back(cut);
    }
    texts.push_back(std::string(1000, '{'));
    texts.push_back(std::string(1000, '}'));
    texts.push_back(std::string(1000, '5'));
    // Random texts made of the identifier's own bytes and pieces of it, with the identifier
    // itself now and then: the cases where the pairs the search skips by collide and repeat.
    std::mt19937 random(20261222);
    const std::string alphabet = "{}-0123456789abcdef\n\t";
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const std::size_t length = random() % 300;
        while (text.size() < length) {
            switch (random() % 4) {
            case 0: text += alphabet[random() % alphabet.size()]; break;
            case 1: text += id.substr(random() % id.size(), random() % 12); break;
            case 2: text += id.substr(0, random() % id.size()); break;
            default:
                if (random() % 8 == 0) text += id;
                break;
            }
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        for (std::size_t size = text.size() % 7; size <= text.size(); size += 7) {
            const std::string prefix = text.substr(0, size);
            const std::string upToZero = prefix.substr(0, prefix.find('\0'));
            EXPECT_EQ(ostrell::ContainsExtensionIdentifier(prefix.data(), static_cast<DWORD>(size)),
                      upToZero.find(id) != std::string::npos)
                << "size " << size << " of " << text.substr(0, 90);
        }
    }
}

// The search takes four places a round while the last of them fits, and only the last few one
// at a time, so these texts are longer than the ones above: the identifier at every place of
// 300 bytes, cut to every size. The bytes are copied to a block of exactly that size, so a read
// past it shows under the sanitizers. One filler is a list's text; the other holds pairs of zero
// bytes, which the list's search takes as bytes like any other and the cache's as its end.
TEST(ExtensionIdentifier, FindsItAtEveryPlaceOfALongerText) {
    const std::string id = kId;
    const std::string units[] = {"\"syncGUID\":\"{972ce4c6-7e08-4474-a285-3208198ce6fd}\",",
                                 std::string("5}\0\0-", 5)};
    for (const std::string& unit : units) {
        std::string filler;
        while (filler.size() < 300) filler += unit;
        filler.resize(300);
        for (std::size_t at = 0; at + id.size() <= filler.size(); ++at) {
            std::string text = filler;
            text.replace(at, id.size(), id);
            for (std::size_t size = 0; size <= text.size(); ++size) {
                const std::string prefix = text.substr(0, size);
                const std::vector<char> bytes(prefix.begin(), prefix.end());
                const bool inText =
                    prefix.substr(0, prefix.find('\0')).find(id) != std::string::npos;
                const bool inBytes = prefix.find(id) != std::string::npos;
                const auto dwordSize = static_cast<DWORD>(size);
                ASSERT_EQ(ostrell::ContainsExtensionIdentifier(bytes.data(), dwordSize), inText)
                    << "the identifier at " << at << ", size " << size;
                ASSERT_EQ(ostrell::BytesHoldExtensionIdentifier(bytes.data(), dwordSize), inBytes)
                    << "the identifier at " << at << ", size " << size;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The file: how it is opened, sized, read and given back

// The exact file calls on the main road, the buffer freed before the file is closed.
TEST(InstalledExtension, ReadsTheCacheWholeWithOneCall) {
    const std::string cache = kOtherLine + CacheLine(kId);
    Machine machine = WithCache(cache);
    std::vector<std::size_t> blocksHeld;  // before each call
    machine.onEveryCall = [&] {
        std::size_t held = 0;
        for (const auto& allocation : standin::Allocations())
            held += allocation.granted && !allocation.freed;
        blocksHeld.push_back(held);
    };
    standin::Install(std::move(machine));
    ASSERT_TRUE(ostrell::IsExtensionInstalled());
    const auto size = static_cast<long long>(cache.size());
    // clang-format off
    const std::vector<Call> expected = {
        {.function = Function::CreateFileA, .path = kCache, .access = GENERIC_READ,
         .sharing = FILE_SHARE_READ, .disposition = OPEN_EXISTING,
         .attributes = FILE_ATTRIBUTE_NORMAL, .security = false, .templateFile = false,
         .given = "file#1"},
        {.function = Function::GetFileSize, .handle = "file#1", .sizeHigh = false, .result = size},
        {.function = Function::ReadFile, .handle = "file#1", .toRead = size,
         .bufferSize = size + 1, .bufferZeroed = true, .counter = true, .counterZeroed = true,
         .overlapped = false, .result = TRUE, .bytesRead = size},
        {.function = Function::CloseHandle, .handle = "file#1", .result = TRUE},
    };
    // clang-format on
    const auto& calls = standin::Calls();
    ASSERT_GE(calls.size(), expected.size());
    const std::vector<Call> fileCalls(calls.end() - static_cast<long>(expected.size()),
                                      calls.end());
    EXPECT_TRUE(CallsMatch(expected, fileCalls));
    // Only the read buffer is as large as the file.
    std::size_t large = 0;
    for (const auto& allocation : standin::Allocations()) large += allocation.size > 1024;
    EXPECT_LE(large, 1u);
    EXPECT_EQ(standin::Allocations().back().size, cache.size() + 1);
    // Before CloseHandle one block fewer is held than before ReadFile: the read buffer was
    // freed before the file was closed (the cache path's text is still held).
    ASSERT_EQ(blocksHeld.size(), calls.size());
    EXPECT_EQ(blocksHeld.back(), blocksHeld[calls.size() - 2] - 1);
    EXPECT_EQ(standin::Unreleased(), "");
}

struct FileCase {
    const char* name;
    void (*bend)(standin::FileState&);
    bool installed;
    bool read;  // ReadFile called
};

TEST(InstalledExtension, FileSizesAndReadsFollowTheLimits) {
    const FileCase cases[] = {
        {"an empty file is not read", [](standin::FileState& f) { f.bytes.clear(); }, false, false},
        {"one byte is read", [](standin::FileState& f) { f.bytes = "{"; }, false, true},
        {"262,143 bytes are read whole",
         [](standin::FileState& f) { f.bytes = std::string(kLargestRead - 38, 'x') + kId; }, true,
         true},
        {"262,144 bytes are not read",
         [](standin::FileState& f) { f.bytes = kId + std::string(kLargestRead + 1 - 38, 'x'); },
         false, false},
        {"a size that fails (0xFFFFFFFF) is not read",
         [](standin::FileState& f) { f.sizeQueryFails = true; }, false, false},
        {"a size beyond 4 GiB keeps its low word: 0 is not read",
         [](standin::FileState& f) { f.reportedSize = 0; }, false, false},
        {"a read that places nothing", [](standin::FileState& f) { f.readPlaces = 0; }, false,
         true},
        {"a short read: what was placed is searched",
         [](standin::FileState& f) {
             f.bytes = CacheLine(kId) + kOtherLine;
             f.readPlaces = 60;
         },
         true, true},
        {"a short read that stops before the identifier",
         [](standin::FileState& f) {
             f.bytes = kOtherLine + CacheLine(kId);
             f.readPlaces = 20;
         },
         false, true},
        {"a read that reports failure but placed the bytes",
         [](standin::FileState& f) { f.readReportsFailure = true; }, true, true},
        {"a file grown after its size was taken: only the size is read",
         [](standin::FileState& f) {
             f.reportedSize = static_cast<long>(kOtherLine.size());
             f.bytes = kOtherLine + CacheLine(kId);
         },
         false, true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = WithCache(CacheLine(kId));
        c.bend(machine.FileAt(kCache));
        const Machine installed = machine;
        std::vector<std::size_t> allocationsBefore;  // each call's
        machine.onEveryCall = [&] { allocationsBefore.push_back(standin::Allocations().size()); };
        standin::Install(std::move(machine));
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        ExpectTheSeedCallsFirst(installed);
        // The profile has no other file: only the cache is opened there, and read at most once.
        EXPECT_EQ(CallsOnTheFile(kCache, Function::ReadFile), c.read ? 1u : 0u);
        EXPECT_EQ(CallsOnTheFile(kCache, Function::CloseHandle), 1u);
        // One block is allocated while the cache is open, the read buffer, and none for a cache
        // that is not read.
        const auto& calls = standin::Calls();
        const auto open = std::find_if(calls.begin(), calls.end(), [](const Call& call) {
            return call.function == Function::CreateFileA && call.path == kCache;
        });
        const auto close = std::find_if(open, calls.end(), [](const Call& call) {
            return call.function == Function::CloseHandle;
        });
        ASSERT_NE(close, calls.end());
        EXPECT_EQ(allocationsBefore[static_cast<std::size_t>(close - calls.begin())] -
                      allocationsBefore[static_cast<std::size_t>(open - calls.begin())],
                  c.read ? 1u : 0u);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// The cache is asked for only where a profile was found: without one there is no path to
// join, and "\extensions.cache" alone would be a file in the current drive's root.
TEST(InstalledExtension, NoFileOrNoProfileMeansNo) {
    const struct {
        const char* name;
        void (*bend)(Machine&);
        bool profileAsked;  // the cache, then the profile's other files asked for (none is there)
    } cases[] = {
        {"held open for writing by another program",
         [](Machine& m) { m.FileAt(kCache).heldForWriting = true; }, true},
        {"a folder by the cache's name", [](Machine& m) { m.Folder(kCache); }, true},
        {"no extensions.cache", [](Machine& m) { m.RemoveFile(kCache); }, true},
        {"no profiles.ini",
         [](Machine& m) { m.RemoveFile("C:\\Data\\Mozilla\\Firefox\\profiles.ini"); }, false},
        {"no application-data folder", [](Machine& m) { m.folderResult = standin::kShellFailure; },
         false},
    };
    const std::string folder = "C:\\Data\\Mozilla\\Firefox\\Profiles/k3x9p2qa.default\\";
    const std::vector<std::string> profileFiles = {kCache, folder + contract::kListFile,
                                                   folder + contract::kPackageFile};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = WithCache(CacheLine(kId));
        c.bend(machine);
        standin::Install(machine);
        EXPECT_FALSE(ostrell::IsExtensionInstalled());
        ExpectTheSeedCallsFirst(machine);
        std::vector<std::string> opened;  // the paths CreateFileA was given, but the lists'
        for (const Call& call : standin::CallsOf(Function::CreateFileA)) {
            if (call.path != kProfileList && call.path != kInstallList)
                opened.push_back(*call.path);
        }
        EXPECT_EQ(opened, c.profileAsked ? profileFiles : std::vector<std::string>{});
        EXPECT_EQ(CallsOnTheFile(kCache, Function::CloseHandle), 0u);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// "\extensions.cache" is appended whole, whatever the profile folder ends in.
TEST(InstalledExtension, CacheNameIsAppendedAsItStands) {
    Machine machine = WithCache("");
    machine.File("C:\\Data\\Mozilla\\Firefox\\profiles.ini",
                 "[Profile0]\r\nPath=Profiles\\p0\\\r\n");
    machine.File("C:\\Data\\Mozilla\\Firefox\\Profiles\\p0\\\\extensions.cache", CacheLine(kId));
    standin::Install(std::move(machine));
    EXPECT_TRUE(ostrell::IsExtensionInstalled());
}

// Whichever allocation fails, the answer is no and everything taken is given back.
TEST(InstalledExtension, MemoryThatCantBeHadMeansNo) {
    int allocations = 0;
    {
        standin::Install(WithCache(CacheLine(kId)));
        ASSERT_TRUE(ostrell::IsExtensionInstalled());
        allocations = static_cast<int>(standin::Allocations().size());
    }
    for (int failing = 1; failing <= allocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        Machine machine = WithCache(CacheLine(kId));
        machine.allocationFails = [failing](int number, SIZE_T) { return number == failing; };
        standin::Install(std::move(machine));
        EXPECT_FALSE(ostrell::IsExtensionInstalled());
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

}  // namespace
