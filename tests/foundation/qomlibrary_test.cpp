#include "foundation/QOMLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "platform/FormatSettings.h"

namespace {

struct ReplaceCase {
    std::string text, find, replacement, expected;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const ReplaceCase&, std::ostream* os) {
    *os << "case";
}

class ReplaceAllCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllCases, ReplacesLeftToRightWithoutRescanning) {
    const auto& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllCases,
    ::testing::Values(ReplaceCase{"a-b-c", "-", "+", "a+b+c"}, ReplaceCase{"aaa", "a", "aa", "aaaaaa"},
                      ReplaceCase{"aaaa", "aa", "a", "aa"}, ReplaceCase{"Abc abc", "abc", "x", "Abc x"},
                      ReplaceCase{"abc", "", "x", "abc"}, ReplaceCase{"abc", "z", "x", "abc"},
                      ReplaceCase{"", "a", "x", ""}, ReplaceCase{"xax", "x", "", "a"}));

TEST(CopyFileTo, CopiesByteForByteAndOverwrites) {
    TempFolder dir;
    std::string bytes("a\r\nb\0c\xFF", 7);
    WriteBytes(dir / "src", bytes);
    WriteBytes(dir / "dst", "older and longer content");
    EXPECT_TRUE(CopyFileTo(dir / "src", dir / "dst"));
    EXPECT_EQ(ReadBytes(dir / "dst"), bytes);
    EXPECT_FALSE(CopyFileTo(dir / "none", dir / "dst2"));
    EXPECT_FALSE(CopyFileTo(dir / "src", dir / "no/such/folder/x"));
}

struct JsonCase {
    std::vector<std::string> names;
    std::string expected;
};

// Test names stay short: the cases hold bytes that do not print well.
void PrintTo(const JsonCase&, std::ostream* os) {
    *os << "case";
}

class JsonPairs : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonPairs, WalksDownNestedObjects) {
    auto doc = nlohmann::ordered_json::parse(
        R"({"task":{"name":"Approve","step":3,"ok":true,"none":null,
            "detail":{"who":{"id":"u1","deep":{"x":"5"}}},"list":[1,"a"]},"top":"t"})");
    auto n = GetParam().names;
    n.resize(5);
    EXPECT_EQ(GetJSONPairValue(doc, n[0], n[1], n[2], n[3], n[4]), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, JsonPairs,
    ::testing::Values(
        JsonCase{{"top"}, "t"}, JsonCase{{"task", "name"}, "Approve"}, JsonCase{{"task", "step"}, "3"},
        JsonCase{{"task", "ok"}, "true"}, JsonCase{{"task", "none"}, ""},
        JsonCase{{"task", "detail", "who", "id"}, "u1"},
        JsonCase{{"task", "detail", "who", "deep", "x"}, "5"},
        JsonCase{{"task", "detail", "who"}, R"({"id":"u1","deep":{"x":"5"}})"},
        JsonCase{{"task", "list"}, R"([1,"a"])"}, JsonCase{{"task", "missing"}, ""},
        JsonCase{{"Task", "name"}, ""},  // names are exact
        JsonCase{{"task", "name", "deeper"}, ""},
        JsonCase{{"task", "name", "step"}, "3"},  // looked up beside a value that is no object
        JsonCase{{""}, ""}, JsonCase{{"", "name"}, ""},
        JsonCase{
            {"task", "", "name"},
            R"({"name":"Approve","step":3,"ok":true,"none":null,"detail":{"who":{"id":"u1","deep":{"x":"5"}}},"list":[1,"a"]})"}));

TEST(GetJSONPairValue, NonObjectGivesEmpty) {
    EXPECT_EQ(GetJSONPairValue(nlohmann::ordered_json::array({1, 2}), "a"), "");
    EXPECT_EQ(GetJSONPairValue(nlohmann::ordered_json(), "a"), "");
}

TEST(MobileLog, TimestampUsesTheTwelveHourClockWithMilliseconds) {
    EXPECT_EQ(MobileLogTimeText(platform::EncodeDateTime(2025, 9, 10, 14, 5, 33, 7)),
              "10/09/2025 02:05:33:007 PM");
    EXPECT_EQ(MobileLogTimeText(platform::EncodeDateTime(2025, 1, 2, 0, 0, 0, 999)),
              "02/01/2025 12:00:00:999 AM");
    EXPECT_EQ(MobileLogTimeText(platform::EncodeDateTime(2025, 1, 2, 12, 30, 0, 0)),
              "02/01/2025 12:30:00:000 PM");
    auto& fs = platform::DefaultFormatSettings();
    auto saved = fs;
    fs.DateSeparator = '.';
    fs.TimeSeparator = '-';
    EXPECT_EQ(MobileLogTimeText(platform::EncodeDateTime(2025, 9, 10, 23, 59, 1, 50)),
              "10.09.2025 11-59-01-050 PM");
    fs = saved;
}

TEST(MobileLog, WritesNothingWhileDisabled) {
    ASSERT_FALSE(MobileLogEnabled);
    WriteMobileLog("x");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(QO_SOURCE_DIR) / "MobileLog"));
}

TEST(TraceLog, WritesTheDayFileOnlyWhileTheMarkerExists) {
    TempFolder dir;
    TraceLogFolder = dir.path().string();
    WriteTraceLog("before marker");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    WriteBytes(dir / "traceequaltotrue.txt", "");
    WriteTraceLog("one");
    WriteTraceLog(">>two");
    std::filesystem::path log;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("dLog", 0) == 0) log = e.path();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.filename().string().size(), std::string("dLog250910.txt").size());
    EXPECT_EQ(log.extension(), ".txt");
    EXPECT_EQ(ReadBytes(log.string()), "one\r\n\r\n>>two\r\n");
    TraceLogFolder.clear();
}

}  // namespace
