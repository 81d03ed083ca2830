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

}  // namespace harness
