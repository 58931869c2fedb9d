/*
 * Checks TStringList and TIniFile by stating the full list or the exact file bytes expected after
 * each step. The list tests cover version numbers, name=value lines, line ends, delimited text and
 * sorting. Delimiter and strictness have to be set before delimited text is read or written, since
 * the text does not carry them. The file tests share a fixture that gives each test its own
 * folder, and there TIniFile writes are checked on disk right after the call.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

std::vector<std::string> Lines(const TStringList& l) {
    return l.ToVector();
}
using V = std::vector<std::string>;

// Every change of the lines, their order or the way names match gives a new version; reading does not.
TEST(StringList, VersionChangesWithEveryChangeOfTheLines) {
    // The SetText and SetCommaText rows put back the same two lines and still need a new version.
    // SetCaseSensitive and SetNameValueSeparator touch no line, but they change what a lookup
    // finds, so a result remembered for the old version would be wrong.
    const std::vector<std::pair<const char*, std::function<void(TStringList&)>>> changes = {
        {"Add", [](TStringList& l) { l.Add("c=3"); }},
        {"Insert", [](TStringList& l) { l.Insert(0, "c=3"); }},
        {"Delete", [](TStringList& l) { l.Delete(0); }},
        {"Clear", [](TStringList& l) { l.Clear(); }},
        {"Exchange", [](TStringList& l) { l.Exchange(0, 1); }},
        {"Move", [](TStringList& l) { l.Move(0, 1); }},
        {"SetStrings", [](TStringList& l) { l.SetStrings(0, "x"); }},
        {"AppendToString", [](TStringList& l) { l.AppendToString(0, ",9"); }},
        {"SetValue", [](TStringList& l) { l.SetValue("a", "7"); }},
        {"SetValueFromIndex", [](TStringList& l) { l.SetValueFromIndex(1, "8"); }},
        {"SetText", [](TStringList& l) { l.SetText("b=2\r\na=1"); }},
        {"SetCommaText", [](TStringList& l) { l.SetCommaText("b=2,a=1"); }},
        {"Sort", [](TStringList& l) { l.Sort(); }},
        {"CustomSort",
         [](TStringList& l) { l.CustomSort([](const TStringList&, int a, int b) { return b - a; }); }},
        {"SetCaseSensitive", [](TStringList& l) { l.SetCaseSensitive(true); }},
        {"SetNameValueSeparator", [](TStringList& l) { l.SetNameValueSeparator(':'); }},
        {"Assign", [](TStringList& l) { l.Assign(TStringList{"z"}); }},
        {"moved from", [](TStringList& l) { TStringList taken = std::move(l); }},
    };
    for (const auto& [name, change] : changes) {
        // A new list for each row, with the lines out of order so that Sort has something to move.
        TStringList l{"b=2", "a=1"};
        const uint64_t before = l.Version();
        (void)l.Text();
        (void)l.IndexOfName("a");
        (void)l.Values("b");
        // Reading must leave the version alone, or it would change without any change of content.
        EXPECT_EQ(l.Version(), before) << name;
        change(l);
        // Only a different number is asked for, not a higher one.
        EXPECT_NE(l.Version(), before) << name;
    }
}

TEST(StringList, ACopySharesTheVersionOnlyUntilEitherChanges) {
    TStringList a{"DC2=i1,"};
    TStringList b = a;
    EXPECT_EQ(b.Version(), a.Version());
    TStringList c{"DC2=i1,"};
    EXPECT_NE(c.Version(), a.Version());  // the same lines made apart
    // Changing the copy must not reach the list it came from: b gets "i2," while a keeps its line.
    b.AppendToString(0, "i2,");
    EXPECT_EQ(b[0], "DC2=i1,i2,");
    EXPECT_EQ(a[0], "DC2=i1,");
    EXPECT_NE(b.Version(), a.Version());
    TStringList moved = std::move(a);
    // The moved-from list no longer has its lines, so it must not go on showing the version under
    // which they were known.
    EXPECT_NE(moved.Version(), a.Version());
    TStringList sorted{"b", "a"};
    sorted.SetSorted(true);
    // Changing a line in place could break the order of a sorted list, so it is refused. The next
    // check fails for another reason: b has one line, and index 1 is past its end.
    EXPECT_THROW(sorted.AppendToString(0, "x"), EStringListError);
    EXPECT_THROW(b.AppendToString(1, "x"), EStringListError);
}

TEST(StringList, AddInsertDeleteKeepOrderAndDuplicates) {
    TStringList l;
    EXPECT_EQ(l.Add("b"), 0);
    EXPECT_EQ(l.Add("a"), 1);
    EXPECT_EQ(l.Add("b"), 2);
    l.Insert(0, "first");
    // An index equal to the count is allowed and appends. Further down, index 6 in a list of four
    // lines throws.
    l.Insert(4, "last");
    EXPECT_EQ(Lines(l), (V{"first", "b", "a", "b", "last"}));
    l.Delete(1);
    EXPECT_EQ(Lines(l), (V{"first", "a", "b", "last"}));
    // The target index counts after the line was taken out: "first" leaves place 0 and ends up at
    // place 3, the last.
    l.Move(0, 3);
    EXPECT_EQ(Lines(l), (V{"a", "b", "last", "first"}));
    l.Exchange(0, 1);
    EXPECT_EQ(l[0], "b");
    EXPECT_EQ(l.Count(), 4);
    try {
        // The list has four lines, so 4 is the first index out of range, and the message names it.
        l.Delete(4);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (4)");
    }
    EXPECT_THROW(l.Insert(6, "x"), EStringListError);
    EXPECT_THROW(l.Strings(-1), EStringListError);
    std::string joined;
    for (const std::string& s : l) joined += s + ";";
    EXPECT_EQ(joined, "b;a;last;first;");
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.begin() == l.end());
}

TEST(StringList, IndexOfIgnoresAsciiCaseUnlessCaseSensitive) {
    TStringList l{"Alpha", "beta", "ALPHA", "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(l.IndexOf("alpha"), 0);
    EXPECT_EQ(l.IndexOf("BETA"), 1);
    EXPECT_EQ(l.IndexOf("gamma"), -1);
    EXPECT_EQ(l.IndexOf("\xC3\x89T\xC3\x89"), -1);  // accented letters do not fold
    EXPECT_EQ(l.IndexOf("alph"), -1);               // whole line only
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("ALPHA"), 2);
    EXPECT_EQ(l.IndexOf("alpha"), -1);
}

TEST(StringList, ObjectsTravelWithTheirLines) {
    int a = 1, b = 2;
    TStringList l;
    // The list stores pointers to local variables, so it must not delete them. Their place follows
    // the line: after the exchange, &a is found at index 1.
    l.AddObject("x", &a);
    l.AddObject("y", &b);
    l.Exchange(0, 1);
    EXPECT_EQ(l.Objects(0), &b);
    EXPECT_EQ(l.IndexOfObject(&a), 1);
    l.SetObject(1, nullptr);
    EXPECT_EQ(l.Objects(1), nullptr);
}

TEST(StringList, NameValueLines) {
    TStringList l;
    // Six lines, at indexes 0 to 5. A line without a separator has an empty name and cannot be
    // found by name, while "empty=" has a name and an empty value. Values gives "" for such a line
    // as well as for a missing name, so IndexOfName is the way to tell them apart.
    l.SetText("Host=db1\r\nport=5432\r\nHOST=db2\r\nnovalue\r\nempty=\r\nexpr=a=b\r\n");
    EXPECT_EQ(l.Names(0), "Host");
    EXPECT_EQ(l.Names(3), "");
    EXPECT_EQ(l.IndexOfName("host"), 0);  // first line of the name wins
    EXPECT_EQ(l.Values("HOST"), "db1");
    EXPECT_EQ(l.Values("Port"), "5432");
    EXPECT_EQ(l.Values("missing"), "");
    EXPECT_EQ(l.Values("expr"), "a=b");  // the name ends at the first "="
    EXPECT_EQ(l.IndexOfName("empty"), 4);
    EXPECT_EQ(l.IndexOfName("novalue"), -1);
    EXPECT_EQ(l.ValueFromIndex(5), "a=b");
    // A line without a separator has no value part, so the result is empty and not the whole line.
    EXPECT_EQ(l.ValueFromIndex(3), "");

    l.SetValue("host", "db9");  // replaces the first such line, keeps its place
    // The line is written anew with the caller's spelling, so "Host" becomes "host".
    EXPECT_EQ(l[0], "host=db9");
    EXPECT_EQ(l[2], "HOST=db2");
    l.SetValue("new", "1");  // appends
    EXPECT_EQ(l[l.Count() - 1], "new=1");
    l.SetValue("port", "");  // an empty value removes the line
    EXPECT_EQ(l.IndexOfName("port"), -1);
    // The count started at 6, rose to 7 with "new" and is back at 6 after "port" went.
    EXPECT_EQ(l.Count(), 6);
    l.AddPair("k", "v");
    EXPECT_EQ(l[l.Count() - 1], "k=v");
    l.SetValueFromIndex(0, "db0");
    // The name part stays as it stands in the line; only what follows the separator changes.
    EXPECT_EQ(l[0], "host=db0");

    TStringList colon;
    colon.SetNameValueSeparator(':');
    colon.Add("a:1");
    EXPECT_EQ(colon.Values("A"), "1");
}

TEST(StringList, TextEndsEveryLineWithCrLfAndSplitsAtAnyLineEnd) {
    TStringList l{"a", "", "b"};
    // The last line gets its line end too, and an empty line is written as a line end alone.
    EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
    struct Case {
        const char* text;
        V lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"", {}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two breaks
    };
    // The same list is used for all rows, so SetText has to replace what was there. A line end
    // closes a line and does not open another: "a\n\n" gives "a" and one empty line, and "\r\n"
    // gives a single empty line, while an empty text gives none.
    for (const auto& c : cases) {
        l.SetText(c.text);
        EXPECT_EQ(Lines(l), c.lines) << c.text;
    }
    TStringList empty;
    EXPECT_EQ(empty.Text(), "");
}

struct SplitCase {
    const char* text;
    char delimiter;
    bool strict;
    V items;
};

// In non-strict mode a blank splits like the delimiter, but blanks next to a delimiter belong to
// it, so "a , , b" has one empty item and not several. A closing quote ends its item, so
// "\"a\"b,c" gives three items, and an unclosed quote takes the rest of the text, delimiters
// included. A delimiter at either end adds an empty item. Strict mode keeps blanks but still
// honours quotes at the start of an item.
TEST(StringList, SetDelimitedTextFollowsQuoteAndBlankRules) {
    const SplitCase cases[] = {
        // Non-strict: blanks split, blanks around items skipped.
        {"a , b", ',', false, {"a", "b"}},
        {"ORDER BY,x", ',', false, {"ORDER", "BY", "x"}},
        {"  a,b  ", ',', false, {"a", "b"}},
        {"a,,b", ',', false, {"a", "", "b"}},
        {"a,", ',', false, {"a", ""}},
        {",a", ',', false, {"", "a"}},
        {",", ',', false, {"", ""}},
        {"", ',', false, {}},
        {"   ", ',', false, {}},
        {"\"a b\",c", ',', false, {"a b", "c"}},
        {"\"say \"\"hi\"\"\",x", ',', false, {"say \"hi\"", "x"}},
        {"\"a,b\"", ',', false, {"a,b"}},
        {"\"unclosed,x", ',', false, {"unclosed,x"}},
        {"\"a\"b,c", ',', false, {"a", "b", "c"}},
        {"\"\"", ',', false, {""}},
        {"x\ty", ',', false, {"x", "y"}},
        {"a/b c/d", '/', false, {"a", "b", "c", "d"}},
        {"1^2^^3", '^', false, {"1", "2", "", "3"}},
        {"a , , b", ',', false, {"a", "", "b"}},
        // Strict: only the delimiter splits; blanks stay; empty items kept.
        {"a b|c", '|', true, {"a b", "c"}},
        {" a | b ", '|', true, {" a ", " b "}},
        {"a||b|", '|', true, {"a", "", "b", ""}},
        {"|a", '|', true, {"", "a"}},
        {"\"x|y\"|z", '|', true, {"x|y", "z"}},
        {"k=1 2,m=3", ',', true, {"k=1 2", "m=3"}},
    };
    for (const auto& c : cases) {
        TStringList l;
        // Both settings come before the text, because the text is split as it is set.
        l.SetDelimiter(c.delimiter);
        l.SetStrictDelimiter(c.strict);
        l.SetDelimitedText(c.text);
        EXPECT_EQ(Lines(l), c.items) << "'" << c.text << "' strict=" << c.strict;
    }
}

struct JoinCase {
    V items;
    char delimiter;
    bool strict;
    const char* text;
};

// An item is quoted when reading it back bare would change it. Non-strict mode therefore quotes
// blanks, tabs and line breaks, while strict mode leaves blanks bare; delimiters are quoted in
// both, and inner quotes are doubled. A single empty item is written as "\"\"", since an empty
// text reads back as no items, but two empty items need just the delimiter.
TEST(StringList, DelimitedTextQuotesOnlyWhereNeeded) {
    const JoinCase cases[] = {
        {{"a", "b"}, ',', false, "a,b"},
        {{"a b", "c"}, ',', false, "\"a b\",c"},
        {{"a,b"}, ',', false, "\"a,b\""},
        {{"say \"hi\""}, ',', false, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, ',', false, "a,,b"},
        {{""}, ',', false, "\"\""},
        {{}, ',', false, ""},
        {{"", ""}, ',', false, ","},
        {{"tab\there"}, ',', false, "\"tab\there\""},
        {{"line\r\nbreak", "x"}, ',', false, "\"line\r\nbreak\",x"},
        {{"a b", "c|d"}, '|', true, "a b|\"c|d\""},
        {{" x "}, '|', true, " x "},
        {{""}, '|', true, "\"\""},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.AddStrings(c.items);
        l.SetDelimiter(c.delimiter);
        l.SetStrictDelimiter(c.strict);
        EXPECT_EQ(l.DelimitedText(), c.text) << c.text;
    }
}

TEST(StringList, DelimitedTextReadsBackWhatItWrote) {
    // Lists built from awkward pieces, in both modes: writing then reading gives the same lines.
    const char* pieces[] = {"a", " ", ",", "\"", "\r\n", "|", "\t", "", "\xC3\xA9", "x y"};
    // A small generator with a fixed seed makes the same 500 lists at each run. It uses the upper
    // bits because the low bits of such a generator repeat after few steps.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 500; ++round) {
        TStringList l;
        // One to five items, each of zero to three pieces, so empty items occur as well.
        int items = static_cast<int>(next(5)) + 1;
        for (int i = 0; i < items; ++i) {
            std::string item;
            int parts = static_cast<int>(next(4));
            // The 10 has to match the number of pieces: a larger value would read past the array,
            // a smaller one would leave pieces out.
            for (int k = 0; k < parts; ++k) item += pieces[next(10)];
            l.Add(item);
        }
        for (bool strict : {false, true}) {
            l.SetDelimiter(strict ? '|' : ',');
            l.SetStrictDelimiter(strict);
            TStringList back;
            // The reader gets the writer's settings; the wrong mode would split the same text
            // differently.
            back.SetDelimiter(l.Delimiter());
            back.SetStrictDelimiter(strict);
            back.SetDelimitedText(l.DelimitedText());
            ASSERT_EQ(Lines(back), Lines(l)) << l.DelimitedText() << " strict=" << strict;
        }
        TStringList comma;
        // The list is still set to "|" and strict from the last pass, so this also shows that
        // CommaText does not depend on the settings.
        comma.SetCommaText(l.CommaText());
        ASSERT_EQ(Lines(comma), Lines(l)) << l.CommaText();
    }
}

TEST(StringList, CommaTextIsNonStrictCommaWhateverTheSettings) {
    TStringList l;
    l.SetDelimiter('|');
    l.SetStrictDelimiter(true);
    l.SetCommaText("admin, power user,\"sales team\"");
    // The blank in "power user" is not quoted and splits it, while the quoted "sales team" stays
    // whole.
    EXPECT_EQ(Lines(l), (V{"admin", "power", "user", "sales team"}));
    EXPECT_EQ(l.CommaText(), "admin,power,user,\"sales team\"");
    // This one does follow the list's own settings: strict mode needs no quotes around the blank.
    EXPECT_EQ(l.DelimitedText(), "admin|power|user|sales team");
}

TEST(StringList, CommaTextRoundTripsValuesWithLineBreaksThroughAFile) {
    // A value list whose comma text spans lines of a name=value file; the reader joins the lines
    // up to the next named line and sets the comma text again.
    TStringList values{"1,5", "line one\r\nline two", "", "x"};
    std::string comma = values.CommaText();
    TStringList file;
    file.Add("o=" + comma);
    file.Add("r=1");
    TStringList reread;
    reread.SetText(file.Text());
    int o = reread.IndexOfName("o"), r = reread.IndexOfName("r");
    std::string joined = reread.ValueFromIndex(o);
    // The lines are joined without a break between them, which is why the expected value reads
    // "line oneline two". The quote opened on the first line closes on the second, so the comma
    // text is whole again.
    for (int i = o + 1; i < r; ++i) joined += reread[i];
    TStringList back;
    back.SetCommaText(joined);
    EXPECT_EQ(Lines(back), (V{"1,5", "line oneline two", "", "x"}));
}

TEST(StringList, SortedListsPlaceFindAndRefuseAsTold) {
    TStringList l;
    l.SetSorted(true);
    // In a sorted list Add returns the place the order gives: "Apple" goes before "pear" at 0, and
    // "fig" between them at 1.
    EXPECT_EQ(l.Add("pear"), 0);
    EXPECT_EQ(l.Add("Apple"), 0);
    EXPECT_EQ(l.Add("fig"), 1);
    EXPECT_EQ(l.Add("APPLE"), 0);  // dupIgnore: the index of the line already there
    EXPECT_EQ(Lines(l), (V{"Apple", "fig", "pear"}));
    EXPECT_EQ(l.IndexOf("PEAR"), 2);
    EXPECT_EQ(l.IndexOf("plum"), -1);
    int at;
    EXPECT_FALSE(l.Find("grape", at));
    // On a miss Find still sets the index, to the place where the text would go: "grape" comes
    // after "fig" at 1 and before "pear" at 2.
    EXPECT_EQ(at, 2);
    // The order decides the place of a line, so a caller may not choose one.
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);
    l.SetDuplicates(dupError);
    try {
        l.Add("fig");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }
    l.SetDuplicates(dupAccept);
    l.Add("FIG");
    EXPECT_EQ(l.Count(), 4);
    // The two spellings count as equal, so either may come first; only their being neighbours is
    // checked.
    EXPECT_TRUE(SameText(l[1], "fig") && SameText(l[2], "fig"));
}

TEST(StringList, SortIsStableAsciiCaseInsensitive) {
    TStringList l{"b", "B", "a_b", "ab", "A", "a", "10", "9", "\xC3\xA9"};
    l.Sort();
    // Equal lines keep their earlier order: "b" before "B", and "A" before "a". Letters are
    // compared in lower case, which puts "_" ahead of "b"; in upper case "ab" would come before
    // "a_b". Digits go as text, so "10" precedes "9".
    EXPECT_EQ(Lines(l), (V{"10", "9", "A", "a", "a_b", "ab", "b", "B", "\xC3\xA9"}));
    l.SetCaseSensitive(true);
    l.Sort();
    // With case sensitivity on, lines go by their byte values, so the capitals come before the
    // small letters.
    EXPECT_EQ(Lines(l), (V{"10", "9", "A", "B", "a", "a_b", "ab", "b", "\xC3\xA9"}));
}

TEST(StringList, CustomSortIsStableAndSeesIndexesOfTheListBeforeSorting) {
    TStringList l{"3:c", "1:a", "2:x", "1:b", "2:y"};
    // The function receives indexes, not lines, and looks them up in the list it is handed, so
    // that list must not move while the sort runs. Lines with the same digit compare as 0 and keep
    // their order.
    l.CustomSort([](const TStringList& list, int i, int j) {
        return list[i][0] - list[j][0];  // by the digit only
    });
    EXPECT_EQ(Lines(l), (V{"1:a", "1:b", "2:x", "2:y", "3:c"}));
}

TEST(StringList, TurningSortedOnSortsAndAssignCopiesSettings) {
    TStringList l{"c", "a", "b"};
    l.SetSorted(true);
    // Switching the setting on sorts the lines already there, not just those added later.
    EXPECT_EQ(Lines(l), (V{"a", "b", "c"}));
    TStringList other;
    other.SetDelimiter(';');
    other.SetStrictDelimiter(true);
    other.Add("x y");
    TStringList copy;
    copy.Add("old");
    // Assign replaces the lines, so "old" is gone, and it brings the delimiter and strictness
    // along.
    copy.Assign(other);
    EXPECT_EQ(Lines(copy), (V{"x y"}));
    EXPECT_EQ(copy.Delimiter(), ';');
    EXPECT_TRUE(copy.StrictDelimiter());
    // A list added to itself must take only the lines it had at the start: one line becomes two,
    // and the loop does not run after its own growth.
    copy.AddStrings(copy);
    EXPECT_EQ(copy.Count(), 2);
}

// The test's name is part of the folder name, which keeps the tests apart, and TearDown removes
// the folder even after a failed check.
class StringListFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qo_sl_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        // Binary mode writes the bytes as given. The stream is a temporary and closes at the end
        // of the statement, so the file is complete when the next step reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
};

TEST_F(StringListFiles, LoadDetectsTheEncodingAndSaveWritesItBack) {
    // With a byte order mark the mark decides. Without one, valid UTF-8 counts as Utf8 and the
    // rest as Ansi: a lone E9 before a line end is not valid UTF-8. The first two rows report the
    // same encoding but differ in the mark, so the list has to remember the mark separately to
    // write the same bytes again.
    struct Case {
        const char* name;
        // The UTF-16 texts pass their length, 2 bytes of mark and 9 characters of 2 bytes, because
        // zero bytes would end them early. Some literals are split after the mark, as a following
        // "c" would be read as part of the hex escape.
        std::string bytes;
        TTextEncoding encoding;
    } cases[] = {
        {"utf8bom.txt",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\nx\r\n",
         TTextEncoding::Utf8},
        {"utf8.txt", "caf\xC3\xA9\r\nx\r\n", TTextEncoding::Utf8},
        {"ansi.txt", "caf\xE9\r\nx\r\n", TTextEncoding::Ansi},
        {"utf16le.txt",
         std::string("\xFF\xFE"
                     "c\0a\0f\0\xE9\0\r\0\n\0x\0\r\0\n\0",
                     20),
         TTextEncoding::Utf16LE},
        {"utf16be.txt", std::string("\xFE\xFF\0c\0a\0f\0\xE9\0\r\0\n\0x\0\r\0\n", 20),
         TTextEncoding::Utf16BE},
    };
    for (const auto& c : cases) {
        std::string path = Path(c.name);
        WriteBytes(path, c.bytes);
        TStringList l;
        l.LoadFromFile(path);
        EXPECT_EQ(Lines(l), (V{"caf\xC3\xA9", "x"})) << c.name;
        EXPECT_EQ(l.Encoding(), c.encoding) << c.name;
        std::string copy = Path("copy.txt");
        l.SaveToFile(copy);
        EXPECT_EQ(ReadBytes(copy), c.bytes) << c.name;
    }
}

TEST_F(StringListFiles, ANewListSavesInTheAnsiCodePageAndAnExplicitEncodingWins) {
    TStringList l{"caf\xC3\xA9", "\xE2\x82\xAC 5", "\xE4\xB8\xAD"};
    l.SaveToFile(Path("a.txt"));
    // The accented letter and the euro sign have one byte each in the code page. The third line
    // has none and becomes "?", so this form cannot be read back in full.
    EXPECT_EQ(ReadBytes(Path("a.txt")), "caf\xE9\r\n\x80 5\r\n?\r\n");
    l.SaveToFile(Path("u.txt"), TTextEncoding::Utf8, true);
    // The last argument asks for the byte order mark, which comes before the same text that Text()
    // returns.
    EXPECT_EQ(ReadBytes(Path("u.txt")), "\xEF\xBB\xBF" + l.Text());
    l.SaveToFile(Path("w.txt"), TTextEncoding::Utf16LE, true);
    EXPECT_EQ(ReadBytes(Path("w.txt")).substr(0, 4), std::string("\xFF\xFE"
                                                                 "c\0",
                                                                 4));
    TStringList back;
    back.LoadFromFile(Path("w.txt"));
    // UTF-16 keeps the third line, and the mark tells the reader which encoding to use.
    EXPECT_EQ(Lines(back), Lines(l));
}

TEST_F(StringListFiles, LoadingAMissingFileFails) {
    TStringList l;
    // A list refuses a missing file, while TIniFile below treats one as having no sections.
    EXPECT_THROW(l.LoadFromFile(Path("missing.txt")), EInOutError);
}

}  // namespace

namespace {

TEST_F(StringListFiles, IniFileReadsMissingAsDefaultAndWritesCreateTheFile) {
    TIniFile ini(Path("SETTINGS.INI"));
    EXPECT_EQ(ini.ReadString("sorvo5rm", "startingpageno"), "");
    EXPECT_EQ(ini.ReadString("sorvo5rm", "startingpageno", "7"), "7");
    EXPECT_FALSE(ini.SectionExists("sorvo5rm"));
    ini.WriteString("sorvo5rm", "startingpageno", "0");
    // The object is still alive here, so the write must have reached the disk without waiting for
    // its destructor.
    EXPECT_EQ(ReadBytes(Path("SETTINGS.INI")), "[sorvo5rm]\r\nstartingpageno=0\r\n");
    ini.WriteString("Other", "a", "1");
    ini.WriteString("SORVO5RM", "StartingPageNo", "12");  // same key, other case: replaced in place
    ini.WriteString("sorvo5rm", "second", "x y");
    // The value changes but the file keeps its own spelling of section and key. "second" goes to
    // the end of its section, ahead of [Other], and not to the end of the file.
    EXPECT_EQ(ReadBytes(Path("SETTINGS.INI")),
              "[sorvo5rm]\r\nstartingpageno=12\r\nsecond=x y\r\n[Other]\r\na=1\r\n");
    // A new object has only the file to go by, so this reads what was really stored.
    TIniFile again(Path("SETTINGS.INI"));
    EXPECT_EQ(again.ReadString("SorVo5rm", "STARTINGPAGENO"), "12");
    EXPECT_TRUE(again.ValueExists("other", "A"));
    EXPECT_FALSE(again.ValueExists("other", "b"));
}

// Writers of one file at the same moment (every print resets its page counter) never see a half-written
// file, so none of them drops the keys of the other sections.
TEST_F(StringListFiles, IniFileWritersAtOnceKeepTheOtherKeys) {
    // The [printer] section is what a lost write would damage: a writer that read a partly written
    // file would save it back without these lines.
    WriteBytes(Path("run.ini"), "[printer]\r\nport=LPT2\r\n[sorvo5rm]\r\nstartingpageno=4\r\n");
    std::vector<std::thread> writers;
    // Eight threads make 100 writes each, with a new TIniFile every time, so the objects share
    // nothing but the file. All write the same value, which makes the final text the same in
    // whatever order they finish.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([this] {
            for (int i = 0; i < 100; ++i)
                TIniFile(Path("run.ini")).WriteString("sorvo5rm", "startingpageno", "0");
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(ReadBytes(Path("run.ini")), "[printer]\r\nport=LPT2\r\n[sorvo5rm]\r\nstartingpageno=0\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(Path("run.ini")).parent_path()))
        ++files;
    EXPECT_EQ(files, 1);  // no work file left behind
}

TEST_F(StringListFiles, IniFileTrimsAndUnquotesAndKeepsOtherLines) {
    WriteBytes(Path("a.ini"),
               "; comment\r\n[Main]\r\n  Path = C:\\qo\\app  \r\nTitle=\"quoted value\"\r\n\r\n[Empty]\r\n"
               "[Last]\r\nk=v\r\n");
    TIniFile ini(Path("a.ini"));
    // Reading trims the blanks around key and value and takes off one pair of quotes; the file
    // itself keeps them, as the last check shows.
    EXPECT_EQ(ini.ReadString("main", "path"), "C:\\qo\\app");
    EXPECT_EQ(ini.ReadString("main", "title"), "quoted value");
    EXPECT_EQ(ini.ReadString("main", "k"), "");  // keys belong to their own section
    TStringList sections, keys, values;
    ini.ReadSections(sections);
    // Sections come in file order with their own spelling, and one without keys is listed as well.
    EXPECT_EQ(Lines(sections), (V{"Main", "Empty", "Last"}));
    ini.ReadSection("main", keys);
    EXPECT_EQ(Lines(keys), (V{"Path", "Title"}));
    ini.ReadSectionValues("main", values);
    EXPECT_EQ(values.Values("Path"), "C:\\qo\\app");
    ini.WriteString("main", "new", "1");  // after the last key, before the blank line
    ini.DeleteKey("main", "title");
    // Erasing a section removes its header together with its keys.
    ini.EraseSection("last");
    // Lines no call touched stay as they were: the comment, the blank line, and the Path line with
    // its indent and trailing blanks.
    EXPECT_EQ(ReadBytes(Path("a.ini")),
              "; comment\r\n[Main]\r\n  Path = C:\\qo\\app  \r\nnew=1\r\n\r\n[Empty]\r\n");
}

}  // namespace
