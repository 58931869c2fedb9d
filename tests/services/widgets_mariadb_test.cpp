// Advanced configurations and widgets on MariaDB.
#include "tests/services/WidgetServerCases.h"

QO_WIDGET_SERVER_CASES(WidgetsMariaDb, "mariadb", "mariadb")
