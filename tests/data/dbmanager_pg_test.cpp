#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Strings.h"
#include "tests/data/DbManagerServerCases.h"

namespace {

using namespace dbmtest;

QO_DBMANAGER_SERVER_CASES(DbManagerPg, "pg", "postgre")

TEST(DbManagerPg, DialectFields) {
    QO_REQUIRE_SERVER(s, "pg");
    TestDb db(s, "postgre");
    Session one(db, "postgre", s.password);
    EXPECT_EQ(one.dbm->gf->DbDateString, "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')");
    EXPECT_EQ(one.dbm->gf->nullcds, "select '" + std::string(101, ' ') + "'::varchar(250) as lval");
    EXPECT_EQ(one.dbm->pg_DbName, s.database);
    EXPECT_EQ(one.dbm->pg_SchemaName, db.name());
    // Without a row app the properties are an empty document.
    EXPECT_EQ(one.dbm->gf->AppXML.DocumentElement().NodeName(), "root");
}

// The connect sets the session's search path, and the connection slot's draw right after it does not send
// the same statement again; a path the local properties lengthen is still narrowed for the draw (the slot's
// sequence is looked for where it was before) and lengthened after it.
TEST(DbManagerPg, SearchPathSetOncePerConnect) {
    QO_REQUIRE_SERVER(s, "pg");
    TestDb db(s, "postgre");
    for (const bool lengthened : {false, true}) {
        SCOPED_TRACE(lengthened ? "lengthened by the local properties" : "the registry's path");
        std::vector<std::string> trace;  // first: the session traces while it is destroyed
        Session one(db, "postgre", s.password, false);
        one.dbm->gf->DoDebug->Msg = [&trace](const std::string& t) { trace.push_back(t); };
        if (lengthened) one.dbm->gf->postgre_search_path = "extra";
        one.dbm->ConnectToDatabase("app1");
        const auto sets = std::count_if(trace.begin(), trace.end(), [](const std::string& t) {
            return platform::StartsStr("SET SEARCH_PATH", t);
        });
        EXPECT_EQ(sets, lengthened ? 1 : 0);
        EXPECT_GT(one.dbm->Connection->ConnectNo, 0);
        auto path = one.dbm->Connection->DriverConnection()->QueryDirect("show search_path");
        ASSERT_EQ(path->RowCount(), 1);
        EXPECT_EQ(std::string(path->Value(0, 0)),
                  s.user + ", " + db.name() + (lengthened ? ", extra" : "") + ", public");
        auto slot = db.admin().QueryDirect("select count(*) from connectinfo where connectno = " +
                                           std::to_string(one.dbm->Connection->ConnectNo));
        EXPECT_EQ(std::string(slot->Value(0, 0)), "1");
    }
}

TEST(DbManagerPg, KilledBackendIsReconnectedWithItsSearchPath) {
    QO_REQUIRE_SERVER(s, "pg");
    TestDb db(s, "postgre");
    CreateOrders(db);
    db.admin().ExecuteDirect("insert into orders values (1, 'a')");
    Session one(db, "postgre", s.password);
    TDBManager& dbm = *one.dbm;
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText("select pg_backend_pid() as pid");
    x->open();
    const std::string pid = x->fieldbyname("pid").AsString();
    x->close();
    db.admin().ExecuteDirect("select pg_terminate_backend(" + pid + ")");
    // The table is found unqualified only when the search path came back with the connection.
    x->SetSqlText("select count(*) as n from orders");
    x->open();
    EXPECT_EQ(x->fieldbyname("n").AsInteger(), 1);
    x->close();
    x->SetSqlText("select pg_backend_pid() as pid");
    x->open();
    EXPECT_NE(x->fieldbyname("pid").AsString(), pid);
}

}  // namespace
