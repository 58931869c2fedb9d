// The HTML code table of the iview query engine on PostgreSQL.
#include "tests/iviews/IviewHtmlTableServerCases.h"

QO_IVIEW_HTMLTABLE_CASES(IviewHtmlTablePg, "pg", "postgre")
