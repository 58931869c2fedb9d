// The ODBC adapter against PostgreSQL through the psqlODBC driver (no odbcinst.ini: the driver library is
// named in the connection string).
#include <gtest/gtest.h>

#include "data/drivers/DbDriver.h"
#include "tests/support/DbTestSupport.h"

using namespace db;
using platform::TFieldType;
using testsupport::AllBytes;

namespace {

class OdbcPgTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("pg");
        if (!admin_) return;
        conn_ = CreateConnection("ado", "postgre");
        conn_->Connect(testsupport::OdbcPgParams(server_, scratch_));
    }
    void TearDown() override {
        conn_.reset();
        DropScratch();
    }
    std::string BackendPid() {
        return std::string(conn_->QueryDirect("select pg_backend_pid()")->Value(0, 0));
    }

    std::unique_ptr<IDbConnection> conn_;
};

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

TEST_F(OdbcPgTest, TextParametersAndLongValues) {
    conn_->ExecuteDirect("create table t (id int, s text, b bytea)");
    const std::vector<std::string> values = {"O'Brien's \"x\"", "Zürich – ½ € 日本", "", "a\\b:c"};
    for (size_t i = 0; i < values.size(); ++i)
        conn_->Execute("insert into t (id, s) values (:id, :s)",
                       {Param::Integer("id", std::to_string(i)), Param::Text("s", values[i])});
    conn_->Execute("insert into t (id, s) values (99, :s)", {Param::Null("s")});
    auto r = conn_->Query("select s from t order by id", {});
    ASSERT_EQ(r->RowCount(), 5);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(r->Value(i, 0), values[i]);
    EXPECT_FALSE(r->IsNull(2, 0));
    EXPECT_TRUE(r->IsNull(4, 0));

    EXPECT_EQ(conn_->Execute("update t set s = s where id >= :lo", {Param::Integer("lo", "2")}), 3);
    EXPECT_EQ(conn_->Execute("delete from t where id = :id", {Param::Integer("id", "12345")}), 0);
    EXPECT_THROW(conn_->Execute("insert into t (id) values (:id)", {}), DbError);

    const std::string bytes = AllBytes(65000);
    std::string memo;
    while (memo.size() < 65000) memo += "Ünïcødé line\r\n";
    conn_->Execute("update t set s = :m, b = :b where id = :id",
                   {Param::Text("m", memo), Param::Blob("b", bytes), Param::Integer("id", "1")});
    auto lv = conn_->Query("select s, b from t where id = :id", {Param::Text("id", "1")});
    EXPECT_TRUE(lv->Value(0, 0) == memo);
    EXPECT_EQ(lv->Value(0, 1).size(), bytes.size());
    EXPECT_TRUE(lv->Value(0, 1) == bytes);
}

TEST_F(OdbcPgTest, TransactionsAndSavepoints) {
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
    EXPECT_THROW(conn_->ExecuteDirect("insert into t values (1)"), DbError);
    conn_->RollbackToSavepoint("a");
    conn_->ExecuteDirect("insert into t values (2)");
    conn_->Commit();
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "2");
}

TEST_F(OdbcPgTest, StoredFunctionCall) {
    conn_->ExecuteDirect(
        "create function fn_two(x int, y text, out a int, out b text) language sql as $$ select x + 1, y || "
        "'!' $$");
    EXPECT_EQ(conn_->CallProcedure("fn_two", {"1", "it's"}, 2), (std::vector<std::string>{"2", "it's!"}));
}

TEST_F(OdbcPgTest, KilledBackendIsConnectionLost) {
    conn_->ExecuteDirect("create table t (a int)");
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (1)");
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", BackendPid())});
    try {
        conn_->QueryDirect("select 1");
        FAIL() << "statement on a killed backend succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.SqlState();
        EXPECT_TRUE(e.TransactionLost());
    }
    EXPECT_FALSE(conn_->Connected());
    conn_->Reconnect();
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
}

}  // namespace

TEST_F(OdbcPgTest, DescribeGivesTheColumnsWithoutRunning) {
    if (!conn_) return;
    conn_->ExecuteDirect("create table sales (id int4, amount numeric(12,2), cust varchar(20), placed date)");
    conn_->ExecuteDirect("insert into sales values (1, 2.5, 'a', '2024-01-02')");
    const std::string sql = "select id, amount, cust, placed from sales where cust = :cust";
    auto opened = conn_->Query(sql, {Param::Text("cust", "a")});
    auto described = conn_->Describe(sql, {Param::Null("cust")});
    ASSERT_EQ(described->ColumnCount(), opened->ColumnCount());
    for (int c = 0; c < opened->ColumnCount(); ++c) {
        EXPECT_EQ(described->ColumnAt(c).name, opened->ColumnAt(c).name);
        EXPECT_EQ(described->ColumnAt(c).type, opened->ColumnAt(c).type);
    }
    EXPECT_EQ(described->RowCount(), 0);
    EXPECT_EQ(conn_->Describe("delete from sales", {})->ColumnCount(), 0);
    EXPECT_EQ(conn_->QueryDirect("select count(*) from sales")->Value(0, 0), "1");
}
