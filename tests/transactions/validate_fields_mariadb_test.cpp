// The form runtime's field logic on the mariadb test server.
#include "tests/transactions/ValidateFieldServerCases.h"

namespace {

using namespace fieldservertest;

TEST(ValidateFieldsMariaDb, FieldQueriesAndFormulaCallbacks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FieldQueriesAndFormulaCallbacks(s, "mariadb");
}

TEST(ValidateFieldsMariaDb, PickListsAndSelects) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PickListsAndSelects(s, "mariadb");
}

TEST(ValidateFieldsMariaDb, HeaderDuplicatesInTheTable) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HeaderDuplicatesInTheTable(s, "mariadb");
}

TEST(ValidateFieldsMariaDb, DefinitionChecker) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionChecker(s, "mariadb");
}

TEST(ValidateFieldsMariaDb, DefinitionCheckerOnline) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionCheckerOnline(s, "mariadb");
}

}  // namespace
