// The process engine's flow on the postgre test server: process start and groups, the process set's command
// rows and sub-tasks, the process state of a loaded record, amendments and many saves through one store.
#include "tests/transactions/PegFlowServerCases.h"

namespace {

using namespace pegflowtest;

TEST(PegFlowPg, ProcessStartAndGroups) {
    QO_REQUIRE_SERVER(s, "pg");
    ProcessStartAndGroups(s, "postgre");
}

TEST(PegFlowPg, StartWritesWholeRows) {
    QO_REQUIRE_SERVER(s, "pg");
    StartWritesWholeRows(s, "postgre");
}

TEST(PegFlowPg, CommandRowsAndSubTasks) {
    QO_REQUIRE_SERVER(s, "pg");
    CommandRowsAndSubTasks(s, "postgre");
}

TEST(PegFlowPg, LoadStateAndCancel) {
    QO_REQUIRE_SERVER(s, "pg");
    LoadStateAndCancel(s, "postgre");
}

TEST(PegFlowPg, LatestActionWithinOneMillisecond) {
    QO_REQUIRE_SERVER(s, "pg");
    LatestActionWithinOneMillisecond(s, "postgre");
}

TEST(PegFlowPg, AmendmentStartsItsProcess) {
    QO_REQUIRE_SERVER(s, "pg");
    AmendmentStartsItsProcess(s, "postgre");
}

TEST(PegFlowPg, ManySavesThroughOneStore) {
    QO_REQUIRE_SERVER(s, "pg");
    ManySavesThroughOneStore(s, "postgre");
}

}  // namespace
