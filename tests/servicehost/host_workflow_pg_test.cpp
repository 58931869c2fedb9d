// The approval workflow operations through the service host on the postgre test server.
#include "tests/servicehost/HostWorkflowServerCases.h"

namespace {

TEST(ServiceHostWorkflowPg, TwoLevelApproval) {
    QO_REQUIRE_SERVER(s, "pg");
    hostworkflowtest::TwoLevelApproval(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostWorkflowPg, WorkflowOperations) {
    QO_REQUIRE_SERVER(s, "pg");
    hostworkflowtest::WorkflowOperations(s, "postgre");
}

}  // namespace

namespace {

TEST(ServiceHostWorkflowPg, SignatureFlow) {
    QO_REQUIRE_SERVER(s, "pg");
    hostworkflowtest::SignatureFlow(s, "postgre");
}

}  // namespace
