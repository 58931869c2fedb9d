// The writers and query preparation of field choices and pick lists on the mariadb test server.
#include "tests/services/ChoiceServerCases.h"

namespace {

TEST(ChoicesMariaDb, Writers) {
    QO_REQUIRE_SERVER(s, "mariadb");
    choiceservertest::Writers(s, "mariadb");
}

TEST(ChoicesMariaDb, MacrosAndFilters) {
    QO_REQUIRE_SERVER(s, "mariadb");
    choiceservertest::MacrosAndFilters(s, "mariadb");
}

TEST(ChoicesMariaDb, PickListJson) {
    QO_REQUIRE_SERVER(s, "mariadb");
    choiceservertest::PickListJson(s, "mariadb");
}

}  // namespace
