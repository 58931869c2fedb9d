// The reading of an iview service request: the input is the request XML. A request is either refused with
// a message or read into an output and paging in range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "services/IviewService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(input);
    } catch (const platform::Exception&) {
        return 0;
    }
    const platform::TXMLNode root = doc.DocumentElement();
    if (!root) return 0;
    try {
        const TIviewRequest r = ReadIviewRequest(root);
        if (r.pagesize < 0 || r.pagesize > 1000000 || r.pageno < 1 || r.pageno > 1000000) abort();
        if (r.iview.empty() || r.iview != platform::Trim(r.iview)) abort();
        const std::string output = platform::LowerCase(platform::Trim(root.Attribute("output")));
        if (r.json != (output == "json")) abort();
    } catch (const platform::Exception& e) {
        if (std::string(e.what()).empty()) abort();
    }
    return 0;
}
