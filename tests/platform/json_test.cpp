/*
 * Checks the JSON helpers by exact text, so a change in spacing, member order or escaping fails a
 * comparison. The usual path is to parse a literal, look it up or edit it through the pair
 * functions, and compare the text written back. JSONQuote and JSONToString then serve as the
 * reference for the routines that write into a buffer.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace platform;

namespace {

TEST(Json, MemberOrderIsKeptAndOutputIsCompact) {
    TJSONValue v = ParseJSON("{ \"z\" : 1, \"a\" : [ true, null, 2.5 ], \"m\" : { \"y\" : \"x\" } }");
    EXPECT_EQ(JSONToString(v), "{\"z\":1,\"a\":[true,null,2.5],\"m\":{\"y\":\"x\"}}");
}

// AddPair on a name already present drops the old member and appends the new one, so dbpath goes
// from first place to last. RemovePair tells whether it found the name, hence true and then false
// for user.
TEST(Json, ReAddingAMemberMovesItLast) {
    TJSONValue v = ParseJSON("{\"dbpath\":\"C:\\\\qo\",\"user\":\"u\",\"port\":1}");
    AddPair(v, "dbpath", "D:\\qo\\apps");
    EXPECT_EQ(JSONToString(v), "{\"user\":\"u\",\"port\":1,\"dbpath\":\"D:\\\\qo\\\\apps\"}");
    EXPECT_TRUE(RemovePair(v, "user"));
    EXPECT_FALSE(RemovePair(v, "user"));
    AddPair(v, "new", TJSONValue::array({1, 2}));
    EXPECT_EQ(JSONToString(v), "{\"port\":1,\"dbpath\":\"D:\\\\qo\\\\apps\",\"new\":[1,2]}");
    // A default-constructed value is not yet an object; the first AddPair makes it one.
    TJSONValue empty;
    AddPair(empty, "a", 1);
    EXPECT_EQ(JSONToString(empty), "{\"a\":1}");
}

// Four backslashes in the C++ literal are two in the JSON text and one in the parsed path. Writing
// must put back just the escapes that parsing took away, and the slashes of the URL stay bare.
TEST(Json, RewritingDoesNotGrowEscapes) {
    const std::string text = "{\"path\":\"C:\\\\qo\\\\apps\\\\\",\"url\":\"http://x/y\"}";
    std::string once = JSONToString(ParseJSON(text));
    EXPECT_EQ(once, text);
    EXPECT_EQ(JSONToString(ParseJSON(once)), text);
}

TEST(Json, EscapingTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"a/b", "\"a/b\""},
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
        {"bad\xff", "\"bad\xef\xbf\xbd\""},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(JSONQuote(text), json) << json;
}

// The text of a value written as a string literal in one pass: byte for byte the literal of its text,
// for every character class the escaping treats apart, invalid UTF-8 and values nested in objects; the
// text written into a buffer sized first is byte for byte the text, in a buffer of its size.
TEST(Json, TextAsStringLiteralMatchesQuotingTheText) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    // The literal with byte 01 before a b is split in two, since a hex escape takes in the hex
    // digits that follow and \x01b would be the single byte 1B.
    const std::vector<TJSONValue> cases = {
        TJSONValue(),
        TJSONValue(12.5),
        TJSONValue("plain"),
        TJSONValue("quote \" and backslash \\ and slash /"),
        TJSONValue(controls + "\x7f"),
        TJSONValue("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
        TJSONValue("bad \xff\xc3 end \xe2\x82"),
        ParseJSON("{\"a\":[1,\"x\\\"y\",{\"b\":\"[{\\\"n\\\":\\\"i1\\\"}]\"}],\"c\":null}"),
        TJSONValue(std::string(5000, 'A') + "\"" + std::string(600, '/') + "\n"),
        ParseJSON("{\"i\":-42,\"u\":18446744073709551615,\"f\":-1.5e-300,\"g\":0.1,\"h\":1e300,"
                  "\"t\":true,\"n\":false,\"e\":{},\"a\":[],\"d\":[[],[{}],[1,[2,[\"\"]]]]}"),
        TJSONValue{{"k\"ey\t\\", "v"}, {"caf\xc3\xa9", 1}, {"bad\xfe key", {"x", "y\xc0"}}, {"", nullptr}},
        TJSONValue(TJSONValue::array({TJSONValue::object(), 1.0, -0.0, 3u,
                                      "a\x01"
                                      "b"})),
    };
    for (const TJSONValue& v : cases) {
        std::string out = "prefix:";
        // The text goes after what the string already holds, and the 3 asks for that much spare
        // capacity beyond the result.
        AppendJSONTextAsString(out, v, 3);
        EXPECT_EQ(out, "prefix:" + JSONQuote(JSONToString(v))) << JSONToString(v);
        EXPECT_GE(out.capacity(), out.size() + 3);
        const std::string sized = JSONToSizedString(v);
        EXPECT_EQ(sized, JSONToString(v));
        // (a short text's buffer grows at least to twice the 15 bytes a string holds in place)
        EXPECT_LE(sized.capacity(), std::max<size_t>(sized.size(), 30));
    }
}

TEST(Json, ValueAsText) {
    TJSONValue v = ParseJSON(
        "{\"s\":\"text\",\"i\":42,\"n\":-1.25,\"t\":true,\"f\":false,\"z\":null,\"a\":[1,\"x\"],\"o\":{\"k\":"
        "1}}");
    const std::pair<const char*, const char*> cases[] = {
        {"s", "text"},  {"i", "42"}, {"n", "-1.25"},     {"t", "true"},
        {"f", "false"}, {"z", ""},   {"a", "[1,\"x\"]"}, {"o", "{\"k\":1}"},
    };
    for (const auto& [name, text] : cases) {
        const TJSONValue* found = FindPair(v, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(JSONValueText(*found), text) << name;
    }
    // Names match by case, and a lookup in an array finds nothing instead of throwing.
    EXPECT_EQ(FindPair(v, "S"), nullptr);
    EXPECT_EQ(FindPair(v["a"], "s"), nullptr);
    EXPECT_EQ(JSONPairToString("o", v["o"]), "\"o\":{\"k\":1}");
}

TEST(Json, FindPathWalksNestedObjects) {
    TJSONValue v = ParseJSON("{\"a\":{\"b\":{\"c\":\"deep\"},\"list\":[{\"c\":1}]}}");
    ASSERT_NE(FindPath(v, {"a", "b", "c"}), nullptr);
    EXPECT_EQ(JSONValueText(*FindPath(v, {"a", "b", "c"})), "deep");
    // The walk ends at list because its value is an array; the object inside it that has a c is
    // not searched.
    EXPECT_EQ(FindPath(v, {"a", "list", "c"}), nullptr);
    EXPECT_EQ(FindPath(v, {"a", "B"}), nullptr);
    EXPECT_EQ(JSONValueText(*FindPath(v, {"a", "list"})), "[{\"c\":1}]");
    // An empty path names the starting value itself, so the result points into the given tree and
    // not to a copy.
    EXPECT_EQ(FindPath(v, {}), &v);
}

TEST(Json, RepeatedMemberNameKeepsTheFirst) {
    TJSONValue v =
        ParseJSON("{\"a\":1,\"b\":{\"a\":{\"x\":1},\"a\":2},\"a\":{\"deep\":{\"q\":1}},\"c\":{\"c\":3}}");
    // Names count per object: the a inside b does not clash with the outer one, but its own
    // repeat, 2, is dropped.
    EXPECT_EQ(JSONToString(v), "{\"a\":1,\"b\":{\"a\":{\"x\":1}},\"c\":{\"c\":3}}");
    // The dropped value's own members do not count as members of the object holding it.
    v = ParseJSON(
        "{\"a\":[{\"k\":1}],\"a\":[{\"k\":2,\"b\":3}],\"b\":[{\"x\":1,\"x\":2},{\"x\":3}],\"n\":[[],{}]}");
    EXPECT_EQ(JSONToString(v), "{\"a\":[{\"k\":1}],\"b\":[{\"x\":1},{\"x\":3}],\"n\":[[],{}]}");
    EXPECT_EQ(JSONToString(ParseJSON(" 12.5 ")), "12.5");
}

TEST(Json, ParseFailures) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "nul"}) {
        EXPECT_THROW(ParseJSON(bad), EJSONParseError) << bad;
        EXPECT_FALSE(TryParseJSON(bad).has_value()) << bad;
    }
    // A leading UTF-8 byte order mark is skipped, not taken as a syntax error.
    EXPECT_TRUE(TryParseJSON("\xEF\xBB\xBF[1]").has_value());
}

}  // namespace
