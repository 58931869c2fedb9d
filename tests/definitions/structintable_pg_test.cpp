// The relational copies of form definitions on PostgreSQL.
#include "tests/definitions/StructInTableServerCases.h"

namespace {

using namespace sttest;

#define STRUCT_CASE(name)           \
    TEST(StructInTablePg, name) {   \
        QO_REQUIRE_SERVER(s, "pg"); \
        name(s, "postgre");         \
    }

STRUCT_CASE(RowsOfAFormModel)
STRUCT_CASE(StructwiseRewritesInOneTransaction)
STRUCT_CASE(SaveAllStructWithOneFailingForm)

}  // namespace
