// The selective binding and the quick renderers of the form service on the mariadb test server.
#include "tests/services/QuickRenderServerCases.h"

namespace {

TEST(QuickRenderMariaDb, SelectiveBindingNames) {
    // The body declares s nowhere else, so this macro has to introduce it and must stay ahead of
    // the call. The shared function is named with its namespace because no using-directive covers
    // it here.
    QO_REQUIRE_SERVER(s, "mariadb");
    quickrenderservertest::SelectiveBindingNames(s, "mariadb");
}

TEST(QuickRenderMariaDb, QuickLoadDataMatchesLoadData) {
    QO_REQUIRE_SERVER(s, "mariadb");
    quickrenderservertest::QuickLoadDataMatchesLoadData(s, "mariadb");
}

TEST(QuickRenderMariaDb, QuickFormLoadMatchesFormLoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    quickrenderservertest::QuickFormLoadMatchesFormLoad(s, "mariadb");
}

TEST(QuickRenderMariaDb, QuickLoadDCMatchesLoadDC) {
    QO_REQUIRE_SERVER(s, "mariadb");
    quickrenderservertest::QuickLoadDCMatchesLoadDC(s, "mariadb");
}

TEST(QuickRenderMariaDb, QuickGridDependentsMatch) {
    QO_REQUIRE_SERVER(s, "mariadb");
    quickrenderservertest::QuickGridDependentsMatch(s, "mariadb");
}

// Like its neighbours, this test requires the server for itself, so it still has its own s when a
// gtest filter runs it alone.
TEST(QuickRenderMariaDb, GridToJSONNewRefreshesRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    quickrenderservertest::GridToJSONNewRefreshesRows(s, "mariadb");
}

}  // namespace
