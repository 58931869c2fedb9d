#include <gtest/gtest.h>

#include "foundation/uGeneralFunctions.h"

namespace {

TEST(IsKeyword, ReservedWordsAndFunctionNames) {
    TGeneralFunctions gf;
    EXPECT_TRUE(gf.IsKeyword("select"));
    EXPECT_TRUE(gf.IsKeyword("Order"));
    EXPECT_TRUE(gf.IsKeyword("BY"));
    EXPECT_TRUE(gf.IsKeyword("qopceil"));
    EXPECT_TRUE(gf.IsKeyword("data"));
    EXPECT_FALSE(gf.IsKeyword("deletue"));
    EXPECT_FALSE(gf.IsKeyword("ORDER BY"));
    EXPECT_FALSE(gf.IsKeyword(""));
    EXPECT_NE(gf.srlKeyWords, nullptr);
}

TEST(IsDefaultFldName, WholeNamesOnly) {
    TGeneralFunctions gf;
    EXPECT_TRUE(gf.IsDefaultFldName("CreatedOn"));
    EXPECT_TRUE(gf.IsDefaultFldName("wfroles"));
    EXPECT_FALSE(gf.IsDefaultFldName("created"));
}

struct LowerCase {
    std::string sql, keyword, want;
};

class TableNameLowercaseTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(TableNameLowercaseTest, Statements) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.CallChangeTableNametoLowercase(GetParam().sql, GetParam().keyword), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableNameLowercaseTest,
    ::testing::Values(
        LowerCase{"select * from Customers where x in (select y from Orders)", " from ",
                  "select * from customers where x in (select y from orders)"},
        LowerCase{"select * from (select A from T1) q", " from ", "select * from (select A from t1) q"},
        LowerCase{"select * from   ", " from ", "select * from   "},
        LowerCase{"update Stock set Qty=1", " update ", "update Stock set Qty=1"},
        LowerCase{"x update Stock set Qty=1", " update ", "x update stock set Qty=1"},
        LowerCase{"insert into Orders(a) values (1)", " into ", "insert into orders(a) values (1)"},
        LowerCase{"select\r\nA\nfrom\nMyTab", " from ", "select  A from mytab"},
        LowerCase{"select Dept.x from Dept", " from ", "select dept.x from dept"},
        LowerCase{"select 1 FROM Dual", " from ", "select 1 FROM dual"}));

TEST(CurlyBraces, ValuesBetweenThem) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.getValueBetweenCurlyBraces("{a} and {b}"), "a,b");
    EXPECT_EQ(gf.getValueBetweenCurlyBraces("a}b{c}"), "c");
    EXPECT_EQ(gf.getValueBetweenCurlyBraces("no braces"), "");
    EXPECT_EQ(gf.getValueBetweenCurlyBraces("{x}{}{y}"), "x,,y");
}

TEST(CurlyBraces, DynamicFiltersRemoved) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.RemoveDynamicFilterCBraces("a {DynamicFilter x} b {dynamicfilter y}c"), "a  b c");
    EXPECT_EQ(gf.RemoveDynamicFilterCBraces("a {dynamicfilter open"), "a ");
    EXPECT_EQ(gf.RemoveDynamicFilterCBraces("{other}"), "{other}");
}

TEST(GetQuotedStr, StopsAtTheFirstEmptyItem) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetQuotedStr("a,,b", ""), "'a'");
    EXPECT_EQ(gf.GetQuotedStr("O'Brien,x", ","), "'O''Brien','x'");
    EXPECT_EQ(gf.GetQuotedStr("a~b~c", "~"), "'a','b','c'");
    EXPECT_EQ(gf.GetQuotedStr("a$#$ b", "$#$"), "'a',' b'");
    EXPECT_EQ(gf.GetQuotedStr("", ","), "");
}

TEST(SubStringOccurences, NonOverlapping) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.SubStringOccurences("aa", "aaaa", true), 2);
    EXPECT_EQ(gf.SubStringOccurences("aa", "aaa", true), 1);
    EXPECT_EQ(gf.SubStringOccurences("Ab", "ab AB aB", false), 3);
    EXPECT_EQ(gf.SubStringOccurences("Ab", "ab AB Ab", true), 1);
    EXPECT_EQ(gf.SubStringOccurences("", "abc", false), 0);
}

TEST(ValueFromStringList, Sides) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetValueFromStringList(" a = b = c ", "r"), "b = c");
    EXPECT_EQ(gf.GetValueFromStringList(" a = b ", "l"), "a");
    EXPECT_EQ(gf.GetValueFromStringList(" ab ", "r"), "ab");
    EXPECT_EQ(gf.GetValueFromStringList(" ab ", "l"), "");
    EXPECT_EQ(gf.GetValueFromStringList("a=b", "R"), "");
    EXPECT_EQ(gf.GetFontProps("name=Arial,size=10,color=clRed", "size"), "10");
    EXPECT_EQ(gf.GetFontProps("name=Arial,size=10", "weight"), "Arial");
    EXPECT_EQ(gf.GetFontProps("size=9,x=1", "size"), "9");
}

TEST(ReplaceSpecialChars, KeepsIdentifierCharacters) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.ReplaceSpecialChars("a b-c_D9\t!\xC3\xA9"), "abc_D9\t");
}

TEST(VariableScans, ExpressionsRecordNameValueLines) {
    TGeneralFunctions gf;
    gf.username = "admin";
    gf.GetUsedGlobalVarsInExpr("rate * 2");
    EXPECT_EQ(gf.GlobalVarsInSqlParams, nullptr);  // no variables loaded and no username
    gf.AppVars = std::make_unique<platform::TStringList>();
    gf.AppVars->Add("Rate=1.5");
    gf.AppVars->Add("branch=\"north\"");
    gf.GetUsedGlobalVarsInExpr("exchangeRATE + username");
    gf.GetUsedGlobalVarsInExpr("rate");
    ASSERT_NE(gf.GlobalVarsInSqlParams, nullptr);
    ASSERT_EQ(gf.GlobalVarsInSqlParams->Count(), 2);
    EXPECT_EQ((*gf.GlobalVarsInSqlParams)[0], "Rate=1.5");
    EXPECT_EQ((*gf.GlobalVarsInSqlParams)[1], "username=admin");
    gf.GetUsedGlobalVarsInSqlParamNames({"BRANCH", "branch", "UserName", "other"});
    ASSERT_EQ(gf.GlobalVarsInSqlParams->Count(), 4);
    EXPECT_EQ((*gf.GlobalVarsInSqlParams)[2], "BRANCH=\"north\"");
    EXPECT_EQ((*gf.GlobalVarsInSqlParams)[3], "branch=\"north\"");
    EXPECT_EQ(gf.GlobalVarsInExprAndSqls(),
              "{\"n\":\"Rate\",\"v\":\"1.5\"},{\"n\":\"username\",\"v\":\"admin\"},"
              "{\"n\":\"BRANCH\",\"v\":\"^^dqnorth^^dq\"},{\"n\":\"branch\",\"v\":\"^^dqnorth^^dq\"}");
}

TEST(VariableScans, MobileModeAndEmptyResult) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GlobalVarsInExprAndSqls(), "");
    gf.MobileWSFlag = true;
    gf.GetUsedGlobalVarsInExpr("username");
    gf.GetUsedGlobalVarsInSqlParamNames({"username"});
    EXPECT_EQ(gf.GlobalVarsInSqlParams, nullptr);
}

TEST(Isnumeral, FollowsTheSessionSet) {
    TGeneralFunctions gf;
    EXPECT_FALSE(gf.Isnumeral("-1.5"));
    gf.numbers.set('-');
    gf.numbers.set('.');
    EXPECT_TRUE(gf.Isnumeral("-1.5"));
}

}  // namespace

namespace {

TEST(SessionLinks, CipherAndCompressionThroughTheSession) {
    TGeneralFunctions gf;
    ASSERT_NE(gf.DoDebug, nullptr);
    const std::string enc = gf.EncryptFldValue("Hello", "c");
    EXPECT_NE(enc, "Hello");
    EXPECT_EQ(gf.DecryptFldValue(enc, "c"), "Hello");
    EXPECT_EQ(gf.EncryptFldValue("Hello", "n"), "Hello");
    EXPECT_EQ(gf.DecryptStr(gf.EncryptStr("abc")), "abc");
    EXPECT_TRUE(gf.CheckIfCompressedFile("c:\\x\\c__form.trn"));
    EXPECT_FALSE(gf.CheckIfCompressedFile("c:\\x\\C__form.trn"));
    EXPECT_EQ(gf.DeCompressFile("/nonexistent/c__x.trn"), "/nonexistent/c__x.trn");
}

}  // namespace
