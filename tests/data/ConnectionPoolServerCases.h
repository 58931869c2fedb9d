#pragma once
// Sessions connected through the connection pool on a real server, written once and registered per server
// (QO_CONNECTION_POOL_SERVER_CASES at the end). A session that leaves a temporary table, session and user
// variables, a changed setting, a prepared statement, a session lock and an open transaction with a failed
// statement behind hands the next session the same server session with none of it, and that session still
// takes its own connection slot. A pooled connection the server ended while idle is replaced before a
// session gets it, and so is one whose reset the server never answered; idle connections close after the
// idle limit. Constant reads are asked once per pooled connection and again on a new one; each session
// draws one connection number. On PostgreSQL the driver's own prepared statements stay for the next session.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/ConnectionPool.h"
#include "tests/data/DbManagerServerCases.h"
#include "tests/support/ServerCase.h"

namespace poolservertest {

using dbmtest::Session;
using dbmtest::TestDb;

// What one server needs for the cases: the statements that leave state behind and those that look for it.
struct PoolServer {
    const char* backendId;           // the server session's id
    std::vector<const char*> leave;  // run by the first session, in order; the last one fails
    const char* settingsSeen;        // the session settings the driver relies on, as one text
    const char* userVariable;        // null when the variables left behind are gone
    const char* locksHeld;           // the session's own locks: 0
    const char* preparedLeft;        // a statement that fails when the prepared statement is gone
    const char* takeLock;            // another session takes the lock: 1
    const char* kill;                // another session ends a server session (its id follows)
    const char* stillThere;          // the count of server sessions with the id that follows
};

inline const PoolServer& ServerOf(const std::string& kind) {
    static const PoolServer pg{
        "select pg_backend_pid()",
        {"create temporary table qoleft (a int)", "insert into qoleft values (1)", "set qo.leftover to 'yes'",
         "set datestyle to 'German'", "prepare qoleftp as select 1", "select pg_advisory_lock(4242)", "begin",
         "insert into qoleftrows values (1)", "insert into nosuchtable values (1)"},
        "select current_setting('DateStyle') || '|' || current_setting('client_encoding') || '|' || "
        "current_schema()",
        "select nullif(current_setting('qo.leftover', true), '')",
        "select count(*) from pg_locks where locktype = 'advisory' and pid = pg_backend_pid()",
        "execute qoleftp",
        "select case when pg_try_advisory_lock(4242) then 1 else 0 end",
        "select pg_terminate_backend(",
        "select count(*) from pg_stat_activity where pid = "};
    static const PoolServer maria{
        "select connection_id()",
        {"create temporary table qoleft (a int)", "insert into qoleft values (1)", "set @qoleft = 'yes'",
         "set session sql_mode = ''", "set names latin1", "prepare qoleftp from 'select 1'",
         "select get_lock('qoleft', 0)", "start transaction", "insert into qoleftrows values (1)",
         "insert into nosuchtable values (1)"},
        "select concat(@@session.sql_mode like '%NO_BACKSLASH_ESCAPES%', '|', @@character_set_client, '|', "
        "@@session.tx_isolation)",
        "select @qoleft",
        "select coalesce(is_used_lock('qoleft') = connection_id(), 0)",
        "execute qoleftp",
        "select get_lock('qoleft', 0)",
        "kill connection ",
        "select count(*) from information_schema.processlist where id = "};
    return kind == "postgre" ? pg : maria;
}

inline std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    return r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string("null");
}

// A session of `db` connected through `pool`.
struct PooledSession : Session {
    PooledSession(TestDb& db, const std::string& kind, const std::string& password, TConnectionPool& pool)
        : Session(db, kind, password, false) {
        dbm->Pool = &pool;
        dbm->ConnectToDatabase("app1");
    }
    db::IDbConnection& conn() { return *dbm->Connection->DriverConnection(); }
};

// A fresh connection of the server's own, as a session outside the pool gets it: what the pooled session
// must look like after a reset.
inline std::string FreshSettings(TestDb& db, const std::string& kind, const std::string& password) {
    Session fresh(db, kind, password);
    return One(*fresh.dbm->Connection->DriverConnection(), ServerOf(kind).settingsSeen);
}

inline void SessionStateDoesNotCarryOver(const testsupport::ServerSettings& s, const std::string& kind) {
    const PoolServer& server = ServerOf(kind);
    TestDb db(s, kind);
    db.admin().ExecuteDirect("create table qoleftrows (a int)");
    db.admin().ExecuteDirect("create table qoleft (a int)");  // the temporary table shadows it
    const std::string fresh = FreshSettings(db, kind, s.password);
    TConnectionPool pool(1, 60);
    std::string first, slots;
    {
        PooledSession one(db, kind, s.password, pool);
        first = One(one.conn(), server.backendId);
        slots = std::to_string(one.dbm->Connection->ConnectNo);
        for (size_t i = 0; i + 1 < server.leave.size(); ++i) one.conn().QueryDirect(server.leave[i]);
        EXPECT_EQ(One(one.conn(), server.userVariable), "yes");
        EXPECT_NE(One(one.conn(), server.settingsSeen), fresh);
        EXPECT_THROW(one.conn().QueryDirect(server.leave.back()), db::DbError);
        EXPECT_TRUE(one.conn().InTransaction());
    }
    EXPECT_EQ(pool.OpenConnections(), 1);
    PooledSession two(db, kind, s.password, pool);
    db::IDbConnection& c = two.conn();
    EXPECT_EQ(One(c, server.backendId), first) << "the second session has a server session of its own";
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(One(c, "select count(*) from qoleft"), "0");  // the table, not the temporary one
    EXPECT_EQ(One(c, "select count(*) from qoleftrows"), "0");
    EXPECT_EQ(One(c, server.userVariable), "null");
    EXPECT_EQ(One(c, server.settingsSeen), fresh);
    EXPECT_EQ(One(c, server.locksHeld), "0");
    EXPECT_THROW(c.QueryDirect(server.preparedLeft), db::DbError);
    EXPECT_EQ(One(db.admin(), server.takeLock), "1");
    // The session's search path (PostgreSQL) or database (MariaDB) is its own again: the tables of the
    // test's schema are found, and a value with a backslash and a non-ASCII letter comes back as sent.
    EXPECT_NO_THROW(c.QueryDirect("select count(*) from connectinfo"));
    EXPECT_EQ(One(c, "select 'C:\\temp\\caf\xc3\xa9'"), "C:\\temp\\caf\xc3\xa9");
    // Each session took its own connection slot, and its session counter is that slot.
    EXPECT_NE(std::to_string(two.dbm->Connection->ConnectNo), slots);
    EXPECT_EQ(two.dbm->gf->SesCount, two.dbm->Connection->ConnectNo);
    // A transaction of the second session works as on a fresh connection.
    c.StartTransaction();
    c.ExecuteDirect("insert into qoleftrows values (2)");
    c.Commit();
    EXPECT_EQ(One(db.admin(), "select count(*) from qoleftrows"), "1");
}

// Waits (at most 5 s) until the server no longer lists the server session `id`.
inline void WaitUntilGone(TestDb& db, const PoolServer& server, const std::string& id) {
    for (int i = 0; i < 100 && One(db.admin(), server.stillThere + id) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(One(db.admin(), server.stillThere + id), "0");
}

// Another session ends the server session `id` (as a restart or an idle time-out does), and it is gone.
inline void EndServerSession(TestDb& db, const PoolServer& server, const std::string& kind,
                             const std::string& id) {
    db.admin().QueryDirect(server.kill + id + (kind == "postgre" ? ")" : ""));
    WaitUntilGone(db, server, id);
}

// The rows of table connectinfo for connection slot `number`.
inline std::string SlotRows(db::IDbConnection& c, int32_t number) {
    return One(c, "select count(*) from connectinfo where connectno = " + std::to_string(number));
}

// The server ends the idle pooled connection (as a restart or an idle time-out does), twice: the next
// user is handed a new one each time, whose first statement (run on the connection directly, without the
// datasets' retry on a lost connection) goes through, and the ended one is no longer counted.
inline void AConnectionTheServerEndedIsReplaced(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    const PoolServer& server = ServerOf(kind);
    TestDb db(s, kind);
    TConnectionPool pool(2, 60);
    std::string id;
    db::ConnectParams params;
    {
        PooledSession one(db, kind, s.password, pool);
        id = One(one.conn(), server.backendId);
        params = one.dbm->Connection->ConnectedWith;
    }
    EndServerSession(db, server, kind, id);
    {
        std::unique_ptr<db::IDbConnection> direct = pool.NewConnection("dbx", kind);
        direct->Connect(params);
        const std::string other = One(*direct, server.backendId);
        EXPECT_NE(other, id);
        EXPECT_EQ(pool.OpenConnections(), 1);
        direct.reset();
        EndServerSession(db, server, kind, other);
    }
    PooledSession two(db, kind, s.password, pool);
    EXPECT_GT(two.dbm->Connection->ConnectNo, 0);
    EXPECT_EQ(pool.OpenConnections(), 1);
}

// The server ends the session while a call still holds it (a restart during the call): the reset sent
// when the call gives the connection back gets no answer, so the connection is closed rather than handed
// out, and the next session works on a new one.
inline void AConnectionWhoseResetFailedIsNotReused(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    const PoolServer& server = ServerOf(kind);
    TestDb db(s, kind);
    TConnectionPool pool(1, 60);
    std::string id;
    {
        PooledSession one(db, kind, s.password, pool);
        id = One(one.conn(), server.backendId);
        one.conn().QueryDirect(server.leave.front());  // a temporary table the reset would drop
        EndServerSession(db, server, kind, id);
    }
    PooledSession two(db, kind, s.password, pool);
    EXPECT_NE(One(two.conn(), server.backendId), id);
    EXPECT_EQ(SlotRows(two.conn(), two.dbm->Connection->ConnectNo), "1");
    EXPECT_EQ(pool.OpenConnections(), 1);
}

// A constant read is answered by the connection it was first read on, for every later session that
// holds that connection (a draw of a sequence read so gives the same number again), and asked anew on
// a connection made after the server ended the first: its answer is that connection's own.
inline void ConstantReadsStayWithTheirConnection(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    const PoolServer& server = ServerOf(kind);
    TestDb db(s, kind);
    db.admin().ExecuteDirect("create sequence qoconst");
    const std::string draw = kind == "postgre" ? "select nextval('qoconst')" : "select nextval(qoconst)";
    const std::string ownId =
        kind == "postgre" ? "select pg_backend_pid() as id" : "select connection_id() as id";
    TConnectionPool pool(1, 60);
    std::string id, drawn;
    {
        PooledSession one(db, kind, s.password, pool);
        id = One(one.conn(), server.backendId);
        EXPECT_EQ(std::string(one.conn().QueryConstant(ownId)->Value(0, 0)), id);
        drawn = std::string(one.conn().QueryConstant(draw)->Value(0, 0));
    }
    {
        PooledSession two(db, kind, s.password, pool);
        ASSERT_EQ(One(two.conn(), server.backendId), id);
        EXPECT_EQ(std::string(two.conn().QueryConstant(draw)->Value(0, 0)), drawn);
        EXPECT_EQ(std::string(two.conn().QueryConstant(ownId)->Value(0, 0)), id);
        // The session's own reads of the server's constants agree with a connection of its own.
        Session fresh(db, kind, s.password);
        EXPECT_EQ(two.dbm->gf->lowercase_tablenames, fresh.dbm->gf->lowercase_tablenames);
        if (kind != "postgre") {
            EXPECT_EQ(two.dbm->GetMariadbVersion(), fresh.dbm->GetMariadbVersion());
        }
    }
    EndServerSession(db, server, kind, id);
    PooledSession three(db, kind, s.password, pool);
    const std::string other = One(three.conn(), server.backendId);
    ASSERT_NE(other, id);
    EXPECT_EQ(std::string(three.conn().QueryConstant(ownId)->Value(0, 0)), other);
    EXPECT_NE(std::string(three.conn().QueryConstant(draw)->Value(0, 0)), drawn);
    if (kind != "postgre") {
        Session fresh(db, kind, s.password);
        EXPECT_EQ(three.dbm->GetMariadbVersion(), fresh.dbm->GetMariadbVersion());
        EXPECT_TRUE(three.dbm->MariadbVersionAtLeast(10, 3));
    }
}

// Sessions one after another on one pooled connection each draw exactly one connection number (the
// draw sent ahead with the connect's other statements is the one the session takes, never a second),
// with its slot row, and read the server's time.
inline void EachSessionDrawsOneConnectionNumber(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    TestDb db(s, kind);
    TConnectionPool pool(1, 60);
    std::vector<int32_t> numbers;
    for (int i = 0; i < 3; ++i) {
        PooledSession one(db, kind, s.password, pool);
        numbers.push_back(one.dbm->Connection->ConnectNo);
        EXPECT_GT(one.dbm->ServerDateTime, 0);
        EXPECT_EQ(SlotRows(one.conn(), numbers.back()), "1");
    }
    EXPECT_EQ(numbers[1], numbers[0] + 1);
    EXPECT_EQ(numbers[2], numbers[1] + 1);
    EXPECT_EQ(One(db.admin(), "select count(*) from connectinfo"), "3");
}

// Connections idle for longer than the limit are closed, on the server too.
inline void IdleConnectionsClose(const testsupport::ServerSettings& s, const std::string& kind) {
    const PoolServer& server = ServerOf(kind);
    TestDb db(s, kind);
    TConnectionPool pool(2, 1);
    std::string id;
    {
        PooledSession one(db, kind, s.password, pool);
        id = One(one.conn(), server.backendId);
    }
    EXPECT_EQ(pool.OpenConnections(), 1);
    for (int i = 0; i < 60 && pool.OpenConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pool.OpenConnections(), 0);
    WaitUntilGone(db, server, id);
}

// PostgreSQL: a text the driver prepared (on its second run) in one session is still prepared in the next
// session of the pooled connection, and runs there on the server's statement without being prepared
// again. A statement a session prepares itself goes with the reset, and takes the driver's with it; the
// driver then prepares its text afresh.
inline void DriverStatementsStayPrepared(const testsupport::ServerSettings& s) {
    TestDb db(s, "postgre");
    TConnectionPool pool(1, 60);
    const std::string text = "select count(*) as qokept from connectinfo where connectno = :n";
    // how many server statements hold the text, and how often they ran
    const std::string seen =
        "select count(*) || '/' || coalesce(sum(generic_plans + custom_plans), 0) from "
        "pg_prepared_statements where statement = 'select count(*) as qokept from connectinfo where "
        "connectno = $1'";
    const auto run = [&](db::IDbConnection& c) { c.Query(text, {db::Param::Text("n", "1")}); };
    {
        PooledSession one(db, "postgre", s.password, pool);
        run(one.conn());
        EXPECT_EQ(One(one.conn(), seen), "0/0");
        run(one.conn());
        EXPECT_EQ(One(one.conn(), seen), "1/1");
    }
    {
        PooledSession two(db, "postgre", s.password, pool);
        EXPECT_EQ(One(two.conn(), seen), "1/1");
        run(two.conn());
        EXPECT_EQ(One(two.conn(), seen), "1/2");
        two.conn().QueryDirect("prepare qoown as select 1");
    }
    PooledSession three(db, "postgre", s.password, pool);
    EXPECT_THROW(three.conn().QueryDirect("execute qoown"), db::DbError);
    EXPECT_EQ(One(three.conn(), seen), "0/0");
    run(three.conn());
    run(three.conn());
    EXPECT_EQ(One(three.conn(), seen), "1/1");
}

}  // namespace poolservertest

#define QO_CONNECTION_POOL_SERVER_CASES(Suite, server, kind)                                     \
    QO_SERVER_CASES(Suite, server, kind, poolservertest, SessionStateDoesNotCarryOver,           \
                    AConnectionTheServerEndedIsReplaced, AConnectionWhoseResetFailedIsNotReused, \
                    ConstantReadsStayWithTheirConnection, EachSessionDrawsOneConnectionNumber,   \
                    IdleConnectionsClose)
