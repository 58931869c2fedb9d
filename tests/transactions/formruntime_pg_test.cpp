// The form runtime's whole-transaction walk, popup grid fills and fill tasks on the postgre test server.
#include "tests/transactions/FormRuntimeServerCases.h"

namespace {

using namespace formruntimetest;

TEST(FormRuntimePg, FirmBoundPopupFill) {
    QO_REQUIRE_SERVER(s, "pg");
    FirmBoundPopupFill(s, "postgre");
}

TEST(FormRuntimePg, PopupAutoFillReplacesRows) {
    QO_REQUIRE_SERVER(s, "pg");
    PopupAutoFillReplacesRows(s, "postgre");
}

TEST(FormRuntimePg, FillTaskFromSql) {
    QO_REQUIRE_SERVER(s, "pg");
    FillTaskFromSql(s, "postgre");
}

TEST(FormRuntimePg, WalkBeforeSave) {
    QO_REQUIRE_SERVER(s, "pg");
    WalkBeforeSave(s, "postgre");
}

TEST(FormRuntimePg, WebSaveAndServiceLoad) {
    QO_REQUIRE_SERVER(s, "pg");
    WebSaveAndServiceLoad(s, "postgre");
}

TEST(FormRuntimePg, WalkChecksSelections) {
    QO_REQUIRE_SERVER(s, "pg");
    WalkChecksSelections(s, "postgre");
}

}  // namespace
