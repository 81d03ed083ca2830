// Profiles named in any language. Firefox writes a profile's Path and an installation's Default
// in UTF-8; profiles.ini written by hand or by another program may hold the ANSI code page's
// bytes instead. Rows are machine states: the code page (1252, Western European, or 932,
// Japanese), the Windows family, the bytes of profiles.ini and the folder that holds the
// extension; each says the answer and by which call the file that said so was opened. The
// stand-in keeps file names as Unicode (given here in UTF-8), as Windows does.
#include "installed_extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract.h"
#include "standin.h"

namespace {

using standin::Call;
using standin::Function;
using standin::Machine;

constexpr const char* kId = contract::kExtensionId;
constexpr char kData[] = "C:\\Data\\Mozilla\\Firefox";
constexpr char kHash[] = "308046B0AF4A39CB";
const std::string kList = std::string("{\"addons\":[{\"id\":\"") + kId + "\"}]}";

// Names as Firefox writes them (UTF-8), and two written in a code page.
const std::string kJose = "Profiles/x1.Perfil Jos\xC3\xA9";                    // "Perfil José"
const std::string kCyrillic = "Profiles/x2.\xD0\x9F\xD1\x80\xD0\xBE\xD1\x84";  // "Проф"
const std::string kJapanese = "Profiles/x3.\xE3\x83\x97\xE3\x83\xAD";          // "プロ"
const std::string kBuro1252 = "Profiles/x4.B\xFCro";              // "Büro" in code page 1252
const std::string kBuroUtf8 = "Profiles/x4.B\xC3\xBCro";          // the same folder's name
const std::string kJapanese932 = "Profiles/x3.\x83\x76\x83\x8D";  // "プロ" in code page 932
// A byte that can begin no UTF-8 sequence before an ASCII one: not UTF-8, so the code page's.
const std::string kInvalid1252 = "Profiles/x5.\xC3\x28";
const std::string kInvalidUtf8Name = "Profiles/x5.\xC3\x83(";  // "Ã(", as 1252 reads the bytes
const std::string kFullPath = "D:\\Profil B\xC3\xA4r\\x";      // "D:\Profil Bär\x"
// "Arbeit Ä": its last byte, 84, begins a two-byte character in code page 932, which takes the
// line break after it and so the Default=1 below, as the profile calls read the file.
const std::string kArbeit = "Profiles/x6.Arbeit \xC3\x84";
const std::string kArbeitSecond =
    "[General]\nVersion=2\n\n[Profile0]\nName=old\nIsRelative=1\nPath=Profiles/old\n\n"
    "[Profile1]\nName=a\nIsRelative=1\nPath=" +
    kArbeit + "\nDefault=1\n";

std::string Legacy(const std::string& path, const char* isRelative = "1") {
    return std::string("[General]\nVersion=2\n\n[Profile0]\nName=default\nIsRelative=") +
           isRelative + "\nPath=" + path + "\nDefault=1\n";
}
// An installation whose default is Profile1; Profile0 is an old profile without the extension.
std::string Installation(const std::string& path, const char* isRelative = "1") {
    return std::string("[Install") + kHash + "]\nDefault=" + path + "\nLocked=1\n\n" +
           "[Profile0]\nName=old\nIsRelative=1\nPath=Profiles/old\nDefault=1\n\n" +
           "[Profile1]\nName=mine\nIsRelative=" + isRelative + "\nPath=" + path +
           "\n\n[General]\nVersion=2\n";
}

// `name`'s folder as a full path in UTF-8 with Windows separators: below BrowserDataDir unless
// it is a full path of its own.
std::string FolderOf(const std::string& name) {
    std::string folder =
        name.size() > 1 && name[1] == ':' ? name : std::string(kData) + "\\" + name;
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return folder;
}

enum class Opener { None, Narrow, Wide };

struct NameCase {
    const char* name;
    std::string profiles;  // profiles.ini's bytes
    std::string holder;    // the folder whose extensions.json names the extension, in UTF-8
    UINT codePage;
    bool windows9x;
    bool installed;
    Opener opener;  // the call that opened the file that said so
};

// The open call of the last file opened, and its name (UTF-8).
Opener LastOpener(std::string& name) {
    Opener opener = Opener::None;
    for (const Call& call : standin::Calls()) {
        if ((call.function == Function::CreateFileA || call.function == Function::CreateFileW) &&
            standin::OpenedAFile(call) && call.path->find(".ini") == std::string::npos) {
            opener = call.function == Function::CreateFileW ? Opener::Wide : Opener::Narrow;
            name = *call.path;
        }
    }
    return opener;
}

void ExpectTheRows(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.codePage = c.codePage;
        machine.windows9x = c.windows9x;
        machine.File(std::string(kData) + "\\profiles.ini", c.profiles);
        machine.File(FolderOf(c.holder) + "\\extensions.json", kList);
        standin::Install(machine);
        EXPECT_EQ(ostrell::IsExtensionInstalled(), c.installed);
        std::string opened;
        const Opener opener = LastOpener(opened);
        if (c.installed) {
            EXPECT_EQ(opener, c.opener) << opened;
            EXPECT_NE(opened.find("extensions.json"), std::string::npos) << opened;
        }
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

// clang-format off
TEST(ProfileNames, TheDefaultProfileNamedInAnyLanguage) {
    ExpectTheRows({
        {"accents, code page 1252", Legacy(kJose), kJose, 1252, false, true, Opener::Wide},
        {"accents, code page 932", Legacy(kJose), kJose, 932, false, true, Opener::Wide},
        {"Cyrillic, which 1252 can't spell", Legacy(kCyrillic), kCyrillic, 1252, false, true,
         Opener::Wide},
        {"Japanese, code page 932, whose profile calls change its bytes", Legacy(kJapanese),
         kJapanese, 932, false, true, Opener::Wide},
        {"Japanese, code page 1252", Legacy(kJapanese), kJapanese, 1252, false, true,
         Opener::Wide},
        {"a full path", Legacy(kFullPath, "0"), kFullPath, 1252, false, true, Opener::Wide},
        {"a name in code page 1252 is the code page's", Legacy(kBuro1252), kBuroUtf8, 1252, false,
         true, Opener::Narrow},
        {"a name in code page 932 is the code page's", Legacy(kJapanese932), kJapanese, 932,
         false, true, Opener::Narrow},
        {"bytes that are no UTF-8 are the code page's", Legacy(kInvalid1252), kInvalidUtf8Name,
         1252, false, true, Opener::Narrow},
        {"code page 932 takes the Default=1 after the name: the file's own bytes have it",
         kArbeitSecond, kArbeit, 932, false, true, Opener::Wide},
        {"UTF-8 is not read in the code page", Legacy(kJose), "Profiles/x1.Perfil Jos\xC3\x83\xC2\xA9",
         1252, false, false, Opener::None},
    });
}

TEST(ProfileNames, AnInstallationsProfileNamedInAnyLanguage) {
    ExpectTheRows({
        {"accents", Installation(kJose), kJose, 1252, false, true, Opener::Wide},
        {"Cyrillic", Installation(kCyrillic), kCyrillic, 932, false, true, Opener::Wide},
        {"Japanese, code page 932", Installation(kJapanese), kJapanese, 932, false, true,
         Opener::Wide},
        {"a full path", Installation(kFullPath, "0"), kFullPath, 1252, false, true, Opener::Wide},
        {"a name in code page 1252", Installation(kBuro1252), kBuroUtf8, 1252, false, true,
         Opener::Narrow},
    });
}

// Windows 95, 98 and Me open files by their name in the code page only: a UTF-8 name is found
// where the code page can spell it.
TEST(ProfileNames, OnWindows9xANameTheCodePageSpells) {
    ExpectTheRows({
        {"accents, 1252 spells them", Legacy(kJose), kJose, 1252, true, true, Opener::Narrow},
        {"Japanese, 932 spells it", Installation(kJapanese), kJapanese, 932, true, true,
         Opener::Narrow},
        {"Japanese, 1252 can't", Legacy(kJapanese), kJapanese, 1252, true, false, Opener::None},
        {"Cyrillic, 1252 can't", Installation(kCyrillic), kCyrillic, 1252, true, false,
         Opener::None},
    });
}
// clang-format on

// The sharing each file is opened with: profiles.ini, which Firefox writes in place, shares
// writing too; extensions.json and the xpi, which Firefox replaces by renaming a new file over
// them, share deletion on the NT family (Windows 9x refuses it); extensions.cache, which no
// Firefox has written since version 4, shares reading only. The xpi is not there, so its open
// is the last.
TEST(ProfileNames, EachFileIsOpenedSharingWhatFirefoxNeeds) {
    const std::string folder = std::string(kData) + "\\Profiles\\p";
    const struct {
        const char* name;
        bool windows9x;
        DWORD list, cache, json, package;
    } cases[] = {
        {"the NT family", false, 0x7, 0x1, 0x5, 0x5},
        {"Windows 95, 98 and Me", true, 0x3, 0x1, 0x1, 0x1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        machine.windows9x = c.windows9x;
        machine.File(std::string(kData) + "\\profiles.ini", Legacy("Profiles\\p"));
        machine.File(folder + "\\extensions.cache", "");
        machine.File(folder + "\\extensions.json", "{}");
        standin::Install(machine);
        EXPECT_FALSE(ostrell::IsExtensionInstalled());
        std::vector<DWORD> sharing;
        for (const Call& call : standin::CallsOf(Function::CreateFileA)) {
            sharing.push_back(static_cast<DWORD>(call.sharing.value_or(0)));
        }
        EXPECT_EQ(sharing, (std::vector<DWORD>{c.cache, c.list, c.json, c.package}));
        EXPECT_EQ(standin::Unreleased(), "");
    }
}

}  // namespace
