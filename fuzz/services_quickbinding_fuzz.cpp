// The selective binding of the quick paths, whose action and name lists come from a web client's request
// (lines: act, field list, visible DCs, fill-grid list, fill-grid DC): whatever the lists, the name check
// refuses them with its message or the controller binds with a quick-loaded definition holding every DC
// of the form and every field the list names.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/PlaceholderFuzzForm.h"
#include "fuzz/ScriptedFuzzSession.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFormulaFuzzSession& session = ScriptedFuzzSession();
    static const platform::TXMLDocument form = platform::TXMLDocument::FromXML(fuzzforms::kPlaceholderForm);
    std::vector<std::string> lines =
        platform::SplitString(std::string(reinterpret_cast<const char*>(data), size), "\n");
    lines.resize(5);
    const std::string &act = lines[0], &fields = lines[1], &visible = lines[2], &grids = lines[3],
                      &griddc = lines[4];
    try {
        TKMVDataObj::CheckSelectedNames(form, "f", fields, grids, griddc);
    } catch (const std::exception& e) {
        if (std::string(e.what()).rfind("Field ", 0) != 0) abort();
        return 0;
    }
    TDbCall call;
    call.Dbm = &session.dbm;
    call.qoprovider = session.provider.get();
    call.sxml = &form;
    try {
        call.CreateObjects(act, "f", fields, visible, grids, griddc);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        return 0;
    }
    TStructDef& def = *call.Struct;
    if (!def.quickload || def.frames.size() != 2 || !call.StoreData || !call.Validate) abort();
    for (const std::string& name : platform::SplitString(fields, ","))
        if (!platform::Trim(name).empty() && !def.GetField(platform::Trim(name))) abort();
    return 0;
}
