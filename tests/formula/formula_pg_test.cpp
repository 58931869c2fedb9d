// The named-query functions of the formula language on PostgreSQL.
#include "tests/formula/FormulaServerCases.h"

namespace {

using namespace formulatest;

#define FORMULA_CASE(Name)          \
    TEST(FormulaPg, Name) {         \
        QO_REQUIRE_SERVER(s, "pg"); \
        Name(s, "postgre");         \
    }

FORMULA_CASE(KeptSelectIsReadAndSearched)
FORMULA_CASE(StatementsThatReturnNoRowsAreFreed)
FORMULA_CASE(RemoteLoginRunsEveryStatementByOpening)
FORMULA_CASE(CallStatements)
FORMULA_CASE(ParametersAndBracesTakeVariables)
FORMULA_CASE(DelimitedColumns)

#undef FORMULA_CASE

}  // namespace
