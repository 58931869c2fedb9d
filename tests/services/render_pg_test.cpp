// The form and record renderers of the form service on the postgre test server.
#include "tests/services/RenderServerCases.h"

namespace {

TEST(RenderPg, Renderers) {
    QO_REQUIRE_SERVER(s, "pg");
    renderservertest::Renderers(s, "postgre");
}

TEST(RenderPg, SubGrid) {
    QO_REQUIRE_SERVER(s, "pg");
    renderservertest::SubGrid(s, "postgre");
}

TEST(RenderPg, PopGrid) {
    QO_REQUIRE_SERVER(s, "pg");
    renderservertest::PopGrid(s, "postgre");
}

}  // namespace
