// The workflow runtime's save step on the mariadb test server.
#include "tests/transactions/WorkflowRunCases.h"

namespace {

using namespace wfruncases;

TEST(WorkflowRunMariaDb, SavesOfTheLifeCycle) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SavesOfTheLifeCycle(s, "mariadb");
}

TEST(WorkflowRunMariaDb, SavesAgain) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SavesAgain(s, "mariadb");
}

TEST(WorkflowRunMariaDb, Variants) {
    QO_REQUIRE_SERVER(s, "mariadb");
    Variants(s, "mariadb");
}

TEST(WorkflowRunMariaDb, OneRuntimeTwoRecords) {
    QO_REQUIRE_SERVER(s, "mariadb");
    OneRuntimeTwoRecords(s, "mariadb");
}

TEST(WorkflowRunMariaDb, ComparisonConditionsChooseTheWorkflow) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ComparisonConditionsChooseTheWorkflow(s, "mariadb");
}

}  // namespace
