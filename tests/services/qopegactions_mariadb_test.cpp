// The task-action object on the mariadb test server.
#include "tests/services/QoPEGActionsServerCases.h"
#include "tests/services/QoPEGTaskRowsServerCases.h"

namespace {

using namespace qopegactionstest;
using namespace qopegtaskrowstest;
using namespace qopegpriortest;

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

TEST(QoPEGActionsMariaDb, DefinitionRowsBecomeTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionRowsBecomeTasks(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, TaskRowsReissued) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TaskRowsReissued(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, PriorTasksAndReturnTargets) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PriorTasksAndReturnTargets(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, GroupedParallelTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    GroupedParallelTasks(s, "mariadb");
}

}  // namespace
