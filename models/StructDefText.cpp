/*
 * Reads property values so that a null node or an absent code gives an empty result instead of a
 * failure; RequiredInt is the strict reader and raises when the text is no integer.
 */
#include "models/StructDefText.h"

#include "models/uStructDef.h"
#include "platform/Numbers.h"

using namespace platform;

namespace structdeftext {

std::string Txt(const TXMLNode& parent, const char* code) {
    if (!parent) return {};
    const TXMLNode n = parent.FindNode(code);
    return n ? n.Text() : std::string();
}

bool IsTrue(const TXMLNode& parent, const char* code) {
    // Case counts: "true" or "T" reads as false, just as an absent property does.
    return Txt(parent, code) == "True";
}

TXMLNode FirstChildElement(const TXMLNode& parent) {
    if (!parent) return {};
    for (TXMLNode c = parent.FirstChild(); c; c = c.NextSibling())
        if (c.NodeType() == ntElement) return c;
    return {};
}

std::vector<std::string> ListItems(const TXMLNode& list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const TXMLNode& c : list.ChildElements()) out.push_back(c.Text());
    return out;
}

std::unique_ptr<TStringList> ChildLines(const TXMLNode& node) {
    if (!node || !node.HasChildNodes()) return nullptr;
    auto lines = std::make_unique<TStringList>();
    // Mixed content keeps its order: x<b>y</b> gives the lines x and y. Other node types are
    // skipped, so a node holding nothing but a comment gives an empty list, not null.
    for (const TXMLNode& c : node.ChildNodes()) {
        if (c.NodeType() == ntElement)
            lines->Add(c.Text());
        else if (c.NodeType() == ntText || c.NodeType() == ntCData)
            lines->Add(c.NodeValue());
    }
    return lines;
}

int RequiredInt(const TXMLNode& parent, const char* code, const char* caption, const char* kind) {
    const std::string text = Txt(parent, code);
    int v = 0;
    // An absent property arrives here as "" and is reported like any other text that is no
    // integer.
    if (!TryStrToInt(text, v))
        throw EStructDefError("Invalid form definition: " + std::string(kind) + " \"" + parent.NodeName() +
                              "\": " + code + " (" + caption + ") must hold an integer, not '" + text + "'");
    return v;
}

std::vector<std::string> CommaItems(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        // "a,b,,c" gives a and b; ",a" gives nothing; the comma ending "a," adds no item.
        if (end == start) break;
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace structdeftext
