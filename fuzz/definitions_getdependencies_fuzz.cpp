// The field dependency analysis on form definition XML from outside: the document road (plain, and as a
// service session of a mobile client with its JSON rows) and the field-row road on a scripted connection.
// The first byte chooses the road; the rest is the document.
#include <cstdint>
#include <memory>
#include <string>

#include "definitions/uGetDependencies.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ModelFuzzSession.h"
#include "platform/Exception.h"
#include "platform/Xml.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TModelFuzzSession session;
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte() % 3;
    TXMLDocument doc;
    try {
        doc.LoadFromXML(in.Rest());
    } catch (const Exception&) {
        return 0;
    }
    TGeneralFunctions& gf = *session.dbm->gf;
    // Application variables loaded, so that unknown names in SQL are told from variables.
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->Add("region=North");
    gf.IsService = mode == 1;
    gf.MobileWSFlag = mode == 1;
    try {
        TGetDependencies d(session.provider.get(), "fuzz", doc);
        d.StoreInTable = mode == 2;
        d.GetDependencies();
    } catch (const Exception&) {
    }
    return 0;
}
