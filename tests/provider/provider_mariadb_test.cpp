// The provider on a real server.
#include "tests/provider/ProviderMenuCases.h"

namespace {

using namespace provtest;

TEST(ProviderMariaDb, ExecSQLAnswersSchemaAndRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ExecSQLAnswersSchemaAndRows(s, "mariadb");
}

TEST(ProviderMariaDb, ProbesAnswerTrueAndFalse) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ProbesAnswerTrueAndFalse(s, "mariadb");
}

TEST(ProviderMariaDb, SchemaChangesReachTheCatalog) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SchemaChangesReachTheCatalog(s, "mariadb");
}

TEST(ProviderMariaDb, DefinitionsRoundTrip) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionsRoundTrip(s, "mariadb");
}

TEST(ProviderMariaDb, PagesAndMenus) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PagesAndMenus(s, "mariadb");
}

TEST(ProviderMariaDb, LocksUnderTwoSessions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LocksUnderTwoSessions(s, "mariadb");
}

TEST(ProviderMariaDb, ProcessDefinitions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ProcessDefinitions(s, "mariadb");
}

TEST(ProviderMariaDb, RandomMenuEditsKeepTheTree) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RandomMenuEditsKeepTheTree(s, "mariadb");
}

TEST(ProviderMariaDb, MenuEditingCases) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MenuEditingCases(s, "mariadb");
}

TEST(ProviderMariaDb, NestedMenuDocuments) {
    QO_REQUIRE_SERVER(s, "mariadb");
    NestedMenuDocuments(s, "mariadb");
}

TEST(ProviderMariaDb, TwoThousandGrantsComeInChunks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TwoThousandGrantsComeInChunks(s, "mariadb");
}

}  // namespace
