// The named-query functions of the formula language on PostgreSQL.
#include "tests/formula/FormulaServerCases.h"

QO_FORMULA_SERVER_CASES(FormulaPg, "pg", "postgre")
