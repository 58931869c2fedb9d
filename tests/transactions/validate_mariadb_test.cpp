// The form runtime on the mariadb test server.
#include "tests/transactions/ValidateServerCases.h"

namespace {

using namespace validateservertest;

TEST(ValidateMariaDb, FieldQueriesAndFormulaCallbacks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FieldQueriesAndFormulaCallbacks(s, "mariadb");
}

TEST(ValidateMariaDb, PickListsAndSelects) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PickListsAndSelects(s, "mariadb");
}

TEST(ValidateMariaDb, HeaderDuplicatesInTheTable) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HeaderDuplicatesInTheTable(s, "mariadb");
}

TEST(ValidateMariaDb, DefinitionChecker) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionChecker(s, "mariadb");
}

TEST(ValidateMariaDb, DefinitionCheckerOnline) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionCheckerOnline(s, "mariadb");
}

}  // namespace
