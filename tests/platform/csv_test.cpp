/*
 * Checks ParseCsv and FormatCsvRecord against each other and against fixed records, covering line
 * ends, quoting, other separators and refusal. Each case builds its own input, so the tests share
 * no state and can run in any order.
 */
#include "platform/Csv.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"

using namespace platform;

namespace {

using Records = std::vector<TCsvRecord>;

TEST(Csv, ParsesRecordsAsRfc4180WritesThem) {
    const struct {
        std::string text;
        Records records;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},  // LF ends and no end after the last record
        {"a\rb\r", {{"a"}, {"b"}}},
        {" a , b ", {{" a ", " b "}}},  // blanks belong to the field
        {"\"x,y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n", {{"x,y", "say \"hi\"", "two\r\nlines"}}},
        {"a,,\r\n", {{"a", "", ""}}},
        {"a\r\n\r\nb\r\n", {{"a"}, {}, {"b"}}},  // an empty line is a record without fields
        {"\"\"\r\n", {{""}}},
        {"Grüße,€\r\n", {{"Grüße", "€"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCsv(c.text), c.records) << c.text;
    EXPECT_EQ(ParseCsv("a;b\r\n", ';'), (Records{{"a", "b"}}));
}

TEST(Csv, MalformedQuotingIsRefusedWithTheRecord) {
    for (const std::string text : {"ok\r\nab\"c\r\n", "ok\r\n\"ab\"c\r\n", "ok\r\n\"open"}) {
        try {
            ParseCsv(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test and the rest of the message stays free. Records count from 1: "ok" is
            // the first.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid CSV text in record 2: ", 0), 0u) << e.what();
        }
    }
}

TEST(Csv, QuotesOnlyWhereNeededAndReadsBackWhatItWrote) {
    const TCsvRecord fields{"plain", "with,comma", "say \"hi\"", "two\nlines", "", " blank "};
    const std::string line = FormatCsvRecord(fields);
    EXPECT_EQ(line, "plain,\"with,comma\",\"say \"\"hi\"\"\",\"two\nlines\",, blank ");
    // The formatted record has no line end of its own, so one is added. The bare line feed in the
    // fourth field survives because that field was quoted.
    EXPECT_EQ(ParseCsv(line + "\r\n"), Records{fields});
    EXPECT_EQ(FormatCsvRecord({"a;b", "c,d"}, ';'), "\"a;b\";c,d");
}

}  // namespace
