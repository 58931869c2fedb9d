// The delete and cancel operation through the service host on the mariadb test server.
#include "tests/servicehost/HostFormDeleteServerCases.h"

namespace {

TEST(ServiceHostFormDeleteMariadb, DeleteAndCancel) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformdeletetest::DeleteAndCancel(s, "mariadb");
}

TEST(ServiceHostFormDeleteMariadb, WorkflowGate) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformdeletetest::WorkflowGate(s, "mariadb");
}

TEST(ServiceHostFormDeleteMariadb, DeleteRowsOfAList) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformdeletetest::DeleteRowsOfAList(s, "mariadb");
}

TEST(ServiceHostFormDeleteMariadb, DeleteRowsPushesEachNotification) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostformdeletetest::DeleteRowsPushesEachNotification(s, "mariadb");
}

}  // namespace
