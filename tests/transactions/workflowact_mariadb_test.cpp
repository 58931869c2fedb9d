// The acting side of the approval workflow on the MariaDB test server.
#include "tests/transactions/WorkflowActServerCases.h"

namespace {

using namespace workflowact;

TEST(WorkflowActMariaDb, StatusTexts) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StatusTexts(s, "mariadb");
}

TEST(WorkflowActMariaDb, PendingTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PendingTasks(s, "mariadb");
}

TEST(WorkflowActMariaDb, Mails) {
    QO_REQUIRE_SERVER(s, "mariadb");
    Mails(s, "mariadb");
}

}  // namespace

namespace {

using namespace workflowact;

TEST(WorkflowActMariaDb, LifeCycle) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LifeCycle(s, "mariadb");
}

TEST(WorkflowActMariaDb, HandOver) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HandOver(s, "mariadb");
}

}  // namespace
