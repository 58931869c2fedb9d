// The update run and the catalogue's ensure form on a real server.
#include <cstdlib>
#include <string>
#include <vector>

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

// Each test has the same two steps. The macro comes first because it introduces s, which the
// shared case then receives together with the kind name. The cases themselves are plain functions
// of namespace updtest, taken from the included headers, so a change to one of them reaches each
// test file that runs it. A new case needs its own pair of lines here to run against MariaDB.
TEST(UpdateMariaDb, RunStopsAtAFailedStepAndResumes) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RunStopsAtAFailedStepAndResumes(s, "mariadb");
}

// The test may bear the same name as the function it calls: GoogleTest builds a class name from
// the suite and test names plus a suffix, so inside the body the plain name still finds the
// updtest function.
TEST(UpdateMariaDb, AFailedAddOfSeveralColumnsAddsNone) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AFailedAddOfSeveralColumnsAddsNone(s, "mariadb");
}

TEST(UpdateMariaDb, ASecondRunIsRefused) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ASecondRunIsRefused(s, "mariadb");
}

TEST(UpdateMariaDb, ARerunChangesNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ARerunChangesNothing(s, "mariadb");
}

TEST(UpdateMariaDb, EnsureMakesWhatIsMissing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    EnsureMakesWhatIsMissing(s, "mariadb");
}

TEST(UpdateMariaDb, UpgradeStoresOnlyChangedDefinitions) {
    QO_REQUIRE_SERVER(s, "mariadb");
    UpgradeStoresOnlyChangedDefinitions(s, "mariadb");
}

TEST(UpdateMariaDb, RebuildMakesTheRelations) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RebuildMakesTheRelations(s, "mariadb");
}

TEST(UpdateMariaDb, StorageConversionRoundTrip) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StorageConversionRoundTrip(s, "mariadb");
}

TEST(UpdateMariaDb, RunWithTheBuiltSteps) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RunWithTheBuiltSteps(s, "mariadb");
}

TEST(UpdateMariaDb, AddMissingColumnsAddsWhatIsMissing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AddMissingColumnsAddsWhatIsMissing(s, "mariadb");
}

TEST(UpdateMariaDb, BaseStepsFromEmpty) {
    QO_REQUIRE_SERVER(s, "mariadb");
    BaseStepsFromEmpty(s, "mariadb");
}

TEST(UpdateMariaDb, WholeRunFromEmpty) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WholeRunFromEmpty(s, "mariadb");
}

TEST(UpdateMariaDb, NewDeploymentFromEmpty) {
    QO_REQUIRE_SERVER(s, "mariadb");
    NewDeploymentFromEmpty(s, "mariadb");
}

TEST(UpdateMariaDb, ImageSteps) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ImageSteps(s, "mariadb");
}

TEST(UpdateMariaDb, PdfFormatSteps) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PdfFormatSteps(s, "mariadb");
}

TEST(UpdateMariaDb, InboxStep) {
    QO_REQUIRE_SERVER(s, "mariadb");
    InboxStep(s, "mariadb");
}

TEST(UpdateMariaDb, StatementForms) {
    QO_REQUIRE_SERVER(s, "mariadb");
    StatementForms(s, "mariadb");
}

TEST(UpdateMariaDb, PublishingUploadType) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PublishingUploadType(s, "mariadb");
}

TEST(UpdateMariaDb, RewriteSteps) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RewriteSteps(s, "mariadb");
}

TEST(UpdateMariaDb, RunFrom7750) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RunFrom7750(s, "mariadb");
}

TEST(UpdateMariaDb, HistoryConversionIsWholeOrNothing) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HistoryConversionIsWholeOrNothing(s, "mariadb");
}

TEST(UpdateMariaDb, FlattenedFormRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FlattenedFormRows(s, "mariadb");
}

TEST(UpdateMariaDb, SeededRunFrom73) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SeededRunFrom73(s, "mariadb");
}

TEST(UpdateMariaDb, ListViewStepRetiresRolesAndConvertsImages) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ListViewStepRetiresRolesAndConvertsImages(s, "mariadb");
}

TEST(UpdateMariaDb, PageOrderOnASchemaOf73) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PageOrderOnASchemaOf73(s, "mariadb");
}

TEST(UpdateMariaDb, PageDetailsTypesAndPdfFlags) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PageDetailsTypesAndPdfFlags(s, "mariadb");
}

TEST(UpdateMariaDb, WorkflowStepRewritesUserLevelGroups) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WorkflowStepRewritesUserLevelGroups(s, "mariadb");
}

TEST(UpdateMariaDb, RunFrom8903) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RunFrom8903(s, "mariadb");
}

TEST(UpdateMariaDb, HistoryDatesWidened) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HistoryDatesWidened(s, "mariadb");
}

TEST(UpdateMariaDb, CustomViewsOnAHandMadeTable) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CustomViewsOnAHandMadeTable(s, "mariadb");
}

TEST(UpdateMariaDb, ColumnListSteps) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ColumnListSteps(s, "mariadb");
}

// The first version of each group of steps and the last one before the program's; with QO_SWEEP_ALL=1 every
// version (bench/schemaupdate_sweep.sh, run by hand).
TEST(UpdateMariaDb, RunStoppedAtEachVersion) {
    // The server is required before the environment is read, so the version list is built only
    // once s exists.
    QO_REQUIRE_SERVER(s, "mariadb");
    // The variable is null when it is not set, so the pointer is tested before a string is made
    // from it. Just the exact text 1 asks for the full list; a value such as true or yes gives the
    // short one.
    const char* all = std::getenv("QO_SWEEP_ALL");
    RunStoppedAtEachVersion(
        s, "mariadb",
        all && std::string(all) == "1"
            ? ListVersions()
            : std::vector<std::string>{"3.2", "7.4.4.8", "7.6.4.3", "7.7.5.0", "8.2.4.0", "8.9.0.3",
                                       "8.9.0.9", "9.0.0.0", "9.5.0.0", "9.6.0.0", "9.7.0.0", "9.8.0.0",
                                       "9.9.0.0", "10.1.0.0"});
}

TEST(UpdateMariaDb, LateStepsOnAProject) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LateStepsOnAProject(s, "mariadb");
}

}  // namespace

// These cases come as a suite of their own, named by the first argument, so a test filter can pick
// them apart from the UpdateMariaDb tests. The two texts are the same for MariaDB; the PostgreSQL
// test file passes two different ones, pg and postgre, to its macro.
QO_INTERRUPTED_STEP_SERVER_CASES(UpdateMariaDbInterruptedStep, "mariadb", "mariadb");
