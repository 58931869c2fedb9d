// The update run and the catalogue's ensure form on a real server.
#include "tests/schemaupdate/DefinitionServerCases.h"
#include "tests/schemaupdate/InterruptedStepServerCases.h"
#include "tests/schemaupdate/LastStepServerCases.h"
#include "tests/schemaupdate/LateTableServerCases.h"
#include "tests/schemaupdate/LaterStepServerCases.h"
#include "tests/schemaupdate/SeededRunServerCases.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/schemaupdate/WholeRunServerCases.h"

namespace {

using namespace updtest;

TEST(UpdatePg, RunStopsAtAFailedStepAndResumes) {
    QO_REQUIRE_SERVER(s, "pg");
    RunStopsAtAFailedStepAndResumes(s, "postgre");
}

TEST(UpdatePg, AFailedAddOfSeveralColumnsAddsNone) {
    QO_REQUIRE_SERVER(s, "pg");
    AFailedAddOfSeveralColumnsAddsNone(s, "postgre");
}

TEST(UpdatePg, ASecondRunIsRefused) {
    QO_REQUIRE_SERVER(s, "pg");
    ASecondRunIsRefused(s, "postgre");
}

TEST(UpdatePg, ARerunChangesNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    ARerunChangesNothing(s, "postgre");
}

TEST(UpdatePg, EnsureMakesWhatIsMissing) {
    QO_REQUIRE_SERVER(s, "pg");
    EnsureMakesWhatIsMissing(s, "postgre");
}

TEST(UpdatePg, UpgradeStoresOnlyChangedDefinitions) {
    QO_REQUIRE_SERVER(s, "pg");
    UpgradeStoresOnlyChangedDefinitions(s, "postgre");
}

TEST(UpdatePg, RebuildMakesTheRelations) {
    QO_REQUIRE_SERVER(s, "pg");
    RebuildMakesTheRelations(s, "postgre");
}

TEST(UpdatePg, StorageConversionRoundTrip) {
    QO_REQUIRE_SERVER(s, "pg");
    StorageConversionRoundTrip(s, "postgre");
}

TEST(UpdatePg, RunWithTheBuiltSteps) {
    QO_REQUIRE_SERVER(s, "pg");
    RunWithTheBuiltSteps(s, "postgre");
}

TEST(UpdatePg, AddMissingColumnsAddsWhatIsMissing) {
    QO_REQUIRE_SERVER(s, "pg");
    AddMissingColumnsAddsWhatIsMissing(s, "postgre");
}

TEST(UpdatePg, BaseStepsFromEmpty) {
    QO_REQUIRE_SERVER(s, "pg");
    BaseStepsFromEmpty(s, "postgre");
}

TEST(UpdatePg, WholeRunFromEmpty) {
    QO_REQUIRE_SERVER(s, "pg");
    WholeRunFromEmpty(s, "postgre");
}

TEST(UpdatePg, NewDeploymentFromEmpty) {
    QO_REQUIRE_SERVER(s, "pg");
    NewDeploymentFromEmpty(s, "postgre");
}

TEST(UpdatePg, ImageSteps) {
    QO_REQUIRE_SERVER(s, "pg");
    ImageSteps(s, "postgre");
}

TEST(UpdatePg, PdfFormatSteps) {
    QO_REQUIRE_SERVER(s, "pg");
    PdfFormatSteps(s, "postgre");
}

TEST(UpdatePg, InboxStep) {
    QO_REQUIRE_SERVER(s, "pg");
    InboxStep(s, "postgre");
}

TEST(UpdatePg, StatementForms) {
    QO_REQUIRE_SERVER(s, "pg");
    StatementForms(s, "postgre");
}

TEST(UpdatePg, PublishingUploadType) {
    QO_REQUIRE_SERVER(s, "pg");
    PublishingUploadType(s, "postgre");
}

TEST(UpdatePg, RewriteSteps) {
    QO_REQUIRE_SERVER(s, "pg");
    RewriteSteps(s, "postgre");
}

TEST(UpdatePg, RunFrom7750) {
    QO_REQUIRE_SERVER(s, "pg");
    RunFrom7750(s, "postgre");
}

TEST(UpdatePg, HistoryConversionIsWholeOrNothing) {
    QO_REQUIRE_SERVER(s, "pg");
    HistoryConversionIsWholeOrNothing(s, "postgre");
}

TEST(UpdatePg, FlattenedFormRows) {
    QO_REQUIRE_SERVER(s, "pg");
    FlattenedFormRows(s, "postgre");
}

TEST(UpdatePg, SeededRunFrom73) {
    QO_REQUIRE_SERVER(s, "pg");
    SeededRunFrom73(s, "postgre");
}

TEST(UpdatePg, ListViewStepRetiresRolesAndConvertsImages) {
    QO_REQUIRE_SERVER(s, "pg");
    ListViewStepRetiresRolesAndConvertsImages(s, "postgre");
}

TEST(UpdatePg, PageOrderOnASchemaOf73) {
    QO_REQUIRE_SERVER(s, "pg");
    PageOrderOnASchemaOf73(s, "postgre");
}

TEST(UpdatePg, PageDetailsTypesAndPdfFlags) {
    QO_REQUIRE_SERVER(s, "pg");
    PageDetailsTypesAndPdfFlags(s, "postgre");
}

TEST(UpdatePg, WorkflowStepRewritesUserLevelGroups) {
    QO_REQUIRE_SERVER(s, "pg");
    WorkflowStepRewritesUserLevelGroups(s, "postgre");
}

TEST(UpdatePg, RunFrom8903) {
    QO_REQUIRE_SERVER(s, "pg");
    RunFrom8903(s, "postgre");
}

TEST(UpdatePg, HistoryDatesWidened) {
    QO_REQUIRE_SERVER(s, "pg");
    HistoryDatesWidened(s, "postgre");
}

TEST(UpdatePg, CustomViewsOnAHandMadeTable) {
    QO_REQUIRE_SERVER(s, "pg");
    CustomViewsOnAHandMadeTable(s, "postgre");
}

TEST(UpdatePg, ColumnListSteps) {
    QO_REQUIRE_SERVER(s, "pg");
    ColumnListSteps(s, "postgre");
}

TEST(UpdatePg, RunStoppedAtEachVersion) {
    QO_REQUIRE_SERVER(s, "pg");
    RunStoppedAtEachVersion(s, "postgre", ListVersions());
}

TEST(UpdatePg, LateStepsOnAProject) {
    QO_REQUIRE_SERVER(s, "pg");
    LateStepsOnAProject(s, "postgre");
}

}  // namespace

QO_INTERRUPTED_STEP_SERVER_CASES(UpdatePgInterruptedStep, "pg", "postgre");
