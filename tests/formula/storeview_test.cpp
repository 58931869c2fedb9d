// The record-store view through the in-memory store the transaction-function tests use.
#include <gtest/gtest.h>

#include "tests/formula/InMemoryStore.h"

TEST(StoreView, LooksUpByNameAndRowIgnoringCaseAndDeletedRows) {
    storetest::InMemoryStore sd;
    sd.Add("qty", 1, "3", "n", 2).IdValue = 7;
    sd.Add("qty", -1, "9", "n", 2);
    sd.Add("qty", 2, "4", "n", 2);
    TStoreDataView& v = sd;
    EXPECT_EQ(v.GetFieldIndex("QTY", 2), 2);
    EXPECT_EQ(v.GetFieldIndex("qty", 3), -1);
    EXPECT_EQ(v.GetFieldValue("Qty", 1), "3");
    EXPECT_EQ(v.LastIdValue, 7);
    EXPECT_EQ(v.GetFieldValue("qty", 5), "");
    EXPECT_EQ(v.LastIdValue, 7);  // a miss keeps the last id
    EXPECT_EQ(v.GetRowCount(2), 2);
    EXPECT_EQ(v.GetRowCount(1), 0);
    v.SubmitValue("qty", 3, "5", "", 0, 0, 0);
    EXPECT_EQ(v.GetRowCount(2), 3);
    EXPECT_EQ(v.GetOldValue("qty", 1), "3");
    EXPECT_EQ(v.GetParentDocId(1, 1), 0);
}
