// The report a Windows test program prints: a line a row, notes, the count at the end.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

std::string Format(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));

class Report {
public:
    // Standard output becomes unbuffered, so the report's lines stay in order with a child's
    // when either of them crashes.
    Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Every row starts here; Pass and Fail print the number of the row last started.
    void NextRow() { ++row_; }
    int Row() const { return row_; }
    int Passed() const { return passed_; }
    int Failed() const { return failed_; }

    void Pass(const std::string& name);
    void Fail(const std::string& name, const std::string& why);
    // Passes the row when `why` is empty, else fails it with `why`.
    void Judge(const std::string& name, const std::string& why);
    void Note(const std::string& text);

    // For a run that cannot go on with its rows: a failure without a row number, then Finish.
    // Finish after Stop prints nothing more.
    int Stop(const std::string& why);
    // Prints "N passed, M failed" and returns the exit status.
    int Finish() const;

private:
    int passed_ = 0;
    int failed_ = 0;
    int row_ = 0;
    bool stopped_ = false;
};

// Prints `usage` on standard error and returns the exit status of a usage error.
int UsageError(const char* usage);

}  // namespace harness
