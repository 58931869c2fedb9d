// The page details and page type of a stored page definition: the input is the definition's XML.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::TXMLDocument d;
    try {
        d = platform::TXMLDocument::FromXML(text);
    } catch (const platform::Exception&) {
        return 0;
    }
    for (const auto& row : TupdateMgr::PageDetails(d)) (void)row.sname.size();
    (void)TupdateMgr::PageType(d).size();
    return 0;
}
