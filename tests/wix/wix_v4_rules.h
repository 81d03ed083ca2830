// Reads a WiX source as the compiler of WiX v4 (and v5, v6, v7, which read these elements the
// same way) reads it: the document element and its namespace, which child each element takes,
// which attributes, which of them are required and what their values may be. Each finding is
// worded as WiX words the same refusal, with its message number.
//
// The rules cover the elements that the SDK's WiX v4 files use, with every attribute and child
// that WiX's parser takes for them; an element that WiX takes but the rules don't describe is a
// finding of its own ("not described here"), so a new element in those files asks for its rule.
// Preprocessor instructions are findings too: the files are read as they are shipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xml_reader.h"

namespace ostrell::wix {

inline constexpr std::string_view kWixV4Namespace = "http://wixtoolset.org/schemas/v4/wxs";

// Every finding, "line N: WIXnnnn: ..." in document order; none when WiX v4 would take the file.
std::vector<std::string> CheckWixV4Source(const XmlDocument& document);

}  // namespace ostrell::wix
