// Service calls on MariaDB.
#include "tests/services/SessionServerCases.h"

namespace {

using namespace sessiontest;

TEST(SessionMariaDb, KeysPassAndFail) {
    QO_REQUIRE_SERVER(s, "mariadb");
    KeysPassAndFail(s, "mariadb");
}

TEST(SessionMariaDb, QodefToggleAndSso) {
    QO_REQUIRE_SERVER(s, "mariadb");
    QodefToggleAndSso(s, "mariadb");
}

TEST(SessionMariaDb, LogRowsDumpAndRefusedLog) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LogRowsDumpAndRefusedLog(s, "mariadb");
}

TEST(SessionMariaDb, ApiRowsAndNoSecrets) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ApiRowsAndNoSecrets(s, "mariadb");
}

TEST(SessionMariaDb, RequestsReachNoPathOrConnection) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RequestsReachNoPathOrConnection(s, "mariadb");
}

TEST(SessionMariaDb, ConcurrentCallsKeepTheirRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ConcurrentCallsKeepTheirRows(s, "mariadb");
}

TEST(SessionMariaDb, VerifySessionAndPerfRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    VerifySessionAndPerfRows(s, "mariadb");
}

}  // namespace
