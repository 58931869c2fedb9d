#pragma once
// The controller's web load and fill-on-load on a real server, with the numbered test invoice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"

namespace webloadservertest {

using storeservertest::One;

// A query fill grid appending to the lines grid, and one whose query returns no records.
inline void QueryFillAppends(dbmtest::TestDb& db, const testsupport::ServerSettings& s,
                             const std::string& kind) {
    const std::string fills =
        "<fgq cat=\"fillgrid\"><a4>Picks</a4><a5><l>select 'p1' as item, 2 as qty union all select 'p2' as "
        "item, 3 as qty</l></a5><a6>dc2</a6><a7><item>item</item><qty>qty</qty></a7>"
        "<a18>Append rows to grid</a18></fgq>"
        "<fgnone cat=\"fillgrid\"><a4>None</a4><a5><l>select 'x' as item, 1 as qty from qoprops where 1 = "
        "0</l>"
        "</a5><a6>dc2</a6><a7><item>item</item></a7><a18>Initialize grid and add</a18></fgnone>";
    std::string form = dbcallservertest::InvoiceForm();
    form.replace(form.find("</root>"), 7, fills + "</root>");
    dbcallservertest::Caller c(db, kind, s.password, form);
    TDbCall& call = *c.call;
    TStoreData& sd = *call.StoreData;
    call.activerow = 0;
    call.DoFillgrid("picks");
    EXPECT_EQ(call.activerow, 1);
    EXPECT_EQ(call.fg_record_count, 2);
    call.DoFillgrid("picks");
    EXPECT_EQ(call.activerow, 3);
    ASSERT_EQ(sd.GetRowCount(2), 4);
    EXPECT_EQ(sd.GetFieldValue("item", 4), "p2");
    EXPECT_EQ(storeservertest::Num(sd.GetFieldValue("qty", 3)), 2);
    call.DoFillgrid("none");  // clears the grid, then finds nothing
    EXPECT_EQ(sd.GetRowCount(2), 0);
    EXPECT_EQ(call.fg_record_count, 0);
    EXPECT_TRUE(c.Traced("DoFillGridRefresh Completed"));
}

inline void WebLoadMarksRowsAndLocks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    double id = 0;
    {
        dbcallservertest::Caller c(db, kind, s.password);
        c.Fill(3);
        ASSERT_EQ(c.Save(), "");
        id = c.call->LastSavedId;
    }
    db::IDbConnection& a = db.admin();

    dbcallservertest::Caller first(db, kind, s.password);
    TGeneralFunctions& g1 = *first.session.dbm->gf;
    g1.Qop_LockOnRead = true;
    g1.SessionId = "web1";
    TDbCall& call = *first.call;
    call.LoadDataForWeb(id);
    EXPECT_FALSE(call.RecordLocked);
    EXPECT_EQ(call.maxrows.Text(), "*\r\n3\r\n");
    EXPECT_EQ(call.NewMaxRows.Text(), "*\r\n0\r\n");
    EXPECT_EQ(call.fnames.Count(), 0);
    EXPECT_TRUE(call.Validate->Loading);
    EXPECT_EQ(call.StoreData->GetFieldValue("item", 3), "item3");
    EXPECT_EQ(One(a, "select count(*) from qotranscontrol where sessionid = 'web1'"), "1");
    EXPECT_FALSE(call.ApprovalNode);  // no workflow

    // A second session finds the record held and loads it anyway; a portal user takes no hold.
    dbcallservertest::Caller second(db, kind, s.password);
    TGeneralFunctions& g2 = *second.session.dbm->gf;
    g2.Qop_LockOnRead = true;
    g2.SessionId = "web2";
    second.call->LoadDataForWeb(id);
    EXPECT_TRUE(second.call->RecordLocked);
    EXPECT_EQ(second.call->StoreData->GetFieldValue("docno", 1), "INV/00001");
    dbcallservertest::Caller portal(db, kind, s.password);
    TGeneralFunctions& g3 = *portal.session.dbm->gf;
    g3.Qop_LockOnRead = true;
    g3.SessionId = "web3";
    g3.username = "PortalUser";
    portal.call->LoadDataForWeb(id);
    EXPECT_FALSE(portal.call->RecordLocked);
    EXPECT_EQ(One(a, "select count(*) from qotranscontrol where sessionid = 'web3'"), "0");

    // Fill on load: the rows of the statement become rows of the record, their columns its fields.
    call.DoFillOnLoad("select 'x1' as item, 5 as qty union all select 'x2' as item, 6 as qty");
    EXPECT_EQ(call.StoreData->GetFieldValue("item", 1), "x1");
    EXPECT_EQ(call.StoreData->GetFieldValue("item", 2), "x2");
    EXPECT_EQ(storeservertest::Num(call.StoreData->GetFieldValue("qty", 2)), 6);
    EXPECT_EQ(call.Validate->FillOnLoadFlds.CommaText(), "item,qty");
    call.DoFillOnLoad("select item from sinvdet where 1 = 0");
    EXPECT_EQ(call.Validate->FillOnLoadFlds.CommaText(), "item,qty");
    EXPECT_TRUE(first.Traced("FillOnLoad completed"));
    try {
        call.DoFillOnLoad("select nosuch from sinvdet");
        ADD_FAILURE() << "a failing statement filled";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
    QueryFillAppends(db, s, kind);
}

}  // namespace webloadservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_WEBLOAD_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, webloadservertest, WebLoadMarksRowsAndLocks)
