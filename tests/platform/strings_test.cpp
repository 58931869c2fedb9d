/*
 * Checks the text helpers of the platform library by comparing their results with fixed expected
 * texts, mostly through tables run in a loop that prints the failing input. Text positions given
 * to the helpers count from one; the Utf8 calls count code points and the Utf16 calls count UTF-16
 * units. Non-ASCII text is mostly spelled as byte escapes, so the expected bytes are visible in
 * the source. The tests do not feed each other, but two of them touch shared state: one changes
 * the default format settings and puts them back, the other sets the random seed before drawing.
 */
#include "platform/Strings.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

using namespace platform;

namespace {

struct CopyCase {
    const char* s;
    int index;
    int count;
    const char* expected;
};

TEST(Strings, CopyIsOneBasedAndClampsLikeTheRunTimeLibrary) {
    // The MaxInt row guards the arithmetic: 13 + MaxInt does not fit in an int, so the count has
    // to be limited by what is left of the text. Starting at 13 of 16 characters leaves four,
    // "mnop".
    const CopyCase cases[] = {
        {"dc123", 3, 2, "12"},
        {"dc123", 1, 2, "dc"},
        {"dc123", 0, 2, "dc"},  // index below 1 counts as 1, count not shortened
        {"dc123", -5, 3, "dc1"},
        {"dc123", 4, 10, "23"},  // past the end: the rest
        {"dc123", 6, 1, ""},
        {"dc123", 5, 1, "3"},
        {"dc123", 2, 0, ""},
        {"dc123", 2, -1, ""},
        {"abcdefghijklmnop", 13, MaxInt, "mnop"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected) << c.s << " " << c.index;
}

TEST(Strings, PosAndPosExAreOneBasedCaseSensitiveAndZeroWhenAbsent) {
    EXPECT_EQ(Pos("b", "abcabc"), 2);
    EXPECT_EQ(Pos("B", "abcabc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("abcd", "abc"), 0);
    // "select x from t " takes 16 characters, so the match starts at 17.
    EXPECT_EQ(Pos("order by", "select x from t order by x"), 17);
    // The search starts at the offset, but the result still counts from the start of the text:
    // from 3 the next "b" is at 5. A match exactly at the offset counts, as the next case shows.
    EXPECT_EQ(PosEx("b", "abcabc", 3), 5);
    EXPECT_EQ(PosEx("b", "abcabc", 2), 2);
    EXPECT_EQ(PosEx("c", "abcabc", 6), 6);
    EXPECT_EQ(PosEx("c", "abcabc", 7), 0);
    // Offset 0 finds nothing even though "a" is the first character; unlike Copy, PosEx does not
    // raise a low index to 1.
    EXPECT_EQ(PosEx("a", "abcabc", 0), 0);
    EXPECT_EQ(Pos(',', "a,b,c"), 2);
    EXPECT_EQ(PosEx(',', "a,b,c", 3), 4);
}

// The two treat a low index differently: Delete with index 0 leaves the text alone, while Insert
// with 0 or -3 puts the piece in front.
TEST(Strings, DeleteAndInsert) {
    struct DeleteCase {
        const char* s;
        int index, count;
        const char* expected;
    } deletes[] = {
        {"abcdef", 2, 3, "aef"},   {"abcdef", 0, 3, "abcdef"}, {"abcdef", 7, 1, "abcdef"},
        {"abcdef", 6, 9, "abcde"}, {"abcdef", 1, 0, "abcdef"}, {"abcdef", 1, MaxInt, ""},
    };
    for (const auto& c : deletes) {
        // Delete and Insert change their argument in place, so each case works on its own copy.
        std::string s = c.s;
        Delete(s, c.index, c.count);
        EXPECT_EQ(s, c.expected) << c.index << "," << c.count;
    }
    struct InsertCase {
        const char* sub;
        const char* s;
        int index;
        const char* expected;
    } inserts[] = {
        {"XY", "abc", 1, "XYabc"}, {"XY", "abc", 0, "XYabc"}, {"XY", "abc", -3, "XYabc"},
        {"XY", "abc", 3, "abXYc"}, {"XY", "abc", 4, "abcXY"}, {"XY", "abc", 99, "abcXY"},
    };
    // For "abc" index 4 is the place just after the last character and appends; 99 is limited to
    // that same place.
    for (const auto& c : inserts) {
        std::string s = c.s;
        Insert(c.sub, s, c.index);
        EXPECT_EQ(s, c.expected) << c.index;
    }
}

TEST(Strings, TrimRemovesEveryCharacterUpToBlankButKeepsOthers) {
    // Control characters and blanks go from both ends, here up to 0x1F and 0x20, while the blank
    // inside "ab c" stays.
    EXPECT_EQ(Trim(" \t\r\n\x07 ab c \x01\x1f"), "ab c");
    EXPECT_EQ(Trim("cell\r\x07"), "cell");  // a word-processor cell end
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is not a blank
    EXPECT_EQ(Trim("   "), "");
}

TEST(Strings, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(UpperCase("abc\xC3\xA9z"), "ABC\xC3\xA9Z");  // é stays
    EXPECT_EQ(LowerCase("ABC\xC3\x89Z"), "abc\xC3\x89z");  // É stays
    // longer texts: the letters' neighbours, and bytes from 0x80 on (whose low bits spell letters), stay
    EXPECT_EQ(LowerCase("@AZ[`az{ QRS\xC1\xDA\xC3\x89\x80TUVWXYZ0"),
              "@az[`az{ qrs\xC1\xDA\xC3\x89\x80tuvwxyz0");
    EXPECT_TRUE(SameText("Install", "iNSTALL"));
    EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_EQ(CompareText("abc", "ABD"), -1);
    EXPECT_EQ(CompareText("b", "A"), 1);
    EXPECT_EQ(CompareText("AB", "ab"), 0);
    EXPECT_EQ(CompareText("ab", "abc"), -1);
    // This fixes the direction of the folding: "_" is 0x5F, below "b" (0x62) but above "B" (0x42),
    // so folding to upper case would turn the result into 1.
    EXPECT_EQ(CompareText("a_b", "ab"), -1);  // "_" sorts before letters
    // Plain byte order, without folding: "B" is 0x42 and "a" is 0x61.
    EXPECT_EQ(CompareStr("B", "a"), -1);
    EXPECT_EQ(CompareStr("k0", "key"), -1);
    // StartsText and EndsText take the part first and the text second; ContainsText takes the text
    // first.
    EXPECT_TRUE(StartsText("ORDER", "order by x"));
    EXPECT_TRUE(EndsText(".XML", "a.xml"));
    EXPECT_TRUE(ContainsText("select * FROM t", "from"));
    EXPECT_FALSE(ContainsText("select", "from"));
}

// Without rfReplaceAll only the first match changes. The scan goes on behind the inserted text:
// "aaa" with "a" to "aa" ends at six letters instead of growing forever, and "aaaa" with "aa" to
// "a" stops at "aa" instead of shrinking to "a". An empty search text returns the input unchanged.
TEST(Strings, StringReplaceScansLeftToRightWithoutRescanning) {
    struct Case {
        const char* s;
        const char* from;
        const char* to;
        TReplaceFlags flags;
        const char* expected;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"},
        {"aaaa", "aa", "a", rfReplaceAll, "aa"},
        {"Setup INSTALL install", "install", "", rfReplaceAll | rfIgnoreCase, "Setup  "},
        {"Setup INSTALL install", "install", "", rfReplaceAll, "Setup INSTALL "},
        {"Setup INSTALL install", "install", "X", rfIgnoreCase, "Setup X install"},
        {"abc", "", "X", rfReplaceAll, "abc"},
        {"abc", "abc", "", rfReplaceAll, ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", rfReplaceAll, "ete"},
    };
    for (const auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected) << c.s;
}

TEST(Strings, QuotedStrDoublesInnerQuotes) {
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(QuotedStr("C:\\path"), "'C:\\path'");
    // DequotedStr undoes QuotedStr and halves doubled quotes, but text that is not enclosed in the
    // given quote at both ends comes back as it is.
    EXPECT_EQ(DequotedStr("'O''Brien'"), "O'Brien");
    EXPECT_EQ(DequotedStr("plain"), "plain");
    EXPECT_EQ(DequotedStr("\"x\"", '"'), "x");
    EXPECT_EQ(DequotedStr("'abc"), "'abc");  // unclosed
    EXPECT_EQ(DequotedStr("''"), "");
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', 0), "");
    EXPECT_EQ(DupeString("ab", 3), "ababab");
}

TEST(Strings, CodePointCountsNeverCutACharacter) {
    // The five characters take 1, 2, 3, 4 and 1 bytes. In UTF-16 the emoji is a pair, so the units
    // are a=1, é=2, €=3, emoji=4 and 5, z=6.
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(Utf8Length(s), 5);
    EXPECT_EQ(Utf16Length(s), 6);
    EXPECT_EQ(Utf8Copy(s, 2, 2), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Utf8Copy(s, 4, MaxInt), "\xF0\x9F\x98\x80z");
    EXPECT_EQ(Utf8Copy(s, 0, 1), "a");
    EXPECT_EQ(Utf8Copy(s, 6, 1), "");
    EXPECT_EQ(Utf8LeftStr(s, 3), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Utf8LeftStr("abc", 90), "abc");
    EXPECT_EQ(Utf16Copy(s, 2, 2), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Utf16Copy(s, 4, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16Copy(s, 4, 3), "\xF0\x9F\x98\x80z");
    // A cut through a pair cannot be written as UTF-8, so the remaining half becomes U+FFFD (EF BF
    // BD). Units 5 and 6 are the second half and "z".
    EXPECT_EQ(Utf16Copy(s, 5, 2), "\xEF\xBF\xBDz");             // starts on the second half of the pair
    EXPECT_EQ(Utf16Copy(s, 3, 2), "\xE2\x82\xAC\xEF\xBF\xBD");  // ends on the first half
    EXPECT_EQ(Utf16Copy(s, 7, 1), "");
    // One question mark stands for a whole character, not for each of its bytes; in the next case
    // a byte that is not valid UTF-8 gets one too.
    EXPECT_EQ(ToAsciiText(s), "a???z");
    EXPECT_EQ(ToAsciiText("x\xFFy"), "x?y");
}

// The two orders differ only because of pairs: U+1F600 is stored in UTF-16 as D83D DE00, and D83D
// is below E000, while in UTF-8 its first byte F0 is above EE.
TEST(Strings, Utf16OrderPutsSupplementaryCharactersBeforePrivateUse) {
    const std::string privateUse = "\xEE\x80\x80";  // U+E000
    const std::string emoji = "\xF0\x9F\x98\x80";   // U+1F600
    EXPECT_GT(CompareStr(emoji, privateUse), 0);    // byte (code-point) order
    EXPECT_LT(CompareUtf16(emoji, privateUse), 0);  // UTF-16 order
    EXPECT_LT(CompareUtf16("a", "b"), 0);
    EXPECT_LT(CompareUtf16("ab", "abc"), 0);
    EXPECT_EQ(CompareUtf16("\xC3\xA9", "\xC3\xA9"), 0);
    EXPECT_LT(CompareUtf16("\xED\x9F\xBF", emoji), 0);  // U+D7FF below every pair
}

// The C++ type of each argument matters, not only its value: the int -1 prints as eight hex digits
// and the long long -1 as sixteen.
struct FormatCase {
    const char* fmt;
    std::vector<FormatArg> args;
    const char* expected;
};

// Precision means different things by letter. For integers it is the least number of digits, with
// the sign outside, so -5 under %2.2d gives "-05". For %s it cuts the text, for %f it counts
// decimals, and for %e it counts significant digits, so %.3e gives "-1.23E-003".
TEST(Strings, FormatSubset) {
    // Halves round away from zero by the decimal value as written: 2.675 is stored slightly below
    // that as a double and still gives "2.68", and 2.5 gives "3" rather than the even 2. A result
    // that rounds to zero loses its minus sign.
    const FormatCase cases[] = {
        {"%4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", {2024, 3, 7, 9, 5, 0}, "2024/03/07 09:05:00"},
        {"%4d|", {7}, "   7|"},
        {"%-4d|", {7}, "7   |"},
        {"%2.2d", {-5}, "-05"},
        {"%d", {-2147483647 - 1}, "-2147483648"},
        {"%d", {1234567890123LL}, "1234567890123"},
        {"%4.4x%4.4x", {0x1A, 0xBEEF}, "001ABEEF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%d ms", {15}, "15 ms"},
        {"%s/1.0", {"client"}, "client/1.0"},
        {"%s-%s", {std::string("a"), "b"}, "a-b"},
        {"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%.1f", {0.05}, "0.1"},
        {"%.1f", {-0.05}, "-0.1"},
        {"%.2f", {2.675}, "2.68"},
        {"%.2f", {0.125}, "0.13"},
        {"%.2f", {-0.001}, "0.00"},
        {"%f", {3.14159}, "3.14"},
        {"%.0f", {2.5}, "3"},
        {"%16.2f", {1234.5}, "         1234.50"},
        {"%16.4f", {-1.23456}, "         -1.2346"},
        {"%.3f", {1e20}, "100000000000000000000.000"},
        {"%.2f", {9.995}, "10.00"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-1234}, "-1,234"},
        {"%g", {0.1}, "0.1"},
        {"%g", {1.5e-5}, "1.5E-5"},
        {"%g", {1e20}, "1E20"},
        {"%g", {123.0}, "123"},
        {"%g", {0.0001}, "0.0001"},
        {"%g", {-2.5}, "-2.5"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.0012345}, "-1.23E-003"},
        {"100%%", {}, "100%"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%*d", {5, 42}, "   42"},
        {"%.*f", {1, 2.25}, "2.3"},
    };
    // The numbers in "%1:s %0:s" are zero-based argument indexes. A star takes an argument of its
    // own before the value: {5, 42} under "%*d" means width 5, value 42.
    for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(Strings, FormatUsesTheGivenDecimalSeparator) {
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    EXPECT_EQ(Format("%.2f", {1.5}, fs), "1,50");
    EXPECT_EQ(Format("%n", {1234.5}, fs), "1.234,50");
    // The defaults are shared by the whole process, so a copy is taken before the change and
    // written back below. The check in between is an EXPECT, which goes on after a failure; an
    // ASSERT would leave the test before the restore.
    TFormatSettings saved = DefaultFormatSettings();
    DefaultFormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(Format("%.1f|%d", {2.25, 3}), "2,3|3");
    DefaultFormatSettings() = saved;
    EXPECT_EQ(FormatFixed(-2.345, 2), "-2.35");
}

TEST(Strings, FormatErrorsUseTheRunTimeLibraryTexts) {
    // A try block is used where the message text is checked, since EXPECT_THROW looks only at the
    // type. FAIL catches the case that nothing is thrown.
    try {
        Format("%d", {"x"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
    try {
        Format("%s %s", {"x"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%s %s'");
    }
    // A number is not turned into text for %s; it is refused like an unknown letter or a percent
    // sign at the end.
    EXPECT_THROW(Format("%s", {1.5}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    EXPECT_THROW(Format("abc%", {}), EConvertError);
}

TEST(Strings, AdjustLineBreaksWritesEveryLineEndAsCrLf) {
    // CR LF is one line end, but LF followed by CR is two, hence the blank line between "d" and
    // "e".
    EXPECT_EQ(AdjustLineBreaks("a\nb\r\nc\rd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    EXPECT_EQ(AdjustLineBreaks("plain"), "plain");
    EXPECT_EQ(AdjustLineBreaks("\r"), "\r\n");
}

TEST(Strings, SplitJoinAndIdentifiers) {
    EXPECT_EQ(SplitString("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitString("a$#$b", "$#$"), (std::vector<std::string>{"a", "b"}));
    // Empty text splits into one empty piece, not into none, and a trailing separator adds an
    // empty piece at the end.
    EXPECT_EQ(SplitString("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(JoinStrings({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_TRUE(IsValidIdent("_Field1"));
    EXPECT_FALSE(IsValidIdent("1field"));
    EXPECT_FALSE(IsValidIdent("a b"));
    EXPECT_FALSE(IsValidIdent("a;drop"));
    EXPECT_FALSE(IsValidIdent(""));
    EXPECT_FALSE(IsValidIdent("schema.table"));
    EXPECT_TRUE(IsValidIdent("schema.table", true));
    // With dots allowed, each part between them must still be a valid name, so a trailing dot
    // fails.
    EXPECT_FALSE(IsValidIdent("schema.", true));
    // The first argument is a set of single characters, not a text to find; the last of them in
    // the path is the backslash at 7.
    EXPECT_EQ(LastDelimiter("\\/", "C:\\a/b\\c.txt"), 7);
    EXPECT_EQ(RightStr("abcdef", 2), "ef");
    EXPECT_EQ(LeftStr("abcdef", 2), "ab");
}

TEST(Strings, ConcatJoinsLiteralsStringsViewsAndEmptyPieces) {
    const std::string name = "Field";
    const bool first = false;
    EXPECT_EQ(Concat(), "");
    EXPECT_EQ(Concat("(", LowerCase(name), ")"), "(field)");
    EXPECT_EQ(Concat(first ? "" : ",", name, std::string_view("=1"), ""), ",Field=1");
    const std::string longPiece(40, 'x');  // past the short-string buffer
    EXPECT_EQ(Concat("<", longPiece, ">"), "<" + longPiece + ">");
}

// The break character stays at the end of its line. A word longer than the width is left whole,
// quoted text is not split at its blanks, and a line break already in the text starts a new count.
TEST(Strings, WrapTextBreaksAfterBreakCharactersAndKeepsWordsWhole) {
    struct Case {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"aaaaaa bbbbbb cccccc", 10, "aaaaaa \r\nbbbbbb \r\ncccccc"},
        {"short", 10, "short"},
        {"abcdefghijklmnop qr", 5, "abcdefghijklmnop \r\nqr"},
        {"one-two-three", 5, "one-\r\ntwo-\r\nthree"},
        {"say 'a b c d e' now", 4, "say \r\n'a b c d e' \r\nnow"},
        {"aaa bbb\r\n", 5, "aaa \r\nbbb\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.expected) << c.text;
    EXPECT_EQ(WrapText("aaaa~bbbb~cccc", "\r\n", "~", 6), "aaaa~\r\nbbbb~\r\ncccc");
    // Wrapping wrapped text again with the same break text changes nothing.
    const std::string narration = "paid to the supplier for goods - invoice 'A 12 34' of last month";
    const std::string once = WrapText(narration, "~", " -", 20);
    // Break characters count towards the width. "paid to the supplier " would take 21, so the line
    // ends after "the "; "supplier for goods -" takes exactly 20, and the blank behind the hyphen
    // opens the next line.
    EXPECT_EQ(once, "paid to the \x7esupplier for goods -\x7e invoice 'A 12 34' \x7eof last month");
    EXPECT_EQ(WrapText(once, "~", " -", 20), once);
}

TEST(Strings, RandomStaysInRangeAndRepeatsWithASeed) {
    SetRandSeed(42);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i) first.push_back(Random(99));
    SetRandSeed(42);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Random(99), first[static_cast<size_t>(i)]);
    std::set<int> seen;
    // With 2000 draws from ten values, missing one is practically impossible, so the set below
    // must hold all ten.
    for (int i = 0; i < 2000; ++i) {
        int v = Random(10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(Random(0), 0);
}

TEST(Strings, GuidTextHasBracesAndUpperCaseGroups) {
    std::string g = NewGuidText();
    // 32 hex digits, four hyphens and two braces make 38. This is an ASSERT because the loop below
    // indexes up to 36.
    ASSERT_EQ(g.size(), 38u);
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    for (size_t i = 1; i < 37; ++i) {
        // The hyphens close groups of 8, 4, 4 and 4 digits, which leaves 12 for the last one at 25
        // to 36.
        if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(g[i], '-');
        else
            EXPECT_TRUE((g[i] >= '0' && g[i] <= '9') || (g[i] >= 'A' && g[i] <= 'F')) << g;
    }
    EXPECT_NE(NewGuidText(), g);
}

}  // namespace
