#include "standin.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <set>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#define STANDIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STANDIN_ASAN 1
#endif
#endif
#if defined(STANDIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace standin {

namespace {

// Bytes past each heap block, set to this value and checked when the block is freed. Under
// AddressSanitizer they are also poisoned, so a read past a block is caught where it happens.
constexpr std::size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xFD;
// A block not asked to be zeroed holds this, so a module that relies on zeros shows.
constexpr unsigned char kFreshByte = 0xCD;

constexpr std::uintptr_t kFirstFile = 0x1000;
constexpr std::uintptr_t kFirstModule = 0x5000;
// KERNEL32's handle: always loaded, never counted, never to be freed.
constexpr std::uintptr_t kKernelModule = 0x6000;
constexpr std::uintptr_t kProcessHeap = 0x7000;

struct Block {
    std::size_t number;                  // index into World::allocations
    std::vector<unsigned char> storage;  // the block, then the guard
};

// Under AddressSanitizer, the guard after a block can't be touched until the stand-in frees it.
void ShieldGuard(Block& block, std::size_t size, bool shielded) {
#if defined(STANDIN_ASAN)
    unsigned char* guard = block.storage.data() + size;
    if (shielded) {
        ASAN_POISON_MEMORY_REGION(guard, kGuardSize);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(guard, kGuardSize);
    }
#else
    (void)block;
    (void)size;
    (void)shielded;
#endif
}

// A file as an open handle reads it: as it was when it was opened, and how far it was read.
struct OpenFile {
    FileState state;
    std::size_t position = 0;
};

// The stand-in's whole state; tests run one at a time.
struct World {
    Machine machine;
    std::vector<Call> calls;
    std::map<std::uintptr_t, std::string> openKeys;  // handle -> key name
    std::uintptr_t nextKey = 1;
    std::map<std::uintptr_t, OpenFile> openFiles;  // by handle
    std::uintptr_t nextFile = kFirstFile;
    std::map<std::uintptr_t, int> loadedModules;  // handle -> references
    std::uintptr_t nextModule = kFirstModule;
    std::map<const void*, Block> blocks;  // granted and not yet freed
    std::vector<Allocation> allocations;
    int misused = 0;
    int overruns = 0;
    int callNumber = 0;          // platform calls begun, the heap's not counted
    bool injecting = false;      // the call being answered is Machine::failingCall
    bool injectedMade = false;   // the call Machine::failingCall names was made
    std::size_t injectedAt = 0;  // its index in calls
};

World& TheWorld() {
    static World world;
    return world;
}

// A text the module gave, as a record shows it: a null pointer as "null".
std::string Shown(const char* text) { return text == nullptr ? "null" : text; }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char* HiveName(Hive hive) {
    switch (hive) {
    case Hive::LocalMachine: return "HKLM";
    case Hive::CurrentUser: return "HKCU";
    case Hive::LocalMachine64: break;
    }
    return "HKLM64";
}

// Files by their path as Windows finds them: letters without regard to case, and "/" the
// same as "\".
std::string FileKey(const std::string& path) {
    std::string key = Lower(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

std::string KeyName(Hive hive, const std::string& path) {
    return Lower(std::string(HiveName(hive)) + "\\" + path);
}

bool AllZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

std::string Hex(unsigned long value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string FileLabel(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) return "INVALID_HANDLE_VALUE";
    return "file#" + std::to_string(reinterpret_cast<std::uintptr_t>(file) - kFirstFile + 1);
}

std::string ModuleLabel(HMODULE module) {
    if (module == nullptr) return "null";
    if (reinterpret_cast<std::uintptr_t>(module) == kKernelModule) return "kernel32";
    return "module#" + std::to_string(reinterpret_cast<std::uintptr_t>(module) - kFirstModule + 1);
}

std::string KeyLabel(HKEY key) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    if (key == HKEY_LOCAL_MACHINE) return "HKLM";
    if (key == HKEY_CURRENT_USER) return "HKCU";
    return "key#" + std::to_string(value);
}

// Records `call` (its function, its arguments as shown and by name) with what it answered.
void Record(Call call, std::string result, std::string out = "") {
    World& world = TheWorld();
    call.result = std::move(result);
    call.out = std::move(out);
    call.injected = world.injecting;
    if (world.injecting) {
        world.injectedMade = true;
        world.injectedAt = world.calls.size();
    }
    world.calls.push_back(std::move(call));
}

// A call whose one argument is the module or file it names, or the handle it gives back.
Call NamedCall(Function function, const std::string& name) {
    Call call{function, {name}};
    call.name = name;
    return call;
}
Call HandleCall(Function function, const std::string& handle) {
    Call call{function, {handle}};
    call.handle = handle;
    return call;
}

// ERROR_INVALID_HANDLE: what a registry call answers for a key that is not open. The module
// never looks at it (a failed close leaves nothing to give back), so platform.h doesn't name it.
constexpr LONG kInvalidHandle = 6;

std::string Number(unsigned long value) { return std::to_string(value); }
std::string Signed(long value) { return std::to_string(value); }
std::string Truth(BOOL value) { return value ? "TRUE" : "FALSE"; }
std::string Buffer(const void* data, std::size_t size) {
    return std::to_string(size) + (AllZero(data, size) ? " zeroed bytes" : " dirty bytes");
}

// Every platform call but the heap's begins here, and is recorded exactly once. True when this
// is the call the machine makes fail.
bool BeforeCall() {
    World& world = TheWorld();
    world.injecting = ++world.callNumber == world.machine.failingCall;
    if (world.machine.onEveryCall) world.machine.onEveryCall();
    return world.injecting;
}

bool IsString(DWORD type) { return type == kRegSz || type == kRegExpandSz; }

// How many bytes from `at` on belong to one granted heap block; 0 when `at` is in none.
std::size_t RoomInBlock(const void* at) {
    const auto* byte = static_cast<const unsigned char*>(at);
    for (const auto& [start, block] : TheWorld().blocks) {
        const auto* first = static_cast<const unsigned char*>(start);
        const std::size_t size = TheWorld().allocations[block.number].size;
        if (byte >= first && byte < first + size)
            return static_cast<std::size_t>(first + size - byte);
    }
    return 0;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Text between encodings with iconv; false when `from` holds what `to` can't take.
bool Convert(const char* to, const char* from, const std::string& text, std::string& out) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* at = result.data();
    std::size_t outLeft = result.size();
    const bool whole =
        iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!whole) return false;
    result.resize(result.size() - outLeft);
    out = result;
    return true;
}

const char* CodePageName(UINT codePage) { return codePage == 932 ? "CP932" : "CP1252"; }

// A text in the machine's code page as UTF-8; bytes it can't read become U+FFFD.
// A text in `codePage` as UTF-8. Where the text has bytes the code page doesn't define, each
// character is converted on its own: an undefined byte of 1252 stands for the character of its
// number, as Windows reads it; anything else unreadable becomes U+FFFD.
std::string CodePageToUtf8(const std::string& text, UINT codePage) {
    std::string out;
    if (Convert("UTF-8", CodePageName(codePage), text, out)) return out;
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lead = codePage == 932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
        const std::string character = text.substr(i, lead ? 2 : 1);
        std::string one;
        if (Convert("UTF-8", CodePageName(codePage), character, one)) {
            out += one;
        } else if (codePage != 932) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += "\xEF\xBF\xBD";
        }
        if (lead) ++i;
    }
    return out;
}
std::string CodePageToUtf8(const std::string& text) {
    return CodePageToUtf8(text, TheWorld().machine.codePage);
}

// A file's name as the stand-in keeps it, in UTF-8: a name a test gave in UTF-8 as it is, one
// in bytes that are no UTF-8 read in the machine's code page.
std::string StoredName(const std::string& path, UINT codePage) {
    std::string wide;
    return Convert("UTF-16LE", "UTF-8", path, wide) ? path : CodePageToUtf8(path, codePage);
}

// A file as the profile calls read it in the machine's code page (Wine 8.0's way).
std::string AsProfileCallsRead(const std::string& bytes) {
    if (TheWorld().machine.codePage != 932) return bytes;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        std::string decoded;
        if (lead && i + 1 < bytes.size()) {
            const std::string pair = bytes.substr(i, 2);
            out += Convert("UTF-16LE", "CP932", pair, decoded) ? pair : std::string("\x81\x45");
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// An initialisation file as the profile calls read it: its sections in the order of the file,
// each with its keys in order. Names are matched without regard to case; blanks around a name,
// a key and a value are dropped, and one pair of quotes around a value removed. Lines before the
// first section, and after a "[" line without its "]", belong to no section that can be named.
struct IniSection {
    bool named = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // name, value
};

std::vector<IniSection> ParseIni(const std::string& bytes) {
    std::vector<IniSection> sections(1);
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            sections.emplace_back();
            sections.back().named = close != std::string::npos;
            if (sections.back().named) sections.back().name = Trim(trimmed.substr(1, close - 1));
            continue;
        }
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        std::string value = Trim(trimmed.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        sections.back().keys.emplace_back(Trim(trimmed.substr(0, equals)), value);
    }
    return sections;
}

// The file the profile calls read; null when there is none by that name, or a folder.
const FileState* IniFile(const Machine& machine, const char* path) {
    if (path == nullptr) return nullptr;
    const auto file = machine.files.find(FileKey(CodePageToUtf8(path, machine.codePage)));
    if (file == machine.files.end() || file->second.folder) return nullptr;
    return &file->second;
}
const FileState* IniFile(const char* path) { return IniFile(TheWorld().machine, path); }

bool SameName(const std::string& a, const char* b) { return Lower(a) == Lower(b); }

// `key` of `section`: the first key of that name in the sections of that name, in file order.
bool IniValue(const Machine& machine, const char* path, const char* section, const char* key,
              std::string* value) {
    const FileState* file = IniFile(machine, path);
    if (file == nullptr) return false;
    for (const IniSection& found : ParseIni(AsProfileCallsRead(file->bytes))) {
        if (!found.named || !SameName(found.name, section)) continue;
        for (const auto& [name, text] : found.keys) {
            if (!SameName(name, key)) continue;
            *value = text;
            return true;
        }
    }
    return false;
}

// A number as GetPrivateProfileIntA reads it: an optional sign, then the decimal digits at the
// start; no digits read 0.
UINT ProfileNumber(const std::string& value) {
    long number = 0;
    std::size_t at = 0;
    const bool negative = value[0] == '-';
    if (value[0] == '-' || value[0] == '+') ++at;
    while (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at]))) {
        number = number * 10 + (value[at++] - '0');
        if (number > 0xFFFFFFFFL) break;
    }
    return static_cast<UINT>(negative ? -number : number);
}

// A text cut to fit `size` bytes with its terminator; the characters copied.
DWORD CopyText(const std::string& text, char* buffer, DWORD size) {
    if (size == 0) return 0;
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

// The section names as GetPrivateProfileStringA lists them when given no section, the way Wine
// does and Windows documents it: each name followed by a zero byte, in file order, sections with
// an empty name left out, and one more zero byte at the end. A list that doesn't fit is cut: the
// last name that fits in part is cut short, two zero bytes follow, and size - 2 is returned.
DWORD ListSectionNames(const std::vector<IniSection>& sections, char* buffer, DWORD size) {
    if (size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD room = size - 1;
    char* at = buffer;
    for (const IniSection& section : sections) {
        if (!section.named || section.name.empty()) continue;
        const auto length = static_cast<DWORD>(section.name.size() + 1);
        if (length >= room) {
            std::memcpy(at, section.name.data(), room - 1);
            at += room - 1;
            *at++ = '\0';
            *at = '\0';
            return size - 2;
        }
        std::memcpy(at, section.name.c_str(), length);
        at += length;
        room -= length;
    }
    *at = '\0';
    return static_cast<DWORD>(at - buffer);
}

// The key names of the first section named `name`, as GetPrivateProfileStringA lists them when
// given no key, the way Wine does: each followed by a zero byte, one more at the end; a list
// that doesn't fit is cut short, ends in two zero bytes and gives size - 2.
DWORD ListKeyNames(const std::vector<IniSection>& sections, const char* name, char* buffer,
                   DWORD size) {
    if (size < 2) {
        if (size == 1) buffer[0] = '\0';
        return 0;
    }
    for (const IniSection& section : sections) {
        if (!section.named || !SameName(section.name, name)) continue;
        DWORD room = size;
        char* at = buffer;
        for (const auto& key : section.keys) {
            if (room <= 2) break;
            const DWORD copied = CopyText(key.first, at, room - 1);
            room -= copied + 1;
            at += copied + 1;
        }
        *at = '\0';
        if (room <= 1) {
            at[-1] = '\0';
            return size - 2;
        }
        return size - room;
    }
    buffer[0] = buffer[1] = '\0';
    return 0;
}

}  // namespace

Wow64Process2 Wow64Process2Missing() { return {}; }
Wow64Process2 Wow64Process2Fails() {
    return {Wow64Process2::Fails, kMachineUnknown, kMachineUnknown};
}
Wow64Process2 Wow64Process2Answers(USHORT processMachine, USHORT nativeMachine) {
    return {Wow64Process2::Answers, processMachine, nativeMachine};
}

bool Machine::SixtyFourBitWindows() const {
    return process64 || wow64 == Wow64::Yes ||
           (wow64Process2.kind == Wow64Process2::Answers &&
            wow64Process2.processMachine != kMachineUnknown);
}

RegistryValue Text(const std::string& text) { return {kRegSz, text + std::string(1, '\0')}; }

RegistryValue Bytes(const std::string& bytes, DWORD type) { return {type, bytes}; }

RegistryValue Dword(unsigned int value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return {kRegDword, bytes};
}

Machine& Machine::Key(Hive hive, const std::string& path) {
    keys[KeyName(hive, path)];
    return *this;
}

Machine& Machine::Value(Hive hive, const std::string& path, const std::string& name,
                        RegistryValue value) {
    keys[KeyName(hive, path)].values[Lower(name)] = std::move(value);
    return *this;
}

Machine& Machine::DenyKey(Hive hive, const std::string& path) {
    keys[KeyName(hive, path)].denied = true;
    return *this;
}

const RegistryValue* Machine::ValueAt(Hive hive, const std::string& path,
                                      const std::string& name) const {
    const auto key = keys.find(KeyName(hive, path));
    if (key == keys.end() || key->second.denied) return nullptr;
    const auto value = key->second.values.find(Lower(name));
    return value == key->second.values.end() ? nullptr : &value->second;
}

UINT Machine::ProfileInt(const std::string& path, const std::string& section,
                         const std::string& key, INT defaultValue) const {
    std::string value;
    if (!IniValue(*this, path.c_str(), section.c_str(), key.c_str(), &value) || value.empty()) {
        return static_cast<UINT>(defaultValue);
    }
    return ProfileNumber(value);
}

std::string Machine::ProfileString(const std::string& path, const std::string& section,
                                   const std::string& key) const {
    std::string value;
    IniValue(*this, path.c_str(), section.c_str(), key.c_str(), &value);
    return value;
}

bool Machine::Opens(Hive hive, const std::string& path) const {
    const auto key = keys.find(KeyName(hive, path));
    return key != keys.end() && !key->second.denied;
}

void Install(Machine machine) {
    World& world = TheWorld();
    world = World{};
    world.machine = std::move(machine);
}

Machine& Machine::File(const std::string& path, std::string bytes) {
    files[FileKey(StoredName(path, codePage))].bytes = std::move(bytes);
    return *this;
}

FileState& Machine::FileAt(const std::string& path) {
    return files[FileKey(StoredName(path, codePage))];
}

const FileState* Machine::Find(const std::string& path) const {
    const auto file = files.find(FileKey(StoredName(path, codePage)));
    return file == files.end() ? nullptr : &file->second;
}

Machine& Machine::RemoveFile(const std::string& path) {
    files.erase(FileKey(StoredName(path, codePage)));
    return *this;
}

Machine& Machine::Folder(const std::string& path) {
    FileState& state = files[FileKey(StoredName(path, codePage))];
    state = {};
    state.folder = true;
    return *this;
}

Machine& InstalledMachine() { return TheWorld().machine; }

const char* NameOf(Function function) {
    switch (function) {
    case Function::GetVersionExA: return "GetVersionExA";
    case Function::RegOpenKeyExA: return "RegOpenKeyExA";
    case Function::RegQueryValueExA: return "RegQueryValueExA";
    case Function::RegCloseKey: return "RegCloseKey";
    case Function::GetSystemDirectoryA: return "GetSystemDirectoryA";
    case Function::LoadLibraryA: return "LoadLibraryA";
    case Function::GetModuleHandleA: return "GetModuleHandleA";
    case Function::GetProcAddress: return "GetProcAddress";
    case Function::FreeLibrary: return "FreeLibrary";
    case Function::IsWow64Process: return "IsWow64Process";
    case Function::IsWow64Process2: return "IsWow64Process2";
    case Function::SHGetFolderPathA: return "SHGetFolderPathA";
    case Function::GetPrivateProfileIntA: return "GetPrivateProfileIntA";
    case Function::GetPrivateProfileStringA: return "GetPrivateProfileStringA";
    case Function::CreateFileA: return "CreateFileA";
    case Function::CreateFileW: return "CreateFileW";
    case Function::GetVersion: return "GetVersion";
    case Function::MultiByteToWideChar: return "MultiByteToWideChar";
    case Function::WideCharToMultiByte: return "WideCharToMultiByte";
    case Function::GetFileSize: return "GetFileSize";
    case Function::ReadFile: return "ReadFile";
    case Function::CloseHandle: return "CloseHandle";
    }
    return "?";
}

bool Call::operator==(const Call& other) const {
    return function == other.function && arguments == other.arguments && result == other.result &&
           out == other.out && injected == other.injected;
}

std::ostream& operator<<(std::ostream& stream, const Call& call) {
    stream << NameOf(call.function) << "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        stream << (i == 0 ? "" : ", ") << call.arguments[i];
    }
    stream << ") = " << call.result;
    if (!call.out.empty()) stream << ", out " << call.out;
    if (call.injected) stream << " [injected failure]";
    return stream;
}

const std::vector<Call>& Calls() { return TheWorld().calls; }

const std::vector<Allocation>& Allocations() { return TheWorld().allocations; }

std::string Unreleased() {
    const World& world = TheWorld();
    std::string text;
    const auto add = [&](std::size_t count, const char* what) {
        if (count == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + what;
    };
    add(world.openKeys.size(), "keys open");
    add(world.openFiles.size(), "files open");
    add(world.loadedModules.size(), "modules loaded");
    add(world.blocks.size(), "heap blocks not freed");
    add(static_cast<std::size_t>(world.misused), "misused handles or buffers");
    add(static_cast<std::size_t>(world.overruns), "writes past a heap block");
    return text;
}

int OpenKeyCount() { return static_cast<int>(TheWorld().openKeys.size()); }

int MisusedHandleCount() { return TheWorld().misused; }

const Call* InjectedFailure() {
    const World& world = TheWorld();
    return world.injectedMade ? &world.calls[world.injectedAt] : nullptr;
}

std::vector<Call> CallsOf(Function function) {
    std::vector<Call> matching;
    for (const Call& call : Calls()) {
        if (call.function == function) matching.push_back(call);
    }
    return matching;
}

}  // namespace standin

using standin::Function;
using standin::TheWorld;

namespace ostrell {
bool ProcessIs64Bit() { return TheWorld().machine.process64; }
}  // namespace ostrell

namespace standin {
namespace {

// Opens the file `name` (UTF-8) for CreateFileA or CreateFileW, recording `call`.
HANDLE OpenFileNamed(Call call, const std::string& name, DWORD access, DWORD sharing,
                     bool injected) {
    World& world = TheWorld();
    call.access = access;
    call.sharing = sharing;
    const auto found = world.machine.files.find(FileKey(name));
    const bool refused = world.machine.windows9x && (sharing & FILE_SHARE_DELETE) != 0;
    if (found == world.machine.files.end() || refused ||
        (found->second.heldForWriting && (sharing & FILE_SHARE_WRITE) == 0) ||
        found->second.folder || injected) {
        Record(call, "INVALID_HANDLE_VALUE");
        return INVALID_HANDLE_VALUE;
    }
    const std::uintptr_t handle = world.nextFile++;
    world.openFiles[handle] = {found->second, 0};
    const auto file = reinterpret_cast<HANDLE>(handle);
    call.handle = FileLabel(file);
    Record(call, call.handle);
    return file;
}

std::vector<std::string> OpenArguments(const std::string& path, DWORD access, DWORD sharing,
                                       SECURITY_ATTRIBUTES* security, DWORD disposition,
                                       DWORD attributes, HANDLE templateFile) {
    return {path,
            Hex(access),
            Hex(sharing),
            security ? "security set" : "security null",
            Number(disposition),
            Hex(attributes),
            templateFile ? "template set" : "template null"};
}

std::string Utf16ToUtf8(const WCHAR* text, std::size_t units) {
    std::string bytes(reinterpret_cast<const char*>(text), units * sizeof(WCHAR));
    std::string out;
    return Convert("UTF-8", "UTF-16LE", bytes, out) ? out : "\xEF\xBF\xBD";
}

std::size_t WideLength(const WCHAR* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace
}  // namespace standin

extern "C" {

HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
BOOL IsWow64Process(HANDLE process, BOOL* wow64);
BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    const bool sizeRight = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
    const bool restZero = standin::AllZero(reinterpret_cast<const char*>(info) + sizeof(DWORD),
                                           sizeof(OSVERSIONINFOEXA) - sizeof(DWORD));
    standin::Call call = {Function::GetVersionExA,
                          {"size " + standin::Number(info->dwOSVersionInfoSize),
                           restZero ? "rest zero" : "rest not zero"}};
    call.bufferSize = info->dwOSVersionInfoSize;
    call.bufferZeroed = restZero;
    // Like the oldest systems, which refuse a record they do not know.
    if (machine.versionQueryFails || !sizeRight || injected) {
        if (injected && sizeRight && !machine.versionQueryFails) {
            // The numbers of a supported system, for a caller that reads them anyway.
            info->dwMajorVersion = 10;
            info->dwMinorVersion = 0;
            info->wServicePackMajor = 0;
        }
        standin::Record(call, "FALSE");
        return FALSE;
    }
    info->dwMajorVersion = machine.major;
    info->dwMinorVersion = machine.minor;
    info->dwBuildNumber = machine.build;
    info->dwPlatformId = machine.platformId;
    std::strcpy(info->szCSDVersion, "Service Pack");
    info->wServicePackMajor = static_cast<WORD>(machine.servicePackMajor);
    info->wServicePackMinor = 1;
    info->wSuiteMask = 0x0100;
    info->wProductType = machine.productType;
    standin::Record(call, "TRUE");
    return TRUE;
}

LONG RegOpenKeyExA(HKEY hive, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call = {Function::RegOpenKeyExA,
                          {standin::KeyLabel(hive), standin::Shown(subKey),
                           standin::Number(options), standin::Hex(access)}};
    call.hive = standin::KeyLabel(hive);
    call.key = standin::Shown(subKey);
    call.options = options;
    call.access = access;
    if (hive != HKEY_LOCAL_MACHINE && hive != HKEY_CURRENT_USER) {
        ++world.misused;
        // The module only opens keys below the two hives.
        standin::Record(call, standin::Signed(standin::kInvalidHandle));
        return standin::kInvalidHandle;
    }
    // Only the machine hive has two views, and only on a 64-bit Windows. Each process names
    // the other view with a flag and its own with none.
    const bool sixtyFourBit = (access & KEY_WOW64_64KEY) != 0;
    const bool thirtyTwoBit = (access & KEY_WOW64_32KEY) != 0;
    const bool process64 = world.machine.process64;
    const bool otherView = process64 ? thirtyTwoBit : sixtyFourBit;
    const bool ownViewFlag = process64 ? sixtyFourBit : thirtyTwoBit;
    if (ownViewFlag ||
        (otherView && (hive != HKEY_LOCAL_MACHINE || !world.machine.SixtyFourBitWindows()))) {
        ++world.misused;
    }
    auto hiveId =
        hive == HKEY_LOCAL_MACHINE ? standin::Hive::LocalMachine : standin::Hive::CurrentUser;
    if (hive == HKEY_LOCAL_MACHINE && world.machine.SixtyFourBitWindows() &&
        process64 != otherView) {
        hiveId = standin::Hive::LocalMachine64;
    }
    const auto found = world.machine.keys.find(standin::KeyName(hiveId, call.key));
    LONG status = ERROR_SUCCESS;
    if (found == world.machine.keys.end())
        status = ERROR_FILE_NOT_FOUND;
    else if (found->second.denied)
        status = ERROR_ACCESS_DENIED;
    if (injected) status = world.machine.injectedRegistryResult;
    if (status != ERROR_SUCCESS) {
        standin::Record(call, standin::Signed(status));
        return status;
    }
    const std::uintptr_t handle = world.nextKey++;
    world.openKeys[handle] = found->first;
    *result = reinterpret_cast<HKEY>(handle);
    call.handle = standin::KeyLabel(*result);
    standin::Record(call, "0", call.handle);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const bool buffer = data != nullptr && size != nullptr;
    standin::Call call = {
        Function::RegQueryValueExA,
        {standin::KeyLabel(key), standin::Shown(valueName),
         reserved ? "reserved set" : "reserved null", type ? "type asked" : "type null",
         buffer ? standin::Buffer(data, *size) : "no buffer"}};
    call.handle = standin::KeyLabel(key);
    call.value = standin::Shown(valueName);
    call.bufferSize = buffer ? *size : 0;
    call.bufferZeroed = buffer && standin::AllZero(data, *size);
    const auto record = [&call](LONG status) { standin::Record(call, standin::Signed(status)); };
    const auto open = world.openKeys.find(reinterpret_cast<std::uintptr_t>(key));
    if (open == world.openKeys.end()) {
        ++world.misused;
        record(standin::kInvalidHandle);
        return standin::kInvalidHandle;
    }
    const auto& values = world.machine.keys[open->second].values;
    const auto found = values.find(standin::Lower(call.value));
    if (injected) {
        const LONG status = world.machine.injectedRegistryResult;
        if (found != values.end() && data != nullptr && size != nullptr) {
            // The value's bytes, or with ERROR_MORE_DATA (and for a value too large) the digits
            // of a recent version: a caller that uses the buffer after a failure shows.
            const std::string& bytes = found->second.bytes;
            if (status == ERROR_MORE_DATA || bytes.size() > *size) {
                std::memset(data, '9', *size);
            } else {
                std::memcpy(data, bytes.data(), bytes.size());
            }
        }
        record(status);
        return status;
    }
    if (found == values.end()) {
        record(ERROR_FILE_NOT_FOUND);
        return ERROR_FILE_NOT_FOUND;
    }
    const standin::RegistryValue& value = found->second;
    if (type != nullptr) *type = value.type;
    // A string stored without its terminator is handed out with one added, as Wine does.
    std::string handedOut = value.bytes;
    if (standin::IsString(value.type) && (handedOut.empty() || handedOut.back() != '\0')) {
        handedOut.push_back('\0');
    }
    const auto needed = static_cast<DWORD>(handedOut.size());
    if (data == nullptr || size == nullptr || needed > *size) {
        // What the buffer holds after ERROR_MORE_DATA is undefined: fill it with digits that
        // would read as a recent version, so a caller that uses it anyway shows.
        if (data != nullptr && size != nullptr) std::memset(data, '9', *size);
        if (size != nullptr) *size = needed;
        const LONG status = data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
        record(status);
        return status;
    }
    std::memcpy(data, handedOut.data(), handedOut.size());
    *size = needed;
    record(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    const bool bufferZeroed = standin::AllZero(buffer, size);
    UINT result = 0;
    const std::string& folder = machine.systemDirectory;
    if (machine.systemDirectoryFails) {
        result = 0;
    } else if (folder.size() + 1 > size) {
        result = injected ? 0 : static_cast<UINT>(folder.size() + 1);
    } else {
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        result = injected ? 0 : static_cast<UINT>(folder.size());
    }
    standin::Call call = {Function::GetSystemDirectoryA, {standin::Number(size)}};
    call.bufferSize = size;
    call.bufferZeroed = bufferZeroed;
    standin::Record(call, standin::Number(result));
    return result;
}

HMODULE LoadLibraryA(LPCSTR path) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const std::string shown = standin::Shown(path);
    const bool isSystemShell =
        path != nullptr &&
        standin::Lower(path) == standin::Lower(world.machine.systemDirectory + "\\shell32.dll");
    if (!isSystemShell || world.machine.shellMissing || injected) {
        standin::Record(standin::NamedCall(Function::LoadLibraryA, shown), "null");
        return nullptr;
    }
    // Loading a loaded module hands out the same handle and counts one more reference.
    std::uintptr_t handle =
        world.loadedModules.empty() ? world.nextModule++ : world.loadedModules.begin()->first;
    ++world.loadedModules[handle];
    const auto module = reinterpret_cast<HMODULE>(handle);
    standin::Record(standin::NamedCall(Function::LoadLibraryA, shown),
                    standin::ModuleLabel(module));
    return module;
}

HMODULE GetModuleHandleA(LPCSTR name) {
    const bool injected = standin::BeforeCall();
    const std::string shown = standin::Shown(name);
    const std::string lower = standin::Lower(shown);
    if (injected || name == nullptr || (lower != "kernel32.dll" && lower != "kernel32")) {
        standin::Record(standin::NamedCall(Function::GetModuleHandleA, shown), "null");
        return nullptr;
    }
    const auto kernel = reinterpret_cast<HMODULE>(standin::kKernelModule);
    standin::Record(standin::NamedCall(Function::GetModuleHandleA, shown),
                    standin::ModuleLabel(kernel));
    return kernel;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call = {Function::GetProcAddress,
                          {standin::ModuleLabel(module), standin::Shown(name)}};
    call.handle = standin::ModuleLabel(module);
    call.name = standin::Shown(name);
    if (name == nullptr) name = "";
    const auto record = [&call](const char* result) { standin::Record(call, result); };
    if (reinterpret_cast<std::uintptr_t>(module) == standin::kKernelModule) {
        const bool wow64Query = std::strcmp(name, "IsWow64Process") == 0 &&
                                world.machine.wow64 != standin::Wow64::Missing;
        const bool machineQuery =
            std::strcmp(name, "IsWow64Process2") == 0 &&
            world.machine.wow64Process2.kind != standin::Wow64Process2::Missing;
        if (injected || (!wow64Query && !machineQuery)) {
            record("null");
            return nullptr;
        }
        record(name);
        return wow64Query ? reinterpret_cast<FARPROC>(&IsWow64Process)
                          : reinterpret_cast<FARPROC>(&IsWow64Process2);
    }
    if (world.loadedModules.count(reinterpret_cast<std::uintptr_t>(module)) == 0) {
        ++world.misused;
        record("null");
        return nullptr;
    }
    if (std::strcmp(name, "SHGetFolderPathA") != 0 || world.machine.shellLacksFolderLookup ||
        injected) {
        record("null");
        return nullptr;
    }
    record("SHGetFolderPathA");
    return reinterpret_cast<FARPROC>(&SHGetFolderPathA);
}

BOOL FreeLibrary(HMODULE module) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const auto loaded = world.loadedModules.find(reinterpret_cast<std::uintptr_t>(module));
    BOOL result = FALSE;
    if (loaded == world.loadedModules.end()) {
        ++world.misused;
    } else {
        if (--loaded->second == 0) world.loadedModules.erase(loaded);
        result = injected ? FALSE : TRUE;
    }
    standin::Record(standin::HandleCall(Function::FreeLibrary, standin::ModuleLabel(module)),
                    standin::Truth(result));
    return result;
}

// Not in platform.h: the module reaches it only through GetProcAddress.
BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const bool self = process == NtCurrentProcess();
    // Asking about another process, or giving nowhere to answer, tells nothing about this one.
    if (!self || wow64 == nullptr) ++world.misused;
    standin::Call call = {Function::IsWow64Process,
                          {self ? "current process" : "another process",
                           wow64 == nullptr ? "no out-parameter" : "out-parameter"}};
    call.handle = self ? "current process" : "another process";
    if (injected || world.machine.wow64 == standin::Wow64::Fails) {
        // What the out-parameter holds after a failure is not defined: TRUE, so that a caller
        // who reads it anyway shows.
        if (wow64 != nullptr) *wow64 = TRUE;
        standin::Record(call, "FALSE");
        return FALSE;
    }
    const bool yes = world.machine.wow64 == standin::Wow64::Yes && !world.machine.process64;
    if (wow64 != nullptr) *wow64 = yes ? TRUE : FALSE;
    standin::Record(call, "TRUE", yes ? "TRUE" : "FALSE");
    return TRUE;
}

// Not in platform.h: the module reaches it only through GetProcAddress.
BOOL IsWow64Process2(HANDLE process, USHORT* processMachine, USHORT* nativeMachine) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const bool self = process == NtCurrentProcess();
    if (!self || processMachine == nullptr) ++world.misused;
    standin::Call call = {Function::IsWow64Process2,
                          {self ? "current process" : "another process",
                           processMachine == nullptr ? "no process machine" : "process machine",
                           nativeMachine == nullptr ? "no native machine" : "native machine"}};
    call.handle = self ? "current process" : "another process";
    const standin::Wow64Process2& answer = world.machine.wow64Process2;
    if (injected || answer.kind == standin::Wow64Process2::Fails) {
        // Undefined after a failure: the answer of WoW64, so a caller who reads it shows.
        if (processMachine != nullptr) *processMachine = standin::kMachineI386;
        if (nativeMachine != nullptr) *nativeMachine = standin::kMachineAmd64;
        standin::Record(call, "FALSE");
        return FALSE;
    }
    const USHORT machine =
        world.machine.process64 ? standin::kMachineUnknown : answer.processMachine;
    if (processMachine != nullptr) *processMachine = machine;
    if (nativeMachine != nullptr) *nativeMachine = answer.nativeMachine;
    standin::Record(call, "TRUE", standin::Hex(machine));
    return TRUE;
}

// Not in platform.h: the module reaches it only through GetProcAddress.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const HRESULT result =
        injected ? world.machine.injectedShellResult : world.machine.folderResult;
    // The shell writes at most MAX_PATH bytes, so that is what the buffer must hold.
    standin::Call call = {
        Function::SHGetFolderPathA,
        {owner ? "owner set" : "owner null", standin::Hex(static_cast<unsigned long>(folder)),
         token ? "token set" : "token null", standin::Number(flags),
         standin::Buffer(path, MAX_PATH)}};
    call.bufferSize = MAX_PATH;
    call.bufferZeroed = standin::AllZero(path, MAX_PATH);
    standin::Record(call, standin::Hex(static_cast<unsigned long>(static_cast<DWORD>(result))));
    if (world.machine.folderResult < 0) return world.machine.folderResult;
    const std::string text = world.machine.appDataFolder.substr(0, MAX_PATH - 1);
    std::memcpy(path, text.c_str(), text.size() + 1);
    return result;
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    const bool injected = standin::BeforeCall();
    std::string value;
    UINT result = static_cast<UINT>(defaultValue);
    if (!injected && section != nullptr && key != nullptr &&
        standin::IniValue(TheWorld().machine, file, section, key, &value) && !value.empty()) {
        result = standin::ProfileNumber(value);
    }
    standin::Call call = {Function::GetPrivateProfileIntA,
                          {standin::Shown(section), standin::Shown(key),
                           standin::Signed(defaultValue), standin::Shown(file)}};
    call.key = section != nullptr ? section : "";
    call.value = key != nullptr ? key : "";
    call.name = standin::Shown(file);
    standin::Record(call, standin::Number(result));
    return result;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                               DWORD size, LPCSTR file) {
    const bool injected = standin::BeforeCall();
    const std::string bufferState = standin::Buffer(buffer, size);
    const bool bufferZeroed = standin::AllZero(buffer, size);
    const std::string fallback = defaultText != nullptr ? defaultText : "";
    const standin::FileState* ini = standin::IniFile(file);
    DWORD copied = 0;
    if (section == nullptr && ini != nullptr) {
        copied = standin::ListSectionNames(standin::ParseIni(ini->bytes), buffer, size);
    } else if (section == nullptr) {
        // No file: an empty list.
        if (size != 0) buffer[0] = '\0';
        if (size > 1) buffer[1] = '\0';
    } else if (key == nullptr && ini != nullptr) {
        copied = standin::ListKeyNames(standin::ParseIni(ini->bytes), section, buffer, size);
    } else {
        std::string value;
        if (key == nullptr || !standin::IniValue(TheWorld().machine, file, section, key, &value)) {
            value = fallback;
        }
        copied = standin::CopyText(value, buffer, size);
    }
    if (injected) copied = 0;
    standin::Call call = {Function::GetPrivateProfileStringA,
                          {standin::Shown(section), standin::Shown(key),
                           defaultText != nullptr ? "\"" + fallback + "\"" : "null", bufferState,
                           standin::Shown(file)}};
    call.key = section != nullptr ? section : "";
    call.value = key != nullptr ? key : "";
    call.listsNames = section == nullptr || key == nullptr;
    call.name = standin::Shown(file);
    call.bufferSize = size;
    call.bufferZeroed = bufferZeroed;
    standin::Record(call, standin::Number(copied));
    return copied;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile) {
    const bool injected = standin::BeforeCall();
    standin::Call call = {Function::CreateFileA,
                          standin::OpenArguments(standin::Shown(path), access, sharing, security,
                                                 disposition, attributes, templateFile)};
    call.name = standin::Shown(path);
    if (path == nullptr) {
        standin::Record(call, "INVALID_HANDLE_VALUE");
        return INVALID_HANDLE_VALUE;
    }
    return standin::OpenFileNamed(call, standin::CodePageToUtf8(path), access, sharing, injected);
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile) {
    const bool injected = standin::BeforeCall();
    const std::string name =
        path == nullptr ? "null" : standin::Utf16ToUtf8(path, standin::WideLength(path));
    standin::Call call = {Function::CreateFileW,
                          standin::OpenArguments(name, access, sharing, security, disposition,
                                                 attributes, templateFile)};
    call.name = name;
    // Windows 95, 98 and Me have the function, as a stub that always fails.
    const bool stub = TheWorld().machine.windows9x;
    return standin::OpenFileNamed(call, name, access, sharing, injected || stub || path == nullptr);
}

DWORD GetVersion() {
    const bool injected = standin::BeforeCall();
    const standin::Machine& machine = TheWorld().machine;
    // The major version in the low byte, the minor in the next; the high bit set on 95, 98, Me.
    constexpr DWORD kWindows98 = 0xC0000A04;
    const DWORD version = injected || machine.windows9x
                              ? kWindows98
                              : (machine.build << 16) | (machine.minor << 8) | machine.major;
    standin::Record({Function::GetVersion, {}}, standin::Hex(version));
    return version;
}

INT MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, INT length, LPWSTR wide,
                        INT wideLength) {
    const bool injected = standin::BeforeCall();
    const std::string bytes(text, static_cast<std::size_t>(length));
    std::string utf16;
    const UINT page = codePage == CP_ACP ? TheWorld().machine.codePage : codePage;
    const bool read = standin::Convert("UTF-16LE", standin::CodePageName(page), bytes, utf16);
    const auto units = static_cast<INT>(utf16.size() / sizeof(WCHAR));
    standin::Call call = {
        Function::MultiByteToWideChar,
        {standin::Number(codePage), standin::Hex(flags), standin::CodePageToUtf8(bytes),
         standin::Signed(length), standin::Signed(wideLength)}};
    call.name = standin::CodePageToUtf8(bytes);
    call.bufferSize = static_cast<DWORD>(wideLength);
    INT result = 0;
    if (!injected && read && length > 0 && units <= wideLength) {
        std::memcpy(wide, utf16.data(), utf16.size());
        result = units;
    }
    standin::Record(call, standin::Signed(result));
    return result;
}

INT WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, INT wideLength, LPSTR text,
                        INT length, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    const bool injected = standin::BeforeCall();
    const UINT page = codePage == CP_ACP ? TheWorld().machine.codePage : codePage;
    std::string out;
    bool unspelt = false;
    // A character at a time, so one the code page lacks becomes its default character.
    for (INT i = 0; i < wideLength; ++i) {
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wideLength;
        const std::string character = standin::Utf16ToUtf8(wide + i, pair ? 2 : 1);
        if (pair) ++i;
        std::string spelt;
        if (standin::Convert(standin::CodePageName(page), "UTF-8", character, spelt)) {
            out += spelt;
        } else {
            out += defaultChar != nullptr ? defaultChar : "?";
            unspelt = true;
        }
    }
    const std::string shown = standin::Utf16ToUtf8(wide, static_cast<std::size_t>(wideLength));
    standin::Call call = {
        Function::WideCharToMultiByte,
        {standin::Number(codePage), standin::Hex(flags), shown, standin::Signed(wideLength),
         standin::Signed(length), defaultChar ? "default set" : "default null",
         usedDefaultChar ? "used asked" : "used null"}};
    call.name = shown;
    call.bufferSize = static_cast<DWORD>(length);
    INT result = 0;
    if (!injected && static_cast<INT>(out.size()) <= length) {
        std::memcpy(text, out.data(), out.size());
        result = static_cast<INT>(out.size());
        if (usedDefaultChar != nullptr) *usedDefaultChar = unspelt ? TRUE : FALSE;
    }
    standin::Record(call, standin::Signed(result));
    return result;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    standin::Call call = {Function::GetFileSize,
                          {standin::FileLabel(file), sizeHigh ? "high asked" : "high null"}};
    call.handle = standin::FileLabel(file);
    const auto open = world.openFiles.find(reinterpret_cast<std::uintptr_t>(file));
    if (open == world.openFiles.end()) {
        ++world.misused;
        standin::Record(call, standin::Number(0xFFFFFFFFu));
        return 0xFFFFFFFFu;
    }
    const standin::FileState& state = open->second.state;
    DWORD size = static_cast<DWORD>(state.bytes.size());
    if (state.reportedSize >= 0) size = static_cast<DWORD>(state.reportedSize);
    if (state.sizeQueryFails || injected) size = 0xFFFFFFFFu;
    if (sizeHigh != nullptr) *sizeHigh = 0;
    standin::Record(call, standin::Number(size));
    return size;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    const std::size_t room = standin::RoomInBlock(buffer);
    const bool zeroed = standin::AllZero(buffer, std::min<std::size_t>(room, toRead));
    standin::Call call = {
        Function::ReadFile,
        {standin::FileLabel(file),
         room == 0 ? std::string("a buffer outside the heap")
                   : std::to_string(room) + (zeroed ? " zeroed" : " dirty") + " heap bytes",
         standin::Number(toRead),
         read == nullptr ? "no counter"
         : *read == 0    ? "counter 0"
                         : "counter set",
         overlapped ? "overlapped set" : "overlapped null"}};
    call.handle = standin::FileLabel(file);
    call.bufferSize = static_cast<DWORD>(room);
    call.bufferZeroed = room != 0 && zeroed;
    const auto open = world.openFiles.find(reinterpret_cast<std::uintptr_t>(file));
    if (open == world.openFiles.end() || read == nullptr || room < toRead) {
        ++world.misused;
        standin::Record(call, "FALSE");
        return FALSE;
    }
    const standin::FileState& state = open->second.state;
    std::size_t& position = open->second.position;
    std::size_t placed = std::min<std::size_t>(toRead, state.bytes.size() - position);
    if (state.readPlaces >= 0)
        placed = std::min<std::size_t>(placed, static_cast<std::size_t>(state.readPlaces));
    bool fails = state.readReportsFailure;
    if (state.readFailsAt >= 0) {
        const auto error = static_cast<std::size_t>(state.readFailsAt);
        if (position >= error) {
            placed = 0;
            fails = true;
        } else if (position + placed > error) {
            placed = error - position;
            fails = true;
        }
    }
    std::memcpy(buffer, state.bytes.data() + position, placed);
    // An injected failure places the bytes too, but counts none read and moves on by none.
    if (injected) placed = 0;
    position += placed;
    *read = static_cast<DWORD>(placed);
    const BOOL result = fails || injected ? FALSE : TRUE;
    standin::Record(call, standin::Truth(result), std::to_string(placed));
    return result;
}

BOOL CloseHandle(HANDLE handle) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    BOOL result = FALSE;
    if (world.openFiles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) {
        ++world.misused;
    } else {
        result = injected ? FALSE : TRUE;
    }
    standin::Record(standin::HandleCall(Function::CloseHandle, standin::FileLabel(handle)),
                    standin::Truth(result));
    return result;
}

HANDLE GetProcessHeap() { return reinterpret_cast<HANDLE>(standin::kProcessHeap); }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    standin::World& world = TheWorld();
    if (heap != GetProcessHeap()) ++world.misused;
    const std::size_t number = world.allocations.size();
    world.allocations.push_back({size, flags, false, false});
    const int ordinal = static_cast<int>(number) + 1;
    if (world.machine.allocationFails && world.machine.allocationFails(ordinal, size))
        return nullptr;
    standin::Block block{number, {}};
    const unsigned char fill = (flags & HEAP_ZERO_MEMORY) != 0 ? 0 : standin::kFreshByte;
    block.storage.assign(size, fill);
    block.storage.insert(block.storage.end(), standin::kGuardSize, standin::kGuardByte);
    void* start = block.storage.data();
    world.allocations[number].granted = true;
    standin::Block& kept = world.blocks.emplace(start, std::move(block)).first->second;
    standin::ShieldGuard(kept, size, true);
    return start;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
    standin::World& world = TheWorld();
    if (heap != GetProcessHeap()) ++world.misused;
    const auto found = world.blocks.find(block);
    if (found == world.blocks.end()) {
        ++world.misused;
        return FALSE;
    }
    const std::vector<unsigned char>& storage = found->second.storage;
    const std::size_t size = world.allocations[found->second.number].size;
    standin::ShieldGuard(found->second, size, false);
    if (!std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(size), storage.end(),
                     [](unsigned char b) { return b == standin::kGuardByte; })) {
        ++world.overruns;
    }
    world.allocations[found->second.number].freed = true;
    world.blocks.erase(found);
    return TRUE;
}

LONG RegCloseKey(HKEY key) {
    const bool injected = standin::BeforeCall();
    standin::World& world = TheWorld();
    LONG result = standin::kInvalidHandle;
    if (world.openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) == 0) {
        ++world.misused;
    } else {
        result = injected ? standin::kInvalidHandle : ERROR_SUCCESS;
    }
    standin::Record(standin::HandleCall(Function::RegCloseKey, standin::KeyLabel(key)),
                    standin::Signed(result));
    return result;
}

}  // extern "C"
