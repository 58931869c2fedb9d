// The fill-grid operations of the form service on the postgre test server.
#include "tests/services/FillGridOperationServerCases.h"

namespace {

TEST(FillGridOperationsPg, GetAndDoFillGridValues) {
    QO_REQUIRE_SERVER(s, "pg");
    fillgridoperationtest::FillGridOperations(s, "postgre");
}

}  // namespace
