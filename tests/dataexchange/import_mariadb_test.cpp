// The importer on the mariadb test server.
#include "tests/dataexchange/ImportServerCases.h"

namespace {

using namespace importservertest;

// The controller's sqlpost reaches the importer through the factory that main() sets.
const bool registeredForMariaDb = (RegisterSqlPostImporter(), true);

TEST(ImportMariaDb, CsvGroupsUpdatesAndRefusals) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CsvGroupsUpdatesAndRefusals(s, "mariadb");
}

TEST(ImportMariaDb, ValidationPassAsksBeforeImporting) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ValidationPassAsksBeforeImporting(s, "mariadb");
}

TEST(ImportMariaDb, DataExchangeModeFillsTheSourceLines) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DataExchangeModeFillsTheSourceLines(s, "mariadb");
}

TEST(ImportMariaDb, SqlPostFollowsItsSource) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SqlPostFollowsItsSource(s, "mariadb");
}

TEST(ImportMariaDb, SqlPostBreaksOnErrorOnlyWhenAsked) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SqlPostBreaksOnErrorOnlyWhenAsked(s, "mariadb");
}

TEST(ImportMariaDb, ScheduledRunAppendsToTheAutoLog) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ScheduledRunAppendsToTheAutoLog(s, "mariadb");
}

TEST(ImportMariaDb, IviewRowsThroughTheCallbacks) {
    QO_REQUIRE_SERVER(s, "mariadb");
    IviewRowsThroughTheCallbacks(s, "mariadb");
}

TEST(ImportMariaDb, XmlImportWithAMapFile) {
    QO_REQUIRE_SERVER(s, "mariadb");
    XmlImportWithAMapFile(s, "mariadb");
}

TEST(ImportMariaDb, CsvToTableFromItsStartLine) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CsvToTableFromItsStartLine(s, "mariadb");
}

TEST(ImportMariaDb, FileImportTakesTheMapFromTheHeader) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FileImportTakesTheMapFromTheHeader(s, "mariadb");
}

TEST(ImportMariaDb, FileImportReadsTheFirstListedSheet) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FileImportReadsTheFirstListedSheet(s, "mariadb");
}

TEST(ImportMariaDb, ExportedRecordsImportBack) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ExportedRecordsImportBack(s, "mariadb");
}

TEST(ImportMariaDb, SheetGroupsByTheCaptionColumn) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SheetGroupsByTheCaptionColumn(s, "mariadb");
}

TEST(ImportMariaDb, RowPostFromHostVariables) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RowPostFromHostVariables(s, "mariadb");
}

}  // namespace
