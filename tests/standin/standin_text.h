// Text between the stand-in machine's code page (1252 or 932), UTF-8 and UTF-16, as Windows
// converts it: the code page calls MultiByteToWideChar and WideCharToMultiByte
// (standin_text.cpp), and the conversions the file and profile calls read names with.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

namespace standin {

// Text between encodings with iconv; false when `from` holds what `to` can't take.
bool Convert(const char* to, const char* from, const std::string& text, std::string& out);
// iconv's name of the code page.
const char* CodePageName(UINT codePage);
// A text in `codePage` (or the installed machine's) as UTF-8. Where the text has bytes the code
// page doesn't define, each character is converted on its own: an undefined byte of 1252 stands
// for the character of its number, as Windows reads it; anything else unreadable becomes U+FFFD.
std::string CodePageToUtf8(const std::string& text, UINT codePage);
std::string CodePageToUtf8(const std::string& text);
// A file's name as the stand-in keeps it, in UTF-8: a name a test gave in UTF-8 as it is, one
// in bytes that are no UTF-8 read in the code page.
std::string StoredName(const std::string& path, UINT codePage);
// `units` UTF-16 code units as UTF-8; U+FFFD when they are no UTF-16.
std::string Utf16ToUtf8(const WCHAR* text, std::size_t units);
// The code units before the terminator.
std::size_t WideLength(const WCHAR* text);

}  // namespace standin
