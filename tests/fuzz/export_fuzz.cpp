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
//              Profile0 to Profile63 name, as the profile calls read their Path, joined to
//              BrowserDataDir (and, where IsRelative reads 0, at the Path itself too)
//   today      what the Firefox of today adds, read after the cache, so that an input that ends
//              before it leaves it all out: Firefox ESR's key in HKLM, in HKCU and in the machine
//              hive's 64-bit view, each in the form of a Firefox key above; then sections added
//              to profiles.ini (see TodaysSections), installs.ini (see InstallList), and the
//              extensions.json and xpi of every profile folder (see TodaysSigns)
//
// After the call, besides the rules above: where the heap gives every block, the calls begin
// with the ones the export has always made (seed_calls.h); and a yes that the product key
// didn't give has its witness, the last file opened holding the identifier or being the xpi.
//
// tests/fuzz/make-seeds.py writes seeds in this form.
#include "ostrellapi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "contract.h"
#include "expected_reads.h"
#include "registry_reads.h"
#include "seed_calls.h"
#include "standin.h"

namespace {

using standin::Hive;
using standin::Machine;

using contract::kBrowserKey;
using contract::kProductIdValue;
using contract::kProductKey;
using contract::kVersionValue;
constexpr const auto& kIdentifier = contract::kExtensionId;
constexpr std::size_t kLargestList = 256;  // KiB: four pieces of extensions.json and more
constexpr char kOtherIdentifier[] = "{972ce4c6-7e08-4474-a285-3208198ce6fd}";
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
        Registry(in, machine, Hive::LocalMachine64, kBrowserKey, kVersionValue);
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
        Registry(in, machine, Hive::LocalMachine64, kBrowserKey, kVersionValue);
    }
    Registry(in, machine, Hive::LocalMachine64, kProductKey, kProductIdValue);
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

// An installation's Default, picked by a byte: descriptors that match the Paths above and
// some that only nearly do, or a text.
std::string Descriptor(Input& in, const std::string& dataDir) {
    switch (in.Byte() % 10) {
    case 0: return "Profiles/a1b2c3d4.default";
    case 1: return "Profiles/x9.default";  // the descriptor of Profiles\x9.default
    case 2: return "Profiles\\x9.default";
    case 3: return "p";
    case 4: return "Profiles/d.default/";
    case 5: return "";
    case 6: return "D:\\Profiles\\mine";
    case 7: return dataDir + "\\Profiles\\a1b2c3d4.default";
    case 8: return "profiles/a1b2c3d4.default";
    default: return in.Text();
    }
}

// A byte for the number of sections (below 8); each a byte (low two bits): 0 [Install] and a
// byte: below 0x80 a hash, else nothing after "Install" (no installation), then its Default
// (see Descriptor); 1 [Profile<n>] for a byte n (below 64), then a byte for its IsRelative
// (low three bits: 1 "0", 2 none, 3 "", 4 "2", 5 " 0 ", else "1"), one for its Path (low bit
// set: a full path, D:\Profiles\mine or one inside BrowserDataDir, by the next bit; else as
// PathValue picks it) and one for its Name (low bit set: none); 2 [General] with Version=2;
// 3 a text as its own line.
std::string TodaysSections(Input& in, const std::string& dataDir) {
    std::string text;
    for (unsigned sections = in.Byte() % 8; sections != 0; --sections) {
        const uint8_t kind = in.Byte();
        switch (kind & 3) {
        case 0: {
            const uint8_t hash = in.Byte();
            text += "\n[Install" + (hash < 0x80 ? std::to_string(hash) + "A39CB" : "") +
                    "]\nDefault=" + Descriptor(in, dataDir) + "\nLocked=1\n";
            break;
        }
        case 1: {
            text += "\n[Profile" + std::to_string(in.Byte() % 64) + "]\n";
            static const char* const kIsRelative[] = {"1", "0", nullptr, "", "2", " 0 ", "1", "1"};
            const char* isRelative = kIsRelative[in.Byte() & 7];
            if (isRelative != nullptr) text += std::string("IsRelative=") + isRelative + "\n";
            const uint8_t path = in.Byte();
            if ((path & 1) == 0) {
                text += "Path=" + PathValue(in) + "\n";
            } else {
                text += (path & 2) != 0 ? "Path=D:\\Profiles\\mine\n"
                                        : "Path=" + dataDir + "\\Profiles\\a1b2c3d4.default\n";
            }
            if ((in.Byte() & 1) == 0) text += "Name=p\n";
            break;
        }
        case 2: text += "\n[General]\nVersion=2\n"; break;
        default: text += "\n" + in.Text() + "\n"; break;
        }
    }
    return text;
}

// A byte (low two bits): 0 no installs.ini, 1 a text as its bytes, 2 sections (a byte for the
// number, below 4, each a byte for its name and a Default, see Descriptor), 3 a folder.
void InstallList(Input& in, Machine& machine, const std::string& dataDir) {
    const std::string path = dataDir + "\\installs.ini";
    switch (in.Byte() & 3) {
    case 1: machine.File(path, in.Text()); break;
    case 2: {
        std::string text;
        for (unsigned sections = in.Byte() % 4; sections != 0; --sections) {
            text += "[" + std::to_string(in.Byte()) + "A39CB]\nDefault=" + Descriptor(in, dataDir) +
                    "\n";
        }
        machine.File(path, text);
        break;
    }
    case 3: machine.Folder(path); break;
    default: break;
    }
}

struct TodaysSign {
    bool present = false;
    standin::FileState file;
    int only = -1;  // the one section whose folder it is in; -1: every profile folder
};

// Where a sign lies: a byte, 0 in every profile folder, n in that of Profile<n - 1> alone.
int Where(Input& in) {
    const uint8_t where = in.Byte();
    return where == 0 ? -1 : (where - 1) % 64;
}

// extensions.json: a byte (low two bits): 0 none, 1 a text, then a byte for what follows it as
// for the cache (1 the identifier, 2 all of it but its last byte, 3 it in capitals); 2 a
// number of KiB (up to 256) of other add-ons with the identifier at a number's offset, when
// that is inside; 3 a folder by that name. Then where it lies (see Where) and how it is read:
// a byte (low two bits 1: held open for writing), a byte for how much a read places (low two
// bits: 1 a number, 2 one byte, 3 37 bytes; a large one at least 37 a read, so that an input
// makes some thousand reads at most), a byte for a read error (low bit set: at a number's
// offset).
TodaysSign TodaysList(Input& in) {
    TodaysSign sign;
    const uint8_t kind = in.Byte() & 3;
    if (kind == 0) return sign;
    sign.present = true;
    std::string& bytes = sign.file.bytes;
    if (kind == 1) {
        bytes = in.Text();
        switch (in.Byte() & 3) {
        case 1: bytes += kIdentifier; break;
        case 2: bytes += std::string(kIdentifier, sizeof kIdentifier - 2); break;
        case 3:
            for (const char* c = kIdentifier; *c != '\0'; ++c) {
                bytes += (*c >= 'a' && *c <= 'f') ? static_cast<char>(*c - 'a' + 'A') : *c;
            }
            break;
        default: break;
        }
    }
    if (kind == 2) {
        const std::size_t size = (in.Number() % (kLargestList + 1)) * 1024;
        const std::string addOn = std::string("{\"id\":\"") + kOtherIdentifier + "\"},";
        while (bytes.size() < size) bytes += addOn;
        bytes.resize(size);
        const std::size_t at = in.Number();
        if (at + sizeof kIdentifier - 1 <= bytes.size()) {
            bytes.replace(at, sizeof kIdentifier - 1, kIdentifier);
        }
    }
    sign.file.folder = kind == 3;
    sign.only = Where(in);
    sign.file.heldForWriting = (in.Byte() & 3) == 1;
    switch (in.Byte() & 3) {
    case 1: sign.file.readPlaces = static_cast<long>(in.Number()); break;
    case 2: sign.file.readPlaces = 1; break;
    case 3: sign.file.readPlaces = 37; break;
    default: break;
    }
    if (kind == 2 && sign.file.readPlaces >= 0 && sign.file.readPlaces < 37) {
        sign.file.readPlaces = 37;
    }
    if ((in.Byte() & 1) != 0) sign.file.readFailsAt = static_cast<long>(in.Number());
    return sign;
}

Machine Decode(Input& in) {
    Machine machine;
    machine.versionQueryFails = (in.Byte() & 15) == 15;
    machine.major = in.Number();
    machine.minor = in.Number();
    machine.servicePackMajor = in.Number();

    const uint8_t machineBrowser = in.Byte();
    Registry(in, machineBrowser, machine, Hive::LocalMachine, kBrowserKey, kVersionValue);
    Wow64(in, machineBrowser, machine);
    Registry(in, machine, Hive::CurrentUser, kBrowserKey, kVersionValue);
    Registry(in, machine, Hive::LocalMachine, kProductKey, kProductIdValue);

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
    const bool withCache = Cache(in, cache);

    Registry(in, machine, Hive::LocalMachine, contract::kBrowserEsrKey, kVersionValue);
    Registry(in, machine, Hive::CurrentUser, contract::kBrowserEsrKey, kVersionValue);
    Registry(in, machine, Hive::LocalMachine64, contract::kBrowserEsrKey, kVersionValue);
    const std::string sections = TodaysSections(in, dataDir);
    if (!sections.empty()) {
        standin::FileState& list = machine.FileAt(profileList);
        list.bytes += sections;
    }
    InstallList(in, machine, dataDir);
    const TodaysSign list = TodaysList(in);
    // The xpi: a byte (low two bits): 0 none, 1 a file, 2 a folder, 3 a file held open for
    // writing; then where it lies (see Where).
    const uint8_t package = in.Byte() & 3;
    const int packageOnly = package != 0 ? Where(in) : -1;
    if (machine.Find(profileList) == nullptr) return machine;

    // Where the profile calls say the profiles are: every section's Path as the module would
    // get it, in a 260-byte buffer, joined to BrowserDataDir, or as it is where IsRelative
    // reads 0.
    std::set<std::string> joined;
    std::map<std::string, std::set<int>> folders;  // and the sections that name each
    for (int index = 0; index < 64; ++index) {
        const std::string section = "Profile" + std::to_string(index);
        std::string path = machine.ProfileString(profileList, section, "Path");
        path = path.substr(0, std::min(path.find('\0'), std::size_t{MAX_PATH - 1}));
        if (path.empty()) continue;
        joined.insert(dataDir + "\\" + path);
        const bool full = machine.ProfileString(profileList, section, "IsRelative") == "0";
        folders[full ? path : dataDir + "\\" + path].insert(index);
        if (full) joined.insert(path);
    }
    if (withCache) {
        for (const std::string& folder : joined) {
            machine.FileAt(folder + "\\extensions.cache") = cache;
        }
    }
    for (const auto& entry : folders) {
        const std::string& folder = entry.first;
        const auto lies = [&entry](int only) { return only < 0 || entry.second.count(only) != 0; };
        if (list.present && lies(list.only)) {
            machine.FileAt(folder + "\\extensions.json") = list.file;
        }
        const std::string xpi = folder + "\\" + contract::kPackageFile;
        if (!lies(packageOnly)) continue;
        if (package == 1) machine.File(xpi, "PK");
        if (package == 2) machine.Folder(xpi);
        if (package == 3) machine.File(xpi, "PK").FileAt(xpi).heldForWriting = true;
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

// The last file opened holds the identifier or is the xpi, when the yes wasn't the product key's.
bool Witnessed(const Machine& machine) {
    if (expected_reads::Ask(contract::kProductReads, machine).answered) return true;
    std::string opened;
    for (const standin::Call& call : standin::CallsOf(standin::Function::CreateFileA)) {
        if (standin::OpenedAFile(call)) opened = *call.path;
    }
    const standin::FileState* file = machine.Find(opened);
    if (file == nullptr) return false;
    return opened.find(".xpi") != std::string::npos ||
           file->bytes.find(kIdentifier) != std::string::npos;
}

// The checks every module's answer is held to.
void ExpectSoundAnswer(const Machine& machine, const char* module, int result,
                       CompatibilityFlags flags) {
    const std::string unreleased = standin::Unreleased();
    if (!unreleased.empty()) Fail(module, result, flags, unreleased);
    if ((flags & ~0x1Bu) != 0) Fail("a bit outside 0x1B", result, flags, unreleased);
    if (result != ((flags & (SystemUnsupported | BrowserRegistered)) == 0 ? 1 : 0)) {
        Fail("a return value that doesn't follow from the flags", result, flags, unreleased);
    }
    if ((flags & (ExtensionInstalled | BrowserTooOld)) != 0 && (flags & BrowserRegistered) == 0) {
        Fail("an extension or version finding without a registered browser", result, flags,
             unreleased);
    }
    if ((flags & ExtensionInstalled) != 0 && !Witnessed(machine)) {
        Fail("an extension found in no file", result, flags, unreleased);
    }
    if (!machine.allocationFails) {
        const std::string unmatched =
            standin::Mismatch(seed_calls::OfTheExport(machine), standin::Calls(), true);
        if (!unmatched.empty()) {
            std::fprintf(stderr, "%s\n", unmatched.c_str());
            Fail("the calls it has always made don't come first", result, flags, unreleased);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Machine machine = Decode(in);

    standin::Install(machine);
    CompatibilityFlags flags = 0xFFFFFFFFu;  // never read: every bit must be written over
    const int result = OstrellCompatibilityCheck(&flags);
    ExpectSoundAnswer(machine, "took and kept", result, flags);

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
        ExpectSoundAnswer(other, "took and kept in the other module", otherResult, otherFlags);
        if (otherFlags != flags || otherResult != result) {
            Fail("the other module answers otherwise", otherResult, otherFlags, "");
        }
    }
    return 0;
}
