// Service calls on PostgreSQL.
#include "tests/services/SessionServerCases.h"

namespace {

using namespace sessiontest;

TEST(SessionPg, KeysPassAndFail) {
    QO_REQUIRE_SERVER(s, "pg");
    KeysPassAndFail(s, "postgre");
}

TEST(SessionPg, QodefToggleAndSso) {
    QO_REQUIRE_SERVER(s, "pg");
    QodefToggleAndSso(s, "postgre");
}

TEST(SessionPg, LogRowsDumpAndRefusedLog) {
    QO_REQUIRE_SERVER(s, "pg");
    LogRowsDumpAndRefusedLog(s, "postgre");
}

TEST(SessionPg, ApiRowsAndNoSecrets) {
    QO_REQUIRE_SERVER(s, "pg");
    ApiRowsAndNoSecrets(s, "postgre");
}

TEST(SessionPg, RequestsReachNoPathOrConnection) {
    QO_REQUIRE_SERVER(s, "pg");
    RequestsReachNoPathOrConnection(s, "postgre");
}

TEST(SessionPg, ConcurrentCallsKeepTheirRows) {
    QO_REQUIRE_SERVER(s, "pg");
    ConcurrentCallsKeepTheirRows(s, "postgre");
}

TEST(SessionPg, VerifySessionAndPerfRows) {
    QO_REQUIRE_SERVER(s, "pg");
    VerifySessionAndPerfRows(s, "postgre");
}

}  // namespace
