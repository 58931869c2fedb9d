// The provider on a real server.
#include "tests/provider/ProviderCopiesCases.h"

namespace {

using namespace provtest;

// Test and case can share a name: TEST makes a class named
// ProviderPg_ExecSQLAnswersSchemaAndRows_Test out of the pair, and the call inside finds the case
// through the using directive for provtest.
TEST(ProviderPg, ExecSQLAnswersSchemaAndRows) {
    // Nothing else declares s, so this macro has to bring it into scope and must stay ahead of the
    // call.
    QO_REQUIRE_SERVER(s, "pg");
    // The server settings go by "pg", but the provider's word for this database is "postgre"; the
    // two cannot be swapped.
    ExecSQLAnswersSchemaAndRows(s, "postgre");
}

TEST(ProviderPg, ProbesAnswerTrueAndFalse) {
    QO_REQUIRE_SERVER(s, "pg");
    ProbesAnswerTrueAndFalse(s, "postgre");
}

TEST(ProviderPg, SchemaChangesReachTheCatalog) {
    QO_REQUIRE_SERVER(s, "pg");
    SchemaChangesReachTheCatalog(s, "postgre");
}

TEST(ProviderPg, DefinitionsRoundTrip) {
    QO_REQUIRE_SERVER(s, "pg");
    DefinitionsRoundTrip(s, "postgre");
}

TEST(ProviderPg, KeptDefinitionsReadOnce) {
    QO_REQUIRE_SERVER(s, "pg");
    KeptDefinitionsReadOnce(s, "postgre");
}

TEST(ProviderPg, PagesAndMenus) {
    QO_REQUIRE_SERVER(s, "pg");
    PagesAndMenus(s, "postgre");
}

TEST(ProviderPg, LocksUnderTwoSessions) {
    QO_REQUIRE_SERVER(s, "pg");
    LocksUnderTwoSessions(s, "postgre");
}

TEST(ProviderPg, ProcessDefinitions) {
    QO_REQUIRE_SERVER(s, "pg");
    ProcessDefinitions(s, "postgre");
}

TEST(ProviderPg, RandomMenuEditsKeepTheTree) {
    QO_REQUIRE_SERVER(s, "pg");
    RandomMenuEditsKeepTheTree(s, "postgre");
}

TEST(ProviderPg, MenuEditingCases) {
    QO_REQUIRE_SERVER(s, "pg");
    MenuEditingCases(s, "postgre");
}

TEST(ProviderPg, NestedMenuDocuments) {
    QO_REQUIRE_SERVER(s, "pg");
    NestedMenuDocuments(s, "postgre");
}

TEST(ProviderPg, TwoThousandGrantsComeInChunks) {
    QO_REQUIRE_SERVER(s, "pg");
    TwoThousandGrantsComeInChunks(s, "postgre");
}

TEST(ProviderPg, AccessRightsRoundTrip) {
    QO_REQUIRE_SERVER(s, "pg");
    AccessRightsRoundTrip(s, "postgre");
}

TEST(ProviderPg, MergedAccessOfTwoRoles) {
    QO_REQUIRE_SERVER(s, "pg");
    MergedAccessOfTwoRoles(s, "postgre");
}

TEST(ProviderPg, AccessOfEachRoleReadTogether) {
    QO_REQUIRE_SERVER(s, "pg");
    AccessOfEachRoleReadTogether(s, "postgre");
}

TEST(ProviderPg, DefinitionWithAccessOfQuotedNames) {
    QO_REQUIRE_SERVER(s, "pg");
    DefinitionWithAccessOfQuotedNames(s, "postgre");
}

TEST(ProviderPg, WorkflowFormLists) {
    QO_REQUIRE_SERVER(s, "pg");
    WorkflowFormLists(s, "postgre");
}

// The case starts by expecting no roles and no groups, so the database it opens must not carry
// rows from another test.
TEST(ProviderPg, UsersAndGroups) {
    QO_REQUIRE_SERVER(s, "pg");
    UsersAndGroups(s, "postgre");
}

TEST(ProviderPg, PasswordChanges) {
    QO_REQUIRE_SERVER(s, "pg");
    PasswordChanges(s, "postgre");
}

TEST(ProviderPg, PagedAdministrationLists) {
    QO_REQUIRE_SERVER(s, "pg");
    PagedAdministrationLists(s, "postgre");
}

// The spelling of the kind matters here: AttachmentTables compares it with exactly "postgre" to
// choose bytea. Any other word would lead to blob, which PostgreSQL does not know, and creating
// the tables would fail.
TEST(ProviderPg, AttachmentsAndImages) {
    QO_REQUIRE_SERVER(s, "pg");
    AttachmentsAndImages(s, "postgre");
}

// Relies on the baseline's app properties, which must hold an empty mail section when the case
// begins.
TEST(ProviderPg, MailSettingsRoundTrip) {
    QO_REQUIRE_SERVER(s, "pg");
    MailSettingsRoundTrip(s, "postgre");
}

TEST(ProviderPg, PrintFormsAndTemplates) {
    QO_REQUIRE_SERVER(s, "pg");
    PrintFormsAndTemplates(s, "postgre");
}

TEST(ProviderPg, MessagesBetweenUsers) {
    QO_REQUIRE_SERVER(s, "pg");
    MessagesBetweenUsers(s, "postgre");
}

TEST(ProviderPg, UserProfileWithPicture) {
    QO_REQUIRE_SERVER(s, "pg");
    UserProfileWithPicture(s, "postgre");
}

TEST(ProviderPg, FlatCopiesBetweenSchemas) {
    QO_REQUIRE_SERVER(s, "pg");
    FlatCopiesBetweenSchemas(s, "postgre");
}

TEST(ProviderPg, KeyedAndConditionedCopies) {
    QO_REQUIRE_SERVER(s, "pg");
    KeyedAndConditionedCopies(s, "postgre");
}

TEST(ProviderPg, OneRecordCopyWithLongColumns) {
    QO_REQUIRE_SERVER(s, "pg");
    OneRecordCopyWithLongColumns(s, "postgre");
}

}  // namespace
