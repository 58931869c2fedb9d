// The form data object on the postgre test server.
#include "tests/services/FormDataServerCases.h"

namespace {

using namespace formdataservertest;

TEST(FormDataPg, SubmissionReachesTheStore) {
    QO_REQUIRE_SERVER(s, "pg");
    SubmissionReachesTheStore(s, "postgre");
}

TEST(FormDataPg, ClientStructureNeverBinds) {
    QO_REQUIRE_SERVER(s, "pg");
    ClientStructureNeverBinds(s, "postgre");
}

TEST(FormDataPg, FormWithoutStoredDefinition) {
    QO_REQUIRE_SERVER(s, "pg");
    FormWithoutStoredDefinition(s, "postgre");
}

TEST(FormDataPg, AccessFromStoredAndSubmittedValues) {
    QO_REQUIRE_SERVER(s, "pg");
    AccessFromStoredAndSubmittedValues(s, "postgre");
}

TEST(FormDataPg, WorkflowBarWithTwoLevels) {
    QO_REQUIRE_SERVER(s, "pg");
    WorkflowBarWithTwoLevels(s, "postgre");
}

}  // namespace
