#include "ScriptServerCases.h"

namespace {

class ScriptRunnerMariaDb : public InstallerTest {};

TEST_F(ScriptRunnerMariaDb, FailedStatementIsReportedAndTheNextRuns) {
    QO_REQUIRE_SERVER(s, "mariadb");
    scripttest::FailedStatementIsReportedAndTheNextRuns(s, "mariadb", "mariadb", Output());
    const std::string out = Output();
    EXPECT_NE(out.find("   - Error occurred while executing the query : \r   - Error : "), std::string::npos)
        << out;
    EXPECT_NE(out.find("    - SQL file 04_partial_failure.sql processed with 1 failed statements"), std::string::npos)
        << out;
}

TEST_F(ScriptRunnerMariaDb, CdsImportInsertsThenUpdates) {
    QO_REQUIRE_SERVER(s, "mariadb");
    scripttest::CdsImportInsertsThenUpdates(s, "mariadb");
    EXPECT_NE(Output().find("   - plg_orderstatus.cds Defination table imported Successfully...!"),
              std::string::npos)
        << Output();
}

TEST_F(ScriptRunnerMariaDb, CdsImportWithoutKeyColumnFails) {
    QO_REQUIRE_SERVER(s, "mariadb");
    scripttest::CdsImportWithoutKeyColumnFails(s, "mariadb", Dir().string());
    EXPECT_NE(Output().find("   - Errorwhile inserting into plg_other table "), std::string::npos)
        << Output();
}

}  // namespace
