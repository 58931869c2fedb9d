// The provider on a real server.
#include "tests/provider/ProviderCopiesCases.h"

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

TEST(ProviderMariaDb, KeptDefinitionsReadOnce) {
    QO_REQUIRE_SERVER(s, "mariadb");
    KeptDefinitionsReadOnce(s, "mariadb");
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

TEST(ProviderMariaDb, AccessRightsRoundTrip) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AccessRightsRoundTrip(s, "mariadb");
}

TEST(ProviderMariaDb, MergedAccessOfTwoRoles) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MergedAccessOfTwoRoles(s, "mariadb");
}

TEST(ProviderMariaDb, AccessOfEachRoleReadTogether) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AccessOfEachRoleReadTogether(s, "mariadb");
}

TEST(ProviderMariaDb, DefinitionWithAccessOfQuotedNames) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DefinitionWithAccessOfQuotedNames(s, "mariadb");
}

TEST(ProviderMariaDb, WorkflowFormLists) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WorkflowFormLists(s, "mariadb");
}

TEST(ProviderMariaDb, UsersAndGroups) {
    QO_REQUIRE_SERVER(s, "mariadb");
    UsersAndGroups(s, "mariadb");
}

TEST(ProviderMariaDb, PasswordChanges) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PasswordChanges(s, "mariadb");
}

TEST(ProviderMariaDb, PagedAdministrationLists) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PagedAdministrationLists(s, "mariadb");
}

TEST(ProviderMariaDb, AttachmentsAndImages) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AttachmentsAndImages(s, "mariadb");
}

TEST(ProviderMariaDb, MailSettingsRoundTrip) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MailSettingsRoundTrip(s, "mariadb");
}

TEST(ProviderMariaDb, PrintFormsAndTemplates) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PrintFormsAndTemplates(s, "mariadb");
}

TEST(ProviderMariaDb, MessagesBetweenUsers) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MessagesBetweenUsers(s, "mariadb");
}

TEST(ProviderMariaDb, UserProfileWithPicture) {
    QO_REQUIRE_SERVER(s, "mariadb");
    UserProfileWithPicture(s, "mariadb");
}

TEST(ProviderMariaDb, FlatCopiesBetweenSchemas) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FlatCopiesBetweenSchemas(s, "mariadb");
}

TEST(ProviderMariaDb, KeyedAndConditionedCopies) {
    QO_REQUIRE_SERVER(s, "mariadb");
    KeyedAndConditionedCopies(s, "mariadb");
}

TEST(ProviderMariaDb, OneRecordCopyWithLongColumns) {
    QO_REQUIRE_SERVER(s, "mariadb");
    OneRecordCopyWithLongColumns(s, "mariadb");
}

}  // namespace
