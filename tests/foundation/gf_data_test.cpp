/*
 * Checks the TGeneralFunctions helpers that look up rows in an open dataset, and the one that
 * gathers the known values for a statement's parameters.
 */
#include <gtest/gtest.h>

#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"

using platform::TClientDataSet;
using platform::TFieldType;

namespace {

// A caption table of three rows: compname, compcaption, name.
void FillCaptions(TClientDataSet& cds) {
    cds.AddFieldDef("compname", TFieldType::ftString, 40);
    cds.AddFieldDef("compcaption", TFieldType::ftString, 40);
    cds.AddFieldDef("name", TFieldType::ftString, 40);
    cds.AddFieldDef("amount", TFieldType::ftFloat);
    cds.CreateDataSet();
    cds.AppendRecord({"btnSave", "Save", "Sales", "10.5"});
    cds.AppendRecord({"BTNOPEN", "Open", "Stock", "20"});
    // Its compname equals that of the row above but for letter case; lookups must return the first
    // match, "Open" and not "Second".
    cds.AppendRecord({"btnopen", "Second", "stock", "30"});
}

TEST(DatasetLookups, CaptionsDefinitionsAccess) {
    TGeneralFunctions gf;
    TClientDataSet cds;
    FillCaptions(cds);
    EXPECT_EQ(gf.setColHeadings("btnOpen", cds), "Open");
    EXPECT_EQ(gf.setColHeadings("none", cds), "");
    EXPECT_EQ(gf.GetDefName("save", cds), "btnSave");
    EXPECT_EQ(gf.GetDefName("x", cds), "");
    // No row is named INBOX, yet access is granted; "purchase", equally absent, is refused. STOCK
    // is found through "Stock", ignoring case.
    EXPECT_TRUE(gf.UserAccess("INBOX", cds));
    EXPECT_TRUE(gf.UserAccess("STOCK", cds));
    EXPECT_FALSE(gf.UserAccess("purchase", cds));
    // A hit leaves the cursor on the found row, so its other fields can be read; a miss leaves it
    // at the end.
    EXPECT_TRUE(gf.QueryLocate(cds, "amount", 20));
    EXPECT_EQ(cds.FieldByName("compcaption").AsString(), "Open");
    EXPECT_FALSE(gf.QueryLocate(cds, "amount", 20.5));
    EXPECT_TRUE(cds.Eof());
    cds.Close();
    EXPECT_EQ(gf.setColHeadings("btnOpen", cds), "");
}

TEST(DatasetLookups, ParameterNamesOfAStatement) {
    TGeneralFunctions gf;
    gf.username = "u1";
    gf.AppVars = std::make_unique<platform::TStringList>();
    gf.AppVars->Add("branch=north");
    TClientDataSet cds;
    cds.SetCommandText("select * from t where b = :branch and u = :username and c = :other");
    gf.GetUsedGlobalVarsInSqlParams(&cds);
    // A null dataset is accepted and keeps the list built by the call before.
    gf.GetUsedGlobalVarsInSqlParams(nullptr);
    ASSERT_NE(gf.GlobalVarsInSqlParams, nullptr);
    // Only parameters with a known value are listed: branch comes from AppVars, username from the
    // field of that name, and :other is left out.
    ASSERT_EQ(gf.GlobalVarsInSqlParams->Count(), 2);
    EXPECT_EQ((*gf.GlobalVarsInSqlParams)[0], "branch=north");
    EXPECT_EQ((*gf.GlobalVarsInSqlParams)[1], "username=u1");
}

}  // namespace
