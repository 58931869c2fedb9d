// The iview query engine without a server: line cutting, node SQL texts, column numbers, the grid writers
// and their markers, the opening rules of a definition, and the SQL texts a run sends for the dialects
// that cannot run here.
#include <gtest/gtest.h>

#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;

namespace {

struct Cut {
    const char* text;
    int count;
    const char* piece;
    // The argument after the call. The piece is not taken out of it; only a break mark that was
    // used disappears.
    const char* textAfter;
};

// A text no longer than the count comes back whole. Otherwise a break mark within the count wins,
// then the last blank, comma or full stop at or before the count, then the count itself. For
// "abcde fghijklmno" and 9 the search runs back from position 9 to the blank at 6, so the piece is
// "abcde ".
TEST(CutAtBreak, CutsAtBreaksBlanksCommasAndFullStops) {
    const Cut cases[] = {
        {"short", 9, "short", "short"},
        {"abcde fghijklmno", 9, "abcde ", "abcde fghijklmno"},    // the blank stays in the piece
        {"abcde~fghijklmno", 8, "abcde", "abcdefghijklmno"},      // the break mark goes
        {"abcdefghijklmnop", 8, "abcdefgh", "abcdefghijklmnop"},  // no break: cut at the count
        {"ab,cdefghij", 5, "ab,", "ab,cdefghij"},
        {"a.bcdefghij", 5, "a.", "a.bcdefghij"},
        {" abcdefghij", 5, " abcd", " abcdefghij"},  // position 1 is never a break
        {"abcdefghi~j", 5, "abcde", "abcdefghi~j"},  // a break mark beyond the count waits
    };
    for (const Cut& c : cases) {
        // The call may change its argument, so it works on a copy of the case text.
        std::string text = c.text;
        EXPECT_EQ(TSorvoQuery::CutAtBreak(text, c.count), c.piece) << c.text;
        EXPECT_EQ(text, c.textAfter) << c.text;
    }
}

TEST(SorvoQuery, StartsWithTheDocumentedDefaultsAndDropsNothingUnrun) {
    // The session outlives the inner block, so the checks after it also cover what the destructor
    // of a query that never ran might send.
    FakeSession s;
    {
        TSorvoQuery q(s.provider.get());
        EXPECT_EQ(q.pivot, -1);
        EXPECT_EQ(q.pagesize, -1);
        EXPECT_EQ(q.org_pagesize, -1);
        EXPECT_EQ(q.pageno, 1);
        EXPECT_TRUE(q.WordWrap);
        EXPECT_TRUE(q.FirstFlag);
        EXPECT_TRUE(q.MatchCase);
        EXPECT_EQ(q.Data.Xml(), "<data/>");
        EXPECT_EQ(q.StringGrid(), nullptr);
    }
    EXPECT_TRUE(s.fake->calls.empty());
    EXPECT_TRUE(s.fake->direct.empty());
}

std::string NodeSqlDefinition() {
    // One definition with each kind of node the next tests need. The two l0 elements of sql5 form
    // a single formula line, since r ends up as "ab", while a new number such as l1 starts another
    // line.
    return ivq::IviewXml("rep", "<a51>-1</a51>",
                         ivq::SqlNode("sql1", "q1", "ReportSql", "select a from t") +
                             "<sql2 cat=\"sql\"><a1>q2</a1><a2><l0>select b</l0><l1>from "
                             "u</l1></a2><a4>reportsql</a4></sql2>" +
                             ivq::SqlNode("sql3", "p1", "ParamSql", "select 1 from v") +
                             ivq::SqlNode("sql4", "x", "UtilSql", "drop") +
                             "<sql5 cat=\"expr\"><a1>e</a1><a2><l0>r := </l0><l0>{ab}</l0><l1>s := "
                             "{cd}</l1><l2>qop_sqltimeout := "
                             "{45}</l2></a2><a4>expr</a4></sql5>" +
                             ivq::QueryCol("q1", "a", "Character") + ivq::QueryCol("q2", "b", "Numeric", 2) +
                             ivq::QueryCol("p1", "c", "Character") +
                             ivq::ComputedCol("d", "Numeric", "b*2", 1));
}

// Report nodes go to QueryList and parameter nodes to PQueryList, and the UtilSql and expr nodes
// give no dataset. The kind is compared without regard to case, as the lower-case "reportsql" of
// sql2 shows.
TEST(SorvoQuery, PreparesOneDatasetPerReportAndParameterNode) {
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, NodeSqlDefinition());
    q->PrepareSQL();
    // The sizes are asserted, not just expected, because the lines below index into both lists.
    ASSERT_EQ(q->QueryList.size(), 2u);
    ASSERT_EQ(q->PQueryList.size(), 1u);
    EXPECT_EQ(q->DatasetSql(*q->QueryList[0]), "select a from t");
    EXPECT_EQ(q->DatasetSql(*q->QueryList[1]), "select b\r\nfrom u\r\n");
    EXPECT_EQ(q->DatasetSql(*q->PQueryList[0]), "select 1 from v");
    // Columns point at their query by its position in its list; a computed column at none.
    EXPECT_EQ(q->GetColData("a")->QIndex, 1);
    EXPECT_EQ(q->GetColData("b")->QIndex, 2);
    // Parameter queries are numbered in their own list, so this column gets 1 although its node is
    // the third in the definition.
    EXPECT_EQ(q->GetColData("c")->QIndex, 1);
    EXPECT_EQ(q->GetColData("d")->QIndex, -1);
    q->SetQueryIndex("Q1", 7);  // exact names only
    EXPECT_EQ(q->GetColData("a")->QIndex, 1);
    q->SetQueryIndex("q1", 7);
    EXPECT_EQ(q->GetColData("a")->QIndex, 7);
}

TEST(SorvoQuery, ExpressionNodesRunTheirLinesBeforeTheQueriesOpen) {
    // The session kind matters here, because the time-out is passed on for MS SQL and left alone
    // for the other kind the next test tries.
    FakeSession s("ms sql");
    auto q = ivq::OpenedQuery(*s.provider, NodeSqlDefinition());
    q->PrepareSQL();
    q->OpenQueries();
    EXPECT_EQ(q->parser->GetVarValue("r"), "ab");
    EXPECT_EQ(q->parser->GetVarValue("s"), "cd");
    // An expression may set the MS SQL time-out.
    EXPECT_EQ(s.record.dbtimeout, 45);
}

TEST(SorvoQuery, MsSqlTimeOutComesFromTheVariableOrTheSessionDefault) {
    for (const std::string kind : {"ms sql", "postgre"}) {
        FakeSession s(kind);
        // The start value 5 differs from both MS SQL results, so the test can tell a value that
        // was written from one that was left alone.
        s.record.dbtimeout = 5;
        s.gf().defaultdbtimeout = 30;
        auto q =
            ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "a", "Character")));
        // The blanks around the number are ignored, so " 12 " gives 12. Once the variable is
        // empty, the session default of 30 applies on the next opening.
        q->parser->RegisterVar("qop_sqltimeout", 'c', " 12 ");
        q->OpenQueries();
        EXPECT_EQ(s.record.dbtimeout, kind == "ms sql" ? 12 : 5) << kind;
        q->parser->RegisterVar("qop_sqltimeout", 'c', "");
        q->OpenQueries();
        EXPECT_EQ(s.record.dbtimeout, kind == "ms sql" ? 30 : 5) << kind;
    }
}

// Numbers start at 1 and match the grid column, and the name is compared without regard to case. A
// name that is no column is looked up as a variable of the parent evaluator, and its value is
// taken as the column name: "which" holds "Amount", so the result is 2.
TEST(SorvoQuery, ColumnNumbersResolveThroughTheParentEvaluator) {
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "",
                                                         ivq::QueryCol("q1", "Alpha", "Character") +
                                                             ivq::QueryCol("q1", "amount", "Numeric", 2)));
    EXPECT_EQ(q->GetColNo("ALPHA"), 1);
    EXPECT_EQ(q->GetColNo("amount"), 2);
    // Without a parent evaluator an unknown name gives -1.
    EXPECT_EQ(q->GetColNo("which"), -1);
    TSorvoEVAL parent(s.provider.get());
    parent.RegisterVar("which", 'c', "Amount");
    q->ParentParser = &parent;
    EXPECT_EQ(q->GetColNo("which"), 2);
    // Records by name match case exactly.
    EXPECT_NE(q->GetColData("Alpha"), nullptr);
    // A record that is not found comes back as a null pointer, so a caller has to check before
    // using it.
    EXPECT_EQ(q->GetColData("alpha"), nullptr);
    q->HideColumn("amount");
    EXPECT_TRUE(q->GetColData("amount")->hidden);
}

TEST(SorvoQuery, GridWritersWrapValuesAndMarkTheirLines) {
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "",
                                                         ivq::QueryCol("q1", "name", "Character", 0, 60) +
                                                             ivq::QueryCol("q1", "code", "Character", 0, 0)));
    // The break mark splits the heading into two lines, which is why the grid gets two fixed rows
    // and the data starts at row 2.
    q->GetColData("name")->ColumnHeading = "First~Second";
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->CreateColumns();
    EXPECT_EQ(grid.FixedRows, 2);
    // Column 0, the two data columns and the marker column at the end make 4. The marker column
    // has the width -1, the same as a column left out of the view.
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.Cell(1, 0), "First");
    EXPECT_EQ(grid.Cell(1, 1), "Second");
    EXPECT_EQ(grid.Cell(3, 0), "[b][l]");
    EXPECT_TRUE(ContainsStr(grid.Cell(3, 1), "[b][l]"));
    EXPECT_EQ(grid.ColWidth(3), -1);

    const std::string value = "a long value that wraps over several lines of the narrow column";
    // The value goes to row 2 of column 1 with a width of 60 pixels, and the result is the number
    // of grid rows it took.
    const int lines = q->WriteGridCell(value, 2, 1, 60, "", false);
    ASSERT_GT(lines, 1);
    // The marker column tells the first row of a value, which starts with 0, from the rows that
    // continue it, which start with 1.
    EXPECT_EQ(grid.Cell(3, 2), "0o");
    for (int r = 3; r < 2 + lines; ++r) EXPECT_EQ(grid.Cell(3, r), "1o");
    std::string joined;
    for (int r = 2; r < 2 + lines; ++r) joined += grid.Cell(1, r);
    // A value without break marks loses nothing when it is wrapped, because the blank at a cut
    // stays at the end of its line.
    EXPECT_EQ(joined, value);
    // Any line of the value registers the whole value.
    q->RegisterRow(2 + lines - 1);
    EXPECT_EQ(q->parser->GetVarValue("name"), value);
    q->RegisterRow(2);
    EXPECT_EQ(q->parser->GetVarValue("name"), value);

    // A width of 0 wraps as if the column were 150 pixels wide.
    const std::string wide = "some words that need more room than one hundred and fifty pixels give them";
    TStringGrid other;
    // This grid did not go through CreateColumns, so it is sized by hand to the same four columns,
    // with the last one left for the markers.
    other.SetColCount(4);
    other.SetRowCount(1);
    q->SetStringGrid(&other);
    EXPECT_EQ(q->WriteGridCell(wide, 0, 2, 0, "", false), q->WriteGridCell(wide, 0, 1, 150, "", false));
    // A break mark and a carriage return start new lines.
    TStringGrid marks;
    marks.SetColCount(4);
    marks.SetRowCount(1);
    q->SetStringGrid(&marks);
    // At 400 pixels the width forces no cut, so the three lines come from the marks alone. The
    // carriage return is taken out but the line feed after it stays, hence the "\nef" of the last
    // line.
    EXPECT_EQ(q->WriteGridCell("ab~cd\r\nef", 0, 1, 400, "", false), 3);
    EXPECT_EQ(marks.Cell(1, 0), "ab");
    EXPECT_EQ(marks.Cell(1, 1), "cd");
    EXPECT_EQ(marks.Cell(1, 2), "\nef");
}

// The number cells of a data line: values in their fixed form or not, commas added, a display expression,
// a factor, zeros left out, a work-flow code shown as its text, and the row marker.
TEST(SorvoQuery, GridWriterShowsNumberCellsInTheirFormats) {
    FakeSession s;
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "",
                      ivq::QueryCol("q1", "plain", "Numeric", 2, 80) +
                          ivq::QueryCol("q1", "comma", "Numeric", 2, 80, "<a10>true</a10>") +
                          ivq::QueryCol("q1", "shown", "Numeric", 1, 80, "<a18>shown * 3</a18>") +
                          ivq::QueryCol("q1", "perk", "Numeric", 3, 80, "<a11>true</a11>") +
                          ivq::QueryCol("q1", "nozero", "Numeric", 0, 80, "<a16>true</a16>") +
                          ivq::QueryCol("q1", "app_desc", "Numeric", 0, 80) +
                          ivq::QueryCol("q1", "label", "Character", 0, 80)));
    // The factor divides only the column that asks for it: 1500 in perk becomes 1.500 and 12.345
    // becomes 0.012 at three decimals.
    q->Factor = 1000;
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->CreateColumns();
    const std::vector<std::vector<std::string>> rows = {
        {"12.50", "1234567.25", "2.5", "1500", "0", "3", "a"},
        {"7", "-98765.5", "0.0", "12.345", "5", "", "b"},
        {"abc", "0.00", "-1.5", "-2500", "0.000", "x", "c"},
    };
    // Commas set off the last three digits and then pairs, so 1234567.25 reads 12,34,567.25. Text
    // that is no number shows as 0.00. The result of a display expression is not padded to the
    // column's decimals: 0.0 times 3 shows as 0. In app_desc the code 3 reads "Return", while an
    // empty or unknown one reads "Created".
    const std::vector<std::vector<std::string>> want = {
        {"12.50", "12,34,567.25", "7.5", "1.500", "", "Return", "a"},
        {"7.00", "-98,765.50", "0", "0.012", "5", "Created", "b"},
        {"0.00", "0.00", "-4.5", "-2.500", "", "Created", "c"},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        // The values are matched to the columns by position, so the list must be emptied before
        // the next row is added.
        q->NewValues.Clear();
        for (const std::string& v : rows[r]) q->NewValues.Add(v);
        q->RecordNo = static_cast<int>(r) + 41;
        // The row to write is set by hand and the grid grown to hold it before the values are
        // copied, since the writer works on ActiveRow.
        q->ActiveRow = grid.FixedRows + static_cast<int>(r);
        grid.SetRowCount(q->ActiveRow + 1);
        q->CopyNewValuesToGrid();
        for (size_t c = 0; c < want[r].size(); ++c)
            EXPECT_EQ(grid.Cell(static_cast<int>(c) + 1, q->ActiveRow), want[r][c]) << r << " " << c;
        // The record number is part of the row marker: the first row, with RecordNo 41, carries
        // [RC41RC].
        EXPECT_TRUE(ContainsStr(grid.Cell(grid.ColCount() - 1, q->ActiveRow),
                                "[v][RC" + std::to_string(r + 41) + "RC]"))
            << grid.Cell(grid.ColCount() - 1, q->ActiveRow);
    }
}

// The lines of a value as the grid writer cut them with a copy of the text per step: the reference the
// writer's cuts are held to.
std::vector<std::string> ReferenceLines(const std::string& text, int width, const TFont& font) {
    const TTextMeasurer& measure = DefaultTextMeasurer();
    const int a = measure.TextWidth("A", font);
    const int w = width <= 0 ? 150 : width;
    // Two widths of the letter A are kept free as a margin, unless the column is too narrow for
    // that. If an A were 8 pixels wide, a width of 60 would leave 44, and a width of 8 would stay
    // 8.
    const int limit = w > 2 * a ? w - 2 * a : w;
    // The same rule as CutAtBreak. The text is taken by reference because removing a break mark
    // has to reach the caller's copy.
    const auto cut = [](std::string& t, int count) -> std::string {
        if (count >= static_cast<int>(t.size())) return t;
        const int p = Pos('~', t);
        if (p >= 1 && p <= count) {
            // The mark is removed before the piece is copied, which does not shift the characters
            // in front of it. A mark at position 1 gives an empty piece, yet the text becomes
            // shorter, so the caller's loop still moves on.
            Delete(t, p, 1);
            return Copy(t, 1, p - 1);
        }
        for (int i = count; i > 1; --i)
            if (t[static_cast<size_t>(i - 1)] == ' ' || t[static_cast<size_t>(i - 1)] == ',' ||
                t[static_cast<size_t>(i - 1)] == '.')
                return Copy(t, 1, i);
        return Copy(t, 1, count);
    };
    const bool breaks = text.find_first_of("~\r") != std::string::npos;
    // This also answers the empty text, which is one empty line and not none. A text exactly as
    // wide as the limit does not count as fitting.
    if (!breaks && measure.TextWidth(text, font) < limit) return {text};
    std::vector<std::string> lines;
    std::string value = text;
    // The body runs before the test, so a text made only of blanks and marks still gives a line. A
    // rest that trims to nothing adds no further one, which drops blanks left over at the end.
    do {
        int n = static_cast<int>(value.size());
        if (measure.TextWidth(value, font) >= limit) {
            // Finds the longest start of the text that is narrower than the limit, adding one byte
            // at a time. It stays 0 when even the first byte is too wide.
            n = 0;
            while (n < static_cast<int>(value.size()) &&
                   measure.TextWidth(value.substr(0, n + 1), font) < limit)
                ++n;
        }
        // In UTF-8 a byte of the form 10xxxxxx continues a character. Stepping back to the first
        // byte keeps a two-byte letter such as an umlaut from being split between two lines.
        while (n > 0 && n < static_cast<int>(value.size()) &&
               (static_cast<unsigned char>(value[static_cast<size_t>(n)]) & 0xC0) == 0x80)
            --n;
        // With 0 the loop might never advance, so a column too narrow for one character takes up
        // to 10 bytes at once.
        if (n == 0) n = 10;
        // The cut may delete a mark from the value, so its length must be taken first and the line
        // and the rest copied afterwards from the changed text.
        const int c = static_cast<int>(cut(value, n).size());
        std::string line = Copy(value, 1, c);
        std::string rest = Copy(value, c + 1);
        // A mark inside the chosen line ends it there. What follows the mark goes back to the
        // front of the rest, and the mark itself is dropped.
        for (char brk : {'~', '\r'}) {
            const int p = Pos(brk, line);
            if (p > 0) {
                rest = Copy(line, p + 1) + rest;
                line = Copy(line, 1, p - 1);
            }
        }
        // With the full length as its count, the cut returns the line whole, so nothing is left
        // behind the piece and the next round starts with the rest.
        const std::string piece = cut(line, static_cast<int>(line.size()));
        lines.push_back(piece);
        value = Copy(line, static_cast<int>(piece.size()) + 1) + rest;
    } while (!Trim(value).empty());
    return lines;
}

TEST(SorvoQuery, GridWriterCutsLinesAsTheCopyingReferenceDoes) {
    FakeSession s;
    auto q =
        ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "name", "Character")));
    const char* texts[] = {
        "0cc175b9c0f1b6a831c399e269772661",
        "a long value that wraps over several lines of the narrow column",
        "words, commas. and full stops.that run on,without blanks",
        "ab~cd\r\nef",
        "~starts with a mark",
        "ends with a mark~",
        "two~marks~in a row and more words after them",
        "a CR\rin the middle of a long line that also needs wrapping at the width",
        "\r\r\n  \r",
        "break mark far beyond the width of the column~here",
        "ÄÖÜ äöü éèê mit Umlauten und Akzenten über die Breite hinaus",
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
        "trailing blanks that are cut at the width                          ",
        "short",
        "",
    };
    // The width 0 takes the branch that stands in 150 pixels, 8 covers columns barely as wide as a
    // letter, and 400 leaves the shorter texts on one line.
    for (int width : {0, 8, 30, 60, 160, 400}) {
        for (const char* text : texts) {
            // Each pair of text and width gets a new grid, so no rows of a longer value remain
            // from the round before.
            TStringGrid grid;
            grid.SetColCount(3);
            grid.SetRowCount(1);
            q->SetStringGrid(&grid);
            TFont font;
            // The reference must measure with the grid's font, or its cuts would differ from the
            // writer's for no fault of either.
            font.Name = grid.FontName;
            const std::vector<std::string> want = ReferenceLines(text, width, font);
            const int lines = q->WriteGridCell(text, 0, 1, width, "", false);
            // A differing count stops the test here, because the loop below uses it to index the
            // reference lines.
            ASSERT_EQ(lines, static_cast<int>(want.size())) << text << " at " << width;
            for (int r = 0; r < lines; ++r) {
                EXPECT_EQ(grid.Cell(1, r), want[static_cast<size_t>(r)]) << text << " at " << width;
                EXPECT_EQ(grid.Cell(2, r), r == 0 ? "0o" : "1o") << text << " at " << width;
            }
        }
    }
}

TEST(SorvoQuery, OpeningReadsFontsTotalsAndButtonAccess) {
    FakeSession s;
    auto q = std::make_unique<TSorvoQuery>(s.provider.get());
    // The access list is set before Open, which applies it to the buttons: "h" removes the
    // button's node, and "d" keeps it and marks it with dis set to yes. An entry for a button that
    // does not exist is passed over.
    q->btnaccessnode =
        TXMLDocument::FromXML("<b><save a=\"h\"/><print a=\"d\"/><none a=\"h\"/></b>").DocumentElement();
    q->xml = TXMLDocument::FromXML(ivq::IviewXml(
        "rep", "<a51>-1</a51>",
        ivq::QueryCol("q1", "city", "Character", 0, 80,
                      "<a9>~[Tahoma,10,clRed,,True,False,True,False]</a9>") +
            ivq::QueryCol("q1", "qty", "Numeric", 2, 50, "<a9>[Arial,,clBlack,,False,True,False,True]</a9>") +
            "<st1 cat=\"subtotals\"><a1>city</a1></st1><st2 cat=\"subtotals\"><a1>nowhere</a1></st2>"
            "<comps><save cat=\"btn\"/><print cat=\"btn\"/></comps>"));
    q->Open("rep", "");
    const pColData city = q->GetColData("city");
    EXPECT_EQ(city->font, "~[Tahoma,10,clRed,,True,False,True,False]");
    EXPECT_EQ(city->fontname, "Tahoma");
    EXPECT_EQ(city->fontsize, 10);
    EXPECT_EQ(city->fontcolor, "clRed");
    EXPECT_TRUE(city->fontbold);
    EXPECT_FALSE(city->fontitalic);
    EXPECT_TRUE(city->fontunderline);
    EXPECT_FALSE(city->fontstrike);
    const pColData qty = q->GetColData("qty");
    // The parts of the font text are read in either form, but the text itself is kept only when it
    // starts with a tilde. The empty size of this column becomes 8.
    EXPECT_EQ(qty->font, "");
    EXPECT_EQ(qty->fontsize, 8);
    EXPECT_TRUE(qty->fontitalic);
    EXPECT_TRUE(qty->fontstrike);
    EXPECT_EQ(q->ColTypes, "CN");
    // The -1 in a51 switches paging off, which shows as a page size of 0 together with the flag to
    // fetch all records.
    EXPECT_EQ(q->pagesize, 0);
    EXPECT_TRUE(q->fetch_fullrec);
    const TXMLNode comps = q->xml.DocumentElement().FindNode("comps");
    EXPECT_FALSE(comps.FindNode("save"));
    EXPECT_EQ(comps.FindNode("print").Attribute("dis"), "yes");
}

// Each code of a column record is the text of the first child of that name, as the node look-up finds it:
// repeated codes, look-alike names ("a05", "A7", "a100"), nested and CDATA texts, empty and blank values,
// comments and processing instructions between the codes.
TEST(SorvoQuery, ColumnRecordsTakeEachCodeAsTheNodeLookUpFindsIt) {
    // Traps for a reader that takes shortcuts: the first a2 counts, "a05" is not a5, and "A7" is
    // not a7 because XML names keep their case. The a13 value has a leading blank and so is not
    // on, while the a18 value holds only blanks and counts as no expression.
    const std::string odd =
        "<a2>first</a2><a2>second</a2><a05>9</a05><a5>3</a5><A7>true</A7><a100>x</a100><!--a8-->"
        "<?a10 true?><a7>TRUE</a7><a13> true</a13><a16>True</a16><a11>tRUE</a11><a21></a21><a19>false</a19>"
        "<a14><![CDATA[right]]></a14><a54>on <b>click</b> here</a54><a55>go</a55><a3>Head</a3>"
        "<a9>[Courier,12,clBlue,,True,True,False,True]</a9><a12>clRed</a12><a58>t1</a58><a59>s1</a59>"
        "<a15>true</a15><a61>2</a61><a62>Group</a62><a22><f1>x</f1></a22><a17>70</a17><a4>numeric</a4>"
        "<a1>q1</a1><a8>true</a8><a10>true</a10><a18>  </a18><a6></a6>";
    // The other columns leave out codes on purpose. The third has no type, no expressions and no
    // query name, which tests the defaults.
    const std::vector<std::string> columns = {
        "<c1 cat=\"querycol\">" + odd + "</c1>",
        "<c2 cat=\"column\"><a2>c2</a2><a4>Character</a4><a6>1 + "
        "2</a6><a18>c2</a18><a17>30</a17><a5>1</a5></c2>",
        "<c3 cat=\"querycol\"><a2>c3</a2><a5>0</a5><a17>10</a17></c3>",
        ivq::QueryCol("q1", "c4", "Date", 0, 40, "<a21>true</a21><a13>true</a13><a19>TRUE</a19>")};
    std::string parts;
    for (const std::string& c : columns) parts += c;
    FakeSession s;
    auto q = std::make_unique<TSorvoQuery>(s.provider.get());
    q->xml = TXMLDocument::FromXML(ivq::IviewXml("rep", "<a51>-1</a51>", parts));
    q->Open("rep", "");
    ASSERT_EQ(q->Cols.size(), columns.size());
    const TXMLNode root = q->xml.DocumentElement();
    for (size_t i = 0; i < columns.size(); ++i) {
        const TXMLNode node = root.FindNode("c" + std::to_string(i + 1));
        // The expected values come from a separate look-up of each node, with an empty text for a
        // missing one, so the records are compared with the definition and not with themselves.
        const auto code = [&](int n) {
            const TXMLNode found = node.FindNode("a" + std::to_string(n));
            return found ? found.InnerText() : std::string();
        };
        // Case is ignored but blanks are not trimmed, so "tRUE" is on and " true" is off.
        const auto on = [&](int n) { return LowerCase(code(n)) == "true"; };
        const TColData& c = *q->Cols[i];
        SCOPED_TRACE(c.columnname);
        EXPECT_EQ(c.columnname, code(2));
        // The query name is taken over only for a column of the querycol category; for a computed
        // column it stays empty.
        EXPECT_EQ(c.QuerySQLName, node.Attribute("cat") == "querycol" ? code(1) : "");
        EXPECT_EQ(c.datatype, LowerCase(Copy(code(4), 1, 1)));
        EXPECT_EQ(c.DisplayExpr, Trim(code(18)).empty() ? "" : code(18));
        // An expression that was stored has a number of 0 or more, and a missing or blank one has
        // a negative number. The same holds for exprid below.
        EXPECT_EQ(c.displayexprn >= 0, !Trim(code(18)).empty());
        EXPECT_EQ(c.Expr, Trim(code(6)).empty() ? "" : code(6));
        EXPECT_EQ(c.exprid >= 0, !Trim(code(6)).empty());
        EXPECT_EQ(c.width, StrToInt(code(17)));
        EXPECT_EQ(c.decimals, StrToInt(code(5)));
        EXPECT_EQ(std::vector<bool>({c.RunningTotal, c.ComputePost, c.ZeroOff, c.SetFactor, c.norepeat,
                                     c.hidden, c.displaytotal, c.applycomma, c.colseperator}),
                  std::vector<bool>({on(7), on(19), on(16), on(11), on(13), on(21), on(8), on(10), on(15)}));
        EXPECT_EQ(c.alignment, code(14));
        EXPECT_EQ(c.click, code(54));
        EXPECT_EQ(c.dblclick, code(55));
        EXPECT_EQ(c.langcaption, code(3));
        EXPECT_EQ(c.ColumnHeading, code(3));
        EXPECT_EQ(c.colour, code(12));
        EXPECT_EQ(c.tablename, code(58));
        EXPECT_EQ(c.searchname, code(59));
        // The group number may be missing, as it is from c2 and c3, and then counts as 0. Width
        // and decimals are converted without such a check, so each column here has to carry a17
        // and a5.
        EXPECT_EQ(c.groupno, code(61).empty() ? 0 : StrToInt(code(61)));
        EXPECT_EQ(c.groupheading, code(62));
        EXPECT_EQ(c.cellFont.IsNull(), node.FindNode("a22").IsNull());
    }
    // The same texts written out for the awkward column.
    const TColData& c1 = *q->Cols[0];
    EXPECT_EQ(c1.columnname, "first");
    EXPECT_EQ(c1.decimals, 3);
    EXPECT_EQ(c1.alignment, "right");
    EXPECT_EQ(c1.click, "on click here");
    EXPECT_TRUE(c1.RunningTotal);
    EXPECT_FALSE(c1.norepeat);
    EXPECT_TRUE(c1.ZeroOff);
    EXPECT_TRUE(c1.SetFactor);
    EXPECT_FALSE(c1.hidden);
    EXPECT_EQ(c1.fontname, "Courier");
    EXPECT_EQ(c1.fontsize, 12);
    EXPECT_EQ(c1.groupno, 2);
    EXPECT_FALSE(c1.cellFont.IsNull());
    // The column without a type adds no letter, so four columns give only three.
    EXPECT_EQ(q->ColTypes, "NCD");
}

struct PageSizeCase {
    const char* name;
    const char* a51;        // nullptr: no a51 element
    const char* file;       // nullptr: no page-size file
    const char* localSize;  // nullptr: no local setting
    int pagesize;
};

// A missing a51 or one of -1 means no paging, whatever the file says. Otherwise the file comes
// first, with All read as 0, then a number in a51, then the local setting, and 500 when there is
// none. In "EmptyFile" the 30 of the definition therefore beats the local 70.
TEST(SorvoQuery, PageSizeComesFromTheFileTheDefinitionOrTheSettings) {
    const PageSizeCase cases[] = {
        {"NoPaging", "-1", "k=50\r\n", nullptr, 0}, {"NoElement", nullptr, "k=50\r\n", nullptr, 0},
        {"FileAll", "30", "k=All\r\n", nullptr, 0}, {"FileNumber", "30", "k=50\r\n", nullptr, 50},
        {"EmptyFile", "30", "", "70", 30},          {"EmptyA51", "", nullptr, "70", 70},
        {"Nothing", "", nullptr, nullptr, 500},
    };
    for (const PageSizeCase& c : cases) {
        FakeSession s;
        if (c.file) {
            std::filesystem::create_directories(s.dir.path() / "zantro" / "Params" / "app1");
            WriteBytes(s.dir / "zantro/Params/app1/reppagesize.txt", c.file);
        }
        TXMLDocument local = TXMLDocument::FromXML(
            c.localSize ? std::string("<l><pagesize>") + c.localSize + "</pagesize></l>" : "<l/>");
        // The local settings have to be in place before the query is opened, because opening works
        // out the page size.
        s.gf().LocalProps = local.DocumentElement();
        const std::string header = c.a51 ? std::string("<a51>") + c.a51 + "</a51>" : "";
        auto q = ivq::OpenedQuery(*s.provider,
                                  ivq::IviewXml("rep", header, ivq::QueryCol("q1", "a", "Character")));
        EXPECT_EQ(q->pagesize, c.pagesize) << c.name;
    }
}

TEST(SorvoQuery, NamesWithSeparatorsReadNoFile) {
    FakeSession s;
    std::filesystem::create_directories(s.dir.path() / "zantro" / "Params" / "app1");
    std::filesystem::create_directories(s.dir.path() / "zantro" / "Params");
    // The file lies exactly where the relative name would lead from the app1 folder. If that name
    // were followed, the page size would be 50 and not the 30 of the definition.
    WriteBytes(s.dir / "zantro/Params/xpagesize.txt", "k=50\r\n");
    auto q = ivq::OpenedQuery(
        *s.provider, ivq::IviewXml("rep", "<a51>30</a51>", ivq::QueryCol("q1", "a", "Character")), "..\\x");
    EXPECT_EQ(q->pagesize, 30);
    EXPECT_TRUE(s.Traced("Invalid file name app1\\..\\xpagesize.txt"));
    EXPECT_TRUE(s.Traced("Invalid file name app1..\\x.niv"));
}

TEST(SorvoQuery, ColumnsNotShownComeFromTheViewFile) {
    FakeSession s;
    std::filesystem::create_directories(s.dir.path() / "app" / "Views");
    // The file name is the application name followed by the view name, and each line names a
    // column that is not shown. Such a column keeps its place in the grid but gets the width -1.
    WriteBytes(s.dir / "app/Views/app1rep.niv", "b\r\n");
    auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "<a51>-1</a51>",
                                                         ivq::QueryCol("q1", "a", "Character") +
                                                             ivq::QueryCol("q1", "b", "Character")));
    ASSERT_EQ(q->NotInView.Count(), 1);
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->CreateColumns();
    EXPECT_EQ(grid.ColWidth(1), 100);
    EXPECT_EQ(grid.ColWidth(2), -1);
}

struct Selection {
    const char* name;
    const char* tables;
    const char* sql;
    const char* expected;
};

// There is one pass for each select in the text. In "EachSelectAPass" the first pass gives
// aselection7 to the first character placeholder and bselection7 to the second; the next pass
// finds only the numeric one left and gives it aselection7. With one select a second placeholder
// stays, and with none nothing is replaced.
TEST(SorvoQuery, SelectionPlaceholdersTakeThisSessionsTables) {
    const Selection cases[] = {
        {"OneTableTwoPlaceholders", "aselection7", "select x from qopselectionc, qopselectionc",
         "select x from aselection7, qopselectionc"},
        {"EachSelectAPass", "aselection7,bselection7",
         "select x from qopselectionc where y in (select y from QopSelectionN) and z in (select z from "
         "qopselectionc)",
         // each name takes the first character placeholder left, else the first numeric one
         "select x from aselection7 where y in (select y from aselection7) and z in (select z from "
         "bselection7)"},
        {"ForeignNamesRefused", "customers,aselection3,a;b selection7,aselection7",
         "select x from qopselectionc", "select x from aselection7"},
        {"NoSelect", "aselection7", "update qopselectionc", "update qopselectionc"},
    };
    for (const Selection& c : cases) {
        FakeSession s;
        // Only names that end in this session's number are accepted, so with 7 the table
        // aselection3 is refused. Refused names are logged and skipped without stopping the rest.
        s.gf().SesCount = 7;
        TSorvoQuery q(s.provider.get());
        s.gf().selectTable = c.tables;
        EXPECT_EQ(q.SubstituteSelectionTables(c.sql), c.expected) << c.name;
    }
    FakeSession s;
    s.gf().SesCount = 7;
    TSorvoQuery q(s.provider.get());
    s.gf().selectTable = "customers,aselection7";
    q.SubstituteSelectionTables("select x from qopselectionc");
    EXPECT_TRUE(s.Logged("\\uSorvoQuery\\OpenQueries - Invalid selection table name customers"));
}

// ---- the SQL texts of a run on the dialects that cannot run here

std::unique_ptr<xdstest::FakeResult> CountRow(const std::string& n) {
    // The scripted answer to a counting statement: one row whose RECNO column matches the alias in
    // the SQL.
    db::Column c;
    c.name = "RECNO";
    c.type = platform::TFieldType::ftInteger;
    return xdstest::Rows({c}, {{n}});
}

std::string PagedDefinition(const std::string& sql) {
    // The page size must not be -1 here, since that would switch paging off and no dialect form
    // would be sent.
    return ivq::IviewXml(
        "rep", "<a51>20</a51>",
        ivq::SqlNode("sql1", "q1", "ReportSql", sql) + ivq::QueryCol("q1", "a", "Character"));
}

struct Dialect {
    const char* kind;
    const char* sql;
    const char* page2;
    const char* count;
};

// Page 2 with 20 rows runs from (2 - 1) * 20 + 1 = 21 to 2 * 20 = 40. Oracle keeps the order by in
// the inner query and numbers its rows with rownum, while MS SQL needs the clause moved into
// row_number().
TEST(SorvoQuery, PagedAndCountedRunsSendTheDialectsForms) {
    const Dialect cases[] = {
        {"oracle", "select a from t order by a",
         "select  *  from (select  a.* , rownum qornum  from ( select a from t order by a )a  ) where qornum "
         "between "
         "21 and 40",
         "select  count(*) recno from (select  a.* , rownum rnum  from ( select a from t order by a )a)"},
        {"ms sql", "select a from t order by a",
         "select * from (select *,row_number() over (  order by a ) as qornum from ( select a from t ) as "
         "abc  ) xy "
         " where qornum between 21 and 40 order by qornum",
         "select count(*) recno from (select row_number() over (  order by a ) as qornum, * from ( select a "
         "from t "
         ") as abc  ) xy"},
    };
    for (const Dialect& c : cases) {
        {
            FakeSession s(c.kind);
            auto q = ivq::OpenedQuery(*s.provider, PagedDefinition(c.sql));
            TStringGrid grid;
            q->SetStringGrid(&grid);
            s.gf().pagination_pageno = 2;
            s.gf().pagination_pagesize = 20;
            // Without the total only the page statement is sent; with it, as in the second block,
            // a counting statement goes first.
            s.gf().DisplayTotRows = false;
            EXPECT_TRUE(q->ExecuteQuery());
            ASSERT_EQ(s.Sent().size(), 1u) << c.kind;
            EXPECT_EQ(s.Sent()[0], c.page2) << c.kind;
        }
        {
            FakeSession s(c.kind);
            s.fake->onQuery = [](const std::string& sql,
                                 const db::Params&) -> std::unique_ptr<db::IDbResult> {
                // Only the counting statement gets a scripted answer, and its 0 leads to the
                // branch in which the definition's own SQL is sent unchanged.
                if (ContainsStr(sql, "count(*)")) return CountRow("0");
                return nullptr;
            };
            auto q = ivq::OpenedQuery(*s.provider, PagedDefinition(c.sql));
            TStringGrid grid;
            q->SetStringGrid(&grid);
            s.gf().pagination_pageno = 1;
            s.gf().pagination_pagesize = 20;
            s.gf().DisplayTotRows = true;
            q->ExecuteQuery();
            // A count of 0 keeps the prepared statement.
            ASSERT_EQ(s.Sent().size(), 2u) << c.kind;
            EXPECT_EQ(s.Sent()[0], c.count) << c.kind;
            EXPECT_EQ(s.Sent()[1], c.sql) << c.kind;
            EXPECT_EQ(s.gf().pagination_totalrows, 0);
        }
    }
}

// The row numbers of MS SQL need an order to count by, so a text without one is refused before
// anything is sent. The same message reaches the caller, the trace and the log.
TEST(SorvoQuery, MsSqlPagingWithoutOrderFailsTheRunAsTheServerWould) {
    FakeSession s("ms sql");
    auto q = ivq::OpenedQuery(*s.provider, PagedDefinition("select a from t"));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    s.gf().pagination_pageno = 2;
    s.gf().pagination_pagesize = 20;
    const std::string message = "Order by clause is must for SQL pagination. Please check the defined SQL";
    try {
        q->ExecuteQuery();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_TRUE(s.Traced("Exception on Show Iview :" + message));
    EXPECT_TRUE(s.Logged("\\uSorvoQuery\\ShowReport :" + message));
    EXPECT_TRUE(s.Sent().empty());
}

TEST(SorvoQuery, ProceedStatusStopsTheRunBeforeAnyQuery) {
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, PagedDefinition("select a from t"));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    // A value that stops the run is itself the message of the exception. The value "T" set further
    // down lets the same query run and send its one statement, so a stopped query can be used
    // again.
    q->parser->RegisterVar("ProceedStatus", 'c', "stop");
    try {
        q->ExecuteQuery();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "stop");
    }
    EXPECT_TRUE(s.Sent().empty());
    q->parser->RegisterVar("ProceedStatus", 'c', "T");
    EXPECT_TRUE(q->ExecuteQuery());
    EXPECT_EQ(s.Sent().size(), 1u);
}

}  // namespace
