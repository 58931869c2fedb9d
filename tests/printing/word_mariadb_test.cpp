// The Word print engine on MariaDB.
#include "tests/printing/WordServerCases.h"

QO_WORD_SERVER_CASES(WordPrintMariaDb, "mariadb", "mariadb")
