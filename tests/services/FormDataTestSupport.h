#pragma once
// The form data object without a server: a session on a scripted connection, and a form data object
// bound to a small order form built here (a header DC, a grid DC and a popup grid DC), its controller
// made from the definition text as the stored definition would make it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "platform/Concat.h"
#include "services/uKMVDataObj.h"
#include "services/uKMVTStructObj.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uDbCall.h"

namespace formdatatest {

// A field element of the order form.
inline std::string Field(const std::string& name, int dc, const std::string& type, const std::string& mode,
                         const std::string& extra = "", int width = 20, int dec = 0) {
    return "<" + name + " cat=\"field\" dcno=\"" + std::to_string(dc) + "\"><a1>" + name + "</a1><a2>" +
           name + "</a2><a3>" + type + "</a3><a4>" + std::to_string(width) + "</a4><a5>" +
           std::to_string(dec) + "</a5><a6>" + mode + "</a6><a7>" + extra +
           "</a7><a9>True</a9><a12>True</a12><a15>True</a15></" + name + ">";
}

// The order form: header docno, docdate, amount (2 decimals), custname (drop-down), city, remarks (text),
// status; lines item (drop-down), qty, price; a popup grid of batches (batch, bqty).
inline std::string OrderForm() {
    return "<root><ford cat=\"tstruct\"><a1>ford</a1><a2>Order</a2></ford>"
           "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Order</a2><a3>1</a3><a5>ford</a5><a6>False</a6></dc1>" +
           Field("docno", 1, "Character", "Accept") + Field("docdate", 1, "Date/Time", "Accept", "", 10) +
           Field("amount", 1, "Numeric", "Accept", "", 12, 2) +
           Field("custname", 1, "Character", "Select", "<a22>select custname, city from customer</a22>") +
           Field("city", 1, "Character", "Accept") + Field("remarks", 1, "Text", "Accept", "", 200) +
           Field("status", 1, "Character", "Accept") +
           "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>fordline</a5><a6>True</a6></dc2>" +
           Field("item", 2, "Character", "Select", "<a22>select itemname from items</a22>") +
           Field("qty", 2, "Numeric", "Accept", "", 10) + Field("price", 2, "Numeric", "Accept", "", 10, 2) +
           "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Batches</a2><a3>3</a3><a5>fordbatch</a5><a6>True</a6></dc3>" +
           Field("batch", 3, "Character", "Accept") + Field("bqty", 3, "Numeric", "Accept", "", 10) +
           "</root>";
}

// A form data object bound to the order form on a scripted session.
struct Bound {
    explicit Bound(const std::string& kind = "postgre", const std::string& xml = OrderForm())
        : s(kind), doc(platform::TXMLDocument::FromXML(xml)) {
        obj.dbm = s.dbm.get();
        obj.QoProvider = s.provider.get();
        auto call = std::make_unique<TDbCall>();
        call->Dbm = s.dbm.get();
        call->qoprovider = s.provider.get();
        call->sxml = &doc;
        call->Settransid("ford");
        obj.DbCall = std::move(call);
    }
    TDbCall& call() { return *obj.DbCall; }
    TStoreData& sd() { return *obj.DbCall->StoreData; }
    TStructDef& def() { return *obj.DbCall->Struct; }
    TFld& fld(const std::string& name) { return *def().GetField(name); }
    TFrm& dc(int n) { return *def().frames.at(static_cast<size_t>(n - 1)); }
    // Sets the request and submits it.
    void Submit(const std::string& request) {
        obj.XMLDoc = platform::TXMLDocument::FromXML(request);
        obj.SubmitClientValuesToSD();
    }
    // A drop-down query of `f` holding rows, open as the validator leaves it.
    void DropDown(TFld& f, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows) {
        s.fake->onQuery = [columns, rows](const std::string&, const db::Params&) {
            return storetest::Rows(columns, rows);
        };
        f.QSelect = s.dbm->GetXDS(nullptr);
        f.QSelect->setbuffered(true);
        f.QSelect->SetSqlText("select dropdown");
        f.QSelect->open();
        s.fake->onQuery = nullptr;
    }
    bool Traced(const std::string& line) const {
        return std::find(s.trace.begin(), s.trace.end(), line) != s.trace.end();
    }

    storetest::Session s;
    platform::TXMLDocument doc;
    TKMVDataObj obj;
};

// A record of a form with one header field and a grid of ten fields (five texts, five numbers with two
// decimals), its grid holding `rows` rows ("text <r>" and "12.5"), bound to the form service's object as a
// loaded record is; no trace lines.
struct LoadedRecord {
    static std::string Form() {
        std::string xml =
            "<root><frec cat=\"tstruct\"><a1>frec</a1><a2>Record</a2></frec>"
            "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>frec</a5><a6>False</a6></dc1>" +
            Field("docno", 1, "Character", "Accept") +
            "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>frecline</a5><a6>True</a6></dc2>";
        for (int k = 0; k < 10; ++k)
            xml += k % 2 == 0 ? Field("t" + std::to_string(k), 2, "Character", "Accept")
                              : Field("n" + std::to_string(k), 2, "Numeric", "Accept", "", 12, 2);
        return xml + "</root>";
    }
    explicit LoadedRecord(int rows) : doc(platform::TXMLDocument::FromXML(Form())) {
        s.gf().DoDebug->Msg = nullptr;
        s.gf().LocDecimalSeparator = ".";
        auto obj = std::make_unique<TKMVDataObj>();
        obj->dbm = s.dbm.get();
        obj->QoProvider = s.provider.get();
        auto call = std::make_unique<TDbCall>();
        call->Dbm = s.dbm.get();
        call->qoprovider = s.provider.get();
        call->sxml = &doc;
        call->Settransid("frec");
        obj->DbCall = std::move(call);
        obj->CreateActionObj("frec", "tstructs");
        TStoreData& sd = *obj->DbCall->StoreData;
        TStructDef& def = *obj->DbCall->Struct;
        sd.SubmitValue(def.GetField("docno"), "docno", 1, "D1", "", 0, 0, 1000);
        for (int r = 1; r <= rows; ++r)
            for (int k = 0; k < 10; ++k) {
                const std::string name = platform::Concat(k % 2 == 0 ? "t" : "n", std::to_string(k));
                sd.SubmitValue(def.GetField(name), name, r, k % 2 == 0 ? "text " + std::to_string(r) : "12.5",
                               "", 0, 0, 2000 + r);
            }
        service.dbm = s.dbm.get();
        service.dbCall = obj->DbCall.get();
        service.KMVDataObj = std::move(obj);
    }
    TKMVDataObj& data() { return *service.KMVDataObj; }
    TStoreData& sd() { return *service.dbCall->StoreData; }
    // Renders the record (LoadDataJSON) afresh; answers the text.
    const std::string& Render() {
        for (const auto& f : service.dbCall->Struct->frames) f->jsonstr.clear();
        data().act->fldnode = TDoCoreAction::DataOpening;
        service.LoadDataJSON();
        return data().jsonstr;
    }
    storetest::Session s;
    platform::TXMLDocument doc;
    TKMVTStructObj service;
};

}  // namespace formdatatest
