// The list, search and export statements on the mariadb test server.
#include "tests/dataexchange/DataExchangeServerCases.h"

namespace {

using namespace dxservertest;

TEST(DataExchangeMariaDb, ListKeepsRecordsWithoutADetailRow) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ListKeepsRecordsWithoutADetailRow(s, "mariadb");
}

TEST(DataExchangeMariaDb, SearchHonoursTheSearchDefinitionAndPickListModes) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SearchHonoursTheSearchDefinitionAndPickListModes(s, "mariadb");
}

TEST(DataExchangeMariaDb, ConditionsAndVariablesKeepTheirStatementWithQuotes) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ConditionsAndVariablesKeepTheirStatementWithQuotes(s, "mariadb");
}

TEST(DataExchangeMariaDb, ExportWritesFilesAndLogsTheRun) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ExportWritesFilesAndLogsTheRun(s, "mariadb");
}

}  // namespace
