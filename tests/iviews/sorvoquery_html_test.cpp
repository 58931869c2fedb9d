// The HTML output of the iview query engine on scripted sessions: the number-format ids and their rules,
// the cell font style, wrapped heading cells, the document frame, the report utilities, whole report files
// per feature family, and the grid-to-HTML converter over a grid made by hand.
#include <gtest/gtest.h>

#include "iviews/HtmlText.h"
#include "iviews/UConvSGridToHtml.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "tests/iviews/IviewOutputSupport.h"
#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;

namespace {

// The query with its protected current column reachable.
struct HtmlQuery : TSorvoQuery {
    using TSorvoQuery::ColData;
    using TSorvoQuery::TSorvoQuery;
};

// Opens a definition without running it, so a test can call single methods on its columns. The
// query is built on the session's raw provider pointer, so declare the session first; locals are
// destroyed in reverse order, and the query then goes before the provider does.
std::unique_ptr<HtmlQuery> Opened(FakeSession& s, const std::string& xmlText) {
    auto q = std::make_unique<HtmlQuery>(s.provider.get());
    q->xml = TXMLDocument::FromXML(xmlText);
    q->Open("rep", "");
    return q;
}

// Counts matches that do not overlap, resuming behind each one. `part` must not be empty: an empty
// string is found again at the same position, and the loop would not end.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

TEST(HtmlNumberIds, EveryIdHasItsRuleButTheGeneralFormat) {
    FakeSession s;
    auto q = Opened(s, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "a", "Numeric", 2)));
    q->CreateHtmlStyles();
    const std::string head = q->ReportHeaderHtml.Text();
    // Two comma settings, two bracket settings and six decimal counts make 2 * 2 * 6 = 24 ids. One
    // of them, x0dec, gets no rule, which leaves 23.
    EXPECT_EQ(Count(head, "mso-number-format"), 23);
    // The backslashes belong to the rule's text and are doubled only for the C++ literal. A
    // bracket rule has two sections parted by a semicolon, the second one with brackets for
    // negative numbers.
    EXPECT_TRUE(ContainsStr(head, " #xb0dec {mso-number-format:\"0\\;\\(0\\)\";}")) << head;
    EXPECT_TRUE(
        ContainsStr(head, " #xcb2dec {mso-number-format:\"\\#\\,\\#\\#0\\.00;\\(\\#\\,\\#\\#0\\.00\\)\";}"));
    EXPECT_TRUE(ContainsStr(head, " #x1dec {mso-number-format:\"0\\.0\";}"));
    // The 24 ids: with or without thousands separator and brackets, 0 to 5 decimals.
    for (const bool comma : {false, true})
        for (const bool bracket : {false, true})
            for (int n = 0; n <= 5; ++n) {
                // Builds a value that should lead back to the id. With comma, bracket and n = 2,
                // "1,234" becomes "1,234.55" and then "(1,234.55)", and the expected id is
                // "xcb2dec".
                std::string v = comma ? "1,234" : "1234";
                if (n > 0) v += "." + std::string(static_cast<size_t>(n), '5');
                if (bracket) v = "(" + v + ")";
                const std::string id =
                    std::string("x") + (comma ? "c" : "") + (bracket ? "b" : "") + std::to_string(n) + "dec";
                EXPECT_EQ(q->GetHtmlNumberId(v), " id=" + id + " ") << v;
                // x0dec is still handed out for a cell, as the line above checks, but the head
                // must not hold a rule for it. All the other ids need one, or the cell would point
                // at nothing.
                EXPECT_EQ(ContainsStr(head, " #" + id + " {"), id != "x0dec") << id;
            }
    // The id is worked out from the text of the value alone. Text that is no number shares x0dec
    // with plain integers, a blank value gets no id attribute at all, and the decimals are counted
    // as they stand, so "1.123456" gives x6dec although the rules end at five.
    const struct {
        const char* value;
        const char* id;
    } cases[] = {{"1,250", " id=xc0dec "},
                 {"(12.50)", " id=xb2dec "},
                 {"Smith", " id=x0dec "},
                 {"(1,234.56)", " id=xcb2dec "},
                 {"12", " id=x0dec "},
                 {"1.123456", " id=x6dec "},
                 {"", ""},
                 {"   ", ""}};
    for (const auto& c : cases) EXPECT_EQ(q->GetHtmlNumberId(c.value), c.id) << c.value;

    // The session's separators go into the ids and the rules.
    s.gf().LocDecimalSeparator = ",";
    // With the separators swapped after opening, "1.250,5" reads as one thousands mark and one
    // decimal, so xc1dec. This passes only if the separators are looked up on each call and not
    // kept from the time the query was opened.
    s.gf().LocThousandSeparator = ".";
    EXPECT_EQ(q->GetHtmlNumberId("1.250,5"), " id=xc1dec ");
    // Emptied first, so that the rule found below can only come from the second call.
    q->ReportHeaderHtml.Clear();
    q->CreateHtmlStyles();
    EXPECT_TRUE(
        ContainsStr(q->ReportHeaderHtml.Text(), " #xc1dec {mso-number-format:\"\\#\\.\\#\\#0\\,0\";}"));
}

// Calls SetHtmlFontStyle on columns made by hand. The cases pin that closing tags come in the
// reverse order of the opening ones, that a "cl" prefix is dropped in either case while a "#"
// colour passes unchanged, that no colour means Black, and that type "n" aligns right and "c"
// left.
TEST(HtmlFontStyle, TagsColourSizeAndAlignmentFollowTheColumn) {
    FakeSession s;
    auto q = Opened(s, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "a", "Numeric", 2)));
    const struct {
        const char* name;
        bool bold, strike, underline, italic;
        const char* colour;
        int size;
        const char* type;
        const char* open;
        const char* close;
        const char* style;
    } cases[] = {
        {"bold italic", true, false, false, true, "clRed", 10, "n", "<b><i>", "</i></b>",
         "style = \"font-family :Tahoma;color:Red;font-size:10pt;text-align:right\" "},
        {"all four", true, true, true, true, "#00FF00", 9, "c", "<b><s><u><i>", "</i></u></s></b>",
         "style = \"font-family :Tahoma;color:#00FF00;font-size:9pt;text-align:left\" "},
        {"plain, no colour, no size", false, false, false, false, "", 0, "c", "", "",
         "style = \"font-family :Tahoma;color:Black;font-size:pt;text-align:left\" "},
        {"upper-case prefix", false, false, true, false, "CLNavy", 8, "n", "<u>", "</u>",
         "style = \"font-family :Tahoma;color:Navy;font-size:8pt;text-align:right\" "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TColData col;
        col.displayexprn = -1;
        col.fontbold = c.bold;
        col.fontstrike = c.strike;
        col.fontunderline = c.underline;
        col.fontitalic = c.italic;
        col.fontcolor = c.colour;
        col.fontsize = c.size;
        col.datatype = c.type;
        // ColData is a plain pointer to a column that lives for this pass of the loop only.
        // Nothing may use it once the pass has ended, so each pass sets it again before the call.
        q->ColData = &col;
        q->SetHtmlFontStyle();
        EXPECT_EQ(q->htmlSStyle1, c.open);
        EXPECT_EQ(q->htmlSStyle2, c.close);
        EXPECT_EQ(q->htmlfontstyle, c.style);
        // Style is a set of bit flags, so the bold bit is masked out before comparing; the other
        // flags of the case may be set beside it.
        EXPECT_EQ(q->HtmlFont.Style & fsBold, c.bold ? fsBold : 0u);
    }
}

TEST(HtmlWrapCell, HeadingLinesBreakAtMarksAndFitTheWidth) {
    FakeSession s;
    auto q = Opened(s, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "a", "Character", 0, 200)));
    // WrapHtmlCell is called here on its own, without the walk over the columns, so the test sets
    // the current column itself.
    q->ColData = q->Cols[0].get();
    // The return value is the number of lines in the cell. A width of 200 leaves room for both
    // words, so the break comes from the "~" mark and not from the width.
    EXPECT_EQ(q->WrapHtmlCell("Net~Amount", 200, false), 2);
    EXPECT_TRUE(ContainsStr(q->rowdataHtml.Text(), ">Net<br>Amount<br></td>")) << q->rowdataHtml.Text();

    // The code below cuts out the cell at the first ">" and the first "</td>", so the cell of the
    // first call has to be gone.
    q->rowdataHtml.Clear();
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    const int lines = q->WrapHtmlCell(text, 60, false);
    EXPECT_GT(lines, 2);
    std::string cell = q->rowdataHtml.Text();
    // Drops the opening tag up to its ">" and then the closing tag, which leaves the lines with a
    // "<br>" behind each. The split therefore ends in an empty piece, and the loop skips it so
    // that it does not count as a line.
    cell = cell.substr(cell.find('>') + 1);
    cell = cell.substr(0, cell.find("</td>"));
    std::string joined;
    int n = 0;
    for (const std::string& line : SplitString(cell, "<br>")) {
        if (line.empty()) continue;
        ++n;
        // Measured with the query's own HtmlFont, since the limit of 60 means nothing for another
        // font. The comparison is strict: a line exactly 60 wide fails.
        EXPECT_LT(DefaultTextMeasurer().TextWidth(line, q->HtmlFont), 60) << line;
        joined += line;
    }
    EXPECT_EQ(n, lines);
    // A blank at a break may stay or go, so both texts are compared without blanks. What is left
    // shows that no word was lost, repeated or moved by the wrapping.
    EXPECT_EQ(StringReplace(joined, " ", "", rfReplaceAll), StringReplace(text, " ", "", rfReplaceAll));
}

// CreateColumnsHTML has to run before EndHtml: it writes the page head, the heading row and the
// table opening, and EndHtml adds the footers. The test goes through this twice on one query,
// first as a plain report and then as a pivot.
TEST(HtmlFrame, WidthsHeadingDepthLinesAndThePivotScript) {
    FakeSession s;
    auto q = Opened(s, ivq::IviewXml("rep", "<b9>First &amp; heading</b9><b11>Third</b11><b15>Foot one</b15>",
                                     ivq::QueryCol("q1", "a", "Character", 0, 80) +
                                         ivq::QueryCol("q1", "b", "Numeric", 2, 0) +
                                         ivq::QueryCol("q1", "c", "Numeric", 2, 120)));
    q->Cols[1]->ColumnHeading = "Net~Amount";
    q->QueryCaption = "Sales";
    q->CreateColumnsHTML();
    // One heading with a single "~" mark takes two lines, and that makes the heading area of the
    // whole report two rows deep.
    EXPECT_EQ(q->rfixedrow, 2);
    const std::string cols = q->ReportColHtml.Text();
    EXPECT_TRUE(
        ContainsStr(cols, " <table id=\"viewtable\" border=\"1\" width =350 align=center class=myborder>"));
    EXPECT_TRUE(ContainsStr(cols, "Net<br>Amount<br>"));
    EXPECT_TRUE(EndsStr("</tr>\r\n", cols));
    const std::string head = q->ReportHeaderHtml.Text();
    // Exactly one body tag may be written, and without a pivot it has no onload call. The matching
    // check on the end of the page is that the script function is absent.
    EXPECT_EQ(Count(head, "<body"), 1);
    EXPECT_TRUE(ContainsStr(head, "<body>\r\n"));
    EXPECT_TRUE(ContainsStr(head, "<center><h4><font color=\"Orange\">First & heading</font>"));
    EXPECT_FALSE(ContainsStr(head, "<h5>"));  // an empty heading 2 writes no line
    EXPECT_TRUE(ContainsStr(head, "<center><h6><font color=\"Orange\">Third</font>"));
    q->EndHtml();
    const std::string end = q->HTML.Text();
    // The footer table takes the same width, 350, as the report table above, so the two line up
    // when centred.
    EXPECT_TRUE(ContainsStr(end, "<table align=\"center\" border=\"0\" width=\"350\" height=\"0\" >"));
    EXPECT_TRUE(ContainsStr(end, "<h4><font color=\"Orange\">Foot one</font></h4>"));
    EXPECT_TRUE(ContainsStr(end, "<h5><font color=\"Blue\"></font></h5>"));  // written even when empty
    EXPECT_FALSE(ContainsStr(end, "InsertTableCellsForPivot"));

    // Setting the pivot index turns the same query into a pivot report. Three things must change
    // together: the body tag calls the script, the column text no longer opens the table, and
    // EndHtml writes the function that the body tag names.
    q->pivot = 0;
    q->CreateColumnsHTML();
    EXPECT_TRUE(ContainsStr(q->ReportHeaderHtml.Text(), "<body onload=\"InsertTableCellsForPivot()\">"));
    // The first call did write a table tag and nothing clears the text in between, so
    // CreateColumnsHTML has to begin ReportColHtml afresh each time.
    EXPECT_FALSE(ContainsStr(q->ReportColHtml.Text(), "<table"));
    q->EndHtml();
    EXPECT_TRUE(ContainsStr(q->HTML.Text(), "function InsertTableCellsForPivot"));
}

TEST(HtmlGroupHeading, EachRunOfAGroupGetsItsCaptionCell) {
    FakeSession s;
    auto q = Opened(
        s, ivq::IviewXml("rep", "",
                         ivq::QueryCol("q1", "a", "Character") + ivq::QueryCol("q1", "b", "Character") +
                             ivq::QueryCol("q1", "c", "Numeric") + ivq::QueryCol("q1", "d", "Numeric") +
                             ivq::QueryCol("q1", "e", "Numeric")));
    // A group is a run of neighbouring columns with the same number. 0, 0, 1, 1, 2 gives three
    // runs and so three cells, spanning 2, 2 and 1 columns.
    const int groups[] = {0, 0, 1, 1, 2};
    const char* headings[] = {"", "", "Q1", "Q1", "Q2"};
    for (size_t i = 0; i < 5; ++i) {
        q->Cols[i]->groupno = groups[i];
        q->Cols[i]->groupheading = headings[i];
    }
    q->CreateHtmlHeading();
    const std::string t = q->ReportGrpHeadHtml.Text();
    // The run without a caption still gets a cell, with empty bold tags and a span of 2. Without
    // it the captions that follow would sit over the wrong columns.
    EXPECT_TRUE(
        ContainsStr(t,
                    "colspan=\"2\" height=\"\" style = \"font-family :Tahoma;color:#FFFFFF;font-size:11px;"
                    "text-align:center\"  ><b></b></td>"))
        << t;
    EXPECT_TRUE(ContainsStr(t, "><b>Q1</b></td>"));
    // The last column alone forms a group and still gets its cell.
    EXPECT_TRUE(ContainsStr(t, "colspan=\"1\"") && ContainsStr(t, "><b>Q2</b></td>"));
}

TEST(HtmlText, EscapedAndEncodedInTheAnsiPage) {
    EXPECT_EQ(iviews::HtmlEscape("<b>x</b> & \"q\""), "&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot;");
    // A letter that the ANSI page holds becomes its single byte, é being E9 and the euro sign
    // below 80. Any other becomes a decimal reference: Ω is U+03A9, which is 937.
    EXPECT_EQ(iviews::HtmlToAnsi("Ωmega café\r\n"), "&#937;mega caf\xE9\r\n");
    EXPECT_EQ(iviews::HtmlToAnsi("plain"), "plain");
    EXPECT_EQ(iviews::HtmlToAnsi("€ 5"), "\x80 5");
    // A character beyond U+FFFF gives one reference to the whole code point, 0x1F600 = 128512, and
    // not two for its UTF-16 halves.
    EXPECT_EQ(iviews::HtmlToAnsi("😀"), "&#128512;");
    for (const std::string text : {"plain", "Ωmega café 😀 end", "", "ü"}) {
        // The "x" put in first shows that the function appends and leaves the present content
        // alone, also for an empty text. The emoji covers the case of a surrogate pair.
        std::string wide = "x";
        iviews::AppendUtf16LE(wide, text);
        EXPECT_EQ(wide, "x" + Utf8ToUtf16LE(text)) << text;
    }
}

TEST(ReportUtilities, HyperlinksWorkflowColumnIndexPageAndRefresh) {
    FakeSession s;
    auto q = Opened(
        s, ivq::IviewXml(
               "rep", "",
               ivq::QueryCol("q1", "Amount", "Numeric") + ivq::QueryCol("q1", "Amount_HLink", "Character") +
                   ivq::QueryCol("q1", "Rate_hlink", "Character") + ivq::QueryCol("q1", "wkid", "Numeric")));
    // "Amount_HLink" stands at index 1 and is tied to the column named before its suffix.
    // "Rate_hlink" has no Rate column to go with, and the mapping must get past it without
    // failing.
    q->MapHyperlinkColumns();
    EXPECT_EQ(q->GetColData("Amount")->HlinkColNo, 1);
    EXPECT_TRUE(q->HasWkidColumn());
    // A name that merely begins with the letters of wkid must not count as that column.
    auto plain = Opened(s, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "WkId2", "Numeric")));
    EXPECT_FALSE(plain->HasWkidColumn());

    // The three settings are read from parser variables. "TRUE" in capitals counts as true, an
    // empty text as false, and a page number that is not numeric leaves 0; the call also logs a
    // line under its own name.
    q->parser->RegisterVar("indexpage", 'c', "TRUE");
    q->parser->RegisterVar("appendindexpage", 'c', "");
    q->parser->RegisterVar("startingpageno", 'c', "x");
    q->SetIndexPageProperty();
    EXPECT_TRUE(q->printIndexPage);
    EXPECT_FALSE(q->IsAppendIndpage);
    EXPECT_EQ(q->startingpageno, 0);
    EXPECT_TRUE(s.Logged("\\uSorvoQuery\\SetIndexPageProperty - "));

    // Both counters start away from zero, so the zeros checked below must come from RefreshView.
    q->filterreccount = 5;
    q->RecordNo = 7;
    q->RefreshView();
    EXPECT_EQ(q->filterreccount, 0);
    EXPECT_EQ(q->RecordNo, 0);
    EXPECT_FALSE(q->RefQuery);

    q->ShowAsJsonForWeb = true;
    try {
        q->CopyToGridCont();
        // ADD_FAILURE by default records the failure and does not throw, so the catch below does
        // not swallow it. The message is compared in full.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Continued copy is not available for JSON results");
    }
}

// A grid as the report's grid writers leave it: column 0 unused, the marker column last and hidden; the
// rows' cells as given.
template <size_t N>
TStringGrid ReportGrid(const char* const (&rows)[N][6]) {
    // N follows from the table of rows, so adding a row needs no other change; the six columns are
    // fixed. The widths cover the three cases the converter tells apart: above zero, zero, which
    // still gives a cell, and -1, which gives none.
    TStringGrid g(6, static_cast<int>(N));
    g.FixedRows = 1;
    g.SetColWidth(1, 80);
    g.SetColWidth(2, 0);
    g.SetColWidth(3, -1);
    g.SetColWidth(4, 70);
    g.SetColWidth(5, -1);
    for (size_t r = 0; r < N; ++r)
        for (int c = 0; c < 6; ++c) g.SetCell(c, static_cast<int>(r), rows[r][c]);
    return g;
}

TStringGrid ReportGrid() {
    const char* const rows[][6] = {{"", "Name", "Zero", "Hidden", "Amount", ""},
                                   {"", "two words", "", "h", "1.50", "[v]o"},
                                   {"", "plain", "z", "h", "2.00", "0"},
                                   {"", "Grand Total", "", "", "3.50", "[b][GT]e"},
                                   {"", "<b>x</b>", "", "", "", "[b][T][ST]o"}};
    return ReportGrid(rows);
}

TEST(GridToHtml, RowsCellsColoursAndTheFile) {
    FakeSession s;
    auto q = Opened(s, ivq::IviewXml("rep", "",
                                     ivq::QueryCol("q1", "name", "Character", 0, 80) +
                                         ivq::QueryCol("q1", "zero", "Character", 0, 0) +
                                         ivq::QueryCol("q1", "hid", "Character") +
                                         ivq::QueryCol("q1", "amount", "Numeric", 2, 70)));
    q->GetColData("amount")->fontsize = 10;
    q->GetColData("name")->fontcolor = "clNavy";
    // There is one alignment for each iview column, while column 0 of the grid is unused. Entry i
    // therefore belongs to grid column i + 1, and the fourth, "Right", to Amount in grid column 4.
    for (const char* a : {"Left", "Left", "Left", "Right"}) q->AlignmentList.Add(a);
    TConvertStrGridToHTML conv;
    // The converter owns its grid, but it is given the query and the provider as plain pointers,
    // and both must live until the file is saved.
    conv.FStringGrid = std::make_unique<TStringGrid>(ReportGrid());
    conv.iview = q.get();
    conv.QoProvider = s.provider.get();
    conv.fHeading1 = "Head";
    const std::string file = s.dir / "out.htm";
    conv.SaveAsHtmlFile("rep", file);
    const std::string bytes = ReadFileBytes(file);
    // The file begins with the UTF-16LE byte order mark. This is an ASSERT because the decoding
    // and all the checks after it make no sense for another encoding.
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text = DecodeText(bytes, TTextEncoding::Utf16LE);
    // If both counts agree, each line feed has its carriage return in front of it.
    EXPECT_EQ(Count(text, "\r\n"), Count(text, "\n"));
    EXPECT_TRUE(ContainsStr(text, "<title>rep</title>"));  // the name stands for an empty caption
    // One heading row and four data rows, alternating from the first data row.
    std::vector<std::string> colours;
    // The searched text has 13 characters and ends in "#", so p + 12 is the "#" itself, and seven
    // characters from there give a colour such as #55519A.
    for (size_t p = text.find("<tr bgcolor=#"); p != std::string::npos; p = text.find("<tr bgcolor=#", p + 1))
        colours.push_back(text.substr(p + 12, 7));
    EXPECT_EQ(colours, (std::vector<std::string>{"#55519A", "#D9E3FC", "#F1F1FF", "#D9E3FC", "#F1F1FF"}));
    // The width is the sum of the shown columns, 80 + 0 + 70 = 150. The two columns of width -1
    // must not be subtracted.
    EXPECT_TRUE(ContainsStr(text, "<table align=\"center\" border=\"0\" width=\"150\" height=\"0\" >"));
    EXPECT_FALSE(ContainsStr(text, ">Hidden<"));    // width -1: no cell in any row
    EXPECT_TRUE(ContainsStr(text, "<b>Zero</b>"));  // width 0: a cell
    EXPECT_TRUE(ContainsStr(text, ">two&nbsp;words<"));
    // An empty cell is filled with a non-breaking blank, here in the Zero column, which has no
    // colour of its own.
    EXPECT_TRUE(
        ContainsStr(text, "align=left><font color=\"\" face=\"Tahoma\" style = \"font-size:11px\">&nbsp;"));
    // This is the grand total's amount. The column's size 10 comes out as 13px, while the name
    // column, with no size set, has 11px. The green and the bold come from the row and not from
    // the column.
    EXPECT_TRUE(ContainsStr(text,
                            "align=right><font color=\"Green\" face=\"Tahoma\" style = "
                            "\"font-size:13px\"><b>3.50</b>"));
    EXPECT_TRUE(
        ContainsStr(text, "<font color=\"Navy\" face=\"Tahoma\" style = \"font-size:11px\">two&nbsp;words"));
    // The row with the [T] and [ST] markers replaces the Navy of its column by its own colour. The
    // value is escaped before the bold and underline tags go round it; the other way round, those
    // tags would show up as text.
    EXPECT_TRUE(ContainsStr(text,
                            "<font color=\"#800000\" face=\"Tahoma\" style = "
                            "\"font-size:11px\"><b><u>&lt;b&gt;x&lt;/b&gt;</u></b>"))
        << text;

    // A folder that does not exist.
    TConvertStrGridToHTML bad;
    bad.FStringGrid = std::make_unique<TStringGrid>(ReportGrid());
    bad.iview = q.get();
    bad.QoProvider = s.provider.get();
    try {
        bad.SaveAsHtmlFile("rep", s.dir / "missing/out.htm");
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create a html file");
    }
    // After the failed save the converter must not be left holding its output list.
    EXPECT_FALSE(bad.Datalist);
}

TEST(GridToHtml, PivotHeadingRowGroupsTheColumns) {
    FakeSession s;
    auto q = Opened(
        s, ivq::IviewXml("rep", "",
                         ivq::QueryCol("q1", "a", "Numeric") + ivq::QueryCol("q1", "b", "Numeric") +
                             ivq::QueryCol("q1", "c", "Character") + ivq::QueryCol("q1", "d", "Numeric")));
    // The first two columns form a run that spans 2, and Q2 is a run of one. The column in between
    // has no group, so its own heading "C head" appears between the two captions.
    const char* headings[] = {"Q1", "Q1", "", "Q2"};
    TConvertStrGridToHTML conv;
    for (size_t i = 0; i < 4; ++i) {
        q->Cols[i]->groupheading = headings[i];
        // The converter only borrows the columns; the query owns them and has to outlive it.
        conv.cols.push_back(q->Cols[i].get());
    }
    TStringGrid g(6, 2);
    // Column 5 is the marker column and must be hidden here too, or it would be written as a
    // column of the report.
    g.SetColWidth(5, -1);
    g.SetCell(3, 0, "C head");
    conv.FStringGrid = std::make_unique<TStringGrid>(g);
    conv.iview = q.get();
    conv.pivot = 0;
    const std::string file = s.dir / "p.htm";
    conv.SaveAsHtmlFile("rep", file);
    const std::string text = ReadTextFile(file, TTextEncoding::Utf16LE);
    const size_t a = text.find("colspan=\"2\""), b = text.find(">C&nbsp;head<"),
                 c = text.find("colspan=\"1\"");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    // The positions in the text prove the order from left to right: the Q1 span, the lone heading,
    // then the Q2 span. The ASSERTs above make sure that no npos enters the comparison.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(ContainsStr(text, "<b>Q2</b>"));
}

// Whole report files per feature family, the file's bytes (in the ANSI page) compared with the goldens in
// tests/fixtures/iviewhtml (QO_UPDATE_GOLDEN=1 rewrites them): values holding markup characters, runs of
// blanks and letters outside ASCII (one the page holds, one it does not), groups with a grand total,
// totals on top, conditional cell fonts.
TEST(HtmlReport, GoldenFilesPerFeature) {
    const ivout::RowList rows = {{"N", "A&<\"B\">", "10"},
                                 {"N", "A&<\"B\">", "20"},
                                 {"N", "Z\xC3\xBCrich \xCE\xA9", "0"},
                                 {"S", "C  D", "1.5"}};
    const std::string fonts =
        "<a22><c1 textstyle=\"Arial,t,f,f,clRed,f,10\">{F}</c1><c2 "
        "textstyle=\"Tahoma,f,t,f,clBlue,f,\">{T}</c2>"
        "</a22>";
    const struct {
        const char* golden;
        std::string header, parts;
    } cases[] = {
        {"plain.htm", "", ivout::Columns()},
        {"groups.htm", "<a11>true</a11>", ivout::Columns() + ivout::RegionCity("", "")},
        {"totalsontop.htm", "<a11>true</a11>",
         ivout::Columns() + ivout::RegionCity("", " totalontop=\"True\"")},
        {"cellfonts.htm", "", ivout::Columns("", fonts)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        FakeSession s;
        // Each SQL text gets the same rows, so the goldens differ only through the definition. The
        // rows are captured by reference, which works because they are declared outside the loop
        // and outlive each session.
        s.fake->onQuery = [&rows](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            return xdstest::Rows(
                {ivout::Field("region"), ivout::Field("city"), ivout::Field("amount", TFieldType::ftFloat)},
                rows);
        };
        auto q = std::make_unique<TSorvoQuery>(s.provider.get());
        q->xml = TXMLDocument::FromXML(ivq::IviewXml("rep", "<a51>-1</a51>" + c.header, c.parts));
        // The output kind is chosen before Open, and the file path is set before ExecuteQuery,
        // which writes the file. With no string grid set, the file is the result to compare.
        q->ShowAsHtml = true;
        q->Open("rep", "");
        q->SetStringGrid(nullptr);
        q->htmlFilePath = s.dir / "rep.htm";
        ASSERT_TRUE(q->ExecuteQuery());
        // The raw bytes are compared and not a decoded text, so a change of code page or of line
        // ends also shows up as a difference.
        ivout::ExpectGolden("iviewhtml", c.golden, ReadFileBytes(q->htmlFilePath));
    }
}

// The converter's whole file (UTF-16LE bytes) over a grid with every kind of row marker, hidden and
// zero-width columns, blanks, markup characters and letters outside ASCII, compared with
// tests/fixtures/iviewhtml/grid.htm.
TEST(GridToHtml, GoldenFile) {
    FakeSession s;
    auto q = Opened(s, ivq::IviewXml("rep", "",
                                     ivq::QueryCol("q1", "name", "Character", 0, 80) +
                                         ivq::QueryCol("q1", "zero", "Character", 0, 0) +
                                         ivq::QueryCol("q1", "hid", "Character") +
                                         ivq::QueryCol("q1", "amount", "Numeric", 2, 70)));
    q->GetColData("amount")->fontsize = 10;
    q->GetColData("name")->fontcolor = "clNavy";
    for (const char* a : {"Left", "Center", "Left", "Right"}) q->AlignmentList.Add(a);
    // The first row is the heading. The others join each marker with a value that needs care: two
    // blanks in a row, a trailing blank, quotes and "<", a negative amount, and at the end a row
    // that is empty down to its marker.
    const char* const rows[][6] = {{"", "Name", "Zero", "Hidden", "Amount", ""},
                                   {"", "two  words ", "", "h", "1.50", "[v]o"},
                                   {"", "Z\xC3\xBCrich \xCE\xA9", "z", "h", "2.00", "0"},
                                   {"", "a&\"b\"", "<", "", "-3.00", "[U]e"},
                                   {"", "lined", "", "", "4", "[v][l]o"},
                                   {"", "bt", "", "", "5", "[bt]e"},
                                   {"", "Grand Total", "", "", "3.50", "[b][GT]e"},
                                   {"", "<b>x</b>", "", "", "", "[b][T][ST]o"},
                                   {"", "", "", "", "", ""}};
    const TStringGrid g = ReportGrid(rows);
    TConvertStrGridToHTML conv;
    conv.FStringGrid = std::make_unique<TStringGrid>(g);
    conv.iview = q.get();
    conv.QoProvider = s.provider.get();
    conv.fHeading1 = "Head";
    conv.ffooter1 = "Foot";
    const std::string file = s.dir / "grid.htm";
    conv.SaveAsHtmlFile("rep", file);
    ivout::ExpectGolden("iviewhtml", "grid.htm", ReadFileBytes(file));
}

}  // namespace
