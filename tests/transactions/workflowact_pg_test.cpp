// The acting side of the approval workflow on the PostgreSQL test server.
#include "tests/transactions/WorkflowActServerCases.h"

namespace {

using namespace workflowact;

TEST(WorkflowActPg, StatusTexts) {
    QO_REQUIRE_SERVER(s, "pg");
    StatusTexts(s, "postgre");
}

TEST(WorkflowActPg, PendingTasks) {
    QO_REQUIRE_SERVER(s, "pg");
    PendingTasks(s, "postgre");
}

TEST(WorkflowActPg, Mails) {
    QO_REQUIRE_SERVER(s, "pg");
    Mails(s, "postgre");
}

}  // namespace

namespace {

using namespace workflowact;

TEST(WorkflowActPg, LifeCycle) {
    QO_REQUIRE_SERVER(s, "pg");
    LifeCycle(s, "postgre");
}

TEST(WorkflowActPg, HandOver) {
    QO_REQUIRE_SERVER(s, "pg");
    HandOver(s, "postgre");
}

}  // namespace
