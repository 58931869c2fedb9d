// qo_service update-schema on PostgreSQL.
#include "tests/servicehost/HostSchemaUpdateServerCases.h"

namespace {

TEST(ServiceHostSchemaUpdatePg, EmptySchemaToProgramVersion) {
    QO_REQUIRE_SERVER(s, "pg");
    hostupdatetest::EmptySchemaToProgramVersion(s, "postgre");
}

TEST(ServiceHostSchemaUpdatePg, NewDeploymentsFirstUserLogsIn) {
    QO_REQUIRE_SERVER(s, "pg");
    hostupdatetest::NewDeploymentsFirstUserLogsIn(s, "postgre");
}

TEST(ServiceHostSchemaUpdatePg, FailuresEndWithStatusOne) {
    QO_REQUIRE_SERVER(s, "pg");
    hostupdatetest::FailuresEndWithStatusOne(s, "postgre");
}

TEST(ServiceHostSchemaUpdatePg, LostConnectionEndsOnOneLine) {
    QO_REQUIRE_SERVER(s, "pg");
    hostupdatetest::LostConnectionEndsOnOneLine(s, "postgre");
}

TEST(ServiceHostSchemaUpdatePg, LaggingProjectRefusedUntilUpdated) {
    QO_REQUIRE_SERVER(s, "pg");
    hostupdatetest::LaggingProjectRefusedUntilUpdated(s, "postgre");
}

}  // namespace
