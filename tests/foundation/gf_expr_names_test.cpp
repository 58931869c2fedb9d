#include <gtest/gtest.h>

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"

using platform::TFieldType;

namespace {

struct ExprCase {
    std::string field, type, op, v1, v2, expr, cond;
};

class ConditionBuildersTest : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ConditionBuildersTest, IifAndBareCondition) {
    TGeneralFunctions gf;
    const ExprCase& c = GetParam();
    EXPECT_EQ(gf.ConvertToExpr(c.field, c.type, c.op, c.v1, c.v2), c.expr);
    EXPECT_EQ(gf.GetCondStr(c.field, c.type, c.op, c.v1, c.v2), c.cond);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, ConditionBuildersTest,
    ::testing::Values(
        ExprCase{"amount", "n", "greater than or equal to", "100", "",
                 "iif ((amount > 100) | (amount = 100), {T} , {F})", "((amount > 100) | (amount = 100))"},
        ExprCase{"amount", "n", "Less Than or Equal To", "5", "",
                 "iif ((amount < 5) | (amount = 5), {T} , {F})", "((amount < 5) | (amount = 5))"},
        ExprCase{"name", "c", "equal to", "abc", "", "iif (name = {abc} , {T} , {F})", "(name = {abc})"},
        ExprCase{"dt", "d", "less than", "01/02/2024", "", "iif (dt < ctod({01/02/2024}) , {T} , {F})",
                 "(dt < ctod({01/02/2024}))"},
        ExprCase{"qty", "n", "not equal to", ":limit", "", "iif (qty # limit , {T} , {F})", "(qty # limit)"},
        ExprCase{"qty", "c", "greater than", ":limit", "", "iif (qty > limit , {T} , {F})", "(qty > limit)"},
        ExprCase{"x", "c", "between", "a", "m", "iif (((x > a) | (x = a)) & ((x < m) | (x = m)), {T} , {F})",
                 "(((x > a) | (x = a)) & ((x < m) | (x = m)))"},
        ExprCase{"x", "n", "between", ":lo", "5",
                 "iif (((x > lo) | (x = lo)) & ((x < 5) | (x = 5)), {T} , {F})",
                 "(((x > lo) | (x = lo)) & ((x < 5) | (x = 5)))"},
        ExprCase{
            "d1", "d", "between", "01/01/2024", ":hi",
            "iif (((d1 > ctod({01/01/2024})) | (d1 = ctod({01/01/2024}))) & ((d1 < hi) | (d1 = hi)), {T} , "
            "{F})",
            "(((d1 > ctod({01/01/2024})) | (d1 = ctod({01/01/2024}))) & ((d1 < hi) | (d1 = hi)))"},
        ExprCase{"name", "c", "isempty", "", "", "isemptyvalue (name , {c})", "isemptyvalue (name , {c})"},
        ExprCase{"name", "c", "containing", ":v", "", "iif ({:v} $ name , {T} , {F})", "({:v} $ name)"},
        ExprCase{"name", "c", "like", "x", "", "", ""}));

TEST(ConditionBuilders, UnderscoresOnlyInTheIifForm) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.ConvertToExpr("a", "n", "Greater_Than", "1", ""),
              gf.ConvertToExpr("a", "n", "greater than", "1", ""));
    EXPECT_EQ(gf.ConvertToExpr("a", "n", "less_than_or_equal_to", "1", ""),
              "iif ((a < 1) | (a = 1), {T} , {F})");
    EXPECT_EQ(gf.GetCondStr("a", "n", "Greater_Than", "1", ""), "");
}

struct SetCase {
    std::string line, want;
};

class ConvertToExprSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(ConvertToExprSetTest, Lines) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.ConvertToExprSet(GetParam().line), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertToExprSetTest,
    ::testing::Values(
        SetCase{"qty Less Than 5", "qty -iif (qty  < {5} , {T} , {F})"},
        SetCase{"qty Less Than or Equal to 5", "qty -iif ((qty  < {5}) | (qty  = {5}), {T} , {F})"},
        SetCase{"qty Greater Than or Equal to :m", "qty -iif ((qty  > m) | (qty  = m), {T} , {F})"},
        SetCase{"a Not Equal to :b", "a -iif (a  # b , {T} , {F})"},
        SetCase{"a Equal to x", "a -iif (a  = {x} , {T} , {F})"},
        SetCase{"amount Between 1,10",
                "amount -iif ((amount  > {1}) | (amount  = {1}) & (amount  < {10}) | (amount  = {10}), {T} , "
                "{F})"},
        SetCase{"amount Between :lo,:hi",
                "amount -iif ((amount  > lo) | (amount  = lo) & (amount  < hi) | (amount  = hi), {T} , {F})"},
        SetCase{"amount Between 7",
                "amount -iif ((amount  > {}) | (amount  = {}) & (amount  < {}) | (amount  = {}), "
                "{T} , {F})"},
        SetCase{"name Contains ab", "name -iif ({ab} $ name  , {T} , {F})"},
        SetCase{"name Is Empty", "name -isemptyvalue (name  , {})"}, SetCase{"name Resembles x", ""}));

TEST(SQLTrimLower, AccessAndOthers) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.SQLTrimLower("access"), "LCase(Trim(");
    EXPECT_EQ(gf.SQLTrimLower("postgre"), "Lower(Trim(");
}

TEST(Names, SystemAndApplicationVariables) {
    TGeneralFunctions gf;
    EXPECT_TRUE(gf.IsSysVar("UserName"));
    EXPECT_TRUE(gf.IsSysVar("qop_devschema"));
    EXPECT_FALSE(gf.IsSysVar("user"));
    EXPECT_TRUE(gf.IsAppVar("anything"));
    gf.AppVars = std::make_unique<platform::TStringList>();
    gf.AppVars->Add("Rate=1");
    EXPECT_TRUE(gf.IsAppVar("RATE"));
    EXPECT_FALSE(gf.IsAppVar("other"));
}

TEST(Names, WorkflowStatuses) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetWFString(9), "Orphan");
    EXPECT_EQ(gf.GetWFString(6), "");
    EXPECT_EQ(gf.GetWFInt("REJECT"), 5);
    EXPECT_EQ(gf.GetWFInt("Rejected"), 5);
    EXPECT_EQ(gf.GetWFInt("approve"), 4);
    EXPECT_EQ(gf.GetWFInt("pending"), -2);
}

TEST(Names, NumericVersion) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetNumericVerNo("11.2.1.0"), 11020100);
    EXPECT_EQ(gf.GetNumericVerNo("11.2"), 11020000);
    EXPECT_EQ(gf.GetNumericVerNo("10.125"), 101250000);
    EXPECT_THROW(gf.GetNumericVerNo("1.x"), platform::EConvertError);
}

struct NameCase {
    std::string name;
    int allowed;
    std::string want;
};

class IsValidNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(IsValidNameTest, Messages) {
    TGeneralFunctions gf;
    if (GetParam().allowed < 0) {
        EXPECT_EQ(gf.isValidName(GetParam().name), GetParam().want);
    } else {
        EXPECT_EQ(gf.isValidName(GetParam().name, GetParam().allowed), GetParam().want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, IsValidNameTest,
    ::testing::Values(NameCase{"a.b", -1, ""}, NameCase{"1abc", -1, "Should not begin with number."},
                      NameCase{"ab c", -1, "Space not allowed."},
                      NameCase{"a-b", -1, "Special characters not allowed."}, NameCase{"", -1, ""},
                      NameCase{std::string(31, 'a'), 30, "Should not allow more than 30 characters"},
                      NameCase{std::string(30, 'a'), 30, ""}, NameCase{std::string(31, 'a'), -1, ""}));

struct MailCase {
    std::string mail;
    bool want;
};

class EmailTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(EmailTest, Addresses) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.IsValidEmailid(GetParam().mail), GetParam().want) << GetParam().mail;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EmailTest,
    ::testing::Values(MailCase{"john.smith@example.com", true}, MailCase{"JOHN.SMITH@EXAMPLE.COM", true},
                      MailCase{"a@b.c", false}, MailCase{"a@example.com.", false},
                      MailCase{"a..b@example.com", false}, MailCase{"a@example..com", false},
                      MailCase{"a@b@example.com", false}, MailCase{"@example.com", true},
                      MailCase{"a b@example.com", false}, MailCase{"a@example.c", false},
                      MailCase{"example.com", false}, MailCase{"a@.example.com", false}));

TEST(Names, AlphaNumericTests) {
    TGeneralFunctions gf;
    EXPECT_TRUE(gf.IsAlphaNumeric(" Abc_9 "));
    EXPECT_FALSE(gf.IsAlphaNumeric("a-b"));
    EXPECT_TRUE(gf.IsAlphaNumeric(""));
    EXPECT_TRUE(gf.IsAlphaNumeric("ABC", "abc"));
    EXPECT_FALSE(gf.IsAlphaNumeric("abd", "abc"));
    EXPECT_FALSE(gf.AlphaNumericCheck("abc"));
    EXPECT_FALSE(gf.AlphaNumericCheck("123"));
    EXPECT_TRUE(gf.AlphaNumericCheck("a1"));
    EXPECT_TRUE(gf.AlphaNumericCheck("_1"));
    EXPECT_FALSE(gf.AlphaNumericCheck(""));
}

TEST(Names, KeyCodesAndOptionPrefixes) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetKeyCode(" F5 "), 116);
    EXPECT_EQ(gf.GetKeyCode("f2"), 113);
    EXPECT_EQ(gf.GetKeyCode("f12"), 123);
    EXPECT_EQ(gf.GetKeyCode("f11"), 0);
    EXPECT_EQ(gf.GetKeyCode("f1"), 0);
    EXPECT_EQ(gf.GetOptionNamePrefix("sendmail"), "S_M");
    EXPECT_EQ(gf.GetOptionNamePrefix("group"), "G_R");
    EXPECT_EQ(gf.GetOptionNamePrefix("Group"), "KMV");
    EXPECT_EQ(gf.EncryptPassword("abc", "x"), "abc");
    EXPECT_EQ(gf.ConvertCRCNo(2), 0);
    EXPECT_GE(gf.ConvertCRCNo(1000), 0);
}

TEST(Types, DataTypeNamesAndLetters) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetDataType(TFieldType::ftBoolean), "");
    EXPECT_EQ(gf.GetDataType(TFieldType::ftWideMemo), "Text");
    EXPECT_EQ(gf.GetDataType(TFieldType::ftFMTBcd), "Numeric");
    EXPECT_EQ(gf.GetDataType(TFieldType::ftGuid), "Unknown");
    EXPECT_EQ(gf.GetFieldType(TFieldType::ftBytes), "n");
    EXPECT_EQ(gf.GetFieldType(TFieldType::ftWideMemo), "");
    EXPECT_EQ(gf.GetFieldType(TFieldType::ftBoolean), "b");
    EXPECT_EQ(gf.GetFieldType(TFieldType::ftOraClob), "t");
    EXPECT_EQ(gf.GetFieldType(TFieldType::ftTimeStamp), "d");
    EXPECT_EQ(gf.GetFieldType(TFieldType::ftSingle), "");
}

TEST(PickLists, ModesAndPatterns) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetPickListMode("S"), plmStartwith);
    EXPECT_EQ(gf.GetPickListMode("x"), plmAnywhere);
    EXPECT_EQ(gf.GetPickListModeValue(plmNone), "c");
    EXPECT_EQ(gf.GetPickListModeItem("E"), "Ends with");
    gf.FormLevelPickListMode = plmNone;
    gf.PickListMode = plmEndsWith;
    EXPECT_EQ(gf.GetSearchValue(plmNone, "ab"), "%ab");
    gf.FormLevelPickListMode = plmStartwith;
    EXPECT_EQ(gf.GetSearchValue(plmNone, "ab"), "ab%");
    EXPECT_EQ(gf.GetSearchValue(plmAnywhere, "ab"), "%ab%");
}

TEST(Stubs, CacheDoesNothing) {
    TGeneralFunctions gf;
    gf.SetValuesToRedis("h", "k", "v", "p", 5);
    EXPECT_EQ(gf.GetValuesFromRedis("h", "k", "p"), "");
    EXPECT_EQ(gf.GetValuesFromRedisConn("h", "k"), "");
    EXPECT_EQ(gf.GetRedisKeyCount("h", "k", "p"), 0);
}

TEST(Scrambling, RoundTrips) {
    TGeneralFunctions gf;
    const std::string pwd = "Secret-42";
    const std::string enc = gf.EncryptPwd(pwd);
    ASSERT_EQ(enc.substr(0, 4), "0009");
    const std::string codes = enc.substr(4, 4 * pwd.size());
    const std::string keyText = enc.substr(4 + 4 * pwd.size());
    EXPECT_EQ(keyText.size() - 4, std::stoul(keyText.substr(keyText.size() - 4)));
    EXPECT_EQ(gf.Get_Password(keyText.substr(0, keyText.size() - 4), codes), pwd);
    EXPECT_EQ(enc.find_first_not_of("0123456789"), std::string::npos);
}

TEST(ReportHelpers, SubTotalColoursImagesCharsets) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.SubTotalColour("Total [TC clNavy TC]"), "clNavy");
    EXPECT_EQ(gf.SubTotalColour("Total"), "clMaroon");
    EXPECT_EQ(gf.GetDefaultImages("SAVE AS"), 3);
    EXPECT_EQ(gf.GetDefaultImages("zoom"), -1);
    EXPECT_EQ(gf.GetDefaultImages("page setup / printer setting"), 33);
    EXPECT_EQ(gf.getcharacterset("Russian"), 204);
    EXPECT_EQ(gf.getcharacterset("klingon"), 0);
    EXPECT_EQ(gf.InsertSeparator("1234567"), "12,34,567");
    EXPECT_EQ(gf.RemoveSeparator("12,34,567"), "1234567");
}

}  // namespace
