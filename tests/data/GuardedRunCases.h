#pragma once
// Statements run together under their guards (IDbConnection::ExecuteGuarded), written once and run on
// each server's driver: every list ends as the same statements run one by one under their guards end (the
// rows written, how many ran, the error of the one that failed with its text and SQLSTATE), and the
// transaction stays usable, with a guard held before the run or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"

namespace guardedruntest {

struct Outcome {
    size_t done = 0;
    std::string error, state;
    std::string rows;  // the table's rows after a guarded statement that follows, and the commit
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << o.done << " done, error '" << o.error << "' (" << o.state << "), rows " << o.rows;
}

inline void Guarded(db::IDbConnection& c, const db::IDbConnection::AheadStatement& st) {
    c.StatementSavepoint();
    try {
        c.Query(st.sql, st.params);
    } catch (const db::DbError&) {
        c.StatementSavepointDone(true);
        throw;
    }
    c.StatementSavepointDone(false);
}

inline void StatementsRunTogetherAsOneByOne(db::IDbConnection& conn) {
    using db::Param;
    using Statements = std::vector<db::IDbConnection::AheadStatement>;
    conn.ExecuteDirect("create table g (a int primary key, b varchar(5))");
    const auto literal = [](int a) {
        return db::IDbConnection::AheadStatement{"insert into g values (" + std::to_string(a) + ", 'x')", {}};
    };
    const auto bound = [](const std::string& a, const std::string& b) {
        return db::IDbConnection::AheadStatement{"insert into g values (:a, :b)",
                                                 {Param::Integer("a", a), Param::Text("b", b)}};
    };
    // Rows 10 to 10 + n - 1, then row 9 again and row 100.
    const auto many = [&](int n) {
        Statements statements;
        for (int a = 10; a < 10 + n; ++a) statements.push_back(literal(a));
        statements.push_back(literal(9));
        statements.push_back(literal(100));
        return statements;
    };
    struct Case {
        const char* name;
        Statements statements;
        size_t done;
    };
    // Row 9 is there before each run: a second one is refused.
    const Case cases[] = {
        {"all written", {literal(1), bound("2", "two"), literal(3)}, 3},
        {"the first refused", {literal(9), literal(1), literal(2)}, 0},
        {"one in the middle refused", {literal(1), bound("9", "nine"), literal(2), literal(3)}, 1},
        {"the last refused", {literal(1), literal(2), literal(9)}, 2},
        {"a value too long", {literal(1), bound("2", "too long"), literal(3)}, 1},
        {"a value that is no number", {literal(1), bound("x", "x"), literal(3)}, 1},
        {"a parameter missing", {literal(1), {"insert into g values (:a, 'y')", {}}, literal(3)}, 1},
        {"one statement", {literal(9)}, 0},
        {"refused for a row written earlier in the run", {literal(1), literal(2), literal(1), literal(3)}, 2},
        {"many written, then one refused", many(30), 30},
        {"one text three times, the last value too long",
         {bound("1", "one"), bound("2", "two"), bound("3", "three!")},
         2},
        {"one text three times, the first value too long",
         {bound("1", "one!!!"), bound("2", "two"), bound("3", "three")},
         0},
    };
    const auto run = [&](const Statements& statements, bool together, bool guardBefore) {
        conn.ExecuteDirect("delete from g");
        conn.ExecuteDirect("insert into g values (9, 'nine')");
        conn.StartTransaction();
        if (guardBefore) Guarded(conn, literal(50));
        Outcome o;
        if (together) {
            const db::IDbConnection::GuardedRun r = conn.ExecuteGuarded(statements);
            o.done = r.done;
            if (r.failure) {
                try {
                    std::rethrow_exception(r.failure);
                } catch (const db::DbError& e) {
                    o.error = e.what();
                    o.state = e.SqlState();
                }
            }
        } else {
            for (const auto& st : statements) {
                try {
                    Guarded(conn, st);
                } catch (const db::DbError& e) {
                    o.error = e.what();
                    o.state = e.SqlState();
                    break;
                }
                ++o.done;
            }
        }
        Guarded(conn, literal(60));  // the transaction is usable
        conn.Commit();
        const auto rows = conn.QueryDirect("select a from g order by a");
        for (int64_t r = 0; r < rows->RowCount(); ++r) o.rows += std::string(rows->Value(r, 0)) + ",";
        return o;
    };
    for (const Case& k : cases)
        for (const bool guardBefore : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (guardBefore ? ", a guard held before" : ""));
            const Outcome alone = run(k.statements, false, guardBefore);
            EXPECT_EQ(alone.done, k.done);
            EXPECT_EQ(alone.error.empty(), k.done == k.statements.size());
            EXPECT_EQ(run(k.statements, true, guardBefore), alone);
        }
}

}  // namespace guardedruntest
