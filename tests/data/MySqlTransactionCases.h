#pragma once
// Transaction rules that both MariaDB adapters (native client and ODBC) keep, on one open connection:
// a statement that would commit the open transaction implicitly is refused there and the transaction goes
// on; sessions read committed rows, as PostgreSQL's do.
#include <gtest/gtest.h>

#include <string>

#include "data/drivers/DbDriver.h"

namespace mysqltransactiontest {

inline void ImplicitCommitIsRefusedInsideATransaction(db::IDbConnection& conn) {
    conn.ExecuteDirect("create table t (a int primary key) engine=InnoDB");
    conn.StartTransaction();
    conn.ExecuteDirect("insert into t values (1)");
    const char* refused[] = {"create table t2 (a int)",
                             "  (CREATE INDEX ti on t (a))",
                             "alter table t add b int",
                             "drop table t",
                             "rename table t to t3",
                             "Truncate table t",
                             "create or replace view v as select 1 a"};
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        try {
            conn.ExecuteDirect(sql);
            FAIL() << "ran inside the transaction";
        } catch (const db::DbError& e) {
            EXPECT_NE(
                std::string(e.what()).find(std::string("\"") + sql + "\" would commit the open transaction"),
                std::string::npos)
                << e.what();
        }
        try {
            conn.Execute(sql, {});
            FAIL() << "ran inside the transaction with parameters";
        } catch (const db::DbError&) {
        }
        EXPECT_TRUE(conn.InTransaction());
    }
    // Temporary tables leave the transaction open.
    conn.ExecuteDirect("create temporary table tt (a int)");
    conn.ExecuteDirect("drop temporary table tt");
    conn.Rollback();
    EXPECT_EQ(conn.QueryDirect("select count(*) from t")->Value(0, 0), "0");
    // Outside a transaction the same statements run.
    conn.ExecuteDirect("create table t2 (a int)");
    conn.ExecuteDirect("drop table t2");
}

inline void SessionsReadCommittedRows(db::IDbConnection& conn) {
    EXPECT_EQ(conn.QueryDirect("select @@session.tx_isolation")->Value(0, 0), "READ-COMMITTED");
}

}  // namespace mysqltransactiontest
