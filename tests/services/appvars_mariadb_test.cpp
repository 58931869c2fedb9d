// Application variables, groups and roles of a login on MariaDB.
#include "tests/services/AppVarsServerCases.h"

namespace {

using namespace appvarstest;

TEST(AppVarsMariaDb, PropertiesGateAndVersion) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PropertiesGateAndVersion(s, "mariadb");
}

TEST(AppVarsMariaDb, UserGlobalVars) {
    QO_REQUIRE_SERVER(s, "mariadb");
    UserGlobalVars(s, "mariadb");
}

TEST(AppVarsMariaDb, DbVariablesAndConfigParams) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DbVariablesAndConfigParams(s, "mariadb");
}

TEST(AppVarsMariaDb, FormLoadCollectsEveryRow) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FormLoadCollectsEveryRow(s, "mariadb");
}

TEST(AppVarsMariaDb, GroupsAndRoles) {
    QO_REQUIRE_SERVER(s, "mariadb");
    GroupsAndRoles(s, "mariadb");
}

TEST(AppVarsMariaDb, VersionGateAroundTheUpdate) {
    QO_REQUIRE_SERVER(s, "mariadb");
    VersionGateAroundTheUpdate(s, "mariadb");
}

}  // namespace
