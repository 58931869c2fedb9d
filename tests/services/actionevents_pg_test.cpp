// The form data object's action events on the postgre test server.
#include "tests/services/ActionEventsServerCases.h"

namespace {

TEST(ActionEventsPg, SaveFromActions) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::SaveFromActions(s, "postgre");
}

TEST(ActionEventsPg, LoadByKeyValues) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::LoadByKeyValues(s, "postgre");
}

TEST(ActionEventsPg, DeleteAndCancelFromActions) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::DeleteAndCancelFromActions(s, "postgre");
}

TEST(ActionEventsPg, PostFromIviewRows) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::PostFromIviewRows(s, "postgre");
}

TEST(ActionEventsPg, GridImportAndFill) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::GridImportAndFill(s, "postgre");
}

TEST(ActionEventsPg, ScriptLoadAndCancel) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::ScriptLoadAndCancel(s, "postgre");
}

TEST(ActionEventsPg, IviewParameters) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::IviewParameters(s, "postgre");
}

TEST(ActionEventsPg, DeleteFromActionReversesMasters) {
    QO_REQUIRE_SERVER(s, "pg");
    actioneventstest::DeleteFromActionReversesMasters(s, "postgre");
}

}  // namespace
