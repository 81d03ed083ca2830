#include "default_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls_match.h"
#include "expected_reads.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Call;
using standin::Function;
using standin::Machine;

constexpr char kDataList[] = "C:\\Data\\Mozilla\\Firefox\\profiles.ini";

// profiles.ini as Firefox writes it: [General], then one section per profile.
std::string Profile(int index, const std::string& path, const char* defaultLine = nullptr) {
    std::string section = "[Profile" + std::to_string(index) + "]\r\nName=p" +
                          std::to_string(index) + "\r\nIsRelative=1\r\n";
    // An empty path drops the Path line altogether. A section with a present but empty "Path=" has
    // to be written by hand, as emptyPath does in ProfileCases.
    if (!path.empty()) section += "Path=" + path + "\r\n";
    // The caller passes the whole line, such as "Default=0", so a test can write any value, and
    // null leaves the section without one.
    if (defaultLine != nullptr) section += std::string(defaultLine) + "\r\n";
    return section + "\r\n";
}

std::string Ini(const std::vector<std::string>& sections) {
    std::string text = "[General]\r\nStartWithLastProfile=1\r\n\r\n";
    for (const std::string& section : sections) text += section;
    return text;
}

// The list's path is given apart from the folder instead of being joined here, so each row spells
// out the separator it expects and a wrong join finds no file.
Machine WithFolderAndList(const std::string& folder, const std::string& listPath,
                          const std::string& list) {
    Machine machine;
    machine.appDataFolder = folder;
    machine.File(listPath, list);
    return machine;
}

// The folder here must stay the beginning of kDataList, or the module would look for a list that
// the machine doesn't hold.
Machine WithList(const std::string& list) { return WithFolderAndList("C:\\Data", kDataList, list); }

struct Answer {
    bool found;
    std::string folder;
};

Answer Resolve() {
    ostrell::NarrowString folder;
    const bool found = ostrell::ResolveDefaultProfile(folder);
    // On a no the folder text is dropped, so tests that compare only the folder also notice a
    // failed lookup: "" never equals an expected path.
    return {found, found ? std::string(folder.Text(), folder.Length()) : std::string()};
}

// The file every profile call named; "" when they named different ones or there were none.
std::string ProfileListNamed() {
    std::string named;
    std::vector<Call> calls = standin::CallsOf(Function::GetPrivateProfileIntA);
    for (const Call& call : standin::CallsOf(Function::GetPrivateProfileStringA))
        calls.push_back(call);
    for (const Call& call : calls) {
        const std::string& path = *call.path;
        if (!named.empty() && named != path) return "several files";
        named = path;
    }
    return named;
}

// A row: the name and the machine on one line, the answer on the next.
struct ProfileCase {
    const char* name;
    Machine machine;
    bool found;
    std::string folder;  // the answer on yes, "" on no
    std::string list;    // the file the profile calls named
    // One more than the index of the first non-zero Default, since the search starts at Profile0
    // and stops there: a default in Profile4 takes 5. Without one in Profile0 to Profile19 it is
    // 20.
    int defaultLookups;  // GetPrivateProfileIntA calls
};

std::vector<ProfileCase> ProfileCases() {
    const auto defaultIn = [](int index, const std::string& path) {
        return Profile(index, path, "Default=1");
    };
    const std::string inProfile1 = Ini({Profile(0, "p0"), defaultIn(1, "sub/p1")});
    const std::string data = "C:\\Data\\Mozilla\\Firefox\\";
    const std::string atRoot = "C:\\Mozilla\\Firefox\\";
    const std::string rel = "Mozilla\\Firefox\\";
    // Only a backslash counts as the folder's closing separator, so "C:/Data/" still gets one and
    // the joined text holds "/\".
    const std::string slash = "C:/Data/\\Mozilla\\Firefox\\";
    // Profile0 and Profile2 say 0, Profile1 and Profile3 don't exist, and Profile4 is the default:
    // five lookups, with both kinds of miss on the way.
    const std::string zeros =
        Ini({Profile(0, "p0", "Default=0"), Profile(2, "p2", "Default=0"), defaultIn(4, "p4")});
    // The explicit length keeps the zero byte inside the text; built from the bare pointer, the
    // string would end before it. The 11 bytes are the ten written ones and the literal's closing
    // zero.
    const std::string binary("\x01\xff[\0]=\x7f\n\n[", 11);
    const std::string twoDefaults = Ini({Profile(0, "p0"), defaultIn(1, "p1"), defaultIn(3, "p3")});
    // This and the next list sit on either side of the search's end: index 19 is the twentieth
    // lookup and is found, while index 20 is never asked about, so Profile0 is taken instead.
    const std::string lastSeen = Ini({Profile(0, "p0"), defaultIn(19, "p19")});
    const std::string beyond = Ini({Profile(0, "p0"), defaultIn(20, "p20")});
    const std::string pathless = Ini({Profile(0, "p0"), defaultIn(1, "")});
    // The section is there and is the default, but its Path reads as empty text, which must end
    // the same way as the missing Path in pathless.
    const std::string emptyPath = Ini({Profile(0, "p0"), "[Profile1]\r\nPath=\r\nDefault=1\r\n"});
    const std::string rootIni = atRoot + "profiles.ini";
    const std::string relIni = rel + "profiles.ini";
    const std::string slashIni = slash + "profiles.ini";
    // clang-format off
    return {
        {"the default in Profile1 beats Profile0", WithList(inProfile1),
         true, data + "sub/p1", kDataList, 2},
        {"a folder ending in a backslash gets no second one",
         WithFolderAndList("C:\\", rootIni, inProfile1), true, atRoot + "sub/p1", rootIni, 2},
        {"an empty folder gives a relative BrowserDataDir",
         WithFolderAndList("", relIni, inProfile1), true, rel + "sub/p1", relIni, 2},
        {"a forward slash at the folder's end is no separator",
         WithFolderAndList("C:/Data/", slashIni, inProfile1), true, slash + "sub/p1", slashIni, 2},
        {"the first of two defaults wins", WithList(twoDefaults),
         true, data + "p1", kDataList, 2},
        {"Default=0 is passed over like a missing section", WithList(zeros),
         true, data + "p4", kDataList, 5},
        {"only Profile5 exists and is the default", WithList(Ini({defaultIn(5, "p5")})),
         true, data + "p5", kDataList, 6},
        {"a default in Profile19 is the last one seen", WithList(lastSeen),
         true, data + "p19", kDataList, 20},
        {"a default in Profile20 is not seen", WithList(beyond),
         true, data + "p0", kDataList, 20},
        {"sections out of order", WithList(Ini({defaultIn(7, "p7"), Profile(0, "p0")})),
         true, data + "p7", kDataList, 8},
        {"no default, no Profile0: no profile", WithList(Ini({Profile(1, "p1"), Profile(2, "p2")})),
         false, "", kDataList, 20},
        {"the chosen section has no Path: Profile0's is not tried", WithList(pathless),
         false, "", kDataList, 2},
        {"the chosen section's Path is empty", WithList(emptyPath),
         false, "", kDataList, 2},
        {"a full path is still joined", WithList(Ini({defaultIn(0, "D:\\Elsewhere\\p0")})),
         true, data + "D:\\Elsewhere\\p0", kDataList, 1},
        {"a Path ending in a separator keeps it", WithList(Ini({defaultIn(0, "Profiles\\p0\\")})),
         true, data + "Profiles\\p0\\", kDataList, 1},
        {"no profiles.ini: 20 lookups, then Profile0's Path", Machine(),
         false, "", kDataList, 20},
        {"an empty profiles.ini", WithList(""),
         false, "", kDataList, 20},
        {"a binary profiles.ini", WithList(binary),
         false, "", kDataList, 20},
    };
    // clang-format on
}

TEST(DefaultProfile, ChoosesTheSectionAndJoinsItsPath) {
    for (ProfileCase& c : ProfileCases()) {
        SCOPED_TRACE(c.name);
        standin::Install(c.machine);
        const Answer answer = Resolve();
        // The lookups Firefox's profiles have always had, exactly.
        EXPECT_TRUE(CallsMatch(seed_calls::OfTheDefaultProfile(c.machine), standin::Calls()));
        EXPECT_EQ(answer.found, c.found);
        EXPECT_EQ(answer.folder, c.folder);
        EXPECT_EQ(ProfileListNamed(), c.list);
        EXPECT_EQ(standin::CallsOf(Function::SHGetFolderPathA).size(), 1u);
        EXPECT_EQ(standin::CallsOf(Function::GetPrivateProfileIntA).size(),
                  static_cast<std::size_t>(c.defaultLookups));
        EXPECT_EQ(standin::CallsOf(Function::GetPrivateProfileStringA).size(), 1u);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// The module joins texts without cutting them; only the platform's 260-byte profile buffer
// cuts, so a 300-character Path comes back as its first 259.
TEST(DefaultProfile, LongFolderIsKeptWholeAndLongPathAsThePlatformCutIt) {
    // With its closing zero a 259-character folder exactly fills the 260 bytes handed to the
    // shell. The joined answer is then 259 + 17 + 259 = 535 characters, well beyond either
    // platform buffer.
    const std::string folder(259, 'f');
    standin::Install(WithFolderAndList(folder, folder + "\\Mozilla\\Firefox\\profiles.ini",
                                       Ini({Profile(0, std::string(300, 'x'), "Default=1")})));
    const Answer answer = Resolve();
    ASSERT_TRUE(answer.found);
    // The folder whole, and the Path as the platform cut it to its 260-byte buffer.
    EXPECT_EQ(answer.folder, folder + "\\Mozilla\\Firefox\\" + std::string(259, 'x'));
}

// The exact questions, in order: the shell once, the "Default" of each section up to the first
// non-zero one, then one "Path".
TEST(DefaultProfile, AsksTheShellThenTheProfileList) {
    standin::Install(WithList(Ini({Profile(0, "p0"), Profile(2, "p2", "Default=1")})));
    ASSERT_TRUE(Resolve().found);
    const auto isDefault = [](const char* section, long long result) {
        return Call{.function = Function::GetPrivateProfileIntA,
                    .key = "Default",
                    .section = section,
                    .path = kDataList,
                    .defaultValue = 0,
                    .result = result};
    };
    // clang-format off
    const std::vector<Call> expected = {
        {.function = Function::GetSystemDirectoryA, .bufferSize = 260, .result = 19},
        {.function = Function::LoadLibraryA, .name = "C:\\WINDOWS\\system32\\shell32.dll",
         .given = "module#1"},
        {.function = Function::GetProcAddress, .handle = "module#1", .name = "SHGetFolderPathA",
         .given = "SHGetFolderPathA"},
        {.function = Function::SHGetFolderPathA, .folder = CSIDL_APPDATA, .flags = 0,
         .bufferSize = 260, .bufferZeroed = true, .owner = false, .token = false, .result = 0},
        {.function = Function::FreeLibrary, .handle = "module#1", .result = TRUE},
        isDefault("Profile0", 0),
        isDefault("Profile1", 0),
        isDefault("Profile2", 1),
        {.function = Function::GetPrivateProfileStringA, .key = "Path", .section = "Profile2",
         .path = kDataList, .defaultText = "", .bufferSize = 260, .bufferZeroed = true,
         .result = 2},
    };
    // clang-format on
    EXPECT_TRUE(CallsMatch(expected, standin::Calls()));
    EXPECT_EQ(standin::Unreleased(), "");
}

TEST(DefaultProfile, AnyNonZeroDefaultReadingCounts) {
    // A test for exactly 1 would pass over the last three values and fall back to Profile0, giving
    // p0 instead of p1.
    for (const char* value : {"1", "2", "-1", "4294967295"}) {
        SCOPED_TRACE(value);
        standin::Install(WithList(
            Ini({Profile(0, "p0"), Profile(1, "p1", (std::string("Default=") + value).c_str())})));
        EXPECT_EQ(Resolve().folder, "C:\\Data\\Mozilla\\Firefox\\p1");
    }
}

// Every way the shell's folder can't be had ends in no profile before the profile list is asked.
TEST(DefaultProfile, NoFolderMeansNoProfileAndNoProfileCalls) {
    const struct {
        const char* name;
        void (*bend)(Machine&);
        Function lastCall;
    } cases[] = {
        {"the shell gives a negative result",
         [](Machine& m) { m.folderResult = standin::kShellFailure; }, Function::FreeLibrary},
        {"shell32 can't be loaded", [](Machine& m) { m.shellMissing = true; },
         Function::LoadLibraryA},
        {"shell32 has no SHGetFolderPathA", [](Machine& m) { m.shellLacksFolderLookup = true; },
         Function::FreeLibrary},
        {"the system folder can't be had", [](Machine& m) { m.systemDirectoryFails = true; },
         Function::GetSystemDirectoryA},
        {"the system folder doesn't fit", [](Machine& m) { m.systemDirectory.assign(300, 's'); },
         Function::GetSystemDirectoryA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine = WithList(Ini({Profile(0, "p0", "Default=1")}));
        c.bend(machine);
        standin::Install(machine);
        EXPECT_FALSE(Resolve().found);
        EXPECT_TRUE(CallsMatch(seed_calls::OfTheDefaultProfile(machine), standin::Calls()));
        ASSERT_FALSE(standin::Calls().empty());
        EXPECT_EQ(standin::Calls().back().function, c.lastCall) << standin::Calls().back();
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// Only a negative result is a failure: S_FALSE (1) still delivers the folder.
TEST(DefaultProfile, PositiveShellResultsCountAsSuccess) {
    Machine machine = WithList(Ini({Profile(0, "p0", "Default=1")}));
    machine.folderResult = 1;
    standin::Install(std::move(machine));
    EXPECT_EQ(Resolve().folder, "C:\\Data\\Mozilla\\Firefox\\p0");
}

// The joined texts come from the heap; whichever allocation fails, the answer is no and nothing
// is left behind.
TEST(DefaultProfile, MemoryThatCantBeHadMeansNoProfile) {
    // A run without failures counts the allocations first; the loop below then fails each of them
    // in turn on a fresh machine.
    int allocations = 0;
    {
        standin::Install(WithList(Ini({Profile(0, "p0", "Default=1")})));
        ASSERT_TRUE(Resolve().found);
        allocations = static_cast<int>(standin::Allocations().size());
    }
    // With a count of 0 the loop would run no round and the test would pass without having checked
    // anything.
    ASSERT_GT(allocations, 0);
    for (int failing = 1; failing <= allocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        Machine machine = WithList(Ini({Profile(0, "p0", "Default=1")}));
        // Numbers start at 1 and only the chosen allocation is refused, so those after it would
        // still succeed. The number is captured by value because the function is handed on with
        // the machine.
        machine.allocationFails = [failing](int number, SIZE_T) { return number == failing; };
        standin::Install(std::move(machine));
        EXPECT_FALSE(Resolve().found);
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

}  // namespace
