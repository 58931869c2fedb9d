#pragma once
// The model of a report template (".fr3" XML): a tree of objects, each an element named by its class, with
// its Name, its attributes as an ordered property map and its children in document order.
//
// The model is a view over the parsed document: objects and properties it does not know stay in the
// document as they were read and are written back unchanged, so a load followed by a save gives the text
// that was read (attribute order and empty-element form kept; the declaration kept as read; whitespace
// between elements is not kept, so a second round trip is byte-stable).
//
// An object is an element whose name begins with "T" (a class name); other elements are structured
// properties of their object (a query's "Parameters" with one "item" per parameter).
//   - memo view "TfrxMemoView" and rich view "TfrxRichView": the view text is property "Text";
//   - HTML view "TfrxHtmlView": its HTML is property "HTML";
//   - queries "TfrxDBXQuery" and "TfrxADOQuery": the statement is property "SQL.Text"; each parameter is an
//     "item" of "Parameters" with Name, DataType, Expression and Value.
#include <string>
#include <utility>
#include <vector>

#include "platform/FieldType.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

namespace report {

inline constexpr const char* kReportClass = "TfrxReport";
inline constexpr const char* kPageClass = "TfrxReportPage";
inline constexpr const char* kMemoViewClass = "TfrxMemoView";
inline constexpr const char* kRichViewClass = "TfrxRichView";
inline constexpr const char* kHtmlViewClass = "TfrxHtmlView";
inline constexpr const char* kPictureViewClass = "TfrxPictureView";
inline constexpr const char* kMasterDataClass = "TfrxMasterData";
inline constexpr const char* kDetailDataClass = "TfrxDetailData";
inline constexpr const char* kHeaderClass = "TfrxHeader";
inline constexpr const char* kDBXQueryClass = "TfrxDBXQuery";
inline constexpr const char* kADOQueryClass = "TfrxADOQuery";

// The name of a parameter data type as a template writes it ("ftString"); "ftUnknown" for the others.
std::string FieldTypeText(platform::TFieldType type);
// The data type a template's name stands for; ftUnknown for a name this system does not use.
platform::TFieldType FieldTypeOfText(const std::string& text);

// One parameter of a query component.
class TReportParam {
public:
    explicit TReportParam(platform::TXMLNode node) : node_(std::move(node)) {}
    std::string Name() const { return node_.Attribute("Name"); }
    platform::TFieldType DataType() const { return FieldTypeOfText(node_.Attribute("DataType")); }
    void SetDataType(platform::TFieldType type) { node_.SetAttribute("DataType", FieldTypeText(type)); }
    std::string Expression() const { return node_.Attribute("Expression"); }
    std::string Value() const { return node_.Attribute("Value"); }
    void SetValue(const std::string& text) { node_.SetAttribute("Value", text); }

private:
    platform::TXMLNode node_;
};

// One object of the template.
class TReportObject {
public:
    TReportObject() = default;
    explicit TReportObject(platform::TXMLNode node) : node_(std::move(node)) {}
    explicit operator bool() const { return !node_.IsNull(); }

    std::string ClassName() const { return node_.NodeName(); }
    std::string Name() const { return node_.Attribute("Name"); }
    bool Is(const char* className) const { return !node_.IsNull() && node_.NodeName() == className; }

    bool HasProperty(const std::string& name) const { return node_.HasAttribute(name); }
    std::string Property(const std::string& name) const { return node_.Attribute(name); }
    // Keeps the property's place when it exists, appends it otherwise.
    void SetProperty(const std::string& name, const std::string& value) { node_.SetAttribute(name, value); }
    // Appends the property without a search: for an object just made, each name given once.
    void AddProperty(const std::string& name, const std::string& value) {
        node_.AppendAttribute(name, value);
    }
    std::vector<std::pair<std::string, std::string>> Properties() const { return node_.Attributes(); }

    // The child objects in document order.
    std::vector<TReportObject> Children() const;

    // ---- views
    // The text of a memo or rich view, the HTML of an HTML view; "" for other objects.
    std::string ViewText() const;
    void SetViewText(const std::string& text);

    // ---- query components
    std::string SQL() const { return node_.Attribute("SQL.Text"); }
    void SetSQL(const std::string& text) { node_.SetAttribute("SQL.Text", text); }
    std::vector<TReportParam> Params() const;

    const platform::TXMLNode& Node() const { return node_; }

private:
    platform::TXMLNode node_;
};

class TReportTemplate {
public:
    TReportTemplate() = default;

    // Replaces the loaded template by the one in `bytes` (UTF-8, a byte-order mark skipped). Text that is
    // not well-formed XML, or whose root is not a report, adds one line "Error loading report: " and the
    // parser's message to Errors, leaves the model empty and answers false.
    bool LoadFromString(const std::string& bytes);
    // The template as text; "" when nothing is loaded.
    std::string SaveToString() const;
    void Clear();
    bool IsEmpty() const { return doc_.IsEmpty(); }

    TReportObject Root() const { return TReportObject(doc_.DocumentElement()); }
    // Every object below the report (pages, bands, views, components), depth first in document order.
    std::vector<TReportObject> AllObjects() const;
    std::vector<TReportObject> Pages() const;

    // The error list of the last load; the caller clears it.
    platform::TStringList Errors;
    // Errors are collected instead of shown.
    bool SilentMode = false;

private:
    platform::TXMLDocument doc_;
    std::string declaration_;  // the leading "<?xml ...?>" as read, "" when none
};

}  // namespace report
