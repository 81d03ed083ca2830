/*
 * Formats text and keeps the tally behind a test program's exit status. Pass, Fail and Stop count
 * results, while NextRow alone moves the row number they print. Finish turns the counts into
 * status 0 or 1.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "text.h"

namespace harness {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring call uses up `args`, so the writing call needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One extra byte for vsnprintf's terminator, dropped again below.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

Report::Report() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

void Report::Pass(const std::string& name) {
    ++passed_;
    std::printf("ok    [%d] %s\n", row_, name.c_str());
}

void Report::Fail(const std::string& name, const std::string& why) {
    ++failed_;
    std::printf("FAIL  [%d] %s: %s\n", row_, name.c_str(), why.c_str());
}

void Report::Judge(const std::string& name, const std::string& why) {
    if (why.empty()) {
        Pass(name);
    } else {
        Fail(name, why);
    }
}

void Report::Note(const std::string& text) { std::printf("note  %s\n", text.c_str()); }

int Report::Stop(const std::string& why) {
    ++failed_;
    std::printf("FAIL  %s\n", why.c_str());
    const int status = Finish();
    // Set after Finish, which would otherwise return without printing the counts.
    stopped_ = true;
    return status;
}

int Report::Finish() const {
    if (stopped_) return 1;
    std::printf("%d passed, %d failed\n", passed_, failed_);
    // A run in which no row passed fails too.
    return failed_ == 0 && passed_ > 0 ? 0 : 1;
}

int UsageError(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

}  // namespace harness
