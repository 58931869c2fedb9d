// The process engine on the postgre test server: task rows, status rows, the status table and timeline in
// the save's transaction, cancellation and queue messages.
#include "tests/transactions/PegServerCases.h"

namespace {

using namespace pegtest;

TEST(PegPg, TaskRowsPerAssignmentMode) {
    QO_REQUIRE_SERVER(s, "pg");
    TaskRowsPerAssignmentMode(s, "postgre");
}

TEST(PegPg, StatusRowsInTheSaveTransaction) {
    QO_REQUIRE_SERVER(s, "pg");
    StatusRowsInTheSaveTransaction(s, "postgre");
}

TEST(PegPg, CancelWritesOneRowPerOpenTask) {
    QO_REQUIRE_SERVER(s, "pg");
    CancelWritesOneRowPerOpenTask(s, "postgre");
}

TEST(PegPg, QueueMessagesOfNewTasks) {
    QO_REQUIRE_SERVER(s, "pg");
    QueueMessagesOfNewTasks(s, "postgre");
}

}  // namespace
