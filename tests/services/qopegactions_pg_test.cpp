// The task-action object on the postgre test server.
#include "tests/services/QoPEGActionsServerCases.h"

namespace {

using namespace qopegactionstest;

TEST(QoPEGActionsPg, TaskFormSaved) {
    QO_REQUIRE_SERVER(s, "pg");
    TaskFormSaved(s, "postgre");
}

TEST(QoPEGActionsPg, RefusedValidationChangesNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    RefusedValidationChangesNothing(s, "postgre");
}

TEST(QoPEGActionsPg, RecordAndTaskLookups) {
    QO_REQUIRE_SERVER(s, "pg");
    RecordAndTaskLookups(s, "postgre");
}

TEST(QoPEGActionsPg, EventRowsOfOneAction) {
    QO_REQUIRE_SERVER(s, "pg");
    EventRowsOfOneAction(s, "postgre");
}

TEST(QoPEGActionsPg, NotificationsPushedOnce) {
    QO_REQUIRE_SERVER(s, "pg");
    NotificationsPushedOnce(s, "postgre");
}

}  // namespace
