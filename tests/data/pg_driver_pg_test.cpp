#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "data/drivers/DbDriver.h"
#include "platform/ScopeExit.h"
#include "tests/data/BatchRunCases.h"
#include "tests/data/BinaryQueryCases.h"
#include "tests/data/GuardedRunCases.h"
#include "tests/data/StandardStringsCases.h"
#include "tests/support/DbTestSupport.h"

using namespace db;
using platform::TFieldType;
using testsupport::AllBytes;
using testsupport::PgParams;

namespace {

class PgDriverTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("pg");
        if (!admin_) return;
        conn_ = CreateConnection("dbx", "postgre");
        conn_->Connect(PgParams(server_, scratch_));
    }
    void TearDown() override {
        conn_.reset();
        DropScratch();
    }
    int BackendPid() {
        return std::stoi(std::string(conn_->QueryDirect("select pg_backend_pid()")->Value(0, 0)));
    }

    std::unique_ptr<IDbConnection> conn_;
};

TEST_F(PgDriverTest, ColumnTypesAndValueTexts) {
    conn_->ExecuteDirect(
        "create table vals (i2 int2, i4 int4, i8 int8, f8 float8, n numeric(12,2), m money, b bool, t text, "
        "v varchar(50), c char(10), d date, tm time, ts timestamp, tz timestamptz, by bytea)");
    conn_->Execute(
        "insert into vals values (:i2, :i4, :i8, :f8, :n, :m, :b, :t, :v, :c, :d, :tm, :ts, :tz, :by)",
        {Param::Integer("i2", "-12"), Param::Integer("i4", "123456"), Param::Integer("i8", "9000000000"),
         Param::Float("f8", "1.5"), Param::Float("n", "12.5"), Param::Text("m", "1234.5"),
         Param::Text("b", "t"), Param::Text("t", "memo"), Param::Text("v", "it's"), Param::Text("c", "ab"),
         Param::Text("d", "2024-02-29"), Param::Text("tm", "13:04:05"),
         Param::Text("ts", "2024-02-29 13:04:05"), Param::Text("tz", "2024-02-29 13:04:05"),
         Param::Blob("by", std::string("\0\x01\xff", 3))});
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
                             {"n", TFieldType::ftFMTBcd, "12.5"},
                             {"m", TFieldType::ftCurrency, "1234.5"},
                             {"b", TFieldType::ftBoolean, "True"},
                             {"t", TFieldType::ftMemo, "memo"},
                             {"v", TFieldType::ftString, "it's"},
                             {"c", TFieldType::ftFixedChar, "ab        "},
                             {"d", TFieldType::ftDate, "2024-02-29"},
                             {"tm", TFieldType::ftTime, "13:04:05"},
                             {"ts", TFieldType::ftTimeStamp, "2024-02-29 13:04:05"},
                             {"tz", TFieldType::ftTimeStamp, "2024-02-29 13:04:05"}};
    for (const auto& e : expect) {
        int c = r->FindColumn(e.name);
        ASSERT_GE(c, 0) << e.name;
        EXPECT_EQ(r->ColumnAt(c).type, e.type) << e.name;
        EXPECT_EQ(r->Value(0, c), e.text) << e.name;
    }
    EXPECT_EQ(r->ColumnAt(r->FindColumn("V")).size, 50);
    int by = r->FindColumn("by");
    EXPECT_EQ(r->ColumnAt(by).type, TFieldType::ftBlob);
    EXPECT_EQ(r->Value(0, by), std::string("\0\x01\xff", 3));
}

// Decimal and date-time texts are parts of the server's texts, boolean and bytea texts are made anew; nulls
// read as nulls in each.
TEST_F(PgDriverTest, ConvertedColumnsKeepEveryValueAndNull) {
    conn_->ExecuteDirect(
        "create table mix (n numeric(12,2), ts timestamp(3), b boolean, by bytea, t text, id int)");
    conn_->ExecuteDirect(
        "insert into mix values (12.50, '2024-02-29 13:04:05.000', true, 'AB', 'a', 1), "
        "(null, null, null, null, null, 2), (0.00, '2024-03-01 00:00:00.250', false, '', '', 3), "
        "(-3.10, null, null, null, null, 4)");
    const std::vector<std::string> want = {
        "12.5|2024-02-29 13:04:05|True|AB|a|1", "<null>|<null>|<null>|<null>|<null>|2",
        "0|2024-03-01 00:00:00.25|False|||3", "-3.1|<null>|<null>|<null>|<null>|4"};
    EXPECT_EQ(testsupport::RowTexts(*conn_->QueryDirect("select * from mix order by id")), want);
}

TEST_F(PgDriverTest, TextParametersKeepQuotesNonAsciiAndEmpty) {
    conn_->ExecuteDirect("create table t (id int, s varchar(100))");
    const std::vector<std::string> values = {"O'Brien's \"x\"", "Zürich – ½ € 日本", "", "a\\b:c::d",
                                             "-- x /* y */"};
    for (size_t i = 0; i < values.size(); ++i)
        conn_->Execute("insert into t values (:id, :s)",
                       {Param::Integer("id", std::to_string(i)), Param::Text("s", values[i])});
    conn_->Execute("insert into t values (99, :s)", {Param::Null("s")});
    auto r = conn_->Query("select id, s from t order by id", {});
    ASSERT_EQ(r->RowCount(), 6);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(r->Value(i, 1), values[i]);
        EXPECT_FALSE(r->IsNull(i, 1));
    }
    EXPECT_TRUE(r->IsNull(5, 1));
    EXPECT_EQ(r->Value(5, 1), "");
    // a text parameter compares with the column's own type
    auto n = conn_->Query("select count(*) from t where id = :id and s = :s",
                          {Param::Text("id", "0"), Param::Text("s", values[0])});
    EXPECT_EQ(n->Value(0, 0), "1");
    EXPECT_EQ(conn_->Execute("update t set s = :s where id >= :lo",
                             {Param::Text("s", "z"), Param::Integer("lo", "3")}),
              3);
}

// A literal the system writes reads back as written whatever the server's default, also after the pool's
// reset.
TEST_F(PgDriverTest, LiteralsAreStandardStringsWhateverTheServersDefault) {
    standardstrings::LiteralsReadBackAsWritten(
        *admin_, server_, scratch_ + "_escapes",
        [](const testsupport::ServerSettings& s) {
            auto c = CreateConnection("dbx", "postgre");
            c->Connect(PgParams(s));
            return c;
        },
        true);
}

TEST_F(PgDriverTest, MissingParameterRaisesBeforeRunning) {
    conn_->ExecuteDirect("create table t (a int, b int)");
    EXPECT_THROW(conn_->Execute("insert into t values (:a, :b)", {Param::Integer("a", "1")}), DbError);
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
}

TEST_F(PgDriverTest, LongValuesAreByteExact) {
    conn_->ExecuteDirect("create table lv (id int, m text, b bytea)");
    const std::string bytes = AllBytes(65000);
    std::string memo;
    while (memo.size() < 65000) memo += "Ünïcødé line\r\n";
    conn_->Execute("insert into lv values (1, :m, :b)", {Param::Text("m", memo), Param::Blob("b", bytes)});
    auto r = conn_->Query("select m, b from lv where id = :id", {Param::Integer("id", "1")});
    EXPECT_EQ(r->Value(0, 0), memo);
    EXPECT_EQ(r->Value(0, 1).size(), bytes.size());
    EXPECT_TRUE(r->Value(0, 1) == bytes);
}

TEST_F(PgDriverTest, TransactionsAndSavepoints) {
    conn_->ExecuteDirect("create table t (a int primary key)");
    EXPECT_FALSE(conn_->InTransaction());
    conn_->StartTransaction();
    EXPECT_TRUE(conn_->InTransaction());
    conn_->ExecuteDirect("insert into t values (1)");
    conn_->Rollback();
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");

    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (1)");
    conn_->Savepoint("a");
    try {
        conn_->ExecuteDirect("insert into t values (1)");
        FAIL() << "duplicate key accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "23505");
        EXPECT_FALSE(e.ConnectionLost());
    }
    conn_->RollbackToSavepoint("a");
    conn_->ExecuteDirect("insert into t values (2)");
    conn_->Commit();
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "2");

    // a commit that the server turns into a rollback is a failure
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (3)");
    EXPECT_THROW(conn_->ExecuteDirect("insert into t values (3)"), DbError);
    EXPECT_THROW(conn_->Commit(), DbError);
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "2");
    EXPECT_THROW(conn_->Savepoint("a; drop table t"), DbError);
}

// The statement guard: whatever the caller ran between two guarded statements (transaction control and
// savepoints of its own included), a failing guarded statement undoes only itself and the transaction goes
// on; the transaction never holds more than one guard savepoint. The guarded statements run as text and
// with parameters (where the guard travels with the statement).
TEST_F(PgDriverTest, StatementGuardsDoNotNestAndSurviveTransactionControl) {
    conn_->ExecuteDirect("create table t (a int primary key)");
    struct Case {
        const char* name;
        std::function<void(IDbConnection&)> between;
        int rows;  // rows of t at the end
        int held;  // savepoints "a" at the end: a savepoint of the caller's keeps the guard below it
    };
    const Case cases[] = {
        {"nothing", [](IDbConnection&) {}, 3, 1},
        {"commit and begin",
         [](IDbConnection& c) {
             c.Commit();
             c.StartTransaction();
         },
         3, 1},
        {"commit and begin as text", [](IDbConnection& c) { c.ExecuteDirect("commit; begin"); }, 3, 1},
        {"rollback and begin as text", [](IDbConnection& c) { c.ExecuteDirect("rollback; begin"); }, 2, 1},
        {"own savepoint rolled back",
         [](IDbConnection& c) {
             c.ExecuteDirect("savepoint x");
             c.ExecuteDirect("insert into t values (100)");
             c.ExecuteDirect("rollback to savepoint x");
         },
         3, 2},
        {"own savepoint released",
         [](IDbConnection& c) { c.ExecuteDirect("savepoint x; release savepoint x"); }, 3, 2},
    };
    for (const bool direct : {true, false})
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (direct ? " (text)" : " (parameters)"));
            conn_->ExecuteDirect("delete from t");
            conn_->StartTransaction();
            auto guarded = [&](const std::string& sql) {
                conn_->StatementSavepoint();
                try {
                    if (direct)
                        conn_->ExecuteDirect(sql);
                    else
                        conn_->Execute(sql, {});
                } catch (const DbError&) {
                    conn_->StatementSavepointDone(true);
                    throw;
                }
                conn_->StatementSavepointDone(false);
            };
            for (int i = 1; i <= 100; ++i) guarded("update t set a = a where a = " + std::to_string(i));
            guarded("insert into t values (1)");
            k.between(*conn_);
            guarded("insert into t values (2)");
            EXPECT_THROW(guarded("insert into t values (2)"), DbError);
            guarded("insert into t values (3)");
            EXPECT_TRUE(conn_->InTransaction());
            EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), std::to_string(k.rows));
            int held = 0;
            for (; held < 200; ++held) {
                try {
                    conn_->ExecuteDirect("release savepoint a");
                } catch (const DbError&) {
                    break;
                }
            }
            EXPECT_EQ(held, k.held);
            conn_->Rollback();
            conn_->ExecuteDirect("delete from t");
        }
}

// A guard that waits for its statement fails where a guard sent alone fails, and is set as a guard sent
// alone would be when no statement follows it.
TEST_F(PgDriverTest, AGuardWaitingForItsStatementBehavesAsOneSentAlone) {
    conn_->ExecuteDirect("create table t (a int primary key)");
    conn_->StartTransaction();
    conn_->Execute("insert into t values (:a)", {Param::Integer("a", "1")});
    // a statement that never reaches the server: the guard is set and rolled back to, nothing else undone
    conn_->StatementSavepoint();
    EXPECT_THROW(conn_->Execute("insert into t values (:a)", {}), DbError);
    conn_->StatementSavepointDone(true);
    // a guard whose statement succeeds, then one whose statement fails
    conn_->StatementSavepoint();
    auto r = conn_->Query("insert into t values (:a) returning a", {Param::Integer("a", "2")});
    EXPECT_EQ(r->Value(0, 0), "2");
    conn_->StatementSavepointDone(false);
    conn_->StatementSavepoint();
    try {
        conn_->Execute("insert into t values (:a)", {Param::Integer("a", "2")});
        FAIL() << "a duplicate key was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "23505");
    }
    conn_->StatementSavepointDone(true);
    EXPECT_EQ(conn_->QueryDirect("select string_agg(a::text, ',' order by a) from t")->Value(0, 0), "1,2");
    // in a failed transaction the guard itself fails
    EXPECT_THROW(conn_->ExecuteDirect("insert into t values (1)"), DbError);
    try {
        conn_->StatementSavepoint();
        FAIL() << "a guard was set in a failed transaction";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "25P02");
    }
    conn_->Rollback();
    // the connection lost between a guard and its statement: the statement reports the loss
    conn_->StartTransaction();
    conn_->StatementSavepoint();
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", std::to_string(BackendPid()))});
    try {
        conn_->Execute("insert into t values (:a)", {Param::Integer("a", "3")});
        FAIL() << "a statement on a killed backend succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what();
        EXPECT_TRUE(e.TransactionLost());
    }
}

// A text with parameters run again is prepared on the server once; its answers and failures stay those of
// the text run unprepared: outside a transaction, under a statement guard and in a transaction without one,
// also after its table changed the shape of its result, after the server dropped the prepared statement and
// when it does not parse.
TEST_F(PgDriverTest, RepeatedStatementsAnswerAsUnpreparedOnes) {
    conn_->ExecuteDirect("create table t (a int primary key, b varchar(10))");
    conn_->ExecuteDirect("insert into t values (1, 'one')");
    const auto prepared = [&] {
        return std::stoi(std::string(
            conn_
                ->QueryDirect(
                    "select count(*) from pg_prepared_statements where statement like '%from %t where%'")
                ->Value(0, 0)));
    };
    enum class Where { Outside, Guarded, Unguarded };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {{"outside a transaction", Where::Outside},
                          {"under a statement guard", Where::Guarded},
                          {"in a transaction without a guard", Where::Unguarded}};
    int added = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        conn_->ExecuteDirect("deallocate all");
        if (k.where != Where::Outside) conn_->StartTransaction();
        // runs a statement as the caller's case does: a guard around it, or none
        const auto run = [&](const std::string& sql, const Params& params) {
            if (k.where == Where::Guarded) conn_->StatementSavepoint();
            try {
                auto r = conn_->Query(sql, params);
                if (k.where == Where::Guarded) conn_->StatementSavepointDone(false);
                return r;
            } catch (const DbError&) {
                if (k.where == Where::Guarded) conn_->StatementSavepointDone(true);
                throw;
            }
        };
        const std::string select = "select * from t where a = :a";
        for (int i = 0; i < 3; ++i) {
            auto r = run(select, {Param::Integer("a", "1")});
            ASSERT_EQ(r->RowCount(), 1);
            EXPECT_EQ(r->Value(0, 1), "one");
        }
        EXPECT_EQ(prepared(), k.where == Where::Unguarded ? 0 : 1);
        // the table gains a column and changes one's type: the answer has the table's new shape
        conn_->ExecuteDirect("alter table t add column c" + std::to_string(++added) + " int default 7");
        conn_->ExecuteDirect("alter table t alter column b type varchar(" + std::to_string(10 + added) + ")");
        auto r = run(select, {Param::Integer("a", "1")});
        ASSERT_EQ(r->ColumnCount(), 2 + added);
        EXPECT_EQ(r->Value(0, 1 + added), "7");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(run(select, {Param::Integer("a", "1")})->ColumnCount(), 2 + added);
        EXPECT_EQ(prepared(), k.where == Where::Unguarded ? 0 : 1);  // prepared again, the old one removed
        // a column compared with a parameter changes its type: the parameter takes the new one
        const std::string u = "u" + std::to_string(added);
        conn_->ExecuteDirect("create table " + u + " (k int)");
        const std::string count = "select count(*) from " + u + " where k = :k";
        for (int i = 0; i < 3; ++i) EXPECT_EQ(run(count, {Param::Text("k", "5")})->Value(0, 0), "0");
        conn_->ExecuteDirect("alter table " + u + " alter column k type text");
        conn_->ExecuteDirect("insert into " + u + " values ('x')");
        EXPECT_EQ(run(count, {Param::Text("k", "x")})->Value(0, 0), "1");
        // the server drops the prepared statements, one by name or all at once
        if (k.where != Where::Unguarded) {
            const std::string name(
                conn_
                    ->QueryDirect(
                        "select name from pg_prepared_statements where statement like '%from %t where%'")
                    ->Value(0, 0));
            conn_->ExecuteDirect("deallocate " + name);
            EXPECT_EQ(run(select, {Param::Integer("a", "1")})->RowCount(), 1);
        }
        conn_->ExecuteDirect("discard plans");
        EXPECT_EQ(run(select, {Param::Integer("a", "1")})->RowCount(), 1);
        // failures: a duplicate key and a text that does not parse, each time the same
        const std::string insert = "insert into t (a, b) values (:a, :b)";
        run(insert, {Param::Integer("a", "2"), Param::Text("b", "two")});
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            try {
                run(insert, {Param::Integer("a", "2"), Param::Text("b", "again")});
                FAIL() << "a duplicate key was stored";
            } catch (const DbError& e) {
                EXPECT_EQ(e.SqlState(), "23505");
            }
            if (k.where == Where::Unguarded) break;  // the failure ended the transaction's use
            try {
                run("select nothing from t where a = :a", {Param::Integer("a", "1")});
                FAIL() << "an unknown column was read";
            } catch (const DbError& e) {
                EXPECT_EQ(e.SqlState(), "42703");
                EXPECT_NE(std::string(e.what()).find("nothing"), std::string::npos) << e.what();
            }
        }
        if (k.where == Where::Unguarded) {
            conn_->Rollback();
            continue;
        }
        EXPECT_EQ(run("select b from t where a = :a", {Param::Integer("a", "2")})->Value(0, 0), "two");
        if (k.where == Where::Guarded) {
            EXPECT_TRUE(conn_->InTransaction());
            conn_->Commit();
        }
        EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "2");
        conn_->ExecuteDirect("delete from t where a = 2");
    }
    // a discard drops the prepared statements (and the session's settings: the table is named in full)
    conn_->ExecuteDirect("discard all");
    EXPECT_EQ(prepared(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(conn_->Query("select a from " + scratch_ + ".t where a = :a", {Param::Integer("a", "1")})
                      ->Value(0, 0),
                  "1");
    EXPECT_EQ(prepared(), 1);
}

// Pipelined in one round trip, the statements end as one by one under their guards.
// A batch runs its statements one by one.
TEST_F(PgDriverTest, BatchesLeaveWhatOneByOneLeaves) {
    batchruntest::BatchesLeaveWhatOneByOneLeaves(*conn_);
}

TEST_F(PgDriverTest, StatementsRunTogetherUnderGuardsAsOneByOne) {
    guardedruntest::StatementsRunTogetherAsOneByOne(*conn_);
    // The connection lost before the run: the first statement reports the loss of the transaction.
    conn_->StartTransaction();
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", std::to_string(BackendPid()))});
    const IDbConnection::GuardedRun r =
        conn_->ExecuteGuarded({{"insert into g values (1, 'x')", {}}, {"insert into g values (2, 'x')", {}}});
    EXPECT_EQ(r.done, 0u);
    try {
        std::rethrow_exception(r.failure);
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what();
        EXPECT_TRUE(e.TransactionLost());
    }
}

// A text met again is prepared in a guarded run as by Query, and kept for the next runs; a prepared text the
// server no longer has, or that a changed table no longer fits, goes again unprepared and writes its rows.
TEST_F(PgDriverTest, GuardedRunsPrepareTheirTextsAndRunStaleOnesAgain) {
    conn_->ExecuteDirect("create table g (a int primary key, b varchar(5))");
    const auto write = [&](int first, const std::string& b) {
        std::vector<IDbConnection::AheadStatement> rows;
        for (int a = first; a < first + 3; ++a)
            rows.push_back({"insert into g values (:a, :b)",
                            {Param::Integer("a", std::to_string(a)), Param::Text("b", b)}});
        conn_->StartTransaction();
        const IDbConnection::GuardedRun r = conn_->ExecuteGuarded(rows);
        EXPECT_FALSE(r.failure);
        conn_->Commit();
        return r.done;
    };
    const auto prepared = [&] {
        return std::string(
            conn_
                ->QueryDirect(
                    "select count(*) from pg_prepared_statements where statement like 'insert into g%'")
                ->Value(0, 0));
    };
    EXPECT_EQ(write(1, "x"), 3u);
    EXPECT_EQ(prepared(), "1");
    conn_->ExecuteDirect("deallocate all");
    EXPECT_EQ(write(4, "y"), 3u);
    EXPECT_EQ(prepared(), "1");
    conn_->ExecuteDirect("alter table g alter column b type int using 0");
    EXPECT_EQ(write(7, "7"), 3u);
    const auto written = conn_->QueryDirect("select count(*), sum(b) from g where a >= 7");
    EXPECT_EQ(std::string(written->Value(0, 0)), "3");
    EXPECT_EQ(std::string(written->Value(0, 1)), "21");
}

// BEGIN waits for the transaction's first statement and travels with it: whatever that statement is,
// and whether it fails, the transaction ends as with BEGIN sent alone; a session the server has ended
// fails at StartTransaction, one lost between the start and the first statement loses the transaction.
TEST_F(PgDriverTest, BeginTravelsWithTheFirstStatementAndFailsAsAlone) {
    conn_->ExecuteDirect("create table t (a int primary key)");
    conn_->ExecuteDirect("insert into t values (1)");
    const auto guarded = [&](const std::string& sql) {
        conn_->StatementSavepoint();
        try {
            conn_->Execute(sql, {});
        } catch (const DbError&) {
            conn_->StatementSavepointDone(true);
            throw;
        }
        conn_->StatementSavepointDone(false);
    };
    struct Case {
        const char* name;
        std::function<void()> first;  // the first statement, and what follows it before the commit
        std::string state;            // SQLSTATE of the first statement's failure ("" when it succeeded)
        std::string rows;             // t after the commit
    };
    const Case cases[] = {
        {"a guarded insert", [&] { guarded("insert into t values (2)"); }, "", "1,2"},
        {"a guarded insert refused, then another",
         [&] {
             try {
                 guarded("insert into t values (1)");
             } catch (const DbError& e) {
                 EXPECT_EQ(std::string(e.what()),
                           "duplicate key value violates unique constraint \"t_pkey\"");
                 guarded("insert into t values (3)");
                 throw;
             }
         },
         "23505", "1,3"},
        {"a guarded insert undone by its caller, then another",
         [&] {
             conn_->StatementSavepoint();
             conn_->Execute("insert into t values (2)", {});
             conn_->StatementSavepointDone(true);
             EXPECT_TRUE(conn_->InTransaction());
             guarded("insert into t values (3)");
         },
         "", "1,3"},
        {"a guarded insert refused, then one without a guard",
         [&] {
             EXPECT_THROW(guarded("insert into t values (1)"), DbError);
             conn_->Execute("insert into t values (3)", {});
             conn_->Execute("insert into t values (4)", {});
         },
         "", "1,3,4"},
        {"a guarded insert refused, then another refused",
         [&] {
             EXPECT_THROW(guarded("insert into t values (1)"), DbError);
             EXPECT_THROW(guarded("insert into t values (1)"), DbError);
             guarded("insert into t values (3)");
         },
         "", "1,3"},
        {"an insert with parameters",
         [&] { conn_->Execute("insert into t values (:a)", {Param::Integer("a", "4")}); }, "", "1,4"},
        {"an insert refused without a guard", [&] { conn_->Execute("insert into t values (1)", {}); },
         "23505", "1"},
        {"a text", [&] { conn_->ExecuteDirect("insert into t values (5); insert into t values (6)"); }, "",
         "1,5,6"},
        {"a savepoint of the caller's",
         [&] {
             conn_->Savepoint("x");
             conn_->ExecuteDirect("insert into t values (7)");
             conn_->RollbackToSavepoint("x");
         },
         "", "1"},
        {"nothing", [] {}, "", "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        conn_->ExecuteDirect("delete from t where a <> 1");
        conn_->StartTransaction();
        EXPECT_TRUE(conn_->InTransaction());
        std::string state;
        try {
            k.first();
        } catch (const DbError& e) {
            state = e.SqlState();
        }
        EXPECT_EQ(state, k.state);
        EXPECT_TRUE(conn_->InTransaction());
        if (k.state.empty() || k.rows != "1") {
            conn_->Commit();
        } else {
            try {
                conn_->Commit();
                FAIL() << "a failed transaction committed";
            } catch (const DbError& e) {
                EXPECT_EQ(e.SqlState(), "25P02");
            }
        }
        EXPECT_FALSE(conn_->InTransaction());
        EXPECT_EQ(admin_->QueryDirect("select string_agg(a::text, ',' order by a) from " + scratch_ + ".t")
                      ->Value(0, 0),
                  k.rows);
    }
    // Rolled back before any statement.
    conn_->StartTransaction();
    conn_->Rollback();
    EXPECT_FALSE(conn_->InTransaction());
    // Lost between the start and the first statement: the statement reports the loss of the transaction.
    conn_->StartTransaction();
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", std::to_string(BackendPid()))});
    try {
        guarded("insert into t values (8)");
        FAIL() << "a statement on a killed backend succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what();
        EXPECT_TRUE(e.TransactionLost());
    }
    // Ended by the server before the start: StartTransaction fails, as it always did.
    conn_->Reconnect();
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", std::to_string(BackendPid()))});
    for (int i = 0; i < 500 && !conn_->EndedByServer(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
        conn_->StartTransaction();
        FAIL() << "a transaction started on a killed backend";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what();
        EXPECT_FALSE(e.TransactionLost());
    }
}

// The reset sets the session's and the current user back to the connection's own, however they were
// changed: a session authorisation or a role set and kept, set in a transaction left open, or nothing at all;
// by the reset sent ahead and by the one that waits.
TEST_F(PgDriverTest, TheResetSetsTheSessionsAuthorizationBack) {
    const std::string own(conn_->QueryDirect("select session_user || ' ' || current_user")->Value(0, 0));
    const std::string role = scratch_ + "_r";
    admin_->ExecuteDirect("create role " + role + " nologin");
    const platform::ScopeExit drop([&] {
        conn_->ResetSession();
        admin_->ExecuteDirect("drop role " + role);
    });
    struct Case {
        const char* name;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a session authorisation", {"set session authorization " + role}},
        {"a role", {"set role " + role}},
        {"a session authorisation in a transaction left open",
         {"begin", "set session authorization " + role}},
        {"a session authorisation, then a transaction left open",
         {"set session authorization " + role, "begin", "select 1"}},
        {"a session authorisation set back in a transaction left open",
         {"set session authorization " + role, "begin", "reset session authorization"}},
    };
    for (const bool ahead : {false, true})
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (ahead ? " (sent ahead)" : ""));
            for (const std::string& st : k.statements) conn_->ExecuteDirect(st);
            if (ahead) {
                ASSERT_TRUE(conn_->BeginResetSession());
                ASSERT_TRUE(conn_->FinishResetSession());
            } else {
                conn_->ResetSession();
            }
            EXPECT_EQ(conn_->QueryDirect("select session_user || ' ' || current_user")->Value(0, 0), own);
            EXPECT_FALSE(conn_->InTransaction());
        }
}

// A prepared statement that went stale since, guarded as the first statement of a transaction: it runs
// again unprepared in the transaction, whose later statements commit with it.
TEST_F(PgDriverTest, AStalePreparedFirstStatementRunsAgainInItsTransaction) {
    conn_->ExecuteDirect("create table t (a int primary key, b varchar(10))");
    conn_->ExecuteDirect("insert into t values (1, 'one')");
    const std::string select = "select * from t where a = :a";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(conn_->Query(select, {Param::Integer("a", "1")})->ColumnCount(), 2);
    conn_->ExecuteDirect("alter table t add column c int default 7");
    conn_->StartTransaction();
    conn_->StatementSavepoint();
    auto r = conn_->Query(select, {Param::Integer("a", "1")});
    conn_->StatementSavepointDone(false);
    ASSERT_EQ(r->ColumnCount(), 3);
    EXPECT_EQ(r->Value(0, 2), "7");
    EXPECT_TRUE(conn_->InTransaction());
    conn_->StatementSavepoint();
    EXPECT_THROW(conn_->Execute("insert into t (a, b) values (1, 'again')", {}), DbError);
    conn_->StatementSavepointDone(true);
    conn_->Execute("insert into t (a, b) values (2, 'two')", {});
    conn_->Commit();
    EXPECT_EQ(admin_->QueryDirect("select string_agg(a::text, ',' order by a) from " + scratch_ + ".t")
                  ->Value(0, 0),
              "1,2");
}

// Reads sent ahead inside a transaction, the BEGIN waiting with them or not, each run under its guard: a
// failed one raises its own error when asked and undoes only itself; the others answer as alone, and the
// transaction stays usable, and a sequence drawn from is drawn as often; so also where they are marked as
// reads (those then share the guard of the statement after them) and among them is a write (never undone
// with a later statement). A statement asked for out of turn runs under its own guard.
TEST_F(PgDriverTest, ReadsSentAheadInsideATransactionFailEachAlone) {
    conn_->ExecuteDirect("create table t (a int primary key, b varchar(10))");
    conn_->ExecuteDirect("insert into t values (1, 'one'), (2, 'two')");
    conn_->ExecuteDirect("create sequence s");
    const std::string read = "select b from t where a = :a", bad = "select 1 / (a - :a) from t where a = :a",
                      draw = "select nextval('s') + :a", write = "insert into t values (:a, 'w') returning b";
    const auto guarded = [&](const std::string& sql, const Params& params) {
        conn_->StatementSavepoint();
        try {
            auto r = conn_->Query(sql, params);
            conn_->StatementSavepointDone(false);
            return r->RowCount() ? std::string(r->Value(0, 0)) : std::string("-");
        } catch (const DbError& e) {
            conn_->StatementSavepointDone(true);
            return "error " + e.SqlState() + ": " + e.what();
        }
    };
    const auto one = [](const char* a) { return Params{Param::Integer("a", a)}; };
    using Reads = std::vector<IDbConnection::AheadStatement>;
    const Reads cases[] = {
        {{read, one("1")}, {read, one("2")}, {read, one("3")}},
        {{bad, one("1")}, {read, one("1")}, {read, one("2")}},
        {{read, one("1")}, {bad, one("2")}, {read, one("2")}},
        {{read, one("1")}, {read, one("2")}, {bad, one("1")}},
        {{read, one("1")}, {read, one("2")}, {bad, one("2")}, {read, one("1")}, {read, one("2")}},
        {{draw, one("0")}, {read, one("1")}, {bad, one("2")}, {draw, one("0")}},
        {{read, one("1")}, {draw, one("0")}, {read, one("2")}, {bad, one("1")}},
        {{write, one("7")}, {read, one("1")}, {bad, one("2")}, {read, one("2")}},
        {{read, one("1")}, {write, one("7")}, {read, one("7")}, {bad, one("1")}, {read, one("2")}},
        {{read, one("1")}, {write, one("1")}, {read, one("2")}},
    };
    for (const bool marked : {false, true})
        for (const bool begunBefore : {false, true})
            for (size_t n = 0; n < std::size(cases); ++n) {
                SCOPED_TRACE("case " + std::to_string(n) + (begunBefore ? ", begun before" : "") +
                             (marked ? ", marked as reads" : ""));
                Reads reads = cases[n];
                for (auto& st : reads) st.reads = marked && st.sql != write;
                const auto run = [&](bool ahead) {
                    conn_->ExecuteDirect("select setval('s', 1, false)");
                    conn_->StartTransaction();
                    if (begunBefore) guarded(read, one("2"));
                    if (ahead) conn_->SendAhead(reads);
                    std::vector<std::string> got;
                    for (const auto& st : reads) got.push_back(guarded(st.sql, st.params));
                    got.push_back(guarded("insert into t values (:a, 'new') returning b", one("9")));
                    conn_->Commit();
                    got.push_back(std::string(conn_->QueryDirect("select count(*) from t")->Value(0, 0)));
                    got.push_back(std::string(conn_->QueryDirect("select last_value from s")->Value(0, 0)));
                    conn_->ExecuteDirect("delete from t where a >= 7");
                    return got;
                };
                const std::vector<std::string> alone = run(false);
                EXPECT_GE(std::stoi(alone[alone.size() - 2]), 3);  // the insert after them committed
                EXPECT_EQ(run(true), alone);
            }
    // Out of turn: the answers sent ahead are dropped, the statement asked for runs under its own guard.
    conn_->StartTransaction();
    conn_->SendAhead({{read, one("1")}, {read, one("2")}});
    EXPECT_EQ(guarded(read, one("2")), "two");
    EXPECT_EQ(guarded(bad, one("1")).rfind("error 22012: division by zero", 0), 0u);
    EXPECT_EQ(guarded(read, one("1")), "one");
    conn_->Commit();
}

// Statements sent ahead inside a transaction run prepared once their texts have run before. One whose
// prepared text went stale since (its table gained a column, so `select *` changes its shape) did not
// run: it and the statements after it run when asked and answer as alone, with the table's new shape;
// a write before it stays done; the text is prepared again afterwards, the stale statement removed.
TEST_F(PgDriverTest, StalePreparedStatementsSentAheadInATransactionAnswerAsAlone) {
    conn_->ExecuteDirect("create table t (a int primary key, b varchar(10))");
    conn_->ExecuteDirect("insert into t values (1, 'one'), (2, 'two')");
    const std::string whole = "select * from t where a = :a", part = "select b from t where a = :a",
                      write = "insert into t (a, b) values (:a, 'w')";
    const auto guarded = [&](const std::string& sql, const Params& params) {
        conn_->StatementSavepoint();
        try {
            auto r = conn_->Query(sql, params);
            conn_->StatementSavepointDone(false);
            const int last = r->ColumnCount() - 1;
            return std::to_string(r->ColumnCount()) + ":" +
                   (r->RowCount() ? std::string(r->Value(0, last)) : std::string("-"));
        } catch (const DbError& e) {
            conn_->StatementSavepointDone(true);
            return "error " + e.SqlState() + ": " + e.what();
        }
    };
    const auto prepared = [&] {
        return std::string(
            conn_->QueryDirect("select count(*) from pg_prepared_statements where statement like 'select *%'")
                ->Value(0, 0));
    };
    const auto one = [](const char* a) { return Params{Param::Integer("a", a)}; };
    using Ahead = std::vector<IDbConnection::AheadStatement>;
    const Ahead cases[] = {{{whole, one("1")}, {part, one("2")}, {write, one("7")}},
                           {{write, one("7")}, {whole, one("1")}, {part, one("2")}},
                           {{part, one("2")}, {write, one("7")}, {whole, one("1")}}};
    int added = 0;
    for (const bool marked : {false, true})
        for (const bool begunBefore : {false, true})
            for (size_t n = 0; n < std::size(cases); ++n) {
                SCOPED_TRACE("case " + std::to_string(n) + (begunBefore ? ", begun before" : "") +
                             (marked ? ", marked as reads" : ""));
                Ahead ahead = cases[n];
                for (auto& st : ahead) st.reads = marked && st.sql != write;
                // the texts run before, so that they are prepared, then the table changes
                conn_->StartTransaction();
                for (int i = 0; i < 3; ++i)
                    for (const auto& st : ahead)
                        if (st.sql != write) guarded(st.sql, st.params);
                conn_->Commit();
                ++added;
                conn_->ExecuteDirect("alter table t add column c" + std::to_string(added) + " int default " +
                                     std::to_string(added));
                const std::string shape = std::to_string(2 + added) + ":" + std::to_string(added);
                conn_->StartTransaction();
                if (begunBefore) {
                    EXPECT_EQ(guarded(part, one("1")), "1:one");
                }
                conn_->SendAhead(ahead);
                for (const auto& st : ahead)
                    EXPECT_EQ(guarded(st.sql, st.params), st.sql == whole  ? shape
                                                          : st.sql == part ? "1:two"
                                                                           : "0:-");
                EXPECT_EQ(guarded(write, one("9")), "0:-");
                conn_->Commit();
                EXPECT_EQ(
                    admin_->QueryDirect("select string_agg(a::text, ',' order by a) from " + scratch_ + ".t")
                        ->Value(0, 0),
                    "1,2,7,9");
                conn_->ExecuteDirect("delete from t where a >= 7");
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(conn_->Query(whole, one("1"))->ColumnCount(), 2 + added);
                EXPECT_EQ(prepared(), "1");
            }
}

// Statements sent ahead run at once, each committed before the next one runs; a failure undoes nothing
// before it, and the statements after it run only when asked, after it, as one by one. The calls that
// follow take the answers in order; another call drops what is left; inside a transaction they run in it.
TEST_F(PgDriverTest, StatementsSentAheadRunEachOnItsOwnAndAnswerInOrder) {
    conn_->ExecuteDirect("create table t (a int primary key, b varchar(10))");
    const std::string t = scratch_ + ".t";
    const auto seen = [&](const std::string& where) {
        return std::string(admin_->QueryDirect("select count(*) from " + t + " where " + where)->Value(0, 0));
    };
    const std::string insert = "insert into t (a, b) values (:a, :b)", read = "select b from t where a = :a";
    const auto row = [](const char* a, const char* b) {
        return Params{Param::Integer("a", a), Param::Text("b", b)};
    };
    conn_->SendAhead({{insert, row("1", "one")}, {insert, row("1", "again")}, {insert, row("5", "five")}});
    EXPECT_EQ(seen("a = 1"), "1");
    EXPECT_EQ(seen("a = 5"), "0");
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(conn_->Query(insert, row("1", "one"))->RowsAffected(), 1);
    try {
        conn_->Query(insert, row("1", "again"));
        FAIL() << "a duplicate key was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "23505");
    }
    EXPECT_EQ(conn_->Query(insert, row("5", "five"))->RowsAffected(), 1);
    EXPECT_EQ(seen("a = 5"), "1");
    // each of the first is committed before the next runs: the second sees the first from another session
    conn_->SendAhead({{insert, row("6", "six")},
                      {"select count(*) from pg_stat_activity where pid = pg_backend_pid() and "
                       "backend_xid is null",
                       {}},
                      {read, {Param::Integer("a", "1")}}});
    EXPECT_EQ(conn_->Query(insert, row("6", "six"))->RowsAffected(), 1);
    EXPECT_EQ(conn_
                  ->Query("select count(*) from pg_stat_activity where pid = pg_backend_pid() and "
                          "backend_xid is null",
                          {})
                  ->Value(0, 0),
              "1");
    EXPECT_EQ(conn_->Query(read, {Param::Integer("a", "1")})->Value(0, 0), "one");
    // another statement drops the answers left: the read asked for later runs then
    conn_->SendAhead({{insert, row("2", "two")}, {read, {Param::Integer("a", "2")}}});
    EXPECT_EQ(conn_->Query(insert, row("2", "two"))->RowsAffected(), 1);
    EXPECT_EQ(conn_->Query(read, {Param::Integer("a", "1")})->Value(0, 0), "one");
    admin_->ExecuteDirect("update " + t + " set b = 'changed' where a = 2");
    EXPECT_EQ(conn_->Query(read, {Param::Integer("a", "2")})->Value(0, 0), "changed");
    // the read last, prepared by now, meets a table changed since: it answers the table's new shape
    conn_->ExecuteDirect("alter table t add column c int default 7");
    const std::string whole = "select * from t where a = :a";
    for (int i = 0; i < 3; ++i) conn_->Query(whole, {Param::Integer("a", "1")});
    conn_->ExecuteDirect("alter table t add column d int default 8");
    conn_->SendAhead({{insert, row("3", "three")}, {whole, {Param::Integer("a", "3")}}});
    conn_->Query(insert, row("3", "three"));
    auto r = conn_->Query(whole, {Param::Integer("a", "3")});
    ASSERT_EQ(r->ColumnCount(), 4);
    EXPECT_EQ(r->Value(0, 3), "8");
    // inside a transaction they run in it (each under its guard): what the transaction's rollback undoes
    conn_->StartTransaction();
    conn_->SendAhead({{insert, row("4", "four")}, {read, {Param::Integer("a", "4")}}});
    EXPECT_EQ(seen("a = 4"), "0");
    conn_->Query(insert, row("4", "four"));
    EXPECT_EQ(conn_->Query(read, {Param::Integer("a", "4")})->Value(0, 0), "four");
    conn_->Rollback();
    EXPECT_EQ(seen("a = 4"), "0");
}

// Reads marked as such run sent ahead without a transaction block of their own (those in a row share the
// segment's transaction, so the server's time is one), and what follows them is as before: a write after
// them is committed before a failure after it, and every call takes its answer or its error in turn.
TEST_F(PgDriverTest, ReadsSentAheadNeedNoBlockOfTheirOwn) {
    conn_->ExecuteDirect("create table t (a int primary key, b varchar(10))");
    const std::string t = scratch_ + ".t";
    const std::string now = "select now()::text", insert = "insert into t (a, b) values (:a, 'x')";
    const auto key = [](const char* a) { return Params{Param::Integer("a", a)}; };
    const auto reads = [](const std::string& sql) {
        return IDbConnection::AheadStatement{sql, {}, IDbConnection::Run::Query, true};
    };
    conn_->SendAhead({reads(now), reads(now), {insert, key("1")}, {insert, key("1")}, reads(now)});
    EXPECT_EQ(admin_->QueryDirect("select count(*) from " + t)->Value(0, 0), "1");
    const std::string first(conn_->Query(now, {})->Value(0, 0));
    EXPECT_EQ(conn_->Query(now, {})->Value(0, 0), first);
    EXPECT_EQ(conn_->Query(insert, key("1"))->RowsAffected(), 1);
    try {
        conn_->Query(insert, key("1"));
        FAIL() << "a duplicate key was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "23505");
    }
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_NE(conn_->Query(now, {})->Value(0, 0), first);  // runs when asked, after the failure
    EXPECT_EQ(admin_->QueryDirect("select count(*) from " + t)->Value(0, 0), "1");
}

// A first statement that writes, followed only by reads, runs in the segment's transaction with them: when
// a read after it fails, it stays done as in a block of its own (run again at once, once), the reads before
// the failure keep their answers (a sequence they draw from is drawn once), and each call takes its answer
// or its error in turn, as one by one. A setting of the session made so stays, as a row written so.
TEST_F(PgDriverTest, AWriteFirstAmongReadsSentAheadStaysDoneAfterAFailure) {
    conn_->ExecuteDirect("create sequence s; create table t (a int primary key, b varchar(10))");
    const std::string t = scratch_ + ".t";
    const std::string insert = "insert into " + t + " (a, b) values (:a, 'x') returning a",
                      draw = "select nextval('" + scratch_ + ".s')",
                      bad = "select 1 / (a - :a) from " + t + " where a = :a",
                      path = "set search_path to " + scratch_ + ", public",
                      shown = "select current_setting('search_path')";
    const auto key = [](const char* a) { return Params{Param::Integer("a", a)}; };
    const auto reads = [](const std::string& sql, Params params = {}) {
        return IDbConnection::AheadStatement{sql, std::move(params), IDbConnection::Run::Query, true};
    };
    struct Case {
        const char* name;
        std::vector<IDbConnection::AheadStatement> statements;
    };
    const Case cases[] = {
        {"all succeed", {{insert, key("1")}, reads(draw), reads(draw)}},
        {"the last fails", {{insert, key("1")}, reads(draw), reads(bad, key("1"))}},
        {"one in the middle fails", {{insert, key("1")}, reads(draw), reads(bad, key("1")), reads(draw)}},
        {"the write fails", {{insert, key("2")}, reads(draw), reads(draw)}},
        {"a setting, then a failure", {{path, {}}, reads(shown), reads(bad, key("2")), reads(shown)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto run = [&](bool ahead) {
            conn_->ExecuteDirect("delete from " + t + " where a <> 2; select setval('" + scratch_ +
                                 ".s', 1, false); set search_path to public");
            conn_->ExecuteDirect("insert into " + t + " values (2, 'two') on conflict do nothing");
            if (ahead) conn_->SendAhead(k.statements);
            std::vector<std::string> got;
            for (const auto& st : k.statements) {
                try {
                    auto r = conn_->Query(st.sql, st.params);
                    got.push_back(r->RowCount() ? std::string(r->Value(0, 0)) : "-");
                } catch (const DbError& e) {
                    got.push_back("error " + e.SqlState());
                }
                EXPECT_FALSE(conn_->InTransaction());
            }
            got.push_back(std::string(
                admin_->QueryDirect("select string_agg(a::text, ',' order by a) from " + t)->Value(0, 0)));
            got.push_back(std::string(
                admin_->QueryDirect("select last_value || ' ' || is_called from " + scratch_ + ".s")
                    ->Value(0, 0)));
            got.push_back(std::string(conn_->QueryDirect(shown)->Value(0, 0)));
            return got;
        };
        const std::vector<std::string> alone = run(false);
        EXPECT_EQ(run(true), alone);
    }
}

// Reads of QueryDirect and QueryBinary sent ahead outside a transaction: each call takes its answer, a
// failure is the one the call raises alone (a direct text refused by the one-statement form runs again as
// written), a binary read with a column that does not cross as bytes is read again as text, and the
// answers after them are kept. A sequence drawn by the statements tells how often each ran. Inside a
// transaction such a list is not sent: each runs when asked.
TEST_F(PgDriverTest, DirectAndBinaryReadsSentAheadAnswerAsAlone) {
    conn_->ExecuteDirect("create sequence s; create table t (a int primary key, b bytea, c text)");
    using Run = IDbConnection::Run;
    using List = std::vector<IDbConnection::AheadStatement>;
    const auto one = [](const char* a) { return Params{Param::Integer("a", a)}; };
    const std::string directRead = "select c || ':x', nextval('s') from t where a = 1",
                      bytes = "select b, c from t order by a",
                      notBytes = "select a, c, nextval('s') from t order by a",
                      query = "select c, nextval('s') from t where a = :a",
                      binaryQuery = "select b from t where a = :a and nextval('s') > 0";
    const List cases[] = {
        {{directRead, {}, Run::Direct},
         {bytes, {}, Run::BinaryDirect},
         {query, one("2"), Run::Query},
         {binaryQuery, one("1"), Run::Binary}},
        {{"select 1 / (nextval('s') - 1)", {}, Run::Direct},
         {directRead, {}, Run::Direct},
         {bytes, {}, Run::BinaryDirect}},
        {{"select nextval('s'); select c from t where a = 2", {}, Run::Direct},
         {query, one("1"), Run::Query},
         {directRead, {}, Run::Direct}},
        {{"select c from t where a = 1 and", {}, Run::Direct}, {directRead, {}, Run::Direct}},
        {{"insert into t values (3, '\\x01', 'three')", {}, Run::Query},
         {"select count(*) from t", {}, Run::Direct},
         {binaryQuery, one("3"), Run::Binary}},
        {{binaryQuery, one("x"), Run::Binary}, {directRead, {}, Run::Direct}},
        {{directRead, {}, Run::Direct}, {"select nothing from t", {}, Run::BinaryDirect}, {query, one("1")}},
    };
    const auto answer = [&](const IDbConnection::AheadStatement& st) {
        try {
            std::unique_ptr<IDbResult> r = st.run == Run::Direct         ? conn_->QueryDirect(st.sql)
                                           : st.run == Run::BinaryDirect ? conn_->QueryBinary(st.sql)
                                           : st.run == Run::Binary ? conn_->QueryBinary(st.sql, st.params)
                                                                   : conn_->Query(st.sql, st.params);
            std::string text;
            for (int64_t row = 0; row < r->RowCount(); ++row)
                for (int c = 0; c < r->ColumnCount(); ++c)
                    text += (r->IsNull(row, c) ? std::string("null") : std::string(r->Value(row, c))) + "|";
            return text;
        } catch (const DbError& e) {
            return "error " + e.SqlState() + ": " + e.what();
        }
    };
    for (const bool inTransaction : {false, true})
        for (size_t n = 0; n < std::size(cases); ++n) {
            SCOPED_TRACE("case " + std::to_string(n) + (inTransaction ? ", in a transaction" : ""));
            const auto run = [&](bool ahead) {
                conn_->ExecuteDirect(
                    "alter sequence s restart; delete from t; "
                    "insert into t values (1, '\\x00ff00', 'one'), (2, null, 'two')");
                if (inTransaction) conn_->StartTransaction();
                if (ahead) conn_->SendAhead(cases[n]);
                std::vector<std::string> got;
                for (const auto& st : cases[n]) {
                    got.push_back(answer(st));
                    if (inTransaction && got.back().rfind("error", 0) == 0) break;  // the transaction failed
                }
                if (inTransaction) conn_->Rollback();
                got.push_back(std::string(conn_->QueryDirect("select last_value from s")->Value(0, 0)));
                got.push_back(std::string(conn_->QueryDirect("select count(*) from t")->Value(0, 0)));
                return got;
            };
            const std::vector<std::string> alone = run(false);
            EXPECT_EQ(run(true), alone);
        }
    // The answers, as alone: values of both forms, the one-statement form's refusal not seen.
    conn_->ExecuteDirect("alter sequence s restart");
    conn_->SendAhead(cases[2]);
    EXPECT_EQ(answer(cases[2][0]), "two|");
    EXPECT_EQ(answer(cases[2][1]), "one|2|");
    EXPECT_EQ(answer(cases[2][2]), "one:x|3|");
    // A binary read with a column that does not cross as bytes: read again as text after the reads sent
    // after it, whose answers are kept.
    const List mixed = {
        {notBytes, {}, Run::BinaryDirect}, {directRead, {}, Run::Direct}, {bytes, {}, Run::BinaryDirect}};
    conn_->ExecuteDirect("alter sequence s restart");
    conn_->SendAhead(mixed);
    EXPECT_EQ(answer(mixed[0]), "1|one|4|2|two|5|");
    EXPECT_EQ(answer(mixed[1]), "one:x|3|");
    EXPECT_EQ(answer(mixed[2]), std::string("\0\xff\0|one|null|two|", 17));
}

// Reads sent with a commit run after it and answer as alone then, each once; a commit that fails (at the
// commit itself, or in a transaction a failed statement ended) raises as Commit does, and its reads run
// only when asked; a read whose prepared text went stale answers the table's new shape.
TEST_F(PgDriverTest, ReadsSentWithTheCommitAnswerAsAloneAfterIt) {
    conn_->ExecuteDirect(
        "create table p (a int primary key); create table c (a int references p deferrable initially "
        "deferred); create sequence s; create table t (a int)");
    const std::string draw = "select nextval('s')", rows = "select count(*) from c";
    const auto read = [](const std::string& sql) {
        return IDbConnection::AheadStatement{sql, {}, IDbConnection::Run::Query, true};
    };
    const auto drawn = [&] {
        return std::string(
            admin_->QueryDirect("select last_value || ' ' || is_called from " + scratch_ + ".s")
                ->Value(0, 0));
    };
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into p values (1); insert into c values (1)");
    conn_->CommitThenAhead({read(rows), read(draw)});
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(admin_->QueryDirect("select count(*) from " + scratch_ + ".c")->Value(0, 0), "1");
    EXPECT_EQ(drawn(), "1 true");  // run with the commit, not again when asked
    EXPECT_EQ(conn_->Query(rows, {})->Value(0, 0), "1");
    EXPECT_EQ(conn_->Query(draw, {})->Value(0, 0), "1");
    EXPECT_EQ(drawn(), "1 true");
    // the commit refused by a deferred check: nothing of the transaction stays, the read runs when asked
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into c values (2)");
    try {
        conn_->CommitThenAhead({read(draw)});
        FAIL() << "the commit was taken";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "23503");
    }
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(drawn(), "1 true");
    EXPECT_EQ(conn_->Query(draw, {})->Value(0, 0), "2");
    EXPECT_EQ(conn_->Query(rows, {})->Value(0, 0), "1");
    // a transaction a failed statement ended: rolled back, reported as Commit reports it
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (1)");
    EXPECT_THROW(conn_->ExecuteDirect("insert into nosuch values (1)"), DbError);
    try {
        conn_->CommitThenAhead({read(draw)});
        FAIL() << "the commit was taken";
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "25P02");
    }
    EXPECT_EQ(admin_->QueryDirect("select count(*) from " + scratch_ + ".t")->Value(0, 0), "0");
    EXPECT_EQ(conn_->Query(draw, {})->Value(0, 0), "3");
    // the read prepared by now, then its table changed: it answers as alone
    const std::string whole = "select * from t";
    for (int i = 0; i < 3; ++i) conn_->Query(whole, {});
    conn_->ExecuteDirect("alter table t add column b int default 8");
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t (a) values (2)");
    conn_->CommitThenAhead({read(whole), read(draw)});
    auto r = conn_->Query(whole, {});
    ASSERT_EQ(r->ColumnCount(), 2);
    EXPECT_EQ(r->Value(0, 1), "8");
    EXPECT_EQ(conn_->Query(draw, {})->Value(0, 0), "4");
}

TEST_F(PgDriverTest, DirectTextRunsSeveralStatements) {
    auto r = conn_->QueryDirect(
        "create table t (a int); insert into t values (1),(2); select a from t order by a");
    ASSERT_EQ(r->RowCount(), 2);
    EXPECT_EQ(r->Value(1, 0), "2");
    EXPECT_THROW(conn_->QueryDirect("select 1; select * from nowhere; select 2"), DbError);
}

TEST_F(PgDriverTest, StoredProceduresAndFunctions) {
    conn_->ExecuteDirect(
        "create procedure sp_two(in x int, in y text, out a int, out b text) language plpgsql as "
        "$$ begin a := x + 1; b := y || '!'; end $$");
    conn_->ExecuteDirect(
        "create function fn_two(x int, out a int, out b text) language sql as $$ select x * 2, 'x' $$");
    EXPECT_EQ(conn_->CallProcedure("SP_TWO", {"1", "it's"}, 2), (std::vector<std::string>{"2", "it's!"}));
    EXPECT_EQ(conn_->CallProcedure("fn_two", {"21"}, 2), (std::vector<std::string>{"42", "x"}));
    EXPECT_EQ(conn_->CallProcedure(scratch_ + ".fn_two", {"1"}, 0), std::vector<std::string>{});
    EXPECT_THROW(conn_->CallProcedure("fn_two(1); drop table x; --", {}, 0), DbError);
    EXPECT_THROW(conn_->CallProcedure("no_such_proc", {}, 0), DbError);
}

TEST_F(PgDriverTest, KilledBackendOutsideTransactionIsConnectionLost) {
    const int pid = BackendPid();
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", std::to_string(pid))});
    try {
        conn_->QueryDirect("select 1");
        FAIL() << "statement on a killed backend succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.SqlState();
        EXPECT_FALSE(e.TransactionLost());
    }
    EXPECT_FALSE(conn_->Connected());
    conn_->Reconnect();
    EXPECT_EQ(conn_->QueryDirect("select 1")->Value(0, 0), "1");
    EXPECT_NE(BackendPid(), pid);
}

TEST_F(PgDriverTest, KilledBackendInsideTransactionLosesTheTransaction) {
    conn_->ExecuteDirect("create table t (a int)");
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (1)");
    admin_->Execute("select pg_terminate_backend(:p)", {Param::Integer("p", std::to_string(BackendPid()))});
    try {
        conn_->Execute("insert into t values (:a)", {Param::Integer("a", "2")});
        FAIL() << "statement on a killed backend succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost());
        EXPECT_TRUE(e.TransactionLost());
    }
    conn_->Reconnect();
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
}

TEST_F(PgDriverTest, WrongPasswordRaises) {
    ConnectParams p = PgParams(server_);
    p.password = "wrong-secret";
    auto c = CreateConnection("dbx", "postgre");
    try {
        c->Connect(p);
        FAIL() << "connected with a wrong password";
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()).find("wrong-secret"), std::string::npos);
    }
}

// Binary transfer gives the same values as the text form: bytes exactly, texts as written, nulls; a
// column of another type is read as text.
TEST_F(PgDriverTest, BinaryQueriesAnswerTheTextFormsValues) {
    conn_->ExecuteDirect("create table bin (no integer, b bytea, t text, v varchar(10), c char(4))");
    const std::string bytes = AllBytes(300);
    conn_->Execute("insert into bin values (1, :b, :t, 'v1', 'ab')",
                   {Param::Blob("b", bytes), Param::Text("t", "Grüße 'x'")});
    conn_->ExecuteDirect("insert into bin values (2, null, '', null, null)");
    const std::string select = "select b, t, v, c from bin order by no";
    auto bin = conn_->QueryBinary(select);
    auto text = conn_->QueryDirect(select);
    ASSERT_EQ(bin->RowCount(), 2);
    for (int64_t r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(bin->IsNull(r, c), text->IsNull(r, c)) << r << "," << c;
            EXPECT_EQ(bin->Value(r, c), text->Value(r, c)) << r << "," << c;
            EXPECT_EQ(bin->ColumnAt(c).type, text->ColumnAt(c).type) << c;
        }
    EXPECT_EQ(bin->Value(0, 0), bytes);
    auto mixed = conn_->QueryBinary("select no, b from bin order by no");
    EXPECT_EQ(mixed->Value(1, 0), "2");
    EXPECT_THROW(conn_->QueryBinary("select nothing from bin"), DbError);
}

TEST_F(PgDriverTest, BinaryQueriesWithParametersAnswerQuerysValues) {
    binaryquerytest::BinaryQueriesWithParametersAnswerQuerysValues(*conn_, "bytea");
}

}  // namespace
