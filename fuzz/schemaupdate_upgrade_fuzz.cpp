// The stored-definition upgrade: the input is a stored definition's XML, upgraded against the form
// template and, as an iview, against the iview template.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/Xml.h"
#include "schemaupdate/uStructUpgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool forms : {true, false}) {
        TStructUpgrade u;
        try {
            u.xml = platform::TXMLDocument::FromXML(text);
        } catch (const platform::Exception&) {
            return 0;
        }
        u.enode = u.xml.DocumentElement();
        if (!u.enode) return 0;
        if (forms) {
            u.LoadFormTemplate();
            u.UpgradeFormXML();
        } else {
            u.LoadIviewTemplate();
            u.UpgradeIviewXML();
        }
        u.enode.Xml();
    }
    return 0;
}
