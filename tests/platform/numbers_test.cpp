/*
 * Checks the conversions between numbers and text in platform/Numbers.h, together with the
 * 15-digit rounding beneath them. The simpler tests run tables of input and expected result, and
 * pass a failing call through a helper that turns its exception into text. The tests of fast paths
 * take a slower or independent answer as the truth (the full reading, printf, the reference
 * rounding or a real division) and compare the two over chosen edge values and random ones. The
 * generators have constant seeds, so a failing value comes back on the next run. The tests share
 * one piece of mutable state, the process format settings, which the last test changes and puts
 * back.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/DecimalText.h"
#include "platform/Exception.h"
#include "platform/PlainNumbers.h"
#include "tests/platform/Rounded15Reference.h"

using namespace platform;

namespace {

// Sets both separators, so that the decimal and grouping characters stay distinct: 1234.5 under
// the mask #,##0.00 becomes 1.234,50.
TFormatSettings CommaDecimal() {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    return fs;
}

// Turns a conversion failure into its message, so that a test can compare the whole wording with
// one EXPECT_EQ. When f does not throw, the result is a text that no test expects, and the
// comparison fails. An exception of another type is not caught here and fails the test itself.
std::string ConvertErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(Numbers, IntToStrAndHex) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    // The lowest 64-bit value has no positive counterpart, so a conversion that negates first and
    // prints afterwards would overflow here.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // The second argument is a minimum width: 255 is padded to 00FF, while ABCDEF keeps its six
    // digits although the width is 2.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
    // A negative number prints as the two's complement pattern of its argument's type, so the same
    // -1 gives 8 digits as an int and 16 as an int64_t.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
}

TEST(Numbers, StrToIntAcceptsSignsBlanksAndHexPrefixes) {
    // Hex is read as a 32-bit pattern, so $FFFFFFFF is accepted and gives -1, whereas decimal text
    // is held to the signed range. A sign may stand before the hex prefix: -$10 is -16. Leading
    // zeros do not mean octal.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"123", 123},
        {"-123", -123},
        {"+7", 7},
        {"  42", 42},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1A", 26},
        {"0X1a", 26},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"007", 7},
        {"0", 0},
        {"999999999", 999999999},
        {"1000000000", 1000000000},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(Numbers, StrToIntRefusesWithTheOriginalText) {
    // Blanks are accepted before the number but not after it, so "42 " is refused. The decimal
    // limits fail by one on either side, and $100000000 needs a 33rd bit. A prefix or a sign
    // without digits is no number.
    for (const char* text : {"", " ", "42 ", "2147483648", "-2147483649", "1.5", "abc", "$", "0x", "1e3",
                             "--1", "+", "12a", "$100000000"}) {
        int v = 99;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        EXPECT_EQ(StrToIntDef(text, -7), -7) << text;
        // The message quotes the text exactly as given, blanks included, so "42 " must appear with
        // its trailing space.
        EXPECT_EQ(ConvertErrorOf([&] { StrToInt(text); }),
                  std::string("'") + text + "' is not a valid integer value");
    }
}

TEST(Numbers, StrToInt64Range) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    // This is 2^32, which a reading that passed through 32 bits would turn into 0.
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    // One above the largest int64_t: the reading must refuse it and not wrap to the negative end.
    EXPECT_EQ(ConvertErrorOf([] { StrToInt64("9223372036854775808"); }),
              "'9223372036854775808' is not a valid integer value");
    EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

TEST(Numbers, StrToFloatReadsTheWholeText) {
    // Unlike the integer readings, this one also allows a blank after the number. Digits may be
    // absent on one side of the point. A value too small for a double reads as 0 (1e-400), while
    // one too large (1e400) is among the refused texts that follow.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1.5", 1.5},
        {" 2.5 ", 2.5},
        {"-.5", -0.5},
        {"+3", 3},
        {"1e3", 1000},
        {"1.5E-5", 1.5e-5},
        {"5.", 5},
        {"0.1", 0.1},
        {"-0", 0},
        {"1E+2", 100},
        {"123456789012345678", 123456789012345678.0},
        {"1e-400", 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a call that returns true without storing a result is caught, even
        // where the expected value is 0.
        double v = -1;
        EXPECT_TRUE(TryStrToFloat(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Grouping separators are refused too: 1,000.5 is not read as 1000.5. Hex, accepted for
    // integers, is not accepted here.
    for (const char* text :
         {"", " ", "1,5", "1,000.5", "abc", "1e", "1e+", ".", "-", "1.5x", "1 5", "1e400", "$10", "0x10"}) {
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(text, v)) << text;
        EXPECT_EQ(ConvertErrorOf([&] { StrToFloat(text); }),
                  std::string("'") + text + "' is not a valid floating point value");
    }
    EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
}

// Forms the C++ library reads but a number text of the system is not.
TEST(Numbers, StrToFloatRefusesLibraryOnlyForms) {
    // strtod would take inf, nan and hex floats as numbers, and would read just the front of a
    // text such as 1.5.2. The reading therefore has to check the form of the whole text itself.
    for (const char* text : {"inf", "-inf", "infinity", "nan", "NAN", "nan(1)", "1.5.2", "--1", "-+1",
                             "1e5.5", "0x1p3", "1e+-5", "- 1"}) {
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(text, v)) << text;
        EXPECT_EQ(ConvertErrorOf([&] { StrToFloat(text); }),
                  std::string("'") + text + "' is not a valid floating point value");
    }
}

TEST(Numbers, PlainReadingsAgreeWithTheFullOnesWhereTheyAnswer) {
    // The plain readings take a part of the texts; what they answer is what the full readings answer, and
    // every text they leave the full readings still decide.
    const char* texts[] = {"0",    "7",     "123456789", "1234567890", "-5",  "+5",     " 5",
                           "5 ",   "",      "12.5",      "-0",         "1e3", "1E-3",   "$1F",
                           "0x1F", "012",   "9.",        ".5",         "-.5", "1,5",    "inf",
                           "nan",  "1e400", "-",         ".",          "0.1", "-12.345"};
    int plainInts = 0, plainFloats = 0;
    for (const char* t : texts) {
        int i = 0, full = 0;
        // The comparison runs one way only: when the plain reading answers, the full one must
        // accept the text and agree. A refusal by the plain reading proves nothing about the text.
        if (TryPlainInt(t, i)) {
            ++plainInts;
            ASSERT_TRUE(TryStrToInt(t, full)) << t;
            EXPECT_EQ(i, full) << t;
        }
        double d = 0, fullD = 0;
        if (TryPlainFloat(t, '.', d)) {
            ++plainFloats;
            ASSERT_TRUE(TryStrToFloat(t, fullD, DefaultFormatSettings())) << t;
            // -0.0 == 0.0 is true, so the sign of "-0" has to be compared on its own.
            EXPECT_EQ(std::signbit(d), std::signbit(fullD)) << t;
            EXPECT_EQ(d, fullD) << t;
        }
        EXPECT_FALSE(TryPlainFloat(t, ',', d)) << t;  // another decimal separator: the full reading's
    }
    // Without these counts a plain reading that refused every text would pass the loop, since
    // nothing would be compared. The integer count is exact, so widening or narrowing what
    // TryPlainInt takes means changing it here as well.
    EXPECT_EQ(plainInts, 4);
    EXPECT_GT(plainFloats, 10);
}

TEST(Numbers, StrToFloatUsesTheSettingsDecimalSeparator) {
    const TFormatSettings fs = CommaDecimal();
    EXPECT_EQ(StrToFloat("1,5", fs), 1.5);
    EXPECT_EQ(StrToFloat("-0,25e1", fs), -2.5);
    // With a comma as the decimal separator the point stops being one. In 1.000,5 the point is the
    // settings' own thousand separator, and it is still refused: grouping is for output only.
    EXPECT_EQ(ConvertErrorOf([&] { StrToFloat("1.5", fs); }), "'1.5' is not a valid floating point value");
    EXPECT_EQ(ConvertErrorOf([&] { StrToFloat("1.000,5", fs); }),
              "'1.000,5' is not a valid floating point value");
}

// The whole-number text is printf's "%.0f", on the fast integer path and off it.
TEST(Numbers, WholeNumberTextIsPrintfsWholeForm) {
    const auto printf0 = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return std::string(buf);
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The halves check printf's ties to even, where 0.5 gives 0 and 2.5 gives 2, and -0.4 keeps
    // its sign as -0. The pairs 9.2e18 and 9.3e18 lie on either side of the int64_t limit, about
    // 9.22e18, beyond which a cast to an integer is undefined.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -2.5,
                                  -0.4,
                                  12.0,
                                  1e15,
                                  1.2e14,
                                  9.2e18,
                                  -9.2e18,
                                  9.3e18,
                                  1e300,
                                  -1e300,
                                  inf,
                                  -inf,
                                  std::nan(""),
                                  4503599627370497.0,
                                  1002550000042.0};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-1e17, 1e17);
    for (int i = 0; i < 2000; ++i) {
        const double v = wide(rng);
        values.push_back(v);
        // The random value is used with its fraction and without it, so both whole and non-whole
        // inputs occur. The division by 1e9 adds short whole numbers, at most 1e8 in size, which
        // the wide range would almost never produce.
        values.push_back(std::trunc(v));
        values.push_back(std::trunc(v / 1e9));
    }
    for (double v : values) EXPECT_EQ(WholeNumberText(v), printf0(v)) << v;
}

TEST(Numbers, FloatToStrShortestFifteenDigits) {
    // The text has at most 15 significant digits with trailing zeros dropped, so 0.1 + 0.2, which
    // is 0.30000000000000004, prints as 0.3. Exponent form starts at 1e15 and below 0.0001:
    // 999999999999999 and 0.0001 are still plain, 1E15 and 1E-5 are not. The exponent carries no
    // plus sign and no padding, and negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-1.5, "-1.5"},
        {12.5, "12.5"},
        {100, "100"},
        {0.25, "0.25"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {1234567.891, "1234567.891"},
        {999999999999999, "999999999999999"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {-2.5e100, "-2.5E100"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1E-5"},
        {1.5e-5, "1.5E-5"},
        {1e-6, "1E-6"},
        {-1e-10, "-1E-10"},
        {9.99999999999999999, "10"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
    EXPECT_EQ(FloatToStr(1.5, CommaDecimal()), "1,5");
    // The settings change the decimal separator but add no grouping, although this record has a
    // thousand separator.
    EXPECT_EQ(FloatToStr(1234567.5, CommaDecimal()), "1234567,5");
    EXPECT_EQ(FloatToStr(1.5e-7, CommaDecimal()), "1,5E-7");
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

// The plain forms FloatToStr writes without the general digit rounding are the same texts.
TEST(Numbers, FloatToStrEqualsTheGeneralFifteenDigitForm) {
    // A copy is changed here, so the fixed settings keep their point and can serve for the other
    // comparison. The thousand separator may stay a comma as well, because the general form does
    // not group.
    TFormatSettings comma = FixedFormatSettings();
    comma.DecimalSeparator = ',';
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(0, 1);
    // These powers reach past both places where the text changes to exponent form, below 0.0001
    // and from 1e15, so plain and exponent texts are both compared.
    std::uniform_int_distribution<int> exp10(-6, 16);
    std::vector<double> values = {0.1 + 0.2, 1.0 / 3, 0.0001, 0.00009999, 999999999999999.9,
                                  1e15,      -0.0,    12.5,   -89.025,    123456789012345.6};
    // exact ties of the 15th digit, and the doubles beside the powers of ten
    for (double v : {123456789012345.5, 12345678901234.25, 0.000152587890625, 9.5367431640625e-7})
        values.push_back(v);
    // The doubles directly beside a power of ten are where the 15-digit rounding may carry into
    // one more digit and so change the form: the double just below 1e15 rounds up to 1E15.
    for (int p = -5; p <= 15; ++p)
        for (double v : {std::pow(10.0, p), std::nextafter(std::pow(10.0, p), 0.0),
                         std::nextafter(std::pow(10.0, p), 1e300)})
            values.push_back(v);
    for (int i = 0; i < 20000; ++i) {
        double v = unit(rng) * std::pow(10.0, exp10(rng));
        if (i % 3 == 0) v = std::round(v * 100) / 100;
        // This replaces the value chosen before it, so i = 15 gives a binary fraction and not a
        // two-decimal number. The shift by 11 leaves 53 random bits, which a double holds exactly.
        if (i % 5 == 0) v = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 64));
        if (i % 2) v = -v;
        values.push_back(v);
    }
    for (double v : values) {
        ASSERT_EQ(FloatToStr(v, FixedFormatSettings()),
                  FloatToStrF(v, ffGeneral, 15, 0, FixedFormatSettings()))
            << v;
        ASSERT_EQ(FloatToStr(v, comma), FloatToStrF(v, ffGeneral, 15, 0, comma)) << v;
    }
}

// The 15-digit rounding gives, for every double, the answer, digits and decimals of the exact integer
// scaling: random bit patterns over the whole range, decimals of few digits and their neighbours, exact
// ties of the 16th digit, roundings that carry into the next power of ten, and the range's edges.
TEST(Numbers, Rounded15IsTheExactScalingsRounding) {
    std::mt19937_64 rng(11);
    std::vector<double> values = {0,
                                  -0.0,
                                  1e-5,
                                  std::nextafter(1e-5, 0.0),
                                  1e15,
                                  std::nextafter(1e15, 0.0),
                                  1e14,
                                  95.025,
                                  -89.025,
                                  90.5,
                                  0.1 + 0.2,
                                  999999999999999.5,
                                  99999999999999.95,
                                  9.999999999999995,
                                  9.9999999999999996,
                                  0.000152587890625,
                                  123456789012345.5,
                                  12345678901234.25,
                                  std::numeric_limits<double>::infinity(),
                                  std::nan("")};
    // Both ends of the range, 1e-5 and 1e15, are crossed by this loop, so values that the rounding
    // must refuse are mixed with those it must answer.
    for (int p = -6; p <= 15; ++p)
        for (double v : {std::pow(10.0, p), std::nextafter(std::pow(10.0, p), 0.0),
                         std::nextafter(std::pow(10.0, p), 1e300)})
            values.push_back(v);
    // 2^-17 is about 7.6e-6 and 2^51 about 2.3e15, so the random values run a little past 1e-5 and
    // 1e15 at both ends.
    std::uniform_int_distribution<int> exp2(-17, 50);
    std::uniform_int_distribution<int> decimals(0, 8);
    for (int i = 0; i < 60000; ++i) {
        // any double of the range: a random 53-bit significand at a random binary exponent
        const double v = std::ldexp(static_cast<double>((rng() >> 11) | (1ull << 52)), exp2(rng) - 52);
        values.push_back(i % 2 ? -v : v);
        // a decimal of few digits and the doubles beside it
        const int d = decimals(rng);
        const double dec = static_cast<double>(rng() % 100000000000ull) / std::pow(10.0, d);
        for (double w : {dec, std::nextafter(dec, 0.0), std::nextafter(dec, 1e300)}) values.push_back(w);
        // I + odd / 2^j has j decimals, the last a 5: a tie of the 16th digit when I has 16 - j digits
        const int j = 1 + static_cast<int>(rng() % 15);
        const uint64_t lowI = static_cast<uint64_t>(std::pow(10.0, 15 - j));
        // The smallest whole part is 10^(15 - j), and the remainder of a division by nine times
        // that keeps the number of digits fixed. For j = 3 the whole part has 13 digits and the
        // fraction 3, as in 1234567890123.375: 16 digits ending in 5, exactly halfway between two
        // 15-digit numbers.
        const uint64_t whole = lowI + rng() % (lowI * 9);
        // Setting the lowest bit keeps the fraction from reducing. With j = 3, 2/8 would be 0.25,
        // one decimal shorter, and the value would no longer be a tie.
        const uint64_t odd = (rng() % (1ull << j)) | 1;
        const double tie = static_cast<double>(whole) + std::ldexp(static_cast<double>(odd), -j);
        for (double w : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)}) values.push_back(w);
        // exact binary fractions below 1
        const int k = 1 + static_cast<int>(rng() % 60);
        // The shift keeps the top min(k, 53) bits, so the integer is below 2^k and the fraction
        // below 1. For k = 3 it is one of 0/8 to 7/8.
        values.push_back(std::ldexp(static_cast<double>(rng() >> (64 - std::min(k, 53))), -k));
    }
    for (double v : values) {
        uint64_t want = 0, got = 0, raw = 0;
        int wantK = -1, gotK = -1, rawK = -1;
        const bool found = rounding_reference::Rounded15(v, want, wantK);
        ASSERT_EQ(Rounded15(v, got, gotK), found) << v;
        ASSERT_EQ(Rounded15Digits(v, raw, rawK), found) << v;
        // When the value is refused there are no digits to compare; agreement on the refusal is
        // all that is checked.
        if (!found) continue;
        ASSERT_EQ(got, want) << v;
        ASSERT_EQ(gotK, wantK) << v;
        // the digits with their zeros: 15 of them, the same number
        ASSERT_GE(raw, 100000000000000ull) << v;
        ASSERT_LT(raw, 1000000000000000ull) << v;
        ASSERT_GE(rawK, wantK) << v;
        // want has its trailing zeros stripped and raw does not, so want is multiplied up to the
        // same number of decimals. For 12.5, want is 125 with 1 decimal and raw is 125000000000000
        // with 13; twelve steps of ten make them equal.
        uint64_t scaled = want;
        for (int z = wantK; z < rawK; ++z) scaled *= 10;
        ASSERT_EQ(raw, scaled) << v;
        std::string fromRaw, fromStripped;
        // Both forms must give the same text, so AppendRoundedDigits itself has to drop the zeros
        // that raw still carries.
        AppendRoundedDigits(fromRaw, raw, rawK, v < 0, '.');
        AppendRoundedDigits(fromStripped, want, wantK, v < 0, '.');
        ASSERT_EQ(fromRaw, fromStripped) << v;
        // the rounding as a double: what reading its text gives
        double read = -1;
        ASSERT_TRUE(Rounded15Digits(v, raw, rawK, &read)) << v;
        // The value read back is a magnitude without the sign, while the text of a negative v
        // starts with a minus, hence fabs.
        ASSERT_EQ(read, std::fabs(std::strtod(fromRaw.c_str(), nullptr))) << v;
    }
}

// The inline rounding's first step, where it decides alone, answers as the whole rounding does, bit for
// bit: over a few million doubles of every kind (random bit patterns at every scale the rounding takes
// and beyond, decimals of few digits and the doubles half an ulp and one ulp beside them, exact ties of
// the 16th digit, 10^15 and 10^14 and their neighbours, 9.99...e14, subnormals, infinities, NaN), with
// and without the rounding's value read back.
TEST(Numbers, Rounded15DigitsAnswersAsTheWholeRounding) {
    std::mt19937_64 rng(23);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0,
                                  -0.0,
                                  inf,
                                  -inf,
                                  std::nan(""),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min() / 3,
                                  1e15 - 1,
                                  1e15 + 1,
                                  999999999999999.0,
                                  999999999999999.4,
                                  999999999999999.5,
                                  999999999999999.6,
                                  9.99999999999999e14,
                                  9.999999999999995e14,
                                  1e14 - 0.5,
                                  1e14 + 0.5,
                                  99999999999999.95,
                                  59.5 / 240,
                                  95.025,
                                  0.1 + 0.2};
    // the powers of ten and the four doubles below and above each
    for (int p = -7; p <= 16; ++p) {
        double below = std::pow(10.0, p), above = below;
        // The first step stores the power itself twice, once from each direction; the next four
        // move one double further away on each side.
        for (int step = 0; step < 5; ++step) {
            values.push_back(below);
            values.push_back(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, inf);
        }
    }
    std::uniform_int_distribution<int> exp2(-60, 60);
    for (int i = 0; i < 1000000; ++i) {
        // any double from 2^-60 to 2^60: a random significand at a random binary exponent
        values.push_back(std::ldexp(static_cast<double>((rng() >> 11) | (1ull << 52)), exp2(rng) - 52));
        // a decimal of up to 15 digits and the doubles one ulp beside it
        const double dec = static_cast<double>(rng() % 1000000000000000ull) / std::pow(10.0, rng() % 20);
        values.push_back(dec);
        values.push_back(std::nextafter(dec, 0.0));
        values.push_back(std::nextafter(dec, inf));
    }
    for (int i = 0; i < 200000; ++i) {
        // I + odd / 2^j: a tie of the 16th digit when I has 16 - j digits
        const int j = 1 + static_cast<int>(rng() % 15);
        const auto lowI = static_cast<uint64_t>(std::pow(10.0, 15 - j));
        const double tie = static_cast<double>(lowI + rng() % (lowI * 9)) +
                           std::ldexp(static_cast<double>((rng() % (1ull << j)) | 1), -j);
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, inf));
        // any bit pattern: subnormals, infinities and NaNs among them
        double any;
        // Copying the bytes gives a double with exactly these bits. A numeric conversion of bits
        // would yield a large whole number and never a subnormal or a NaN.
        const uint64_t bits = rng();
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    // The count is taken before the loop because the loop appends to the same vector; a condition
    // on values.size() would never become false.
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);
    for (const double v : values) {
        // Both functions start from the same markers, and their outputs are compared before found
        // is looked at. A refusal must therefore leave the same contents behind in both, not
        // merely return the same answer.
        uint64_t digits = 1, fullDigits = 1;
        int decimals = -2, fullDecimals = -2;
        double read = -1, fullRead = -1;
        const bool found = Rounded15DigitsInFull(v, fullDigits, fullDecimals, &fullRead);
        ASSERT_EQ(Rounded15Digits(v, digits, decimals, &read), found) << v;
        ASSERT_EQ(digits, fullDigits) << v;
        ASSERT_EQ(decimals, fullDecimals) << v;
        // Compared as bytes, because == would treat 0.0 and -0.0 as equal and a NaN as different
        // from itself.
        ASSERT_EQ(std::memcmp(&read, &fullRead, sizeof read), 0) << v;
        // The outputs are reset so that results left from the previous call cannot pass for those
        // of the call without a read-back value.
        digits = 1;
        decimals = -2;
        ASSERT_EQ(Rounded15Digits(v, digits, decimals), found) << v;
        if (!found) continue;
        ASSERT_EQ(digits, fullDigits) << v;
        ASSERT_EQ(decimals, fullDecimals) << v;
    }
    // with a likely k given: the right one, and one of none, its neighbours and any other (each of those
    // for about a quarter of the values, over a million each); the same answer, and the k kept is the one
    // the first step took
    std::uniform_int_distribution<int> anyK(0, 19);
    for (const double v : values) {
        uint64_t fullDigits = 1;
        int fullDecimals = -2;
        double fullRead = -1;
        const bool found = Rounded15DigitsInFull(v, fullDigits, fullDecimals, &fullRead);
        const int others[] = {-1, fullDecimals - 1, fullDecimals + 1, anyK(rng)};
        for (const int guess : {fullDecimals, others[rng() % 4]}) {
            // -1 stands for no guess, and 0 to 19 are the decimals a 15-digit integer can need in
            // this range: 1e14 takes 0, and 1e-5 is 100000000000000 / 10^19. Neighbours of the
            // right answer that fall outside are skipped.
            if (guess < -1 || guess > 19) continue;
            auto likely = static_cast<signed char>(guess);
            uint64_t digits = 1;
            int decimals = -2;
            double read = -1;
            ASSERT_EQ(Rounded15Digits(v, digits, decimals, &read, &likely), found) << v << " " << guess;
            ASSERT_EQ(digits, fullDigits) << v << " " << guess;
            ASSERT_EQ(decimals, fullDecimals) << v << " " << guess;
            ASSERT_EQ(std::memcmp(&read, &fullRead, sizeof read), 0) << v << " " << guess;
            // A wrong guess may be left alone or replaced by the decimals of the answer, but by no
            // other number, and a refused value must leave it untouched.
            ASSERT_TRUE(likely == guess || (found && likely == decimals)) << v << " " << guess;
            // The previous call may have replaced the guess with the right answer, so it is set
            // again; otherwise this call would no longer be tested with a wrong one.
            likely = static_cast<signed char>(guess);
            digits = 1;
            decimals = -2;
            ASSERT_EQ(Rounded15Digits(v, digits, decimals, nullptr, &likely), found) << v << " " << guess;
            if (!found) continue;
            ASSERT_EQ(digits, fullDigits) << v << " " << guess;
            ASSERT_EQ(decimals, fullDecimals) << v << " " << guess;
        }
    }
}

// The quotient of an integer by a power of ten without the division is the division's, bit for bit:
// every power the rounding takes, over 15-digit integers (the rounding's digits), integers of every
// size below 2^53, and the integers whose quotients lie next to a power of two (where the nearest
// double's neighbours are not evenly spaced) or next to a half between two doubles.
TEST(Numbers, QuotientOfPowerOfTenIsTheDivisions) {
    std::mt19937_64 rng(31);
    // All numbers stay below 2^53, where an integer converts to a double exactly. The division is
    // then the only step of the expected value that rounds.
    std::vector<uint64_t> numbers = {0,
                                     1,
                                     2,
                                     3,
                                     5,
                                     10,
                                     99999999999999ull,
                                     100000000000000ull,
                                     999999999999999ull,
                                     1000000000000000ull,
                                     (uint64_t{1} << 53) - 1};
    for (int i = 0; i < 300000; ++i) {
        numbers.push_back(100000000000000ull + rng() % 900000000000000ull);
        // The second shift, by 0 to 52 bits, spreads the numbers over all sizes. Without it nearly
        // all of them would have 15 or 16 digits.
        numbers.push_back((rng() >> 11) >> (rng() % 53));
    }
    // A failed ASSERT inside the lambda leaves only the lambda, so the loops go on and report
    // further mismatches.
    const auto check = [](uint64_t n, int k) {
        const double want = static_cast<double>(n) / kRoundingPowers[k];
        const double got = QuotientOfPowerOfTen(n, k);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << n << " / 10^" << k;
    };
    for (int k = 0; k <= 19; ++k) {
        for (const uint64_t n : numbers) check(n, k);
        // beside 2^j * 10^k, and beside (m + 1/2) * 2^j * 10^k for random 53-bit m
        for (int j = -70; j <= 52; ++j) {
            // The span of j suits every k in the loop: for k = 0 the centre 2^52 comes from j =
            // 52, while for k = 19 a centre just above 1, about 1.08, comes from j = -63.
            const long double power = std::ldexp(static_cast<long double>(kRoundingPowers[k]), j);
            for (int side = 0; side < 2; ++side) {
                const long double centre =
                    side == 0
                        ? power
                        : power * (1 + (static_cast<long double>(rng() >> 11) + 0.5L) / 9007199254740992.0L);
                // Centres outside 1 to 2^53 - 1 are dropped, which keeps the cast to an integer in
                // range and the tested numbers exact as doubles.
                if (centre < 1 || centre > 9007199254740991.0L) continue;
                const auto c = static_cast<uint64_t>(centre);
                for (uint64_t d = 0; d < 6; ++d) {
                    // c is unsigned, so c - d would wrap to a huge number for a small c. With k =
                    // 1 and j = 0 the centre is 10, and the numbers 5 to 15 are checked.
                    if (c >= d) check(c - d, k);
                    if (c + d < (uint64_t{1} << 53)) check(c + d, k);
                }
            }
        }
    }
}

TEST(Numbers, FloatToStrFFixedRoundsTheDecimalDigitsHalfAwayFromZero) {
    // The value is first rounded to the given precision as a decimal, then to the wanted digits.
    // The double 2.675 lies slightly below its decimal form, yet at 15 digits it is
    // 2.67500000000000, and the half goes away from zero to 2.68. When the whole part has more
    // digits than the precision allows, exponent form is used, as for 1234567 at precision 4. A
    // negative value that rounds to zero loses its minus.
    const struct {
        double value;
        int precision, digits;
        const char* text;
    } cases[] = {
        {0.125, 15, 2, "0.13"},
        {-0.125, 15, 2, "-0.13"},
        {2.675, 15, 2, "2.68"},
        {1.005, 15, 2, "1.01"},
        {0.5, 15, 0, "1"},
        {1.5, 15, 0, "2"},
        {2.5, 15, 0, "3"},
        {-0.001, 15, 2, "0.00"},
        {5, 15, 0, "5"},
        {5, 15, 3, "5.000"},
        {0, 15, 2, "0.00"},
        {12345.6789, 15, 2, "12345.68"},
        {0.999, 15, 2, "1.00"},
        {99.995, 15, 2, "100.00"},
        {1e20, 15, 2, "1E20"},
        {1234567, 4, 2, "1.235E6"},
        {0.000012345, 15, 8, "0.00001235"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, ffFixed, c.precision, c.digits), c.text) << c.value << " " << c.digits;
    EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 2, CommaDecimal()), "1234,50");
}

TEST(Numbers, FloatToStrFOtherFormats) {
    EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1,234,567.89");
    EXPECT_EQ(FloatToStrF(-1234567.891, ffNumber, 15, 0), "-1,234,568");
    // Grouping follows the rounding: 999.5 has three whole digits and needs no separator until it
    // carries to 1,000.
    EXPECT_EQ(FloatToStrF(999.5, ffNumber, 15, 0), "1,000");
    EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1, CommaDecimal()), "1.234,5");
    EXPECT_EQ(FloatToStrF(1234.5678, ffGeneral, 6, 0), "1234.57");
    EXPECT_EQ(FloatToStrF(1234567, ffGeneral, 4, 0), "1.235E6");
    // In the general form the last argument is the least number of exponent digits, so 0 gives E6
    // and 2 gives E06.
    EXPECT_EQ(FloatToStrF(1234567, ffGeneral, 4, 2), "1.235E06");
    // The exponent form writes a plus sign and keeps trailing zeros, so the precision is the exact
    // number of significant digits: 3 turns 0.00012 into 1.20E-004.
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 5, 2), "1.2345E+03");
    EXPECT_EQ(FloatToStrF(-0.00012, ffExponent, 3, 3), "-1.20E-004");
}

TEST(Numbers, FormatFloatMasks) {
    // The section is chosen by the rounded value, so 0.001 under 0.00 takes the zero section. An
    // empty negative section falls back to the first one with a minus. A # prints nothing for a
    // missing digit, which leaves an empty text for 0, while surplus whole digits are written in
    // full however short the mask is. E+ shows the sign of any exponent, E- only that of a
    // negative one. Quoted parts are copied literally.
    const struct {
        const char* mask;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 2.675, "2.68"},
        {"0.00", -2.675, "-2.68"},
        {"0.00", -0.001, "0.00"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.#", 1234.56, "1,234.6"},
        {"#,##0.#", 1234, "1,234"},
        {"#,##0", 100, "100"},
        {"#,##0", 1000, "1,000"},
        {"#,##0", -1234, "-1,234"},
        {"#,##0", 0, "0"},
        {"#", 0, ""},
        {"#.##", 0, ""},
        {"#", 0.4, ""},
        {"0", 0, "0"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 12345678, "12345678"},
        {"00000", 42, "00042"},
        {"######0.00", 3.14159, "3.14"},
        {"######0.00", -3.14159, "-3.14"},
        {"######0.00", 12345678.5, "12345678.50"},
        {"0.######################", 0.1, "0.1"},
        {"0.######################", 1.0 / 3, "0.333333333333333"},
        {"0.######################", 12, "12"},
        {"0.0", 0.05, "0.1"},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1.5"},
        {"#.00", 0.5, ".50"},
        {"$#,##0.00", 1234.5, "$1,234.50"},
        {"0 'kg'", 5, "5 kg"},
        {"\"#\"0", 5, "#5"},
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00)", 5, "5.00"},
        {"0.00;(0.00);'zero'", 0, "zero"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"0.00;;'zero'", -5, "-5.00"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.012345, "1.23E-02"},
        {"0.0E-0", 0.00012345, "1.2E-4"},
        {"0.0E-0", 12345, "1.2E4"},
        {"", 1.5, "1.5"},
        {".00", 12.5, "12.50"},
        {"'N/A'", 5, "N/A"},
        {"0.00;-0.00;'-'", 0, "-"},
        // Digit placeholders after the exponent's digits stand for nothing.
        {"0E+0 000000000000000000000000", 1, "1E+0 "},
        {"#E-0 #", 12, "1E1 "},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.mask, c.value), c.text) << c.mask << " " << c.value;
    // The mask itself is still written with a point and a comma; the settings decide only which
    // characters come out.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, CommaDecimal()), "1.234,50");
}

TEST(Numbers, RoundIsBankersTruncGoesTowardZero) {
    // Halves go to the even neighbour in Round, so 1.5 and 2.5 both give 2, unlike the fixed
    // format, which writes 2.5 as 3. The negative rows tell Trunc from Floor: -2.7 gives -2 and
    // -3.
    const struct {
        double value;
        int64_t round, trunc, floor, ceil;
    } cases[] = {
        {0.5, 0, 0, 0, 1},   {1.5, 2, 1, 1, 2},      {2.5, 2, 2, 2, 3},      {3.5, 4, 3, 3, 4},
        {-0.5, 0, 0, -1, 0}, {-1.5, -2, -1, -2, -1}, {-2.5, -2, -2, -3, -2}, {2.4, 2, 2, 2, 3},
        {2.6, 3, 2, 2, 3},   {-2.7, -3, -2, -3, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Round(c.value), c.round) << c.value;
        EXPECT_EQ(Trunc(c.value), c.trunc) << c.value;
        EXPECT_EQ(Floor(c.value), c.floor) << c.value;
        EXPECT_EQ(Ceil(c.value), c.ceil) << c.value;
    }
    EXPECT_DOUBLE_EQ(Int(-2.75), -2);
    EXPECT_DOUBLE_EQ(Frac(-2.75), -0.75);
    // The result is an int64_t, which cannot hold 1e300, so the call must throw and not return a
    // meaningless integer.
    EXPECT_THROW(Round(1e300), EConvertError);
}

TEST(Numbers, CurrencyKeepsFourDecimalsTiesToEven) {
    // Scaled holds the amount times 10000. 1.23455 becomes 12345.5 and goes to the even 12346,
    // while 1.23445 becomes 12344.5 and goes to 12344.
    EXPECT_EQ(Currency::FromDouble(1.23455).Scaled, 12346);
    EXPECT_EQ(Currency::FromDouble(1.23445).Scaled, 12344);
    EXPECT_EQ(Currency::FromDouble(-1.23455).Scaled, -12346);
    EXPECT_EQ(Currency::FromDouble(12.5).Scaled, 125000);
    // The text reading follows the same rule: 0.00005 is half a unit and goes to 0, 0.00015 is one
    // and a half and goes to 2.
    EXPECT_EQ(StrToCurr("0.00005").Scaled, 0);
    EXPECT_EQ(StrToCurr("0.00015").Scaled, 2);
    EXPECT_EQ(StrToCurr("-12.34567").Scaled, -123457);
    EXPECT_EQ(StrToCurr("922337203685477.5807").Scaled, INT64_MAX);
    EXPECT_EQ(StrToCurr("1e3").Scaled, 10000000);
    // Times 10000 this is 9223372036854780000, just past INT64_MAX. The message is that of the
    // floating point readings.
    EXPECT_EQ(ConvertErrorOf([] { StrToCurr("922337203685478"); }),
              "'922337203685478' is not a valid floating point value");
    EXPECT_EQ(ConvertErrorOf([] { StrToCurr("1,5"); }), "'1,5' is not a valid floating point value");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(125000)), "12.5");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(-1)), "-0.0001");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(30000)), "3");
    // The lowest amount, whose magnitude does not fit in an int64_t, must still print all its
    // digits.
    EXPECT_EQ(CurrToStr(Currency::FromScaled(INT64_MIN)), "-922337203685477.5808");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(15000), CommaDecimal()), "1,5");
}

TEST(Numbers, BooleanTexts) {
    // True is written as -1 unless names are asked for. In the other direction any of the numbers
    // tried here other than 0 counts as true, and the words are matched without regard to case.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_EQ(BoolToStr(false, true), "False");
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"true", true}, {"TRUE", true}, {"False", false}, {"0", false}, {"-1", true}, {"2", true}};
    for (const auto& c : cases) EXPECT_EQ(StrToBool(c.text), c.value) << c.text;
    EXPECT_EQ(ConvertErrorOf([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
    EXPECT_EQ(ConvertErrorOf([] { StrToBool(""); }), "'' is not a valid boolean value");
}

TEST(FormatSettings, FixedDefaultsAndAMutableProcessRecord) {
    const TFormatSettings& fixed = FixedFormatSettings();
    EXPECT_EQ(fixed.DecimalSeparator, '.');
    EXPECT_EQ(fixed.ThousandSeparator, ',');
    EXPECT_EQ(fixed.DateSeparator, '/');
    EXPECT_EQ(fixed.TimeSeparator, ':');
    EXPECT_EQ(fixed.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fixed.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(fixed.ShortMonthNames[0], "Jan");
    EXPECT_EQ(fixed.LongMonthNames[2], "March");
    EXPECT_EQ(fixed.ShortDayNames[0], "Sun");

    // This has to be a reference: the assignment must reach the record that calls without a
    // settings argument read, as the next two checks show.
    TFormatSettings& process = DefaultFormatSettings();
    const TFormatSettings saved = process;
    process.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    EXPECT_EQ(StrToFloat("2,5"), 2.5);
    // Settings passed explicitly win over the changed process record, and the fixed record is
    // separate from it.
    EXPECT_EQ(FloatToStr(2.5, FixedFormatSettings()), "2.5");
    EXPECT_EQ(FixedFormatSettings().DecimalSeparator, '.');
    // Tests that run later in the same process rely on the point as decimal separator, so the
    // saved copy goes back. EXPECT checks continue after a mismatch, so a failed comparison above
    // does not skip this.
    process = saved;
    EXPECT_EQ(FloatToStr(2.5), "2.5");
}
