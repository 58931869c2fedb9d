// The form and record renderers of the form service on the mariadb test server.
#include "tests/services/RenderServerCases.h"

namespace {

TEST(RenderMariaDb, Renderers) {
    QO_REQUIRE_SERVER(s, "mariadb");
    renderservertest::Renderers(s, "mariadb");
}

TEST(RenderMariaDb, SubGrid) {
    QO_REQUIRE_SERVER(s, "mariadb");
    renderservertest::SubGrid(s, "mariadb");
}

TEST(RenderMariaDb, PopGrid) {
    QO_REQUIRE_SERVER(s, "mariadb");
    renderservertest::PopGrid(s, "mariadb");
}

}  // namespace
