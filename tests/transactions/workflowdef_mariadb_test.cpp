// The workflow definitions on a real server.
#include "tests/transactions/WorkflowDefServerCases.h"

namespace {

using namespace wfdeftest;

TEST(WorkflowDefMariaDb, WorkflowRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WorkflowRows(s, "mariadb");
}

TEST(WorkflowDefMariaDb, Attachments) {
    QO_REQUIRE_SERVER(s, "mariadb");
    Attachments(s, "mariadb");
}

TEST(WorkflowDefMariaDb, HistoryTableSchemas) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HistoryTableSchemas(s, "mariadb");
}

TEST(WorkflowDefMariaDb, UserFields) {
    QO_REQUIRE_SERVER(s, "mariadb");
    UserFields(s, "mariadb");
}

TEST(WorkflowDefMariaDb, RolesUsersAndDelegations) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RolesUsersAndDelegations(s, "mariadb");
}

}  // namespace
