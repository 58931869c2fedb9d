// Fill grids of the form service on the mariadb test server.
#include "tests/services/FillGridServerCases.h"

namespace {

using namespace fillgridservertest;

TEST(FillGridMariaDb, ExecuteFillGridDecisionTable) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ExecuteFillGridDecisionTable(s, "mariadb");
}

TEST(FillGridMariaDb, FillGridValuesAreBound) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FillGridValuesAreBound(s, "mariadb");
}

TEST(FillGridMariaDb, FillGridSizeAndXml) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FillGridSizeAndXml(s, "mariadb");
}

}  // namespace
