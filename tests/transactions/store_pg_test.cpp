// The record store on the postgre test server.
#include "tests/transactions/StoreServerCases.h"

namespace {

using namespace storeservertest;

TEST(StorePg, SaveLoadEditRoundTrip) {
    QO_REQUIRE_SERVER(s, "pg");
    SaveLoadEditRoundTrip(s, "postgre");
}

TEST(StorePg, TwoSessionsNumberGapFree) {
    QO_REQUIRE_SERVER(s, "pg");
    TwoSessionsNumberGapFree(s, "postgre");
}

TEST(StorePg, AutoNumberPrefixesAndUniqueness) {
    QO_REQUIRE_SERVER(s, "pg");
    AutoNumberPrefixesAndUniqueness(s, "postgre");
}

TEST(StorePg, AutoNumberPreviewReadsTogether) {
    QO_REQUIRE_SERVER(s, "pg");
    AutoNumberPreviewReadsTogether(s, "postgre");
}

TEST(StorePg, SaveNumberReadsWithTheIds) {
    QO_REQUIRE_SERVER(s, "pg");
    SaveNumberReadsWithTheIds(s, "postgre");
}

TEST(StorePg, DynamicPrefixAndPostSaveNumbers) {
    QO_REQUIRE_SERVER(s, "pg");
    DynamicPrefixAndPostSaveNumbers(s, "postgre");
}

TEST(StorePg, DeleteAndCancel) {
    QO_REQUIRE_SERVER(s, "pg");
    DeleteAndCancel(s, "postgre");
}

TEST(StorePg, HistoryInBothLayouts) {
    QO_REQUIRE_SERVER(s, "pg");
    HistoryInBothLayouts(s, "postgre");
}

TEST(StorePg, PacketsAndOutbound) {
    QO_REQUIRE_SERVER(s, "pg");
    PacketsAndOutbound(s, "postgre");
}

TEST(StorePg, ImagesStoredAndRemoved) {
    QO_REQUIRE_SERVER(s, "pg");
    ImagesStoredAndRemoved(s, "postgre");
}

TEST(StorePg, AmendmentSavedAcceptedAndDiscarded) {
    QO_REQUIRE_SERVER(s, "pg");
    AmendmentSavedAcceptedAndDiscarded(s, "postgre");
}

TEST(StorePg, WebLoad) {
    QO_REQUIRE_SERVER(s, "pg");
    WebLoad(s, "postgre");
}

TEST(StorePg, TreeLinksAddedAndRemoved) {
    QO_REQUIRE_SERVER(s, "pg");
    TreeLinksAddedAndRemoved(s, "postgre");
}

TEST(StorePg, ActivePrefixField) {
    QO_REQUIRE_SERVER(s, "pg");
    ActivePrefixField(s, "postgre");
}

TEST(StorePg, SubFrameRowsKeepTheirParents) {
    QO_REQUIRE_SERVER(s, "pg");
    SubFrameRowsKeepTheirParents(s, "postgre");
}

TEST(StorePg, BindingProbeServesTheFirstSave) {
    QO_REQUIRE_SERVER(s, "pg");
    BindingProbeServesTheFirstSave(s, "postgre");
}

TEST(StorePg, RowsWrittenByANewSave) {
    QO_REQUIRE_SERVER(s, "pg");
    RowsWrittenByANewSave(s, "postgre");
}

TEST(StorePg, RowRefusedOnceAmongMany) {
    QO_REQUIRE_SERVER(s, "pg");
    RowRefusedOnceAmongMany(s, "postgre");
}

TEST(StorePg, HeaderRefusedWithItsRows) {
    QO_REQUIRE_SERVER(s, "pg");
    HeaderRefusedWithItsRows(s, "postgre");
}

TEST(StorePg, LoadedValuesPerColumnType) {
    QO_REQUIRE_SERVER(s, "pg");
    LoadedValuesPerColumnType(s, "postgre");
}

}  // namespace
