// The workflow definitions on a real server.
#include "tests/transactions/WorkflowDefServerCases.h"

namespace {

using namespace wfdeftest;

TEST(WorkflowDefPg, WorkflowRows) {
    // The macro brings in `s`, which the next line uses, so it has to come first. It takes the
    // server's short name "pg", while the shared case takes the database kind "postgre".
    QO_REQUIRE_SERVER(s, "pg");
    WorkflowRows(s, "postgre");
}

TEST(WorkflowDefPg, Attachments) {
    QO_REQUIRE_SERVER(s, "pg");
    Attachments(s, "postgre");
}

TEST(WorkflowDefPg, HistoryTableSchemas) {
    QO_REQUIRE_SERVER(s, "pg");
    HistoryTableSchemas(s, "postgre");
}

TEST(WorkflowDefPg, UserFields) {
    QO_REQUIRE_SERVER(s, "pg");
    UserFields(s, "postgre");
}

TEST(WorkflowDefPg, RolesUsersAndDelegations) {
    QO_REQUIRE_SERVER(s, "pg");
    RolesUsersAndDelegations(s, "postgre");
}

}  // namespace
