#include "ScriptServerCases.h"

namespace {

class ScriptRunnerPg : public InstallerTest {};

TEST_F(ScriptRunnerPg, FailedStatementIsReportedAndTheNextRuns) {
    QO_REQUIRE_SERVER(s, "pg");
    scripttest::FailedStatementIsReportedAndTheNextRuns(s, "postgre", "postgre", Output());
    const std::string out = Output();
    EXPECT_NE(out.find("   - Error occurred while executing the query : \r   - Error : "), std::string::npos)
        << out;
    EXPECT_NE(out.find("    - SQL file 04_partial_failure.sql processed successfully."), std::string::npos)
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
