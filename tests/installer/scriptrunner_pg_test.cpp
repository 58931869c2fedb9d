#include "ScriptServerCases.h"

namespace {

class ScriptRunnerPg : public InstallerTest {};

TEST_F(ScriptRunnerPg, FailedStatementIsReportedAndTheNextRuns) {
    QO_REQUIRE_SERVER(s, "pg");
    scripttest::FailedStatementIsReportedAndTheNextRuns(s, "postgre", "postgre", Output());
    const std::string out = Output();
    EXPECT_NE(out.find("   - Error occurred while executing the query : \r   - Error : "), std::string::npos)
        << out;
    EXPECT_NE(out.find("    - SQL file 04_partial_failure.sql processed with 1 failed statements"), std::string::npos)
        << out;
}

TEST_F(ScriptRunnerPg, CdsImportInsertsThenUpdates) {
    QO_REQUIRE_SERVER(s, "pg");
    scripttest::CdsImportInsertsThenUpdates(s, "postgre");
    EXPECT_NE(Output().find("   - plg_orderstatus.cds Defination table imported Successfully...!"),
              std::string::npos)
        << Output();
}

TEST_F(ScriptRunnerPg, CdsImportWithoutKeyColumnFails) {
    QO_REQUIRE_SERVER(s, "pg");
    scripttest::CdsImportWithoutKeyColumnFails(s, "postgre", Dir().string());
    EXPECT_NE(Output().find("   - Errorwhile inserting into plg_other table "), std::string::npos)
        << Output();
}

}  // namespace

namespace {

class ScriptRunnerPgTransaction : public InstallerTest {};

// A failed DDL statement inside a transaction is rolled back to its savepoint: the statements around it
// stay in the transaction and are committed with it.
TEST_F(ScriptRunnerPgTransaction, FailedDdlLeavesTheTransactionUsable) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb db(s, "postgre");
    dbmtest::Session one(db, "postgre", s.password);
    scripttest::ProgramSession program(one.dbm.get());
    WriteWhole(File("tx.sql"),
               "<<\ncreate table tx_one (a integer)\n>>\n<<\ncreate table tx_bad (a no_such_type)\n>>\n"
               "<<\ncreate table tx_two (a integer)\n>>\n<<\ninsert into tx_two (a) values (7)\n>>\n");
    one.dbm->StartTransaction("app1");
    TInstallDbScripts runner;
    runner.ExecuteSQLFile(File("tx.sql"));
    one.dbm->Commit("app1");
    EXPECT_EQ(runner.StatementsRun, 4);
    EXPECT_EQ(runner.StatementsFailed, 1);
    EXPECT_EQ(scripttest::One(db.admin(), "select count(*) from tx_one"), "0");
    EXPECT_EQ(scripttest::One(db.admin(), "select a from tx_two"), "7");
}

}  // namespace
