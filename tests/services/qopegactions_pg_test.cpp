// The task-action object on the postgre test server.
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

TEST(QoPEGActionsPg, TaskFormSaved) {
    QO_REQUIRE_SERVER(s, "pg");
    TaskFormSaved(s, "postgre");
}

TEST(QoPEGActionsPg, TaskFormDeletesAndChangesRows) {
    QO_REQUIRE_SERVER(s, "pg");
    TaskFormDeletesAndChangesRows(s, "postgre");
}

TEST(QoPEGActionsPg, TaskFormDeletesTheListedRecord) {
    QO_REQUIRE_SERVER(s, "pg");
    TaskFormDeletesTheListedRecord(s, "postgre");
}

TEST(QoPEGActionsPg, RefusedValidationChangesNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    RefusedValidationChangesNothing(s, "postgre");
}

TEST(QoPEGActionsPg, CountAndColumnLookups) {
    QO_REQUIRE_SERVER(s, "pg");
    CountAndColumnLookups(s, "postgre");
}

TEST(QoPEGActionsPg, FormulaHooksOfTheTaskForm) {
    QO_REQUIRE_SERVER(s, "pg");
    FormulaHooksOfTheTaskForm(s, "postgre");
}

TEST(QoPEGActionsPg, SaveTransStoresImageFields) {
    QO_REQUIRE_SERVER(s, "pg");
    SaveTransStoresImageFields(s, "postgre");
}

TEST(QoPEGActionsPg, MailOfATaskFormula) {
    QO_REQUIRE_SERVER(s, "pg");
    MailOfATaskFormula(s, "postgre");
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

TEST(QoPEGActionsPg, DefinitionRowsBecomeTasks) {
    QO_REQUIRE_SERVER(s, "pg");
    DefinitionRowsBecomeTasks(s, "postgre");
}

TEST(QoPEGActionsPg, TaskRowsReissued) {
    QO_REQUIRE_SERVER(s, "pg");
    TaskRowsReissued(s, "postgre");
}

TEST(QoPEGActionsPg, PriorTasksAndReturnTargets) {
    QO_REQUIRE_SERVER(s, "pg");
    PriorTasksAndReturnTargets(s, "postgre");
}

TEST(QoPEGActionsPg, GroupedParallelTasks) {
    QO_REQUIRE_SERVER(s, "pg");
    GroupedParallelTasks(s, "postgre");
}

TEST(QoPEGActionsPg, VersionTwoRoad) {
    QO_REQUIRE_SERVER(s, "pg");
    VersionTwoRoad(s, "postgre");
}

TEST(QoPEGActionsPg, ParallelGroupAndWalkEnds) {
    QO_REQUIRE_SERVER(s, "pg");
    ParallelGroupAndWalkEnds(s, "postgre");
}

TEST(QoPEGActionsPg, SubTasksReopenTheirParent) {
    QO_REQUIRE_SERVER(s, "pg");
    SubTasksReopenTheirParent(s, "postgre");
}

TEST(QoPEGActionsPg, VersionTwoTaskRows) {
    QO_REQUIRE_SERVER(s, "pg");
    VersionTwoTaskRows(s, "postgre");
}

TEST(QoPEGActionsPg, VersionOneWalk) {
    QO_REQUIRE_SERVER(s, "pg");
    VersionOneWalk(s, "postgre");
}

TEST(QoPEGActionsPg, CheckThenApprove) {
    QO_REQUIRE_SERVER(s, "pg");
    CheckThenApprove(s, "postgre");
}

TEST(QoPEGActionsPg, RejectEndsTheProcess) {
    QO_REQUIRE_SERVER(s, "pg");
    RejectEndsTheProcess(s, "postgre");
}

TEST(QoPEGActionsPg, RefusedDecisionsWriteNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    RefusedDecisionsWriteNothing(s, "postgre");
}

TEST(QoPEGActionsPg, FailureAfterTheStatusRowUndoesIt) {
    QO_REQUIRE_SERVER(s, "pg");
    FailureAfterTheStatusRowUndoesIt(s, "postgre");
}

TEST(QoPEGActionsPg, SameUserLevelsMoveOn) {
    QO_REQUIRE_SERVER(s, "pg");
    SameUserLevelsMoveOn(s, "postgre");
}

TEST(QoPEGActionsPg, BulkApprovalOfAUsersTasks) {
    QO_REQUIRE_SERVER(s, "pg");
    BulkApprovalOfAUsersTasks(s, "postgre");
}

TEST(QoPEGActionsPg, WithdrawAndSkip) {
    QO_REQUIRE_SERVER(s, "pg");
    WithdrawAndSkip(s, "postgre");
}

TEST(QoPEGActionsPg, SendTransferAndForward) {
    QO_REQUIRE_SERVER(s, "pg");
    SendTransferAndForward(s, "postgre");
}

TEST(QoPEGActionsPg, RefusedMovesWriteNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    RefusedMovesWriteNothing(s, "postgre");
}

TEST(QoPEGActionsPg, ForwardAndReturns) {
    QO_REQUIRE_SERVER(s, "pg");
    ForwardAndReturns(s, "postgre");
}

TEST(QoPEGActionsPg, AmendmentAcceptedAndDiscarded) {
    QO_REQUIRE_SERVER(s, "pg");
    AmendmentAcceptedAndDiscarded(s, "postgre");
}

TEST(QoPEGActionsPg, EscalationThroughTheQueueClock) {
    QO_REQUIRE_SERVER(s, "pg");
    EscalationThroughTheQueueClock(s, "postgre");
}

TEST(QoPEGActionsPg, MakeCheckApproveRoad) {
    QO_REQUIRE_SERVER(s, "pg");
    MakeCheckApproveRoad(s, "postgre");
}

TEST(QoPEGActionsPg, ComparisonConditionsTakeTheirBranch) {
    QO_REQUIRE_SERVER(s, "pg");
    ComparisonConditionsTakeTheirBranch(s, "postgre");
}

}  // namespace
