// The ordered JSON tree: repeated names, find-first and remove-first, moving a member to the end, deep
// copies, and the text, which standard parsers read and which escapes strings as JSONQuote does.
#include <gtest/gtest.h>

#include "platform/Json.h"
#include "platform/JsonTree.h"
#include "tests/platform/JsonTreeReader.h"

using namespace platform;

namespace {

TEST(JsonTree, RepeatedNamesKeepTheirOrderAndFirstOneIsFound) {
    TJSONTree t;
    // The reference to the child is used again after more members have been added to t, so growing
    // the parent must not move its child objects.
    TJSONTree& pg = t.AddObject("pivotghead");
    pg.AddObject("head").Add("sn", "1");
    pg.AddObject("head").Add("sn", "2");
    t.Add("a", "x");
    t.Add("a", "y");
    EXPECT_EQ(t.ToString(), R"({"pivotghead":{"head":{"sn":"1"},"head":{"sn":"2"}},"a":"x","a":"y"})");
    EXPECT_EQ(*t.FindText("a"), "x");
    // The name exists but holds an object, and FindText answers just for text members; FindNode is
    // the lookup for objects.
    EXPECT_EQ(t.FindText("pivotghead"), nullptr);
    EXPECT_EQ(*pg.FindNode("head")->FindText("sn"), "1");
    // Remove takes one member, the first of that name, so the second a with "y" becomes the one
    // found. The third call finds none left and returns false.
    EXPECT_TRUE(t.Remove("a"));
    EXPECT_EQ(*t.FindText("a"), "y");
    EXPECT_TRUE(t.Remove("a"));
    EXPECT_FALSE(t.Remove("a"));
    // Read back through the parser's events, both heads are there.
    const auto back = jsontree::ReadTree(R"({"pivotghead":{"head":{"sn":"1"},"head":{"sn":"2"}}})");
    EXPECT_EQ(jsontree::Names(*back->FindNode("pivotghead")), (std::vector<std::string>{"head", "head"}));
}

TEST(JsonTree, MoveToEndAndChildrenStayWhereTheyAre) {
    TJSONTree rows(TJSONTree::TKind::Array);
    TJSONTree& first = rows.AppendObject();
    first.Add("rowno", "1");
    first.Add("v", "5");
    first.Add("w", "");
    for (int i = 0; i < 1000; ++i) rows.AppendObject();  // the first row object does not move
    // MoveToEnd also replaces the text: v leaves its place between rowno and w and comes back last
    // as 6. For a name not there yet, such as new, it simply adds the member.
    first.MoveToEnd("v", "6");
    first.MoveToEnd("new", "n");
    EXPECT_EQ(rows.Members()[0].Node->ToString(), R"({"rowno":"1","w":"","v":"6","new":"n"})");
    rows.Append("text");
    const auto copy = rows.Clone();
    first.Add("later", "");
    // The first row, 1000 empty rows and one text make 1002. The member added to the original
    // after Clone must not show in the copy, which therefore owns its own nodes.
    EXPECT_EQ(copy->Count(), 1002u);
    EXPECT_EQ(copy->Members()[0].Node->ToString(), R"({"rowno":"1","w":"","v":"6","new":"n"})");
    EXPECT_EQ(copy->Members().back().Text, "text");
    EXPECT_EQ(TJSONTree(TJSONTree::TKind::Array).ToString(), "[]");
    EXPECT_EQ(TJSONTree().ToString(), "{}");
}

TEST(JsonTree, StringsAreEscapedAsJsonQuoteDoes) {
    // The text with a NUL needs its length, 17, given: 4 characters, the NUL, 5, the 01 byte, 5
    // and the 1B byte. Without it the string would end at the NUL.
    const std::string texts[] = {"plain",
                                 " !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~",
                                 "end \x7f",
                                 "quote \" and backslash \\",
                                 "a\\\nb",
                                 std::string("nul \x00 one \x01 esc \x1b", 17),
                                 "\b\f\n\r\t",
                                 "/ slash, \x7f, caf\xc3\xa9, \xe2\x82\xac",
                                 "broken \xc3 utf-8 \xff",
                                 ""};
    for (const std::string& s : texts) {
        SCOPED_TRACE(s);
        TJSONTree t;
        // The same text is used as name and as value, because both have to be escaped by the same
        // rules.
        t.Add(s, s);
        EXPECT_EQ(t.ToString(), "{" + JSONQuote(s) + ":" + JSONQuote(s) + "}");
        std::string appended = "x";
        AppendJSONQuote(appended, s);
        EXPECT_EQ(appended, "x" + JSONQuote(s));
        // Valid UTF-8 reads back unchanged, as name and as value.
        if (s.find('\xff') == std::string::npos) {
            const auto back = jsontree::ReadTree(t.ToString());
            ASSERT_EQ(back->Count(), 1u);
            EXPECT_EQ(back->Members()[0].Name, s);
            EXPECT_EQ(back->Members()[0].Text, s);
            // Parsing with nlohmann::json as well shows that the name is readable without the tree
            // reader of these tests.
            EXPECT_EQ(nlohmann::json::parse(t.ToString()).begin().key(), s);
        }
    }
}

}  // namespace
