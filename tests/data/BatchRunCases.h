/*
 * Each list of statements runs twice on one connection, first singly through Query and then as one
 * ExecuteBatch call, and each run is condensed into an Outcome. The single run is the reference:
 * the batch must match it in statement count, error text, SQL state and stored rows. Both runs
 * start from emptied tables and read them back after the transaction ends, so neither sees the
 * other's rows.
 */
#pragma once
// Statements run as a batch (IDbConnection::ExecuteBatch), written once and run on each server's driver:
// a batch inside a transaction leaves the rows the same statements run one by one leave (values with
// quotes, parentheses, nulls, non-ASCII, empty and long texts; several tables and column lists; another
// statement between inserts), and a failure among many raises the error the statement raises alone,
// the statements before it written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "tests/support/DbTestSupport.h"

namespace batchruntest {

struct Outcome {
    size_t done = 0;
    std::string error, state;
    // Part of the comparison, so a batch that reports the right count but stores other rows still
    // differs.
    std::vector<std::string> rows;  // both tables' rows after the commit
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << o.done << " done, error '" << o.error << "' (" << o.state << "), rows";
    // Some rows hold a 30000-character text, so each is cut to 80 bytes to keep a failure message
    // readable.
    for (const std::string& r : o.rows) os << " [" << (r.size() > 80 ? r.substr(0, 80) + "..." : r) << "]";
    return os;
}

// Creates bt and bu and leaves them there, so the connection's schema must not hold tables of
// these names yet.
inline void BatchesLeaveWhatOneByOneLeaves(db::IDbConnection& conn) {
    using db::Param;
    using Statements = std::vector<db::IDbConnection::AheadStatement>;
    conn.ExecuteDirect("create table bt (a int primary key, t text, c varchar(10), n decimal(12,2))");
    conn.ExecuteDirect("create table bu (k int primary key, v varchar(20))");
    // A null pointer for c binds SQL null, while an empty string would stay a value; n follows the
    // key, so key 7 gets 7.25.
    const auto row = [](int a, const std::string& t, const char* c = nullptr) {
        return db::IDbConnection::AheadStatement{
            "insert into bt (a,t,c,n) values (:a,:t,:c,:n)\r\n",
            {Param::Integer("a", std::to_string(a)), Param::Text("t", t),
             c ? Param::Text("c", c) : Param::Null("c"), Param::Float("n", std::to_string(a) + ".25")}};
    };
    const auto rows = [&](int count, int from = 1) {
        Statements s;
        for (int a = from; a < from + count; ++a) s.push_back(row(a, "text " + std::to_string(a), "c"));
        return s;
    };
    const std::string longText(30000, 'x');
    Statements values;
    const char* texts[] = {"it's \"quoted\" (a, b)", "", "?", ":t, :c", "é€ü", "a\\b",
                           "x'); drop table bt; --"};
    // Keys 9, 18, 27, 36 and 45 get the long text; the others cycle through texts, so key 8 takes
    // texts[1], the empty string. Every third key has a null c, which includes all the long rows.
    for (int a = 1; a <= 48; ++a)
        values.push_back(
            row(a, a % 9 == 0 ? longText + std::to_string(a) : texts[a % 7], a % 3 ? "c" : nullptr));
    // Keys 49 to 51 change the statement's shape: literals among the parameters, a shorter column
    // list, and no parameters at all.
    values.push_back({"insert into bt (a,t,c,n) values (:a,null,:c,null)",
                      {Param::Integer("a", "49"), Param::Text("c", "no t")}});
    values.push_back({"insert into bt (a, t) values (50, 'x''y, (z)')", {}});
    values.push_back({"insert into bt (a, t) values (51, '')", {}});
    Statements mixed = rows(3);
    mixed.push_back(
        {"insert into bu (k, v) values (:k, :v)", {Param::Integer("k", "1"), Param::Text("v", "one")}});
    mixed.push_back({"insert into bu (k, v) values (:k, :v)", {Param::Integer("k", "2"), Param::Null("v")}});
    // Touches keys 1 and 2 only if their inserts have already run, so a batch that moved it ahead
    // of them would leave 'c' instead of 'upd'.
    mixed.push_back({"update bt set c = 'upd' where a <= 2", {}});
    for (const auto& s : rows(3, 4)) mixed.push_back(s);
    mixed.push_back(
        {"insert into bt (a, t) values (:a, :t)", {Param::Integer("a", "7"), Param::Text("t", "seven")}});
    mixed.push_back(row(8, "eight"));
    Statements refused = rows(48);
    refused[29] = row(9, "again");  // the 30th row's key is the 9th's
    // The value has 12 characters and column c takes 10, so the server itself refuses the row.
    Statements tooLong = rows(48);
    tooLong[29] = row(30, "t", "far too long");
    Statements unbound = rows(10);
    // Only a is bound; t, c and n have no value, and the six statements before it succeed.
    unbound[6] = {"insert into bt (a,t,c,n) values (:a,:t,:c,:n)", {Param::Integer("a", "7")}};
    struct Case {
        const char* name;
        Statements statements;
        bool fails;
    };
    const Case cases[] = {
        {"48 rows of every kind of value", values, false},
        {"two tables, column lists and an update between", mixed, false},
        {"one row", rows(1), false},
        {"the 30th of 48 refused", refused, true},
        {"the 30th of 48 too long", tooLong, true},
        {"a parameter missing in the 7th", unbound, true},
    };
    // Ordering by key makes the two runs comparable as lists, and the prefix keeps bu rows
    // distinct from bt rows.
    const auto read = [&] {
        std::vector<std::string> r = testsupport::RowTexts(*conn.QueryDirect("select * from bt order by a"));
        for (const std::string& u : testsupport::RowTexts(*conn.QueryDirect("select * from bu order by k")))
            r.push_back("bu " + u);
        return r;
    };
    const auto run = [&](const Statements& statements, bool together) {
        conn.ExecuteDirect("delete from bt");
        conn.ExecuteDirect("delete from bu");
        conn.StartTransaction();
        Outcome o;
        if (together) {
            const db::IDbConnection::GuardedRun r = conn.ExecuteBatch(statements);
            // Taken before the rethrow, so the count survives a failure. ExecuteBatch hands the
            // error back as a stored exception, which has to be thrown again to read its text and
            // state.
            o.done = r.done;
            try {
                if (r.failure) std::rethrow_exception(r.failure);
            } catch (const db::DbError& e) {
                o.error = e.what();
                o.state = e.SqlState();
            }
        } else {
            for (const auto& st : statements) try {
                    conn.Query(st.sql, st.params);
                    ++o.done;
                } catch (const db::DbError& e) {
                    o.error = e.what();
                    o.state = e.SqlState();
                    // Stops at the first failure, so with the 30th statement refused done stays at
                    // 29.
                    break;
                }
        }
        try {
            // After a failed statement PostgreSQL keeps nothing of the transaction, whereas
            // MariaDB can still commit the earlier rows; the rows read afterwards reflect either.
            conn.Commit();  // what ran before a failure stays, where the server keeps it
        } catch (const db::DbError&) {
            conn.Rollback();
        }
        o.rows = read();
        return o;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Outcome alone = run(k.statements, false);
        // Checks that the reference run fails exactly when the case says so; otherwise two runs
        // that wrongly agree would pass.
        EXPECT_EQ(alone.error.empty(), !k.fails) << alone;
        EXPECT_EQ(run(k.statements, true), alone);
    }
}

}  // namespace batchruntest
