#pragma once
// How the definition models read property values: a property is a child element named by its code, its
// text is the value, and an absent one reads as empty text.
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

}  // namespace structdeftext
