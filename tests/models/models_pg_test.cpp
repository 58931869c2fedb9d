// The definition models on the postgre test server.
#include "tests/models/ModelServerCases.h"

namespace {

using namespace modelservertest;

TEST(ModelsPg, StoredFormLoadsByNameAndCaption) {
    QO_REQUIRE_SERVER(s, "pg");
    StoredFormLoadsByNameAndCaption(s, "postgre");
}

TEST(ModelsPg, SelectListCacheOutsideAndInsideAService) {
    QO_REQUIRE_SERVER(s, "pg");
    SelectListCacheOutsideAndInsideAService(s, "postgre");
}

TEST(ModelsPg, StoredIviewLoadsByName) {
    QO_REQUIRE_SERVER(s, "pg");
    StoredIviewLoadsByName(s, "postgre");
}

}  // namespace
