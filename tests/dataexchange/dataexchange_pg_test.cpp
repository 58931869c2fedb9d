// The list, search and export statements on the postgre test server.
#include "tests/dataexchange/DataExchangeServerCases.h"

namespace {

using namespace dxservertest;

TEST(DataExchangePg, ListKeepsRecordsWithoutADetailRow) {
    QO_REQUIRE_SERVER(s, "pg");
    ListKeepsRecordsWithoutADetailRow(s, "postgre");
}

TEST(DataExchangePg, SearchHonoursTheSearchDefinitionAndPickListModes) {
    QO_REQUIRE_SERVER(s, "pg");
    SearchHonoursTheSearchDefinitionAndPickListModes(s, "postgre");
}

TEST(DataExchangePg, ConditionsAndVariablesKeepTheirStatementWithQuotes) {
    QO_REQUIRE_SERVER(s, "pg");
    ConditionsAndVariablesKeepTheirStatementWithQuotes(s, "postgre");
}

TEST(DataExchangePg, ExportWritesFilesAndLogsTheRun) {
    QO_REQUIRE_SERVER(s, "pg");
    ExportWritesFilesAndLogsTheRun(s, "postgre");
}

}  // namespace
