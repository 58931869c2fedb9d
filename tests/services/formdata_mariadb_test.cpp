// The form data object on the mariadb test server.
#include "tests/services/FormDataServerCases.h"

namespace {

using namespace formdataservertest;

TEST(FormDataMariaDb, SubmissionReachesTheStore) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SubmissionReachesTheStore(s, "mariadb");
}

TEST(FormDataMariaDb, ClientStructureNeverBinds) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ClientStructureNeverBinds(s, "mariadb");
}

TEST(FormDataMariaDb, FormWithoutStoredDefinition) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FormWithoutStoredDefinition(s, "mariadb");
}

TEST(FormDataMariaDb, AccessFromStoredAndSubmittedValues) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AccessFromStoredAndSubmittedValues(s, "mariadb");
}

TEST(FormDataMariaDb, WorkflowBarWithTwoLevels) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WorkflowBarWithTwoLevels(s, "mariadb");
}

}  // namespace
