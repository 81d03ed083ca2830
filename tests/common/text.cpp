#include "text.h"

#include <cstring>

#include "report.h"

namespace harness {

std::string ToWindowsPath(const char* path) {
    std::string result = path;
    // Only a leading slash marks a Unix path; other arguments, such as a number, pass through
    // unchanged.
    if (!result.empty() && result[0] == '/') {
        result.insert(0, "Z:");
        for (char& c : result) {
            if (c == '/') c = '\\';
        }
    }
    return result;
}

std::string Quote(const std::string& argument) { return "\"" + argument + "\""; }

std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += " | ";
        } else if (c != '\r') {
            // Carriage returns are dropped, so "\r\n" gives one separator.
            line += c;
        }
    }
    return line;
}

std::string Visible(std::string text) {
    constexpr size_t kMost = 600;
    // Measured before escaping, so the result can exceed 600 characters; "..." after the quote
    // marks a cut.
    const bool cut = text.size() > kMost;
    if (cut) text.resize(kMost);
    std::string result;
    for (char c : text) {
        if (c == '\r') {
            result += "\\r";
        } else if (c == '\n') {
            result += "\\n";
        } else {
            result += c;
        }
    }
    return "\"" + result + (cut ? "\"..." : "\"");
}

std::string ResultText(LONG result) { return Format("error %ld", result); }

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::string InCodePage(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    BOOL unspelt = FALSE;
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), size,
                                           nullptr, 0, nullptr, &unspelt);
    if (length <= 0 || unspelt) return {};
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), size, &bytes[0], length,
                        nullptr, nullptr);
    return bytes;
}

}  // namespace harness
