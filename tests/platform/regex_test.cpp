/*
 * Checks pattern matching, replacing and splitting through TRegEx, both as a compiled object and
 * through its static helpers. A match carries its text, its position and its groups, with group 1
 * as the first bracketed part. The texts are UTF-8, and matching is expected to go by whole
 * characters.
 */
#include "platform/Regex.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Regex, UnquoteCapturesTheInside) {
    TRegEx unquote("^\"([^\"]*)\"$");
    TMatch m = unquote.Match("\"C:\\qo apps\"");
    ASSERT_TRUE(m.Success);
    ASSERT_EQ(m.Groups.size(), 2u);
    EXPECT_EQ(m.Groups[1].Value, "C:\\qo apps");
    EXPECT_FALSE(unquote.IsMatch("\"a\"b\""));
    EXPECT_FALSE(unquote.IsMatch("no quotes"));
}

TEST(Regex, CollapsesBackslashRuns) {
    // The pattern reaches the engine as two backslashes and a plus, meaning a run of backslashes;
    // the replacement is one backslash and comes out as it is.
    EXPECT_EQ(TRegEx::ReplacePattern("C:\\\\qo\\\\\\apps\\x", "\\\\+", "\\"), "C:\\qo\\apps\\x");
}

TEST(Regex, NonGreedyBracesAndDotStopsAtLineBreaks) {
    TRegEx braces("{(.*?)}");
    std::vector<TMatch> all = braces.Matches("a {x} b {y}{z}\n{multi\nline}");
    // The fourth brace pair spans a line break, which the dot does not match without roSingleLine.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Groups[1].Value, "x");
    // Index() counts from 1: the brace stands after "a" and a blank.
    EXPECT_EQ(all[0].Index(), 3u);
    EXPECT_EQ(all[1].Groups[1].Value, "y");
    EXPECT_EQ(all[2].Groups[1].Value, "z");
    EXPECT_EQ(TRegEx("{(.*?)}", roSingleLine).Matches("{multi\nline}").size(), 1u);
}

TEST(Regex, Utf8ModeCountsCharacters) {
    TRegEx one("^.$");
    EXPECT_TRUE(one.IsMatch("\xc3\xa9"));
    TMatch m = TRegEx("\\d+").Match("\xc3\xa9t\xc3\xa9 2024");
    EXPECT_EQ(m.Value, "2024");
    // Offset counts bytes from 0: 2 + 1 + 2 for the three letters and 1 for the blank.
    EXPECT_EQ(m.Offset, 6u);
    EXPECT_EQ(TRegEx("x*").Matches("\xc3\xa9").size(), 2u);  // empty matches step over whole characters
    EXPECT_TRUE(TRegEx::IsMatch("ABC", "abc", roIgnoreCase));
}

TEST(Regex, ReplaceWithGroupsFirstOrAll) {
    TRegEx pairs("(\\w+)=(\\w+)");
    EXPECT_EQ(pairs.Replace("a=1, b=2", "$2:$1"), "1:a, 2:b");
    // "$$" yields a plain dollar sign, and false stops after the first match.
    EXPECT_EQ(pairs.Replace("a=1, b=2", "${2}$$", false), "1$, b=2");
    EXPECT_EQ(pairs.Replace("none", "x"), "none");
    EXPECT_EQ(TRegEx(",\\s*").Split("a, b,c"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Regex, BadPatternRaises) {
    EXPECT_THROW(TRegEx("(unclosed"), ERegularExpressionError);
    EXPECT_THROW(TRegEx("a{2,1}"), ERegularExpressionError);
}

}  // namespace
