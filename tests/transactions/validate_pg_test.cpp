// The form runtime's popup grid fills and fill tasks on the postgre test server.
#include "tests/transactions/ValidateServerCases.h"

namespace {

using namespace validateservertest;

TEST(ValidatePg, FirmBoundPopupFill) {
    QO_REQUIRE_SERVER(s, "pg");
    FirmBoundPopupFill(s, "postgre");
}

TEST(ValidatePg, PopupAutoFillReplacesRows) {
    QO_REQUIRE_SERVER(s, "pg");
    PopupAutoFillReplacesRows(s, "postgre");
}

TEST(ValidatePg, FillTaskFromSql) {
    QO_REQUIRE_SERVER(s, "pg");
    FillTaskFromSql(s, "postgre");
}

}  // namespace
