// PDF print formats on PostgreSQL.
#include "tests/printing/PdfPrintServerCases.h"

QO_PDF_PRINT_SERVER_CASES(PdfPrintPg, "pg", "postgre")
