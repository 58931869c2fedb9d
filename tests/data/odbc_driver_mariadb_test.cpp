// The ODBC adapter against MariaDB through the MariaDB ODBC driver (named in the connection string).
#include <gtest/gtest.h>

#include "data/drivers/DbDriver.h"
#include "tests/data/MySqlTransactionCases.h"
#include "tests/support/DbTestSupport.h"

using namespace db;
using platform::TFieldType;

namespace {

class OdbcMariaDbTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("mariadb");
        if (!admin_) return;
        conn_ = CreateConnection("ado", "mysql");
        conn_->Connect(testsupport::OdbcMariaParams(server_, scratch_));
    }
    void TearDown() override {
        conn_.reset();
        DropScratch();
    }
    std::unique_ptr<IDbConnection> conn_;
};

TEST_F(OdbcMariaDbTest, ValuesRoundTripWithBackslashesAndNonAscii) {
    conn_->ExecuteDirect("create table t (id int, s varchar(100), n decimal(10,3), d datetime, b blob)");
    const std::string bytes("\0\x01\xff\\'", 5);
    conn_->Execute(
        "insert into t values (:id, :s, :n, :d, :b)",
        {Param::Integer("id", "1"), Param::Text("s", "C:\\temp\\it's Zürich"), Param::Float("n", "2.5"),
         Param::Text("d", "2024-02-29 13:04:05"), Param::Blob("b", bytes)});
    auto r = conn_->Query("select s, n, d, b, 'a\\b' from t where id = :id", {Param::Integer("id", "1")});
    ASSERT_EQ(r->RowCount(), 1);
    EXPECT_EQ(r->Value(0, 0), "C:\\temp\\it's Zürich");
    EXPECT_EQ(r->ColumnAt(1).type, TFieldType::ftFMTBcd);
    EXPECT_EQ(r->Value(0, 1), "2.5");
    EXPECT_EQ(r->ColumnAt(2).type, TFieldType::ftDateTime);
    EXPECT_EQ(r->Value(0, 2), "2024-02-29 13:04:05");
    EXPECT_EQ(r->ColumnAt(3).type, TFieldType::ftBlob);
    EXPECT_EQ(r->Value(0, 3), bytes);
    EXPECT_EQ(r->Value(0, 4), "a\\b");
}

TEST_F(OdbcMariaDbTest, KilledConnectionIsLost) {
    const std::string id(conn_->QueryDirect("select connection_id()")->Value(0, 0));
    admin_->ExecuteDirect("KILL " + id);
    try {
        conn_->QueryDirect("select 1");
        FAIL() << "statement on a killed connection succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.SqlState();
    }
    conn_->Reconnect();
    EXPECT_EQ(conn_->QueryDirect("select 1")->Value(0, 0), "1");
}

}  // namespace

namespace {

TEST_F(OdbcMariaDbTest, ImplicitCommitIsRefusedInsideATransaction) {
    mysqltransactiontest::ImplicitCommitIsRefusedInsideATransaction(*conn_);
}

TEST_F(OdbcMariaDbTest, SessionsReadCommittedRows) {
    mysqltransactiontest::SessionsReadCommittedRows(*conn_);
}

}  // namespace
