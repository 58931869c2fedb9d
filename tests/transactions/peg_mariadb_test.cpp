// The process engine on the mariadb test server: task rows, status rows, the status table and timeline in
// the save's transaction, cancellation and queue messages.
#include "tests/transactions/PegServerCases.h"

namespace {

using namespace pegtest;

TEST(PegMariaDb, TaskRowsPerAssignmentMode) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TaskRowsPerAssignmentMode(s, "mariadb");
}

TEST(PegMariaDb, InitiatorAndRecordIdOfLaterTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    InitiatorAndRecordIdOfLaterTasks(s, "mariadb");
}

TEST(PegMariaDb, StatusRowsInTheSaveTransaction) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StatusRowsInTheSaveTransaction(s, "mariadb");
}

TEST(PegMariaDb, CancelWritesOneRowPerOpenTask) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CancelWritesOneRowPerOpenTask(s, "mariadb");
}

TEST(PegMariaDb, QueueMessagesOfNewTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    QueueMessagesOfNewTasks(s, "mariadb");
}

}  // namespace
