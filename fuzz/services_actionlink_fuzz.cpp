// The action-link items of a workflow action request, which reach the service from anyone who holds an
// approval mail: the input's first line is the request, the rest the link's nine comma-separated items,
// signed with a fixed key. A link acts only for a request it names: its recipient exactly, its form
// without letter case; a link signed with another key never opens.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "services/ActionLinkRequest.h"
#include "transactions/uWorkFlowRuntime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line = input.find('\n');
    const std::string request = input.substr(0, line);
    const std::string linkItems = line == std::string::npos ? std::string() : input.substr(line + 1);
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(request);
    } catch (const platform::Exception&) {
        return 0;
    }
    const platform::TXMLNode root = doc.DocumentElement();
    const TActionLinkRequest link = ReadActionLinkRequest(root);
    if (!link.fromLink && (!link.recipient.empty() || !link.enc.empty())) abort();
    if (link.enc != platform::Trim(link.enc)) abort();
    static const std::string key = "fuzz key";
    std::vector<std::string> items;
    // The request's own link text, and the input's items signed under the key.
    for (const std::string& enc : {link.enc, SignedLinkText(linkItems, key)}) {
        if (!OpenLinkText(enc, key, items)) continue;
        double id = 0;
        if (!platform::TryStrToFloat(platform::Trim(root ? root.Attribute("recordid") : ""), id,
                                     platform::FixedFormatSettings()))
            id = 0;
        const std::string form = root ? root.Attribute("transid") : std::string();
        const std::string action = root ? root.Attribute("actname") : std::string();
        if (LinkNamesRequest(items, "app1", form, id, action, link.recipient) &&
            (items[8] != link.recipient || !platform::SameText(items[1], form) ||
             !platform::SameText(items[0], "app1")))
            abort();
        if (OpenLinkText(enc, "other key", items)) abort();
    }
    if (LinkNamesRequest({}, "", "", 0, "", "")) abort();
    return 0;
}
