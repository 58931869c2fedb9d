// The HTML code table of the iview query engine on MariaDB.
#include "tests/iviews/IviewHtmlTableServerCases.h"

QO_IVIEW_HTMLTABLE_CASES(IviewHtmlTableMariaDb, "mariadb", "mariadb")
