// A small reader of the XML that WiX sources are written in: elements, attributes, text,
// comments, CDATA and processing instructions, with namespaces resolved. It takes no DOCTYPE
// (WiX sources have none) and stops at the first fault with its line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrell::wix {

struct XmlAttribute {
    std::string ns;  // the namespace URI; empty for an unprefixed attribute
    std::string name;
    std::string value;
};

// A processing instruction such as <?include OstrellCompatibility.wxi ?>.
struct XmlInstruction {
    std::string target;
    std::string data;
    int line = 0;
};

struct XmlElement {
    std::string ns;  // the namespace URI; empty when the element is in no namespace
    std::string name;
    int line = 0;
    std::vector<XmlAttribute> attributes;
    std::vector<XmlElement> children;
    std::string text;  // the element's own character data, its children's left out
    std::vector<XmlInstruction> instructions;

    // The attribute in no namespace of that name, or null.
    const XmlAttribute* Attribute(std::string_view attributeName) const;
    // Its value, or the empty text when there is none.
    std::string Value(std::string_view attributeName) const;
};

struct XmlDocument {
    XmlElement root;
    std::vector<XmlInstruction> instructions;  // those outside the root, the declaration left out
    std::string error;                         // "line N: ..." when the text is not well formed
};

XmlDocument ReadXml(std::string_view text);

// The elements of that local name anywhere below and including `element`, in document order.
std::vector<const XmlElement*> FindAll(const XmlElement& element, std::string_view name);

}  // namespace ostrell::wix
