// The field map of a genmap, which arrives with form definitions: whatever its elements and attributes,
// a mapping pass into the target either ends or raises an exception with a message, and every target
// grid row it leaves holds values.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "models/uStructDef.h"
#include "platform/Xml.h"
#include "transactions/uProvideLink.h"

namespace {

std::string Form(const std::string& t) {
    const auto field = [](const std::string& name, int dc, const char* type) {
        return "<" + name + " cat=\"field\" dcno=\"" + std::to_string(dc) + "\"><a1>" + name + "</a1><a2>" +
               name + "</a2><a3>" + type + "</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></" +
               name + ">";
    };
    return "<root><" + t + " cat=\"tstruct\"><a1>" + t + "</a1><a2>T</a2></" + t +
           "><dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>" + t + "</a5><a6>False</a6></dc1>" +
           field("docno", 1, "Character") + field("ok", 1, "Character") +
           "<dc2 cat=\"dc\"><a1>dc2</a1><a2>L</a2><a3>2</a3><a5>" + t + "det</a5><a6>True</a6></dc2>" +
           field("item", 2, "Character") + field("qty", 2, "Numeric") + "</root>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static TStructDef source(*session.provider, "src", "", "", platform::TXMLDocument::FromXML(Form("src")));
    TFuzzInput in(data, size);
    const int parentRow = 1 + in.Byte() % 3;
    platform::TXMLDocument map;
    try {
        map = platform::TXMLDocument::FromXML(in.Rest());
    } catch (const std::exception&) {
        return 0;  // not XML: the definition does not load
    }
    TStoreData sd(&source, "src");
    sd.SubmitValue("docno", 1, "S1", "", 0, 0, 0);
    sd.SubmitValue("ok", 1, "t", "t", 0, 0, 0);
    const char* items[] = {"t", "A", "t"};
    for (int row = 1; row <= 3; ++row) {
        sd.SubmitValue("item", row, items[row - 1], "t", 0, 0, 0);
        sd.SubmitValue("qty", row, std::to_string(row), "", 0, 0, 0);
    }

    TProvideLink pl(&source);  // the source form has no genmaps of its own
    auto rec = std::make_unique<TStoreDataRec>();
    rec->Struct = std::make_unique<TStructDef>(*session.provider, "tgt", "", "",
                                               platform::TXMLDocument::FromXML(Form("tgt")));
    rec->StoreData = std::make_unique<TStoreData>(rec->Struct.get(), "tgt");
    rec->Validate = std::make_unique<TValidate>(session.provider.get());
    rec->Validate->sdef = rec->Struct.get();
    rec->Validate->SetStoreData(rec->StoreData.get());
    rec->SourceTransId = "src";
    rec->SourceFrame = 1;
    rec->node = map.DocumentElement();
    for (size_t i = 0; i < rec->Struct->frames.size(); ++i) rec->MaxRowList.Add("0");
    pl.StoreDataList.push_back(std::move(rec));
    pl.ParentStoreData = &sd;
    pl.StoreDataRec = pl.StoreDataList.front().get();
    pl.StoreData = pl.StoreDataRec->StoreData.get();
    pl.ParentRowNo = parentRow;
    try {
        pl.MapFields();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) abort();
        return 0;
    }
    // A fixed-row mapping ("trow" above 0) writes into the row it names, so the rows before it may stay
    // empty; the check holds for maps without one.
    const auto fixedRow = [](const platform::TXMLNode& node, const auto& self) -> bool {
        const std::string row = node.Attribute("trow");
        if (!row.empty() && row != "0") return true;  // read as a number by its leading digits
        for (const platform::TXMLNode& child : node.ChildElements())
            if (self(child, self)) return true;
        return false;
    };
    if (fixedRow(map.DocumentElement(), fixedRow)) return 0;
    TStoreData& t = *pl.StoreData;
    for (int row = 1; row <= t.GetRowCount(2); ++row) {
        bool any = false;
        for (const auto& r : t.FieldList) any = any || (r->FrameNo == 2 && r->RowNo == row);
        if (!any) abort();
    }
    return 0;
}
