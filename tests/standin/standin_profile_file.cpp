#include "standin_profile_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "standin_text.h"
#include "standin_world.h"

namespace standin {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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

}  // namespace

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

namespace {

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

}  // namespace standin

using standin::TheWorld;

extern "C" {

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    const bool injected = standin::BeforeCall();
    std::string value;
    UINT result = static_cast<UINT>(defaultValue);
    if (!injected && section != nullptr && key != nullptr &&
        standin::IniValue(TheWorld().machine, file, section, key, &value) && !value.empty()) {
        result = standin::ProfileNumber(value);
    }
    standin::Call call{standin::Function::GetPrivateProfileIntA};
    call.section = standin::Shown(section);
    call.key = standin::Shown(key);
    call.defaultValue = defaultValue;
    call.path = standin::Shown(file);
    return standin::Answer(call, result);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                               DWORD size, LPCSTR file) {
    const bool injected = standin::BeforeCall();
    standin::Call call{standin::Function::GetPrivateProfileStringA};
    call.section = standin::Shown(section);
    call.key = standin::Shown(key);
    call.defaultText = standin::Shown(defaultText);
    call.bufferSize = size;
    call.bufferZeroed = standin::AllZero(buffer, size);
    call.path = standin::Shown(file);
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
    return standin::Answer(call, copied);
}
}  // extern "C"
