#pragma once
// The ODBC adapter against a real server through its ODBC driver (psqlODBC, the MariaDB ODBC driver; no
// odbcinst.ini: the driver library is named in the connection string), written once and run on each:
// included by odbc_driver_pg_test.cpp and odbc_driver_mariadb_test.cpp only, each of which registers these
// cases for its server and keeps the cases of what only its server has.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ServerCase.h"

namespace odbcserver {

// A scratch schema or database on the server `server` ("pg" or "mariadb") and an ODBC connection to it.
class OdbcServerTest : public testsupport::ScratchDbTest {
protected:
    explicit OdbcServerTest(const char* server) : serverName_(server) {}

    void SetUp() override {
        OpenScratch(serverName_);
        if (!admin_) return;
        conn_ = db::CreateConnection("ado", OnMariaDb() ? "mysql" : "postgre");
        conn_->Connect(OnMariaDb() ? testsupport::OdbcMariaParams(server_, scratch_)
                                   : testsupport::OdbcPgParams(server_, scratch_));
    }
    void TearDown() override {
        conn_.reset();
        DropScratch();
    }
    bool OnMariaDb() const { return serverName_ == "mariadb"; }

    // ---- the cases
    void TextParametersAndLongValues();
    void TransactionsAndSavepoints();
    void KilledConnectionIsLost();
    void DescribeGivesTheColumnsWithoutRunning();

    const std::string serverName_;
    std::unique_ptr<db::IDbConnection> conn_;
};

inline void OdbcServerTest::TextParametersAndLongValues() {
    conn_->ExecuteDirect(OnMariaDb() ? "create table t (id int, s text, b longblob)"
                                     : "create table t (id int, s text, b bytea)");
    const std::vector<std::string> values = {"O'Brien's \"x\"", "Zürich – ½ € 日本", "", "a\\b:c"};
    for (size_t i = 0; i < values.size(); ++i)
        conn_->Execute("insert into t (id, s) values (:id, :s)",
                       {db::Param::Integer("id", std::to_string(i)), db::Param::Text("s", values[i])});
    conn_->Execute("insert into t (id, s) values (99, :s)", {db::Param::Null("s")});
    auto r = conn_->Query("select s from t order by id", {});
    ASSERT_EQ(r->RowCount(), 5);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(r->Value(i, 0), values[i]);
    EXPECT_FALSE(r->IsNull(2, 0));
    EXPECT_TRUE(r->IsNull(4, 0));

    // The rows an update counts: PostgreSQL's the rows it matched, MariaDB's the rows it changed.
    EXPECT_EQ(conn_->Execute("update t set s = s where id >= :lo", {db::Param::Integer("lo", "2")}),
              OnMariaDb() ? 0 : 3);
    EXPECT_EQ(conn_->Execute("delete from t where id = :id", {db::Param::Integer("id", "12345")}), 0);
    EXPECT_THROW(conn_->Execute("insert into t (id) values (:id)", {}), db::DbError);

    const std::string bytes = testsupport::AllBytes(65000);
    std::string memo;
    while (memo.size() < 65000) memo += "Ünïcødé line\r\n";
    conn_->Execute("update t set s = :m, b = :b where id = :id",
                   {db::Param::Text("m", memo), db::Param::Blob("b", bytes), db::Param::Integer("id", "1")});
    auto lv = conn_->Query("select s, b from t where id = :id", {db::Param::Text("id", "1")});
    EXPECT_TRUE(lv->Value(0, 0) == memo);
    EXPECT_EQ(lv->Value(0, 1).size(), bytes.size());
    EXPECT_TRUE(lv->Value(0, 1) == bytes);
}

inline void OdbcServerTest::TransactionsAndSavepoints() {
    conn_->ExecuteDirect("create table t (a int primary key)");
    conn_->StartTransaction();
    EXPECT_TRUE(conn_->InTransaction());
    conn_->ExecuteDirect("insert into t values (1)");
    conn_->Rollback();
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (1)");
    conn_->Savepoint("a");
    EXPECT_THROW(conn_->ExecuteDirect("insert into t values (1)"), db::DbError);
    conn_->RollbackToSavepoint("a");
    conn_->ExecuteDirect("insert into t values (2)");
    conn_->Commit();
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "2");
}

inline void OdbcServerTest::DescribeGivesTheColumnsWithoutRunning() {
    conn_->ExecuteDirect("create table sales (id int4, amount numeric(12,2), cust varchar(20), placed date)");
    conn_->ExecuteDirect("insert into sales values (1, 2.5, 'a', '2024-01-02')");
    const std::string sql = "select id, amount, cust, placed from sales where cust = :cust";
    auto opened = conn_->Query(sql, {db::Param::Text("cust", "a")});
    auto described = conn_->Describe(sql, {db::Param::Null("cust")});
    ASSERT_EQ(described->ColumnCount(), opened->ColumnCount());
    for (int c = 0; c < opened->ColumnCount(); ++c) {
        EXPECT_EQ(described->ColumnAt(c).name, opened->ColumnAt(c).name);
        EXPECT_EQ(described->ColumnAt(c).type, opened->ColumnAt(c).type);
    }
    EXPECT_EQ(described->RowCount(), 0);
    EXPECT_EQ(conn_->Describe("delete from sales", {})->ColumnCount(), 0);
    EXPECT_EQ(conn_->QueryDirect("select count(*) from sales")->Value(0, 0), "1");
}

// A connection ended by the server is lost, outside a transaction and inside one (there the transaction is
// lost with it); after a reconnect the connection runs again outside a transaction, and nothing of the
// transaction stayed.
inline void OdbcServerTest::KilledConnectionIsLost() {
    conn_->ExecuteDirect("create table t (a int)");
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        if (inTransaction) {
            conn_->StartTransaction();
            conn_->ExecuteDirect("insert into t values (1)");
        }
        const std::string id(
            conn_->QueryDirect(OnMariaDb() ? "select connection_id()" : "select pg_backend_pid()")
                ->Value(0, 0));
        if (OnMariaDb())
            admin_->ExecuteDirect("KILL " + id);
        else
            admin_->Execute("select pg_terminate_backend(:p)", {db::Param::Integer("p", id)});
        try {
            conn_->QueryDirect("select 1");
            ADD_FAILURE() << "statement on a killed connection succeeded";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.SqlState();
            if (inTransaction) {
                EXPECT_TRUE(e.TransactionLost());
            }
        }
        EXPECT_FALSE(conn_->Connected());
        conn_->Reconnect();
        EXPECT_FALSE(conn_->InTransaction());
        EXPECT_EQ(conn_->QueryDirect("select 1")->Value(0, 0), "1");
        EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
    }
}

}  // namespace odbcserver

// The cases above as tests of `Fixture` (an OdbcServerTest of one server): each server's test file holds
// this one line, so a case added to the list runs on both.
#define QO_ODBC_SERVER_CASES(Fixture)                     \
    QO_FIXTURE_CASE(Fixture, TextParametersAndLongValues) \
    QO_FIXTURE_CASE(Fixture, TransactionsAndSavepoints)   \
    QO_FIXTURE_CASE(Fixture, KilledConnectionIsLost)      \
    QO_FIXTURE_CASE(Fixture, DescribeGivesTheColumnsWithoutRunning)
