// Statements of the formula database functions per database kind, on a scripted connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace {

// An evaluator on a scripted connection of `kind`, with the kind's dialect texts.
struct FakeDb {
    explicit FakeDb(const std::string& kind) {
        record.ConnectionName = "test";
        record.Driver = "dbx";
        record.DbType = kind;
        record.ConnectNo = 12;
        auto conn = std::make_unique<xdstest::FakeConnection>(kind);
        fake = conn.get();
        record.dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        const TDbDialect d = DialectOf(kind);
        g.SQLLower = d.SQLLower;
        g.forupdate = d.forupdate;
        g.Qop_logstr = "LOG";
        g.MaxRecid = 15;
        provider = std::make_unique<TQoProvider>(dbm.get());
        ev = std::make_unique<TEVAL>(provider.get());
    }
    ~FakeDb() {
        ev.reset();
        provider.reset();
        dbm.reset();
    }
    // The statements the connection received, without the line end of the statement text.
    std::vector<std::string> Sql() const {
        std::vector<std::string> out;
        for (const auto& c : fake->calls) {
            std::string s = c.sql;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            out.push_back(s);
        }
        return out;
    }
    void Answer(const std::string& head, std::vector<std::string> columns,
                std::vector<std::optional<std::string>> row) {
        answers.push_back({head, std::move(columns), std::move(row)});
        fake->onQuery = [this](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            for (const auto& a : answers) {
                if (!platform::StartsStr(a.head, sql)) continue;
                std::vector<db::Column> cols;
                for (const std::string& c : a.columns) {
                    db::Column col;
                    col.name = c;
                    col.type = platform::TFieldType::ftString;
                    cols.push_back(col);
                }
                return xdstest::Rows(cols, {a.row});
            }
            return nullptr;
        };
    }

    struct AnswerRow {
        std::string head;
        std::vector<std::string> columns;
        std::vector<std::optional<std::string>> row;
    };
    std::vector<AnswerRow> answers;
    TempFolder dir;
    TConnection record;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TEVAL> ev;
};

TAutoGenRec ShopRec(bool active) {
    TAutoGenRec r;
    r.Transid = "sinv";
    r.FieldName = "DocNo";
    r.Prefix = "INV/";
    r.Schema = "shop.";
    r.TableName = "sinv";
    r.RType = "auto";
    r.RecordId = 1200000000077;
    r.Active = active;
    r.SeqTable = "Sequence";
    return r;
}

TEST(DbFunctionsSqlText, SequenceNumberStatements) {
    struct Case {
        std::string kind;
        std::vector<std::string> sql;
    };
    const Case cases[] = {
        {"oracle",
         {"Select * FROM SHOP.SEQUENCE WHERE lower(TRANSTYPE)='sinv' and lower(FIELDNAME)='docno' and "
          "lower(prefix) ='inv/' for update ",
          "update shop.sequence set lastno = 43 where lower(TRANSTYPE) = 'sinv' and lower(FIELDNAME) = "
          "'docno'  "
          "and lower(prefix) ='inv/'"}},
        {"ms sql",
         {"Select * FROM SHOP.SEQUENCE  with(holdlock,rowlock)  WHERE lower(TRANSTYPE)='sinv' and "
          "lower(FIELDNAME)='docno' and lower(prefix) ='inv/'",
          "update shop.sequence set lastno = 43 where lower(TRANSTYPE) = 'sinv' and lower(FIELDNAME) = "
          "'docno'  "
          "and lower(prefix) ='inv/'"}},
        {"access",
         {"Select * FROM SHOP.SEQUENCE WHERE lcase(TRANSTYPE)='sinv' and lcase(FIELDNAME)='docno' and "
          "lcase(prefix) ='inv/'",
          "update shop.sequence set lastno = 43 where lcase(TRANSTYPE) = 'sinv' and lcase(FIELDNAME) = "
          "'docno'  "
          "and lcase(prefix) ='inv/'"}},
    };
    for (const Case& c : cases) {
        FakeDb f(c.kind);
        f.Answer("Select * FROM SHOP.SEQUENCE", {"lastno", "noofdigits"}, {"42", "5"});
        TAutoGenRec r = ShopRec(false);
        EXPECT_EQ(f.ev->GetSequenceValue(&r, f.provider.get()), "INV/00042") << c.kind;
        EXPECT_EQ(f.Sql(), c.sql) << c.kind;
    }
}

TEST(DbFunctionsSqlText, ActiveRowAndSavedRowUpdate) {
    FakeDb f("oracle");
    f.Answer("Select * FROM SHOP.SEQUENCE", {"lastno", "noofdigits"}, {"7", "0"});
    TAutoGenRec r = ShopRec(true);
    f.ev->AutoGenPost(&r, f.provider.get());
    EXPECT_EQ(r.Value, "INV/7");
    const std::vector<std::string> sql = f.Sql();
    ASSERT_EQ(sql.size(), 3u);
    EXPECT_EQ(sql[0],
              "Select * FROM SHOP.SEQUENCE WHERE lower(TRANSTYPE)='sinv' and lower(FIELDNAME)='docno' and "
              "ACTIVESEQUENCE = 'T' for update ");
    EXPECT_EQ(
        sql[1],
        "update shop.sequence set lastno = 8 where lower(TRANSTYPE) = 'sinv' and lower(FIELDNAME) = 'docno'  "
        "and ACTIVESEQUENCE = 'T'");
    EXPECT_NE(sql[2].find("shop.sinv"), std::string::npos) << sql[2];
    EXPECT_NE(sql[2].find("sinvid=1200000000077"), std::string::npos) << sql[2];
}

TEST(DbFunctionsSqlText, DynamicPrefixStatements) {
    struct Case {
        std::string kind, locking;
    };
    const Case cases[] = {
        {"oracle",
         "Select * FROM SHOP.SEQUENCE WHERE lower(TRANSTYPE)='sinv' and lower(FIELDNAME)='docno' and "
         "lower(prefix)='inv/' for update "},
        {"ms sql",
         "Select * FROM SHOP.SEQUENCE  with(holdlock,rowlock)  WHERE lower(TRANSTYPE)='sinv' and "
         "lower(FIELDNAME)='docno' and lower(prefix)='inv/'"},
        {"access",
         "Select * FROM SHOP.SEQUENCE WHERE lcase(TRANSTYPE)='sinv' and lcase(FIELDNAME)='docno' and "
         "lcase(prefix)='inv/'"},
    };
    for (const Case& c : cases) {
        // an existing row: numbered from it under its lock
        FakeDb f(c.kind);
        f.Answer("Select * FROM SHOP.SEQUENCE", {"LASTNO", "NOOFDIGITS"}, {"12", "3"});
        TAutoGenRec r = ShopRec(false);
        r.PrefixField = "region,100,4";
        EXPECT_EQ(f.ev->GetPrefixFieldValue(&r, f.provider.get()), "INV/012") << c.kind;
        const std::vector<std::string> sql = f.Sql();
        ASSERT_EQ(sql.size(), 3u) << c.kind;
        EXPECT_EQ(sql[1], c.locking) << c.kind;
        const std::string L = c.kind == "access" ? "lcase" : "lower";
        EXPECT_EQ(sql[2], "update shop.sequence set lastno = 13 where " + L + "(TRANSTYPE) = 'sinv' and " +
                              L + "(FIELDNAME) = 'docno' and " + L + "(prefix)='inv/'")
            << c.kind;
    }
    // no row yet: the insert, with the given case kept
    FakeDb f("oracle");
    TAutoGenRec r = ShopRec(false);
    r.PrefixField = "region,100,4";
    EXPECT_EQ(f.ev->GetPrefixFieldValue(&r, f.provider.get()), "INV/0100");
    const std::vector<std::string> sql = f.Sql();
    ASSERT_GE(sql.size(), 2u);
    const std::string& ins = sql.back();
    EXPECT_TRUE(
        platform::StartsStr("insert into SHOP.SEQUENCE(sequenceid, "
                            "prefix,transtype,fieldname,activesequence,description,prefixfield,"
                            "lastno,noofdigits) values(",
                            ins))
        << ins;
    EXPECT_TRUE(platform::EndsStr(",'INV/','sinv','DocNo','F','~dynamic prefix','''',101,4)", ins)) << ins;
}

TEST(DbFunctionsSqlText, MemoryVariableFunctionCall) {
    struct Case {
        std::string kind, list, sql;
    };
    const Case cases[] = {
        {"oracle", "'O''Brien','5'", "select getvars('O''Brien','5') as memvars from dual"},
        {"oracle", "", "select getvars as memvars from dual"},
        {"ms sql", "'a'", "select getvars('a') as memvars"},
        {"access", "", "select getvars as memvars"},
        {"postgre", "", "select getvars as memvars"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TEVAL::QoMemLoadStatement(c.kind, "getvars", c.list), c.sql) << c.kind;
    // the statement the session sends
    FakeDb f("oracle");
    f.ev->RegisterVar("who", 'c', "O'Brien");
    f.ev->RegisterVar("n", 'n', "5");
    f.Answer("select app.getvars", {"memvars"}, {"[{\"xc\":\"1\"}]"});
    EXPECT_EQ(f.ev->QoMemLoad("app.getvars", "who,n"), "[{\"xc\":\"1\"}]");
    EXPECT_EQ(f.Sql(), (std::vector<std::string>{"select app.getvars('O''Brien','5') as memvars from dual"}));
    EXPECT_EQ(f.ev->GetVarValue("x"), "1");
}

TEST(DbFunctionsSqlText, ColumnDefinitions) {
    struct Case {
        std::string letter;
        int w, d;
        std::string access, mssql, mysql, postgre, oracle;
    };
    const Case cases[] = {
        {"c", 20, 0, "code Text(20)", "code Varchar(20)", "code Varchar(20)", "code Varchar(20)",
         "code Varchar2(20)"},
        {"c", 255, 0, "code Memo ", "code varchar(max) ", "code Text ", "code Text ", "code CLOB "},
        {"n", 10, 2, "code  DOUBLE", "code  NUMERIC(12,2)", "code  NUMERIC(12,2)", "code  NUMERIC(12,2)",
         "code  NUMERIC(12,2)"},
        {"n", 5, 0, "code  INTEGER", "code  NUMERIC(5,0)", "code  NUMERIC(5,0)", "code  NUMERIC(5,0)",
         "code  NUMERIC(5,0)"},
        {"d", 0, 0, "code  DATE", "code  DATETIME", "code  DATETIME", "code  DATE", "code  DATE"},
        {"t", 0, 0, "code Memo ", "code varchar(max) ", "code Text ", "code Text ", "code CLOB "},
        {"i", 0, 0, "code Memo ", "code varbinary(max) ", "code Blob ", "code BYTEA ", "code BLOB "},
        {"x", 0, 0, "code", "code", "code", "code", "code"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TEVAL::ColumnDefinition("access", "code", c.letter, c.w, c.d), c.access) << c.letter << c.w;
        EXPECT_EQ(TEVAL::ColumnDefinition("ms sql", "code", c.letter, c.w, c.d), c.mssql) << c.letter << c.w;
        EXPECT_EQ(TEVAL::ColumnDefinition("mysql", "code", c.letter, c.w, c.d), c.mysql) << c.letter << c.w;
        EXPECT_EQ(TEVAL::ColumnDefinition("mariadb", "code", c.letter, c.w, c.d), c.mysql) << c.letter << c.w;
        EXPECT_EQ(TEVAL::ColumnDefinition("postgre", "code", c.letter, c.w, c.d), c.postgre)
            << c.letter << c.w;
        EXPECT_EQ(TEVAL::ColumnDefinition("oracle", "code", c.letter, c.w, c.d), c.oracle) << c.letter << c.w;
    }
    EXPECT_EQ(TEVAL::FieldTypeLetter(platform::TFieldType::ftFMTBcd), "n");
    EXPECT_EQ(TEVAL::FieldTypeLetter(platform::TFieldType::ftMemo), "t");
    EXPECT_EQ(TEVAL::FieldTypeLetter(platform::TFieldType::ftBoolean), "b");
    EXPECT_EQ(TEVAL::FieldTypeLetter(platform::TFieldType::ftGuid), "u");
}

TEST(DbFunctionsSqlText, ConstructTableCreates) {
    struct Case {
        std::string kind, create;
    };
    const Case cases[] = {
        {"ms sql", "create table made( code Varchar(20), amount  NUMERIC(12,2), wide varchar(max)  )"},
        {"oracle", "create table made( code Varchar2(20), amount  NUMERIC(12,2), wide CLOB  )"},
        {"access", "create table made( code Text(20), amount  DOUBLE, wide Memo  )"},
    };
    for (const Case& c : cases) {
        FakeDb f(c.kind);
        f.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            if (platform::StartsStr("Select * from MADE where 1=2", sql)) throw db::DbError("no such table");
            if (platform::StartsStr("select defs", sql)) {
                std::vector<db::Column> cols(4);
                cols[0].name = "n";
                cols[1].name = "t";
                cols[2].name = "w";
                cols[3].name = "d";
                for (auto& col : cols) col.type = platform::TFieldType::ftString;
                return xdstest::Rows(cols, {{"code", "C", "20", "0"},
                                            {"amount", "n", "10", "2"},
                                            {"wide", "c", "255", std::nullopt}});
            }
            return nullptr;
        };
        f.ev->ConstructTable("select defs", "made");
        const std::vector<std::string> sql = f.Sql();
        ASSERT_FALSE(sql.empty()) << c.kind;
        EXPECT_EQ(sql.back(), c.create) << c.kind;
    }
}

TEST(DbFunctionsSqlText, NumberText) {
    EXPECT_EQ(TEVAL::SequenceNumberText("INV/", 42, 5), "INV/00042");
    EXPECT_EQ(TEVAL::SequenceNumberText("P", 123456, 3), "P123456");
    EXPECT_EQ(TEVAL::SequenceNumberText("", 7, 0), "7");
}

}  // namespace
