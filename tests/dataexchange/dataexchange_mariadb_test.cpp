// The list, search and export statements on the mariadb test server.
#include "tests/dataexchange/DataExchangeServerCases.h"

namespace {

using namespace dxservertest;

TEST(DataExchangeMariadb, ListKeepsRecordsWithoutADetailRow) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ListKeepsRecordsWithoutADetailRow(s, "mariadb");
}

TEST(DataExchangeMariadb, SearchHonoursTheSearchDefinitionAndPickListModes) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SearchHonoursTheSearchDefinitionAndPickListModes(s, "mariadb");
}

TEST(DataExchangeMariadb, ConditionsAndVariablesKeepTheirStatementWithQuotes) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ConditionsAndVariablesKeepTheirStatementWithQuotes(s, "mariadb");
}

TEST(DataExchangeMariadb, ExportWritesFilesAndLogsTheRun) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ExportWritesFilesAndLogsTheRun(s, "mariadb");
}

}  // namespace
