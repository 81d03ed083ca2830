/*
 * Turns XML text into a tree in one forward pass, by recursive descent. ReadXml makes a Reader
 * over the text; Document handles what stands outside the root and hands the root to Element,
 * which calls itself for each child. All the reading methods share one position and one line
 * count, so each must be called with the position at the construct it reads, and leaves it just
 * past what it took. A broken rule throws a Fault, which ReadXml turns into the document's error.
 * The lookups at the end walk the finished tree and hand out pointers into it.
 */
#include "xml_reader.h"

#include <map>
#include <stdexcept>

namespace ostrell::wix {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

struct Fault : std::runtime_error {
    Fault(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// Bytes from 0x80 up count as name characters, so UTF-8 names pass through undecoded; the cast is
// needed because char may be signed. The colon counts too: a qualified name is read whole and
// split later by Resolve.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The prefixes in force at one element: each element starts from its parent's.
using Prefixes = std::map<std::string, std::string>;

// Keeps only a view, so the text must outlive the reader. The position is never rewound, so one
// Reader serves for one Document call.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    XmlDocument Document() {
        XmlDocument document;
        // A UTF-8 byte order mark is allowed only here, at the very start; it is not in IsSpace
        // and would otherwise count as text outside the root.
        if (Starts("\xEF\xBB\xBF")) Skip(3);
        bool haveRoot = false;
        while (true) {
            SkipSpace();
            if (AtEnd()) break;
            // The order of these tests matters: "<" begins all the other openers and "<!" begins
            // "<!--", so the longer ones must be tried first.
            if (Starts("<?")) {
                XmlInstruction instruction = Instruction();
                if (instruction.target != "xml") document.instructions.push_back(instruction);
            } else if (Starts("<!--")) {
                Comment();
            } else if (Starts("<!")) {
                throw Fault(line_, "no DOCTYPE or other declaration is read here");
            } else if (Starts("<")) {
                if (haveRoot) throw Fault(line_, "a second document element");
                // The xml prefix is bound from the start, so xml:space and the like resolve
                // without a declaration.
                document.root = Element(Prefixes{{"xml", std::string(kXmlNamespace)}});
                haveRoot = true;
            } else {
                throw Fault(line_, "text outside the document element");
            }
        }
        if (!haveRoot) throw Fault(line_, "no document element");
        return document;
    }

private:
    bool AtEnd() const { return position_ >= text_.size(); }
    bool Starts(std::string_view what) const {
        return text_.substr(position_, what.size()) == what;
    }
    // The NUL at the end matches no quote or markup, but the text may hold a real NUL, so loops
    // test AtEnd as well.
    char Peek() const { return AtEnd() ? '\0' : text_[position_]; }

    // The one place where the position moves, which keeps the line count right. Stopping at the
    // end also keeps the position within the size, as substr in Starts throws beyond it.
    void Skip(std::size_t count) {
        for (std::size_t i = 0; i < count && !AtEnd(); ++i) {
            if (text_[position_] == '\n') ++line_;
            ++position_;
        }
    }

    void SkipSpace() {
        while (!AtEnd() && IsSpace(Peek())) Skip(1);
    }

    void Expect(std::string_view what) {
        if (!Starts(what)) throw Fault(line_, "expected '" + std::string(what) + "'");
        Skip(what.size());
    }

    // Everything up to `end`, which is passed over.
    std::string Until(std::string_view end, const char* what) {
        // Nothing is skipped before the search succeeds, so an unterminated comment is reported at
        // the line where it opens, not at the end of the text.
        std::size_t found = text_.find(end, position_);
        if (found == std::string_view::npos) {
            throw Fault(line_, std::string("unterminated ") + what);
        }
        std::string taken(text_.substr(position_, found - position_));
        Skip(found - position_ + end.size());
        return taken;
    }

    std::string Name() {
        std::size_t start = position_;
        while (!AtEnd() && IsNameChar(Peek())) Skip(1);
        if (start == position_) throw Fault(line_, "expected a name");
        return std::string(text_.substr(start, position_ - start));
    }

    void Comment() {
        Expect("<!--");
        Until("-->", "comment");
    }

    XmlInstruction Instruction() {
        XmlInstruction instruction;
        instruction.line = line_;
        Expect("<?");
        instruction.target = Name();
        std::string data = Until("?>", "processing instruction");
        std::size_t first = data.find_first_not_of(" \t\r\n");
        std::size_t last = data.find_last_not_of(" \t\r\n");
        // For "<?include A.wxi ?>" the data is " A.wxi ", first is 1 and last is 5, which leaves
        // the five characters "A.wxi". Data that is all blanks has no first and becomes empty.
        instruction.data = first == std::string::npos ? "" : data.substr(first, last - first + 1);
        return instruction;
    }

    // Character data with its references replaced, up to `stop` (not passed over).
    std::string Characters(char stop) {
        // The stop is a quote for attribute values and '<' for element text. Reaching the end of
        // the text is no fault here: the caller finds it, by the missing quote or the unclosed
        // element.
        std::string out;
        while (!AtEnd() && Peek() != stop) {
            if (stop == '<' && Starts("]]>")) throw Fault(line_, "']]>' in text");
            // Reached only when the stop is a quote, since in element text '<' has already ended
            // the loop.
            if (Peek() == '<') throw Fault(line_, "'<' in an attribute value");
            if (Peek() == '&') {
                // The replacement is appended without being scanned again, so "&amp;lt;" gives the
                // text "&lt;", and "&lt;" does not end the run.
                out += Reference();
            } else {
                out += Peek();
                Skip(1);
            }
        }
        return out;
    }

    std::string Reference() {
        Expect("&");
        std::string name = Until(";", "character reference");
        if (name == "lt") return "<";
        if (name == "gt") return ">";
        if (name == "amp") return "&";
        if (name == "quot") return "\"";
        if (name == "apos") return "'";
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string digits = name.substr(hex ? 2 : 1);
            // Checked before the conversion because stoul would accept a sign or leading blanks
            // and stop quietly at the first wrong character. "&#x;" fails as empty, and "&#X41;"
            // fails because only a small x marks hexadecimal.
            if (digits.empty() ||
                digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                    std::string::npos) {
                throw Fault(line_, "bad character reference &" + name + ";");
            }
            unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
            return Utf8(code);
        }
        throw Fault(line_, "unknown entity &" + name + ";");
    }

    std::string Utf8(unsigned long code) const {
        std::string out;
        if (code == 0 || code > 0x10FFFF) throw Fault(line_, "character reference out of range");
        // The lead byte carries the top bits and each following byte six more. For &#x20AC; the
        // three-byte case gives 0xE2, 0x82, 0xAC; for &#xE9; the two-byte case gives 0xC3, 0xA9.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return out;
    }

    // Splits "prefix:local" and finds the prefix's namespace; an unprefixed element takes the
    // default namespace, an unprefixed attribute none.
    std::pair<std::string, std::string> Resolve(const std::string& qualified,
                                                const Prefixes& prefixes, bool isElement,
                                                int line) const {
        std::size_t colon = qualified.find(':');
        if (colon == std::string::npos) {
            if (!isElement) return {"", qualified};
            auto found = prefixes.find("");
            // A default namespace set back with xmlns="" is found here as an empty value, which
            // gives the same result as none declared.
            return {found == prefixes.end() ? "" : found->second, qualified};
        }
        std::string prefix = qualified.substr(0, colon);
        auto found = prefixes.find(prefix);
        if (found == prefixes.end()) throw Fault(line, "undeclared prefix '" + prefix + "'");
        return {found->second, qualified.substr(colon + 1)};
    }

    // The prefixes come by value: this element's declarations go into its own copy, which its
    // children inherit and its siblings never see.
    XmlElement Element(Prefixes prefixes) {
        XmlElement element;
        element.line = line_;
        Expect("<");
        std::string qualified = Name();
        std::vector<std::pair<std::string, std::string>> raw;
        bool empty = false;
        while (true) {
            // Noted before the blanks are skipped, since `a="1"b="2"` must be refused while "<a>"
            // and "<a/>" need no blank.
            bool spaced = !AtEnd() && IsSpace(Peek());
            SkipSpace();
            if (Starts("/>")) {
                Skip(2);
                empty = true;
                break;
            }
            if (Starts(">")) {
                Skip(1);
                break;
            }
            if (!spaced) throw Fault(line_, "expected a space before an attribute");
            std::string name = Name();
            SkipSpace();
            Expect("=");
            SkipSpace();
            char quote = Peek();
            if (quote != '"' && quote != '\'') {
                throw Fault(line_, "an attribute value needs quotes");
            }
            Skip(1);
            std::string value = Characters(quote);
            Expect(std::string(1, quote));
            for (const auto& seen : raw) {
                if (seen.first == name) throw Fault(line_, "attribute '" + name + "' given twice");
            }
            raw.emplace_back(name, value);
        }
        // Declarations are gathered before any name is resolved, because the element's own name
        // and earlier attributes may use a prefix declared later in the same tag, as in <w:a
        // xmlns:w="u">.
        for (const auto& [name, value] : raw) {
            if (name == "xmlns")
                prefixes[""] = value;
            else if (name.rfind("xmlns:", 0) == 0)
                prefixes[name.substr(6)] = value;
        }
        std::tie(element.ns, element.name) = Resolve(qualified, prefixes, true, element.line);
        for (const auto& [name, value] : raw) {
            // Declarations are used up by the prefixes and do not appear among the element's
            // attributes.
            if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
            auto [ns, local] = Resolve(name, prefixes, false, element.line);
            // The check on raw compares names as written; this one compares them resolved. With p
            // and q bound to the same URI, p:x and q:x are the same attribute.
            for (const XmlAttribute& seen : element.attributes) {
                if (seen.ns == ns && seen.name == local) {
                    throw Fault(element.line, "attribute '" + name + "' given twice");
                }
            }
            element.attributes.push_back({ns, local, value});
        }
        if (empty) return element;
        while (true) {
            // Reports the line of the opening tag, as the end of the text would say little about
            // which element was left open.
            if (AtEnd()) throw Fault(element.line, "element '" + qualified + "' is not closed");
            if (Starts("</")) {
                Skip(2);
                std::string closing = Name();
                // Compared as written, prefix included: another prefix for the same namespace does
                // not close the element.
                if (closing != qualified) {
                    throw Fault(line_, "'" + qualified + "' closed by '" + closing + "'");
                }
                SkipSpace();
                Expect(">");
                return element;
            }
            if (Starts("<!--")) {
                Comment();
            } else if (Starts("<![CDATA[")) {
                Skip(9);
                // Taken as it stands, with no references replaced. Text runs are joined across
                // children and comments, so "a<b/>c" gives "ac".
                element.text += Until("]]>", "CDATA section");
            } else if (Starts("<?")) {
                element.instructions.push_back(Instruction());
            } else if (Starts("<!")) {
                throw Fault(line_, "a declaration inside an element");
            } else if (Starts("<")) {
                element.children.push_back(Element(prefixes));
            } else {
                element.text += Characters('<');
            }
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
    int line_ = 1;
};

// Adds the element before its children, which gives document order. Only the local name counts,
// whatever the namespace.
void Collect(const XmlElement& element, std::string_view name,
             std::vector<const XmlElement*>& found) {
    if (element.name == name) found.push_back(&element);
    for (const XmlElement& child : element.children) Collect(child, name, found);
}

}  // namespace

const XmlAttribute* XmlElement::Attribute(std::string_view attributeName) const {
    for (const XmlAttribute& attribute : attributes) {
        // Prefixed attributes are passed over here; a caller who wants one must go through
        // `attributes` itself.
        if (attribute.ns.empty() && attribute.name == attributeName) return &attribute;
    }
    return nullptr;
}

// An attribute that is absent and one that is empty look the same here; Attribute tells them
// apart.
std::string XmlElement::Value(std::string_view attributeName) const {
    const XmlAttribute* attribute = Attribute(attributeName);
    return attribute ? attribute->value : std::string();
}

XmlDocument ReadXml(std::string_view text) {
    try {
        return Reader(text).Document();
    } catch (const Fault& fault) {
        // A fresh document, so nothing read before the fault is handed out: the root is blank and
        // only the error is set. Callers must look at the error before using the root.
        XmlDocument failed;
        failed.error = fault.what();
        return failed;
    }
}

// The pointers lead into the caller's tree, so they hold only while that tree lives and its child
// vectors are left unchanged.
std::vector<const XmlElement*> FindAll(const XmlElement& element, std::string_view name) {
    std::vector<const XmlElement*> found;
    Collect(element, name, found);
    return found;
}

}  // namespace ostrell::wix
