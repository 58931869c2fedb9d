#include <gtest/gtest.h>

#include "foundation/uGeneralFunctions.h"

namespace {

struct NthCase {
    std::string src;
    int pos;
    std::string sep;  // empty: the comma form
    std::string want;
};

class GetNthStringTest : public ::testing::TestWithParam<NthCase> {};

TEST_P(GetNthStringTest, PicksTheNumberedItem) {
    TGeneralFunctions gf;
    const NthCase& c = GetParam();
    if (c.sep.empty()) {
        EXPECT_EQ(gf.GetNthString(c.src, c.pos), c.want);
    } else if (c.sep.size() == 1) {
        EXPECT_EQ(gf.GetNthString(c.src, c.pos, c.sep[0]), c.want);
    } else {
        EXPECT_EQ(gf.GetNthString(c.src, c.pos, c.sep), c.want);
    }
    // A one-character separator text behaves exactly as the character form.
    if (c.sep.size() == 1) {
        EXPECT_EQ(gf.GetNthString(c.src, c.pos, std::string(c.sep)), c.want);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GetNthStringTest,
                         ::testing::Values(NthCase{"a,,b", 1, "", "a"}, NthCase{"a,,b", 2, "", ""},
                                           NthCase{"a,,b", 3, "", "b"}, NthCase{"a, x ,b", 2, "", " x "},
                                           NthCase{"a,b", 0, "", ""}, NthCase{"a,b", -1, "", ""},
                                           NthCase{"a,b", 3, "", ""}, NthCase{"", 1, "", ""},
                                           NthCase{",a", 1, "", ""}, NthCase{"a,", 2, "", ""},
                                           NthCase{"x|y|z", 3, "|", "z"}, NthCase{"p::q::r", 2, "::", "q"},
                                           NthCase{"p::q::r", 3, "::", "r"}, NthCase{"p::q::r", 4, "::", ""},
                                           NthCase{"a$#$b$#$c", 2, "$#$", "b"},
                                           NthCase{"p:q::r", 1, "::", "p:q"}, NthCase{"p::q", 0, "::", ""}));

TEST(GetNthString, EmptySeparatorTextGivesEmptyText) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.GetNthString("abc", 1, std::string()), "");
}

TEST(Padding, FillsButNeverCuts) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.Pad("abc", 2, '*'), "abc");
    EXPECT_EQ(gf.Pad("ab", 4, '*'), "ab**");
    EXPECT_EQ(gf.LeftPad("7", 3, '0'), "007");
    EXPECT_EQ(gf.LeftPad("1234", 3, '0'), "1234");
    EXPECT_EQ(gf.LeftPad("-1", 4, '0'), "00-1");
    // Length counts characters, not bytes.
    EXPECT_EQ(gf.Pad("\xC3\xA9", 3, '.'), "\xC3\xA9..");
    EXPECT_EQ(gf.AddString("ab", 3), "ababab");
    EXPECT_EQ(gf.AddString("ab", 0), "");
    EXPECT_EQ(gf.RepeatString("x", -2), "");
}

struct ReplaceCase {
    std::string s, find, repl, onePass, rescanning;
};

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, OnePassAndRescanning) {
    TGeneralFunctions gf;
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(gf.FindAndReplace(c.s, c.find, c.repl), c.onePass);
    EXPECT_EQ(gf.ReplaceStr(c.s, c.find, c.repl), c.rescanning);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTest,
    ::testing::Values(ReplaceCase{"aaa", "aa", "a", "aa", "a"}, ReplaceCase{"aaaa", "aa", "a", "aa", "a"},
                      ReplaceCase{"banana", "a", "aa", "baanaanaa", "baanaanaa"},
                      ReplaceCase{"abc", "", "x", "abc", "abc"}, ReplaceCase{"abc", "z", "x", "abc", "abc"},
                      ReplaceCase{"ABab", "ab", "-", "AB-", "AB-"},
                      ReplaceCase{"xaabby", "ab", "", "xaby", "xy"},
                      ReplaceCase{"aaab", "ab", "b", "aab", "b"},
                      ReplaceCase{"c:\\\\a\\\\\\b", "\\\\", "\\", "c:\\a\\\\b", "c:\\a\\b"}));

TEST(RemoveHelpers, DropTheirCharacter) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.RemoveSpace("a b\tc "), "ab\tc");
    EXPECT_EQ(gf.RemoveExtraSpaces("  a   b  "), "a b");
    EXPECT_EQ(gf.TrimToSingleSpace("\t a  b\r\n"), "a b");
    EXPECT_EQ(gf.RemoveAmpherSand("&Save &As"), "Save As");
    EXPECT_EQ(gf.RemoveSlash("01/02/2024"), "01022024");
    EXPECT_EQ(gf.RemoveSpecificChar('x', "axbxc"), "abc");
    EXPECT_EQ(gf.GetSeperatorCount("a;b;;c", ';'), 3);
    EXPECT_EQ(gf.CountNumberOfComma("1,2,3"), 2);
}

TEST(PosOfLastSeperator, OnlyOneCharacterSeparators) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.PosOfLastSeperator("c:\\x\\y", "\\"), 5);
    EXPECT_EQ(gf.PosOfLastSeperator("c:\\x\\y", "\\\\"), 0);
    EXPECT_EQ(gf.PosOfLastSeperator("abc", "/"), 0);
}

TEST(SplitString, KeepsEmptyPiecesButTheLast) {
    TGeneralFunctions gf;
    auto l = gf.SplitString(",a,,b", ",");
    ASSERT_EQ(l->Count(), 4);
    EXPECT_EQ((*l)[0], "");
    EXPECT_EQ((*l)[1], "a");
    EXPECT_EQ((*l)[2], "");
    EXPECT_EQ((*l)[3], "b");
    l = gf.SplitString("a,", ",");
    ASSERT_EQ(l->Count(), 1);
    EXPECT_EQ((*l)[0], "a");
    EXPECT_EQ(gf.SplitString("", ",")->Count(), 0);
    l = gf.SplitString("a::b", "::");
    ASSERT_EQ(l->Count(), 1);
    EXPECT_EQ((*l)[0], "a::b");
}

TEST(FormatXmlString, EscapesAmpersandQuotes) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.FormatXmlString("it's \"x\" & <y>"), "it&apos;s &quot;x&quot; &amp; <y>");
    EXPECT_EQ(gf.FormatXmlString("&amp;"), "&amp;amp;");
}

TEST(ReadFileName, SplitsAtTheLastSeparator) {
    TGeneralFunctions gf;
    std::string folder = "unchanged";
    EXPECT_EQ(gf.ReadFileName("c:\\a\\b.txt", folder), "b.txt");
    EXPECT_EQ(folder, "c:\\a\\");
    folder = "unchanged";
    EXPECT_EQ(gf.ReadFileName("b.txt", folder), "b.txt");
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(gf.ReadFileName("abc\\", folder), "");
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(gf.ReadFileName("x/y/", folder), "y/");
    EXPECT_EQ(folder, "x/");
}

struct MatchCase {
    std::string mask, value;
    bool want;
};

class CheckMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CheckMatchTest, FileMasks) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.CheckMatch(GetParam().mask, GetParam().value), GetParam().want)
        << GetParam().mask << " ~ " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, CheckMatchTest,
    ::testing::Values(MatchCase{"*.txt", "a.TXT", true}, MatchCase{"*.txt", "a.txt.bak", false},
                      MatchCase{"*", "", true}, MatchCase{"a*", "a", true}, MatchCase{"?b", "ab", true},
                      MatchCase{"?b", "b", false}, MatchCase{"[a-c]x", "Bx", true},
                      MatchCase{"[!a-c]x", "bx", false}, MatchCase{"[!a-c]x", "dx", true},
                      MatchCase{"*a*b*", "xxaxxbxx", true}, MatchCase{"*a*b", "xxaxxbx", false},
                      MatchCase{"r?sum?", "r\xC3\xA9sum\xC3\xA9", true}, MatchCase{"abc", "abd", false}));

TEST(Bool2Str, TAndF) {
    TGeneralFunctions gf;
    EXPECT_EQ(gf.Bool2Str(true), "t");
    EXPECT_EQ(gf.Bool2Str(false), "f");
    EXPECT_TRUE(gf.Str2Bool("T"));
    EXPECT_TRUE(gf.Str2Bool("t"));
    EXPECT_FALSE(gf.Str2Bool("true"));
}

}  // namespace
