// The relational copies of form definitions on PostgreSQL.
#include "tests/definitions/StructInTableServerCases.h"

QO_STRUCTINTABLE_SERVER_CASES(StructInTablePg, "pg", "postgre")
