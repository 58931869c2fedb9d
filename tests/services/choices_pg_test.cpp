// The writers and query preparation of field choices and pick lists on the postgre test server.
#include "tests/services/ChoiceServerCases.h"

namespace {

TEST(ChoicesPg, Writers) {
    QO_REQUIRE_SERVER(s, "pg");
    choiceservertest::Writers(s, "postgre");
}

TEST(ChoicesPg, MacrosAndFilters) {
    QO_REQUIRE_SERVER(s, "pg");
    choiceservertest::MacrosAndFilters(s, "postgre");
}

TEST(ChoicesPg, PickListJson) {
    QO_REQUIRE_SERVER(s, "pg");
    choiceservertest::PickListJson(s, "postgre");
}

}  // namespace
