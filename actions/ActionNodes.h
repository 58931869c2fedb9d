#pragma once
// Reading the parameter nodes of action tasks.
#include <string>

#include "platform/Xml.h"

namespace actionnodes {

// The text of n's child element `name`; empty when n is null or has no such child.
inline std::string ChildValue(const platform::TXMLNode& n, const std::string& name) {
    if (!n) return {};
    const platform::TXMLNode c = n.FindNode(name);
    return c ? c.Text() : std::string();
}

// The text of n's first child; empty when it has none.
inline std::string FirstChildText(const platform::TXMLNode& n) {
    if (!n || n.ChildCount() == 0) return {};
    return n.Child(0).Text();
}

}  // namespace actionnodes
