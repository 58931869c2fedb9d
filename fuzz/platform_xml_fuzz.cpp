// The XML wrapper: load, walk every node with the readers the models use, save, and load the saved text
// again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Exception.h"
#include "platform/Xml.h"

using namespace platform;

namespace {

void Walk(const TXMLNode& node, int depth) {
    node.NodeName();
    node.NodeValue();
    node.InnerText();
    try {
        node.Text();
    } catch (const EXMLDocError&) {
    }
    for (const auto& attribute : node.Attributes()) node.AttributeStrict(attribute.first);
    if (depth > 200) return;  // the readers' own recursion is what is tried, not the walk's
    for (const TXMLNode& child : node.ChildNodes()) Walk(child, depth + 1);
    node.FindNode("a");
    node.FindNodeIgnoringCase("A");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TXMLDocument doc;
    try {
        doc.LoadFromXML(text);
    } catch (const Exception&) {
        return 0;
    }
    if (TXMLNode root = doc.DocumentElement()) Walk(root, 0);
    const std::string saved = doc.Xml();
    TXMLDocument again;
    again.LoadFromXML(saved);
    if (again.Xml() != saved) std::abort();
    return 0;
}
