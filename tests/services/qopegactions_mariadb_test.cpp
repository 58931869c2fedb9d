// The task-action object on the mariadb test server.
#include "tests/services/QoPEGActionsServerCases.h"

namespace {

using namespace qopegactionstest;

TEST(QoPEGActionsMariaDb, TaskFormSaved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TaskFormSaved(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, RefusedValidationChangesNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RefusedValidationChangesNothing(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, RecordAndTaskLookups) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RecordAndTaskLookups(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, EventRowsOfOneAction) {
    QO_REQUIRE_SERVER(s, "mariadb");
    EventRowsOfOneAction(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, NotificationsPushedOnce) {
    QO_REQUIRE_SERVER(s, "mariadb");
    NotificationsPushedOnce(s, "mariadb");
}

}  // namespace
