// The process engine's flow on the mariadb test server: process start and groups, the process set's command
// rows and sub-tasks, the process state of a loaded record, amendments and many saves through one store.
#include "tests/transactions/PegFlowServerCases.h"

namespace {

using namespace pegflowtest;

TEST(PegFlowMariaDb, ProcessStartAndGroups) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ProcessStartAndGroups(s, "mariadb");
}

TEST(PegFlowMariaDb, StartWritesWholeRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StartWritesWholeRows(s, "mariadb");
}

TEST(PegFlowMariaDb, CommandRowsAndSubTasks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CommandRowsAndSubTasks(s, "mariadb");
}

TEST(PegFlowMariaDb, LoadStateAndCancel) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LoadStateAndCancel(s, "mariadb");
}

TEST(PegFlowMariaDb, LatestActionWithinOneMillisecond) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LatestActionWithinOneMillisecond(s, "mariadb");
}

TEST(PegFlowMariaDb, AmendmentStartsItsProcess) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AmendmentStartsItsProcess(s, "mariadb");
}

TEST(PegFlowMariaDb, ManySavesThroughOneStore) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ManySavesThroughOneStore(s, "mariadb");
}

}  // namespace
