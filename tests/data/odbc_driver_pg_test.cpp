// The ODBC adapter against PostgreSQL through the psqlODBC driver (no odbcinst.ini: the driver library is
// named in the connection string): the cases of every server, and the types psqlODBC reports.
#include <gtest/gtest.h>

#include "tests/data/OdbcServerCases.h"
#include "tests/data/StandardStringsCases.h"
#include "tests/support/DbTestSupport.h"

using namespace db;
using platform::TFieldType;

namespace {

class OdbcPgTest : public odbcserver::OdbcServerTest {
protected:
    OdbcPgTest() : OdbcServerTest("pg") {}
};

}  // namespace

QO_ODBC_SERVER_CASES(OdbcPgTest)

namespace {

// A literal the system writes reads back as written whatever the server's default.
TEST_F(OdbcPgTest, LiteralsAreStandardStringsWhateverTheServersDefault) {
    standardstrings::LiteralsReadBackAsWritten(
        *admin_, server_, scratch_ + "_escapes",
        [](const testsupport::ServerSettings& s) {
            auto c = CreateConnection("ado", "postgre");
            c->Connect(testsupport::OdbcPgParams(s, {}));
            return c;
        },
        false);
}

// PostgreSQL only: the column types are what psqlODBC reports for PostgreSQL's own types (numeric as
// floating point, text as memo, bytea); MariaDB's are ValuesRoundTripWithBackslashesAndNonAscii.
TEST_F(OdbcPgTest, ColumnTypesAndValueTexts) {
    conn_->ExecuteDirect(
        "create table vals (i2 int2, i4 int4, i8 int8, f8 float8, n numeric(12,2), b bool, t text, "
        "v varchar(50), d date, ts timestamp, by bytea)");
    conn_->Execute(
        "insert into vals values (:i2, :i4, :i8, :f8, :n, :b, :t, :v, :d, :ts, :by)",
        {Param::Integer("i2", "-12"), Param::Integer("i4", "123456"), Param::Integer("i8", "9000000000"),
         Param::Float("f8", "1.5"), Param::Float("n", "12.5"), Param::Text("b", "t"),
         Param::Text("t", "memo Zürich"), Param::Text("v", "it's"), Param::Text("d", "2024-02-29"),
         Param::Text("ts", "2024-02-29 13:04:05"), Param::Blob("by", std::string("\0\x01\xff", 3))});
    auto r = conn_->Query("select * from vals", {});
    ASSERT_EQ(r->RowCount(), 1);
    struct Expect {
        const char* name;
        TFieldType type;
        const char* text;
    };
    const Expect expect[] = {{"i2", TFieldType::ftSmallint, "-12"},
                             {"i4", TFieldType::ftInteger, "123456"},
                             {"i8", TFieldType::ftLargeint, "9000000000"},
                             {"f8", TFieldType::ftFloat, "1.5"},
                             {"n", TFieldType::ftFloat, "12.5"},  // decimals read as floating point
                             {"b", TFieldType::ftBoolean, "True"},
                             {"t", TFieldType::ftMemo, "memo Zürich"},
                             {"v", TFieldType::ftString, "it's"},
                             {"d", TFieldType::ftDate, "2024-02-29"},
                             {"ts", TFieldType::ftDateTime, "2024-02-29 13:04:05"}};
    for (const auto& e : expect) {
        int c = r->FindColumn(e.name);
        ASSERT_GE(c, 0) << e.name;
        EXPECT_EQ(r->ColumnAt(c).type, e.type) << e.name;
        EXPECT_EQ(r->Value(0, c), e.text) << e.name;
    }
    int by = r->FindColumn("by");
    EXPECT_EQ(r->ColumnAt(by).type, TFieldType::ftBlob);
    EXPECT_EQ(r->Value(0, by), std::string("\0\x01\xff", 3));
}

// PostgreSQL only: a function's outputs come back as its result row; the MariaDB ODBC driver does not
// return a procedure's OUT parameters (the native client does: XdsServerTest::StoredProcedureOutputs).
TEST_F(OdbcPgTest, StoredFunctionCall) {
    conn_->ExecuteDirect(
        "create function fn_two(x int, y text, out a int, out b text) language sql as $$ select x + 1, y || "
        "'!' $$");
    EXPECT_EQ(conn_->CallProcedure("fn_two", {"1", "it's"}, 2), (std::vector<std::string>{"2", "it's!"}));
}

}  // namespace
