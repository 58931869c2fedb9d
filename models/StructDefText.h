#pragma once
// How the definition models read property values: a property is a child element named by its code, its
// text is the value, and an absent one reads as empty text.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"

namespace structdeftext {

// The text of the child element `code`; "" when absent. An element holding elements raises EXMLDocError.
std::string Txt(const platform::TXMLNode& parent, const char* code);
// The exact "True" rule of Boolean properties.
bool IsTrue(const platform::TXMLNode& parent, const char* code);
platform::TXMLNode FirstChildElement(const platform::TXMLNode& parent);
// The texts of the child elements of a list-valued property, in order; none for a null node.
std::vector<std::string> ListItems(const platform::TXMLNode& list);
// One line per child node (the text of an element child, the value of a text child); null when the node is
// absent or has no children.
std::unique_ptr<platform::TStringList> ChildLines(const platform::TXMLNode& node);
// The child `code` as a decimal integer; raises EStructDefError naming the element, the code and its
// caption when it is not one.
int RequiredInt(const platform::TXMLNode& parent, const char* code, const char* caption, const char* kind);
// The comma items of a list up to the first empty one.
std::vector<std::string> CommaItems(const std::string& list);

// The property elements of one element, found in one walk over its children: for an element whose
// properties are read many times over (a field reads about 35), in place of a walk over its children per
// property. A code "a<n>" (n below 128) is the first child element of that name, as FindNode finds it;
// any other code is looked up as FindNode looks it up. The element's children must not change while the
// index is in use.
class TPropertyIndex {
public:
    explicit TPropertyIndex(const platform::TXMLNode& parent);
    const platform::TXMLNode& Parent() const { return parent_; }
    platform::TXMLNode Find(const char* code) const;
    // As Txt, IsTrue and RequiredInt of the parent.
    std::string Txt(const char* code) const;
    bool IsTrue(const char* code) const { return Txt(code) == "True"; }
    int RequiredInt(const char* code, const char* caption, const char* kind) const;

private:
    platform::TXMLNode parent_;
    std::array<platform::TXMLNode, 128> numbered_;  // by n of the code "a<n>"
};

}  // namespace structdeftext
