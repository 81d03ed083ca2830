// The stand-in's own behaviour where the module's answers rest on it: the profile calls listing
// names (as Wine's kernel32 does and Windows documents), files read in pieces, opened as
// folders, held for writing or vanishing while the module works, and how recorded calls are
// compared with expected ones.
#include "standin.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "calls_match.h"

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
        EXPECT_TRUE(CallsMatch({{.function = Function::GetPrivateProfileStringA,
                                 .key = "null",
                                 .section = "null",
                                 .result = c.result}},
                               standin::Calls()));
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
        EXPECT_TRUE(CallsMatch(
            {{.function = Function::GetPrivateProfileStringA, .key = "null", .section = "A"}},
            standin::Calls()));
    }
}

// A null default reads as "" and is shown as null.
TEST(Standin, NullDefaultIsEmpty) {
    standin::Install(Machine().File(kIni, "[a]\n"));
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(GetPrivateProfileStringA("a", "missing", nullptr, buffer, sizeof buffer, kIni), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_TRUE(CallsMatch({{.function = Function::GetPrivateProfileStringA,
                             .key = "missing",
                             .section = "a",
                             .defaultText = "null"}},
                           standin::Calls()));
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

// An expected call names only the fields it checks; the first field that differs is named with
// both values, a field the made call lacks reads "nothing", and a list names the call's number.
TEST(Standin, CallsAreComparedByTheFieldsExpected) {
    const Call open = {.function = Function::CreateFileA,
                       .path = "C:\\a.json",
                       .access = GENERIC_READ,
                       .sharing = FILE_SHARE_READ | FILE_SHARE_DELETE,
                       .given = "file#1"};
    const Call close = {.function = Function::CloseHandle, .handle = "file#1", .result = TRUE};
    const struct {
        const char* name;
        std::vector<Call> expected;
        std::vector<Call> made;
        std::string mismatch;  // its first line
    } cases[] = {
        {"only the fields named",
         {{.function = Function::CreateFileA, .path = "C:\\a.json"}},
         {open},
         ""},
        {"a function alone",
         {{.function = Function::CreateFileA}, {.function = Function::CloseHandle}},
         {open, close},
         ""},
        {"another function",
         {{.function = Function::CreateFileW}},
         {open},
         "call 1: function: expected CreateFileW got CreateFileA"},
        {"a text",
         {open, {.function = Function::CloseHandle, .handle = "file#2"}},
         {open, close},
         "call 2: handle: expected \"file#2\" got \"file#1\""},
        {"a mask, in hex",
         {{.function = Function::CreateFileA, .sharing = FILE_SHARE_READ}},
         {open},
         "call 1: sharing: expected 0x1 got 0x5"},
        {"a field the call lacks",
         {{.function = Function::CloseHandle, .bytesRead = 0}},
         {close},
         "call 1: bytesRead: expected 0 got nothing"},
        {"a call too few", {open, close}, {open}, "call 2: expected CloseHandle, made none"},
        {"a call too many", {open}, {open, close}, "call 2: a call more than expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mismatch = standin::Mismatch(c.expected, c.made);
        EXPECT_EQ(mismatch.substr(0, mismatch.find('\n')), c.mismatch);
    }
    // The start of a list, for the calls the module has always made first.
    EXPECT_EQ(standin::Mismatch({open}, {open, close}, true), "");
}

// A call recorded by the stand-in reads, field by field, as the call was made.
TEST(Standin, RecordsEachArgumentByName) {
    standin::Install(Machine().File(kFile, "abc"));
    const HANDLE file = CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(GetFileSize(file, nullptr), 3u);
    CloseHandle(file);
    const std::vector<Call> expected = {
        {.function = Function::CreateFileA,
         .path = kFile,
         .access = GENERIC_READ,
         .sharing = FILE_SHARE_READ | FILE_SHARE_DELETE,
         .disposition = OPEN_EXISTING,
         .attributes = FILE_ATTRIBUTE_NORMAL,
         .security = false,
         .templateFile = false,
         .given = "file#1"},
        {.function = Function::GetFileSize, .handle = "file#1", .sizeHigh = false, .result = 3},
        {.function = Function::CloseHandle, .handle = "file#1", .result = TRUE},
    };
    EXPECT_TRUE(CallsMatch(expected, standin::Calls()));
    std::ostringstream line;
    line << standin::Calls()[1];
    EXPECT_EQ(line.str(), "GetFileSize(handle \"file#1\", sizeHigh null) = result 3");
}

}  // namespace
