// The check of WiX v4 sources itself: what it refuses, each row a small source with one fault of
// the kind that an author moving from WiX 3 makes, and the finding WiX v4 gives for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wix_v4_rules.h"
#include "xml_reader.h"

namespace ostrell::wix {
namespace {

// Ends each finding with a newline and turns an empty list into "", so a test can compare a whole
// list with one string and a failure prints the findings themselves rather than a count.
std::string Join(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
}

// A fragment in the v4 namespace around `body`.
std::string Fragment(const std::string& body) {
    return "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Fragment>\n" + body +
           "\n</Fragment></Wix>";
}

// A package in the v4 namespace around `body`.
std::string Package(const std::string& body, const std::string& installerVersion = "200") {
    // Name, Manufacturer and Version are filled in because the rules require them; without them
    // each row built here would gain WIX0010 findings beside the one it is about. The
    // InstallerVersion can be replaced so that a row can put a bad number, such as "2.0", in an
    // otherwise good package.
    return "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">\n<Package Name=\"N\" "
           "Manufacturer=\"M\" Version=\"1.0.0\" InstallerVersion=\"" +
           installerVersion + "\">\n" + body + "\n</Package></Wix>";
}

// Meets both one-of groups of <CustomAction>: BinaryRef says where the code is and DllEntry says
// what to run. Taking either away gives WIX0044, and adding a second member of a group gives
// WIX0035.
const std::string kAction =
    "<CustomAction Id=\"A\" BinaryRef=\"B\" DllEntry=\"E\" Execute=\"immediate\" "
    "Return=\"check\" />";

// The counterpart of the refusals below: these sources must give no finding, so a rule that is too
// strict shows up here, with the finding's text in the failure message.
TEST(WixV4Check, TakesWhatWixV4Takes) {
    // The second source binds the v4 namespace to a prefix instead of making it the default. It
    // has to pass like the first, because the check compares namespaces and local names, not the
    // prefix that was written.
    const char* sources[] = {
        "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Fragment /></Wix>",
        "<wix:Wix xmlns:wix=\"http://wixtoolset.org/schemas/v4/wxs\"><wix:Fragment>"
        "<wix:CustomActionRef Id=\"A\"/></wix:Fragment></wix:Wix>",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        EXPECT_EQ(Join(CheckWixV4Source(ReadXml(source))), "");
    }
    // Goes three levels down, from the fragment through a sequence to <Custom>. SourceFile may
    // hold $(var.OstrellMsiDll) because its rule is plain text; nothing expands the variable.
    std::string fragment =
        Fragment("<Binary Id=\"B\" SourceFile=\"$(var.OstrellMsiDll)\" />" + kAction +
                 "<InstallUISequence><Custom Action=\"A\" Before=\"LaunchConditions\" "
                 "Condition=\"NOT Installed\" /></InstallUISequence>");
    EXPECT_EQ(Join(CheckWixV4Source(ReadXml(fragment))), "");
    // The v4 homes of WiX 3's conditions: <Launch> directly in the package for a refusal, <Level>
    // inside the feature for leaving it out.
    std::string package = Package(
        "<Launch Condition=\"NOT X\" Message=\"m\" />"
        "<Feature Id=\"F\" Level=\"1\"><Level Value=\"0\" Condition=\"X\" /></Feature>");
    EXPECT_EQ(Join(CheckWixV4Source(ReadXml(package))), "");
}

// One row of the table below. The fault names the row in a failure's trace, and the source is a
// std::string because many rows build theirs with Fragment() or Package().
struct Refusal {
    const char* fault;
    std::string source;
    // A part is enough, so a row can stop before a long tail, such as the list of directories that
    // follows "is not one of the legal options".
    const char* finding;    // a part of the first finding
    // Stands last and defaults to 1, so a row leaves it out unless its fault is reported twice.
    std::size_t count = 1;  // how many findings there are
};

// Each row must give exactly its count of findings, so a fault that sets off an additional message
// fails as surely as one that goes unseen. Only the first finding's text is compared, which also
// pins the order in which the checker reports.
TEST(WixV4Check, RefusesWhatWixV4Refuses) {
    // The BinaryKey row shows why a count is needed: the unknown attribute gives WIX0004 while the
    // attributes are read, then the one-of group finds neither BinaryRef nor another source and
    // gives WIX0044, hence 2. A refused child gives one finding however much it holds, since the
    // checker does not go into it: <Condition Level="0">X</Condition> inside <Feature> yields
    // WIX0005 and nothing about its attribute or text.
    const Refusal refusals[] = {
        {"a WiX 3 root",
         "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\"><Fragment /></Wix>",
         "line 1: WIX0199: The Wix element has an incorrect namespace of "
         "'http://schemas.microsoft.com/wix/2006/wi'. Please make the Wix element look like the "
         "following: <Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">."},
        {"a root in no namespace", "<Wix><Fragment /></Wix>",
         "WIX0199: The Wix element has no namespace."},
        {"an include as the document", "<Include><Binary Id=\"B\" SourceFile=\"b\"/></Include>",
         "WIX0048: The document element name 'Include' is invalid."},
        {"a WiX 3 <Product>",
         "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Product Name=\"N\"/></Wix>",
         "WIX0005: The Wix element contains an unexpected child element 'Product'."},
        {"a WiX 3 <Condition> in the package", Package("<Condition Message=\"m\">X</Condition>"),
         "WIX0005: The Package element contains an unexpected child element 'Condition'."},
        {"an element of an include in no namespace",
         "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Fragment>"
         "<Binary xmlns=\"\" Id=\"B\" SourceFile=\"b\"/></Fragment></Wix>",
         "WIX0200: The Fragment element contains an unhandled extension element 'Binary'. Please "
         "ensure that the extension for elements in the '' namespace has been provided."},
        {"BinaryKey", Fragment("<CustomAction Id=\"A\" BinaryKey=\"B\" DllEntry=\"E\" />"),
         "WIX0004: The CustomAction element contains an unexpected attribute 'BinaryKey'.",
         2},  // and WIX0044: no BinaryRef
        {"a condition as <Custom>'s text",
         Fragment("<InstallUISequence><Custom Action=\"A\" After=\"LaunchConditions\">X AND NOT "
                  "Installed</Custom></InstallUISequence>"),
         "WIX0400: The Custom element contains illegal inner text: 'X AND NOT Installed'."},
        {"a condition as <Feature>'s text, WiX 3's <Condition Level>",
         Package("<Feature Id=\"F\"><Condition Level=\"0\">X</Condition></Feature>"),
         "WIX0005: The Feature element contains an unexpected child element 'Condition'."},
        {"InstallScope for Scope",
         "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Package Name=\"N\" "
         "Manufacturer=\"M\" Version=\"1.0.0\" InstallScope=\"perMachine\" /></Wix>",
         "WIX0004: The Package element contains an unexpected attribute 'InstallScope'."},
        {"a package without its name",
         "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Package Manufacturer=\"M\" "
         "Version=\"1.0.0\" /></Wix>",
         "WIX0010: The Package/@Name attribute was not found; it is required."},
        {"WiX 3's Id=\"*\" on the package",
         "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Package Id=\"*\" Name=\"N\" "
         "Manufacturer=\"M\" Version=\"1.0.0\" /></Wix>",
         "WIX0004: The Package element contains an unexpected attribute 'Id'."},
        {"an Execute that is no option",
         Fragment("<CustomAction Id=\"A\" BinaryRef=\"B\" DllEntry=\"E\" Execute=\"immedate\"/>"),
         "WIX0021: The CustomAction/@Execute attribute's value, 'immedate', is not one of the "
         "legal options: 'commit,deferred,firstSequence,immediate,oncePerProcess,rollback,"
         "secondSequence'."},
        {"an action without its entry", Fragment("<CustomAction Id=\"A\" BinaryRef=\"B\" />"),
         "WIX0044: The CustomAction element's DllEntry, Error, ExeCommand, JScriptCall, Script, "
         "Value, VBScriptCall attribute was not found; one of these is required."},
        {"an action without its Binary", Fragment("<CustomAction Id=\"A\" DllEntry=\"E\" />"),
         "WIX0044: The CustomAction element's BinaryRef, Directory, FileRef, Property, Script "
         "attribute was not found"},
        {"an action scheduled both before and after",
         Fragment("<InstallExecuteSequence><Custom Action=\"A\" Before=\"X\" After=\"Y\"/>"
                  "</InstallExecuteSequence>"),
         "WIX0035: The Custom/@After attribute cannot be specified when attribute Before is "
         "present."},
        {"an action not scheduled",
         Fragment("<InstallUISequence><Custom Action=\"A\"/></InstallUISequence>"),
         "WIX0072: A Custom element must have a Before attribute, After attribute, or a "
         "Sequence attribute."},
        {"a launch condition without its message", Package("<Launch Condition=\"X\" />"),
         "WIX0010: The Launch/@Message attribute was not found; it is required."},
        {"a level without its condition",
         Package("<Feature Id=\"F\"><Level Value=\"0\" /></Feature>"),
         "WIX0010: The Level/@Condition attribute was not found; it is required."},
        {"an InstallerVersion that is not a number", Package("", "2.0"),
         "WIX0008: The Package/@InstallerVersion attribute's value, '2.0', is not a legal "
         "integer value."},
        {"a yes/no that is neither", Fragment("<Media Id=\"1\" EmbedCab=\"true\" />"),
         "WIX0015: The Media/@EmbedCab attribute's value, 'true', is not a legal yes/no value."},
        {"a Guid that is none",
         Package("<StandardDirectory Id=\"ProgramFilesFolder\"><Component Id=\"C\" "
                 "Guid=\"2d8b6f0e-5a3c-4e19-b7d4\"/></StandardDirectory>"),
         "WIX0009: The Component/@Guid attribute's value, '2d8b6f0e-5a3c-4e19-b7d4', is not a "
         "legal guid value."},
        {"an identifier with a dash", Fragment("<CustomActionRef Id=\"Ostrell-Check\" />"),
         "WIX0014: The CustomActionRef/@Id attribute's value, 'Ostrell-Check', is not a legal "
         "identifier."},
        {"WiX 3's TARGETDIR layout under StandardDirectory",
         Package("<StandardDirectory Id=\"SourceDir\" />"),
         "WIX0021: The StandardDirectory/@Id attribute's value, 'SourceDir', is not one of the "
         "legal options"},
        {"an element that the rules do not describe", Fragment("<Property Id=\"P\" />"),
         "<Property> in <Fragment> is taken by WiX v4 but not described here"},
        {"a preprocessor include", Fragment("<?include OstrellCompatibility.wxi ?>"),
         "line 2: <?include OstrellCompatibility.wxi?> is for WiX's preprocessor"},
        {"text that is no XML",
         "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\"><Fragment>"
         "</Wix>",
         "not well-formed XML, line 1: 'Fragment' closed by 'Wix'"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.fault);
        std::vector<std::string> findings = CheckWixV4Source(ReadXml(refusal.source));
        // Has to be an ASSERT: findings[0] is read next and would not exist in an empty list. A
        // wrong count therefore ends the test at this row, while a wrong text below lets the later
        // rows run.
        ASSERT_EQ(findings.size(), refusal.count) << Join(findings);
        EXPECT_NE(findings[0].find(refusal.finding), std::string::npos)
            << "found: " << findings[0] << "\nexpected a part: " << refusal.finding;
    }
}

// The checker relies on the reader for namespaces, line numbers and decoded values, so these are
// tested here on their own, without any WiX rule.
TEST(WixV4Check, ReadsXmlAsXmlIs) {
    XmlDocument document = ReadXml(
        "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<a:Wix xmlns:a=\"urn:a\" xmlns=\"urn:d\">\n"
        "  <Launch Condition=\"X = &quot;1&quot; AND Y &lt; 2\" Message='it&apos;s &#65;&#x42;'/>\n"
        "  <b xmlns=\"\"><![CDATA[<text>]]></b>\n</a:Wix>");
    ASSERT_EQ(document.error, "");
    EXPECT_EQ(document.root.ns, "urn:a");
    EXPECT_EQ(document.root.name, "Wix");
    // Two, although the root also holds line breaks and indentation: white space between elements
    // makes no child.
    ASSERT_EQ(document.root.children.size(), 2u);
    const XmlElement& launch = document.root.children[0];
    EXPECT_EQ(launch.ns, "urn:d");
    EXPECT_EQ(launch.line, 4);
    // The entities are decoded before a rule sees the value, so a condition is compared as Windows
    // Installer would read it, with real quotes and a real "<".
    EXPECT_EQ(launch.Value("Condition"), "X = \"1\" AND Y < 2");
    // Covers a value in single quotes and both kinds of character reference: &#65; is decimal for
    // A, &#x42; hexadecimal for B.
    EXPECT_EQ(launch.Value("Message"), "it's AB");
    // An empty xmlns takes the element out of the default namespace urn:d. The checker depends on
    // this to refuse a child in no namespace with WIX0200.
    EXPECT_EQ(document.root.children[1].ns, "");
    // Inside CDATA the angle brackets are plain characters, so <text> arrives as the element's
    // text and not as a child.
    EXPECT_EQ(document.root.children[1].text, "<text>");

    // In turn: crossed tags, a repeated attribute, an unquoted value, an undeclared entity, an
    // undeclared prefix, a second root, a missing end tag, a DOCTYPE and a bare "<" in a value.
    // The DOCTYPE is the exception among them: XML allows it, but this reader refuses it.
    const char* faults[] = {
        "<a><b></a></b>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=1/>",
        "<a>&nbsp;</a>",
        "<p:a/>",
        "<a/><b/>",
        "<a>",
        "<!DOCTYPE a><a/>",
        "<a x=\"<\"/>",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        // Asks only for some error, so the reader's wording can change without touching this
        // table.
        EXPECT_NE(ReadXml(fault).error, "");
    }
}

}  // namespace
}  // namespace ostrell::wix
