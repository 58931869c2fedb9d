// The transaction controller's save on the postgre test server.
#include "tests/transactions/DbCallServerCases.h"

namespace {

using namespace dbcallservertest;

TEST(DbCallPg, NewTransactionSaved) {
    QO_REQUIRE_SERVER(s, "pg");
    NewTransactionSaved(s, "postgre");
}

TEST(DbCallPg, LostTransactionRefused) {
    QO_REQUIRE_SERVER(s, "pg");
    LostTransactionRefused(s, "postgre");
}

TEST(DbCallPg, LoadEditDeleteCancel) {
    QO_REQUIRE_SERVER(s, "pg");
    LoadEditDeleteCancel(s, "postgre");
}

TEST(DbCallPg, PostXMLCommitsValidRecords) {
    QO_REQUIRE_SERVER(s, "pg");
    PostXMLCommitsValidRecords(s, "postgre");
}

TEST(DbCallPg, MapsPostedAndReversed) {
    QO_REQUIRE_SERVER(s, "pg");
    MapsPostedAndReversed(s, "postgre");
}

TEST(DbCallPg, EventScriptsAndLockRow) {
    QO_REQUIRE_SERVER(s, "pg");
    EventScriptsAndLockRow(s, "postgre");
}

TEST(DbCallPg, CancelDataStatusAndReversal) {
    QO_REQUIRE_SERVER(s, "pg");
    CancelDataStatusAndReversal(s, "postgre");
}

TEST(DbCallPg, TreeNodesSavedAndDeleted) {
    QO_REQUIRE_SERVER(s, "pg");
    TreeNodesSavedAndDeleted(s, "postgre");
}

TEST(DbCallPg, ReSaveMasterDifferencesAndHistory) {
    QO_REQUIRE_SERVER(s, "pg");
    ReSaveMasterDifferencesAndHistory(s, "postgre");
}

TEST(DbCallPg, AmendmentKeptAndAccepted) {
    QO_REQUIRE_SERVER(s, "pg");
    AmendmentKeptAndAccepted(s, "postgre");
}

TEST(DbCallPg, DetailRowsSavedOneByOne) {
    QO_REQUIRE_SERVER(s, "pg");
    DetailRowsSavedOneByOne(s, "postgre");
}

TEST(DbCallPg, FillRefreshNumbersAndImages) {
    QO_REQUIRE_SERVER(s, "pg");
    FillRefreshNumbersAndImages(s, "postgre");
}

TEST(DbCallPg, SubmittedRowsSaved) {
    QO_REQUIRE_SERVER(s, "pg");
    SubmittedRowsSaved(s, "postgre");
}

TEST(DbCallPg, CopyFillRowsSaved) {
    QO_REQUIRE_SERVER(s, "pg");
    CopyFillRowsSaved(s, "postgre");
}

TEST(DbCallPg, UnreadableExpressionsFailTheSave) {
    QO_REQUIRE_SERVER(s, "pg");
    UnreadableExpressionsFailTheSave(s, "postgre");
}

}  // namespace
