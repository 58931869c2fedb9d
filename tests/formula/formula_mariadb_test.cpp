// The named-query functions of the formula language on MariaDB.
#include "tests/formula/FormulaServerCases.h"

namespace {

using namespace formulatest;

#define FORMULA_CASE(Name)               \
    TEST(FormulaMariaDb, Name) {         \
        QO_REQUIRE_SERVER(s, "mariadb"); \
        Name(s, "mariadb");              \
    }

FORMULA_CASE(KeptSelectIsReadAndSearched)
FORMULA_CASE(StatementsThatReturnNoRowsAreFreed)
FORMULA_CASE(RemoteLoginRunsEveryStatementByOpening)
FORMULA_CASE(CallStatements)
FORMULA_CASE(ParametersAndBracesTakeVariables)
FORMULA_CASE(DelimitedColumns)

#undef FORMULA_CASE

}  // namespace
