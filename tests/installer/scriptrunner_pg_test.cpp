// The script runner and the client-dataset import on PostgreSQL, and a failed DDL statement inside a
// transaction.
#include "tests/installer/ScriptServerCases.h"

QO_SCRIPT_SERVER_CASES(ScriptRunnerPg, "pg", "postgre")

namespace {

class ScriptRunnerPgTransaction : public InstallerTest {};

// A failed DDL statement inside a transaction is rolled back to its savepoint: the statements around it
// stay in the transaction and are committed with it. PostgreSQL only: MariaDB's DDL would commit the
// transaction, so the driver refuses it there (tests/data/MySqlTransactionCases.h).
TEST_F(ScriptRunnerPgTransaction, FailedDdlLeavesTheTransactionUsable) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb db(s, "postgre");
    dbmtest::Session one(db, "postgre", s.password);
    scripttest::ProgramSession program(Context, one.dbm.get());
    WriteWhole(File("tx.sql"),
               "<<\ncreate table tx_one (a integer)\n>>\n<<\ncreate table tx_bad (a no_such_type)\n>>\n"
               "<<\ncreate table tx_two (a integer)\n>>\n<<\ninsert into tx_two (a) values (7)\n>>\n");
    one.dbm->StartTransaction("app1");
    TInstallDbScripts runner(Context);
    runner.ExecuteSQLFile(File("tx.sql"));
    one.dbm->Commit("app1");
    EXPECT_EQ(runner.StatementsRun, 4);
    EXPECT_EQ(runner.StatementsFailed, 1);
    EXPECT_EQ(scripttest::One(db.admin(), "select count(*) from tx_one"), "0");
    EXPECT_EQ(scripttest::One(db.admin(), "select a from tx_two"), "7");
}

}  // namespace
