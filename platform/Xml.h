#pragma once
// XML DOM over pugixml.
//
// TXMLDocument and TXMLNode are cheap handles. Copies of a TXMLDocument share one document; a node keeps
// the tree it belongs to alive, so models may hold nodes after the document handle is gone. Loading new
// text into a document gives it a new tree: nodes taken from the old one stay valid and keep showing it.
//
// Behaviours callers rely on:
//  - element and attribute names are case-sensitive; FindNode answers the first child element of exactly
//    that name, or a null node; reading never creates anything (GetOrAddChild is the explicit write form);
//  - child lists hold text, CDATA and comment nodes as well as elements, in document order; whitespace
//    between elements is dropped when parsing, a blank text that is an element's only content is kept;
//  - an attribute that is present but empty is not absent; attribute order is insertion order;
//  - Text of an element holding elements throws EXMLDocError;
//  - Xml() is one fixed serialiser: no declaration, no indentation, and an empty element keeps the form it
//    was parsed in ("<x/>" or "<x></x>"); new empty elements are written "<x/>", and an element whose text
//    was set to "" is written "<x></x>".
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace pugi {
struct xml_node_struct;
}

namespace platform {

// A failure of the document model (reading text from an element holding elements, invalid names, ...).
class EXMLDocError : public Exception {
    using Exception::Exception;
};
// Text that is not well-formed XML.
class EDOMParseError : public EXMLDocError {
    using EXMLDocError::EXMLDocError;
};
// Reading an absent value as text.
class EVariantTypeCastError : public Exception {
    using Exception::Exception;
};

enum TNodeType {
    ntReserved,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

class TXMLDocument;
namespace xmldetail {
struct Tree;
struct DocState;
}  // namespace xmldetail

// True for a valid XML element or attribute name.
bool IsValidXmlName(const std::string& name);

class TXMLNode {
public:
    TXMLNode() = default;

    explicit operator bool() const { return node_ != nullptr; }
    bool IsNull() const { return node_ == nullptr; }
    bool operator==(const TXMLNode& other) const { return node_ == other.node_; }
    // The node's identity (equal handles give the same value), for keying caches by node.
    const void* Identity() const { return node_; }

    TNodeType NodeType() const;
    // Element name; "#text", "#cdata-section", "#comment" for the other kinds.
    std::string NodeName() const;
    // Text, CDATA and comment nodes give their text; an element holding only text gives that text;
    // anything else gives "".
    std::string NodeValue() const;
    // Sets the text of a text, CDATA or comment node; on an element it is SetText.
    void SetNodeValue(const std::string& value);
    // An element whose content is text and CDATA only (at least one such node).
    bool IsTextElement() const;
    // Element: "" when empty, its text when it holds only text and CDATA; throws EXMLDocError
    // ("Element "x" does not contain a single text node") when it holds anything else. Other kinds: their
    // value.
    std::string Text() const;
    // The text and CDATA of every node below, joined in document order; never fails (comments are left
    // out). The reading for elements that may hold lines as child elements instead of plain text.
    std::string InnerText() const;
    // Replaces all children of an element with the text (an empty text leaves no child).
    void SetText(const std::string& text);

    // ---- children (text nodes included)
    bool HasChildNodes() const;
    int ChildCount() const;
    // Throws EXMLDocError "List index out of bounds (i)" outside 0..ChildCount()-1.
    TXMLNode Child(int index) const;
    std::vector<TXMLNode> ChildNodes() const;
    // Child elements only, in order.
    std::vector<TXMLNode> ChildElements() const;
    // First child element with exactly this name, or a null node.
    TXMLNode FindNode(const std::string& name) const;
    // First child element whose name equals this one ignoring ASCII case, or a null node.
    TXMLNode FindNodeIgnoringCase(const std::string& name) const;
    // Position among the children, -1 when node is not a child of this one.
    int IndexOf(const TXMLNode& child) const;
    TXMLNode FirstChild() const;
    TXMLNode LastChild() const;
    TXMLNode NextSibling() const;
    TXMLNode PreviousSibling() const;
    // The parent element; null for the document element and for nodes not in the document.
    TXMLNode ParentNode() const;

    // New element appended at the end (index -1) or inserted before the child at index (an index at or
    // past the end appends). Throws EXMLDocError for an invalid name.
    TXMLNode AddChild(const std::string& name, int index = -1);
    // AddChild at the end, then SetText(text) on the new element, in one step.
    TXMLNode AddTextChild(const std::string& name, const std::string& text);
    // FindNode, or AddChild when there is none.
    TXMLNode GetOrAddChild(const std::string& name);
    // Appends or inserts an existing node. A node of this document moves here (from its old place or from
    // the unattached nodes); a node of another document is deep-copied and the copy is answered.
    TXMLNode AppendChild(const TXMLNode& node);
    TXMLNode InsertChild(int index, const TXMLNode& node);
    // Inserts (moves or copies, as AppendChild) node before the child `before` of this node; a null
    // `before` appends. Throws EXMLDocError when `before` is not a child of this node.
    TXMLNode InsertBefore(const TXMLNode& node, const TXMLNode& before);
    // Detaches a child; the answered node stays usable and may be appended again.
    TXMLNode RemoveChild(const TXMLNode& child);
    // Destroys the child at index, or the first child element with the name (false when there is none).
    void DeleteChild(int index);
    bool DeleteChild(const std::string& name);
    void ClearChildNodes();
    // A copy that is not in the document yet (deep: with all descendants; else name and attributes).
    TXMLNode CloneNode(bool deep = true) const;

    // ---- attributes
    bool HasAttribute(const std::string& name) const;
    // "" when absent.
    std::string Attribute(const std::string& name) const;
    // Throws EVariantTypeCastError when absent.
    std::string AttributeStrict(const std::string& name) const;
    // Sets the value, keeping the attribute's place when it exists, appending it otherwise.
    void SetAttribute(const std::string& name, const std::string& value);
    // Appends the attribute without looking for one of that name first: for an element just made, whose
    // attribute names the caller gives once each (a second one of a name would be written twice).
    void AppendAttribute(const std::string& name, const std::string& value);
    bool RemoveAttribute(const std::string& name);
    int AttributeCount() const;
    std::vector<std::pair<std::string, std::string>> Attributes() const;

    // ---- text form
    std::string Xml() const;
    TXMLDocument OwnerDocument() const;

private:
    friend class TXMLDocument;
    friend struct xmldetail::Tree;
    TXMLNode(std::shared_ptr<xmldetail::Tree> tree, pugi::xml_node_struct* node)
        : tree_(std::move(tree)), node_(node) {}
    TXMLNode Wrap(pugi::xml_node_struct* node) const;
    void RequireElement(const char* operation) const;

    std::shared_ptr<xmldetail::Tree> tree_;
    pugi::xml_node_struct* node_ = nullptr;
};

class TXMLDocument {
public:
    // An empty document (no document element).
    TXMLDocument();
    static TXMLDocument FromXML(const std::string& text);
    static TXMLDocument FromFile(const std::string& path);

    // Parses UTF-8 text (a leading byte-order mark is skipped). Throws EDOMParseError; the document is
    // unchanged then.
    void LoadFromXML(const std::string& text);
    // Reads a file: a byte-order mark decides the encoding, else the declared encoding, else UTF-8 when
    // the bytes are valid UTF-8, else Windows-1252. Throws EInOutError or EDOMParseError.
    void LoadFromFile(const std::string& path);
    // Writes Xml() as UTF-8 without a byte-order mark. Throws EInOutError.
    void SaveToFile(const std::string& path) const;
    // The document's text (nodes at document level in order; "" for an empty document).
    std::string Xml() const;

    bool IsEmpty() const { return DocumentElement().IsNull(); }
    TXMLNode DocumentElement() const;
    // Creates the document element; throws EXMLDocError when there is one already.
    TXMLNode AddChild(const std::string& name);
    // Replaces the document element with node (moved or copied as in AppendChild).
    void SetDocumentElement(const TXMLNode& node);

    // Nodes that belong to this document but are not in it until appended somewhere.
    TXMLNode CreateElement(const std::string& name);
    TXMLNode CreateTextNode(const std::string& text);
    TXMLNode CreateCDataSection(const std::string& text);
    // A deep (or shallow) copy of a node of any document, not yet inserted.
    TXMLNode ImportNode(const TXMLNode& node, bool deep = true);
    // Frees a node of this document that is not in it (one that CreateElement, CloneNode or RemoveChild
    // left outside) with what it holds, and clears `node`; nothing for any other node. Every other
    // TXMLNode that refers to it or into it must be let go before.
    void ReleaseNode(TXMLNode& node);

    bool operator==(const TXMLDocument& other) const { return state_ == other.state_; }

private:
    friend class TXMLNode;
    explicit TXMLDocument(std::shared_ptr<xmldetail::DocState> state) : state_(std::move(state)) {}

    std::shared_ptr<xmldetail::DocState> state_;
};

}  // namespace platform
