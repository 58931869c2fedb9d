// The transaction controller's save on the mariadb test server.
#include "tests/transactions/DbCallServerCases.h"

namespace {

using namespace dbcallservertest;

TEST(DbCallMariaDb, NewTransactionSaved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    NewTransactionSaved(s, "mariadb");
}

TEST(DbCallMariaDb, LostTransactionRefused) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LostTransactionRefused(s, "mariadb");
}

TEST(DbCallMariaDb, LoadEditDeleteCancel) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LoadEditDeleteCancel(s, "mariadb");
}

TEST(DbCallMariaDb, PostXMLCommitsValidRecords) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PostXMLCommitsValidRecords(s, "mariadb");
}

TEST(DbCallMariaDb, MapsPostedAndReversed) {
    QO_REQUIRE_SERVER(s, "mariadb");
    MapsPostedAndReversed(s, "mariadb");
}

TEST(DbCallMariaDb, EventScriptsAndLockRow) {
    QO_REQUIRE_SERVER(s, "mariadb");
    EventScriptsAndLockRow(s, "mariadb");
}

TEST(DbCallMariaDb, CancelDataStatusAndReversal) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CancelDataStatusAndReversal(s, "mariadb");
}

TEST(DbCallMariaDb, TreeNodesSavedAndDeleted) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TreeNodesSavedAndDeleted(s, "mariadb");
}

TEST(DbCallMariaDb, ReSaveMasterDifferencesAndHistory) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ReSaveMasterDifferencesAndHistory(s, "mariadb");
}

TEST(DbCallMariaDb, AmendmentKeptAndAccepted) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AmendmentKeptAndAccepted(s, "mariadb");
}

TEST(DbCallMariaDb, DetailRowsSavedOneByOne) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DetailRowsSavedOneByOne(s, "mariadb");
}

TEST(DbCallMariaDb, FillRefreshNumbersAndImages) {
    QO_REQUIRE_SERVER(s, "mariadb");
    FillRefreshNumbersAndImages(s, "mariadb");
}

TEST(DbCallMariaDb, SubmittedRowsSaved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SubmittedRowsSaved(s, "mariadb");
}

TEST(DbCallMariaDb, CopyFillRowsSaved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    CopyFillRowsSaved(s, "mariadb");
}

TEST(DbCallMariaDb, UnreadableExpressionsFailTheSave) {
    QO_REQUIRE_SERVER(s, "mariadb");
    UnreadableExpressionsFailTheSave(s, "mariadb");
}

}  // namespace
