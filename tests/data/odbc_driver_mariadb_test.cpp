// The ODBC adapter against MariaDB through the MariaDB ODBC driver (named in the connection string): the
// cases of every server, the types the MariaDB driver reports, and the MySQL transaction rules.
#include <gtest/gtest.h>

#include "tests/data/MySqlTransactionCases.h"
#include "tests/data/OdbcServerCases.h"

using namespace db;
using platform::TFieldType;

namespace {

class OdbcMariaDbTest : public odbcserver::OdbcServerTest {
protected:
    OdbcMariaDbTest() : OdbcServerTest("mariadb") {}
};

}  // namespace

QO_ODBC_SERVER_CASES(OdbcMariaDbTest)

namespace {

// MariaDB only: the column types are what its ODBC driver reports (decimal as BCD), and backslashes, which
// a MariaDB session without NO_BACKSLASH_ESCAPES would take for escapes, come back as written;
// PostgreSQL's types are ColumnTypesAndValueTexts.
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

// MariaDB only: DDL that would commit the open transaction implicitly, and the isolation level a session
// is set to; a PostgreSQL transaction holds DDL and reads committed rows by itself.
TEST_F(OdbcMariaDbTest, ImplicitCommitIsRefusedInsideATransaction) {
    mysqltransactiontest::ImplicitCommitIsRefusedInsideATransaction(*conn_);
}

TEST_F(OdbcMariaDbTest, SessionsReadCommittedRows) {
    mysqltransactiontest::SessionsReadCommittedRows(*conn_);
}

}  // namespace
