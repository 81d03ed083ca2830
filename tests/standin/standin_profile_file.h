// Initialisation files as GetPrivateProfileIntA and GetPrivateProfileStringA read them
// (standin_profile_file.cpp), matching Wine 8.0: names without regard to case, blanks around
// names and values dropped, one pair of quotes around a value removed, the file read in the
// machine's code page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace standin {

// An initialisation file as the profile calls read it: its sections in the order of the file,
// each with its keys in order. Lines before the first section, and after a "[" line without its
// "]", belong to no section that can be named (`named` is false).
struct IniSection {
    bool named = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // name, value
};
std::vector<IniSection> ParseIni(const std::string& bytes);

}  // namespace standin
