// Advanced configurations and widgets on PostgreSQL.
#include "tests/services/WidgetServerCases.h"

namespace {

TEST(WidgetsPg, WidgetBuffers) {
    QO_REQUIRE_SERVER(s, "pg");
    widgettest::WidgetBuffers(s, "postgre");
}

TEST(WidgetsPg, ReportViewsAndConfigs) {
    QO_REQUIRE_SERVER(s, "pg");
    widgettest::ReportViewsAndConfigs(s, "postgre");
}

}  // namespace
