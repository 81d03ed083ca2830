/*
 * The checker's text helpers: the few a program without the C library needs, and its output,
 * written with WriteFile to the standard handles. Shared by the answer (ostrell-check.c) and the
 * trail of --explain (trail_print.c).
 */
#pragma once

#include <windows.h>

#include "ostrellapi.h"

DWORD TextLength(const char* text);
int TextEquals(const char* a, const char* b);
/* The same but for the case of ASCII letters. */
int TextEqualsFolded(const char* a, const char* b);
void CopyBytes(char* to, const char* from, DWORD count);

/* `count` bytes to one of the two standard handles; a handle that isn't there takes nothing. */
void WriteBytes(DWORD which, const char* bytes, DWORD count);
void Print(const char* text);
void PrintError(const char* text);

/* `value` in decimal, written into the end of `text`; the digits' start is returned. */
const char* DecimalText(char text[12], DWORD value, int negative);
void PrintNumber(DWORD value);
void PrintResult(int result);
/* `value` as `digits` upper-case hexadecimal digits and a terminator. */
void HexDigits(char* out, DWORD value, int digits);
void PrintHexWord(DWORD value);

/* The flag word's bits and their names, in the order the answer names them. */
typedef struct {
    CompatibilityFlags bit;
    const char* name;
} FlagName;
extern const FlagName kFlagNames[];
extern const DWORD kFlagNameCount;

/* The answer's last two lines: "flags:  0x... Names" and "return: N (why)". */
void PrintFlagsAndReturn(CompatibilityFlags flags, int result);
/* The flag names as the elements of a JSON array, without the brackets. */
void PrintJsonFlagNames(CompatibilityFlags flags);
