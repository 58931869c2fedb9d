// The fill task's reading of fill definitions, which arrive as text from formulas and action tasks:
// whatever the text, a fill either ends or raises an exception with a message, the frames it touched are
// each named once, and every target row it added holds values. SQL nodes fail here (the session's
// connection is never opened); nodes that fill one frame from another run whole.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>

#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Xml.h"
#include "transactions/uFillStruct.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

namespace {

const char* const kForm =
    "<root><f cat=\"tstruct\"><a1>f</a1><a2>F</a2></f>"
    "<dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>ft</a5><a6>False</a6></dc1>"
    "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></docno>"
    "<dc2 cat=\"dc\"><a1>dc2</a1><a2>L</a2><a3>2</a3><a5>ftdet</a5><a6>True</a6></dc2>"
    "<item cat=\"field\" dcno=\"2\"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></item>"
    "<note cat=\"field\" dcno=\"2\"><a1>note</a1><a2>Note</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></note>"
    "<dc3 cat=\"dc\"><a1>dc3</a1><a2>P</a2><a3>3</a3><a5>ftpack</a5><a6>True</a6></dc3>"
    "<pack cat=\"field\" dcno=\"3\"><a1>pack</a1><a2>Pack</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></pack>"
    "<size cat=\"field\" dcno=\"3\"><a1>size</a1><a2>Size</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></size>"
    "</root>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static TStructDef def(*session.provider, "f", "", "", platform::TXMLDocument::FromXML(kForm));
    TFuzzInput in(data, size);
    const bool newTrans = (in.Byte() & 1) != 0;
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(in.Rest());
    } catch (const std::exception&) {
        return 0;  // not XML: the callers' parse fails before a fill
    }
    TStoreData sd(&def, "f");
    TValidate v(session.provider.get());
    v.sdef = &def;
    v.SetStoreData(&sd);
    for (int row = 1; row <= 3; ++row) {
        sd.SubmitValue("item", row, platform::Concat("i", std::to_string(row)), "", 0, 0, 0);
        sd.SubmitValue("note", row, platform::Concat("n", std::to_string(row % 2)), "", 0, 0, 0);
    }
    sd.SubmitValue("pack", 1, "i2", "", 0, 0, 0);
    TFillStruct fill;
    fill.qop = session.provider.get();
    fill.validate = &v;
    fill.StoreData = &sd;
    fill.NewTrans = newTrans;
    fill.ActionNode = doc.DocumentElement();
    try {
        fill.Fill();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
    }
    std::set<std::string> seen;
    for (const std::string& dc : fill.DcList)
        if (!seen.insert(dc).second) abort();
    for (int frame = 2; frame <= 3; ++frame)
        for (int row = 1; row <= sd.GetRowCount(frame); ++row) {
            bool any = false;
            for (const auto& r : sd.FieldList) any = any || (r->FrameNo == frame && r->RowNo == row);
            if (!any) abort();
        }
    return 0;
}
