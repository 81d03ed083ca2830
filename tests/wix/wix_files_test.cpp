// The SDK's WiX files: the WiX v4 ones read as WiX v4's compiler reads them, and the WiX 3 and
// v4 forms held to one contract, so that neither drifts from the other: the same Binary, the
// same action, scheduled alike in both sequences, and example packages with the same policy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wix_v4_rules.h"
#include "xml_reader.h"

namespace ostrell::wix {
namespace {

const std::string kSource = OSTRELL_SOURCE_DIR;
const std::string kInclude3 = "wix/OstrellCompatibility.wxi";
const std::string kFragment3 = "wix/OstrellCompatibility.wxs";
const std::string kFragment4 = "wix/v4/OstrellCompatibility.wxs";
const std::string kExample3 = "examples/wix/ostrell-example.wxs";
const std::string kExample4 = "examples/wix/v4/ostrell-example.wxs";

constexpr std::string_view kWix3Namespace = "http://schemas.microsoft.com/wix/2006/wi";
// The most that Windows 2000's Windows Installer (2.0) runs.
constexpr long kMostInstallerVersion = 200;

XmlDocument Read(const std::string& path) {
    std::ifstream file(kSource + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    XmlDocument document = ReadXml(text.str());
    if (!file) document.error = "cannot read " + path;
    return document;
}

const XmlElement* Only(const XmlElement& root, std::string_view name) {
    std::vector<const XmlElement*> found = FindAll(root, name);
    return found.size() == 1 ? found[0] : nullptr;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
}

// The properties the action sets, each unset first by a set-property action of its own.
constexpr const char* kProperties[] = {"OSTRELL_RESULT",
                                       "OSTRELL_FLAGS",
                                       "OSTRELL_BROWSER_REGISTERED",
                                       "OSTRELL_EXTENSION_INSTALLED",
                                       "OSTRELL_SYSTEM_UNSUPPORTED",
                                       "OSTRELL_BROWSER_TOO_OLD"};

// OSTRELL_BROWSER_TOO_OLD -> OstrellClearBrowserTooOld.
std::string ClearActionOf(std::string_view property) {
    std::string id = "OstrellClear";
    bool upper = true;
    for (char c : property.substr(std::string_view("OSTRELL_").size())) {
        if (c == '_') {
            upper = true;
        } else {
            id += upper ? c : static_cast<char>(c - 'A' + 'a');
            upper = false;
        }
    }
    return id;
}

const XmlElement* ById(const XmlElement& root, std::string_view name, const std::string& id) {
    for (const XmlElement* element : FindAll(root, name)) {
        if (element->Value("Id") == id) return element;
    }
    return nullptr;
}

// An element and its attributes, in their order, as one line.
std::string Describe(const XmlElement& element) {
    std::string text = element.name;
    for (const XmlAttribute& attribute : element.attributes) {
        text += " " + attribute.name + "=" + attribute.value;
    }
    return text;
}

// What a sequence holds of our action, one line per <Custom>: its action, its place and its
// condition, from the attribute (v4) or the text (WiX 3).
std::vector<std::string> Scheduling(const XmlElement& root, std::string_view sequence,
                                    const std::string& action) {
    std::vector<std::string> lines;
    for (const XmlElement* element : FindAll(root, sequence)) {
        for (const XmlElement& custom : element->children) {
            if (custom.Value("Action") != action) continue;
            lines.push_back(custom.name + " Before=" + custom.Value("Before") + " After=" +
                            custom.Value("After") + " Sequence=" + custom.Value("Sequence") +
                            " Condition=" + custom.Value("Condition") + custom.text);
        }
    }
    return lines;
}

// A component's files and registry values as text, the same in both forms.
std::string Contents(const XmlElement& component) {
    std::string contents = "Component " + component.Value("Id") + " " + component.Value("Guid");
    for (const XmlElement& child : component.children) {
        contents += "\n  " + child.name;
        for (const XmlAttribute& attribute : child.attributes) {
            contents += " " + attribute.name + "=" + attribute.value;
        }
    }
    return contents;
}

TEST(WixFiles, V4FilesReadAsWixV4Reads) {
    for (const std::string& path : {kFragment4, kExample4}) {
        SCOPED_TRACE(path);
        XmlDocument document = Read(path);
        EXPECT_EQ(Join(CheckWixV4Source(document)), "");
    }
}

TEST(WixFiles, V4FilesHoldNoWix3Form) {
    for (const std::string& path : {kFragment4, kExample4}) {
        SCOPED_TRACE(path);
        XmlDocument document = Read(path);
        ASSERT_EQ(document.error, "");
        EXPECT_EQ(document.root.ns, kWixV4Namespace);
        EXPECT_TRUE(FindAll(document.root, "Product").empty());
        EXPECT_TRUE(FindAll(document.root, "Condition").empty());
        for (std::string_view name : {"CustomAction", "Custom", "Feature", "Package"}) {
            for (const XmlElement* element : FindAll(document.root, name)) {
                SCOPED_TRACE(element->line);
                EXPECT_EQ(element->Attribute("BinaryKey"), nullptr);
                EXPECT_EQ(element->Attribute("InstallScope"), nullptr);
                EXPECT_EQ(element->text.find_first_not_of(" \t\r\n"), std::string::npos)
                    << "a condition as text: " << element->text;
            }
        }
    }
}

TEST(WixFiles, Wix3FilesStayInWix3Form) {
    XmlDocument fragment = Read(kFragment3);
    ASSERT_EQ(fragment.error, "");
    EXPECT_EQ(fragment.root.ns, kWix3Namespace);
    const XmlElement* element = Only(fragment.root, "Fragment");
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->instructions.size(), 1u);
    EXPECT_EQ(element->instructions[0].target, "include");
    EXPECT_EQ(element->instructions[0].data, "OstrellCompatibility.wxi");
    EXPECT_EQ(Read(kExample3).root.ns, kWix3Namespace);
    EXPECT_EQ(Read(kInclude3).root.name, "Include");
}

TEST(WixFiles, BothFormsHaveOneAction) {
    XmlDocument wix3 = Read(kInclude3);
    XmlDocument wix4 = Read(kFragment4);
    ASSERT_EQ(wix3.error, "");
    ASSERT_EQ(wix4.error, "");

    const XmlElement* binary3 = Only(wix3.root, "Binary");
    const XmlElement* binary4 = Only(wix4.root, "Binary");
    ASSERT_NE(binary3, nullptr);
    ASSERT_NE(binary4, nullptr);
    EXPECT_EQ(binary4->Value("Id"), binary3->Value("Id"));
    EXPECT_EQ(binary4->Value("SourceFile"), binary3->Value("SourceFile"));
    EXPECT_EQ(binary4->Value("SourceFile"), "$(var.OstrellMsiDll)");

    // The action, and before it in both sequences one set-property action a property that
    // unsets it, so that a value from msiexec's command line is never taken for the machine's
    // answer, also when the DLL could not be loaded or run; the action's result is ignored, so
    // that such a DLL does not end the installation (error 1723) but reads as "could not ask".
    const std::string id = "OstrellCompatibilityAction";
    const XmlElement* action3 = ById(wix3.root, "CustomAction", id);
    const XmlElement* action4 = ById(wix4.root, "CustomAction", id);
    ASSERT_NE(action3, nullptr);
    ASSERT_NE(action4, nullptr);
    EXPECT_EQ(action3->Value("BinaryKey"), binary3->Value("Id"));
    EXPECT_EQ(action4->Value("BinaryRef"), binary4->Value("Id"));
    for (std::string_view name : {"DllEntry", "Execute", "Return"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(action4->Value(name), action3->Value(name));
    }
    EXPECT_EQ(action4->Value("DllEntry"), "OstrellCompatibilityAction");
    EXPECT_EQ(action4->Value("Execute"), "immediate");
    EXPECT_EQ(action4->Value("Return"), "ignore");

    // After it, one that runs only when it did not (OSTRELL_RESULT unset), whose name says so in
    // msiexec's log, and whose property the cause.
    const std::string notAsked = "OstrellNotAsked_ActionDllDidNotRun";
    const XmlElement* notAsked3 = ById(wix3.root, "CustomAction", notAsked);
    const XmlElement* notAsked4 = ById(wix4.root, "CustomAction", notAsked);
    ASSERT_NE(notAsked3, nullptr);
    ASSERT_NE(notAsked4, nullptr);
    EXPECT_EQ(Describe(*notAsked4), Describe(*notAsked3));
    EXPECT_EQ(notAsked3->Value("Property"), "OstrellNotAsked");

    std::string clears3;
    std::string clears4;
    for (const XmlElement* clear : FindAll(wix3.root, "CustomAction")) {
        if (clear != action3 && clear != notAsked3) clears3 += Describe(*clear) + "\n";
    }
    for (const XmlElement* clear : FindAll(wix4.root, "CustomAction")) {
        if (clear != action4 && clear != notAsked4) clears4 += Describe(*clear) + "\n";
    }
    EXPECT_EQ(clears4, clears3);
    std::string expectedClears;
    std::string expectedScheduling;
    for (const char* property : kProperties) {
        const std::string clearId = ClearActionOf(property);
        expectedClears += "CustomAction Id=" + clearId + " Property=" + property + " Value=\n";
        expectedScheduling += "Custom Before=" + id + " After= Sequence= Condition=\n";
    }
    EXPECT_EQ(clears3, expectedClears);

    for (std::string_view sequence : {"InstallUISequence", "InstallExecuteSequence"}) {
        SCOPED_TRACE(sequence);
        std::vector<std::string> scheduled = Scheduling(wix4.root, sequence, id);
        EXPECT_EQ(Join(scheduled), Join(Scheduling(wix3.root, sequence, id)));
        EXPECT_EQ(Join(scheduled), "Custom Before=LaunchConditions After= Sequence= Condition=\n");
        EXPECT_EQ(Join(Scheduling(wix4.root, sequence, notAsked)),
                  Join(Scheduling(wix3.root, sequence, notAsked)));
        EXPECT_EQ(Join(Scheduling(wix4.root, sequence, notAsked)),
                  "Custom Before= After=" + id + " Sequence= Condition=NOT OSTRELL_RESULT\n");
        std::string clearing3;
        std::string clearing4;
        for (const char* property : kProperties) {
            clearing3 += Join(Scheduling(wix3.root, sequence, ClearActionOf(property)));
            clearing4 += Join(Scheduling(wix4.root, sequence, ClearActionOf(property)));
        }
        EXPECT_EQ(clearing3, expectedScheduling);
        EXPECT_EQ(clearing4, expectedScheduling);
    }
}

TEST(WixFiles, BothExamplesHaveOnePolicy) {
    XmlDocument wix3 = Read(kExample3);
    XmlDocument wix4 = Read(kExample4);
    ASSERT_EQ(wix3.error, "");
    ASSERT_EQ(wix4.error, "");

    const XmlElement* package = Only(wix4.root, "Package");
    ASSERT_NE(package, nullptr);
    const std::string installerVersion = package->Value("InstallerVersion");
    ASSERT_FALSE(installerVersion.empty()) << "WiX v4 would write 500, beyond Windows 2000";
    EXPECT_LE(std::stol(installerVersion), kMostInstallerVersion);

    const XmlElement* reference = Only(wix4.root, "CustomActionRef");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->Value("Id"), "OstrellCompatibilityAction");

    // The refusals: WiX 3's <Condition Message>text</Condition> is <Launch Condition Message>.
    std::vector<std::string> refusals3;
    for (const XmlElement* condition : FindAll(wix3.root, "Condition")) {
        refusals3.push_back(condition->Value("Message") + " | " + condition->text);
    }
    std::vector<std::string> refusals4;
    for (const XmlElement* launch : FindAll(wix4.root, "Launch")) {
        refusals4.push_back(launch->Value("Message") + " | " + launch->Value("Condition"));
    }
    EXPECT_EQ(refusals3.size(), 2u);
    EXPECT_EQ(Join(refusals4), Join(refusals3));

    // The extension feature left out: by ADDLOCAL=Main under a condition in WiX 3 (wixl takes
    // no condition in a feature), by a level of 0 under the same condition in v4.
    std::vector<std::string> skips =
        Scheduling(wix3.root, "InstallExecuteSequence", "OstrellSkipExtensionFeature");
    ASSERT_EQ(skips.size(), 1u);
    const std::string skipCondition = skips[0].substr(skips[0].find("Condition=") + 10);
    const XmlElement* level = Only(wix4.root, "Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Value("Value"), "0");
    EXPECT_EQ(level->Value("Condition"), skipCondition);
    const XmlElement* features4 = nullptr;
    for (const XmlElement* feature : FindAll(wix4.root, "Feature")) {
        for (const XmlElement& child : feature->children) {
            if (&child == level) features4 = feature;
        }
    }
    ASSERT_NE(features4, nullptr);
    EXPECT_EQ(features4->Value("Id"), "ExtensionFeature");

    // The same features, components, files and registry values.
    for (std::string_view name : {"Feature", "Component"}) {
        SCOPED_TRACE(name);
        std::vector<const XmlElement*> elements3 = FindAll(wix3.root, name);
        std::vector<const XmlElement*> elements4 = FindAll(wix4.root, name);
        ASSERT_EQ(elements4.size(), elements3.size());
        for (std::size_t i = 0; i < elements3.size(); ++i) {
            if (name == "Component") {
                EXPECT_EQ(Contents(*elements4[i]), Contents(*elements3[i]));
            } else {
                for (std::string_view attribute : {"Id", "Level", "Title"}) {
                    EXPECT_EQ(elements4[i]->Value(attribute), elements3[i]->Value(attribute));
                }
            }
        }
    }
    for (std::string_view name : {"Manufacturer", "Name", "Version", "Language", "UpgradeCode"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(package->Value(name), Only(wix3.root, "Product")->Value(name));
    }
}

// The pages that show how the example leaves its extension feature out quote its set-property
// action as the example writes it, so that an author who pastes the snippet beside the example
// gets one action, not two under different names.
TEST(WixFiles, PagesQuoteTheExamplesSkip) {
    std::ifstream example(kSource + "/" + kExample3, std::ios::binary);
    std::ostringstream exampleText;
    exampleText << example.rdbuf();
    ASSERT_TRUE(example.good()) << kExample3;
    int quoted = 0;
    for (const std::string page : {"README.md", "sdk/README.md.in", "docs/msi.md"}) {
        SCOPED_TRACE(page);
        std::ifstream file(kSource + "/" + page, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        ASSERT_TRUE(file.good());
        const std::string& body = text.str();
        for (std::size_t at = body.find("<CustomAction "); at != std::string::npos;
             at = body.find("<CustomAction ", at + 1)) {
            const std::size_t end = body.find("/>", at);
            ASSERT_NE(end, std::string::npos);
            const std::string snippet = body.substr(at, end + 2 - at);
            if (snippet.find("Property=\"ADDLOCAL\"") == std::string::npos) continue;
            ++quoted;
            EXPECT_NE(exampleText.str().find(snippet), std::string::npos)
                << snippet << " is not the example's action";
        }
    }
    EXPECT_GE(quoted, 2);
}

}  // namespace
}  // namespace ostrell::wix
