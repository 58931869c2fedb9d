// The acting side of the approval workflow on the MariaDB test server.
#include "tests/transactions/WorkflowActServerCases.h"

namespace {

using namespace workflowact;

TEST(WorkflowActMariadb, StatusTexts) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StatusTexts(s, "mariadb");
}

TEST(WorkflowActMariadb, PendingTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PendingTasks(s, "mariadb");
}

TEST(WorkflowActMariadb, Mails) {
    QO_REQUIRE_SERVER(s, "mariadb");
    Mails(s, "mariadb");
}

}  // namespace

namespace {

using namespace workflowact;

TEST(WorkflowActMariadb, LifeCycle) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LifeCycle(s, "mariadb");
}

TEST(WorkflowActMariadb, HandOver) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HandOver(s, "mariadb");
}

}  // namespace
