// A small reader of JSON text (RFC 8259), for the tests of what programs print as JSON lines:
// the whole text must be one value, strings come back in UTF-8, numbers as doubles.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harness {

struct JsonValue {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string's characters, in UTF-8
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in their order

    // The member `name` of an object; null when there is none or this is no object.
    const JsonValue* Find(const std::string& name) const;
    // The value as a row compares it: a string's text, a number in decimal ("1234", "0.5"),
    // "true", "false", "null", or "[array]" and "{object}".
    std::string Shown() const;
};

// `text` read as one JSON value into `value`; false, with where and why in `error`, when it is
// not exactly one (blanks around it allowed).
bool ParseJson(const std::string& text, JsonValue* value, std::string* error);

}  // namespace harness
