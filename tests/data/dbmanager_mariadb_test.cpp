/*
 * Runs the shared manager cases against a MariaDB server and adds checks of the dialect texts, the
 * version test and the recovery of a killed connection. Each added test builds a TestDb first and
 * then a Session that logs in to it.
 */
#include <gtest/gtest.h>

#include "tests/data/DbManagerServerCases.h"

namespace {

using namespace dbmtest;

QO_DBMANAGER_SERVER_CASES(DbManagerMariaDb, "mariadb", "mariadb")

TEST(DbManagerMariaDb, DialectFieldsAndVersion) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TestDb db(s, "mariadb");
    Session one(db, "mariadb", s.password);
    EXPECT_EQ(one.dbm->gf->DbDateString, "date_format(':value', '%Y-%m-%d %T')");
    EXPECT_EQ(one.dbm->gf->nullcds, "select '" + std::string(101, ' ') + "' as lval from dual");
    EXPECT_EQ(one.dbm->gf->dbase, "mariadb");
    // The dialect name stays "mariadb" in gf, while the connection record carries "mysql", so code
    // that branches on DbType sees one kind for both.
    EXPECT_EQ(one.dbm->Connection->DbType, "mysql");
    EXPECT_TRUE(one.dbm->MariadbVersionAtLeast(10, 3));
    EXPECT_FALSE(one.dbm->MariadbVersionAtLeast(10, 99));
    EXPECT_GE(one.dbm->GetMariadbVersion(), 10.0);
}

TEST(DbManagerMariaDb, KilledConnectionIsReconnected) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TestDb db(s, "mariadb");
    CreateOrders(db);
    db.admin().ExecuteDirect("insert into orders values (1, 'a')");
    Session one(db, "mariadb", s.password);
    TDBManager& dbm = *one.dbm;
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText("select connection_id() as pid");
    x->open();
    const std::string pid = x->fieldbyname("pid").AsString();
    x->close();
    // The id was read through the session itself, so the admin connection kills exactly the one
    // that x will use next.
    db.admin().ExecuteDirect("kill " + pid);
    x->SetSqlText("select count(*) as n from orders");
    x->open();
    EXPECT_EQ(x->fieldbyname("n").AsInteger(), 1);
    x->close();
    // The reopened connection keeps backslashes literal.
    x->SetSqlText("select 'a\\b' as v");
    x->open();
    // By default MariaDB reads \b in a string as a backspace; getting the backslash back shows
    // that the session settings were applied again.
    EXPECT_EQ(x->fieldbyname("v").AsString(), "a\\b");
}

}  // namespace
