// The HTML report of the iview query engine on PostgreSQL, read by headless Chromium.
#include "tests/iviews/IviewHtmlServerCases.h"

QO_IVIEW_HTML_CASES(IviewHtmlPg, "pg", "postgre")
