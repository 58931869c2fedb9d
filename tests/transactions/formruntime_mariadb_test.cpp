// The form runtime's whole-transaction walk, popup grid fills and fill tasks on the mariadb test server.
#include "tests/transactions/FormRuntimeServerCases.h"

namespace {

using namespace formruntimetest;

// The require line comes first because it supplies s, which the body declares nowhere else. The
// call then resolves through the using directive to the shared case; the class that TEST generates
// has a longer name prefixed with the suite, so the two do not clash.
TEST(FormRuntimeMariaDb, FirmBoundPopupFill) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FirmBoundPopupFill(s, "mariadb");
}

TEST(FormRuntimeMariaDb, PopupAutoFillReplacesRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PopupAutoFillReplacesRows(s, "mariadb");
}

TEST(FormRuntimeMariaDb, FillTaskFromSql) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FillTaskFromSql(s, "mariadb");
}

TEST(FormRuntimeMariaDb, WalkBeforeSave) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WalkBeforeSave(s, "mariadb");
}

TEST(FormRuntimeMariaDb, WebSaveAndServiceLoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WebSaveAndServiceLoad(s, "mariadb");
}

TEST(FormRuntimeMariaDb, WalkChecksSelections) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WalkChecksSelections(s, "mariadb");
}

}  // namespace
