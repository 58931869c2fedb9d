// Application variables, groups and roles of a login on PostgreSQL.
#include "tests/services/AppVarsServerCases.h"

namespace {

using namespace appvarstest;

TEST(AppVarsPg, PropertiesGateAndVersion) {
    QO_REQUIRE_SERVER(s, "pg");
    PropertiesGateAndVersion(s, "postgre");
}

TEST(AppVarsPg, UserGlobalVars) {
    QO_REQUIRE_SERVER(s, "pg");
    UserGlobalVars(s, "postgre");
}

TEST(AppVarsPg, DbVariablesAndConfigParams) {
    QO_REQUIRE_SERVER(s, "pg");
    DbVariablesAndConfigParams(s, "postgre");
}

TEST(AppVarsPg, FormLoadCollectsEveryRow) {
    QO_REQUIRE_SERVER(s, "pg");
    FormLoadCollectsEveryRow(s, "postgre");
}

TEST(AppVarsPg, GroupsAndRoles) {
    QO_REQUIRE_SERVER(s, "pg");
    GroupsAndRoles(s, "postgre");
}

TEST(AppVarsPg, VersionGateAroundTheUpdate) {
    QO_REQUIRE_SERVER(s, "pg");
    VersionGateAroundTheUpdate(s, "postgre");
}

}  // namespace
