// The deleted and changed grid rows of a web client's save request: whatever the request, the row
// bookkeeping and the submission end or raise an exception with a message; afterwards the request holds
// neither list (when it held each at most once), the two changed-row lists run in parallel with every entry
// made of quoted row numbers each followed by a comma, and every stored value is either deleted or on a row
// from 1. No attachment folder is set, so nothing on disk is touched.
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
#include "transactions/uValidate.h"

namespace {

// "'a','b'," or empty.
bool QuotedRowList(const std::string& entry) {
    if (entry.empty()) return true;
    size_t at = 0;
    while (at < entry.size()) {
        if (entry[at] != '\'') return false;
        size_t close = at + 1;
        for (;; ++close) {
            if (close >= entry.size()) return false;
            if (entry[close] == '\'') {
                if (close + 1 < entry.size() && entry[close + 1] == '\'') {
                    ++close;
                    continue;
                }
                break;
            }
        }
        if (close + 1 >= entry.size() || entry[close + 1] != ',') return false;
        at = close + 2;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFormulaFuzzSession& session = ScriptedFuzzSession();
    static const platform::TXMLDocument form = platform::TXMLDocument::FromXML(fuzzforms::kPlaceholderForm);
    platform::TXMLDocument request;
    if (!FuzzRequest(data, size, request)) return 0;
    if (!request.DocumentElement()) return 0;
    // Each list is taken out of the request once; a request holding one twice keeps the second.
    int delLists = 0, changedLists = 0;
    for (const platform::TXMLNode& child : request.DocumentElement().ChildElements()) {
        delLists += child.NodeName() == "delrows";
        changedLists += child.NodeName() == "changedrows";
    }
    if (delLists > 1 || changedLists > 1) return 0;
    TKMVDataObj obj;
    BindFuzzForm(obj, session, form);
    obj.XMLDoc = request;
    try {
        obj.RemoveDeletedWebRowsFromStoreDate();
        obj.SubmitClientValuesToSD();
        obj.CreateChangedRowsList();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        return 0;
    }
    const platform::TXMLNode root = obj.XMLDoc.DocumentElement();
    if (root.FindNode("delrows") || root.FindNode("changedrows")) abort();
    const TValidate& v = *obj.DbCall->Validate;
    if (v.chgrowdcs.Count() != v.chgrownos.Count()) abort();
    for (int i = 0; i < v.chgrownos.Count(); ++i)
        if (!QuotedRowList(v.chgrownos[i])) abort();
    for (const auto& r : obj.DbCall->StoreData->FieldList)
        if (r->RowNo != -1 && r->RowNo < 1) abort();
    return 0;
}
