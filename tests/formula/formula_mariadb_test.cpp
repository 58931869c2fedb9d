// The named-query functions of the formula language on MariaDB.
#include "tests/formula/FormulaServerCases.h"

QO_FORMULA_SERVER_CASES(FormulaMariaDb, "mariadb", "mariadb")
