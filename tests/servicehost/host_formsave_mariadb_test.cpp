// The form load and save operations through the service host on the mariadb test server.
#include "tests/servicehost/HostFormSaveServerCases.h"

namespace {

TEST(ServiceHostFormSaveMariaDb, MainRoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::MainRoad(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostFormSaveMariaDb, AnswerForms) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::AnswerForms(s, "mariadb");
}

TEST(ServiceHostFormSaveMariaDb, FailedSavesWriteNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::FailedSavesWriteNothing(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostFormSaveMariaDb, ConcurrentSaves) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::ConcurrentSaves(s, "mariadb");
}

TEST(ServiceHostFormSaveMariaDb, CallsShareOnePooledConnection) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::CallsShareOnePooledConnection(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostFormSaveMariaDb, ProcessHeldRecord) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::ProcessHeldRecord(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostFormSaveMariaDb, LockedRecordLoadsNoData) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::LockedRecordLoadsNoData(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostFormSaveMariaDb, FailingWorkflowMail) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::FailingWorkflowMail(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostFormSaveMariaDb, WorkflowMailWithPrintedAttachment) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformsavetest::WorkflowMailWithPrintedAttachment(s, "mariadb");
}

}  // namespace
