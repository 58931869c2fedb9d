// The workflow runtime's save step on the postgre test server.
#include "tests/transactions/WorkflowRunCases.h"

namespace {

using namespace wfruncases;

TEST(WorkflowRunPg, SavesOfTheLifeCycle) {
    QO_REQUIRE_SERVER(s, "pg");
    SavesOfTheLifeCycle(s, "postgre");
}

TEST(WorkflowRunPg, SavesAgain) {
    QO_REQUIRE_SERVER(s, "pg");
    SavesAgain(s, "postgre");
}

TEST(WorkflowRunPg, Variants) {
    QO_REQUIRE_SERVER(s, "pg");
    Variants(s, "postgre");
}

TEST(WorkflowRunPg, OneRuntimeTwoRecords) {
    QO_REQUIRE_SERVER(s, "pg");
    OneRuntimeTwoRecords(s, "postgre");
}

TEST(WorkflowRunPg, ComparisonConditionsChooseTheWorkflow) {
    QO_REQUIRE_SERVER(s, "pg");
    ComparisonConditionsChooseTheWorkflow(s, "postgre");
}

}  // namespace
