#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "data/drivers/DbDriver.h"
#include "tests/data/BatchRunCases.h"
#include "tests/data/BinaryQueryCases.h"
#include "tests/data/GuardedRunCases.h"
#include "tests/data/MySqlTransactionCases.h"
#include "tests/support/DbTestSupport.h"

using namespace db;
using platform::TFieldType;
using testsupport::AllBytes;

namespace {

class MariaDbDriverTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("mariadb");
        if (!admin_) return;
        conn_ = CreateConnection("dbx", "mysql");
        conn_->Connect(testsupport::MariaParams(server_, scratch_));
    }
    void TearDown() override {
        conn_.reset();
        DropScratch();
    }
    std::string ConnectionId() {
        return std::string(conn_->QueryDirect("select connection_id()")->Value(0, 0));
    }

    std::unique_ptr<IDbConnection> conn_;
};

// Statements with parameters and one-row writes go ahead with their values written in: an insert sent
// ahead outside a transaction has run (and committed) before it is asked for, and each answers as Query
// answers it alone: rows changed, the insert id, the rows read. Every kind of value arrives as the
// prepared statement binds it (quotes, statement separators, comment marks, placeholders' marks,
// non-ASCII, empty, null, negative and fractional numbers). A statement whose values cannot be written in
// (bytes, a text with a backslash) runs when asked, as do those after it.
TEST_F(MariaDbDriverTest, StatementsWithParametersGoAheadWithTheirValuesWrittenIn) {
    conn_->ExecuteDirect(
        "create table t (id int auto_increment primary key, a int, b varchar(40), f double, d decimal(12,2), "
        "w datetime, x blob)");
    const std::string insert = "insert into t (a, b, f, d, w) values (:a, :b, :f, :d, :w)";
    const auto row = [](const char* a, const char* b, const char* f, const char* d, const char* w) {
        const auto text = [](const char* name, const char* v) {
            return v ? Param::Text(name, v) : Param::Null(name);
        };
        return Params{a ? Param::Integer("a", a) : Param::Null("a", ParamType::Integer), text("b", b),
                      f ? Param::Float("f", f) : Param::Null("f", ParamType::Float), text("d", d),
                      text("w", w)};
    };
    const std::vector<Params> rows = {
        row("1", "it's; -- \"x\" /* ? :b #", "1.5", "12.25", "2024-03-05 10:11:12"),
        row("-2", "", "-0.1", "-3", nullptr),
        row(nullptr, "é€ü", "1e+20", nullptr, "2024-03-05"),
        row("2147483647", nullptr, "3", "0.5", nullptr),
    };
    const auto all = [&](IDbConnection& c, const std::string& table) {
        auto r = c.QueryDirect("select a, b, f, d, w from " + table + " order by id");
        std::vector<std::string> out;
        for (int64_t i = 0; i < r->RowCount(); ++i)
            for (int k = 0; k < 5; ++k)
                out.push_back(r->IsNull(i, k) ? "(null)" : std::string(r->Value(i, k)));
        return out;
    };
    // The rows as prepared statements write them.
    for (const Params& p : rows) conn_->Execute(insert, p);
    const std::vector<std::string> prepared = all(*conn_, "t");
    conn_->ExecuteDirect("delete from t");
    std::vector<IDbConnection::AheadStatement> ahead;
    for (const Params& p : rows) ahead.push_back({insert, p});
    ahead.push_back({"select b from t where a = :a and b = :b", {Param::Integer("a", "1"), rows[0][1]}});
    conn_->SendAhead(ahead);
    EXPECT_EQ(admin_->QueryDirect("select count(*) from " + scratch_ + ".t")->Value(0, 0), "4");
    uint64_t lastId = 0;
    for (const Params& p : rows) {
        const std::unique_ptr<IDbResult> r = conn_->Query(insert, p);
        EXPECT_EQ(r->RowsAffected(), 1);
        EXPECT_GT(r->InsertId(), lastId);
        lastId = r->InsertId();
    }
    const std::unique_ptr<IDbResult> read = conn_->Query(ahead.back().sql, ahead.back().params);
    ASSERT_EQ(read->RowCount(), 1);
    EXPECT_EQ(read->Value(0, 0), rows[0][1].value);
    EXPECT_EQ(all(*conn_, "t"), prepared);

    // Values that cannot be written in: the statements from there run when asked.
    const std::string blob = "insert into t (a, x) values (:a, :x)",
                      text = "insert into t (a, b) values (:a, :b)";
    for (const Params& p : {Params{Param::Integer("a", "10"), Param::Blob("x", std::string("\0\1", 2))},
                            Params{Param::Integer("a", "10"), Param::Text("x", "back\\slash")}}) {
        conn_->ExecuteDirect("delete from t");
        const std::string& sql = p[1].type == ParamType::Blob ? blob : text;
        const Params& q = p[1].type == ParamType::Blob ? p : Params{p[0], Param::Text("b", p[1].value)};
        conn_->SendAhead({{text, {Param::Integer("a", "9"), Param::Text("b", "first")}},
                          {sql, q},
                          {text, {Param::Integer("a", "11"), Param::Text("b", "last")}}});
        EXPECT_EQ(admin_->QueryDirect("select count(*) from " + scratch_ + ".t")->Value(0, 0), "0");
        conn_->Execute(text, {Param::Integer("a", "9"), Param::Text("b", "first")});
        conn_->Execute(sql, q);
        conn_->Execute(text, {Param::Integer("a", "11"), Param::Text("b", "last")});
        EXPECT_EQ(conn_->QueryDirect("select count(*) from t where a between 9 and 11")->Value(0, 0), "3");
    }
    EXPECT_EQ(conn_->QueryDirect("select b from t where a = 10")->Value(0, 0), "back\\slash");
}

// Reads without parameters sent ahead run together before they are asked for (each draws its number
// then), each Query taking its answer in turn; a failed one answers its error when asked and those after
// it run when asked; another statement drops the answers not taken (their reads run again when asked);
// a transaction's start waiting for its first statement goes with them.
TEST_F(MariaDbDriverTest, ReadsSentAheadRunTogetherAndAnswerInTurn) {
    conn_->ExecuteDirect("create sequence n nocache");
    conn_->ExecuteDirect("create table t (a int primary key) engine=InnoDB");
    const auto drawn = [&] {
        return std::string(
            admin_->QueryDirect("select next_not_cached_value from " + scratch_ + ".n")->Value(0, 0));
    };
    const std::string draw = "select nextval(n) as v\r\n", missing = "select * from nosuch";
    const auto ask = [&](const std::string& sql) { return std::string(conn_->Query(sql, {})->Value(0, 0)); };
    std::string alone;
    try {
        conn_->QueryDirect(missing);
    } catch (const DbError& e) {
        alone = e.what();
    }
    conn_->SendAhead({{draw, {}}, {draw, {}}});
    EXPECT_EQ(drawn(), "3");
    EXPECT_EQ(ask(draw), "1");
    EXPECT_EQ(ask(draw), "2");
    conn_->SendAhead({{draw, {}}, {missing, {}}, {draw, {}}});
    EXPECT_EQ(drawn(), "4");
    EXPECT_EQ(ask(draw), "3");
    try {
        conn_->Query(missing, {});
        FAIL() << "a missing table answered";
    } catch (const DbError& e) {
        EXPECT_EQ(e.what(), alone);
        EXPECT_EQ(e.Code(), 1146);
    }
    EXPECT_EQ(drawn(), "4");
    EXPECT_EQ(ask(draw), "4");
    conn_->SendAhead({{draw, {}}, {draw, {}}});
    EXPECT_EQ(conn_->QueryDirect("select 7")->Value(0, 0), "7");
    EXPECT_EQ(ask(draw), "7");
    conn_->StartTransaction();
    conn_->SendAhead({{draw, {}}, {"select count(*) from t", {}}});
    EXPECT_EQ(ask(draw), "8");
    EXPECT_EQ(ask("select count(*) from t"), "0");
    conn_->ExecuteDirect("insert into t values (1)");
    EXPECT_EQ(admin_->QueryDirect("select count(*) from " + scratch_ + ".t")->Value(0, 0), "0");
    conn_->Rollback();
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
}

// The driver does not pipeline: statements run together under their guards run one by one.
TEST_F(MariaDbDriverTest, StatementsRunTogetherUnderGuardsAsOneByOne) {
    guardedruntest::StatementsRunTogetherAsOneByOne(*conn_);
}

TEST_F(MariaDbDriverTest, BatchesLeaveWhatOneByOneLeaves) {
    batchruntest::BatchesLeaveWhatOneByOneLeaves(*conn_);
}

// Inside a transaction a batch's one-row inserts of one table and column list go as one insert of their
// rows (the session's count of inserts grows by one), up to 64 KiB of text and values in one insert;
// other statements, other column lists and texts with more than a row of values go on their own; outside
// a transaction each goes alone. Each row's trigger fires in turn. Where the server says which row it
// refused, the rows before it are written again and the refused one raises the text it raises alone;
// none of that insert's rows is written where it does not (a trigger's own refusal).
TEST_F(MariaDbDriverTest, BatchedRowsGoAsOneInsertOfTheirRows) {
    conn_->ExecuteDirect("create table r (a int primary key, t text, c varchar(10)) engine=InnoDB");
    conn_->ExecuteDirect("create table fired (a int) engine=InnoDB");
    conn_->ExecuteDirect(
        "create trigger r_fired before insert on r for each row begin if new.t = 'refuse' then signal "
        "sqlstate '45000' set message_text = 'row refused'; end if; insert into fired values (new.a); end");
    using Statements = std::vector<IDbConnection::AheadStatement>;
    const auto row = [](int a, const std::string& t = "t", const std::string& c = "c") {
        return IDbConnection::AheadStatement{
            "insert into r (a, t, c) values (:a, :t, :c)",
            {Param::Integer("a", std::to_string(a)), Param::Text("t", t), Param::Text("c", c)}};
    };
    const auto rows = [&](int from, int to) {
        Statements s;
        for (int a = from; a <= to; ++a) s.push_back(row(a));
        return s;
    };
    const auto inserts = [&] {
        return std::stoll(
            std::string(conn_->QueryDirect("show session status like 'Com_insert'")->Value(0, 1)));
    };
    const auto count = [&](const char* table) {
        return std::string(conn_->QueryDirect(std::string("select count(*) from ") + table)->Value(0, 0));
    };
    Statements split = rows(1, 10);
    split[3] = row(4, std::string(40000, 'x'));
    split[6] = row(7, std::string(40000, 'y'));
    split[8] = row(9, std::string(40000, 'z'));
    Statements others = rows(1, 4);
    others.insert(others.begin() + 2, {"update r set c = 'u' where a = 1", {}});
    others.push_back(
        {"insert into r (a, t) values (:a, :t)", {Param::Integer("a", "5"), Param::Text("t", "t")}});
    others.push_back({"insert into r (a, t) values (6, 't'), (7, 't')", {}});
    others.push_back({"insert into r (a, t) values (8, 't') on duplicate key update t = 'again'", {}});
    struct Case {
        const char* name;
        Statements statements;
        bool inTransaction;
        long long inserts;  // insert statements the driver sends
    };
    const Case cases[] = {
        {"48 rows", rows(1, 48), true, 1},
        {"rows over 64 KiB", split, true, 3},
        {"other statements between", others, true, 5},
        {"outside a transaction", rows(1, 5), false, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        conn_->ExecuteDirect("delete from r");
        conn_->ExecuteDirect("delete from fired");
        if (k.inTransaction) conn_->StartTransaction();
        const long long before = inserts();
        EXPECT_FALSE(conn_->ExecuteBatch(k.statements).failure);
        // The session counts the trigger's inserts too, one a row.
        EXPECT_EQ(inserts() - before - std::stoll(count("fired")), k.inserts);
        if (k.inTransaction) conn_->Commit();
        EXPECT_EQ(count("r"), count("fired"));
    }
    // A refused row among many (after an insert of two rows and an update): the text the row raises alone;
    // the rows before it in its insert written again, where the server says which row it refused.
    struct Refusal {
        const char* name;
        IDbConnection::AheadStatement row;
        const char* error;
        size_t done;  // of the 49 statements
    };
    const Refusal refusals[] = {
        {"a duplicate key", row(9), "Duplicate entry '9' for key 'PRIMARY'", 30},
        {"a value too long", row(30, "t", "far too long"), "Data too long for column 'c' at row 1", 30},
        {"the trigger's own refusal", row(30, "refuse"), "row refused", 3},
    };
    for (const Refusal& k : refusals) {
        SCOPED_TRACE(k.name);
        Statements statements = rows(1, 48);
        statements.insert(statements.begin() + 2, {"update r set c = 'u' where a = 1", {}});
        statements[30] = k.row;
        conn_->ExecuteDirect("delete from r");
        conn_->ExecuteDirect("delete from fired");
        conn_->StartTransaction();
        const IDbConnection::GuardedRun run = conn_->ExecuteBatch(statements);
        EXPECT_EQ(run.done, k.done);
        try {
            if (run.failure) std::rethrow_exception(run.failure);
            ADD_FAILURE() << "the refused row was written";
        } catch (const DbError& e) {
            EXPECT_STREQ(e.what(), k.error);
        }
        EXPECT_TRUE(conn_->InTransaction());
        conn_->Commit();
        EXPECT_EQ(count("r"), std::to_string(k.done - 1));  // the update is no row
        EXPECT_EQ(count("fired"), count("r"));
    }
}

// START TRANSACTION goes with the transaction's first statement run as text, alone before a prepared
// one, and not at all for a transaction in which nothing ran; a transaction open already is committed by
// the next one's start, as START TRANSACTION does.
TEST_F(MariaDbDriverTest, TransactionStartGoesWithItsFirstStatement) {
    conn_->ExecuteDirect("create table s (a int primary key) engine=InnoDB");
    const auto status = [&](const char* name) {
        return std::string(
            conn_->QueryDirect(std::string("show session status like '") + name + "'")->Value(0, 1));
    };
    const std::string begins = status("Com_begin"), commits = status("Com_commit");
    conn_->StartTransaction();
    EXPECT_TRUE(conn_->InTransaction());
    conn_->Commit();
    conn_->StartTransaction();
    conn_->Rollback();
    EXPECT_FALSE(conn_->InTransaction());
    EXPECT_EQ(status("Com_begin"), begins);
    EXPECT_EQ(status("Com_commit"), commits);
    const auto seen = [&] {
        return std::string(admin_->QueryDirect("select count(*) from " + scratch_ + ".s")->Value(0, 0));
    };
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "a prepared first statement" : "a first statement as text");
        const auto insert = [&](int a) {
            if (prepared)
                conn_->Execute("insert into s values (:a)", {Param::Integer("a", std::to_string(a))});
            else
                conn_->ExecuteDirect("insert into s values (" + std::to_string(a) + ")");
        };
        conn_->StartTransaction();
        insert(1);
        EXPECT_TRUE(conn_->InTransaction());
        EXPECT_EQ(seen(), "0");
        conn_->Rollback();
        EXPECT_EQ(conn_->QueryDirect("select count(*) from s")->Value(0, 0), "0");
        conn_->StartTransaction();
        insert(2);
        conn_->StartTransaction();  // commits the open one
        EXPECT_EQ(seen(), "1");
        insert(3);
        conn_->Rollback();
        EXPECT_EQ(seen(), "1");
        conn_->ExecuteDirect("delete from s");
    }
    // A session the server has ended: the start raises its loss, before any transaction.
    admin_->ExecuteDirect("KILL " + ConnectionId());
    for (int i = 0; i < 100 && !conn_->EndedByServer(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    try {
        conn_->StartTransaction();
        FAIL() << "a transaction started on an ended session";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what();
        EXPECT_FALSE(e.TransactionLost());
    }
}

// Rows of the text protocol are kept as the span of the server's row: nulls before, between and after
// values, texts that are a part of the server's (decimals, date-times) and texts made anew (bits).
TEST_F(MariaDbDriverTest, TextProtocolRowsKeepEveryValueAndNull) {
    conn_->ExecuteDirect(
        "create table mix (id int primary key, n decimal(12,2), ts datetime(3), b bit(1), b8 bit(8), "
        "t varchar(20))");
    conn_->ExecuteDirect(
        "insert into mix values (1, 12.50, '2024-02-29 13:04:05.000', 1, 5, 'a'), "
        "(2, null, null, null, null, null), (3, 0.00, '2024-03-01 00:00:00.250', 0, 255, null), "
        "(4, -3.10, null, 1, 0, '')");
    const std::vector<std::string> want = {
        "12.5|2024-02-29 13:04:05|True|5|a|1", "<null>|<null>|<null>|<null>|<null>|2",
        "0|2024-03-01 00:00:00.25|False|255|<null>|3", "-3.1|<null>|True|0||4"};
    EXPECT_EQ(testsupport::RowTexts(*conn_->QueryDirect("select n, ts, b, b8, t, id from mix order by id")),
              want);
    EXPECT_EQ(
        testsupport::RowTexts(*conn_->Query("select n, ts, b, b8, t, id from mix where id > :id order by id",
                                            {Param::Integer("id", "0")})),
        want);
}

// The same rows read through the text protocol (no parameters) and the prepared one (parameters).
TEST_F(MariaDbDriverTest, ColumnTypesAndValueTextsOnBothProtocols) {
    conn_->ExecuteDirect(
        "create table vals (id int auto_increment primary key, i2 smallint, i4 int, i8 bigint, iu int "
        "unsigned, "
        "f8 double, n decimal(12,2), t text, v varchar(50), c char(10), d date, tm time, ts datetime, "
        "ts3 datetime(3), bl blob, bt bit(1))");
    conn_->Execute(
        "insert into vals (i2, i4, i8, iu, f8, n, t, v, c, d, tm, ts, ts3, bl, bt) values "
        "(:i2, :i4, :i8, :iu, :f8, :n, :t, :v, :c, :d, :tm, :ts, :ts3, :bl, 1)",
        {Param::Integer("i2", "-12"), Param::Integer("i4", "123456"), Param::Integer("i8", "9000000000"),
         Param::Integer("iu", "4000000000"), Param::Float("f8", "1.5"), Param::Float("n", "12.5"),
         Param::Text("t", "memo"), Param::Text("v", "it's \\ C:\\x"), Param::Text("c", "ab"),
         Param::Text("d", "2024-02-29"), Param::Text("tm", "13:04:05"),
         Param::Text("ts", "2024-02-29 13:04:05"), Param::Text("ts3", "2024-02-29 13:04:05.250"),
         Param::Blob("bl", std::string("\0\x01\xff", 3))});
    struct Expect {
        const char* name;
        TFieldType type;
        const char* text;
    };
    const Expect expect[] = {{"id", TFieldType::ftAutoInc, "1"},
                             {"i2", TFieldType::ftSmallint, "-12"},
                             {"i4", TFieldType::ftInteger, "123456"},
                             {"i8", TFieldType::ftLargeint, "9000000000"},
                             {"iu", TFieldType::ftLargeint, "4000000000"},
                             {"f8", TFieldType::ftFloat, "1.5"},
                             {"n", TFieldType::ftFMTBcd, "12.5"},
                             {"t", TFieldType::ftMemo, "memo"},
                             {"v", TFieldType::ftString, "it's \\ C:\\x"},
                             {"c", TFieldType::ftFixedChar, "ab"},
                             {"d", TFieldType::ftDate, "2024-02-29"},
                             {"tm", TFieldType::ftTime, "13:04:05"},
                             {"ts", TFieldType::ftTimeStamp, "2024-02-29 13:04:05"},
                             {"ts3", TFieldType::ftTimeStamp, "2024-02-29 13:04:05.25"},
                             {"bt", TFieldType::ftBoolean, "True"}};
    auto text = conn_->Query("select * from vals", {});
    auto prepared = conn_->Query("select * from vals where id = :id", {Param::Integer("id", "1")});
    for (IDbResult* r : {text.get(), prepared.get()}) {
        ASSERT_EQ(r->RowCount(), 1);
        for (const auto& e : expect) {
            int c = r->FindColumn(e.name);
            ASSERT_GE(c, 0) << e.name;
            EXPECT_EQ(r->ColumnAt(c).type, e.type) << e.name;
            EXPECT_EQ(r->Value(0, c), e.text) << e.name;
        }
        EXPECT_EQ(r->ColumnAt(r->FindColumn("v")).size, 50);
        int bl = r->FindColumn("bl");
        EXPECT_EQ(r->ColumnAt(bl).type, TFieldType::ftBlob);
        EXPECT_EQ(r->Value(0, bl), std::string("\0\x01\xff", 3));
    }
}

TEST_F(MariaDbDriverTest, FloatTextsAgreeOnBothProtocols) {
    conn_->ExecuteDirect("create table f (id int, f4 float, f8 double, n decimal(20,6))");
    conn_->ExecuteDirect(
        "insert into f values (1, 1.1, 0.1, 12.5), (2, -3.25e10, 1e-7, -0.000001), (3, 0, 2.5e20, 0)");
    auto text = conn_->Query("select f4, f8, n from f order by id", {});
    auto prepared =
        conn_->Query("select f4, f8, n from f where id >= :id order by id", {Param::Integer("id", "1")});
    ASSERT_EQ(text->RowCount(), 3);
    ASSERT_EQ(prepared->RowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(text->Value(r, c), prepared->Value(r, c)) << r << "," << c;
    EXPECT_EQ(text->Value(0, 0), "1.1");
    EXPECT_EQ(text->Value(0, 1), "0.1");
    EXPECT_EQ(text->Value(0, 2), "12.5");
    EXPECT_EQ(text->Value(1, 2), "-0.000001");
}

TEST_F(MariaDbDriverTest, QuotingIsDoubledQuotesOnly) {
    // with NO_BACKSLASH_ESCAPES a Windows path survives a literal
    auto r = conn_->QueryDirect("select 'C:\\temp\\new', 'it''s'");
    EXPECT_EQ(r->Value(0, 0), "C:\\temp\\new");
    EXPECT_EQ(r->Value(0, 1), "it's");
    // "::" is one colon on this kind: a user variable assignment
    auto n = conn_->Query("select @rownum ::= 5, :x", {Param::Text("x", "a")});
    EXPECT_EQ(n->Value(0, 0), "5");
    EXPECT_EQ(n->Value(0, 1), "a");
}

TEST_F(MariaDbDriverTest, TextParametersKeepQuotesNonAsciiAndEmpty) {
    conn_->ExecuteDirect("create table t (id int, s varchar(100))");
    const std::vector<std::string> values = {"O'Brien's \"x\"", "Zürich – ½ € 日本", "", "a\\b:c::d"};
    for (size_t i = 0; i < values.size(); ++i)
        conn_->Execute("insert into t values (:id, :s)",
                       {Param::Integer("id", std::to_string(i)), Param::Text("s", values[i])});
    conn_->Execute("insert into t values (99, :s)", {Param::Null("s")});
    auto r = conn_->Query("select id, s from t order by id", {});
    ASSERT_EQ(r->RowCount(), 5);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(r->Value(i, 1), values[i]);
    EXPECT_FALSE(r->IsNull(2, 1));
    EXPECT_TRUE(r->IsNull(4, 1));
    EXPECT_EQ(conn_->Execute("update t set s = :s where id >= :lo",
                             {Param::Text("s", "z"), Param::Integer("lo", "2")}),
              3);
    EXPECT_THROW(conn_->Execute("insert into t values (:id, :s)", {Param::Integer("id", "1")}), DbError);
}

TEST_F(MariaDbDriverTest, LongValuesAreByteExact) {
    conn_->ExecuteDirect("create table lv (id int, m mediumtext, b mediumblob)");
    const std::string bytes = AllBytes(65000);
    std::string memo;
    while (memo.size() < 65000) memo += "Ünïcødé line\r\n";
    conn_->Execute("insert into lv values (1, :m, :b)", {Param::Text("m", memo), Param::Blob("b", bytes)});
    auto text = conn_->Query("select m, b from lv", {});
    auto prepared = conn_->Query("select m, b from lv where id = :id", {Param::Integer("id", "1")});
    for (IDbResult* r : {text.get(), prepared.get()}) {
        EXPECT_TRUE(r->Value(0, 0) == memo);
        EXPECT_EQ(r->Value(0, 1).size(), bytes.size());
        EXPECT_TRUE(r->Value(0, 1) == bytes);
    }
}

TEST_F(MariaDbDriverTest, TransactionsAndSavepoints) {
    conn_->ExecuteDirect("create table t (a int primary key) engine=InnoDB");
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
    conn_->ExecuteDirect("insert into t values (2)");
    try {
        conn_->ExecuteDirect("insert into t values (1)");
        FAIL() << "duplicate key accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.Code(), 1062);
        EXPECT_EQ(e.SqlState(), "23000");
        EXPECT_FALSE(e.ConnectionLost());
    }
    conn_->RollbackToSavepoint("a");
    conn_->Commit();
    EXPECT_EQ(conn_->QueryDirect("select group_concat(a) from t")->Value(0, 0), "1");
}

TEST_F(MariaDbDriverTest, StoredProcedures) {
    conn_->ExecuteDirect(
        "create procedure sp_two(in x int, in y varchar(20), out a int, out b varchar(30)) "
        "begin set a = x + 1; set b = concat(y, '!'); end");
    EXPECT_EQ(conn_->CallProcedure("SP_TWO", {"1", "it's \\"}, 2),
              (std::vector<std::string>{"2", "it's \\!"}));
    EXPECT_THROW(conn_->CallProcedure("sp_two(1); drop table x; --", {}, 0), DbError);
    // the connection is usable after a call
    EXPECT_EQ(conn_->QueryDirect("select 7")->Value(0, 0), "7");
}

TEST_F(MariaDbDriverTest, KilledConnectionIsLostOutsideAndInsideTransaction) {
    conn_->ExecuteDirect("create table t (a int) engine=InnoDB");
    admin_->ExecuteDirect("KILL " + ConnectionId());
    try {
        conn_->QueryDirect("select 1");
        FAIL() << "statement on a killed connection succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.Code();
        EXPECT_FALSE(e.TransactionLost());
    }
    EXPECT_FALSE(conn_->Connected());
    conn_->Reconnect();
    conn_->StartTransaction();
    conn_->ExecuteDirect("insert into t values (1)");
    admin_->ExecuteDirect("KILL " + ConnectionId());
    try {
        conn_->Execute("insert into t values (:a)", {Param::Integer("a", "2")});
        FAIL() << "statement on a killed connection succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.Code();
        EXPECT_TRUE(e.TransactionLost());
    }
    conn_->Reconnect();
    EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
}

// Statements with parameters are prepared once per connection and run again: each run sees its own
// values, a failed run leaves the next one working, a changed table is seen, and a new connection
// prepares afresh.
// A session killed while a text of statements runs inside a transaction (a batch's rows, statements sent
// ahead): the statement that was running raises the loss of the connection and of the transaction, those
// after it did not run, and nothing of the transaction stays.
TEST_F(MariaDbDriverTest, KilledSessionMidTextLosesTheTransaction) {
    conn_->ExecuteDirect("create table t (a int, b varchar(10)) engine=InnoDB");
    const std::string row = "insert into t (a, b) values (:a, :b)",
                      slow = "insert into t (a, b) values (:a + sleep(:s) * 0, :b)";
    const auto params = [](const char* a, const char* b) {
        return Params{Param::Integer("a", a), Param::Text("b", b)};
    };
    Params slowParams = params("2", "slow");
    slowParams.push_back(Param::Float("s", "5"));
    const std::vector<IDbConnection::AheadStatement> statements{
        {row, params("1", "one")}, {slow, slowParams}, {row, params("3", "three")}};
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "a batch" : "sent ahead");
        const std::string id = ConnectionId();
        conn_->StartTransaction();
        conn_->Execute(row, params("0", "zero"));
        std::thread killer([&] {
            // The kill once the slow row runs.
            for (int i = 0; i < 250; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (admin_
                        ->QueryDirect("select count(*) from information_schema.processlist where id = " + id +
                                      " and info like '%sleep%'")
                        ->Value(0, 0) == "1")
                    break;
            }
            admin_->ExecuteDirect("KILL " + id);
        });
        std::exception_ptr failure;
        if (batch) {
            const IDbConnection::GuardedRun run = conn_->ExecuteBatch(statements);
            EXPECT_EQ(run.done, 1u);
            failure = run.failure;
        } else {
            conn_->SendAhead(statements);
            EXPECT_EQ(conn_->Execute(row, params("1", "one")), 1);
            try {
                conn_->Execute(slow, slowParams);
            } catch (const DbError&) {
                failure = std::current_exception();
            }
        }
        killer.join();
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const DbError& e) {
            EXPECT_TRUE(e.ConnectionLost()) << e.what() << " " << e.Code();
            EXPECT_TRUE(e.TransactionLost()) << e.what();
        }
        EXPECT_FALSE(conn_->Connected());
        conn_->Reconnect();
        EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
    }
}

TEST_F(MariaDbDriverTest, KeptStatementsRunAgainWithNewValues) {
    conn_->ExecuteDirect("create table kept (id int primary key, label varchar(20))");
    const std::string insert = "insert into kept (id, label) values (:id, :label)";
    for (int i = 1; i <= 3; ++i)
        conn_->Execute(insert, {Param::Integer("id", std::to_string(i)),
                                Param::Text("label", "row " + std::to_string(i))});
    EXPECT_THROW(conn_->Execute(insert, {Param::Integer("id", "1"), Param::Text("label", "twice")}), DbError);
    conn_->Execute(insert, {Param::Integer("id", "4"), Param::Text("label", "row 4")});
    const std::string select = "select * from kept where id >= :id order by id";
    auto r = conn_->Query(select, {Param::Integer("id", "3")});
    ASSERT_EQ(r->RowCount(), 2);
    EXPECT_EQ(r->Value(1, 1), "row 4");
    conn_->ExecuteDirect("alter table kept add column extra varchar(5) default 'x'");
    r = conn_->Query(select, {Param::Integer("id", "4")});
    ASSERT_EQ(r->ColumnCount(), 3);
    EXPECT_EQ(r->ColumnAt(2).name, "extra");
    EXPECT_EQ(r->Value(0, 2), "x");
    admin_->ExecuteDirect("alter table " + scratch_ +
                          ".kept add column other int default 7");  // another session
    r = conn_->Query(select, {Param::Integer("id", "4")});
    ASSERT_EQ(r->ColumnCount(), 4);
    EXPECT_EQ(r->Value(0, 3), "7");
    // another session drops a column, then changes a column's type; a kept insert runs on as well
    admin_->ExecuteDirect("alter table " + scratch_ + ".kept drop column extra");
    conn_->Execute(insert, {Param::Integer("id", "5"), Param::Text("label", "row 5")});
    r = conn_->Query(select, {Param::Integer("id", "5")});
    ASSERT_EQ(r->ColumnCount(), 3);
    EXPECT_EQ(r->ColumnAt(2).name, "other");
    EXPECT_EQ(r->Value(0, 1), "row 5");
    admin_->ExecuteDirect("alter table " + scratch_ + ".kept modify other varchar(10) default 'seven'");
    r = conn_->Query(select, {Param::Integer("id", "5")});
    ASSERT_EQ(r->ColumnCount(), 3);
    EXPECT_EQ(r->ColumnAt(2).type, TFieldType::ftString);
    EXPECT_EQ(r->Value(0, 2), "7");
    // a kept statement still runs inside a transaction after the table changed
    admin_->ExecuteDirect("alter table " + scratch_ + ".kept add column late int default 3");
    conn_->StartTransaction();
    r = conn_->Query(select, {Param::Integer("id", "5")});
    ASSERT_EQ(r->ColumnCount(), 4);
    EXPECT_EQ(r->Value(0, 3), "3");
    conn_->Rollback();
    conn_->Reconnect();
    r = conn_->Query(select, {Param::Integer("id", "2")});
    EXPECT_EQ(r->RowCount(), 4);
    // more statements than are kept: each still runs
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(conn_->Query("select :v + " + std::to_string(i) + " as n", {Param::Integer("v", "1")})
                      ->Value(0, 0),
                  std::to_string(i + 1));
}

}  // namespace

// The last insert id comes with an update's outcome, on both protocols: the value of LAST_INSERT_ID(expr)
// and an AUTO_INCREMENT value, as a select of LAST_INSERT_ID() answers it; a statement that sets none
// answers 0.
TEST_F(MariaDbDriverTest, InsertIdComesWithTheStatementsOutcome) {
    conn_->ExecuteDirect("create table counter (no int primary key, last int)");
    conn_->ExecuteDirect("insert into counter values (7, 41)");
    auto r = conn_->Query("update counter set last=LAST_INSERT_ID(last+1) where no = :no",
                          {Param::Integer("no", "7")});
    EXPECT_EQ(r->RowsAffected(), 1);
    EXPECT_EQ(r->InsertId(), 42u);
    EXPECT_EQ(conn_->QueryDirect("select LAST_INSERT_ID()")->Value(0, 0), "42");
    r = conn_->QueryDirect("update counter set last=LAST_INSERT_ID(last+1) where no = 7");
    EXPECT_EQ(r->InsertId(), 43u);
    r = conn_->Query("update counter set last=last+1 where no = :no", {Param::Integer("no", "7")});
    EXPECT_EQ(r->RowsAffected(), 1);
    EXPECT_EQ(r->InsertId(), 0u);
    EXPECT_EQ(conn_->QueryDirect("select LAST_INSERT_ID()")->Value(0, 0), "43");
    conn_->ExecuteDirect("create table auto (id int auto_increment primary key, v int)");
    EXPECT_EQ(conn_->Query("insert into auto (v) values (:v)", {Param::Integer("v", "1")})->InsertId(), 1u);
    EXPECT_EQ(conn_->QueryDirect("insert into auto (v) values (2)")->InsertId(), 2u);
    EXPECT_EQ(conn_->QueryDirect("select * from counter")->InsertId(), 0u);
}

namespace {

// A counter of the session's status ("Com_stmt_prepare", "Com_stmt_execute").
int64_t SessionStatus(IDbConnection& c, const std::string& name) {
    auto r = c.QueryDirect("show session status like '" + name + "'");
    return std::stoll(std::string(r->Value(0, 1)));
}

// A statement's first run in a session goes as text with its values written in, its second prepares and
// runs it in one round trip; on both, a statement whose prepare fails answers the server's error of the
// prepare (the text, code and state a prepare alone answers) and runs nothing: not the statement the
// session prepared before it either; a run that fails answers the run's error. Either failure leaves the
// transaction open and the connection usable.
TEST_F(MariaDbDriverTest, FirstRunFailuresAnswerTheirOwnErrorsAndRunNothingElse) {
    conn_->ExecuteDirect("create table fr (a int primary key, b varchar(10)) engine=InnoDB");
    const std::string insert = "insert into fr (a, b) values (:a, :b)";
    struct Case {
        const char* sql;
        int code;
        const char* state;
        bool prepareFails;
    };
    const Case cases[] = {
        {"selec b from fr where a = :a", 1064, "42000", true},
        {"select b from nosuchtable where a = :a", 1146, "42S02", true},
        {"select nosuchcolumn from fr where a = :a", 1054, "42S22", true},
        {"insert into fr (a, b) values (:a, 'twice')", 1062, "23000", false},
        {"insert into fr (a, b) values (:a, repeat('x', 11))", 1406, "22001", false},
    };
    conn_->StartTransaction();
    conn_->Execute(insert, {Param::Integer("a", "1"), Param::Text("b", "one")});
    for (int pass = 0; pass < 2; ++pass)  // the first run (as text), then the prepared one
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pass == 0 ? "first run: " : "second run: ") + c.sql);
            const Params params = {Param::Integer("a", "1")};
            std::string expected;
            if (c.prepareFails) {
                try {
                    conn_->Describe(c.sql, params);
                    ADD_FAILURE() << "the prepare succeeded";
                } catch (const DbError& e) {
                    expected = e.what();
                }
            }
            try {
                conn_->Query(c.sql, params);
                ADD_FAILURE() << "the statement succeeded";
            } catch (const DbError& e) {
                EXPECT_EQ(e.Code(), c.code) << e.what();
                EXPECT_EQ(e.SqlState(), c.state);
                EXPECT_FALSE(e.ConnectionLost());
                if (c.prepareFails) {
                    EXPECT_EQ(e.what(), expected);
                }
            }
            EXPECT_TRUE(conn_->InTransaction());
            EXPECT_EQ(conn_->QueryDirect("select count(*) from fr")->Value(0, 0), "1");
        }
    conn_->Execute(insert, {Param::Integer("a", "2"), Param::Text("b", "two")});
    conn_->Commit();
    EXPECT_EQ(admin_->QueryDirect("select group_concat(b order by a) from " + scratch_ + ".fr")->Value(0, 0),
              "one,two");
}

// Values of every parameter type come back as they were sent, on a statement's first run and on its kept
// runs, and as the text protocol reads them: nulls, texts with quotes, backslashes, colons and question
// marks (plain characters under NO_BACKSLASH_ESCAPES), all byte values, the ends of the integer range,
// large and small floats, dates and date-times.
TEST_F(MariaDbDriverTest, ParameterValuesRoundTripOnFirstAndKeptRuns) {
    conn_->ExecuteDirect(
        "create table pv (id int primary key, t varchar(200), b blob, n bigint, f double, d date, "
        "ts datetime(3), m decimal(24,4))");
    const std::string bytes = AllBytes(256);
    struct Row {
        Params values;                      // :id first, then one per column
        std::vector<std::string> expected;  // t, b, n, f, d, ts, m as read back ("<null>" for a null)
    };
    const std::vector<Row> rows = {
        {{Param::Integer("id", "1"), Param::Text("t", "it's \\ \"q\" C:\\x\\ :p ? ''"),
          Param::Blob("b", bytes), Param::Integer("n", "9223372036854775807"), Param::Float("f", "1e+300"),
          Param::Text("d", "2024-02-29"), Param::Text("ts", "2024-02-29 13:04:05.250"),
          Param::Text("m", "12345678901234567890.1234")},
         {"it's \\ \"q\" C:\\x\\ :p ? ''", bytes, "9223372036854775807", "1e+300", "2024-02-29",
          "2024-02-29 13:04:05.25", "12345678901234567890.1234"}},
        {{Param::Integer("id", "2"), Param::Null("t"), Param::Null("b", ParamType::Blob),
          Param::Null("n", ParamType::Integer), Param::Null("f", ParamType::Float), Param::Null("d"),
          Param::Null("ts"), Param::Null("m")},
         {"<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"}},
        {{Param::Integer("id", "3"), Param::Text("t", "\\'; drop table pv; -- #"),
          Param::Blob("b", std::string("\0\\'\xff", 4)), Param::Integer("n", "-9223372036854775808"),
          Param::Float("f", "-2.5e-300"), Param::Text("d", "1000-01-01"),
          Param::Text("ts", "9999-12-31 23:59:59.999"), Param::Text("m", "-0.0001")},
         {"\\'; drop table pv; -- #", std::string("\0\\'\xff", 4), "-9223372036854775808", "-2.5e-300",
          "1000-01-01", "9999-12-31 23:59:59.999", "-0.0001"}},
    };
    const std::string insert = "insert into pv values (:id, :t, :b, :n, :f, :d, :ts, :m)";
    for (const Row& row : rows) EXPECT_EQ(conn_->Query(insert, row.values)->RowsAffected(), 1);
    const auto check = [&](IDbResult& r, const Row& row) {
        ASSERT_EQ(r.RowCount(), 1);
        ASSERT_EQ(r.ColumnCount(), 7);
        for (int c = 0; c < 7; ++c) {
            const std::string got = r.IsNull(0, c) ? "<null>" : std::string(r.Value(0, c));
            if (c == 3 && !r.IsNull(0, c))  // a float's text is the server's shortest form
                EXPECT_EQ(std::stod(got), std::stod(row.expected[c]));
            else
                EXPECT_TRUE(got == row.expected[c]) << "column " << c << ": " << got;
        }
    };
    const std::string byId = "select t, b, n, f, d, ts, m from pv where id = :id";
    for (int pass = 0; pass < 2; ++pass)  // the first run, then the kept statement
        for (const Row& row : rows) {
            SCOPED_TRACE(row.values[0].value);
            check(*conn_->Query(byId, {row.values[0]}), row);
            check(
                *conn_->QueryDirect("select t, b, n, f, d, ts, m from pv where id = " + row.values[0].value),
                row);
        }
    // the values as conditions find their rows
    for (const Row& row : {rows[0], rows[2]}) {
        auto r = conn_->Query("select id from pv where t = :t and b = :b and n = :n and d = :d and ts = :ts",
                              {row.values[1], row.values[2], row.values[3], row.values[5], row.values[6]});
        ASSERT_EQ(r->RowCount(), 1);
        EXPECT_EQ(r->Value(0, 0), row.values[0].value);
    }
}

// Texts whose parameter count the server could see otherwise than the parser (a question mark in a
// literal or comment, a "#" comment, a backslash) are prepared on their own first, and run as any other;
// where the counts differ, nothing runs.
TEST_F(MariaDbDriverTest, TextsWithQuestionMarksCommentsAndBackslashesRun) {
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select '?' as q, :a as v", "?|x"},
        {"select :a as v, 'C:\\dir\\' as p", "x|C:\\dir\\"},
        {"select :a as v # a comment with ?\n, 2 as w", "x|2"},
        {"select :a as v /* :b ? */, 3 as w", "x|3"},
        {"select :a as v -- :b ?\n, 4 as w", "x|4"},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.sql);
            EXPECT_EQ(
                testsupport::RowTexts(*conn_->Query(c.sql, {Param::Text("a", "x"), Param::Text("b", "y")})),
                std::vector<std::string>{c.expected});
        }
    // a placeholder the server does not see (in a "#" comment) is refused before the statement runs
    conn_->ExecuteDirect("create table hidden (a varchar(5))");
    for (int pass = 0; pass < 2; ++pass) {
        try {
            conn_->Execute("insert into hidden values (:a) # and :b",
                           {Param::Text("a", "x"), Param::Text("b", "y")});
            ADD_FAILURE() << "a statement with a hidden placeholder ran";
        } catch (const DbError& e) {
            EXPECT_STREQ(e.what(), "The statement has 1 parameters, 2 were given");
        }
    }
    EXPECT_EQ(conn_->QueryDirect("select count(*) from hidden")->Value(0, 0), "0");
}

// The same statement run many times in a session runs as text the first time and is prepared once, for
// its second run; each run sees its own values.
TEST_F(MariaDbDriverTest, AStatementRunManyTimesIsPreparedOnce) {
    conn_->ExecuteDirect("create table many (id int primary key, v varchar(10))");
    const int64_t prepares = SessionStatus(*conn_, "Com_stmt_prepare");
    const int64_t executes = SessionStatus(*conn_, "Com_stmt_execute");
    for (int i = 1; i <= 20; ++i)
        conn_->Execute("insert into many values (:id, :v)",
                       {Param::Integer("id", std::to_string(i)), Param::Text("v", "v" + std::to_string(i))});
    EXPECT_EQ(SessionStatus(*conn_, "Com_stmt_prepare") - prepares, 1);
    EXPECT_EQ(SessionStatus(*conn_, "Com_stmt_execute") - executes, 19);
    EXPECT_EQ(conn_->QueryDirect("select count(*), sum(id), max(v) from many")->Value(0, 1), "210");
}

// The reset between two users of a connection, whole (ResetSession) and in its two halves (the pool's
// form: sent, and its answer read later), leaves no prepared statement on the server, no user variable
// and no open transaction (its row rolled back), and the statements kept before it are prepared again
// when they run after it. A connection closed with the reset's answer unread closes cleanly, and a new one
// works. (The statements are counted for this session alone, from the performance schema: the server's
// own count moves with every other test's session.)
TEST_F(MariaDbDriverTest, AResetLeavesNoPreparedStatement) {
    conn_->ExecuteDirect("create table t (a int) engine=InnoDB");
    for (const bool halves : {false, true}) {
        SCOPED_TRACE(halves ? "in two halves" : "whole");
        const std::string session(conn_->QueryDirect("select connection_id()")->Value(0, 0));
        const auto sessionCount = [&] {
            return std::stoll(std::string(
                admin_
                    ->QueryDirect(
                        "select count(*) from performance_schema.prepared_statements_instances p join "
                        "performance_schema.threads t on t.thread_id = p.owner_thread_id where "
                        "t.processlist_id = " +
                        session)
                    ->Value(0, 0)));
        };
        constexpr int kStatements = 30;
        // Each twice: a statement's first run in the session goes as text, its second prepares it.
        const auto runEach = [&](const char* v, int plus) {
            for (int run = 0; run < 2; ++run)
                for (int i = 0; i < kStatements; ++i)
                    EXPECT_EQ(conn_->Query("select :v + " + std::to_string(i), {Param::Integer("v", v)})
                                  ->Value(0, 0),
                              std::to_string(i + plus));
        };
        runEach("1", 1);
        ASSERT_GE(sessionCount(), kStatements) << "the statements were not kept prepared";
        conn_->ExecuteDirect("set @qoleft = 'yes'");
        conn_->StartTransaction();
        conn_->Execute("insert into t values (:a)", {Param::Integer("a", "1")});
        if (halves) {
            ASSERT_TRUE(conn_->BeginResetSession());
            ASSERT_TRUE(conn_->FinishResetSession());
        } else {
            ASSERT_TRUE(conn_->ResetSession());
        }
        EXPECT_EQ(sessionCount(), 0) << "the reset left prepared statements on the server";
        EXPECT_FALSE(conn_->InTransaction());
        EXPECT_TRUE(conn_->QueryDirect("select @qoleft")->IsNull(0, 0));
        EXPECT_EQ(conn_->QueryDirect("select count(*) from t")->Value(0, 0), "0");
        runEach("2", 2);
        EXPECT_GE(sessionCount(), kStatements);
    }
    ASSERT_TRUE(conn_->BeginResetSession());
    conn_->Disconnect();
    conn_->Connect(testsupport::MariaParams(server_, scratch_));
    EXPECT_EQ(conn_->Query("select :v + 1", {Param::Integer("v", "1")})->Value(0, 0), "2");
}

TEST_F(MariaDbDriverTest, ImplicitCommitIsRefusedInsideATransaction) {
    mysqltransactiontest::ImplicitCommitIsRefusedInsideATransaction(*conn_);
}

TEST_F(MariaDbDriverTest, SessionsReadCommittedRows) {
    mysqltransactiontest::SessionsReadCommittedRows(*conn_);
}

TEST_F(MariaDbDriverTest, BinaryQueriesWithParametersAnswerQuerysValues) {
    binaryquerytest::BinaryQueriesWithParametersAnswerQuerysValues(*conn_, "longblob");
}

}  // namespace
