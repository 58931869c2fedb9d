#pragma once
// Small writers shared by the form builder's node builders.
#include <string>

#include "data/uXDS.h"
#include "platform/Strings.h"
#include "platform/Xml.h"

namespace formnodes {

// A designer yes-or-no text as a definition flag.
inline std::string Flag(const std::string& text) {
    return platform::LowerCase(text) == "true" ? "True" : "False";
}

// The text of the property element `code`, created when the element has none.
inline void SetCode(platform::TXMLNode node, const std::string& code, const std::string& value) {
    node.GetOrAddChild(code).SetText(value);
}

inline std::string Col(TXDS& d, const char* name) {
    return d.fieldbyname(name).AsString();
}

}  // namespace formnodes
