// History, attachments, exchange files and memory-load variables through the service host on the postgre
// test server.
#include "tests/servicehost/HostHistoryServerCases.h"

namespace {

TEST(ServiceHostHistoryMariadb, Attachments) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hosthistorytest::Attachments(s, "mariadb");
}

TEST(ServiceHostHistoryMariadb, HistoryOfRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hosthistorytest::HistoryOfRows(s, "mariadb");
}

TEST(ServiceHostHistoryMariadb, ChangesAMinuteApart) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hosthistorytest::ChangesAMinuteApart(s, "mariadb");
}

TEST(ServiceHostHistoryMariadb, HistoryOfTheChangeList) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hosthistorytest::HistoryOfTheChangeList(s, "mariadb");
}

TEST(ServiceHostHistoryMariadb, ExportAndImport) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hosthistorytest::ExportAndImport(s, "mariadb");
}

TEST(ServiceHostHistoryMariadb, MemoryLoadVariables) {
    QO_REQUIRE_SERVER(s, "mariadb");
    hosthistorytest::MemoryLoadVariables(s, "mariadb");
}

}  // namespace
