// The escape of definition XML inside a JSON string value, its reverse, and the developer-studio tables.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "actions/uDoCoreAction.h"
#include "platform/Strings.h"
#include "tests/actions/ActionTestSupport.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string text, escaped;
};

const EscapeCase kEscapes[] = {
    {"crlf, backslash, quote", "a\r\nb\\c\"d", "a\\\\\\\\r\\\\\\\\nb\\\\c^^dqd"},
    {"lf and cr alone", "a\nb\rc", "a\\\\\\\\nb\\\\\\\\rc"},
    {"lf cr is no crlf", "a\n\rb", "a\\\\\\\\n\\\\\\\\rb"},
    {"surrounding blanks and control characters", " \t\r\n<x a=\"1\"/>\r\n ", "<x a=^^dq1^^dq/>"},
    {"nothing to escape", "<x/>", "<x/>"},
    {"empty", "", ""},
};

TEST(DefinitionEscape, EscapeTable) {
    for (const EscapeCase& c : kEscapes)
        EXPECT_EQ(TDoCoreAction::EscapeJsonText(c.text), c.escaped) << c.name;
}

TEST(DefinitionEscape, ReverseTable) {
    struct Case {
        const char* name;
        std::string escaped, text;
    } cases[] = {
        {"quote and crlf", "a^^dqb\\\\r\\\\nc", "a\"b\r\nc"},
        {"lf and cr", "a\\\\nb\\\\rc", "a\nb\rc"},
        {"backslashes stay", "a\\\\b\\c", "a\\\\b\\c"},
        {"trimmed", "  <x/>\r\n", "<x/>"},
    };
    for (const Case& c : cases) EXPECT_EQ(TDoCoreAction::UnescapeJsonText(c.escaped), c.text) << c.name;
}

// A client reads the escaped text as a JSON string value and sends that back: the reverse gives the
// definition again (without its surrounding blanks).
TEST(DefinitionEscape, RoundTripThroughAJsonString) {
    for (const std::string& text : {std::string("<root a=\"1\">\r\n<b>x\\y</b>\n<c>\"q\"</c>\r</root>"),
                                   std::string("<x/>"), std::string("line1\r\nline2\r\n\r\nline4")}) {
        const std::string json = "\"" + TDoCoreAction::EscapeJsonText(text) + "\"";
        const std::string client = nlohmann::json::parse(json).get<std::string>();
        EXPECT_EQ(TDoCoreAction::UnescapeJsonText(client), text) << json;
    }
}

TEST(DefinitionEscape, DeveloperStudioTables) {
    actiontest::EngineSession s;
    const std::string list = s.e().GetDEZTables();
    const platform::TStringList tables = [&] {
        platform::TStringList l;
        l.SetCommaText(list);
        return l;
    }();
    EXPECT_EQ(tables.Count(), 27);
    EXPECT_EQ(list.substr(0, 27), "qop_cards,sect4,htmlsection");
    EXPECT_EQ(list.substr(list.size() - 35), "dez_iviews,qopdef_tstruct,qotoolbar");
}

}  // namespace
