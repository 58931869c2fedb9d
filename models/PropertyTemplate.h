#pragma once
// One row of a property template: a code with its designer caption, editor kind, choices or editor name,
// default text and whether the designer hides it ("t") or shows it ("f").
#include <cstddef>
#include <string>

#include "platform/Xml.h"

struct TPropertyRow {
    const char* code;
    const char* cap;
    const char* type;
    const char* desc;
    const char* def;
    const char* hide;
};

// Adds (or, for a code already there, rewrites in place) the code element of a kind element: the
// attributes cap, type, desc and hide in this order and the default as its text.
void AddProperty(platform::TXMLNode& kind, const TPropertyRow& row);

// A kind element at the end of the root, filled with its rows in order.
template <size_t N>
void AddKind(platform::TXMLNode& root, const char* name, const TPropertyRow (&rows)[N]) {
    platform::TXMLNode kind = root.AddChild(name);
    for (const TPropertyRow& r : rows) AddProperty(kind, r);
}
