#include "checker_text.h"

DWORD TextLength(const char* text) {
    DWORD length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

int TextEquals(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

static char Folded(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

int TextEqualsFolded(const char* a, const char* b) {
    while (*a != '\0' && Folded(*a) == Folded(*b)) ++a, ++b;
    return Folded(*a) == Folded(*b);
}

void CopyBytes(char* to, const char* from, DWORD count) {
    while (count-- != 0) *to++ = *from++;
}

void WriteBytes(DWORD which, const char* bytes, DWORD count) {
    HANDLE handle = GetStdHandle(which);
    DWORD written = 0;
    if (handle != NULL && handle != INVALID_HANDLE_VALUE && count != 0) {
        WriteFile(handle, bytes, count, &written, NULL);
    }
}

void Print(const char* text) { WriteBytes(STD_OUTPUT_HANDLE, text, TextLength(text)); }
void PrintError(const char* text) { WriteBytes(STD_ERROR_HANDLE, text, TextLength(text)); }

const char* DecimalText(char text[12], DWORD value, int negative) {
    char* at = text + 11;
    *at = '\0';
    do {
        *--at = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) *--at = '-';
    return at;
}

void PrintNumber(DWORD value) {
    char text[12];
    Print(DecimalText(text, value, 0));
}

void PrintResult(int result) {
    char text[12];
    Print(DecimalText(text, (DWORD)(result < 0 ? -result : result), result < 0));
}

void HexDigits(char* out, DWORD value, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHex[value & 0xF];
        value >>= 4;
    }
    out[digits] = '\0';
}

void PrintHexWord(DWORD value) {
    char text[11] = "0x";
    HexDigits(text + 2, value, 8);
    Print(text);
}

const FlagName kFlagNames[] = {
    {BrowserRegistered, "BrowserRegistered"},
    {ExtensionInstalled, "ExtensionInstalled"},
    {SystemUnsupported, "SystemUnsupported"},
    {BrowserTooOld, "BrowserTooOld"},
};
const DWORD kFlagNameCount = sizeof kFlagNames / sizeof kFlagNames[0];

void PrintFlagsAndReturn(CompatibilityFlags flags, int result) {
    Print("flags:  ");
    PrintHexWord(flags);
    if (flags == 0) Print(" (none)");
    for (DWORD i = 0; i < kFlagNameCount; ++i) {
        if (flags & kFlagNames[i].bit) {
            Print(" ");
            Print(kFlagNames[i].name);
        }
    }
    Print("\nreturn: ");
    PrintResult(result);
    if (result == 1) {
        Print(" (Windows is supported and no Firefox is registered)\n");
    } else {
        int unsupported = (flags & SystemUnsupported) != 0;
        int registered = (flags & BrowserRegistered) != 0;
        Print(" (");
        if (unsupported) Print("this Windows is not supported");
        if (unsupported && registered) Print("; ");
        if (registered) Print("a Firefox is registered");
        Print(")\n");
    }
}

void PrintJsonFlagNames(CompatibilityFlags flags) {
    const char* separator = "";
    for (DWORD i = 0; i < kFlagNameCount; ++i) {
        if (flags & kFlagNames[i].bit) {
            Print(separator);
            Print("\"");
            Print(kFlagNames[i].name);
            Print("\"");
            separator = ",";
        }
    }
}
