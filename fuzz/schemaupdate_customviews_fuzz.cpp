// The saved views of one list view kept from a stored custom-view document: the input is the list view's
// name on the first line, then the document's XML.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t eol = text.find('\n');
    const std::string lview = eol == std::string::npos ? text : text.substr(0, eol);
    platform::TXMLDocument d;
    try {
        d = platform::TXMLDocument::FromXML(eol == std::string::npos ? std::string() : text.substr(eol + 1));
    } catch (const platform::Exception&) {
        return 0;
    }
    TupdateMgr::KeepViewsOf(d, lview);
    if (!d.IsEmpty()) (void)d.Xml().size();
    return 0;
}
