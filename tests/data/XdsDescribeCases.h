#pragma once
// The columns of the dataset on a real server: the describe-only open (the columns of a statement's
// result, as an open gives them, without running the statement), and the columns found by name whatever
// the order of the reads. The per-server test files instantiate the cases.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/uXDS.h"
#include "platform/FormatSettings.h"
#include "tests/data/XdsTestSession.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ServerCase.h"

namespace xdsdescribe {

class DescribeTest : public testsupport::ScratchDbTest {
protected:
    void Open(const std::string& server) {
        OpenScratch(server, testsupport::BaselineTables::None());
        if (!admin_) return;
        const bool pg = server == "pg";
        kind_ = pg ? "postgre" : "mysql";
        record_.ConnectionName = "c";
        record_.Driver = "dbx";
        record_.DbType = kind_;
        record_.dbx = db::CreateConnection("dbx", kind_);
        record_.dbx->Connect(pg ? testsupport::PgParams(server_, scratch_)
                                : testsupport::MariaParams(server_, scratch_));
        xdstest::SetDialect(gf_, kind_);
        gf_.ShortDateFormat = platform::DefaultFormatSettings();
        Exec(std::string("create table sales (id int, amount numeric(12,2), total float, placed ") +
             (pg ? "timestamp" : "datetime") + ", due date, cust varchar(20), note text, big bigint)");
        Exec("insert into sales (id, amount, cust) values (1, 2.5, 'a')");
        Exec("insert into sales (id, amount, cust) values (2, 3.5, 'b')");
    }
    void TearDown() override {
        record_.dbx.reset();
        DropScratch();
    }
    void Exec(const std::string& sql) {
        TXDS x("exec", &record_, &gf_);
        x.SetSqlText(sql);
        x.execsql();
    }

public:
    int Rows() {
        TXDS x("count", &record_, &gf_);
        x.SetSqlText("select count(*) as n from sales");
        x.open();
        return x.fieldbyname("n").AsInteger();
    }

    // ---- the cases
    void DescribedColumnsAreThoseOfAnOpen();
    void DescribingChangesNothing();
    void ColumnsAreFoundWhateverTheOrderOfTheReads();

    // Names and kinds of the driver query's columns.
    static std::vector<std::pair<std::string, platform::TFieldType>> Columns(TXDS& x) {
        std::vector<std::pair<std::string, platform::TFieldType>> out;
        TXQuery& q = *x.Query();
        for (int i = 0; i < q.FieldCount(); ++i)
            out.emplace_back(q.FieldColumn(i).name, q.FieldColumn(i).type);
        return out;
    }

    std::string kind_;
    TConnection record_;
    TGeneralFunctions gf_;
};

inline void DescribeTest::DescribedColumnsAreThoseOfAnOpen() {
    if (!admin_) return;
    const std::string sql =
        "select id, amount, total, placed, due, cust, note, big, id + 1 as nextid from sales where cust = "
        ":cust";
    TXDS opened("o", &record_, &gf_);
    opened.SetSqlText(sql);
    opened.parambyname("cust").SetAsString("a");
    opened.open();
    ASSERT_FALSE(opened.eof());
    // Unbuffered, and buffered with the client dataset's command: no value for the parameter is needed.
    TXDS described("d", &record_, &gf_);
    described.SetSqlText(sql);
    described.describe();
    EXPECT_EQ(Columns(described), Columns(opened));
    EXPECT_TRUE(described.Query()->Active());
    EXPECT_TRUE(described.Query()->IsEmpty());
    EXPECT_EQ(described.Fields().size(), 9u);

    TXDS buffered("b", &record_, &gf_);
    buffered.setbuffered(true);
    buffered.CDS->SetCommandText(sql);
    buffered.describe();
    EXPECT_EQ(Columns(buffered), Columns(opened));
    EXPECT_EQ(buffered.Query()->RowCount(), 0);
}

inline void DescribeTest::DescribingChangesNothing() {
    if (!admin_) return;
    for (const char* sql : {"delete from sales", "delete from sales where id = :id",
                            "update sales set cust = 'x'", "insert into sales (id) values (9)"}) {
        SCOPED_TRACE(sql);
        TXDS x("d", &record_, &gf_);
        x.SetSqlText(sql);
        x.describe();
        EXPECT_EQ(x.Query()->FieldCount(), 0);
        EXPECT_EQ(Rows(), 2);
    }
    // Inside a transaction: a statement the server refuses fails, and the transaction goes on.
    record_.dbx->StartTransaction();
    TXDS bad("bad", &record_, &gf_);
    bad.SetSqlText("select nothing from missing_table");
    EXPECT_THROW(bad.describe(), std::exception);
    TXDS x("d", &record_, &gf_);
    x.SetSqlText("delete from sales");
    x.describe();
    EXPECT_EQ(Rows(), 2);
    record_.dbx->Commit();
    EXPECT_EQ(Rows(), 2);
}

// A walk reads the columns in an order of its own, and may change it: each read finds its column (the
// guess the dataset makes from the reads before is only a guess). Names are found ignoring case, and a
// missing one is refused.
inline void DescribeTest::ColumnsAreFoundWhateverTheOrderOfTheReads() {
    if (!admin_) return;
    TXDS x("r", &record_, &gf_);
    x.SetSqlText("select id, cust, amount, big, id * 10 as tens from sales order by id");
    x.open();
    const std::vector<std::vector<std::string>> orders = {
        {"id", "cust", "amount", "big", "tens"}, {"tens", "amount", "id"}, {"cust", "cust", "ID", "Tens"},
        {"amount", "id", "tens", "cust"},        {"tens", "amount", "id"}, {"big", "id"}};
    const std::vector<std::map<std::string, std::string>> rows = {
        {{"id", "1"}, {"cust", "a"}, {"amount", "2.5"}, {"big", ""}, {"tens", "10"}},
        {{"id", "2"}, {"cust", "b"}, {"amount", "3.5"}, {"big", ""}, {"tens", "20"}}};
    for (int row = 0; row < 2; ++row, x.next())
        for (const auto& order : orders)
            for (const std::string& name : order) {
                std::string lower = name;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_EQ(x.fieldbyname(name).AsString(), rows[row].at(lower)) << row << " " << name;
                EXPECT_EQ(x.fieldbyname(name.c_str()).AsString(), rows[row].at(lower)) << row << " " << name;
            }
    x.first();
    EXPECT_EQ(x.fieldbyname("tens").AsInteger(), 10);
    EXPECT_EQ(x.fieldbyname("amount").AsFloat(), 2.5);
    EXPECT_THROW(x.fieldbyname("nosuch"), std::exception);
    EXPECT_EQ(x.findfield("nosuch"), nullptr);
    EXPECT_EQ(x.fieldbyname("id").AsInteger(), 1);
}

}  // namespace xdsdescribe

// The cases above as tests of `Suite`, the DescribeTest of `server` ("pg", "mariadb"): each server's test
// file holds this one line, so a case added to the list runs on both.
#define QO_XDS_DESCRIBE_CASES(Suite, server)                 \
    namespace {                                              \
    class Suite : public xdsdescribe::DescribeTest {         \
    protected:                                               \
        void SetUp() override { Open(server); }              \
    };                                                       \
    }                                                        \
    QO_FIXTURE_CASE(Suite, DescribedColumnsAreThoseOfAnOpen) \
    QO_FIXTURE_CASE(Suite, DescribingChangesNothing)         \
    QO_FIXTURE_CASE(Suite, ColumnsAreFoundWhateverTheOrderOfTheReads)
