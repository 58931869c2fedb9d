// The iview definition loader on definition XML from files.
#include <cstdint>
#include <string>

#include "fuzz/ModelFuzzSession.h"
#include "models/uViewDef.h"
#include "platform/Exception.h"
#include "platform/Xml.h"

using namespace platform;

// Parses the whole input as XML and builds one view definition from it, on a session made in the
// first run and shared by later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TModelFuzzSession session;
    TXMLDocument doc;
    try {
        doc.LoadFromXML(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        // Input refused as XML never reaches the constructor.
        return 0;
    }
    try {
        viewdef::TViewDef v(*session.provider, "fuzz", "", "", doc);
    } catch (const Exception&) {
    }
    return 0;
}
