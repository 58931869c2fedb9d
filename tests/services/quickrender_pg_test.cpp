// The selective binding and the quick renderers of the form service on the postgre test server.
#include "tests/services/QuickRenderServerCases.h"

namespace {

TEST(QuickRenderPg, SelectiveBindingNames) {
    QO_REQUIRE_SERVER(s, "pg");
    quickrenderservertest::SelectiveBindingNames(s, "postgre");
}

TEST(QuickRenderPg, QuickLoadDataMatchesLoadData) {
    QO_REQUIRE_SERVER(s, "pg");
    quickrenderservertest::QuickLoadDataMatchesLoadData(s, "postgre");
}

TEST(QuickRenderPg, QuickFormLoadMatchesFormLoad) {
    QO_REQUIRE_SERVER(s, "pg");
    quickrenderservertest::QuickFormLoadMatchesFormLoad(s, "postgre");
}

TEST(QuickRenderPg, QuickLoadDCMatchesLoadDC) {
    QO_REQUIRE_SERVER(s, "pg");
    quickrenderservertest::QuickLoadDCMatchesLoadDC(s, "postgre");
}

TEST(QuickRenderPg, QuickGridDependentsMatch) {
    QO_REQUIRE_SERVER(s, "pg");
    quickrenderservertest::QuickGridDependentsMatch(s, "postgre");
}

TEST(QuickRenderPg, GridToJSONNewRefreshesRows) {
    QO_REQUIRE_SERVER(s, "pg");
    quickrenderservertest::GridToJSONNewRefreshesRows(s, "postgre");
}

}  // namespace
