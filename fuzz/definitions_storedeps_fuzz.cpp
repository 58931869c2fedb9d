// The dependency recorder of a form import on form definition XML from outside: the document is scanned
// for its fields' queries, expressions, fill links, fill grids, pop-up queries and prefix fields, written
// back in place, and its relation rows go to a scripted connection.
#include <cstdint>
#include <memory>
#include <string>

#include "definitions/import/uStoreDependencies.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ModelFuzzSession.h"
#include "platform/Exception.h"
#include "platform/Xml.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TModelFuzzSession session;
    static TStoreDependencies recorder(session.provider.get(), true);
    TFuzzInput in(data, size);
    TXMLDocument doc;
    try {
        doc.LoadFromXML(in.Rest());
    } catch (const Exception&) {
        return 0;
    }
    TGeneralFunctions& gf = *session.dbm->gf;
    gf.AppVars = std::make_unique<TStringList>();
    gf.AppVars->Add("region=North");
    recorder.SXML = doc;
    recorder.transid = "fuzz";
    try {
        recorder.StoreDependencies();
    } catch (const Exception&) {
    }
    recorder.ClearValues();
    return 0;
}
