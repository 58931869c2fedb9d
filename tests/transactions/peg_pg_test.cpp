// The process engine on the postgre test server: task rows, status rows, the status table and timeline in
// the save's transaction, cancellation and queue messages.
#include "tests/transactions/PegServerCases.h"

namespace {

using namespace pegtest;

QO_PEG_SERVER_CASES(PegPg, "pg", "postgre")

// The status table's existence check answers what information_schema.tables shows: a table in any case of
// its name, a view, nothing for a sequence, for a table of another schema or for no table.
TEST(PegPg, StatusTableFoundWhereTheInformationSchemaShowsIt) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb db(s, "postgre");
    db::IDbConnection& a = db.admin();
    const std::string other = db.name() + "_o";
    a.ExecuteDirect(
        "create table qopeg_a (x int); create table \"QOPEG_B\" (x int); create view qopeg_v as "
        "select 1 as x; create sequence qopeg_s; create schema " +
        other + "; create table " + other + ".qopeg_o (x int)");
    const std::pair<const char*, bool> cases[] = {{"qopeg_a", true},  {"qopeg_b", true},
                                                  {"qopeg_v", true},  {"qopeg_s", false},
                                                  {"qopeg_o", false}, {"qopeg_none", false}};
    for (const auto& [name, shown] : cases) {
        const db::Params t{db::Param::Text("t", name)};
        EXPECT_EQ(a.Query("select table_name from information_schema.tables where table_schema = "
                          "current_schema() and lower(table_name) = :t",
                          t)
                          ->RowCount() > 0,
                  shown)
            << name;
        for (int run = 0; run < 3; ++run)  // prepared from the second run on
            EXPECT_EQ(a.Query(qopegsql::TableExistsSQL("postgre"), t)->RowCount(), shown ? 1 : 0) << name;
    }
    a.ExecuteDirect("drop schema " + other + " cascade");
}

}  // namespace
