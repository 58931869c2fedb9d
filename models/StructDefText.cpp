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
    for (const TXMLNode& c : node.ChildNodes()) {
        if (c.NodeType() == ntElement)
            lines->Add(c.Text());
        else if (c.NodeType() == ntText || c.NodeType() == ntCData)
            lines->Add(c.NodeValue());
    }
    return lines;
}

namespace {

int IntOf(const TXMLNode& parent, const std::string& text, const char* code, const char* caption,
          const char* kind) {
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EStructDefError("Invalid form definition: " + std::string(kind) + " \"" + parent.NodeName() +
                              "\": " + code + " (" + caption + ") must hold an integer, not '" + text + "'");
    return v;
}

// n of a code "a<n>" with n below `limit`, else -1.
int CodeNumber(const char* code, size_t limit) {
    if (code[0] != 'a' || code[1] < '1' || code[1] > '9') return -1;
    size_t n = 0;
    for (const char* c = code + 1; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        n = n * 10 + static_cast<size_t>(*c - '0');
        if (n >= limit) return -1;
    }
    return static_cast<int>(n);
}

}  // namespace

int RequiredInt(const TXMLNode& parent, const char* code, const char* caption, const char* kind) {
    return IntOf(parent, Txt(parent, code), code, caption, kind);
}

TPropertyIndex::TPropertyIndex(const TXMLNode& parent) : parent_(parent) {
    if (!parent_) return;
    for (TXMLNode c = parent_.FirstChild(); c; c = c.NextSibling()) {
        if (c.NodeType() != ntElement) continue;
        const int n = CodeNumber(c.NodeName().c_str(), numbered_.size());
        if (n >= 0 && !numbered_[static_cast<size_t>(n)]) numbered_[static_cast<size_t>(n)] = c;
    }
}

TXMLNode TPropertyIndex::Find(const char* code) const {
    if (!parent_) return {};
    const int n = CodeNumber(code, numbered_.size());
    return n >= 0 ? numbered_[static_cast<size_t>(n)] : parent_.FindNode(code);
}

std::string TPropertyIndex::Txt(const char* code) const {
    const TXMLNode n = Find(code);
    return n ? n.Text() : std::string();
}

int TPropertyIndex::RequiredInt(const char* code, const char* caption, const char* kind) const {
    return IntOf(parent_, Txt(code), code, caption, kind);
}

std::vector<std::string> CommaItems(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end == start) break;
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace structdeftext
