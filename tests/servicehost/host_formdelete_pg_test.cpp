// The delete and cancel operation through the service host on the postgre test server.
#include "tests/servicehost/HostFormDeleteServerCases.h"

namespace {

TEST(ServiceHostFormDeletePg, DeleteAndCancel) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformdeletetest::DeleteAndCancel(s, "postgre");
}

TEST(ServiceHostFormDeletePg, WorkflowGate) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformdeletetest::WorkflowGate(s, "postgre");
}

TEST(ServiceHostFormDeletePg, DeleteRowsOfAList) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformdeletetest::DeleteRowsOfAList(s, "postgre");
}

TEST(ServiceHostFormDeletePg, DeleteRowsPushesEachNotification) {
    QO_REQUIRE_SERVER(s, "pg");
    hostformdeletetest::DeleteRowsPushesEachNotification(s, "postgre");
}

}  // namespace
