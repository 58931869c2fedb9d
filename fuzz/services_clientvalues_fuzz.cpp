// The client value submission, which reads request XML a web client sends: whatever the request, the
// submission ends or raises an exception with a message; afterwards the store is out of web-data mode,
// every stored value sits on a row from 1, and the rendered data node (unless a value fails to render,
// with a message) is one text without control characters that opens and closes as the form-data JSON does.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "fuzz/FuzzFormDataObj.h"
#include "fuzz/PlaceholderFuzzForm.h"
#include "fuzz/ScriptedFuzzSession.h"
#include "platform/Xml.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFormulaFuzzSession& session = ScriptedFuzzSession();
    static const platform::TXMLDocument form = platform::TXMLDocument::FromXML(fuzzforms::kPlaceholderForm);
    platform::TXMLDocument request;
    if (!FuzzRequest(data, size, request)) return 0;
    TKMVDataObj obj;
    BindFuzzForm(obj, session, form);
    obj.XMLDoc = request;
    try {
        obj.SubmitClientValuesToSD();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        return 0;
    }
    TStoreData& sd = *obj.DbCall->StoreData;
    if (sd.webdata || !sd.ClientNotify || sd.ins_del_rows.Count() != 0) abort();
    for (const auto& r : sd.FieldList)
        if (r->RowNo < 1) abort();
    // A numeric field may hold a text that is no number (the submission stores what the client sent): its
    // rendering raises a conversion error, as a service call answers it.
    try {
        for (const auto& r : sd.FieldList)
            if (r->fld) obj.FieldToJSON(r->fld, r.get(), -1);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        return 0;
    }
    obj.EndDataJSON();
    const std::string& json = obj.jsonstr;
    if (sd.FieldList.empty() != json.empty()) abort();
    if (!json.empty() && (json.rfind("{\"data\":[", 0) != 0 || json.substr(json.size() - 2) != "]}")) abort();
    for (const char c : json)
        if (static_cast<unsigned char>(c) < 0x20) abort();
    return 0;
}
