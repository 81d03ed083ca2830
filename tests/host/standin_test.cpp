// The stand-in's own behaviour where the module's answers rest on it: the profile calls listing
// names (as Wine's kernel32 does and Windows documents), and files read in pieces, opened as
// folders, held for writing or vanishing while the module works.
#include "standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin::Call;
using standin::Function;
using standin::Machine;

constexpr char kIni[] = "C:\\Data\\profiles.ini";
constexpr char kFile[] = "C:\\Data\\extensions.json";
constexpr char kGuard = '#';

std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

struct ListCase {
    const char* name;
    std::string file;   // profiles.ini; "-" for none
    DWORD size;         // the buffer offered
    std::string bytes;  // what the buffer holds after the call, up to `size`
    DWORD result;
};

// clang-format off
const std::vector<ListCase>& SectionListCases() {
    static const std::vector<ListCase> cases = {
        {"two sections in file order", "[b]\nk=v\n[aa]\n", 100, Bytes("b\0aa\0\0", 6), 5},
        {"names as written, duplicates kept", "[Install1]\n[install1]\n", 100,
         Bytes("Install1\0install1\0\0", 19), 18},
        {"keys before the first section are in none", "k=v\n[a]\n", 100, Bytes("a\0\0", 3), 2},
        {"an empty name is left out", "[]\n[a]\n", 100, Bytes("a\0\0", 3), 2},
        {"a line without its bracket is no section", "[a\n[b]\n", 100, Bytes("b\0\0", 3), 2},
        {"room for the list and one byte more", "[abc]\n[de]\n", 9, Bytes("abc\0de\0\0", 8), 7},
        // The last name and both zeros fit, yet the list counts as cut: size - 2. A whole list
        // can give size - 2 as well (the row above): only less says for certain it is whole.
        {"exactly the list's size", "[abc]\n[de]\n", 8, Bytes("abc\0de\0\0", 8), 6},
        {"the last name cut short", "[abc]\n[de]\n", 7, Bytes("abc\0d\0\0", 7), 5},
        {"no room for the last name", "[abc]\n[de]\n", 6, Bytes("abc\0\0\0", 6), 4},
        {"the first name cut", "[abc]\n[de]\n", 4, Bytes("ab\0\0", 4), 2},
        {"two bytes", "[abc]\n", 2, Bytes("\0\0", 2), 0},
        {"one byte", "[abc]\n", 1, Bytes("\0", 1), 0},
        {"no sections", "k=v\n", 100, Bytes("\0", 1), 0},
        {"no file", "-", 100, Bytes("\0\0", 2), 0},
    };
    return cases;
}
// clang-format on

// The buffer after one call, filled with a guard byte first; nothing past `size` may change.
std::string Listed(const char* section, const char* key, DWORD size, DWORD* result) {
    std::vector<char> buffer(size + 8, kGuard);
    *result = GetPrivateProfileStringA(section, key, "", buffer.data(), size, kIni);
    for (std::size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << i;
    std::string bytes(buffer.data(), size);
    // Bytes the call left alone are not part of what it wrote.
    while (!bytes.empty() && bytes.back() == kGuard) bytes.pop_back();
    return bytes;
}

TEST(Standin, ListsSectionNamesAsWindowsDoes) {
    for (const ListCase& c : SectionListCases()) {
        SCOPED_TRACE(c.name);
        Machine machine;
        if (c.file != "-") machine.File(kIni, c.file);
        standin::Install(std::move(machine));
        DWORD result = 0;
        EXPECT_EQ(Listed(nullptr, nullptr, c.size, &result), c.bytes);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(standin::Calls().size(), 1u);
        const Call& call = standin::Calls()[0];
        EXPECT_TRUE(call.listsNames);
        EXPECT_EQ(call.key, "");
        EXPECT_EQ(call.value, "");
        EXPECT_EQ(call.arguments[0], "null");
        EXPECT_EQ(call.arguments[1], "null");
    }
}

// Given a section and no key, the section's key names; a section that isn't there lists none.
TEST(Standin, ListsKeyNamesOfTheFirstSectionOfThatName) {
    // clang-format off
    const ListCase cases[] = {
        {"keys in order, values left out", "[a]\nx=1\nyy=2\n[a]\nz=3\n", 100,
         Bytes("x\0yy\0\0", 6), 5},
        {"cut short", "[a]\nxxxx=1\nyy=2\n", 8, Bytes("xxxx\0y\0\0", 8), 6},
        {"no such section", "[b]\nx=1\n", 100, Bytes("\0\0", 2), 0},
    };
    // clang-format on
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        standin::Install(Machine().File(kIni, c.file));
        DWORD result = 0;
        EXPECT_EQ(Listed("A", nullptr, c.size, &result), c.bytes);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(standin::Calls()[0].listsNames);
        EXPECT_EQ(standin::Calls()[0].key, "A");
    }
}

// A null default reads as "" and is shown as null.
TEST(Standin, NullDefaultIsEmpty) {
    standin::Install(Machine().File(kIni, "[a]\n"));
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(GetPrivateProfileStringA("a", "missing", nullptr, buffer, sizeof buffer, kIni), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(standin::Calls()[0].arguments[2], "null");
    EXPECT_FALSE(standin::Calls()[0].listsNames);
}

HANDLE Open(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Read {
    BOOL result;
    std::string bytes;
};

// ReadFile of `ask` bytes into a heap block, until a read places nothing or fails (at most 20).
std::vector<Read> ReadsOf(HANDLE file, DWORD ask) {
    std::vector<Read> reads;
    char* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, ask));
    for (int n = 0; n < 20; ++n) {
        DWORD read = 0;
        const BOOL result = ReadFile(file, block, ask, &read, nullptr);
        reads.push_back({result, std::string(block, read)});
        if (read == 0 || result == FALSE) break;
    }
    HeapFree(GetProcessHeap(), 0, block);
    return reads;
}

std::vector<Read> ReadsWith(const char* bytes, void (*bend)(standin::FileState&), DWORD ask) {
    Machine machine;
    machine.File(kFile, bytes);
    bend(machine.FileAt(kFile));
    standin::Install(std::move(machine));
    const HANDLE file = Open(kFile);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<Read> reads = ReadsOf(file, ask);
    CloseHandle(file);
    EXPECT_EQ(standin::Unreleased(), "");
    return reads;
}

bool operator==(const Read& a, const Read& b) { return a.result == b.result && a.bytes == b.bytes; }
void PrintTo(const Read& read, std::ostream* out) {
    *out << (read.result ? "TRUE \"" : "FALSE \"") << read.bytes << "\"";
}

TEST(Standin, ReadFileGoesOnWhereTheLastReadStopped) {
    using standin::FileState;
    const struct {
        const char* name;
        void (*bend)(standin::FileState&);
        DWORD ask;
        std::vector<Read> reads;
    } cases[] = {
        // clang-format off
        {"whole pieces, then the end", [](FileState&) {}, 4,
         {{TRUE, "abcd"}, {TRUE, "efgh"}, {TRUE, "ij"}, {TRUE, ""}}},
        {"each read places at most 3", [](FileState& f) { f.readPlaces = 3; }, 4,
         {{TRUE, "abc"}, {TRUE, "def"}, {TRUE, "ghi"}, {TRUE, "j"}, {TRUE, ""}}},
        {"an error midway: what came before, then FALSE", [](FileState& f) { f.readFailsAt = 6; },
         4, {{TRUE, "abcd"}, {FALSE, "ef"}}},
        {"an error where a read begins", [](FileState& f) { f.readFailsAt = 4; }, 4,
         {{TRUE, "abcd"}, {FALSE, ""}}},
        {"every read reports failure", [](FileState& f) { f.readReportsFailure = true; }, 4,
         {{FALSE, "abcd"}}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadsWith("abcdefghij", c.bend, c.ask), c.reads);
    }
}

// An open handle reads the file as it was opened; the next open finds it gone.
TEST(Standin, FileThatVanishesWhileOpenIsReadOnAndThenGone) {
    standin::Install(Machine().File(kFile, "abcdef"));
    const HANDLE file = Open(kFile);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    standin::InstalledMachine().RemoveFile(kFile);
    EXPECT_EQ(GetFileSize(file, nullptr), 6u);
    EXPECT_EQ(ReadsOf(file, 4), (std::vector<Read>{{TRUE, "abcd"}, {TRUE, "ef"}, {TRUE, ""}}));
    CloseHandle(file);
    EXPECT_EQ(Open(kFile), INVALID_HANDLE_VALUE);
    EXPECT_EQ(standin::Unreleased(), "");
}

// A folder, and a file another program writes, don't open for reading; the profile calls find
// no file in a folder and read the written one.
TEST(Standin, FoldersAndFilesHeldForWritingDontOpen) {
    Machine machine;
    machine.Folder(kFile);
    machine.Folder(kIni);
    machine.File("C:\\Data\\held.ini", "[a]\nk=v\n").FileAt("C:\\Data\\held.ini").heldForWriting =
        true;
    standin::Install(std::move(machine));
    EXPECT_EQ(Open(kFile), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("C:\\Data\\held.ini"), INVALID_HANDLE_VALUE);
    char value[8] = {};
    EXPECT_EQ(GetPrivateProfileStringA("a", "k", "", value, sizeof value, kIni), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("a", "k", "", value, sizeof value, "C:\\Data\\held.ini"),
              1u);
    EXPECT_EQ(standin::Unreleased(), "");
}

}  // namespace
