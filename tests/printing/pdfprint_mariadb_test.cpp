// PDF print formats on MariaDB.
#include "tests/printing/PdfPrintServerCases.h"

QO_PDF_PRINT_SERVER_CASES(PdfPrintMariaDb, "mariadb", "mariadb")
