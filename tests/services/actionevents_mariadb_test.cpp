// The form data object's action events on the mariadb test server.
#include "tests/services/ActionEventsServerCases.h"

namespace {

TEST(ActionEventsMariadb, SaveFromActions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::SaveFromActions(s, "mariadb");
}

TEST(ActionEventsMariadb, LoadByKeyValues) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::LoadByKeyValues(s, "mariadb");
}

TEST(ActionEventsMariadb, DeleteAndCancelFromActions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::DeleteAndCancelFromActions(s, "mariadb");
}

TEST(ActionEventsMariadb, PostFromIviewRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::PostFromIviewRows(s, "mariadb");
}

TEST(ActionEventsMariadb, GridImportAndFill) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::GridImportAndFill(s, "mariadb");
}

TEST(ActionEventsMariadb, ScriptLoadAndCancel) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::ScriptLoadAndCancel(s, "mariadb");
}

TEST(ActionEventsMariadb, IviewParameters) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::IviewParameters(s, "mariadb");
}

TEST(ActionEventsMariadb, DeleteFromActionReversesMasters) {
    QO_REQUIRE_SERVER(s, "mariadb");
    actioneventstest::DeleteFromActionReversesMasters(s, "mariadb");
}

}  // namespace
