#include <gtest/gtest.h>

#include <charconv>
#include <cstring>

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

namespace {

TEST(SessionObject, ValuesAtCreation) {
    TGeneralFunctions gf;
    EXPECT_NE(gf.SQLValuePair, nullptr);
    EXPECT_EQ(gf.AppVars, nullptr);
    EXPECT_EQ(gf.AutoGenData, nullptr);
    EXPECT_EQ(gf.datemode, "8909mode");
    EXPECT_EQ(gf.defaultdbtimeout, 30);
    EXPECT_TRUE(gf.ReConnectDB);
    EXPECT_TRUE(gf.DisplayTotRows);
    EXPECT_EQ(gf.MaxSiteNo, 999);
    EXPECT_EQ(gf.MaxConnectNo, 9999);
    EXPECT_EQ(gf.MaxLastNo, 999999999);
    EXPECT_EQ(gf.LenMaxSiteNo, 0);
    EXPECT_EQ(gf.MaxRecid, 0);
    EXPECT_EQ(gf.qodecimal, -1);
    EXPECT_EQ(gf.PickListMode, plmAnywhere);
    EXPECT_TRUE(gf.AcsZantroManager);
    EXPECT_TRUE(gf.isSXMLGetFromClient);
    EXPECT_EQ(gf.LocDecimalSeparator, ".");
    EXPECT_EQ(gf.LocThousandSeparator, ",");
    EXPECT_EQ(gf.defstrtrns, "qorol,qousr,qoroles,qousers,PageIvqousers");
    EXPECT_TRUE(gf.Isnumeral("0123456789"));
    EXPECT_FALSE(gf.Isnumeral("1.5"));
    EXPECT_TRUE(gf.Isnumeral(""));
}

TEST(SessionObject, EmptyDateFollowsTheLocaleSeparator) {
    platform::TFormatSettings saved = LocaleFormatSettings();
    {
        TGeneralFunctions gf;
        EXPECT_EQ(gf.DummyDate, "01/01/1900");
    }
    LocaleFormatSettings().DateSeparator = '.';
    {
        TGeneralFunctions gf;
        EXPECT_EQ(gf.DummyDate, "01.01.1900");
    }
    LocaleFormatSettings() = saved;
}

struct LimitCase {
    int maxSite, len;
    double maxLast;
    int recid;
};

class SetConnectVariablesTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SetConnectVariablesTest, SharesFifteenDigits) {
    TGeneralFunctions gf;
    gf.MaxSiteNo = GetParam().maxSite;
    gf.SetConnectVariables();
    EXPECT_EQ(gf.LenMaxSiteNo, GetParam().len);
    EXPECT_EQ(gf.MaxLastNo, GetParam().maxLast);
    EXPECT_EQ(gf.MaxRecid, GetParam().recid);
    EXPECT_EQ(gf.MaxConnectNo, 9999);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SetConnectVariablesTest,
                         ::testing::Values(LimitCase{999, 3, 99999999, 15}, LimitCase{9, 1, 9999999999.0, 15},
                                           LimitCase{99999, 5, 999999, 15}, LimitCase{99, 2, 999999999, 15}));

TEST(AutoGenData, ClearKeepsModEntriesInOrder) {
    TGeneralFunctions gf;
    gf.AutoGenData = std::make_unique<TAutoGenList>();
    for (const char* kind : {"mod", "new", "mod"}) {
        auto rec = std::make_unique<TAutoGenRec>();
        rec->RType = kind;
        rec->FieldName = std::string(kind) + std::to_string(gf.AutoGenData->size());
        if (rec->RType == "new") rec->ParentList = std::make_unique<platform::TStringList>();
        gf.AutoGenData->push_back(std::move(rec));
    }
    gf.ClearAutoGenData(false);
    ASSERT_EQ(gf.AutoGenData->size(), 2u);
    EXPECT_EQ((*gf.AutoGenData)[0]->FieldName, "mod0");
    EXPECT_EQ((*gf.AutoGenData)[1]->FieldName, "mod2");
    gf.ClearAutoGenData(true);
    EXPECT_TRUE(gf.AutoGenData->empty());
}

struct RoundCase {
    double num;
    int d;
    double real, p;
};

class RoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTest, OnTheDecimalText) {
    TGeneralFunctions gf;
    EXPECT_DOUBLE_EQ(gf.RealRound(GetParam().num, GetParam().d), GetParam().real) << GetParam().num;
    EXPECT_DOUBLE_EQ(gf.PRound(GetParam().num, GetParam().d), GetParam().p) << GetParam().num;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTest,
    ::testing::Values(RoundCase{2.345, 2, 2.35, 2.35}, RoundCase{-2.345, 2, -2.34, -2.34},
                      RoundCase{-2.355, 2, -2.36, -2.35}, RoundCase{-2.346, 2, -2.35, -2.34},
                      RoundCase{7, 2, 7, 7}, RoundCase{0, 2, 0, 0}, RoundCase{1.005, 2, 1.01, 1.01},
                      RoundCase{0.125, 2, 0.13, 0.13}, RoundCase{9.995, 2, 10, 10},
                      RoundCase{1234.5, 0, 1235, 1235}, RoundCase{-1234.5, 0, -1234, -1234},
                      RoundCase{1250, -2, 1300, 1300}, RoundCase{2.344, 2, 2.34, 2.34}));

TEST(RoundEx, HalvesToEven) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.RoundEx(2.5, 0), 2);
    EXPECT_EQ(gf.RoundEx(3.5, 0), 4);
    EXPECT_EQ(gf.RoundEx(1234, -2), 1200);
    EXPECT_EQ(gf.RoundEx(1250, -2), 1200);
    EXPECT_EQ(gf.RoundEx(1350, -2), 1400);
    EXPECT_DOUBLE_EQ(gf.RoundEx(-2.345, 2), -2.34);
    EXPECT_DOUBLE_EQ(gf.RoundEx(0.0449, 1), 0.0);
}

struct CommaCase {
    std::string in;
    bool millions;
    std::string want;
};

class InsertCommasTest : public ::testing::TestWithParam<CommaCase> {};

TEST_P(InsertCommasTest, Groups) {
    TGeneralFunctions gf;
    gf.Millions = GetParam().millions;
    EXPECT_EQ(gf.InsertCommas(GetParam().in), GetParam().want);
    EXPECT_EQ(gf.RemoveCommas(GetParam().want), gf.RemoveCommas(platform::Trim(GetParam().in)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertCommasTest,
    ::testing::Values(CommaCase{"1234567.89", true, "1,234,567.89"},
                      CommaCase{"1234567.89", false, "12,34,567.89"}, CommaCase{"12345", true, "12,345"},
                      CommaCase{"12345", false, "12,345"}, CommaCase{"-1234567", false, "-12,34,567"},
                      CommaCase{"999.5", false, "999.5"}, CommaCase{"-999", true, "-999"},
                      CommaCase{" 1,23,4567 ", true, "1,234,567"},
                      CommaCase{"123456789012", false, "1,23,45,67,89,012"},
                      CommaCase{"1000", false, "1,000"}, CommaCase{"", false, ""}));

TEST(InsertCommas, SessionSeparators) {
    TGeneralFunctions gf;
    gf.LocDecimalSeparator = ",";
    gf.LocThousandSeparator = ".";
    gf.Millions = true;
    EXPECT_EQ(gf.InsertCommas("1234567,5"), "1.234.567,5");
    EXPECT_EQ(gf.RemoveCommas("1.234.567,5"), "1234567,5");
}

struct FormatCase {
    std::string value;
    int dec;
    std::string want;
};

class FormatValueTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatValueTest, CutsAndPads) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.FormatValue(GetParam().value, GetParam().dec), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatValueTest,
                         ::testing::Values(FormatCase{"5", 1, "5.0"}, FormatCase{"1.5", 3, "1.500"},
                                           FormatCase{"1.2345", 2, "1.23"}, FormatCase{"1.5", 8, "1.500000"},
                                           FormatCase{"", 2, ""}, FormatCase{"12", 0, "12"},
                                           FormatCase{"12", 3, "12.000"}, FormatCase{"1.999", 1, "1.9"}));

TEST(MakeFormatString, Masks) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.MakeFormatString(10, 2), "######0.00");
    EXPECT_EQ(gf.MakeFormatString(3, 2), "0.00");
    EXPECT_EQ(gf.MakeFormatString(5, 0), "#####");
}

TEST(StrToNumberZ, BlankIsZeroSeparatorsRemoved) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.strtointz("   "), 0);
    EXPECT_EQ(gf.strtofloatz(""), 0);
    EXPECT_EQ(gf.strtointz("1,234"), 1234);
    EXPECT_DOUBLE_EQ(gf.strtofloatz("1,234.5"), 1234.5);
    EXPECT_THROW(gf.strtointz("12a"), platform::EConvertError);
    try {
        gf.strtointz("x");
        FAIL();
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

TEST(IsEmptyValue, BlankNullAndEmptyDateMask) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.IsEmptyValue("  ", "c"), "T");
    EXPECT_EQ(gf.IsEmptyValue("NULL", "n"), "T");
    EXPECT_EQ(gf.IsEmptyValue("/  /", "d"), "T");
    EXPECT_EQ(gf.IsEmptyValue("/  /", "D"), "T");
    EXPECT_EQ(gf.IsEmptyValue("/  /", "c"), "F");
    EXPECT_EQ(gf.IsEmptyValue("0", "n"), "F");
}

TEST(SessionNumbers, SlotThenCounter) {
    TGeneralFunctions gf;
    gf.SesCount = 7;
    gf.GlobalSerialNo = 41;
    EXPECT_EQ(gf.GetNumber(), "00700042");
    EXPECT_EQ(gf.GenerateNumber(), 700043);
    EXPECT_EQ(gf.Gen_id("anytable", 5), 700044);
    EXPECT_EQ(gf.GlobalSerialNo, 44);
    gf.SesCount = 1;
    gf.GlobalSerialNo = 123455;
    EXPECT_EQ(gf.GenerateNumber(), 1123456);
    gf.SesCount = 11;
    gf.GlobalSerialNo = 23455;
    EXPECT_EQ(gf.GenerateNumber(), 1123456);
    gf.SesCount = 0;
    gf.GlobalSerialNo = 999999;
    EXPECT_EQ(gf.GetNumber(), "0001000000");
}

// GenerateNumber is the number its slot-then-counter text reads as, also where the text outgrows a
// double's whole numbers or its parts are not plain whole numbers.
TEST(SessionNumbers, GeneratedNumberIsTheTextRead) {
    struct Case {
        int slot;
        double serialBefore;
        const char* text;  // what GetNumber would answer
    };
    const Case cases[] = {
        {0, 0, "00000001"},
        {7, 41, "00700042"},
        {1234, 99998, "123499999"},
        {5, 99999, "005100000"},
        {0, 999999999999998, "000999999999999999"},
        {2000000000, 999999998, "2000000000999999999"},
        {90071, 99254740990, "9007199254740991"},
        {90071, 99999999990, "9007199999999991"},
        {3, 12.5, "003013.5"},
        {-4, 6, "0-400007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TGeneralFunctions gf;
        gf.SesCount = c.slot;
        gf.GlobalSerialNo = c.serialBefore;
        TGeneralFunctions text;
        text.SesCount = c.slot;
        text.GlobalSerialNo = c.serialBefore;
        ASSERT_EQ(text.GetNumber(), c.text);
        double expected = 0;
        std::from_chars(c.text, c.text + std::strlen(c.text), expected);
        EXPECT_EQ(gf.GenerateNumber(), expected);
        EXPECT_EQ(gf.GlobalSerialNo, c.serialBefore + 1);
    }
}

}  // namespace
