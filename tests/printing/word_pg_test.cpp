// The Word print engine on PostgreSQL.
#include "tests/printing/WordServerCases.h"

QO_WORD_SERVER_CASES(WordPrintPg, "pg", "postgre")
