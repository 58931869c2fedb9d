// The formula functions that run SQL on the session, on PostgreSQL.
#include "tests/formula/SqlFunctionCases.h"

namespace {

using namespace sqlfntest;

#define SQLFN_CASE(Name)            \
    TEST(SqlFunctionsPg, Name) {    \
        QO_REQUIRE_SERVER(s, "pg"); \
        Name(s, "postgre");         \
    }

SQLFN_CASE(BulkExecuteRunsTheListedStatements)
SQLFN_CASE(BulkExecuteStopsAtTheFailingStatement)
SQLFN_CASE(SaveSqlResultWritesDelimitedLines)
SQLFN_CASE(ExportSqlLaysOutColumns)
SQLFN_CASE(StoredProcedureOutputsBecomeVariables)
SQLFN_CASE(SetDepsStoresTheDependants)

#undef SQLFN_CASE

}  // namespace
