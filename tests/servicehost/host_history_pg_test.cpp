// History, attachments, exchange files and memory-load variables through the service host on the postgre
// test server.
#include "tests/servicehost/HostHistoryServerCases.h"

namespace {

// Each case is written out as its own TEST, with no case list macro: a case added to the shared
// header runs on this server only once a TEST here calls it.
TEST(ServiceHostHistoryPg, Attachments) {
    // "pg" picks the test server whose settings become `s`; "postgre" below is the database kind,
    // a separate name, so the two are not interchangeable.
    QO_REQUIRE_SERVER(s, "pg");
    hosthistorytest::Attachments(s, "postgre");
}

TEST(ServiceHostHistoryPg, HistoryOfRows) {
    QO_REQUIRE_SERVER(s, "pg");
    hosthistorytest::HistoryOfRows(s, "postgre");
}

TEST(ServiceHostHistoryPg, ChangesAMinuteApart) {
    QO_REQUIRE_SERVER(s, "pg");
    hosthistorytest::ChangesAMinuteApart(s, "postgre");
}

TEST(ServiceHostHistoryPg, HistoryOfTheChangeList) {
    QO_REQUIRE_SERVER(s, "pg");
    hosthistorytest::HistoryOfTheChangeList(s, "postgre");
}

TEST(ServiceHostHistoryPg, ExportAndImport) {
    QO_REQUIRE_SERVER(s, "pg");
    hosthistorytest::ExportAndImport(s, "postgre");
}

// Takes its own `s` like the tests above; nothing in this file passes from one test to another.
TEST(ServiceHostHistoryPg, MemoryLoadVariables) {
    QO_REQUIRE_SERVER(s, "pg");
    hosthistorytest::MemoryLoadVariables(s, "postgre");
}

}  // namespace
