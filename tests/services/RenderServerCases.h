#pragma once
// The form and record renderers of the form service on a real server, written once and run on each kind:
// the sales order form with its automatic fill grid of dc2, opened blank, DC by DC, as a loaded record with
// process and amendment status nodes, a new grid row and the bare DC nodes; each answer compared whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/uGeneralFunctions.h"
#include "services/uKMVDataObj.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FillGridServerCases.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/FormRuntimeServerCases.h"

namespace renderservertest {

// A call bound to the sales order form; the service object owns the form data object.
struct RenderCall {
    RenderCall(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : call(db, kind, password) {
        call.obj->CreateAndSetDbCall("sord", "", nullptr);
        call.obj->CreateActionObj("sord", "tstructs");
        service.dbm = call.obj->dbm;
        service.dbCall = call.obj->DbCall.get();
        service.KMVDataObj = std::move(call.obj);
    }
    TKMVDataObj& data() { return *service.KMVDataObj; }
    TStoreData& sd() { return *service.dbCall->StoreData; }
    TStructDef& def() { return *service.dbCall->Struct; }
    // The data node the renderer closed.
    std::string Json() { return data().jsonstr; }
    void Header(const std::string& customer) {
        // Customer 55 of the customer form: the drop-down keeps the value by its id.
        sd().SubmitValue(def().GetField("customer"), "customer", 1, customer, "", 55, 55, 0);
        service.dbCall->Parser->RegisterVar("customer", "c", customer);
    }
    formdataservertest::FormCall call;
    TKMVTStructObj service;
};

inline void Renderers(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    fillgridservertest::MakeSalesOrder(db, kind, s.password);
    {
        // A blank form whose automatic fill grid needs no parameter fills dc2 on form load.
        dbmtest::TestDb blank(s, kind);
        std::string form = fillgridservertest::SalesOrderWithFillGrid();
        form = platform::StringReplace(
            form, "<a5 plist=\"customer\"><l>select itemcode, qtyv from fgstock where cust = :customer</l>",
            "<a5><l>select itemcode, qtyv from fgstock where cust = 'Acme'</l>");
        fillgridservertest::MakeSalesOrderTables(blank, kind, s.password, form);
        RenderCall c(blank, kind, s.password);
        c.service.FormLoadJSON();
        EXPECT_EQ(
            c.Json(),
            R"({"data":[{"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},{"n":"docno)"
            R"(","v":"SO00100","r":"0","t":"s"},{"n":"customer","v":"","r":"0","idcol":"yes","id":"0","oldi)"
            R"(d":"0","t":"c"},{"v":"Acme","t":"dv"},{"n":"photo","v":"","r":"0","t":"s"},{"n":"total","v":)"
            R"("0.00","r":"0","t":"s"},{"n":"DC2","v":"2","cr":"d*,i1,i2","t":"dc","hasdatarows":"yes"},{"n)"
            R"(":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"ite)"
            R"(m","v":"ink","r":"1","t":"s"},{"n":"qty","v":"2.000","r":"1","t":"s"},{"n":"item","v":"pen",)"
            R"("r":"2","t":"s"},{"n":"qty","v":"1.500","r":"2","t":"s"}]})");
        EXPECT_TRUE(c.call.Traced("Form Load JSON"));
    }
    {
        RenderCall c(db, kind, s.password);  // a new record's DC runs the fill grid (mode 3)
        c.Header("Acme");
        c.service.LoadDCJSON(2, false);
        EXPECT_EQ(
            c.Json(),
            R"({"data":[{"n":"DC2","v":"2","cr":"d*,i1,i2","t":"dc","hasdatarows":"yes"},{"n":"qop_recid2",)"
            R"("v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"item","v":"ink","r)"
            R"(":"1","t":"s"},{"n":"qty","v":"2.000","r":"1","t":"s"},{"n":"item","v":"pen","r":"2","t":"s")"
            R"(},{"n":"qty","v":"1.500","r":"2","t":"s"}]})");
        RenderCall d(db, kind, s.password);  // nofill: no fill grid
        d.Header("Acme");
        d.service.LoadDCJSON(2, true);
        EXPECT_EQ(d.Json(), R"({"data":[{"n":"DC2","v":"1","t":"dc","hasdatarows":"no"}]})");
        RenderCall e(db, kind, s.password);  // a stored record: no fill grid
        e.Header("Acme");
        e.sd().LastSavedRecordId = 42;
        e.service.LoadDCJSON(2, false);
        EXPECT_EQ(e.Json(), R"({"data":[{"n":"DC2","v":"1","t":"dc","hasdatarows":"no"}]})");
    }
    {
        RenderCall c(db, kind, s.password);  // a loaded record with process and amendment nodes
        c.Header("Acme");
        c.sd().SubmitValue(c.def().GetField("item"), "item", 1, "pen", "", 0, 0, 0);
        c.def().isPegAttached = true;
        c.def().IsAmendmentEnabled = true;
        TGeneralFunctions& g = *c.service.dbm->gf;
        g.sQoPegStatus =
            "TRUE$##$pending$##$T$##$$##$F$##$sure?$##$shown$##$note$#*#$x$##$open$##$F$##${\"k\":1}$##$T$##$"
            "c$##$d$##$e$##$T";
        g.bQoPegReadOnlyTrans = true;
        c.service.LoadDataJSON();
        EXPECT_EQ(
            c.Json(),
            R"({"data":[{"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},{"n":"custo)"
            R"(mer","v":"","r":"0","idcol":"yes","id":"0","oldid":"55","t":"c"},{"v":"Acme","t":"dv"},{"n":)"
            R"("photo","v":"","r":"0","t":"s"},{"n":"DC2","v":"1","cr":"i1","t":"dc","hasdatarows":"no"},{")"
            R"(n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"item","v":"pen","r":"1","t":"s"}]}*$*{"qoamen)"
            R"(d":[{"readonlytrans":"true","status":"pending","enableactions":"T","data":{},"withdraw":"F",)"
            R"("confirmmsg":"sure?","displaymsg":"shown","comments":"note"}]}*$*{"qopeg":[{"readonlytrans":)"
            R"("true","status":"open","enableactions":"F","data":{"k":1},"withdraw":"T","confirmmsg":"c","d)"
            R"(isplaymsg":"d","comments":"e","finalapproval":"T"}]})");
    }
    {
        RenderCall c(db, kind, s.password);  // the bare DC nodes after a save
        c.Header("Acme");
        c.sd().SubmitValue(c.def().GetField("item"), "item", 1, "pen", "", 0, 0, 0);
        c.service.AllDCsToJSON();
        EXPECT_EQ(
            c.Json(),
            R"({"data":[{"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},{"n":"DC2",)"
            R"("v":"1","cr":"i1","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"}]})");
    }
    {
        RenderCall c(db, kind, s.password);  // the prepared fields of a new grid row
        c.Header("Acme");
        c.service.NewRowToJSON(2, 2);  // no field of dc2 has a default: nothing is written
        EXPECT_EQ(c.service.dbCall->Parser->GetVarValue("ActiveRow"), "2");
        EXPECT_EQ(c.Json(), "");
    }
}

// The sales order form whose line quantity defaults to the stock quantity of item 'semi' (a query of the
// server).
inline std::string SalesOrderWithQtyFromStock() {
    const std::string qty =
        "<a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15><a58><e>total</e></a58></qty>";
    return platform::StringReplace(
        fillgridservertest::SalesOrderWithFillGrid(), qty,
        platform::StringReplace(
            qty, "<a7/>", "<a7><a22><l>select qtyv from fgstock where itemcode = 'semi'</l></a22></a7>"));
}

// A sub-grid DC opened for a new row: LoadSubGridJSON prepares each of its fields for row 1, a quantity
// whose default the server's stock table gives included, and marks the DC as holding data rows.
inline void SubGrid(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    fillgridservertest::MakeSalesOrderTables(db, kind, s.password, SalesOrderWithQtyFromStock());
    RenderCall c(db, kind, s.password);
    c.Header("Acme");
    c.service.LoadSubGridJSON(2);
    EXPECT_EQ(
        c.Json(),
        R"({"data":[{"n":"DC2","v":"1","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t")"
        R"(:"s"},{"n":"qty","v":"5.000","r":"1","t":"s"}]})");
    EXPECT_TRUE(c.call.Traced("Load Subgrid JSON"));
    EXPECT_TRUE(c.def().frames[1]->HasDataRows);
}

// The popup rows of the delivery form (batches, dc3, a popup of the lines bound by item code and filled
// from the batch stock): each parent line gets the filled batch rows whose item code is its own, each with
// its record-id item; a line without batches gets none.
inline void PopGrid(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    formruntimetest::MakeDeliveryTables(db, kind, s.password);
    formdataservertest::FormCall call(db, kind, s.password);
    call.obj->CreateAndSetDbCall("sdel", "", nullptr);
    TStoreData& sd = call.sd();
    TKMVDataObj& data = *call.obj;
    TStructDef& def = *data.DbCall->Struct;
    const auto put = [&](const std::string& field, int row, const std::string& value) {
        sd.SubmitValue(def.GetField(field), field, row, value, "", 0, 0, 0);
    };
    put("itemcode", 1, "A1");
    put("itemcode", 2, "B2");
    put("itemcode", 3, "C3");
    const auto batch = [&](int row, const std::string& item, const std::string& b, const std::string& q,
                           const std::string& filled) {
        put("sub3_itemcode", row, item);
        put("batch", row, b);
        put("bqty", row, q);
        put("sub3_autofill", row, filled);
    };
    // The pop grid fills itself: a parent row shows the rows its fill wrote (marked), not hand-made ones.
    batch(1, "A1", "b1", "5", "T");
    batch(2, "B2", "b9", "1", "T");
    batch(3, "A1", "b2", "3", "");
    batch(4, "A1", "b3", "2", "T");
    ASSERT_EQ(def.popgrids.size(), 1u);
    TPopgrid* pg = def.popgrids[0].get();
    def.frames[2]->HasDataRows = true;
    std::string rows[3];
    for (int r = 1; r <= 3; ++r) {
        def.frames[2]->jsonstr.clear();
        EXPECT_EQ(data.PopGridToJSON(pg, r, false), def.frames[2]->StartIndex + def.frames[2]->FieldCount);
        rows[r - 1] = def.frames[2]->jsonstr;
    }
    EXPECT_EQ(
        rows[0],
        R"({"n":"qop_recid3","v":"0","r":"1","t":"s"},{"n":"sub3_itemcode","v":"A1","r":"1","t":"s"},{"n":)"
        R"("batch","v":"b1","r":"1","t":"s"},{"n":"bqty","v":"5.00","r":"1","t":"s"},{"n":"sub3_autofill")"
        R"(,"v":"T","r":"1","t":"s"},{"n":"qop_recid3","v":"0","r":"4","t":"s"},{"n":"sub3_itemcode","v":)"
        R"("A1","r":"4","t":"s"},{"n":"batch","v":"b3","r":"4","t":"s"},{"n":"bqty","v":"2.00","r":"4","t")"
        R"(:"s"},{"n":"sub3_autofill","v":"T","r":"4","t":"s"},)");
    EXPECT_EQ(
        rows[1],
        R"({"n":"qop_recid3","v":"0","r":"2","t":"s"},{"n":"sub3_itemcode","v":"B2","r":"2","t":"s"},{"n":)"
        R"("batch","v":"b9","r":"2","t":"s"},{"n":"bqty","v":"1.00","r":"2","t":"s"},{"n":"sub3_autofill")"
        R"(,"v":"T","r":"2","t":"s"},)");
    EXPECT_EQ(rows[2], "");  // no batch of C3
}

}  // namespace renderservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_RENDER_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, renderservertest, Renderers, SubGrid, PopGrid)
