// The whole export over a machine made from the fuzz input. Whatever the machine holds, the call
// must return, set no bit outside 0x1B, return 1 exactly when neither SystemUnsupported nor
// BrowserRegistered is set, set ExtensionInstalled and BrowserTooOld only beside
// BrowserRegistered, answer the same with a null pointer, and give back every key, handle,
// module and heap block it took. On a 64-bit Windows that the 32-bit module tells as one, the
// 64-bit module (the stand-in's 64-bit process) must give the same answer.
//
// The input is read front to back; once it runs out every byte reads 0. A "number" is one byte
// below 0xF0 as it is, 0xF0-0xFE one of kSpecialNumbers, 0xFF the next four bytes (little end
// first). A "text" is a number, its length (cut to what is left), then that many bytes.
//
//   system     byte: 15 in the low four bits makes the version query fail; then the major and
//              minor version and the service pack, three numbers
//   registry   for the Firefox key in HKLM, the Firefox key in HKCU and the product key in HKLM
//              in turn, a byte (low two bits): 0 no key, 1 the key alone, 2 the key refusing to
//              open, 3 the value (CurrentVersion, id): its type, a number, and its bytes, a text;
//              bits 2-3 of the Firefox key's byte in HKLM say what IsWow64Process does: 0 says
//              FALSE, 1 is missing, 2 fails, 3 says TRUE, and then the machine hive's 64-bit view
//              follows right after the HKLM key's value, in the same form; bits 4-5 what else:
//              0 nothing (no IsWow64Process2, a 32-bit process), 1 IsWow64Process2 naming i386
//              on ARM64, 2 IsWow64Process2 failing, 3 a 64-bit process; unless 0, the 64-bit
//              view's Firefox key (when not already read) and product key follow
//   shell      byte (low four bits): 12 no shell32, 13 no SHGetFolderPathA, 14 no system
//              folder, 15 a system folder too long for the buffer, else all there; byte (low
//              three bits) for the result: 5 S_FALSE, 6 E_FAIL, 7 a number, else S_OK; the
//              folder, a text
//   heap       byte: from 0xF0 on, allocation number (byte - 0xEF) fails
//   profiles   byte (low two bits): 0 no profiles.ini, 1 a text as its bytes, 2-3 sections
//              (see ProfileList below)
//   cache      see Cache below; the cache is placed at every profile folder that profiles.ini's
//              Profile0 to Profile19 name, as the profile calls read their Path
//
// tests/fuzz/make-seeds.py writes seeds in this form.
#include "ostrellapi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "contract.h"
#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;

using contract::kBrowserKey;
using contract::kProductKey;
constexpr const auto& kIdentifier = contract::kExtensionId;
constexpr std::size_t kLargestCache = 0x40000 - 1;  // the module reads caches up to this size

constexpr uint32_t kSpecialNumbers[15] = {
    255,     256,     259,        260,        1000,       0xFFFF,     0x10000,   0x3FFFE,
    0x3FFFF, 0x40000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 0x80004005};

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    uint32_t Number() {
        const uint8_t first = Byte();
        if (first < 0xF0) return first;
        if (first < 0xFF) return kSpecialNumbers[first - 0xF0];
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }

    std::string Text() {
        std::size_t length = Number();
        if (length > size_ - at_) length = size_ - at_;
        std::string text(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return text;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void Registry(Input& in, uint8_t kind, Machine& machine, Hive hive, const char* key,
              const char* value) {
    switch (kind & 3) {
    case 0: break;
    case 1: machine.Key(hive, key); break;
    case 2: machine.DenyKey(hive, key); break;
    default: {
        const DWORD type = in.Number();
        machine.Value(hive, key, value, standin::Bytes(in.Text(), type));
        break;
    }
    }
}

void Registry(Input& in, Machine& machine, Hive hive, const char* key, const char* value) {
    Registry(in, in.Byte(), machine, hive, key, value);
}

void Wow64(Input& in, uint8_t kind, Machine& machine) {
    switch ((kind >> 2) & 3) {
    case 0: machine.wow64 = standin::Wow64::No; break;
    case 1: machine.wow64 = standin::Wow64::Missing; break;
    case 2: machine.wow64 = standin::Wow64::Fails; break;
    default:
        machine.wow64 = standin::Wow64::Yes;
        Registry(in, machine, Hive::LocalMachine64, kBrowserKey, "CurrentVersion");
        break;
    }
    const unsigned more = (kind >> 4) & 3;
    switch (more) {
    case 0: return;
    case 1:
        machine.wow64Process2 =
            standin::Wow64Process2Answers(standin::kMachineI386, standin::kMachineArm64);
        break;
    case 2: machine.wow64Process2 = standin::Wow64Process2Fails(); break;
    default: machine.process64 = true; break;
    }
    if (machine.wow64 != standin::Wow64::Yes) {
        Registry(in, machine, Hive::LocalMachine64, kBrowserKey, "CurrentVersion");
    }
    Registry(in, machine, Hive::LocalMachine64, kProductKey, "id");
}

// Whether the 32-bit module, asking IsWow64Process2 or else IsWow64Process, finds a 64-bit
// Windows.
bool ThirtyTwoBitModuleSeesA64BitWindows(const Machine& machine) {
    switch (machine.wow64Process2.kind) {
    case standin::Wow64Process2::Missing: return machine.wow64 == standin::Wow64::Yes;
    case standin::Wow64Process2::Fails: return false;
    case standin::Wow64Process2::Answers: break;
    }
    return machine.wow64Process2.processMachine != standin::kMachineUnknown;
}

std::string DefaultValue(Input& in) {
    static const char* const kValues[] = {"1", "0",          "",   "-1", "2",   " 1 ",
                                          "x", "4294967296", "01", "+1", "1.5", "\"1\""};
    const std::size_t choice = in.Byte() % (sizeof kValues / sizeof kValues[0] + 1);
    return choice < sizeof kValues / sizeof kValues[0] ? kValues[choice] : in.Text();
}

std::string PathValue(Input& in) {
    switch (in.Byte() & 7) {
    case 0: return "Profiles/a1b2c3d4.default";
    case 1: return "Profiles\\x9.default";
    case 2: return "p";
    case 3: return "Profiles/d.default\\";
    case 4: return "";
    case 5: return "\"Profiles/q.default\"";
    case 6: return std::string(in.Number() % 600, 'x');
    default: return in.Text();
    }
}

// A byte for the line ends, a byte for the number of sections (below 24); per section a byte
// whose remainder by 24 is the section's number (Profile20 on are never read) and whose
// quotient picks the header's form, then a byte for the number of lines (below 4), each a byte
// (low two bits): 0 Default, its value picked by a byte; 1 Path, picked by a byte; 2 another
// key; 3 a text as the whole line.
std::string ProfileList(Input& in) {
    static const char* const kLineEnds[] = {"\r\n", "\n", "\r\n", "\n\n"};
    const std::string end = kLineEnds[in.Byte() & 3];
    std::string text;
    for (unsigned sections = in.Byte() % 24; sections != 0; --sections) {
        const uint8_t header = in.Byte();
        const std::string name = "Profile" + std::to_string(header % 24);
        switch (header / 24) {
        case 8: text += "[profile" + std::to_string(header % 24) + "]"; break;
        case 9: text += "[ " + name + " ]"; break;
        case 10: text += name; break;  // no brackets: not a section
        default: text += "[" + name + "]"; break;
        }
        text += end;
        for (unsigned lines = in.Byte() & 3; lines != 0; --lines) {
            const uint8_t kind = in.Byte();
            switch (kind & 3) {
            case 0: text += "Default=" + DefaultValue(in); break;
            case 1: text += "Path=" + PathValue(in); break;
            case 2: text += (kind & 4) != 0 ? "IsRelative=1" : "Name=default"; break;
            default: text += in.Text(); break;
            }
            text += end;
        }
    }
    return text;
}

// A byte: 0 in the low three bits means no cache. A byte for the padding in front (low two
// bits): 2 a number of filler bytes, 3 enough for the whole file to be 262,142, 262,143 or
// 262,144 bytes (a second byte picks), else none; a byte, the filler. A text. A byte (low two
// bits) for what follows the text: 1 the identifier, 2 the identifier less its last byte, 3 the
// identifier in capitals, else nothing. Then how the file calls treat it: a byte for holding it
// open for writing (low four bits 1), failing the size query (2) and a failing ReadFile (bits
// 4-5 are 1); a byte for the size reported; a byte for how much a read places.
bool Cache(Input& in, standin::FileState& cache) {
    if ((in.Byte() & 7) == 0) return false;
    const uint8_t padding = in.Byte() & 3;
    std::size_t fill = 0;
    long target = -1;
    if (padding == 2) fill = in.Number() % (kLargestCache + 2);
    if (padding == 3) target = static_cast<long>(kLargestCache) - 1 + in.Byte() % 3;
    const char filler = static_cast<char>(in.Byte());
    std::string tail = in.Text();
    switch (in.Byte() & 3) {
    case 1: tail += kIdentifier; break;
    case 2: tail += std::string(kIdentifier, sizeof kIdentifier - 2); break;
    case 3:
        for (const char* c = kIdentifier; *c != '\0'; ++c) {
            tail += (*c >= 'a' && *c <= 'f') ? static_cast<char>(*c - 'a' + 'A') : *c;
        }
        break;
    default: break;
    }
    if (target >= 0) {
        fill = static_cast<std::size_t>(target) > tail.size()
                   ? static_cast<std::size_t>(target) - tail.size()
                   : 0;
    }
    cache.bytes = std::string(fill, filler) + tail;

    const uint8_t behaviour = in.Byte();
    cache.heldForWriting = (behaviour & 15) == 1;
    cache.sizeQueryFails = (behaviour & 15) == 2;
    cache.readReportsFailure = ((behaviour >> 4) & 3) == 1;
    switch (in.Byte() % 12) {
    case 6: cache.reportedSize = 0; break;
    case 7: cache.reportedSize = static_cast<long>(kLargestCache); break;
    case 8: cache.reportedSize = static_cast<long>(kLargestCache) + 1; break;
    case 9: cache.reportedSize = 0xFFFFFFFFL; break;
    case 10: cache.reportedSize = 1; break;
    case 11: cache.reportedSize = static_cast<long>(in.Number()); break;
    default: cache.reportedSize = -1; break;
    }
    switch (in.Byte() & 7) {
    case 5: cache.readPlaces = 0; break;
    case 6: cache.readPlaces = 1; break;
    case 7: cache.readPlaces = static_cast<long>(in.Number()); break;
    default: cache.readPlaces = -1; break;
    }
    return true;
}

Machine Decode(Input& in) {
    Machine machine;
    machine.versionQueryFails = (in.Byte() & 15) == 15;
    machine.major = in.Number();
    machine.minor = in.Number();
    machine.servicePackMajor = in.Number();

    const uint8_t machineBrowser = in.Byte();
    Registry(in, machineBrowser, machine, Hive::LocalMachine, kBrowserKey, "CurrentVersion");
    Wow64(in, machineBrowser, machine);
    Registry(in, machine, Hive::CurrentUser, kBrowserKey, "CurrentVersion");
    Registry(in, machine, Hive::LocalMachine, kProductKey, "id");

    switch (in.Byte() & 15) {
    case 12: machine.shellMissing = true; break;
    case 13: machine.shellLacksFolderLookup = true; break;
    case 14: machine.systemDirectoryFails = true; break;
    case 15: machine.systemDirectory = "C:\\" + std::string(300, 'W'); break;
    default: break;
    }
    switch (in.Byte() & 7) {
    case 5: machine.folderResult = 1; break;
    case 6: machine.folderResult = standin::kShellFailure; break;
    case 7: machine.folderResult = static_cast<HRESULT>(in.Number()); break;
    default: machine.folderResult = 0; break;
    }
    machine.appDataFolder = in.Text();

    const uint8_t heap = in.Byte();
    if (heap >= 0xF0) {
        const int failing = heap - 0xEF;
        machine.allocationFails = [failing](int number, SIZE_T) { return number == failing; };
    }

    // BrowserDataDir as the shell's text gives it: cut at its first zero byte and to 259 bytes.
    std::string dataDir = machine.appDataFolder.substr(0, MAX_PATH - 1);
    dataDir.resize(strnlen(dataDir.c_str(), dataDir.size()));
    if (!dataDir.empty() && dataDir.back() != '\\') dataDir += '\\';
    dataDir += "Mozilla\\Firefox";
    const std::string profileList = dataDir + "\\profiles.ini";
    switch (in.Byte() & 3) {
    case 0: break;
    case 1: machine.File(profileList, in.Text()); break;
    default: machine.File(profileList, ProfileList(in)); break;
    }

    standin::FileState cache;
    if (!Cache(in, cache) || machine.files.empty()) return machine;
    // Where the profile calls say the profiles are: every section's Path as the module would
    // get it, in a 260-byte buffer.
    standin::Install(machine);
    std::set<std::string> folders;
    for (int index = 0; index < 20; ++index) {
        char path[MAX_PATH] = {};
        const std::string section = "Profile" + std::to_string(index);
        GetPrivateProfileStringA(section.c_str(), "Path", "", path, MAX_PATH, profileList.c_str());
        if (path[0] != '\0') folders.insert(path);
    }
    for (const std::string& folder : folders) {
        machine.FileAt(dataDir + "\\" + folder + "\\extensions.cache") = cache;
    }
    return machine;
}

[[noreturn]] void Fail(const char* what, int result, CompatibilityFlags flags,
                       const std::string& unreleased) {
    std::fprintf(stderr, "export: %s (returned %d, flags 0x%08x, not given back: \"%s\")\n", what,
                 result, flags, unreleased.c_str());
    for (const standin::Call& call : standin::Calls()) {
        std::ostringstream line;
        line << call;
        std::fprintf(stderr, "  %s\n", line.str().c_str());
    }
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Machine machine = Decode(in);

    standin::Install(machine);
    CompatibilityFlags flags = 0xFFFFFFFFu;  // never read: every bit must be written over
    const int result = OstrellCompatibilityCheck(&flags);
    const std::string unreleased = standin::Unreleased();
    if (!unreleased.empty()) Fail("took and kept", result, flags, unreleased);
    if ((flags & ~0x1Bu) != 0) Fail("a bit outside 0x1B", result, flags, unreleased);
    if (result != ((flags & (SystemUnsupported | BrowserRegistered)) == 0 ? 1 : 0)) {
        Fail("a return value that doesn't follow from the flags", result, flags, unreleased);
    }
    if ((flags & (ExtensionInstalled | BrowserTooOld)) != 0 && (flags & BrowserRegistered) == 0) {
        Fail("an extension or version finding without a registered browser", result, flags,
             unreleased);
    }

    standin::Install(machine);
    const int withoutWord = OstrellCompatibilityCheck(nullptr);
    const std::string unreleasedWithout = standin::Unreleased();
    if (!unreleasedWithout.empty()) {
        Fail("took and kept with a null pointer", withoutWord, flags, unreleasedWithout);
    }
    if (withoutWord != result) Fail("another answer with a null pointer", withoutWord, flags, "");

    // One machine, one answer: the other module on the same 64-bit Windows.
    Machine other = machine;
    other.process64 = !machine.process64;
    const bool sixtyFourBit = machine.process64 ? ThirtyTwoBitModuleSeesA64BitWindows(other)
                                                : ThirtyTwoBitModuleSeesA64BitWindows(machine);
    if (sixtyFourBit) {
        standin::Install(other);
        CompatibilityFlags otherFlags = 0xFFFFFFFFu;
        const int otherResult = OstrellCompatibilityCheck(&otherFlags);
        const std::string otherUnreleased = standin::Unreleased();
        if (!otherUnreleased.empty()) {
            Fail("took and kept in the other module", otherResult, otherFlags, otherUnreleased);
        }
        if (otherFlags != flags || otherResult != result) {
            Fail("the other module answers otherwise", otherResult, otherFlags, "");
        }
    }
    return 0;
}
