// The formula functions that run SQL on the session, on MariaDB.
#include "tests/formula/SqlFunctionCases.h"

namespace {

using namespace sqlfntest;

#define SQLFN_CASE(Name)                 \
    TEST(SqlFunctionsMariaDb, Name) {    \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        Name(s, "mariadb");              \
    }

SQLFN_CASE(BulkExecuteRunsTheListedStatements)
SQLFN_CASE(BulkExecuteStopsAtTheFailingStatement)
SQLFN_CASE(SaveSqlResultWritesDelimitedLines)
SQLFN_CASE(ExportSqlLaysOutColumns)
SQLFN_CASE(StoredProcedureOutputsBecomeVariables)
SQLFN_CASE(SetDepsStoresTheDependants)

#undef SQLFN_CASE

}  // namespace
