/*
 * Rewrites paths and captured output into forms that fit a command line or one line of a report.
 */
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

}  // namespace harness
