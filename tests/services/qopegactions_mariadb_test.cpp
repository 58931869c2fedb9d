// The task-action object on the mariadb test server.
#include "tests/services/QoPEGActionsServerCases.h"
#include "tests/services/QoPEGDecisionServerCases.h"
#include "tests/services/QoPEGForwardReturnServerCases.h"
#include "tests/services/QoPEGNextTasksServerCases.h"
#include "tests/services/QoPEGRoadServerCases.h"
#include "tests/services/QoPEGTaskRowsServerCases.h"

namespace {

using namespace qopegactionstest;
using namespace qopegtaskrowstest;
using namespace qopegpriortest;
using namespace qopegnexttest;
using namespace qopegdecisiontest;
using namespace qopegforwardtest;
using namespace qopegamendtest;
using namespace qopegescalationtest;
using namespace qopegroadtest;

TEST(QoPEGActionsMariaDb, TaskFormSaved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TaskFormSaved(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, TaskFormDeletesAndChangesRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TaskFormDeletesAndChangesRows(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, TaskFormDeletesTheListedRecord) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TaskFormDeletesTheListedRecord(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, RefusedValidationChangesNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RefusedValidationChangesNothing(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, CountAndColumnLookups) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CountAndColumnLookups(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, FormulaHooksOfTheTaskForm) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FormulaHooksOfTheTaskForm(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, SaveTransStoresImageFields) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SaveTransStoresImageFields(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, MailOfATaskFormula) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MailOfATaskFormula(s, "mariadb");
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

TEST(QoPEGActionsMariaDb, VersionTwoRoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    VersionTwoRoad(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, ParallelGroupAndWalkEnds) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ParallelGroupAndWalkEnds(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, SubTasksReopenTheirParent) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SubTasksReopenTheirParent(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, VersionTwoTaskRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    VersionTwoTaskRows(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, VersionOneWalk) {
    QO_REQUIRE_SERVER(s, "mariadb");
    VersionOneWalk(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, CheckThenApprove) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CheckThenApprove(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, RejectEndsTheProcess) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RejectEndsTheProcess(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, RefusedDecisionsWriteNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RefusedDecisionsWriteNothing(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, FailureAfterTheStatusRowUndoesIt) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FailureAfterTheStatusRowUndoesIt(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, SameUserLevelsMoveOn) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SameUserLevelsMoveOn(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, BulkApprovalOfAUsersTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    BulkApprovalOfAUsersTasks(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, WithdrawAndSkip) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WithdrawAndSkip(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, SendTransferAndForward) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SendTransferAndForward(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, RefusedMovesWriteNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RefusedMovesWriteNothing(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, ForwardAndReturns) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ForwardAndReturns(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, AmendmentAcceptedAndDiscarded) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AmendmentAcceptedAndDiscarded(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, EscalationThroughTheQueueClock) {
    QO_REQUIRE_SERVER(s, "mariadb");
    EscalationThroughTheQueueClock(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, MakeCheckApproveRoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MakeCheckApproveRoad(s, "mariadb");
}

TEST(QoPEGActionsMariaDb, ComparisonConditionsTakeTheirBranch) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ComparisonConditionsTakeTheirBranch(s, "mariadb");
}

}  // namespace
