// The fill-grid operations of the form service on the mariadb test server.
#include "tests/services/FillGridOperationServerCases.h"

namespace {

TEST(FillGridOperationsMariaDb, GetAndDoFillGridValues) {
    QO_REQUIRE_SERVER(s, "mariadb");
    fillgridoperationtest::FillGridOperations(s, "mariadb");
}

}  // namespace
