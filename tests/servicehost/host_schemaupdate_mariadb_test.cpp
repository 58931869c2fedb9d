// qo_service update-schema on MariaDB.
#include "tests/servicehost/HostSchemaUpdateServerCases.h"

namespace {

TEST(ServiceHostSchemaUpdateMariaDb, EmptySchemaToProgramVersion) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostupdatetest::EmptySchemaToProgramVersion(s, "mariadb");
}

TEST(ServiceHostSchemaUpdateMariaDb, NewDeploymentsFirstUserLogsIn) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostupdatetest::NewDeploymentsFirstUserLogsIn(s, "mariadb");
}

TEST(ServiceHostSchemaUpdateMariaDb, FailuresEndWithStatusOne) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostupdatetest::FailuresEndWithStatusOne(s, "mariadb");
}

TEST(ServiceHostSchemaUpdateMariaDb, LostConnectionEndsOnOneLine) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostupdatetest::LostConnectionEndsOnOneLine(s, "mariadb");
}

TEST(ServiceHostSchemaUpdateMariaDb, LaggingProjectRefusedUntilUpdated) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hostupdatetest::LaggingProjectRefusedUntilUpdated(s, "mariadb");
}

}  // namespace
