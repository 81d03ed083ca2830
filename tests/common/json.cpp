#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace harness {

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool Whole(JsonValue* value) {
        SkipBlanks();
        if (!Value(value, 0)) return false;
        SkipBlanks();
        return at_ == text_.size() || Fail("text after the value");
    }

    std::string Error() const { return error_; }

private:
    bool Fail(const char* why) {
        if (error_.empty()) error_ = std::string(why) + " at byte " + std::to_string(at_);
        return false;
    }

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool Literal(const char* word) {
        for (size_t i = 0; word[i] != '\0'; ++i, ++at_) {
            if (at_ >= text_.size() || text_[at_] != word[i]) return Fail("not a JSON value");
        }
        return true;
    }

    bool Value(JsonValue* value, int depth) {
        if (depth > 64) return Fail("nested too deeply");
        if (at_ >= text_.size()) return Fail("no value");
        switch (text_[at_]) {
        case '{': return Object(value, depth);
        case '[': return Array(value, depth);
        case '"': value->kind = JsonValue::kString; return String(&value->text);
        case 't':
            value->kind = JsonValue::kBool;
            value->boolean = true;
            return Literal("true");
        case 'f': value->kind = JsonValue::kBool; return Literal("false");
        case 'n': value->kind = JsonValue::kNull; return Literal("null");
        default: return Number(value);
        }
    }

    bool Object(JsonValue* value, int depth) {
        value->kind = JsonValue::kObject;
        ++at_;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
        for (;;) {
            SkipBlanks();
            std::string name;
            if (at_ >= text_.size() || text_[at_] != '"') return Fail("no member name");
            if (!String(&name)) return false;
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != ':') return Fail("no colon after a name");
            ++at_;
            SkipBlanks();
            JsonValue member;
            if (!Value(&member, depth + 1)) return false;
            value->members.emplace_back(std::move(name), std::move(member));
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
            return Fail("no comma or closing brace in an object");
        }
    }

    bool Array(JsonValue* value, int depth) {
        value->kind = JsonValue::kArray;
        ++at_;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
        for (;;) {
            SkipBlanks();
            JsonValue item;
            if (!Value(&item, depth + 1)) return false;
            value->items.push_back(std::move(item));
            SkipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
            return Fail("no comma or closing bracket in an array");
        }
    }

    static void AppendUtf8(std::string* out, unsigned long value) {
        if (value < 0x80) {
            *out += static_cast<char>(value);
        } else if (value < 0x800) {
            *out += static_cast<char>(0xC0 | (value >> 6));
            *out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            *out += static_cast<char>(0xE0 | (value >> 12));
            *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (value >> 18));
            *out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (value & 0x3F));
        }
    }

    bool Hex4(unsigned long* value) {
        *value = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            if (at_ >= text_.size()) return Fail("a \\u escape cut short");
            const char c = text_[at_];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return Fail("not a hexadecimal digit in a \\u escape");
            *value = *value * 16 + static_cast<unsigned long>(digit);
        }
        return true;
    }

    // A string's characters: escapes decoded, the rest taken as the UTF-8 it must be.
    bool String(std::string* out) {
        ++at_;
        for (;;) {
            if (at_ >= text_.size()) return Fail("a string without its closing quote");
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') return ++at_, true;
            if (c < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                if (!Utf8Character(out)) return false;
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) return Fail("an escape cut short");
            const char e = text_[at_++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                unsigned long value = 0;
                if (!Hex4(&value)) return false;
                if (value >= 0xD800 && value <= 0xDBFF && at_ + 1 < text_.size() &&
                    text_[at_] == '\\' && text_[at_ + 1] == 'u') {
                    const size_t back = at_;
                    at_ += 2;
                    unsigned long low = 0;
                    if (!Hex4(&low)) return false;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        at_ = back;
                    }
                }
                AppendUtf8(out, value);
                break;
            }
            default: --at_; return Fail("an unknown escape");
            }
        }
    }

    // One character of UTF-8 copied, checked to be one: no overlong form, surrogate or byte
    // that begins none.
    bool Utf8Character(std::string* out) {
        const unsigned char lead = static_cast<unsigned char>(text_[at_]);
        const size_t following = lead < 0x80                    ? 0
                                 : lead >= 0xC2 && lead <= 0xDF ? 1
                                 : lead >= 0xE0 && lead <= 0xEF ? 2
                                 : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                                : 9;
        if (following == 9) return Fail("a byte that is no UTF-8 in a string");
        if (at_ + following >= text_.size()) return Fail("a UTF-8 character cut short");
        unsigned long value = following == 0 ? lead : lead & (0x3F >> following);
        for (size_t i = 1; i <= following; ++i) {
            const unsigned char next = static_cast<unsigned char>(text_[at_ + i]);
            if ((next & 0xC0) != 0x80) return Fail("a UTF-8 character cut short");
            value = value << 6 | (next & 0x3F);
        }
        static const unsigned long kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[following] || (value >= 0xD800 && value <= 0xDFFF) ||
            value > 0x10FFFF) {
            return Fail("an overlong or surrogate UTF-8 form in a string");
        }
        out->append(text_, at_, following + 1);
        at_ += following + 1;
        return true;
    }

    bool Digits() {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ != start;
    }

    bool Number(JsonValue* value) {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!Digits()) {
            return Fail("not a JSON value");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!Digits()) return Fail("no digits after a decimal point");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!Digits()) return Fail("no digits in an exponent");
        }
        value->kind = JsonValue::kNumber;
        value->number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
        return true;
    }

    const std::string& text_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& name) const {
    for (const auto& member : members) {
        if (member.first == name) return &member.second;
    }
    return nullptr;
}

std::string JsonValue::Shown() const {
    switch (kind) {
    case kNull: return "null";
    case kBool: return boolean ? "true" : "false";
    case kString: return text;
    case kArray: return "[array]";
    case kObject: return "{object}";
    case kNumber: break;
    }
    if (number == std::floor(number) && std::fabs(number) < 1e15) {
        return std::to_string(static_cast<long long>(number));
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.17g", number);
    return shown;
}

bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
    Reader reader(text);
    *value = JsonValue();
    if (reader.Whole(value)) return true;
    *error = reader.Error();
    return false;
}

}  // namespace harness
