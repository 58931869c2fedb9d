/*
 * Loads template XML, walks it for report objects and writes it back as text. LoadFromString
 * parses into a local document and, once the root element passes, moves it with its declaration
 * into the template; SaveToString joins the two again. Objects and parameters are wrappers around
 * the document's nodes, collected anew on each call, so no list here has to be kept in step with
 * the XML. A single name test decides what counts as an object, both for direct children and for
 * the full walk.
 */
#include "printing/report/ReportTemplate.h"

#include "platform/Strings.h"

using namespace platform;

namespace report {

namespace {

struct TypeName {
    TFieldType type;
    const char* name;
};
// Both conversions search this one table. A type without a row is written as "ftUnknown" and so
// reads back as ftUnknown, not as itself.
constexpr TypeName kTypeNames[] = {{TFieldType::ftUnknown, "ftUnknown"},
                                   {TFieldType::ftString, "ftString"},
                                   {TFieldType::ftWideString, "ftWideString"},
                                   {TFieldType::ftDateTime, "ftDateTime"},
                                   {TFieldType::ftLargeint, "ftLargeint"}};

// Case counts: "TfrxMemoView" passes, "Parameters" and "item" do not.
bool IsObjectElement(const TXMLNode& n) {
    if (n.NodeType() != ntElement) return false;
    const std::string name = n.NodeName();
    return !name.empty() && name[0] == 'T';
}

// Appends a parent before its descendants, which gives document order. An element that fails the
// test is skipped with its whole subtree.
void Walk(const TXMLNode& node, std::vector<TReportObject>& out) {
    for (const TXMLNode& child : node.ChildElements()) {
        if (!IsObjectElement(child)) continue;
        out.emplace_back(child);
        Walk(child, out);
    }
}

}  // namespace

std::string FieldTypeText(TFieldType type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "ftUnknown";
}

TFieldType FieldTypeOfText(const std::string& text) {
    for (const TypeName& t : kTypeNames)
        if (text == t.name) return t.type;
    return TFieldType::ftUnknown;
}

std::vector<TReportObject> TReportObject::Children() const {
    std::vector<TReportObject> out;
    for (const TXMLNode& child : node_.ChildElements())
        if (IsObjectElement(child)) out.emplace_back(child);
    return out;
}

std::string TReportObject::ViewText() const {
    if (Is(kMemoViewClass) || Is(kRichViewClass)) return node_.Attribute("Text");
    if (Is(kHtmlViewClass)) return node_.Attribute("HTML");
    return std::string();
}

void TReportObject::SetViewText(const std::string& text) {
    if (Is(kMemoViewClass) || Is(kRichViewClass))
        node_.SetAttribute("Text", text);
    else if (Is(kHtmlViewClass))
        node_.SetAttribute("HTML", text);
}

std::vector<TReportParam> TReportObject::Params() const {
    std::vector<TReportParam> out;
    const TXMLNode list = node_.FindNode("Parameters");
    if (list.IsNull()) return out;
    for (const TXMLNode& item : list.ChildElements())
        if (item.NodeName() == "item") out.emplace_back(item);
    return out;
}

bool TReportTemplate::LoadFromString(const std::string& bytes) {
    Clear();
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string declaration;
    // Recognised only at the very start, after any byte-order mark. For <?xml version="1.0"?> the
    // "?>" is found at 19, so 21 characters are kept.
    if (text.substr(0, 5) == "<?xml") {
        const size_t end = text.find("?>");
        if (end != std::string_view::npos) declaration.assign(text.substr(0, end + 2));
    }
    // doc_ is assigned only after both checks below, so a rejected text never reaches it.
    TXMLDocument doc;
    try {
        doc.LoadFromXML(bytes);  // the parser skips a byte-order mark as the declaration above does
    } catch (const std::exception& e) {
        Errors.Add(std::string("Error loading report: ") + e.what());
        return false;
    }
    if (doc.DocumentElement().NodeName() != kReportClass) {
        Errors.Add("Error loading report: the document element is " + doc.DocumentElement().NodeName() +
                   ", not " + kReportClass);
        return false;
    }
    doc_ = std::move(doc);
    declaration_ = std::move(declaration);
    return true;
}

std::string TReportTemplate::SaveToString() const {
    if (doc_.IsEmpty()) return std::string();
    return declaration_ + doc_.Xml();
}

void TReportTemplate::Clear() {
    doc_ = TXMLDocument();
    declaration_.clear();
}

std::vector<TReportObject> TReportTemplate::AllObjects() const {
    std::vector<TReportObject> out;
    if (!doc_.IsEmpty()) Walk(doc_.DocumentElement(), out);
    return out;
}

// Looks at the root's direct children only; a page element nested deeper is not listed.
std::vector<TReportObject> TReportTemplate::Pages() const {
    std::vector<TReportObject> out;
    for (const TReportObject& o : Root().Children())
        if (o.Is(kPageClass)) out.push_back(o);
    return out;
}

}  // namespace report
