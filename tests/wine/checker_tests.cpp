// ostrell_wine_tests checker: what the checker program prints and how it exits.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wine_tests.h"

namespace wine_tests {

namespace {

// The COFF machine of a module for the other architecture than this build's, and how the
// checker names that module's processor and its own.
#ifdef _WIN64
constexpr WORD kOtherMachine = 0x014C;  // i386
constexpr char kOtherProcessorText[] = "32-bit x86, and this checker is 64-bit x86-64";
#else
constexpr WORD kOtherMachine = 0x8664;  // AMD64
constexpr char kOtherProcessorText[] = "64-bit x86-64, and this checker is 32-bit x86";
#endif

// Files that LoadLibrary refuses with error 193, each for its own reason, made from the module
// in `folder`: a text file, an empty one, the module's first 1,024 bytes (a download cut
// short), the module with the other architecture's machine in its file header, the module
// whole with its optional header's magic damaged, and the module without its last section
// (which ends the file but for a signature; Wine still loads a module that lacks less than that
// section's 512 bytes). `lastSectionGone` is what the checker says of the last: the end of the
// last section promised, what is left held.
struct NotModules {
    std::string text, empty, cutOff, otherMachine, damagedMagic, withoutLastSection;
    // The optional header's size damaged: far past the headers, and 0.
    std::string optionalHeaderPastHeaders, optionalHeaderEmpty;
    std::string lastSectionGone;
};

bool MakeNotModules(const std::string& dll, const std::string& folder, NotModules* files,
                    std::string* error) {
    std::string bytes;
    if (!ReadWholeFile(dll, &bytes) || bytes.size() < 0x200) {
        *error = "cannot read " + dll;
        return false;
    }
    const auto word = [&bytes](std::size_t at) {
        return static_cast<DWORD>(static_cast<unsigned char>(bytes[at])) |
               static_cast<DWORD>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto dword = [&word](std::size_t at) { return word(at) | word(at + 2) << 16; };
    const DWORD peOffset = dword(0x3C);
    std::string otherMachine = bytes;
    otherMachine[peOffset + 4] = static_cast<char>(kOtherMachine & 0xFF);
    otherMachine[peOffset + 5] = static_cast<char>(kOtherMachine >> 8);
    // The optional header follows the 24 bytes of "PE\0\0" and the file header, its magic
    // (0x10B, 0x20B) first; the section table follows it.
    std::string damagedMagic = bytes;
    damagedMagic[peOffset + 24] = 0x34;
    damagedMagic[peOffset + 25] = 0x12;
    std::string pastHeaders = bytes;
    pastHeaders[peOffset + 20] = static_cast<char>(0xFF);
    pastHeaders[peOffset + 21] = static_cast<char>(0xFF);
    std::string emptyOptional = bytes;
    emptyOptional[peOffset + 20] = 0;
    emptyOptional[peOffset + 21] = 0;
    const DWORD lastSection = peOffset + 24 + word(peOffset + 20) + 40 * (word(peOffset + 6) - 1);
    // A signed module holds its signature after its last section.
    const DWORD lastStart = lastSection + 40 <= bytes.size() ? dword(lastSection + 20) : 0;
    const DWORD lastEnd = lastStart + dword(lastSection + 16);
    if (lastStart == 0 || lastEnd > bytes.size()) {
        *error = dll + "'s last section does not lie in the file";
        return false;
    }
    files->lastSectionGone =
        Format("it is cut off: its headers promise %lu bytes, the file holds %lu",
               static_cast<unsigned long>(lastEnd), static_cast<unsigned long>(lastStart));
    files->text = folder + "\\text.dll";
    files->empty = folder + "\\empty.dll";
    files->cutOff = folder + "\\cut-off.dll";
    files->otherMachine = folder + "\\other-machine.dll";
    files->damagedMagic = folder + "\\damaged-magic.dll";
    files->withoutLastSection = folder + "\\without-last-section.dll";
    files->optionalHeaderPastHeaders = folder + "\\optional-header-past-headers.dll";
    files->optionalHeaderEmpty = folder + "\\optional-header-empty.dll";
    return WriteWholeFile(files->text, "This text stands where the DLL should be.\r\n", error) &&
           WriteWholeFile(files->empty, "", error) &&
           WriteWholeFile(files->cutOff, bytes.substr(0, 1024), error) &&
           WriteWholeFile(files->otherMachine, otherMachine, error) &&
           WriteWholeFile(files->damagedMagic, damagedMagic, error) &&
           WriteWholeFile(files->optionalHeaderPastHeaders, pastHeaders, error) &&
           WriteWholeFile(files->optionalHeaderEmpty, emptyOptional, error) &&
           WriteWholeFile(files->withoutLastSection, bytes.substr(0, lastStart), error);
}

}  // namespace

void RunChecker(Report& report, const std::string& dll, const std::string& checker) {
    char systemDirectory[MAX_PATH];
    GetSystemDirectoryA(systemDirectory, sizeof systemDirectory);
    const std::string systemDll = std::string(systemDirectory) + "\\version.dll";
    const std::string missing = dll + ".missing";
    const std::string folder = MakeTempFolder("ostrell-not-modules");
    NotModules notModules;
    std::string error;
    if (!MakeNotModules(dll, folder, &notModules, &error)) {
        report.Stop(error);
        return;
    }

    const struct {
        const char* name;
        const char* firefox;          // the machine's registered version, or null for none
        const std::string* argument;  // null: no argument, the DLL beside the checker
        DWORD exitCode;
        std::vector<const char*> printed;
        std::vector<const char*> notPrinted;
    } rows[] = {
        // clang-format off
        {"no Firefox: flags 0, exit 0", nullptr, &dll, 0,
         {"flags:  0x00000000", "return: 1"}, {"Browser", "SystemUnsupported"}},
        {"no argument: the DLL beside the checker", nullptr, nullptr, 0,
         {"ostrellapi.dll", "flags:  0x00000000"}, {}},
        {"machine Firefox 1.0: exit 1, names both bits", "1.0", &dll, 1,
         {"flags:  0x00000011", "BrowserRegistered", "BrowserTooOld", "return: 0"},
         {"SystemUnsupported", "ExtensionInstalled"}},
        {"machine Firefox 2.0: exit 1, names BrowserRegistered alone", "2.0", &dll, 1,
         {"flags:  0x00000001", "BrowserRegistered"}, {"BrowserTooOld"}},
        {"a DLL that doesn't exist: exit 2", nullptr, &missing, 2, {"cannot load"}, {"flags:"}},
        {"a DLL without the export: exit 3", nullptr, &systemDll, 3,
         {"no export OstrellCompatibilityCheck"}, {"flags:"}},
        // Error 193 for each: the checker names the real cause, and blames the architecture
        // only when the file is a module for another processor.
        {"a text file: exit 2, not a module at all", nullptr, &notModules.text, 2,
         {"(error 193)", "not a Windows module at all: it does not start with \"MZ\""},
         {"architecture", "x86-64", "cut off"}},
        {"an empty file: exit 2, empty", nullptr, &notModules.empty, 2,
         {"(error 193)", "it is empty (0 bytes)"}, {"architecture", "x86-64", "cut off"}},
        {"the module's first 1,024 bytes: exit 2, cut off", nullptr, &notModules.cutOff, 2,
         {"(error 193)", "it is cut off: its headers promise ", " bytes, the file holds 1024"},
         {"architecture", "x86-64", "MZ"}},
        {"a module for the other processor: exit 2, its processor named", nullptr,
         &notModules.otherMachine, 2,
         {"(error 193)", "it is a module for ", kOtherProcessorText,
          "bin\\x64\\ostrell-check.exe asks bin\\x64\\ostrellapi.dll"},
         {"cut off", "MZ"}},
        // A file of the size its headers promise is not cut off, whatever else is damaged; one a
        // section short is.
        {"the module whole, its optional header's magic damaged: exit 2, damaged", nullptr,
         &notModules.damagedMagic, 2,
         {"(error 193)", "its headers look whole, but Windows does not take it as a module"},
         {"cut off", "module for", "MZ"}},
        {"the module whole, its optional header's size 0xFFFF: exit 2, damaged", nullptr,
         &notModules.optionalHeaderPastHeaders, 2,
         {"(error 193)", "its headers look whole, but Windows does not take it as a module"},
         {"cut off", "module for", "MZ"}},
        {"the module whole, its optional header's size 0: exit 2, damaged", nullptr,
         &notModules.optionalHeaderEmpty, 2,
         {"(error 193)", "its headers look whole, but Windows does not take it as a module"},
         {"cut off", "module for", "MZ"}},
        {"the module without its last section: exit 2, cut off by that section", nullptr,
         &notModules.withoutLastSection, 2,
         {"(error 193)", notModules.lastSectionGone.c_str()}, {"architecture", "module for"}},
        // clang-format on
    };
    for (const auto& row : rows) {
        report.NextRow();
        std::string commandLine = Quote(checker);
        if (row.argument != nullptr) commandLine += " " + Quote(*row.argument);
        ProcessOutcome outcome;
        if (!RunWithMachineFirefox(report, row.name, row.firefox, commandLine, &outcome)) continue;
        const std::string printed = outcome.Printed();
        std::string why;
        if (outcome.exitCode != row.exitCode) {
            why = Format("exit %lu, expected %lu; ", outcome.exitCode, row.exitCode);
        }
        for (const char* text : row.printed) {
            if (printed.find(text) == std::string::npos) {
                why += Format("\"%s\" not printed; ", text);
            }
        }
        for (const char* text : row.notPrinted) {
            if (printed.find(text) != std::string::npos) {
                why += Format("\"%s\" printed; ", text);
            }
        }
        if (why.empty()) {
            report.Pass(row.name);
        } else {
            report.Fail(row.name, why + "it printed: " + OneLine(printed));
        }
    }
    DeleteTree(folder, &error);
}

}  // namespace wine_tests
