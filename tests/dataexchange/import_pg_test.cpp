// The importer on the postgre test server.
#include "tests/dataexchange/ImportServerCases.h"

namespace {

using namespace importservertest;

// The controller's sqlpost reaches the importer through the factory that main() sets.
const bool registeredForPg = (RegisterSqlPostImporter(), true);

TEST(ImportPg, CsvGroupsUpdatesAndRefusals) {
    QO_REQUIRE_SERVER(s, "pg");
    CsvGroupsUpdatesAndRefusals(s, "postgre");
}

TEST(ImportPg, ValidationPassAsksBeforeImporting) {
    QO_REQUIRE_SERVER(s, "pg");
    ValidationPassAsksBeforeImporting(s, "postgre");
}

TEST(ImportPg, DataExchangeModeFillsTheSourceLines) {
    QO_REQUIRE_SERVER(s, "pg");
    DataExchangeModeFillsTheSourceLines(s, "postgre");
}

TEST(ImportPg, SqlPostFollowsItsSource) {
    QO_REQUIRE_SERVER(s, "pg");
    SqlPostFollowsItsSource(s, "postgre");
}

TEST(ImportPg, SqlPostBreaksOnErrorOnlyWhenAsked) {
    QO_REQUIRE_SERVER(s, "pg");
    SqlPostBreaksOnErrorOnlyWhenAsked(s, "postgre");
}

TEST(ImportPg, ScheduledRunAppendsToTheAutoLog) {
    QO_REQUIRE_SERVER(s, "pg");
    ScheduledRunAppendsToTheAutoLog(s, "postgre");
}

TEST(ImportPg, IviewRowsThroughTheCallbacks) {
    QO_REQUIRE_SERVER(s, "pg");
    IviewRowsThroughTheCallbacks(s, "postgre");
}

TEST(ImportPg, XmlImportWithAMapFile) {
    QO_REQUIRE_SERVER(s, "pg");
    XmlImportWithAMapFile(s, "postgre");
}

TEST(ImportPg, CsvToTableFromItsStartLine) {
    QO_REQUIRE_SERVER(s, "pg");
    CsvToTableFromItsStartLine(s, "postgre");
}

TEST(ImportPg, FileImportTakesTheMapFromTheHeader) {
    QO_REQUIRE_SERVER(s, "pg");
    FileImportTakesTheMapFromTheHeader(s, "postgre");
}

TEST(ImportPg, FileImportReadsTheFirstListedSheet) {
    QO_REQUIRE_SERVER(s, "pg");
    FileImportReadsTheFirstListedSheet(s, "postgre");
}

TEST(ImportPg, ExportedRecordsImportBack) {
    QO_REQUIRE_SERVER(s, "pg");
    ExportedRecordsImportBack(s, "postgre");
}

TEST(ImportPg, SheetGroupsByTheCaptionColumn) {
    QO_REQUIRE_SERVER(s, "pg");
    SheetGroupsByTheCaptionColumn(s, "postgre");
}

TEST(ImportPg, RowPostFromHostVariables) {
    QO_REQUIRE_SERVER(s, "pg");
    RowPostFromHostVariables(s, "postgre");
}

}  // namespace
