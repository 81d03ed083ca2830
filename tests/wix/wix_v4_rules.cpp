/*
 * Checks a parsed WiX source against a table of what each described element takes and returns the
 * findings as text, in the order the walk meets them. CheckWixV4Source gives the document to a
 * fresh Checker, which settles well-formedness and the root before it goes down recursively:
 * attributes first, then text, then the children, each with its own rule from the table. A refused
 * child is skipped with its subtree, while its siblings are still checked. The knowledge of WiX
 * sits in Rules(), so describing another element or attribute normally means changing the table
 * and not Checker.
 */
#include "wix_v4_rules.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace ostrell::wix {

namespace {

// Selects the test that Checker::Value applies to an attribute's value. A new kind needs a case
// there too; without one its values would pass unchecked.
enum class Kind { Text, Identifier, YesNo, Integer, Guid, GuidOrStar, Version, OneOf };

// One attribute of one element. The names are views, so they must point at text that lives as long
// as the table does; string literals do.
struct AttributeRule {
    std::string_view name;
    // Text takes any value, which suits conditions, paths and messages, and also values that hold
    // a $(var...) reference.
    Kind kind = Kind::Text;
    // Read for Kind::OneOf alone. WIX0021 prints the values in the order given here, and a test
    // expects Execute's list from "commit" to "secondSequence", so reordering a list changes the
    // message.
    std::vector<std::string_view> legal = {};  // OneOf: the values WiX takes
    // Both ends belong to the range. Left at their defaults they would admit nothing but 0, which
    // is why Integer() below asks for both.
    long long minimum = 0;                     // Integer: the range WiX takes
    long long maximum = 0;
};

// Attributes of which exactly one must be given; `missing` is WiX's message when none is (the
// generic "one of these is required" when empty).
struct OneOfRule {
    // The order matters in WIX0035: when two are given, the later one in this list is named as the
    // one that cannot be specified. With Before and After both present, the message complains of
    // After.
    std::vector<std::string_view> names;
    std::string_view missing = {};
};

// What one element takes. The same rule serves wherever the element appears; which parents may
// hold it is decided by the parents' child lists.
struct ElementRule {
    std::string_view name;
    // An attribute that is not here gives WIX0004. The names in `required` and `oneOf` therefore
    // have to be listed here as well, or no source could satisfy the rule: leaving the attribute
    // out and giving it would both be findings.
    std::vector<AttributeRule> attributes = {};
    // Attributes that must be there whatever else is given, each missing one with a WIX0010 of its
    // own.
    std::vector<std::string_view> required = {};
    std::vector<OneOfRule> oneOf = {};
    // A name may stand here without having a rule of its own. Such a child is reported as not
    // described, which differs from a child that WiX refuses: <Property> in a fragment gets the
    // former, <Product> in <Wix> gets WIX0005.
    std::vector<std::string_view> children = {};  // every child WiX's parser takes here
    // Lets a child past the list of names. It still needs a rule to be checked further, so a
    // sequence's <Custom> is read in full, while an <InstallFiles> beside it would be reported as
    // not described.
    bool anyChild = false;                        // a sequence: every element names an action
};

// The upper end for Language, Level, Sequence, DiskId and the Id of <Media>. The lower end
// differs, so each rule gives its own: a Level may be 0, which switches a feature off, but a
// Sequence starts at 1.
constexpr long long kShortMax = 32767;
// Held as long long, like the numbers it is compared with, so that the comparison mixes no types.
constexpr long long kIntMax = INT_MAX;

// This helper and those after it keep the table readable: a row says Id("Action") instead of
// spelling out the kind. Kinds without a helper, Guid, GuidOrStar and Version, are written in
// braces.
AttributeRule YesNo(std::string_view name) { return {name, Kind::YesNo}; }
AttributeRule Id(std::string_view name) { return {name, Kind::Identifier}; }
AttributeRule Text(std::string_view name) { return {name, Kind::Text}; }
// The empty braces fill `legal`, which comes before the range in AttributeRule. Were the order of
// its fields changed, this line would have to follow.
AttributeRule Integer(std::string_view name, long long minimum, long long maximum) {
    return {name, Kind::Integer, {}, minimum, maximum};
}
// Takes the list by value and moves it into the rule. A row can pass a literal list or one of the
// shared lists below, which is copied and stays whole for the next row.
AttributeRule OneOf(std::string_view name, std::vector<std::string_view> legal) {
    return {name, Kind::OneOf, std::move(legal)};
}

// Shared by <CustomAction> and <Component>.
const std::vector<std::string_view> kBitness = {"always32", "always64", "default"};
// For the Compressed attributes of <Package> and <File>, which know "default" beside yes and no.
// Kind::YesNo would refuse that third value.
const std::vector<std::string_view> kYesNoDefault = {"default", "no", "yes"};

// The directories that <StandardDirectory Id> names.
const std::vector<std::string_view> kStandardDirectories = {"AdminToolsFolder",
                                                            "AppDataFolder",
                                                            "CommonAppDataFolder",
                                                            "CommonFiles6432Folder",
                                                            "CommonFiles64Folder",
                                                            "CommonFilesFolder",
                                                            "DesktopFolder",
                                                            "FavoritesFolder",
                                                            "FontsFolder",
                                                            "LocalAppDataFolder",
                                                            "MyPicturesFolder",
                                                            "NetHoodFolder",
                                                            "PersonalFolder",
                                                            "PrintHoodFolder",
                                                            "ProgramFiles6432Folder",
                                                            "ProgramFiles64Folder",
                                                            "ProgramFilesFolder",
                                                            "ProgramMenuFolder",
                                                            "RecentFolder",
                                                            "SendToFolder",
                                                            "StartMenuFolder",
                                                            "StartupFolder",
                                                            "System16Folder",
                                                            "System6432Folder",
                                                            "System64Folder",
                                                            "SystemFolder",
                                                            "TARGETDIR",
                                                            "TempFolder",
                                                            "TemplateFolder",
                                                            "WindowsFolder"};

// The children that <Fragment> and <Package> take, each in its parser's order.
const std::vector<std::string_view> kFragmentChildren = {"AdminExecuteSequence",
                                                         "AdminUISequence",
                                                         "AdvertiseExecuteSequence",
                                                         "InstallExecuteSequence",
                                                         "InstallUISequence",
                                                         "AppId",
                                                         "Binary",
                                                         "BootstrapperApplication",
                                                         "BootstrapperApplicationRef",
                                                         "BundleCustomData",
                                                         "BundleCustomDataRef",
                                                         "BundleExtension",
                                                         "BundleExtensionRef",
                                                         "ComplianceCheck",
                                                         "Component",
                                                         "ComponentGroup",
                                                         "Container",
                                                         "CustomAction",
                                                         "CustomActionRef",
                                                         "CustomTable",
                                                         "CustomTableRef",
                                                         "Directory",
                                                         "DirectoryRef",
                                                         "EmbeddedChainer",
                                                         "EmbeddedChainerRef",
                                                         "EnsureTable",
                                                         "Feature",
                                                         "FeatureGroup",
                                                         "FeatureRef",
                                                         "Icon",
                                                         "Media",
                                                         "MediaTemplate",
                                                         "Launch",
                                                         "PackageGroup",
                                                         "PackageCertificates",
                                                         "PatchCertificates",
                                                         "PatchFamily",
                                                         "PatchFamilyGroup",
                                                         "PatchFamilyGroupRef",
                                                         "PayloadGroup",
                                                         "Property",
                                                         "PropertyRef",
                                                         "RelatedBundle",
                                                         "Requires",
                                                         "SetDirectory",
                                                         "SetProperty",
                                                         "SetVariable",
                                                         "SetVariableRef",
                                                         "SFPCatalog",
                                                         "StandardDirectory",
                                                         "UI",
                                                         "UIRef",
                                                         "Upgrade",
                                                         "Variable",
                                                         "WixVariable"};

// Kept apart from the fragment's list because the two differ in both directions: <MajorUpgrade>
// and <SummaryInformation> belong to a package only, <FeatureGroup> and <PackageGroup> to a
// fragment only. Sharing one list would let a <SummaryInformation> in a fragment pass without
// WIX0005.
const std::vector<std::string_view> kPackageChildren = {"AdminExecuteSequence",
                                                        "AdminUISequence",
                                                        "AdvertiseExecuteSequence",
                                                        "InstallExecuteSequence",
                                                        "InstallUISequence",
                                                        "AppId",
                                                        "Binary",
                                                        "ComplianceCheck",
                                                        "Component",
                                                        "ComponentGroup",
                                                        "CustomAction",
                                                        "CustomActionRef",
                                                        "CustomTable",
                                                        "CustomTableRef",
                                                        "Directory",
                                                        "DirectoryRef",
                                                        "EmbeddedChainer",
                                                        "EmbeddedChainerRef",
                                                        "EnsureTable",
                                                        "Feature",
                                                        "FeatureRef",
                                                        "FeatureGroupRef",
                                                        "Icon",
                                                        "InstanceTransforms",
                                                        "Launch",
                                                        "MajorUpgrade",
                                                        "Media",
                                                        "MediaTemplate",
                                                        "PackageCertificates",
                                                        "PatchCertificates",
                                                        "Property",
                                                        "PropertyRef",
                                                        "Requires",
                                                        "SetDirectory",
                                                        "SetProperty",
                                                        "SFPCatalog",
                                                        "SoftwareTag",
                                                        "StandardDirectory",
                                                        "SummaryInformation",
                                                        "SymbolPath",
                                                        "UI",
                                                        "UIRef",
                                                        "Upgrade",
                                                        "WixVariable"};

// For <Directory>. The list of <StandardDirectory> is written in its own rule and is shorter by
// SymbolPath.
const std::vector<std::string_view> kDirectoryChildren = {"Component", "Directory", "Merge",
                                                          "SymbolPath"};

// The rule of a sequence element: no attributes, nothing required, and anyChild set, since the
// standard actions appear in a sequence as elements named after themselves.
ElementRule Sequence(std::string_view name) { return {name, {}, {}, {}, {"Custom"}, true}; }

// What WiX v4's compiler takes for each element, read from its parser: the attributes of each
// element's switch, the values of each attribute's own switch or type, the attributes whose
// absence is an error, and the children of each element's switch.
const std::vector<ElementRule>& Rules() {
    // Built once, on the first call, and not changed afterwards, so pointers into it stay valid
    // until the program ends. It copies the lists defined above, which are themselves set up at
    // program start; a first call from another file's static initializer could come before them
    // and copy empty lists.
    static const std::vector<ElementRule> rules = {
        {"Wix",
         {{"RequiredVersion", Kind::Version}},
         {},
         {},
         {"Bundle", "Fragment", "Module", "PatchCreation", "Package", "Patch"}},
        {"Fragment", {Id("Id")}, {}, {}, kFragmentChildren},
        {"Package",
         {Text("Codepage"),
          OneOf("Compressed", kYesNoDefault),
          Integer("InstallerVersion", 0, kIntMax),
          Integer("Language", 0, kShortMax),
          Text("Manufacturer"),
          Text("Name"),
          {"ProductCode", Kind::GuidOrStar},
          OneOf("Scope", {"perMachine", "perUser", "perUserOrMachine"}),
          YesNo("ShortNames"),
          {"UpgradeCode", Kind::Guid},
          {"Version", Kind::Version}},
         {"Manufacturer", "Name", "Version"},
         {},
         kPackageChildren},
        {"SummaryInformation",
         {Text("Codepage"), Text("Description"), Text("Keywords"), Text("Manufacturer")}},
        {"Media",
         {Integer("Id", 1, kShortMax), Text("Cabinet"),
          OneOf("CompressionLevel", {"high", "low", "medium", "mszip", "none"}), Text("DiskPrompt"),
          YesNo("EmbedCab"), Text("Layout"), Text("VolumeLabel"), Text("Source")},
         {"Id"},
         {},
         {"DigitalSignature", "PatchBaseline", "SymbolPath"}},
        {"Binary",
         {Id("Id"), Text("SourceFile"), YesNo("SuppressModularization")},
         {"Id", "SourceFile"}},
        {"CustomAction",
         {Id("Id"),
          Id("BinaryRef"),
          OneOf("Bitness", kBitness),
          Id("Directory"),
          Text("DllEntry"),
          Text("Error"),
          Text("ExeCommand"),
          OneOf("Execute", {"commit", "deferred", "firstSequence", "immediate", "oncePerProcess",
                            "rollback", "secondSequence"}),
          Id("FileRef"),
          YesNo("HideTarget"),
          YesNo("Impersonate"),
          Text("JScriptCall"),
          YesNo("PatchUninstall"),
          Id("Property"),
          OneOf("Return", {"asyncNoWait", "asyncWait", "check", "ignore"}),
          OneOf("Script", {"jscript", "vbscript"}),
          Text("ScriptSourceFile"),
          Text("Subdirectory"),
          YesNo("SuppressModularization"),
          YesNo("TerminalServerAware"),
          Text("Value"),
          Text("VBScriptCall")},
         {"Id"},
         {{{"BinaryRef", "Directory", "FileRef", "Property", "Script"}},
          {{"DllEntry", "Error", "ExeCommand", "JScriptCall", "Script", "Value", "VBScriptCall"}}}},
        {"CustomActionRef", {Id("Id")}, {"Id"}},
        Sequence("InstallUISequence"),
        Sequence("InstallExecuteSequence"),
        {"Custom",
         {Id("Action"), Id("After"), Id("Before"), Text("Condition"),
          OneOf("OnExit", {"success", "cancel", "error", "suspend"}), YesNo("Overridable"),
          Integer("Sequence", 1, kShortMax), YesNo("Suppress")},
         {"Action"},
         {{{"Before", "After", "Sequence"},
           "WIX0072: A Custom element must have a Before attribute, After attribute, or a "
           "Sequence attribute."}}},
        {"Launch", {Text("Condition"), Text("Message")}, {"Condition", "Message"}},
        {"StandardDirectory",
         {OneOf("Id", kStandardDirectories)},
         {"Id"},
         {},
         {"Component", "Directory", "Merge"}},
        {"Directory",
         {Id("Id"),
          {"ComponentGuidGenerationSeed", Kind::Guid},
          Integer("DiskId", 1, kShortMax),
          Text("FileSource"),
          Text("Name"),
          Text("ShortName"),
          Text("ShortSourceName"),
          Text("SourceName")},
         {},
         {},
         kDirectoryChildren},
        {"Component",
         {Id("Id"),
          OneOf("Bitness", kBitness),
          Integer("ComPlusFlags", INT_MIN, kIntMax),
          YesNo("DisableRegistryReflection"),
          Text("Condition"),
          Id("Directory"),
          Text("Subdirectory"),
          Integer("DiskId", 1, kShortMax),
          Id("Feature"),
          {"Guid", Kind::GuidOrStar},
          YesNo("KeyPath"),
          OneOf("Location", {"either", "local", "source"}),
          YesNo("MultiInstance"),
          YesNo("NeverOverwrite"),
          YesNo("Permanent"),
          YesNo("Shared"),
          YesNo("SharedDllRefCount"),
          YesNo("Transitive"),
          YesNo("UninstallWhenSuperseded")},
         {},
         {},
         {"AppId",
          "Category",
          "Class",
          "CopyFile",
          "CreateFolder",
          "Environment",
          "Extension",
          "File",
          "IniFile",
          "Interface",
          "IsolateComponent",
          "ODBCDataSource",
          "ODBCDriver",
          "ODBCTranslator",
          "ProgId",
          "Provides",
          "RegistryKey",
          "RegistryValue",
          "RemoveFile",
          "RemoveFolder",
          "RemoveRegistryKey",
          "RemoveRegistryValue",
          "ReserveCost",
          "ServiceConfig",
          "ServiceConfigFailureActions",
          "ServiceControl",
          "ServiceInstall",
          "Shortcut",
          "SymbolPath",
          "TypeLib"}},
        {"File",
         {Id("Id"),
          OneOf("Assembly", {".net", "no", "win32"}),
          Id("AssemblyApplication"),
          Id("AssemblyManifest"),
          Text("BindPath"),
          YesNo("Checksum"),
          Id("CompanionFile"),
          OneOf("Compressed", kYesNoDefault),
          Text("DefaultLanguage"),
          Integer("DefaultSize", 0, kIntMax),
          Text("DefaultVersion"),
          Integer("DiskId", 1, kShortMax),
          Text("FontTitle"),
          YesNo("Hidden"),
          YesNo("KeyPath"),
          Text("Name"),
          Text("PatchGroup"),
          YesNo("PatchIgnore"),
          YesNo("PatchWholeFile"),
          YesNo("PatchAllowIgnoreOnError"),
          OneOf("ProcessorArchitecture", {"msil", "x86", "x64", "arm64"}),
          YesNo("ReadOnly"),
          Integer("SelfRegCost", 0, kShortMax),
          Text("ShortName"),
          Text("Source"),
          YesNo("System"),
          YesNo("TrueType"),
          YesNo("Vital")},
         {},
         {},
         {"AppId", "AssemblyName", "Class", "CopyFile", "IgnoreRange", "ODBCDriver",
          "ODBCTranslator", "Permission", "PermissionEx", "ProtectRange", "Shortcut", "SymbolPath",
          "TypeLib"}},
        {"RegistryValue",
         {Id("Id"), OneOf("Action", {"append", "prepend", "write"}), Text("Key"), YesNo("KeyPath"),
          Text("Name"), OneOf("Root", {"HKMU", "HKCR", "HKCU", "HKLM", "HKU"}),
          OneOf("Type", {"binary", "expandable", "integer", "multiString", "string"}),
          Text("Value")},
         {"Root", "Key"},
         {},
         {"MultiString", "MultiStringValue", "Permission", "PermissionEx"}},
        {"Feature",
         {Id("Id"), YesNo("AllowAbsent"), YesNo("AllowAdvertise"), Id("ConfigurableDirectory"),
          Text("Description"), Text("Display"),
          OneOf("InstallDefault", {"followParent", "local", "source"}),
          Integer("Level", 0, kShortMax), Text("Title"),
          OneOf("TypicalDefault", {"advertise", "install"})},
         {"Id"},
         {},
         {"ComponentGroupRef", "ComponentRef", "Component", "Feature", "FeatureGroupRef",
          "FeatureRef", "Level", "MergeRef"}},
        {"Level", {Text("Condition"), Integer("Value", 0, kShortMax)}, {"Condition", "Value"}},
        {"ComponentRef", {Id("Id"), YesNo("Primary")}, {"Id"}},
    };
    return rules;
}

// Searches from the front by exact, case-sensitive name; the table is short enough for that. Null
// means that the table does not describe the element, which is not the same as WiX refusing it, so
// callers have to decide that first from the parent's list.
const ElementRule* FindRule(std::string_view name) {
    for (const ElementRule& rule : Rules()) {
        if (rule.name == name) return &rule;
    }
    return nullptr;
}

// Null means that WiX does not take the attribute on this element, and the caller turns it into
// WIX0004. The pointer leads into the rule and lives as long as the rule does.
const AttributeRule* FindAttribute(const ElementRule& rule, std::string_view name) {
    for (const AttributeRule& attribute : rule.attributes) {
        if (attribute.name == name) return &attribute;
    }
    return nullptr;
}

bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The separator goes in only once something has been written, so a single name stands alone.
// WIX0044 joins with ", " and WIX0021 with a bare ",", and the tests expect both forms.
std::string Join(const std::vector<std::string_view>& names, std::string_view separator) {
    std::string joined;
    for (std::string_view name : names) {
        if (!joined.empty()) joined += separator;
        joined += name;
    }
    return joined;
}

// The first character must be a letter or an underscore; digits and periods are allowed after it.
// "Ostrell-Check" fails on its dash, "_A.1" passes and "1A" does not.
bool IsIdentifier(std::string_view value) {
    // Must come first, because value[0] is read below.
    if (value.empty()) return false;
    // Written out as ASCII ranges instead of isalpha, whose answer depends on the locale and which
    // must not be given a negative char.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(value[0]) && value[0] != '_') return false;
    return std::all_of(value.begin(), value.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.';
    });
}

// An empty text is no number. Both users rely on that: a lone "-" is refused as an integer, and
// "1..0" or "1.0." as a version, because an empty part is left over.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for an empty text, unlike IsDigits. IsGuid therefore counts the digits itself before it
// asks.
bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// 8-4-4-4-12 hexadecimal digits, braces around them or not.
bool IsGuid(std::string_view value) {
    // 38 is the 36 characters of the bare form and two braces. Both braces have to be there: with
    // only one the length is 37, nothing is cut off and the next test refuses it.
    if (value.size() == 38 && value.front() == '{' && value.back() == '}') {
        value = value.substr(1, 36);
    }
    if (value.size() != 36) return false;
    // The dashes of 8-4-4-4-12, counted from 0. The length was tested just before, so these
    // positions exist.
    for (std::size_t dash : {8u, 13u, 18u, 23u}) {
        if (value[dash] != '-') return false;
    }
    // 36 characters less 4 dashes leave 32 digits. The count also catches a dash too many: one
    // more inside the last group passes the loop above but leaves 31.
    std::string digits;
    for (char c : value) {
        if (c != '-') digits += c;
    }
    return digits.size() == 32 && IsHex(digits);
}

// One to four parts of decimal digits: "1.0.0".
bool IsVersion(std::string_view value) {
    // Counts the parts while cutting them off at the front. "1.0.0" gives "1", "0" and "0", so 3
    // and true; "1.2.3.4.5" consists of good parts but comes to 5 and is refused at the end.
    int parts = 0;
    while (true) {
        std::size_t dot = value.find('.');
        // Without a dot left, `dot` is npos and substr takes the rest, so the last part is tested
        // by the same line.
        if (!IsDigits(value.substr(0, dot))) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        // Drops the part and its dot. After "1." nothing is left, and the next round refuses the
        // empty part.
        value.remove_prefix(dot + 1);
    }
    return parts <= 4;
}

// One walk over one document. The walk hands down the element and its rule as arguments; the
// findings are the only state it keeps.
class Checker {
public:
    std::vector<std::string> Check(const XmlDocument& document) {
        if (!document.error.empty()) {
            findings_.push_back("not well-formed XML, " + document.error);
            return findings_;
        }
        // These are the document's own instructions; those inside an element are reported when
        // Element comes to it. They are findings but do not stop the check, so the rest of the
        // document is still read.
        Instructions(document.instructions);
        const XmlElement& root = document.root;
        // The name is tested before the namespace: an include file's <Include> gets WIX0048, even
        // if its namespace is wrong as well. Neither finding about the root goes on to the
        // children, which would each repeat the same mistake.
        if (root.name != "Wix") {
            Find(root.line, "WIX0048: The document element name '" + root.name +
                                "' is invalid. A WiX source file must use 'Wix' as the "
                                "document element name.");
        } else if (root.ns != kWixV4Namespace) {
            std::string expected =
                "Please make the Wix element look like the following: <Wix "
                "xmlns=\"" +
                std::string(kWixV4Namespace) + "\">.";
            // A missing namespace and a wrong one share the number WIX0199 but have their own
            // wording, so that the message never quotes an empty name.
            Find(root.line, root.ns.empty()
                                ? "WIX0199: The Wix element has no namespace. " + expected
                                : "WIX0199: The Wix element has an incorrect namespace of '" +
                                      root.ns + "'. " + expected);
        } else {
            // Dereferenced without a test, so the table has to keep its "Wix" rule.
            Element(root, *FindRule("Wix"));
        }
        return findings_;
    }

private:
    void Find(int line, const std::string& text) {
        findings_.push_back("line " + std::to_string(line) + ": " + text);
    }

    // An instruction is reported even where WiX would resolve it, since what it brings in would go
    // unchecked here. The WiX 3 fragment pulls in its contents with <?include ...?>; the v4 files
    // have to be complete without one.
    void Instructions(const std::vector<XmlInstruction>& instructions) {
        for (const XmlInstruction& instruction : instructions) {
            Find(instruction.line, "<?" + instruction.target + " " + instruction.data +
                                       "?> is for WiX's preprocessor, which this check does "
                                       "not run: the files are read as shipped");
        }
    }

    // Checks one element and then its children, parents before children and siblings in their
    // order. It expects that the caller has already accepted the element's name and namespace and
    // found `rule` for it.
    void Element(const XmlElement& element, const ElementRule& rule) {
        Instructions(element.instructions);
        Attributes(element, rule);
        // White space is let through, since the indentation between child elements is text too.
        if (element.text.find_first_not_of(" \t\r\n") != std::string::npos) {
            // WiX v4 reports text inside a sequence (WIX0400) but passes over the text of the
            // elements, so a WiX 3 condition left as <Custom>'s text would be lost unread.
            Find(element.line, "WIX0400: The " + element.name +
                                   " element contains illegal inner text: '" + element.text +
                                   "'. WiX v4 reads a condition only from a Condition "
                                   "attribute or a <Launch> or <Level> element.");
        }
        for (const XmlElement& child : element.children) {
            // Comes before the test of the name, because a name alone proves nothing: <Binary
            // xmlns=""> in a fragment matches the fragment's list but belongs to no namespace. Not
            // going further keeps it to one finding.
            if (child.ns != kWixV4Namespace) {
                Find(child.line, "WIX0200: The " + element.name +
                                     " element contains an unhandled extension element '" +
                                     child.name +
                                     "'. Please ensure that the extension for "
                                     "elements in the '" +
                                     child.ns +
                                     "' namespace has been "
                                     "provided.");
                continue;
            }
            // The parent decides here whether the child may stand in this place. The child's own
            // rule is not asked, so <Level> is refused directly in a package although the table
            // describes it.
            if (!rule.anyChild && !Contains(rule.children, child.name)) {
                Find(child.line, "WIX0005: The " + element.name +
                                     " element contains an unexpected child element '" +
                                     child.name + "'.");
                continue;
            }
            // From here on the parent has let the name through, so null can only mean a gap in the
            // table. It is reported instead of skipped; otherwise an element with no rule would
            // pass with its contents unread.
            const ElementRule* childRule = FindRule(child.name);
            if (childRule == nullptr) {
                Find(child.line, "<" + child.name + "> in <" + element.name +
                                     "> is taken by WiX v4 but not described here: give it a "
                                     "rule before the SDK's files use it");
                continue;
            }
            Element(child, *childRule);
        }
    }

    // Reports in three steps: first the attributes that are there, in their order in the source,
    // then the required ones that are absent, then the one-of groups. Tests that look at the first
    // of two findings depend on this order.
    void Attributes(const XmlElement& element, const ElementRule& rule) {
        for (const XmlAttribute& attribute : element.attributes) {
            // An attribute without a prefix has no namespace in XML and belongs to its element, so
            // an empty one is accepted beside v4's own. Others belong to WiX extensions, which the
            // table does not cover.
            if (!attribute.ns.empty() && attribute.ns != kWixV4Namespace) {
                Find(element.line, "WIX0201: The " + element.name +
                                       " element contains an unhandled extension attribute '" +
                                       attribute.name +
                                       "'. Please ensure that the extension "
                                       "for attributes in the '" +
                                       attribute.ns + "' namespace has been provided.");
                continue;
            }
            const AttributeRule* attributeRule = FindAttribute(rule, attribute.name);
            // A misnamed attribute is not counted as the one it was meant to be. BinaryKey gives
            // WIX0004 here and leaves the group further down without its BinaryRef, hence a second
            // finding.
            if (attributeRule == nullptr) {
                Find(element.line, "WIX0004: The " + element.name +
                                       " element contains an unexpected attribute '" +
                                       attribute.name + "'.");
                continue;
            }
            Value(element, attribute, *attributeRule);
        }
        // Asks only whether the attribute is there. What it holds has been judged by Value above.
        for (std::string_view name : rule.required) {
            if (element.Attribute(name) == nullptr) {
                Find(element.line, "WIX0010: The " + element.name + "/@" + std::string(name) +
                                       " attribute was not found; it is required.");
            }
        }
        for (const OneOfRule& group : rule.oneOf) {
            // Collected in the order of the group and not of the source, so the message is the
            // same whichever attribute was written first.
            std::vector<std::string_view> given;
            for (std::string_view name : group.names) {
                if (element.Attribute(name) != nullptr) given.push_back(name);
            }
            // Script stands in both groups of <CustomAction>, so Script="vbscript" answers both at
            // once, whereas an action with no more than an Id gets two WIX0044.
            if (given.empty()) {
                Find(element.line, group.missing.empty()
                                       ? "WIX0044: The " + element.name + " element's " +
                                             Join(group.names, ", ") +
                                             " attribute was not found; one of these is "
                                             "required."
                                       : std::string(group.missing));
            } else if (given.size() > 1) {
                Find(element.line, "WIX0035: The " + element.name + "/@" + std::string(given[1]) +
                                       " attribute cannot be specified when attribute " +
                                       std::string(given[0]) + " is present.");
            }
        }
    }

    void Value(const XmlElement& element, const XmlAttribute& attribute,
               const AttributeRule& rule) {
        const std::string& value = attribute.value;
        // The part that the messages share. For Package's InstallerVersion of "2.0" it reads
        // "Package/@InstallerVersion attribute's value, '2.0', ", and each case adds what is
        // wrong.
        std::string where =
            element.name + "/@" + attribute.name + " attribute's value, '" + value + "', ";
        // Without a default, so that a compiler can warn when Kind gains a value that has no case
        // here.
        switch (rule.kind) {
        case Kind::Text: break;
        case Kind::Identifier:
            if (!IsIdentifier(value)) {
                Find(element.line, "WIX0014: The " + where +
                                       "is not a legal identifier. Identifiers may contain "
                                       "ASCII characters A-Z, a-z, digits, underscores (_), "
                                       "or periods (.). Every identifier must begin with "
                                       "either a letter or an underscore.");
            }
            break;
        case Kind::YesNo:
            // Exact and in lower case: "true", "Yes" and "1" are refused.
            if (value != "yes" && value != "no") {
                Find(element.line, "WIX0015: The " + where +
                                       "is not a legal yes/no value. The only legal values "
                                       "are 'no' and 'yes'.");
            }
            break;
        case Kind::Integer: Integer(element, value, where, rule); break;
        case Kind::Guid:
        case Kind::GuidOrStar:
            // Both kinds take a Guid; "*" is accepted only for GuidOrStar, which is the Guid of a
            // component and the ProductCode of a package. An UpgradeCode of "*" gives WIX0009.
            if (!IsGuid(value) && !(rule.kind == Kind::GuidOrStar && value == "*")) {
                Find(element.line, "WIX0009: The " + where + "is not a legal guid value.");
            }
            break;
        case Kind::Version:
            if (!IsVersion(value)) {
                Find(element.line, "WIX0108: The " + where +
                                       "is not a valid version. Specify a four-part version "
                                       "or semantic version, such as '#.#.#.#' or "
                                       "'#.#.#-label.#'.");
            }
            break;
        case Kind::OneOf:
            // Compared by case, so "Immediate" is refused like the misspelt "immedate". The
            // message lists what would have been taken.
            if (!Contains(rule.legal, value)) {
                Find(element.line, "WIX0021: The " + where + "is not one of the legal options: '" +
                                       Join(rule.legal, ",") + "'.");
            }
            break;
        }
    }

    // Two steps with a message each: whether the text is a 32-bit integer at all (WIX0008), then
    // whether the number lies in the attribute's range (WIX0123).
    void Integer(const XmlElement& element, const std::string& value, const std::string& where,
                 const AttributeRule& rule) {
        std::string_view digits = value;
        // One leading minus is set aside so that the rest can be tested as digits. It is removed
        // from the view alone; `value` keeps its sign for the conversion below.
        if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
        // The order protects std::stoll, which throws on text that is no number or too large. It
        // runs only on one to ten digits, at most 9999999999, which fits a long long. "2147483648"
        // has ten digits, gets this far and is refused by the comparison with INT_MAX;
        // "-2147483648" passes.
        if (!IsDigits(digits) || digits.size() > 10 || std::stoll(value) < INT_MIN ||
            std::stoll(value) > INT_MAX) {
            Find(element.line, "WIX0008: The " + where +
                                   "is not a legal integer value. Legal integer values are "
                                   "from -2,147,483,648 to 2,147,483,647.");
            // A text that is no legal integer has no range to be tested against, so it gets one
            // finding and not two.
            return;
        }
        long long number = std::stoll(value);
        // Language="40000" is a good integer but above 32767, so it gets WIX0123; so does
        // Sequence="0", whose range starts at 1.
        if (number < rule.minimum || number > rule.maximum) {
            Find(element.line, "WIX0123: The " + where +
                                   "is not in the range of legal values. Legal values for "
                                   "this attribute are from " +
                                   std::to_string(rule.minimum) + " to " +
                                   std::to_string(rule.maximum) + ".");
        }
    }

    // Grows during the walk and is not emptied, so a second Check on the same object would return
    // the first document's findings again.
    std::vector<std::string> findings_;
};

}  // namespace

std::vector<std::string> CheckWixV4Source(const XmlDocument& document) {
    // A new Checker for each call, so calls share no findings. An empty result means that nothing
    // was found.
    return Checker().Check(document);
}

}  // namespace ostrell::wix
