// The form load and save operations through the service host on the postgre test server.
#include "tests/servicehost/HostFormSaveServerCases.h"

namespace {

TEST(ServiceHostFormSavePg, MainRoad) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::MainRoad(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostFormSavePg, AnswerForms) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::AnswerForms(s, "postgre");
}

TEST(ServiceHostFormSavePg, FailedSavesWriteNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::FailedSavesWriteNothing(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostFormSavePg, ConcurrentSaves) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::ConcurrentSaves(s, "postgre");
}

TEST(ServiceHostFormSavePg, CallsShareOnePooledConnection) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::CallsShareOnePooledConnection(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostFormSavePg, ProcessHeldRecord) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::ProcessHeldRecord(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostFormSavePg, LockedRecordLoadsNoData) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::LockedRecordLoadsNoData(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostFormSavePg, FailingWorkflowMail) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::FailingWorkflowMail(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostFormSavePg, WorkflowMailWithPrintedAttachment) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformsavetest::WorkflowMailWithPrintedAttachment(s, "postgre");
}

}  // namespace
