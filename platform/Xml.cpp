/*
 * Wraps pugixml trees in document and node handles that share ownership of the tree, and adds
 * decoding of bytes to UTF-8, a serialiser and text escaping. Loading parses a private copy of the
 * text in place and then marks the elements written with a closing tag, so that writing can give
 * the same form back. Nodes that are created, cloned or taken out wait under a hidden holder
 * element of the same tree until they are placed or released. Operations on the node structure
 * move the tree's version on, which makes the per-thread cursor behind look-ups by index stale.
 * Inserting a node moves it within one tree but copies it from another.
 */
#include "platform/Xml.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/XmlText.h"

namespace platform {

namespace xmldetail {

// Numbers start at 1 and are not handed out twice, so a cursor left over from a destroyed tree
// cannot match a new tree that happens to get the same address. The 0 of an unused cursor matches
// no tree.
std::uint64_t NextTreeId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// One parsed or built document together with its detached nodes. Node handles share ownership of
// it, so a node stays usable after its document object is gone or has loaded another text.
struct Tree {
    const std::uint64_t id = NextTreeId();
    std::atomic<std::uint64_t> version{0};  // moves on with every change of the tree's structure
    // Must not be changed or reallocated after parsing, because the parser works in place and
    // leaves its pointers in this memory.
    std::string buffer;                     // the parsed text; the document's names and values point into it
    pugi::xml_document doc;
    pugi::xml_node holder;  // parent of the nodes that exist but are not in the document
    // Weak, because the state owns the tree: a strong pointer back would make a cycle that is
    // never freed.
    std::weak_ptr<DocState> owner;

    // Creates the holder on first use as an ordinary top-level element of the document. Code that
    // walks the top level therefore has to leave it out, by IsVisible or by comparing with holder.
    pugi::xml_node Holder() {
        if (!holder) {
            holder = doc.append_child(pugi::node_element);
            holder.set_name("unattached");
        }
        return holder;
    }
};

// What a document handle points to. Loading replaces the tree in here, so all handles that share
// the state see the new content while nodes of the old tree keep the old one.
struct DocState {
    std::shared_ptr<Tree> tree;
};

}  // namespace xmldetail

using xmldetail::DocState;
using xmldetail::Tree;

namespace {

// Marks the tree changed when a changing operation ends (also when it fails half-way). Not a ScopeExit: it
// runs on every change of a tree and its step cannot fail, so asking for the failures in flight would be
// paid on every change for nothing.
struct ChangeGuard {
    // A null tree is accepted, so that an operation on an unassigned node can set up the guard
    // before it checks the node and throws.
    explicit ChangeGuard(Tree* tree) : tree_(tree) {}
    ~ChangeGuard() {
        // Counting at the end and not at the start also outdates a cursor that was filled during
        // the operation, as AddChild does when it calls ChildCount and Child before it inserts.
        if (tree_) ++tree_->version;
    }
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;
    Tree* tree_;
};

// Where the last indexed child look-up of this thread ended, so that walking the children by index
// costs one step per child. Valid only for the same tree (by id) at the same version.
struct ChildCursor {
    // The cursor keeps raw pointers and owns nothing; they may be followed only after CursorFits
    // has compared id, version and parent.
    std::uint64_t treeId = 0;
    std::uint64_t version = 0;
    pugi::xml_node_struct* parent = nullptr;
    // Index among the visible children of parent; -1 while no child has been looked up.
    int index = -1;
    pugi::xml_node_struct* node = nullptr;
    // Number of visible children, filled by ChildCount independently of index and node; -1 while
    // it is not known.
    int count = -1;
};
thread_local ChildCursor cursor;

bool CursorFits(const Tree* tree, pugi::xml_node_struct* parent) {
    return tree && cursor.treeId == tree->id && cursor.version == tree->version.load() &&
           cursor.parent == parent;
}

// Aims the cursor at a parent and forgets position and count. Without a tree it stays unused, so
// CursorFits keeps answering false.
void CursorReset(const Tree* tree, pugi::xml_node_struct* parent) {
    cursor = ChildCursor();
    if (!tree) return;
    cursor.treeId = tree->id;
    cursor.version = tree->version.load();
    cursor.parent = parent;
}

// parse_ws_pcdata_single keeps whitespace only where it is an element's sole content, so
// indentation makes no nodes. The default set leaves out the declaration, processing instructions
// and the document type, which are thus skipped on loading.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments;

// An element parsed as "<x></x>" (or whose text was set to "") carries one empty text node that no
// reader sees; the serialiser writes such an element with a closing tag when it has nothing else.
bool IsFormMarker(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata && *node.value() == '\0';
}

// The rule behind child counts and indexes: form markers and the holder do not count. Methods that
// take or give an index must all use it, or their numbers would disagree.
bool IsVisible(const pugi::xml_node& node, const Tree* tree) {
    return !IsFormMarker(node) && !(tree && node == tree->holder);
}

bool IsTextKind(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Folds A to Z only and does not depend on the locale; bytes of multi-byte UTF-8 characters stay
// as they are.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextAscii(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    // Both must end together, otherwise one is merely the beginning of the other: "ab" does not
    // equal "abc".
    return a[i] == '\0' && i == b.size();
}

bool IsNameStart(unsigned char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted without decoding
    // them, so the XML tables of allowed letters are not applied to non-ASCII names.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Applies the same rules as IsValidXmlName but throws, with a message that tells the two cases
// apart: "1a" fails on its beginning, "a b" on the blank it contains.
void CheckName(const std::string& name) {
    if (name.empty()) throw EXMLDocError("Invalid XML name: the name may not be empty");
    if (!IsNameStart(static_cast<unsigned char>(name[0])))
        throw EXMLDocError("Invalid XML name '" + name + "': it may not begin with the '" +
                           name.substr(0, 1) + "' character");
    for (char c : name)
        if (!IsNameChar(static_cast<unsigned char>(c)))
            throw EXMLDocError("Invalid XML name '" + name + "': it may not contain the '" +
                               std::string(1, c) + "' character");
}

// Escapes for the serialiser. The text ends at its first null character, as pugixml's values do.
// Escaping '>' in text as well keeps a "]]>" from appearing there, which XML forbids in character
// data.
void AppendEscaped(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                // Attribute values are written between double quotes by WriteStartTag, so only
                // there would a quote end the value.
                if (attribute)
                    out += "&quot;";
                else
                    out += '"';
                break;
            // Line breaks and tabs in attribute values would be read back as blanks, and a carriage
            // return anywhere as a line feed.
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                if (attribute)
                    out += "&#10;";
                else
                    out += '\n';
                break;
            case '\t':
                if (attribute)
                    out += "&#9;";
                else
                    out += '\t';
                break;
            default:
                out += *p;
        }
    }
}

bool IsXmlWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An empty text counts as whitespace too, so form markers inside a run do not change the answer of
// IsDroppedOnLoad.
bool IsWhitespaceOnly(const char* text) {
    for (const char* p = text; *p; ++p)
        if (!IsXmlWhitespace(*p)) return false;
    return true;
}

// Adjacent text nodes are written as one run of text, and reading keeps a run of whitespace only where it is
// an element's sole content: such a run between other nodes would vanish when the written document is read
// again.
bool IsDroppedOnLoad(const pugi::xml_node& node) {
    // Looks at the whole run of adjacent text nodes around node, in both directions. In <a> with
    // the children " " and <b/>, the blank has an element beside it and the answer is true. With
    // the children " " and "x" the run holds more than whitespace and is kept anyway, so the
    // answer is false.
    if (!IsWhitespaceOnly(node.value())) return false;
    bool otherContent = false;
    pugi::xml_node s = node;
    while ((s = s.previous_sibling())) {
        // The run ends at the first node that is not plain text; comments and CDATA sections count
        // as other content as well.
        if (s.type() != pugi::node_pcdata) {
            otherContent = true;
            break;
        }
        if (!IsWhitespaceOnly(s.value())) return false;
    }
    s = node;
    while ((s = s.next_sibling())) {
        if (s.type() != pugi::node_pcdata) {
            otherContent = true;
            break;
        }
        if (!IsWhitespaceOnly(s.value())) return false;
    }
    // False when the run is all there is in the element, since the parser keeps whitespace in that
    // place.
    return otherContent;
}

// Writes a blank and a line feed as "&#32;&#10;". The parser then sees characters other than
// whitespace and keeps the node. Callers pass whitespace only, so the codes are those of ASCII
// characters.
void AppendWhitespaceAsReferences(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        out += "&#";
        out += std::to_string(static_cast<int>(*p));
        out += ';';
    }
}

// Writes the kinds of node that have no children. Kinds without a case, such as a declaration,
// write nothing.
void WriteLeaf(std::string& out, const pugi::xml_node& node) {
    switch (node.type()) {
        case pugi::node_pcdata:
            if (IsDroppedOnLoad(node))
                AppendWhitespaceAsReferences(out, node.value());
            else
                AppendEscaped(out, node.value(), false);
            return;
        case pugi::node_cdata: {
            out += "<![CDATA[";
            std::string value = node.value();
            std::size_t pos = 0;
            while ((pos = value.find("]]>", pos)) != std::string::npos) {
                // A CDATA section cannot contain its own end mark, so the mark is split over two
                // sections: "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>". Reading that gives
                // two nodes, which Text and InnerText join again.
                value.replace(pos, 3, "]]]]><![CDATA[>");
                // Skips the 15 characters just put in. They contain a "]]>" themselves, which the
                // search would otherwise find and replace without end.
                pos += 15;
            }
            out += value;
            out += "]]>";
            return;
        }
        case pugi::node_comment:
            out += "<!--";
            out += node.value();
            out += "-->";
            return;
        case pugi::node_pi:
            out += "<?";
            out += node.name();
            if (*node.value()) {
                out += ' ';
                out += node.value();
            }
            out += "?>";
            return;
        case pugi::node_doctype:
            out += "<!DOCTYPE ";
            out += node.value();
            out += '>';
            return;
        default:
            return;
    }
}

// Passes over form markers only. The holder needs no test here because it sits directly under the
// document, and TXMLDocument::Xml does not start a walk at it.
pugi::xml_node FirstVisibleChild(const pugi::xml_node& node) {
    pugi::xml_node child = node.first_child();
    while (child && IsFormMarker(child)) child = child.next_sibling();
    return child;
}

pugi::xml_node NextVisibleSibling(const pugi::xml_node& node) {
    pugi::xml_node sibling = node.next_sibling();
    while (sibling && IsFormMarker(sibling)) sibling = sibling.next_sibling();
    return sibling;
}

void WriteStartTag(std::string& out, const pugi::xml_node& node) {
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value(), true);
        out += '"';
    }
}

void WriteEndTag(std::string& out, const pugi::xml_node& node) {
    out += "</";
    out += node.name();
    out += '>';
}

// Writes a node and everything below it, walking the tree without recursion (request documents may be
// nested arbitrarily deep).
void WriteNode(std::string& out, const pugi::xml_node& root) {
    // For <a><b/>t</a> the walk writes "<a>", goes down to write "<b/>", steps on to "t", finds no
    // sibling, climbs to a, writes "</a>" and stops there.
    pugi::xml_node node = root;
    for (;;) {
        if (node.type() == pugi::node_element) {
            WriteStartTag(out, node);
            if (pugi::xml_node child = FirstVisibleChild(node)) {
                out += '>';
                node = child;
                continue;
            }
            if (node.first_child()) {  // only the marker of a "<x></x>" form
                out += '>';
                WriteEndTag(out, node);
            } else {
                out += "/>";
            }
        } else {
            WriteLeaf(out, node);
        }
        // Up to the next node to write, closing the elements that are done.
        for (;;) {
            // Tested before looking for a sibling, so that writing a node from the middle of a
            // tree does not run on into the nodes after it.
            if (node == root) return;
            if (pugi::xml_node next = NextVisibleSibling(node)) {
                node = next;
                break;
            }
            // A node without a following sibling was the last child, so its parent's end tag is
            // due now. The loop then looks for the parent's own sibling.
            node = node.parent();
            WriteEndTag(out, node);
        }
    }
}

// True when the childless element node was written "<x></x>" in text, false for "<x/>". Names and
// attribute values of the parsed tree point into the parsed copy of text (based at base), each at its own
// place in it: the start tag ends behind the closing quote of its last attribute, or behind its name, and
// only blanks stand between that and its "/>" or ">". Quotes cannot occur inside the value they delimit.
bool WrittenWithClosingTag(const pugi::xml_node& node, const char* base, std::string_view text) {
    // Turns a pointer into the parsed copy into a position in text. It fails for a pointer outside
    // the copy, and the caller then answers false, which leaves the element in its short form.
    auto offset = [base, &text](const char* where, std::size_t& at) {
        const std::ptrdiff_t d = where - base;
        if (d < 0 || static_cast<std::size_t>(d) >= text.size()) return false;
        at = static_cast<std::size_t>(d);
        return true;
    };
    std::size_t i = 0;
    // In <a b="1"></a> the value starts at 6 and its quotes stand at 5 and 7, so the scan goes on
    // at 8 and finds '>': true. In <a/> the name ends at 2, where '/' stands: false.
    if (const pugi::xml_attribute last = node.last_attribute()) {
        std::size_t value = 0;
        if (!offset(last.value(), value) || value == 0) return false;
        const char quote = text[value - 1];
        if (quote != '"' && quote != '\'') return false;
        // Searches the unparsed text, because parsing in place has overwritten quotes and
        // shortened entities in the copy.
        const std::size_t close = text.find(quote, value);
        if (close == std::string_view::npos) return false;
        i = close + 1;
    } else {
        if (!offset(node.name(), i)) return false;
        i += std::strlen(node.name());
    }
    while (i < text.size() && IsXmlWhitespace(text[i])) ++i;
    return i < text.size() && text[i] == '>';
}

// Marks the elements that the text wrote as "<x></x>": only childless elements need looking at. The walk
// goes down to first children and on to siblings, without a stack.
void MarkExpandedEmptyElements(Tree& tree, std::string_view text) {
    // text must be the same bytes the buffer held before parsing, without a byte order mark, so
    // that positions in both agree.
    const pugi::xml_node top = tree.doc;
    const char* base = tree.buffer.data();
    std::vector<pugi::xml_node> expanded;
    pugi::xml_node node = top.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (const pugi::xml_node child = node.first_child()) {
                node = child;
                continue;
            }
            if (WrittenWithClosingTag(node, base, text)) expanded.push_back(node);
        }
        for (;;) {
            if (const pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
            // Back at the document node: all top-level nodes have been walked, and the null node
            // ends the outer loop.
            if (node == top) {
                node = pugi::xml_node();
                break;
            }
        }
    }
    // An appended text node has an empty value, which is just what IsFormMarker recognises.
    for (pugi::xml_node& n : expanded) n.append_child(pugi::node_pcdata);
}

// Both results count from 1, and the column counts bytes, so a character of two UTF-8 bytes moves
// it on by two. An offset beyond the text stops at its end.
void LineAndColumn(std::string_view text, std::ptrdiff_t offset, int& line, int& column) {
    line = 1;
    column = 1;
    for (std::ptrdiff_t i = 0; i < offset && static_cast<std::size_t>(i) < text.size(); ++i) {
        if (text[static_cast<std::size_t>(i)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Parses UTF-8 text into a new tree or throws EDOMParseError. The tree has no owner yet; the
// caller sets it.
std::shared_ptr<Tree> ParseTree(const std::string& input) {
    std::string_view text = input;
    // Dropped before the copy is made, so that error offsets and the look-ups of
    // WrittenWithClosingTag refer to the same positions in text and buffer.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto tree = std::make_shared<Tree>();
    tree->buffer.assign(text);
    // Naming UTF-8 keeps the parser from guessing or converting the encoding, so it works directly
    // in the buffer. A declaration that still names the code page the text was converted from has
    // no effect.
    pugi::xml_parse_result result = tree->doc.load_buffer_inplace(tree->buffer.data(), tree->buffer.size(),
                                                                  kParseOptions, pugi::encoding_utf8);
    if (result.status == pugi::status_no_document_element)
        throw EDOMParseError("XML document must have a top level element.");
    if (!result) {
        int line = 0;
        int column = 0;
        LineAndColumn(text, result.offset, line, column);
        throw EDOMParseError(std::string("XML parse error: ") + result.description() + " (line " +
                             std::to_string(line) + ", column " + std::to_string(column) + ")");
    }
    int elements = 0;
    // pugixml accepts several top-level elements, so they are counted here. The holder does not
    // exist yet and cannot be counted by mistake.
    for (pugi::xml_node child = tree->doc.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) ++elements;
    if (elements > 1) throw EDOMParseError("Only one top level element is allowed in an XML document.");
    MarkExpandedEmptyElements(*tree, text);
    return tree;
}

// The encoding named in a leading declaration, or "".
std::string DeclaredEncoding(const std::string& bytes) {
    // Bytes that start with a byte order mark, and UTF-16 text, do not match here and give "".
    if (bytes.compare(0, 5, "<?xml") != 0) return std::string();
    const std::size_t end = bytes.find("?>");
    const std::size_t at = bytes.find("encoding", 0);
    // Each piece has to be found before the "?>", so that an "encoding" or a quote in the
    // document's body is not taken for the declaration's. A declaration with
    // encoding="windows-1251" gives "windows-1251".
    if (end == std::string::npos || at == std::string::npos || at > end) return std::string();
    const std::size_t quote = bytes.find_first_of("\"'", at);
    if (quote == std::string::npos || quote > end) return std::string();
    // Looks for the same kind of quote as the opening one; XML allows both.
    const std::size_t close = bytes.find(bytes[quote], quote + 1);
    if (close == std::string::npos || close > end) return std::string();
    return bytes.substr(quote + 1, close - quote - 1);
}

std::shared_ptr<Tree> NewTree(const std::shared_ptr<DocState>& owner) {
    auto tree = std::make_shared<Tree>();
    tree->owner = owner;
    return tree;
}

// Makes a pugixml handle from the stored pointer. A null pointer gives a null handle, whose type
// is node_null and whose name, value and children are empty, which is why many readers below need
// no check for an unassigned node.
pugi::xml_node P(pugi::xml_node_struct* node) {
    return pugi::xml_node(node);
}

}  // namespace

bool IsValidXmlName(const std::string& name) {
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!IsNameChar(static_cast<unsigned char>(c))) return false;
    return true;
}

// ---- TXMLNode

TXMLNode TXMLNode::Wrap(pugi::xml_node_struct* node) const {
    if (node == nullptr) return TXMLNode();
    return TXMLNode(tree_, node);
}

void TXMLNode::RequireElement(const char* operation) const {
    if (node_ == nullptr) throw EXMLDocError(std::string(operation) + ": the node is not assigned");
    if (P(node_).type() != pugi::node_element)
        throw EXMLDocError(std::string(operation) + ": the node \"" + NodeName() + "\" is not an element");
}

// An unassigned node falls into the default and answers ntReserved.
TNodeType TXMLNode::NodeType() const {
    switch (P(node_).type()) {
        case pugi::node_element:
            return ntElement;
        case pugi::node_pcdata:
            return ntText;
        case pugi::node_cdata:
            return ntCData;
        case pugi::node_comment:
            return ntComment;
        case pugi::node_pi:
        case pugi::node_declaration:
            return ntProcessingInstr;
        case pugi::node_doctype:
            return ntDocType;
        case pugi::node_document:
            return ntDocument;
        default:
            return ntReserved;
    }
}

std::string TXMLNode::NodeName() const {
    switch (P(node_).type()) {
        case pugi::node_element:
        case pugi::node_pi:
            return P(node_).name();
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        case pugi::node_comment:
            return "#comment";
        case pugi::node_document:
            return "#document";
        default:
            return std::string();
    }
}

std::string TXMLNode::NodeValue() const {
    const pugi::xml_node node = P(node_);
    switch (node.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            return node.value();
        case pugi::node_element:
            // Unlike Text, this does not throw for an element with child elements or comments; it
            // answers "".
            return IsTextElement() ? Text() : std::string();
        default:
            return std::string();
    }
}

void TXMLNode::SetNodeValue(const std::string& value) {
    // Needed although no node is added or removed: setting a text node to "", or an empty one to
    // some text, changes whether IsVisible counts it and so shifts the indexes of its siblings.
    ChangeGuard changed(tree_.get());
    if (node_ == nullptr) throw EXMLDocError("SetNodeValue: the node is not assigned");
    if (P(node_).type() == pugi::node_element) {
        // SetText passes nodes that are not elements back to here. The two tests are opposite, so
        // the calls cannot go round in circles.
        SetText(value);
        return;
    }
    P(node_).set_value(value.c_str());
}

// True when the element has text or CDATA children and nothing else that is visible. <x></x> gives
// false because its marker is skipped, and a comment beside the text gives false too.
bool TXMLNode::IsTextElement() const {
    const pugi::xml_node node = P(node_);
    if (node.type() != pugi::node_element) return false;
    bool any = false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (IsFormMarker(child)) continue;
        if (!IsTextKind(child)) return false;
        any = true;
    }
    return any;
}

// Joins the text and CDATA children of an element and throws on any other child, such as an
// element or a comment. An element without children gives "", as does an unassigned node; other
// kinds of node give their value.
std::string TXMLNode::Text() const {
    const pugi::xml_node node = P(node_);
    if (node.type() != pugi::node_element) return node ? node.value() : std::string();
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (IsFormMarker(child)) continue;
        if (!IsTextKind(child))
            throw EXMLDocError("Element \"" + std::string(node.name()) +
                               "\" does not contain a single text node");
        text += child.value();
    }
    return text;
}

// Collects text and CDATA at every depth in document order and leaves out comments:
// <a>x<b>y</b>z</a> gives "xyz". The walk uses parent and sibling links instead of recursion, so
// depth costs no stack.
std::string TXMLNode::InnerText() const {
    const pugi::xml_node root = P(node_);
    if (IsTextKind(root)) return root.value();
    std::string text;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (IsTextKind(node)) text += node.value();
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) node = node.parent();
        // Having climbed back to the root means its content is done; the root's own siblings are
        // not part of it.
        if (!node || node == root) break;
        node = node.next_sibling();
    }
    return text;
}

void TXMLNode::SetText(const std::string& text) {
    ChangeGuard changed(tree_.get());
    if (node_ == nullptr) throw EXMLDocError("SetText: the node is not assigned");
    pugi::xml_node node = P(node_);
    if (node.type() != pugi::node_element) {
        SetNodeValue(text);
        return;
    }
    // Frees all children, elements included, so handles to them must not be used afterwards.
    node.remove_children();
    // With an empty text this node is the form marker, and the element is written as "<x></x>"
    // rather than "<x/>".
    node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

bool TXMLNode::HasChildNodes() const {
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling())
        if (IsVisible(child, tree_.get())) return true;
    return false;
}

int TXMLNode::ChildCount() const {
    if (node_ == nullptr) return 0;
    // The count of an unchanged tree is answered from the cursor, so a loop that asks for
    // ChildCount on each pass does not walk the children every time.
    if (CursorFits(tree_.get(), node_) && cursor.count >= 0) return cursor.count;
    int count = 0;
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling())
        if (IsVisible(child, tree_.get())) ++count;
    // A cursor that already fits keeps its position, so counting between two calls of Child does
    // not send the second one back to the start.
    if (!CursorFits(tree_.get(), node_)) CursorReset(tree_.get(), node_);
    cursor.count = count;
    return count;
}

// Finds the visible child at index, going on from the last one found where possible: after
// Child(5), Child(6) takes one step, while Child(2) starts again at the first child. A negative or
// too large index and an unassigned node all throw.
TXMLNode TXMLNode::Child(int index) const {
    if (node_ != nullptr && index >= 0) {
        int i = 0;
        pugi::xml_node child = P(node_).first_child();
        if (CursorFits(tree_.get(), node_) && cursor.index >= 0 && cursor.index <= index) {
            i = cursor.index;
            child = P(cursor.node);
        } else if (!CursorFits(tree_.get(), node_)) {
            CursorReset(tree_.get(), node_);
        }
        for (; child; child = child.next_sibling()) {
            if (!IsVisible(child, tree_.get())) continue;
            if (i == index) {
                cursor.index = index;
                cursor.node = child.internal_object();
                return Wrap(child.internal_object());
            }
            ++i;
        }
    }
    throw EXMLDocError("List index out of bounds (" + std::to_string(index) + ")");
}

std::vector<TXMLNode> TXMLNode::ChildNodes() const {
    std::vector<TXMLNode> children;
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling())
        if (IsVisible(child, tree_.get())) children.push_back(Wrap(child.internal_object()));
    return children;
}

// Takes elements only, so positions in this list can differ from the indexes Child uses, which
// also count text and comments.
std::vector<TXMLNode> TXMLNode::ChildElements() const {
    std::vector<TXMLNode> children;
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) children.push_back(Wrap(child.internal_object()));
    return children;
}

// Matches the name exactly and answers the first such child, or an unassigned node.
TXMLNode TXMLNode::FindNode(const std::string& name) const {
    if (node_ == nullptr) return TXMLNode();
    return Wrap(P(node_).child(name.c_str()).internal_object());
}

TXMLNode TXMLNode::FindNodeIgnoringCase(const std::string& name) const {
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && SameTextAscii(child.name(), name))
            return Wrap(child.internal_object());
    return TXMLNode();
}

// Counts like Child, so the result can be passed to it. A node that is not a direct child, or is
// of another tree, gives -1.
int TXMLNode::IndexOf(const TXMLNode& other) const {
    int i = 0;
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling()) {
        if (!IsVisible(child, tree_.get())) continue;
        if (child.internal_object() == other.node_) return i;
        ++i;
    }
    return -1;
}

TXMLNode TXMLNode::FirstChild() const {
    for (pugi::xml_node child = P(node_).first_child(); child; child = child.next_sibling())
        if (IsVisible(child, tree_.get())) return Wrap(child.internal_object());
    return TXMLNode();
}

TXMLNode TXMLNode::LastChild() const {
    for (pugi::xml_node child = P(node_).last_child(); child; child = child.previous_sibling())
        if (IsVisible(child, tree_.get())) return Wrap(child.internal_object());
    return TXMLNode();
}

TXMLNode TXMLNode::NextSibling() const {
    if (node_ == nullptr) return TXMLNode();
    for (pugi::xml_node s = P(node_).next_sibling(); s; s = s.next_sibling())
        if (IsVisible(s, tree_.get())) return Wrap(s.internal_object());
    return TXMLNode();
}

TXMLNode TXMLNode::PreviousSibling() const {
    if (node_ == nullptr) return TXMLNode();
    for (pugi::xml_node s = P(node_).previous_sibling(); s; s = s.previous_sibling())
        if (IsVisible(s, tree_.get())) return Wrap(s.internal_object());
    return TXMLNode();
}

TXMLNode TXMLNode::ParentNode() const {
    const pugi::xml_node parent = P(node_).parent();
    // A top-level element and a detached node both have no parent here, which hides the document
    // node and the holder. An unassigned node leaves at the first test, before its tree would be
    // used.
    if (!parent || parent.type() != pugi::node_element || parent == tree_->holder) return TXMLNode();
    return Wrap(parent.internal_object());
}

// index counts visible children; a negative one, or one at or past the end, appends.
TXMLNode TXMLNode::AddChild(const std::string& name, int index) {
    ChangeGuard changed(tree_.get());
    RequireElement("AddChild");
    CheckName(name);
    pugi::xml_node node = P(node_);
    pugi::xml_node created;
    if (index >= 0 && index < ChildCount())
        created = node.insert_child_before(name.c_str(), P(Child(index).node_));
    else
        created = node.append_child(name.c_str());
    return Wrap(created.internal_object());
}

TXMLNode TXMLNode::AddTextChild(const std::string& name, const std::string& text) {
    ChangeGuard changed(tree_.get());
    RequireElement("AddChild");
    CheckName(name);
    pugi::xml_node created = P(node_).append_child(name.c_str());
    // An empty text leaves a form marker, so the new element is written with a closing tag.
    created.append_child(pugi::node_pcdata).set_value(text.c_str());
    return Wrap(created.internal_object());
}

TXMLNode TXMLNode::GetOrAddChild(const std::string& name) {
    TXMLNode found = FindNode(name);
    return found ? found : AddChild(name);
}

TXMLNode TXMLNode::AppendChild(const TXMLNode& child) {
    return InsertChild(-1, child);
}

// Answers the node in its new place. For a child from another tree that is a copy in this tree,
// and the handle passed in still means the original, so callers go on with the result.
TXMLNode TXMLNode::InsertChild(int index, const TXMLNode& child) {
    ChangeGuard changed(tree_.get());
    RequireElement("InsertChild");
    if (child.IsNull()) throw EXMLDocError("InsertChild: the node to insert is not assigned");
    pugi::xml_node node = P(node_);
    const bool atEnd = index < 0 || index >= ChildCount();
    // Fixed before the move, so index refers to the children as they were. With a, b, c, inserting
    // a at 2 puts it before c and gives b, a, c, where a ends up at 1.
    const pugi::xml_node before = atEnd ? pugi::xml_node() : P(Child(index).node_);
    pugi::xml_node result;
    if (child.tree_ == tree_) {
        // Inserting a node before itself leaves it where it is.
        if (before == P(child.node_)) return child;
        result = atEnd ? node.append_move(P(child.node_)) : node.insert_move_before(P(child.node_), before);
        // pugixml answers a null node when the target lies inside the moved node, or when the
        // kinds of node do not go together.
        if (!result)
            throw EXMLDocError("A node cannot be inserted into itself or into one of its descendants");
    } else {
        result = atEnd ? node.append_copy(P(child.node_)) : node.insert_copy_before(P(child.node_), before);
        if (!result) throw EXMLDocError("InsertChild: the node cannot be inserted here");
    }
    return Wrap(result.internal_object());
}

TXMLNode TXMLNode::InsertBefore(const TXMLNode& child, const TXMLNode& before) {
    if (before.IsNull()) return AppendChild(child);
    ChangeGuard changed(tree_.get());
    RequireElement("InsertBefore");
    if (child.IsNull()) throw EXMLDocError("InsertBefore: the node to insert is not assigned");
    // The reference node must be a direct child in this very tree; otherwise the insertion would
    // have no place to refer to.
    if (before.tree_ != tree_ || P(before.node_).parent() != P(node_))
        throw EXMLDocError("InsertBefore: the reference node is not a child of this node");
    if (before.node_ == child.node_) return child;
    pugi::xml_node result = child.tree_ == tree_
                                ? P(node_).insert_move_before(P(child.node_), P(before.node_))
                                : P(node_).insert_copy_before(P(child.node_), P(before.node_));
    if (!result) throw EXMLDocError("A node cannot be inserted into itself or into one of its descendants");
    return Wrap(result.internal_object());
}

// Detaches a child and leaves its handle usable, so it can be inserted elsewhere. Anything that is
// not a child of this node gives an unassigned result instead of an exception.
TXMLNode TXMLNode::RemoveChild(const TXMLNode& child) {
    ChangeGuard changed(tree_.get());
    if (node_ == nullptr || child.IsNull() || child.tree_ != tree_ || P(child.node_).parent() != P(node_))
        return TXMLNode();
    // The node lives on in the holder until it is inserted, released, or the tree is destroyed.
    tree_->Holder().append_move(P(child.node_));
    return child;
}

// Unlike RemoveChild this frees the node and all below it, so no handle to them may be used
// afterwards. An index out of range throws in Child.
void TXMLNode::DeleteChild(int index) {
    ChangeGuard changed(tree_.get());
    RequireElement("DeleteChild");
    TXMLNode child = Child(index);
    P(node_).remove_child(P(child.node_));
}

// Deletes the first child with exactly this name and answers whether there was one.
bool TXMLNode::DeleteChild(const std::string& name) {
    ChangeGuard changed(tree_.get());
    RequireElement("DeleteChild");
    pugi::xml_node child = P(node_).child(name.c_str());
    return child && P(node_).remove_child(child);
}

void TXMLNode::ClearChildNodes() {
    ChangeGuard changed(tree_.get());
    RequireElement("ClearChildNodes");
    P(node_).remove_children();
}

// The copy is in this tree but detached, so inserting it here later moves it and makes no second
// copy. A shallow clone of an element takes its attributes and leaves out its children; for other
// kinds deep makes no difference.
TXMLNode TXMLNode::CloneNode(bool deep) const {
    ChangeGuard changed(tree_.get());
    if (node_ == nullptr) throw EXMLDocError("CloneNode: the node is not assigned");
    pugi::xml_node holder = tree_->Holder();
    const pugi::xml_node node = P(node_);
    if (deep || node.type() != pugi::node_element) return Wrap(holder.append_copy(node).internal_object());
    pugi::xml_node copy = holder.append_child(node.name());
    for (const pugi::xml_attribute& a : node.attributes()) copy.append_copy(a);
    return Wrap(copy.internal_object());
}

bool TXMLNode::HasAttribute(const std::string& name) const {
    return static_cast<bool>(P(node_).attribute(name.c_str()));
}

// A missing attribute and an empty one both give ""; HasAttribute tells them apart, and
// AttributeStrict throws for the missing one.
std::string TXMLNode::Attribute(const std::string& name) const {
    return P(node_).attribute(name.c_str()).value();
}

std::string TXMLNode::AttributeStrict(const std::string& name) const {
    const pugi::xml_attribute a = P(node_).attribute(name.c_str());
    if (!a) throw EVariantTypeCastError("Could not convert variant of type (Null) into type (UnicodeString)");
    return a.value();
}

// Changes the first attribute of that name or adds it at the end. No ChangeGuard is needed here or
// in the other attribute methods, since the cursor follows child nodes only.
void TXMLNode::SetAttribute(const std::string& name, const std::string& value) {
    RequireElement("SetAttribute");
    pugi::xml_node node = P(node_);
    pugi::xml_attribute a = node.attribute(name.c_str());
    if (!a) {
        CheckName(name);
        a = node.append_attribute(name.c_str());
    }
    a.set_value(value.c_str());
}

// Appends without looking for an attribute of the same name, so the caller has to know that the
// name is new; a repeated one would be written twice.
void TXMLNode::AppendAttribute(const std::string& name, const std::string& value) {
    RequireElement("AppendAttribute");
    CheckName(name);
    P(node_).append_attribute(name.c_str()).set_value(value.c_str());
}

bool TXMLNode::RemoveAttribute(const std::string& name) {
    if (node_ == nullptr) return false;
    return P(node_).remove_attribute(name.c_str());
}

int TXMLNode::AttributeCount() const {
    int count = 0;
    for (pugi::xml_attribute a = P(node_).first_attribute(); a; a = a.next_attribute()) ++count;
    return count;
}

std::vector<std::pair<std::string, std::string>> TXMLNode::Attributes() const {
    std::vector<std::pair<std::string, std::string>> list;
    for (pugi::xml_attribute a = P(node_).first_attribute(); a; a = a.next_attribute())
        list.emplace_back(a.name(), a.value());
    return list;
}

std::string TXMLNode::Xml() const {
    std::string out;
    if (node_ != nullptr) WriteNode(out, P(node_));
    return out;
}

TXMLDocument TXMLNode::OwnerDocument() const {
    if (!tree_) return TXMLDocument();
    // The owner counts only while it still holds this tree. After its document has loaded another
    // text, nodes of the old tree would otherwise answer a document they are no longer in.
    if (auto state = tree_->owner.lock(); state && state->tree == tree_) return TXMLDocument(state);
    auto state = std::make_shared<DocState>();
    state->tree = tree_;
    // Recorded so that further calls answer the same state for as long as some document handle
    // keeps it alive.
    tree_->owner = state;
    return TXMLDocument(state);
}

// ---- TXMLDocument

TXMLDocument::TXMLDocument() : state_(std::make_shared<DocState>()) {
    // The state has to exist first, because the tree keeps a weak pointer to it.
    state_->tree = NewTree(state_);
}

TXMLDocument TXMLDocument::FromXML(const std::string& text) {
    TXMLDocument doc;
    doc.LoadFromXML(text);
    return doc;
}

TXMLDocument TXMLDocument::FromFile(const std::string& path) {
    TXMLDocument doc;
    doc.LoadFromFile(path);
    return doc;
}

void TXMLDocument::LoadFromXML(const std::string& text) {
    // Parsed completely before the state is touched, so a text that fails to parse leaves the
    // document with its former content.
    std::shared_ptr<Tree> tree = ParseTree(text);
    tree->owner = state_;
    state_->tree = std::move(tree);
}

void TXMLDocument::LoadFromFile(const std::string& path) {
    LoadFromXML(XmlBytesToUtf8(ReadFileBytes(path)));
}

void TXMLDocument::SaveToFile(const std::string& path) const {
    WriteFileBytes(path, Xml());
}

// Writes the visible top-level nodes one after another, without a declaration and without the
// detached nodes in the holder.
std::string TXMLDocument::Xml() const {
    std::string out;
    const Tree* tree = state_->tree.get();
    for (pugi::xml_node child = tree->doc.first_child(); child; child = child.next_sibling())
        if (IsVisible(child, tree)) WriteNode(out, child);
    return out;
}

TXMLNode TXMLDocument::DocumentElement() const {
    const std::shared_ptr<Tree>& tree = state_->tree;
    for (pugi::xml_node child = tree->doc.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && child != tree->holder)
            return TXMLNode(tree, child.internal_object());
    return TXMLNode();
}

TXMLNode TXMLDocument::AddChild(const std::string& name) {
    ChangeGuard changed(state_->tree.get());
    if (!IsEmpty()) throw EXMLDocError("Only one top level element is allowed in an XML document.");
    CheckName(name);
    const std::shared_ptr<Tree>& tree = state_->tree;
    // A new root goes in front of the holder, which is an element too and may already exist when
    // nodes were created before the root.
    pugi::xml_node created = tree->holder ? tree->doc.insert_child_before(name.c_str(), tree->holder)
                                          : tree->doc.append_child(name.c_str());
    return TXMLNode(tree, created.internal_object());
}

void TXMLDocument::SetDocumentElement(const TXMLNode& node) {
    ChangeGuard changed(state_->tree.get());
    if (node.IsNull() || P(node.node_).type() != pugi::node_element)
        throw EXMLDocError("SetDocumentElement: the node is not an element");
    const std::shared_ptr<Tree>& tree = state_->tree;
    TXMLNode old = DocumentElement();
    if (old == node) return;
    pugi::xml_node placed;
    // The new root takes the place of the old one, so comments before and after it keep their
    // positions. Without an old root it goes in front of the holder, or at the end when there is
    // none.
    pugi::xml_node before = old ? P(old.node_) : tree->holder;
    if (node.tree_ == tree) {
        placed = before ? tree->doc.insert_move_before(P(node.node_), before)
                        : tree->doc.append_move(P(node.node_));
        if (!placed) throw EXMLDocError("SetDocumentElement: the node cannot be moved here");
    } else {
        placed = before ? tree->doc.insert_copy_before(P(node.node_), before)
                        : tree->doc.append_copy(P(node.node_));
    }
    // Removed last, because the new root may come from inside the old one: freeing the old root
    // first would free that node with it. Handles to the old root and what is left below it must
    // not be used afterwards.
    if (old) tree->doc.remove_child(P(old.node_));
}

// The element stays detached until it is inserted somewhere. One that is never used takes memory
// for as long as the tree lives, unless ReleaseNode frees it.
TXMLNode TXMLDocument::CreateElement(const std::string& name) {
    ChangeGuard changed(state_->tree.get());
    CheckName(name);
    const std::shared_ptr<Tree>& tree = state_->tree;
    return TXMLNode(tree, tree->Holder().append_child(name.c_str()).internal_object());
}

// Frees a detached node early and clears the caller's handle. A node of another tree, one placed
// in the document, and one below a detached parent are left alone, and the handle keeps its node.
// Other handles to a freed node must not be used afterwards.
void TXMLDocument::ReleaseNode(TXMLNode& node) {
    const std::shared_ptr<Tree>& tree = state_->tree;
    if (node.IsNull() || node.tree_ != tree || !tree->holder) return;
    ChangeGuard changed(tree.get());
    pugi::xml_node n = P(node.node_);
    if (n.parent() != tree->holder) return;
    tree->holder.remove_child(n);
    node = TXMLNode();
}

// An empty text makes a node that IsVisible does not count once it is inserted.
TXMLNode TXMLDocument::CreateTextNode(const std::string& text) {
    ChangeGuard changed(state_->tree.get());
    const std::shared_ptr<Tree>& tree = state_->tree;
    pugi::xml_node node = tree->Holder().append_child(pugi::node_pcdata);
    node.set_value(text.c_str());
    return TXMLNode(tree, node.internal_object());
}

TXMLNode TXMLDocument::CreateCDataSection(const std::string& text) {
    ChangeGuard changed(state_->tree.get());
    const std::shared_ptr<Tree>& tree = state_->tree;
    pugi::xml_node node = tree->Holder().append_child(pugi::node_cdata);
    node.set_value(text.c_str());
    return TXMLNode(tree, node.internal_object());
}

// Leaves the source node untouched and puts the copy into this document's holder. A shallow import
// of an element takes its attributes but no children, as in CloneNode.
TXMLNode TXMLDocument::ImportNode(const TXMLNode& node, bool deep) {
    ChangeGuard changed(state_->tree.get());
    if (node.IsNull()) throw EXMLDocError("ImportNode: the node is not assigned");
    const std::shared_ptr<Tree>& tree = state_->tree;
    pugi::xml_node holder = tree->Holder();
    const pugi::xml_node source = P(node.node_);
    if (deep || source.type() != pugi::node_element)
        return TXMLNode(tree, holder.append_copy(source).internal_object());
    pugi::xml_node copy = holder.append_child(source.name());
    for (const pugi::xml_attribute& a : source.attributes()) copy.append_copy(a);
    return TXMLNode(tree, copy.internal_object());
}

namespace {

// Whether the declaration names an encoding other than UTF-8 and UTF-16 (a code page).
bool DeclaresCodePage(const std::string& declared) {
    std::string folded;
    for (char c : declared)
        if (c != '-' && c != '_') folded += FoldCase(c);
    // Hyphens and underscores are dropped and case is folded, so "UTF-8" and "utf_8" are the same,
    // and "UTF-16LE" matches by its beginning. "windows-1251" is a code page; an empty name is
    // not.
    return !folded.empty() && folded != "utf8" && folded.rfind("utf16", 0) != 0;
}

}  // namespace

// Decides by byte order mark first, then by a declared code page, and leaves the rest to
// DecodeText. A mark outranks the declaration.
std::string XmlBytesToUtf8(const std::string& bytes) {
    const bool hasBom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
                        bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (!hasBom) {
        const std::string declared = DeclaredEncoding(bytes);
        if (DeclaresCodePage(declared)) {
            try {
                return CodePageToUtf8(bytes, declared);
            } catch (const EConvertError& e) {
                // Turned into the parser's exception type, so callers that load a document meet
                // one kind of error for unreadable input.
                throw EDOMParseError(std::string("Unsupported XML encoding \"") + declared +
                                     "\": " + e.what());
            }
        }
    }
    return DecodeText(bytes).text;
}

namespace {

// The offset of the first code unit of UTF-16 bytes (after their mark) that is an unpaired surrogate or
// half a unit; npos when the bytes are valid UTF-16.
size_t InvalidUtf16At(std::string_view bytes, bool bigEndian) {
    // Reads one 16-bit unit from two bytes: 3D D8 is 0xD83D in little-endian order. The caller
    // makes sure that both bytes exist.
    const auto unit = [&](size_t at) {
        const auto hi = static_cast<unsigned char>(bytes[at + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[at + (bigEndian ? 1 : 0)]);
        return static_cast<unsigned>(hi << 8 | lo);
    };
    for (size_t at = 0; at < bytes.size(); at += 2) {
        // An odd number of bytes leaves half a unit at the end.
        if (at + 1 >= bytes.size()) return at;
        const unsigned u = unit(at);
        // A low surrogate is valid only after a high one, and those pairs are consumed together
        // below, so one met here stands alone.
        if (u >= 0xDC00 && u <= 0xDFFF) return at;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The size is tested first, so the next unit is read only when both its bytes are
            // there. Little-endian 3D D8 00 DE gives 0xD83D and 0xDE00, a valid pair.
            if (at + 3 >= bytes.size() || unit(at + 2) < 0xDC00 || unit(at + 2) > 0xDFFF) return at;
            // Together with the step of the loop this passes the four bytes of the pair.
            at += 2;
        }
    }
    return std::string_view::npos;
}

[[noreturn]] void NotValidIn(const char* encoding, size_t offset) {
    throw EDOMParseError(std::string("The text is not valid ") + encoding + " at byte " +
                         std::to_string(offset));
}

}  // namespace

// Answers bytes itself when it is valid UTF-8, which spares a copy, and otherwise fills converted
// and answers that. The result refers to one of the two arguments, so both must outlive it.
// Unconverted bytes keep their byte order mark, which ParseTree removes.
const std::string& XmlBytesAsUtf8Strict(const std::string& bytes, std::string& converted) {
    const std::string_view all(bytes);
    if (all.starts_with("\xFF\xFE") || all.starts_with("\xFE\xFF")) {
        const bool bigEndian = all.starts_with("\xFE\xFF");
        // The mark is cut off for the check, and its two bytes are added again so that the message
        // counts from the start of the input.
        if (const size_t bad = InvalidUtf16At(all.substr(2), bigEndian); bad != std::string_view::npos)
            NotValidIn(bigEndian ? "UTF-16BE" : "UTF-16LE", bad + 2);
        return converted = XmlBytesToUtf8(bytes);
    }
    const size_t skip = all.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // After a UTF-8 mark the declaration is not consulted, and the text is checked as UTF-8
    // whatever it names.
    if (const std::string declared = skip == 0 ? DeclaredEncoding(bytes) : ""; DeclaresCodePage(declared)) {
        try {
            return converted = CodePageToUtf8(bytes, declared, true);
        } catch (const EConvertError& e) {
            throw EDOMParseError(std::string("XML encoding \"") + declared + "\": " + e.what());
        }
    }
    if (const size_t bad = InvalidUtf8At(all.substr(skip)); bad != std::string_view::npos)
        NotValidIn("UTF-8", bad + skip);
    return bytes;
}

std::string XmlBytesToUtf8Strict(const std::string& bytes) {
    std::string converted;
    const std::string& text = XmlBytesAsUtf8Strict(bytes, converted);
    // Comparing addresses tells which of the two strings was answered. Only the unconverted bytes
    // can still need their mark removed, which the next line does.
    if (&text == &converted) return converted;
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// Escapes text for callers that build XML by hand. It goes by the length of s and not up to a null
// character, and unlike AppendEscaped it drops characters XML 1.0 cannot hold and replaces broken
// UTF-8.
std::string EscapeXml(std::string_view s, TXmlEscape where) {
    const bool attribute = where == TXmlEscape::Attribute;
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t at = 0; at < s.size();) {
        const char c = s[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const size_t from = at;
            const char32_t cp = NextCodePoint(s, at);
            // A real U+FFFD in the text takes three bytes (EF BF BD) and is copied like any other
            // character. The same code point after a step of another length stands for a malformed
            // sequence, and the replacement character is written for it.
            if (cp == 0xFFFD && at - from != 3)
                out += "\xEF\xBF\xBD";  // a byte that starts no UTF-8 sequence
            else if (cp != 0xFFFE && cp != 0xFFFF)
                out.append(s, from, at - from);
            continue;
        }
        ++at;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                // Parsers turn tabs and line breaks in attribute values into blanks unless they
                // are written as references.
                out += attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            case '\r':
                out += where == TXmlEscape::Content ? "\r" : "&#13;";
                break;
            default:
                // The control characters left at this point, the null character among them, are
                // not allowed in XML 1.0 and are dropped.
                if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
    return out;
}

}  // namespace platform
