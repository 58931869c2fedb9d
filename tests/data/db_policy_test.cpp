/*
 * Checks two helpers that decide what happens after a statement fails: RunUnderPgSavepoint, which
 * guards work inside a PostgreSQL transaction, and RunWithReconnect, which repeats work after a
 * lost connection. FakeConnection writes its savepoint calls to the same log as the work lambda,
 * so one comparison proves both the calls and their order. The reconnect tests need no connection
 * object; two lambdas stand for the work and the reconnect, and most tests count their runs.
 */
#include "data/drivers/DbPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace db;

namespace {

// Records the statements it is asked to run; "fail" statements raise.
class FakeConnection : public IDbConnection {
public:
    std::string kind = "postgre";
    bool inTransaction = true;
    // A work lambda may clear this while it runs, to play a server that goes away between the
    // savepoint and the clean-up.
    bool connected = true;
    std::vector<std::string> log;

    void Connect(const ConnectParams&) override {}
    void Disconnect() override {}
    bool Connected() const override { return connected; }
    void Reconnect() override {}
    const std::string& Kind() const override { return kind; }
    std::unique_ptr<IDbResult> Query(const std::string&, const Params&) override { return nullptr; }
    std::unique_ptr<IDbResult> QueryDirect(const std::string&) override { return nullptr; }
    void StartTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    bool InTransaction() const override { return inTransaction; }
    void Savepoint(const std::string& n) override { log.push_back("savepoint " + n); }
    void RollbackToSavepoint(const std::string& n) override { log.push_back("rollback to " + n); }
    void ReleaseSavepoint(const std::string& n) override { log.push_back("release " + n); }
    std::vector<std::string> CallProcedure(const std::string&, const std::vector<std::string>&,
                                           int) override {
        return {};
    }
};

TEST(PgSavepointTest, WrapsOnlyPostgreSqlInsideTransaction) {
    struct Case {
        const char* kind;
        bool inTransaction;
        bool fails;
        std::vector<std::string> log;
    };
    // After an error PostgreSQL refuses further statements until a rollback, hence the savepoint.
    // ROLLBACK TO leaves the savepoint defined, so the failing case still releases it. Outside a
    // transaction, or on another kind, the work runs bare.
    const Case cases[] = {
        {"postgre", true, false, {"savepoint a", "work", "release a"}},
        {"postgre", true, true, {"savepoint a", "work", "rollback to a", "release a"}},
        {"postgre", false, true, {"work"}},
        {"mysql", true, true, {"work"}},
        {"oracle", true, false, {"work"}},
    };
    for (const auto& c : cases) {
        FakeConnection f;
        f.kind = c.kind;
        f.inTransaction = c.inTransaction;
        auto work = [&] {
            f.log.push_back("work");
            if (c.fails) throw DbError("duplicate key", 0, "23505");
        };
        if (c.fails)
            EXPECT_THROW(RunUnderPgSavepoint(f, work), DbError);
        else
            RunUnderPgSavepoint(f, work);
        EXPECT_EQ(f.log, c.log) << c.kind << " " << c.inTransaction;
    }
}

TEST(PgSavepointTest, LostConnectionSkipsTheRollbackAndKeepsTheError) {
    FakeConnection f;
    try {
        RunUnderPgSavepoint(f, [&] {
            // The savepoint is already set at this point, but with the connection gone neither the
            // rollback nor the release may be sent, as an error from them would hide this one.
            f.connected = false;
            throw DbError("server closed the connection", 0, "08006", true, true);
        });
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.SqlState(), "08006");
    }
    EXPECT_EQ(f.log, (std::vector<std::string>{"savepoint a"}));
}

TEST(ReconnectTest, RetriesAtMostThreeTimesThenRaisesTheFirstError) {
    int runs = 0, reconnects = 0;
    try {
        RunWithReconnect(
            [&] {
                ++runs;
                // The run number in the text tells the first error from the later ones. The fourth
                // argument marks the connection as lost.
                throw DbError("lost " + std::to_string(runs), 2013, "HY000", true);
            },
            [&] {
                ++reconnects;
                return true;
            });
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "lost 1");
    }
    // One first run plus three retries, each after its own reconnect, gives 4 and 3.
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(reconnects, 3);
}

TEST(ReconnectTest, SucceedsAfterAReconnect) {
    int runs = 0;
    EXPECT_TRUE(RunWithReconnect(
        [&] {
            if (++runs == 1) throw DbError("lost", 2006, "HY000", true);
        },
        [] { return true; }));
    EXPECT_EQ(runs, 2);
}

TEST(ReconnectTest, LostTransactionIsNeverRetried) {
    int runs = 0, reconnects = 0;
    try {
        RunWithReconnect(
            [&] {
                ++runs;
                // The fifth argument says that a transaction went down with the connection. Its
                // earlier statements are gone, so repeating the last one alone would leave half of
                // the work done; the helper raises its own message instead.
                throw DbError("terminating connection", 0, "57P01", true, true);
            },
            [&] {
                ++reconnects;
                return true;
            });
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "connection lost during transaction");
        EXPECT_TRUE(e.ConnectionLost());
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(reconnects, 0);
}

TEST(ReconnectTest, OtherErrorsAndGivingUp) {
    int runs = 0;
    EXPECT_THROW(RunWithReconnect(
                     [&] {
                         ++runs;
                         // The message contains the word connect but the lost flag is not set, so
                         // the decision must rest on the flag and not on the text.
                         throw DbError("syntax error at or near \"connect\"", 0, "42601");
                     },
                     [] { return true; }),
                 DbError);
    EXPECT_EQ(runs, 1);
    // A reconnect that reports false ends the loop with a false result, not with an exception, so
    // callers must check the return value.
    EXPECT_FALSE(RunWithReconnect([] { throw DbError("lost", 2013, "HY000", true); }, [] { return false; }));
}

}  // namespace
