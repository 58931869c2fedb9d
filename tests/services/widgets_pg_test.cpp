// Advanced configurations and widgets on PostgreSQL.
#include "tests/services/WidgetServerCases.h"

QO_WIDGET_SERVER_CASES(WidgetsPg, "pg", "postgre")
