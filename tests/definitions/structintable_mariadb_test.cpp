// The relational copies of form definitions on MariaDB.
#include "tests/definitions/StructInTableServerCases.h"

namespace {

using namespace sttest;

#define STRUCT_CASE(name)                \
    TEST(StructInTableMariaDb, name) {   \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        name(s, "mariadb");              \
    }

STRUCT_CASE(RowsOfAFormModel)
STRUCT_CASE(StructwiseRewritesInOneTransaction)
STRUCT_CASE(SaveAllStructWithOneFailingForm)

}  // namespace
