// The approval workflow operations through the service host on the mariadb test server.
#include "tests/servicehost/HostWorkflowServerCases.h"

namespace {

TEST(ServiceHostWorkflowMariaDb, TwoLevelApproval) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostworkflowtest::TwoLevelApproval(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostWorkflowMariaDb, WorkflowOperations) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostworkflowtest::WorkflowOperations(s, "mariadb");
}

}  // namespace

namespace {

TEST(ServiceHostWorkflowMariaDb, SignatureFlow) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostworkflowtest::SignatureFlow(s, "mariadb");
}

}  // namespace
