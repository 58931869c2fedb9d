// The definition models on the mariadb test server.
#include "tests/models/ModelServerCases.h"

namespace {

using namespace modelservertest;

TEST(ModelsMariaDb, StoredFormLoadsByNameAndCaption) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StoredFormLoadsByNameAndCaption(s, "mariadb");
}

TEST(ModelsMariaDb, SelectListCacheOutsideAndInsideAService) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SelectListCacheOutsideAndInsideAService(s, "mariadb");
}

TEST(ModelsMariaDb, StoredIviewLoadsByName) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StoredIviewLoadsByName(s, "mariadb");
}

}  // namespace
