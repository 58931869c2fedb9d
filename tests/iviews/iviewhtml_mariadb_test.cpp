// The HTML report of the iview query engine on MariaDB, read by headless Chromium.
#include "tests/iviews/IviewHtmlServerCases.h"

QO_IVIEW_HTML_CASES(IviewHtmlMariaDb, "mariadb", "mariadb")
