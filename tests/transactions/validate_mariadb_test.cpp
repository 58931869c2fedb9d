// The form runtime's popup grid fills and fill tasks on the mariadb test server.
#include "tests/transactions/ValidateServerCases.h"

namespace {

using namespace validateservertest;

TEST(ValidateMariaDb, FirmBoundPopupFill) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FirmBoundPopupFill(s, "mariadb");
}

TEST(ValidateMariaDb, PopupAutoFillReplacesRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PopupAutoFillReplacesRows(s, "mariadb");
}

TEST(ValidateMariaDb, FillTaskFromSql) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FillTaskFromSql(s, "mariadb");
}

}  // namespace
