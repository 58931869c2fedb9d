// Advanced configurations and widgets on MariaDB.
#include "tests/services/WidgetServerCases.h"

namespace {

TEST(WidgetsMariaDb, WidgetBuffers) {
    QO_REQUIRE_SERVER(s, "mariadb");
    widgettest::WidgetBuffers(s, "mariadb");
}

TEST(WidgetsMariaDb, ReportViewsAndConfigs) {
    QO_REQUIRE_SERVER(s, "mariadb");
    widgettest::ReportViewsAndConfigs(s, "mariadb");
}

}  // namespace
