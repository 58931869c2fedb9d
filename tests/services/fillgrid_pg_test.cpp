// Fill grids of the form service on the postgre test server.
#include "tests/services/FillGridServerCases.h"

namespace {

using namespace fillgridservertest;

TEST(FillGridPg, ExecuteFillGridDecisionTable) {
    QO_REQUIRE_SERVER(s, "pg");
    ExecuteFillGridDecisionTable(s, "postgre");
}

TEST(FillGridPg, FillGridValuesAreBound) {
    QO_REQUIRE_SERVER(s, "pg");
    FillGridValuesAreBound(s, "postgre");
}

TEST(FillGridPg, FillGridSizeAndXml) {
    QO_REQUIRE_SERVER(s, "pg");
    FillGridSizeAndXml(s, "postgre");
}

}  // namespace
