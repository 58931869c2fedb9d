#pragma once
// Fill grids of the form service on a real server, written once and run on each kind: the sales order
// form with a fill grid that fills its lines (dc2) from a stock table by the order's customer, bound as a
// service call binds it, and the service object's gate over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FormDataServerCases.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"

namespace fillgridservertest {

using formdataservertest::FormCall;

// The fill grid of the sales order form: dc2's item and qty from fgstock rows of the order's customer.
inline std::string FillGridNode() {
    return "<fgitems cat=\"fillgrid\"><a1>fgitems</a1><a4>Pick items</a4>"
           "<a5 plist=\"customer\"><l>select itemcode, qtyv from fgstock where cust = :customer</l>"
           "<l>order by itemcode</l></a5><a6>dc2</a6>"
           "<a7><item cap=\"Item\">itemcode</item><qty>QTYV</qty></a7><a9>True</a9>"
           "<a18>Add only when grid is empty</a18></fgitems>";
}

inline std::string SalesOrderWithFillGrid() {
    std::string xml = platform::ReadFileBytes(testsupport::FormFixture("sord.xml"));
    xml.insert(xml.find("<designer"), FillGridNode());
    return xml;
}

// The stock table the fill grids read, with its rows.
inline void MakeStock(dbmtest::TestDb& db) {
    db.admin().ExecuteDirect(
        "create table fgstock (cust varchar(40), itemcode varchar(20), qtyv numeric(10,3))");
    db.admin().ExecuteDirect(
        "insert into fgstock (cust, itemcode, qtyv) values ('Acme', 'pen', 1.5), ('Acme', 'ink', 2), "
        "('Bolt', 'pad', 3), ('''', 'quote', 4), (';', 'semi', 5)");
}

// The tables of `form` and the stock table its fill grids read (the fill grids' size table fillgriddef is
// the catalogue's).
inline void MakeSalesOrderTables(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                                 const std::string& form) {
    storeservertest::MakeTables(db, kind, password, form);
    MakeStock(db);
}

inline void MakeSalesOrder(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    MakeSalesOrderTables(db, kind, password, SalesOrderWithFillGrid());
}

// A call bound to the sales order form and the service object over its controller.
struct FillGridCall {
    FillGridCall(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : call(db, kind, password) {
        call.obj->CreateAndSetDbCall("sord", "", nullptr);
        service.dbm = call.obj->dbm;
        service.dbCall = call.obj->DbCall.get();
    }
    TStoreData& sd() { return call.sd(); }
    TStructDef& def() { return *call.obj->DbCall->Struct; }
    TFg& fg() { return *def().fgs.at(0); }
    void Set(const std::string& field, int row, const std::string& value) {
        sd().SubmitValue(def().GetField(field), field, row, value, "", 0, 0, 0);
        // The header's values are the parser's variables, as a client submission registers them.
        if (def().GetField(field)->FrameNo == 1) call.obj->DbCall->Parser->RegisterVar(field, "c", value);
    }
    // The items of dc2, row by row.
    std::string Items() {
        std::string out;
        for (int r = 1; r <= sd().GetRowCount(2); ++r)
            out += (r == 1 ? "" : ",") + sd().GetFieldValue("item", r);
        return out;
    }
    FormCall call;
    TKMVTStructObj service;
};

// ExecuteFillGrid's decision: every mode against AddRows 1, 1 with firmbind, 2 and 3, the target grid
// empty, holding one row that is not valid, or holding two rows, the parameter (the customer) given or not.
inline void ExecuteFillGridDecisionTable(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeSalesOrder(db, kind, s.password);
    FillGridCall c(db, kind, s.password);
    ASSERT_EQ(c.def().fgs.size(), 1u);
    ASSERT_TRUE(c.fg().q);
    enum Target { Empty, OneInvalid, Two };
    enum Expect { No, Run, InitRun };
    struct Case {
        int mode;
        bool autoshow, visible;
        Target target;
        bool ready;
        Expect add1, add1firm, add2, add3;
    };
    const std::vector<Case> cases = {
        {0, false, true, Empty, true, No, No, No, No},
        {0, true, false, Empty, true, No, No, No, No},
        {0, true, true, Empty, true, InitRun, InitRun, InitRun, Run},
        {0, true, true, Two, true, InitRun, InitRun, InitRun, Run},
        {0, true, true, Empty, false, No, No, No, No},
        {1, false, false, Two, true, InitRun, InitRun, InitRun, Run},
        {1, false, false, Empty, false, Run, InitRun, InitRun, Run},
        {1, false, false, OneInvalid, false, Run, InitRun, InitRun, Run},
        {1, false, false, Two, false, No, InitRun, InitRun, Run},
        {2, false, false, Two, true, InitRun, InitRun, InitRun, Run},
        {2, true, true, Empty, false, No, No, No, No},
        {3, false, true, Empty, true, No, No, No, No},
        {3, true, true, Two, true, No, No, No, No},
        {3, true, false, Empty, true, InitRun, InitRun, InitRun, Run},
        {3, true, false, OneInvalid, true, InitRun, InitRun, InitRun, Run},
        {3, true, true, Empty, false, No, No, No, No},
    };
    for (const Case& k : cases)
        for (int variant = 0; variant < 4; ++variant) {
            const Expect want = variant == 0   ? k.add1
                                : variant == 1 ? k.add1firm
                                : variant == 2 ? k.add2
                                               : k.add3;
            SCOPED_TRACE("mode " + std::to_string(k.mode) + " autoshow " + std::to_string(k.autoshow) +
                         " visible " + std::to_string(k.visible) + " target " + std::to_string(k.target) +
                         " ready " + std::to_string(k.ready) + " variant " + std::to_string(variant));
            c.call.obj->DbCall->InitGrid(2);
            c.call.obj->DbCall->InitGrid(1);
            c.def().frames[1]->HasDataRows = false;
            c.Set("customer", 1, k.ready ? "Acme" : "");
            if (!k.ready) c.sd().DeleteRow(1, 1);
            if (k.target == Two) {
                c.Set("item", 1, "old1");
                c.Set("qty", 1, "1");
                c.Set("item", 2, "old2");
                c.Set("qty", 2, "2");
            } else if (k.target == OneInvalid) {
                c.Set("item", 1, "");
                c.Set("qty", 1, "0");
                ASSERT_EQ(c.sd().GetRowCount(2), 1);
            }
            c.fg().AutoShow = k.autoshow;
            c.fg().firmbind = variant == 1;
            c.fg().AddRows = variant == 2 ? 2 : variant == 3 ? 3 : 1;
            c.service.VisibleDCs = k.visible ? "'dc1','dc2'" : "'dc1','dc3'";
            const std::string before = c.Items();
            TFg* ran = c.service.ExecuteFillGrid(2, k.mode, k.mode == 1 ? "fgitems" : "");
            const std::string filled = k.ready ? "ink,pen" : "";
            switch (want) {
                case No:
                    EXPECT_EQ(ran, nullptr);
                    EXPECT_EQ(c.Items(), before);
                    EXPECT_FALSE(c.def().frames[1]->HasDataRows);
                    break;
                case InitRun:
                    EXPECT_EQ(ran, &c.fg());
                    EXPECT_EQ(c.Items(), filled);
                    EXPECT_EQ(c.def().frames[1]->HasDataRows, !filled.empty());
                    break;
                case Run: {
                    EXPECT_EQ(ran, &c.fg());
                    const std::string kept = k.target == Two ? "old1,old2" : "";
                    std::string all = kept;
                    if (!filled.empty()) all += (all.empty() ? "" : ",") + filled;
                    if (k.target == OneInvalid && variant == 3 && !filled.empty()) all = "," + filled;
                    EXPECT_EQ(c.Items(), all);
                    break;
                }
            }
        }
    // Mode 1 runs only the fill grid of the name sent; an empty list of visible DCs shows every DC.
    c.call.obj->DbCall->InitGrid(2);
    c.Set("customer", 1, "Acme");
    c.fg().AutoShow = true;
    EXPECT_EQ(c.service.ExecuteFillGrid(2, 1, "other"), nullptr);
    EXPECT_EQ(c.service.ExecuteFillGrid(1, 0, ""), nullptr);
    c.service.VisibleDCs.clear();
    EXPECT_EQ(c.service.ExecuteFillGrid(2, 0, ""), &c.fg());
    EXPECT_EQ(c.Items(), "ink,pen");
    EXPECT_TRUE(c.call.Traced("Executing fill Grid 2"));
}

// Values of the form reach the fill grid's query as bound parameters: a quote, an injection attempt and a
// semicolon each select only the rows whose customer is literally that text.
inline void FillGridValuesAreBound(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeSalesOrder(db, kind, s.password);
    FillGridCall c(db, kind, s.password);
    struct Case {
        std::string customer, items;
    };
    for (const Case& k :
         std::vector<Case>{{"'", "quote"}, {"' or '1'='1", ""}, {";", "semi"}, {"Bolt", "pad"}}) {
        SCOPED_TRACE(k.customer);
        c.Set("customer", 1, k.customer);
        c.fg().AddRows = 2;
        ASSERT_EQ(c.service.ExecuteFillGrid(2, 1, "fgitems"), &c.fg());
        EXPECT_EQ(c.Items(), k.items);
    }
    EXPECT_TRUE(std::any_of(c.call.trace.begin(), c.call.trace.end(), [](const std::string& l) {
        return l.find("where cust = :customer") != std::string::npos;
    }));
}

// The stored window size and widths of a fill grid, and the fill grid's rows as XML with them.
inline void FillGridSizeAndXml(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeSalesOrder(db, kind, s.password);
    FillGridCall c(db, kind, s.password);
    EXPECT_EQ(c.service.GetFillGridSize("sord", "Pick items"), "");
    db.admin().ExecuteDirect(
        "insert into fillgriddef (transid, fg_name, formsize, colsize) values ('sord', 'Pick items', "
        "'10,10,400,300', '0,80,120')");
    const std::string size = c.service.GetFillGridSize("sord", "Pick items");
    EXPECT_EQ(size, "10,10,400,300~0,80,120");
    EXPECT_EQ(c.service.GetFillGridSize("sord", "Pick"), "");

    std::unique_ptr<TXDS> q(c.call.obj->dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "select itemcode, qtyv from fgstock where cust = 'Acme' order by itemcode");
    q->open();
    platform::TXMLDocument out = platform::TXMLDocument::FromXML("<response/>");
    const platform::TXMLDocument form =
        platform::TXMLDocument::FromXML("<root>" + FillGridNode() + "</root>");
    c.service.FillGridDataToXML(*q, out.DocumentElement(), form.DocumentElement().FindNode("fgitems"),
                                "10,10,400,300", "0,80,120");
    EXPECT_EQ(out.DocumentElement().Xml(),
              "<response><headrow tlhw=\"10,10,400,300\"><itemcode width=\"80\">Item</itemcode>"
              "<qtyv width=\"120\">qtyv</qtyv></headrow>"
              "<row><itemcode>ink</itemcode><qtyv>2.000</qtyv></row>"
              "<row><itemcode>pen</itemcode><qtyv>1.500</qtyv></row></response>");
    EXPECT_TRUE(q->eof());
    EXPECT_TRUE(c.call.Traced("CDS Record Count : 2"));
    q->close();

    // No rows: no head row; a column that is not an XML name fails the operation.
    SetStatement(*q, "select itemcode from fgstock where cust = 'nobody'");
    q->open();
    platform::TXMLDocument none = platform::TXMLDocument::FromXML("<response/>");
    c.service.FillGridDataToXML(*q, none.DocumentElement(), {}, "", "");
    EXPECT_EQ(none.DocumentElement().Xml(), "<response/>");
    q->close();
    SetStatement(*q, "select itemcode as \"1x\" from fgstock");
    if (kind != "postgre") SetStatement(*q, "select itemcode as `1x` from fgstock");
    q->open();
    try {
        c.service.FillGridDataToXML(*q, none.DocumentElement(), {}, "", "");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Column 1x cannot be written as XML");
    }
    q->close();
}

}  // namespace fillgridservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_FILL_GRID_SERVER_CASES(Suite, server, kind)                                     \
    QO_SERVER_CASES(Suite, server, kind, fillgridservertest, ExecuteFillGridDecisionTable, \
                    FillGridValuesAreBound, FillGridSizeAndXml)
