#include "standin_text.h"

#include <cstring>
#include <iconv.h>

#include "standin_world.h"

namespace standin {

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

std::string StoredName(const std::string& path, UINT codePage) {
    std::string wide;
    return Convert("UTF-16LE", "UTF-8", path, wide) ? path : CodePageToUtf8(path, codePage);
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

}  // namespace standin

using standin::TheWorld;

extern "C" {

INT MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, INT length, LPWSTR wide,
                        INT wideLength) {
    const bool injected = standin::BeforeCall();
    const std::string bytes(text, static_cast<std::size_t>(length));
    std::string utf16;
    const UINT page = codePage == CP_ACP ? TheWorld().machine.codePage : codePage;
    const bool read = standin::Convert("UTF-16LE", standin::CodePageName(page), bytes, utf16);
    const auto units = static_cast<INT>(utf16.size() / sizeof(WCHAR));
    standin::Call call{standin::Function::MultiByteToWideChar};
    call.codePage = codePage;
    call.flags = flags;
    call.text = standin::CodePageToUtf8(bytes);
    call.length = length;
    call.bufferSize = wideLength;
    INT result = 0;
    if (!injected && read && length > 0 && units <= wideLength) {
        std::memcpy(wide, utf16.data(), utf16.size());
        result = units;
    }
    return standin::Answer(call, result);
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
    standin::Call call{standin::Function::WideCharToMultiByte};
    call.codePage = codePage;
    call.flags = flags;
    call.text = standin::Utf16ToUtf8(wide, static_cast<std::size_t>(wideLength));
    call.length = wideLength;
    call.bufferSize = length;
    call.defaultChar = defaultChar != nullptr;
    call.usedDefaultChar = usedDefaultChar != nullptr;
    INT result = 0;
    if (!injected && static_cast<INT>(out.size()) <= length) {
        std::memcpy(text, out.data(), out.size());
        result = static_cast<INT>(out.size());
        if (usedDefaultChar != nullptr) *usedDefaultChar = unspelt ? TRUE : FALSE;
    }
    return standin::Answer(call, result);
}

}  // extern "C"
