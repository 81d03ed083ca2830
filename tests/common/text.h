// Paths, command lines and texts as the test programs show them.
#pragma once

#include <windows.h>

#include <string>

namespace harness {

// "/work/x/y.dll" -> "Z:\work\x\y.dll": Wine maps the host's root to drive Z:.
std::string ToWindowsPath(const char* path);

std::string Quote(const std::string& argument);

// Several lines as "a | b | c", for one line of the report.
std::string OneLine(const std::string& text);

// Quoted, with line ends shown; a crash report from Wine is cut to its first lines.
std::string Visible(std::string text);

std::string ResultText(LONG result);

// `text` read in code page `codePage` (CP_UTF8, CP_ACP, 1252) as UTF-16; empty when it holds a
// byte sequence that code page has no character for.
std::wstring Widen(const std::string& text, UINT codePage);

// UTF-16 as UTF-8, for the report.
std::string Utf8(const std::wstring& text);

// UTF-16 in the ANSI code page `codePage` (CP_ACP, 1252, 932); empty when that code page can't
// spell one of its characters.
std::string InCodePage(const std::wstring& text, UINT codePage);

}  // namespace harness
