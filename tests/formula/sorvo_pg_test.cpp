// The transaction evaluator's stock valuation, web API calls and mass update on PostgreSQL.
#include "tests/formula/SorvoServerCases.h"

QO_SORVO_SERVER_CASES(SorvoPg, "pg", "postgre")
