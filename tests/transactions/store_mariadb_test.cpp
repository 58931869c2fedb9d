// The record store on the mariadb test server.
#include "tests/transactions/StoreServerCases.h"

namespace {

using namespace storeservertest;

TEST(StoreMariaDb, SaveLoadEditRoundTrip) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SaveLoadEditRoundTrip(s, "mariadb");
}

TEST(StoreMariaDb, TwoSessionsNumberGapFree) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TwoSessionsNumberGapFree(s, "mariadb");
}

TEST(StoreMariaDb, AutoNumberPrefixesAndUniqueness) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AutoNumberPrefixesAndUniqueness(s, "mariadb");
}

TEST(StoreMariaDb, AutoNumberPreviewReadsTogether) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AutoNumberPreviewReadsTogether(s, "mariadb");
}

TEST(StoreMariaDb, SaveNumberReadsWithTheIds) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SaveNumberReadsWithTheIds(s, "mariadb");
}

TEST(StoreMariaDb, DynamicPrefixAndPostSaveNumbers) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DynamicPrefixAndPostSaveNumbers(s, "mariadb");
}

TEST(StoreMariaDb, DeleteAndCancel) {
    QO_REQUIRE_SERVER(s, "mariadb");
    DeleteAndCancel(s, "mariadb");
}

TEST(StoreMariaDb, HistoryInBothLayouts) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HistoryInBothLayouts(s, "mariadb");
}

TEST(StoreMariaDb, PacketsAndOutbound) {
    QO_REQUIRE_SERVER(s, "mariadb");
    PacketsAndOutbound(s, "mariadb");
}

TEST(StoreMariaDb, ImagesStoredAndRemoved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ImagesStoredAndRemoved(s, "mariadb");
}

TEST(StoreMariaDb, AmendmentSavedAcceptedAndDiscarded) {
    QO_REQUIRE_SERVER(s, "mariadb");
    AmendmentSavedAcceptedAndDiscarded(s, "mariadb");
}

TEST(StoreMariaDb, WebLoad) {
    QO_REQUIRE_SERVER(s, "mariadb");
    WebLoad(s, "mariadb");
}

TEST(StoreMariaDb, TreeLinksAddedAndRemoved) {
    QO_REQUIRE_SERVER(s, "mariadb");
    TreeLinksAddedAndRemoved(s, "mariadb");
}

TEST(StoreMariaDb, ActivePrefixField) {
    QO_REQUIRE_SERVER(s, "mariadb");
    ActivePrefixField(s, "mariadb");
}

TEST(StoreMariaDb, SubFrameRowsKeepTheirParents) {
    QO_REQUIRE_SERVER(s, "mariadb");
    SubFrameRowsKeepTheirParents(s, "mariadb");
}

TEST(StoreMariaDb, BindingProbeServesTheFirstSave) {
    QO_REQUIRE_SERVER(s, "mariadb");
    BindingProbeServesTheFirstSave(s, "mariadb");
}

TEST(StoreMariaDb, RowsWrittenByANewSave) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RowsWrittenByANewSave(s, "mariadb");
}

TEST(StoreMariaDb, RowRefusedOnceAmongMany) {
    QO_REQUIRE_SERVER(s, "mariadb");
    RowRefusedOnceAmongMany(s, "mariadb");
}

TEST(StoreMariaDb, HeaderRefusedWithItsRows) {
    QO_REQUIRE_SERVER(s, "mariadb");
    HeaderRefusedWithItsRows(s, "mariadb");
}

TEST(StoreMariaDb, LoadedValuesPerColumnType) {
    QO_REQUIRE_SERVER(s, "mariadb");
    LoadedValuesPerColumnType(s, "mariadb");
}

}  // namespace
