// The operators' fast number reading and writing give exactly what the platform's conversions give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formula/NumberText.h"
#include "platform/DecimalText.h"
#include "platform/Numbers.h"

namespace {

using platform::FixedFormatSettings;
using platform::TFormatSettings;

TEST(NumberText, WritingMatchesTheGeneralNumberWriting) {
    TFormatSettings comma = FixedFormatSettings();
    comma.DecimalSeparator = ',';
    std::mt19937_64 rng(7);
    std::vector<double> values = {0.1 + 0.2,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1234567890123.125,
                                  999999999999999.9,
                                  0.0001,
                                  0.00009999,
                                  95.025,
                                  -89.025,
                                  1e15,
                                  1e-5,
                                  123456789012345.6,
                                  0.5,
                                  -0.0};
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> exp10(-6, 16);
    for (int i = 0; i < 20000; ++i) {
        double v = unit(rng) * std::pow(10.0, exp10(rng));
        if (i % 3 == 0) v = std::round(v * 100) / 100;  // amounts with two decimals
        if (i % 2) v = -v;
        values.push_back(v);
    }
    // the general writing's text where it has no exponent; elsewhere its digits in plain form, which read
    // back as the same number
    for (double v : values) {
        if (std::fabs(v) >= 1e-5 && std::fabs(v) < 1e-4) continue;  // fixed form here (next test)
        for (const TFormatSettings& fs : {FixedFormatSettings(), comma}) {
            const std::string text = formula_numbers::WriteNumber(v, fs);
            const std::string general = platform::FloatToStr(v, fs);
            if (general.find('E') == std::string::npos) {
                ASSERT_EQ(text, general) << v;
            } else {
                ASSERT_EQ(text.find('E'), std::string::npos) << v;
                ASSERT_EQ(platform::StrToFloat(text, fs), platform::StrToFloat(general, fs)) << v;
            }
        }
    }
}

// No number is written with an exponent, so that its text reads back as the number in an expression and
// in a numeric field (which keeps the number characters only); a number that is not finite has no text.
TEST(NumberText, NumbersAreWrittenWithoutAnExponent) {
    TFormatSettings comma = FixedFormatSettings();
    comma.DecimalSeparator = ',';
    const struct {
        double value;
        const char* text;
    } cases[] = {{1e15, "1000000000000000"},
                 {1e18, "1000000000000000000"},
                 {1.5e20, "150000000000000000000"},
                 {-1.23456789012345e16, "-12345678901234500"},
                 {1e-9, "0.000000001"},
                 {-1.5e-7, "-0.00000015"},
                 {1.0 / 3e6, "0.000000333333333333333"}};
    for (const auto& c : cases) {
        EXPECT_EQ(formula_numbers::WriteNumber(c.value, FixedFormatSettings()), c.text) << c.value;
        EXPECT_EQ(platform::StrToFloat(c.text, FixedFormatSettings()),
                  platform::StrToFloat(platform::FloatToStr(c.value, FixedFormatSettings()),
                                       FixedFormatSettings()));
    }
    EXPECT_EQ(formula_numbers::WriteNumber(2.5e-8, comma), "0,000000025");
    for (const double v :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_THROW(formula_numbers::WriteNumber(v, FixedFormatSettings()), ENumberOutOfRange);
}

// Numbers from 0.00001 to below 0.0001 keep the fixed form (the platform's general form takes the
// exponent there); the 15 significant digits are the same.
TEST(NumberText, SmallNumbersFromTheFifthDecimalAreWrittenFixed) {
    TFormatSettings comma = FixedFormatSettings();
    comma.DecimalSeparator = ',';
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{0.00001, "0.00001"},
                          {-0.00005, "-0.00005"},
                          {0.0000125, "0.0000125"},
                          {1.0 / 30000, "0.0000333333333333333"},
                          {0.00009999999999999999, "0.0001"},
                          {0.000009, "0.000009"},
                          {0.0001, "0.0001"},
                          {1e-6, "0.000001"}};
    for (const Case& c : cases)
        EXPECT_EQ(formula_numbers::WriteNumber(c.value, FixedFormatSettings()), c.text);
    EXPECT_EQ(formula_numbers::WriteNumber(0.000025, comma), "0,000025");
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> span(1e-5, 1e-4);
    for (int i = 0; i < 5000; ++i) {
        const double v = span(rng);
        const std::string text = formula_numbers::WriteNumber(v, FixedFormatSettings());
        ASSERT_EQ(text.find('E'), std::string::npos) << v;
        // the same digits as the exponent form
        const std::string exp = platform::FloatToStr(v, FixedFormatSettings());
        ASSERT_EQ(platform::StrToFloat(text, FixedFormatSettings()),
                  platform::StrToFloat(exp, FixedFormatSettings()))
            << v;
    }
}

TEST(NumberText, PlainDecimalsReadAsTheNumberReadingReadsThem) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> digit(0, 9), length(1, 15);
    for (int i = 0; i < 20000; ++i) {
        std::string text = i % 2 ? "-" : "";
        const int n = length(rng);
        const int dot = std::uniform_int_distribution<int>(0, n)(rng);
        for (int k = 0; k < n; ++k) {
            if (k == dot && k > 0) text += '.';
            text += static_cast<char>('0' + digit(rng));
        }
        double fast = 0;
        ASSERT_TRUE(formula_numbers::ReadPlainNumber(text, '.', fast)) << text;
        ASSERT_EQ(fast, platform::StrToFloat(text, FixedFormatSettings())) << text;
    }
    // zeros before the first other digit are not among the 15: quotients below 1 and numbers with leading
    // zeros, up to 22 decimals
    std::uniform_int_distribution<int> zeros(1, 8);
    for (int i = 0; i < 20000; ++i) {
        std::string text = i % 2 ? "-" : "";
        text += i % 3 ? "0." : "000";
        if (i % 3 == 0) text += ".";
        text.append(static_cast<size_t>(zeros(rng) - 1), '0');
        const int n = length(rng);
        for (int k = 0; k < n; ++k)
            text += static_cast<char>('0' + (k == 0 ? 1 + digit(rng) % 9 : digit(rng)));
        double fast = 0;
        ASSERT_TRUE(formula_numbers::ReadPlainNumber(text, '.', fast)) << text;
        ASSERT_EQ(fast, platform::StrToFloat(text, FixedFormatSettings())) << text;
    }
    double v = 0;
    for (const char* text :
         {"", "-", "1e5", " 1", "1,5", "1.2.3", "1234567890123456", "12a", "0.1234567890123456",
          "0.00000000000000000000001", "00000000000000001234567890123456"})
        EXPECT_FALSE(formula_numbers::ReadPlainNumber(text, '.', v)) << text;
    for (const char* text : {"0.247916666666667", "-0.0000333333333333333", "0.0000000000000000000001",
                             "0000000000000000012.5"}) {
        EXPECT_TRUE(formula_numbers::ReadPlainNumber(text, '.', v)) << text;
        EXPECT_EQ(v, platform::StrToFloat(text, FixedFormatSettings())) << text;
    }
    EXPECT_TRUE(formula_numbers::ReadPlainNumber("1,5", ',', v));
    EXPECT_EQ(v, 1.5);
}

// The number a written result reads back as, found without the text, is the one reading the text gives,
// and the text written later from that form is the text (where no form is found, the caller writes the
// text and reads it).
TEST(NumberText, AWrittenNumberReadsBackAsFoundWithoutItsText) {
    std::mt19937_64 rng(5);
    const double inf = std::numeric_limits<double>::infinity();
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-8, 17);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1,
                                  -1,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  2.0 / 3 * 3,
                                  1e15,
                                  999999999999999.0,
                                  1e15 - 0.5,
                                  0.00001,
                                  0.0000125,
                                  0.00001 / 3,
                                  95.025,
                                  -89.025,
                                  1e-5 * 0.99999,
                                  123456789012345.6,
                                  0.5e-4,
                                  inf,
                                  -inf,
                                  std::nan(""),
                                  1e14 + 0.5};
    for (int i = 0; i < 20000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    for (int i = 0; i < 2000; ++i) values.push_back(std::round(mantissa(rng) * 1e6) / 1e3);
    // binary fractions n / 2^f, which are decimals of f places: of up to 15 digits (taken from their bits
    // alone) and just over (rounded), up to the largest n of 15 digits for each f and past it
    std::uniform_int_distribution<int64_t> odd(0, int64_t{1} << 40);
    for (int f = 1; f <= 16; ++f) {
        const double scale = std::ldexp(1.0, -f);
        const auto most = static_cast<int64_t>(999999999999999 / static_cast<int64_t>(std::pow(5.0, f)));
        for (const int64_t n : {int64_t{1}, int64_t{3}, most - 2, most - 1, most, most + 1, most + 2})
            for (const double sign : {1.0, -1.0}) values.push_back(sign * static_cast<double>(n) * scale);
        for (int i = 0; i < 200; ++i) values.push_back(static_cast<double>(odd(rng) >> (i % 40) | 1) * scale);
    }
    for (const char dec : {'.', ','}) {
        platform::TFormatSettings fs = FixedFormatSettings();
        fs.DecimalSeparator = dec;
        // one text written over again, as a prepared value's is: longer, shorter and as long as before
        std::string reused;
        for (const double v : values) {
            if (!std::isfinite(v)) continue;  // no text (above)
            const std::string text = formula_numbers::WriteNumber(v, fs);
            double read = 0;
            const bool plain = formula_numbers::ReadPlainNumber(text, dec, read);
            formula_numbers::WrittenForm form;
            if (formula_numbers::WrittenNumber(v, form)) {
                ASSERT_TRUE(plain) << text;
                ASSERT_EQ(form.read, read) << text;
                ASSERT_EQ(std::signbit(form.read), std::signbit(read)) << text;
                ASSERT_EQ(formula_numbers::WriteNumber(v, form, fs), text);
                formula_numbers::WriteNumberTo(reused, v, form, fs);
                ASSERT_EQ(reused, text);
            }
        }
    }
}

// The text of a written form's digits and decimals is the platform's text of them, for digits of every
// length with every count of decimals, trailing zeros and zeros after the separator.
TEST(NumberText, DigitsAreWrittenAsThePlatformWritesThem) {
    std::mt19937_64 rng(17);
    std::string reused, want;
    const uint64_t tens[] = {1,           10,           100,           1000,           10000,
                             100000,      1000000,      10000000,      100000000,      1000000000,
                             10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000};
    for (int i = 0; i < 2000000; ++i) {
        // 1 to 15 digits, some of them trailing zeros, at most 19 decimals
        const int length = 1 + static_cast<int>(rng() % 15);
        uint64_t digits = tens[length - 1] + rng() % (tens[length - 1] * 9);
        const int zeros = static_cast<int>(rng() % static_cast<uint64_t>(length));
        if (i % 2) digits = digits / tens[zeros] * tens[zeros];
        const int decimals = static_cast<int>(rng() % 20);
        const bool negative = rng() % 2;
        const char dec = i % 3 ? '.' : ',';
        formula_numbers::WriteDigitsTo(reused, digits, decimals, negative, dec);
        want.clear();
        platform::AppendRoundedDigits(want, digits, decimals, negative, dec);
        ASSERT_EQ(reused, want) << digits << " " << decimals;
    }
}

// Every shape of text the writer puts together, each once: 1 to 15 digits with every count of them
// trailing zeros, at every count of decimals, both signs, into a text reused from a longer and a shorter
// one.
TEST(NumberText, EveryShapeOfDigitsIsWrittenAsThePlatformWritesIt) {
    std::string want;
    uint64_t ones = 0;
    for (int length = 1; length <= 15; ++length) {
        ones = ones * 10 + 1;  // 1, 11, 111, ...
        for (int zeros = 0; zeros < length; ++zeros) {
            uint64_t digits = ones * 7;
            if (digits >= 1000000000000000ull) digits = ones;
            uint64_t power = 1;
            for (int z = 0; z < zeros; ++z) power *= 10;
            digits = digits / power * power;
            for (int decimals = 0; decimals <= 19; ++decimals)
                for (const bool negative : {false, true})
                    for (const char* before : {"", "-1234567890.1234567890123"}) {
                        std::string reused = before;
                        formula_numbers::WriteDigitsTo(reused, digits, decimals, negative, ',');
                        want.clear();
                        platform::AppendRoundedDigits(want, digits, decimals, negative, ',');
                        ASSERT_EQ(reused, want) << digits << " " << decimals << " " << negative;
                    }
        }
    }
}

// Quotients below 1 that do not terminate have their form too: their texts have up to 15 significant
// digits after the zeros that follow the separator.
TEST(NumberText, AQuotientBelowOneHasItsForm) {
    const double values[] = {59.5 / 240, 1.0 / 3, -2.0 / 3, 1.0 / 7, 0.0001 / 3, 0.1 + 0.2 - 0.3 + 0.01};
    for (const double v : values) {
        const std::string text = formula_numbers::WriteNumber(v, FixedFormatSettings());
        formula_numbers::WrittenForm form;
        ASSERT_TRUE(formula_numbers::WrittenNumber(v, form)) << text;
        EXPECT_EQ(form.read, platform::StrToFloat(text, FixedFormatSettings())) << text;
        EXPECT_EQ(formula_numbers::WriteNumber(v, form, FixedFormatSettings()), text);
    }
    EXPECT_EQ(formula_numbers::WriteNumber(59.5 / 240, FixedFormatSettings()), "0.247916666666667");
}

}  // namespace
