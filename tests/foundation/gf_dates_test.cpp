/*
 * Checks the date, time key and separator functions of TGeneralFunctions. Two sets of format
 * settings matter here: the process-wide one from DefaultFormatSettings, and the object's own
 * record, ShortDateFormat, whose pattern is a field of the same name. The DatesTest fixture resets
 * the former before each test and restores it afterwards, so a test may change it freely. Fixed
 * dates are passed in wherever a result would otherwise depend on the clock.
 */
#include <gtest/gtest.h>

#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

using platform::EncodeDate;
using platform::EncodeDateTime;

namespace {

// Runs a test with the process-wide settings in the house defaults and puts
// them back afterwards.
class DatesTest : public ::testing::Test {
protected:
    // The copy has to be taken before the reset. GoogleTest runs TearDown even after a fatal
    // assertion in the test body, so changed settings don't reach the next test.
    void SetUp() override {
        saved_ = platform::DefaultFormatSettings();
        platform::DefaultFormatSettings() = platform::TFormatSettings();
    }
    void TearDown() override { platform::DefaultFormatSettings() = saved_; }
    platform::TFormatSettings saved_;
};

// Shared by two suites: want is a plain date text in the first and an SQL expression in the
// second.
struct DbDateCase {
    std::string kind;
    bool withTime;
    std::string want;
};

// DatesTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ConvertToDBDateTimeTest : public DatesTest, public ::testing::WithParamInterface<DbDateCase> {};

TEST_P(ConvertToDBDateTimeTest, PerDatabaseKind) {
    TGeneralFunctions gf;
    const auto dt =
        GetParam().withTime ? EncodeDateTime(2024, 1, 15, 10, 20, 30, 0) : EncodeDate(2024, 1, 15);
    EXPECT_EQ(gf.ConvertToDBDateTime(GetParam().kind, dt), GetParam().want);
}

// A value at midnight loses its time for "ms sql" and "mysql" but keeps 00:00:00 for "oracle" and
// "postgre". The kind is matched in any letter case, and "mariadb" gives the same form as "mysql".
INSTANTIATE_TEST_SUITE_P(Kinds, ConvertToDBDateTimeTest,
                         ::testing::Values(DbDateCase{"ms sql", false, "01/15/2024"},
                                           DbDateCase{"mysql", false, "2024-01-15"},
                                           DbDateCase{"oracle", false, "15/01/2024 00:00:00"},
                                           DbDateCase{"postgre", false, "15/01/2024 00:00:00"},
                                           DbDateCase{"ms sql", true, "01/15/2024 10:20:30"},
                                           DbDateCase{"mysql", true, "2024-01-15 10:20:30"},
                                           DbDateCase{"oracle", true, "15/01/2024 10:20:30"},
                                           DbDateCase{"mariadb", false, "2024-01-15"},
                                           DbDateCase{"MySQL", false, "2024-01-15"}));

class ConvertDateTimeTest : public DatesTest, public ::testing::WithParamInterface<DbDateCase> {};

TEST_P(ConvertDateTimeTest, SqlExpressionPerKind) {
    TGeneralFunctions gf;
    const auto dt =
        GetParam().withTime ? EncodeDateTime(2024, 1, 15, 10, 20, 30, 0) : EncodeDate(2024, 1, 15);
    EXPECT_EQ(gf.ConvertDateTime(GetParam().kind, dt), GetParam().want);
}

// Unlike in the suite above, "oracle" leaves out a midnight time here, while "postgre" still
// writes it. The results carry their own quotes, ready to be put into a statement.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConvertDateTimeTest,
    ::testing::Values(DbDateCase{"oracle", true, "to_date('15/01/2024 10:20:30','dd-mm-yyyy hh24:mi:ss')"},
                      DbDateCase{"oracle", false, "to_date('15/01/2024','dd-mm-yyyy hh24:mi:ss')"},
                      DbDateCase{"ms sql", true,
                                 "(CONVERT(VARCHAR(23), '15/01/2024 10:20:30', 103) + ' ' + "
                                 "CONVERT(VARCHAR(23),'15/01/2024 "
                                 "10:20:30', 108))"},
                      DbDateCase{"mysql", true, "'2024/01/15 10:20:30'"},
                      DbDateCase{"postgre", false, "'15/01/2024 00:00:00'"}));

TEST_F(DatesTest, ToShortDateFormatReadsEachKindsOrder) {
    TGeneralFunctions gf;
    // The pattern of the result; the database kind only decides how the input is read.
    gf.ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    EXPECT_EQ(gf.ToShortDateFormat("mysql", "2024-01-15"), "15/01/2024");
    EXPECT_EQ(gf.ToShortDateFormat("oracle", "15-Jan-2024"), "15/01/2024");
    EXPECT_EQ(gf.ToShortDateFormat("postgre", "15.01.2024"), "15/01/2024");
    EXPECT_EQ(gf.ToShortDateFormat("ms sql", "01/15/2024"), "15/01/2024");
    EXPECT_EQ(gf.ToShortDateFormat("mariadb", "2024-01-15"), "15/01/2024");
    // Month names are case-sensitive: "Jan" was read above, "JAN" is refused. A time after the
    // date and a day that doesn't exist, such as 30 February, raise the same error.
    EXPECT_THROW(gf.ToShortDateFormat("oracle", "15-JAN-2024"), platform::EConvertError);
    EXPECT_THROW(gf.ToShortDateFormat("mysql", "2024-01-15 10:20:30"), platform::EConvertError);
    EXPECT_THROW(gf.ToShortDateFormat("mysql", "2024-02-30"), platform::EConvertError);
    // The walk ends at the third separator.
    EXPECT_EQ(gf.ToShortDateFormat("mysql", "2024-01-15-junk"), "15/01/2024");
    gf.ShortDateFormat.ShortDateFormat = "mm/dd/yyyy";
    EXPECT_EQ(gf.ToShortDateFormat("mysql", "2024-01-15"), "01/15/2024");
}

TEST_F(DatesTest, TimeKeysCountWithinTheSecond) {
    TGeneralFunctions gf;
    gf.SesCount = 12;
    gf.SiteNo = 5;
    const auto t = EncodeDateTime(2024, 3, 4, 5, 6, 7, 0);
    // The key is the time to the second in 14 digits, a 4-digit count within that second, SesCount
    // in 4 digits, and the site. Until SetConnectVariables runs the site is the bare "5";
    // afterwards it is padded to "005".
    EXPECT_EQ(gf.TimeKeyAt(t),
              "20240304050607"
              "0001"
              "0012"
              "5");
    gf.SetConnectVariables();
    // A day has 86400 seconds, so this is a fifth of a second later: the same second, and the
    // count goes on to 0002.
    EXPECT_EQ(gf.TimeKeyAt(t + 0.2 / 86400),
              "20240304050607"
              "0002"
              "0012"
              "005");
    // The priority, padded to three digits, stands between session and site. This key draws on the
    // same count, hence 0003.
    EXPECT_EQ(gf.TimeKeyWithPriorityAt(t, "7"),
              "20240304050607"
              "0003"
              "0012"
              "007"
              "005");
    // A new second starts the count at 0001 again.
    EXPECT_EQ(gf.TimeKeyAt(t + 1.0 / 86400),
              "20240304050608"
              "0001"
              "0012"
              "005");
    EXPECT_EQ(gf.nownum, 1);
    EXPECT_EQ(gf.lastnowstring, "20240304050608");
    EXPECT_EQ(gf.NowString().size(), 14u + 4 + 4 + 3);
}

// Blank text gives 1 January 1900 whatever the pattern. Other text is read by the process-wide
// pattern, so with mm/dd/yyyy "02/03/2024" is 3 February.
TEST_F(DatesTest, StrToDtzBlankIsTheEmptyDate) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.strtodtz("  "), EncodeDate(1900, 1, 1));
    platform::DefaultFormatSettings().ShortDateFormat = "mm/dd/yyyy";
    EXPECT_EQ(gf.strtodtz(""), EncodeDate(1900, 1, 1));
    EXPECT_EQ(gf.strtodtz("02/03/2024"), EncodeDate(2024, 2, 3));
    EXPECT_THROW(gf.strtodtz("x"), platform::EConvertError);
}

TEST_F(DatesTest, LocaleInfoTakesTheCurrencySeparator) {
    // The fixture restores DefaultFormatSettings only, so this test saves and restores the locale
    // record itself.
    platform::TFormatSettings savedLocale = LocaleFormatSettings();
    TGeneralFunctions gf;
    gf.QopGetLocaleInfo();
    EXPECT_EQ(gf.LocDecimalSeparator, ".");
    EXPECT_EQ(gf.LocThousandSeparator, ",");
    EXPECT_EQ(platform::DefaultFormatSettings().DecimalSeparator, '.');

    // Taking "." for thousands forces the decimal separator to ",", as the two must differ. Both
    // the process-wide settings and the object's record follow.
    gf.CurrencySeparator = ".";
    gf.QopGetLocaleInfo();
    EXPECT_EQ(gf.LocThousandSeparator, ".");
    EXPECT_EQ(gf.LocDecimalSeparator, ",");
    EXPECT_EQ(platform::DefaultFormatSettings().ThousandSeparator, '.');
    EXPECT_EQ(platform::DefaultFormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(gf.ShortDateFormat.DecimalSeparator, ',');

    // In a service call only the session's record takes them.
    platform::DefaultFormatSettings() = platform::TFormatSettings();
    TGeneralFunctions service;
    service.IsService = true;
    service.CurrencySeparator = ".";
    service.QopGetLocaleInfo();
    EXPECT_EQ(service.ShortDateFormat.ThousandSeparator, '.');
    EXPECT_EQ(service.ShortDateFormat.DecimalSeparator, ',');
    EXPECT_EQ(platform::DefaultFormatSettings().DecimalSeparator, '.');

    // A currency separator equal to the locale's leaves the process settings
    // alone.
    platform::DefaultFormatSettings() = platform::TFormatSettings();
    // The locale already groups with ".", the same as gf.CurrencySeparator, so nothing needs
    // swapping.
    LocaleFormatSettings().ThousandSeparator = '.';
    LocaleFormatSettings().DecimalSeparator = ',';
    gf.QopGetLocaleInfo();
    EXPECT_EQ(gf.LocDecimalSeparator, ",");
    EXPECT_EQ(platform::DefaultFormatSettings().DecimalSeparator, '.');
    LocaleFormatSettings() = savedLocale;
}

TEST_F(DatesTest, GmtConversionsAreInverse) {
    TGeneralFunctions gf;
    const auto t = EncodeDateTime(2025, 3, 4, 5, 6, 7, 0);
    EXPECT_NEAR(gf.GMTToLocale(gf.LocaleToGMT(t)), t, 1e-9);
    // The bias is in minutes and a day has 1440 of them. It is the bias of the present moment, not
    // the one in force at t. The tolerance of 1e-9 days is about 0.09 milliseconds.
    EXPECT_NEAR(gf.LocaleToGMT(t) - t, platform::LocalTimeBias(platform::Now()) / 1440.0, 1e-9);
}

TEST_F(DatesTest, TimeStamps) {
    TGeneralFunctions gf;
    EXPECT_EQ(DateTimeStampOf(EncodeDateTime(2025, 3, 4, 5, 6, 7, 89)), "20250304050607089");
    const std::string now = gf.GetDateTimeStampString();
    EXPECT_EQ(now.size(), 17u);
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
    gf.ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    gf.ShortDateFormat.LongTimeFormat = "hh:nn:ss";
    // The last three digits, the milliseconds, are dropped.
    EXPECT_EQ(gf.ConvertTimestampToDateTime("20250304050607089"), "04/03/2025 05:06:07");
    // Month 13 makes no date, so the pieces come back unconverted in year/month/day order. In the
    // next case the year 0025 shows as 25 padded with blanks to four places. Letters among the
    // digits raise an error instead.
    EXPECT_EQ(gf.ConvertTimestampToDateTime("20251304050607089"), "2025/13/04 05:06:07");
    EXPECT_EQ(gf.ConvertTimestampToDateTime("00251304050607089"), "  25/13/04 05:06:07");
    EXPECT_THROW(gf.ConvertTimestampToDateTime("2025ab04050607089"), platform::EConvertError);
}

// What the user typed and the date expected from it when today is 15 June 2025.
struct FillCase {
    std::string typed;
    int y, m, d;
};

class AutoFilledDateTest : public DatesTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(AutoFilledDateTest, CompletesFromToday) {
    TGeneralFunctions gf;
    gf.ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    gf.ShortDateFormat.DateSeparator = '/';
    const auto today = EncodeDate(2025, 6, 15);
    EXPECT_EQ(gf.GetAutoFilledDate(GetParam().typed, today),
              EncodeDate(GetParam().y, GetParam().m, GetParam().d))
        << GetParam().typed;
}

TEST_F(DatesTest, AutoFilledDateKeepsThePartLengths) {
    TGeneralFunctions gf;
    gf.ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    // Called for its side effect: the lengths follow the pattern dd/mm/yyyy, not the single digit
    // typed.
    gf.GetAutoFilledDate("5//", EncodeDate(2025, 6, 15));
    EXPECT_EQ(gf.DayLen, 2);
    EXPECT_EQ(gf.MonLen, 2);
    EXPECT_EQ(gf.YearLen, 4);
    // A three-digit part stands for a year: 024 becomes 0024.
    EXPECT_EQ(gf.GetAutoFilledDate("5.6.024", EncodeDate(2025, 6, 15)), EncodeDate(24, 6, 5));
}

// Missing parts come from today: "5//24" takes month 6 and reads 24 as 2024, and "7" is a day
// alone. Parts that don't fit are replaced too: 31 February becomes the 15th, month 13 becomes
// June. Blanks around a part are ignored.
INSTANTIATE_TEST_SUITE_P(Cases, AutoFilledDateTest,
                         ::testing::Values(FillCase{"5//24", 2024, 6, 5}, FillCase{"31/2/", 2025, 2, 15},
                                           FillCase{"5/13/", 2025, 6, 5}, FillCase{"//", 2025, 6, 15},
                                           FillCase{"03/04/2024", 2024, 4, 3}, FillCase{"7", 2025, 6, 7},
                                           FillCase{" 1 / 2 / 2023", 2023, 2, 1}));

// Day 0 is not replaced by today's day, as day 31 of February is, but raises an error.
TEST_F(DatesTest, AutoFilledDateRejectsImpossibleDates) {
    TGeneralFunctions gf;
    EXPECT_THROW(gf.GetAutoFilledDate("0/1/", EncodeDate(2025, 6, 15)), platform::EConvertError);
}

}  // namespace
