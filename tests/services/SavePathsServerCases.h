#pragma once
// The save step of the form service on a real server: inside a database transaction that is already open
// it neither begins nor commits (the outer one decides); alone it commits its own; a failed validation
// raises its message and leaves no transaction open.
#include <gtest/gtest.h>

#include <string>

#include "services/uKMVTStructObj.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"

namespace savepathstest {

using storeservertest::One;

inline void SaveTransCommitsOnlyItsOwnTransaction(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, dbcallservertest::AmountRequired());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    dbcallservertest::Caller c(db, kind, s.password, dbcallservertest::AmountRequired());
    TDBManager& dbm = *c.session.dbm;
    TKMVTStructObj o;
    o.dbm = &dbm;
    o.QoProvider = c.provider.get();
    o.dbCall = c.call.get();

    // Inside an outer transaction: saved there, not committed; the outer rollback takes it back.
    c.Fill(1);
    dbm.StartTransaction("app1");
    EXPECT_EQ(o.SaveTrans(), "");
    EXPECT_TRUE(dbm.InTransaction());
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "0");
    dbm.RollBack("app1");
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "0");

    // Alone: its own transaction, committed.
    c.Fill(1);
    EXPECT_EQ(o.SaveTrans(), "");
    EXPECT_FALSE(dbm.InTransaction());
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "1");

    // A failed validation raises its message; nothing is left open or written.
    c.Fill(1);
    c.call->SubmitValue("amount", "", "", 0, 0, 0);
    try {
        o.SaveTrans();
        ADD_FAILURE() << "an empty amount is refused";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), c.call->ErrorStr);
    }
    EXPECT_FALSE(dbm.InTransaction());
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "1");
}

}  // namespace savepathstest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SAVE_PATHS_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, savepathstest, SaveTransCommitsOnlyItsOwnTransaction)
