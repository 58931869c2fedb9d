// The output side of the iview query engine on scripted sessions: the advanced lines of subtotal entries
// (their formula sections and their XML and grid lines) and the conditional cell fonts.
#include <gtest/gtest.h>

#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;

namespace {

// The column order fixes the grid positions used below: column 0 comes first, then name is 1,
// amount 2 and qty 3. Callers declare the session before the query, so the query is destroyed
// while its provider still exists.
std::unique_ptr<TSorvoQuery> ThreeColumnQuery(FakeSession& s) {
    auto q = ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "",
                                                         ivq::QueryCol("q1", "name", "Character") +
                                                             ivq::QueryCol("q1", "amount", "Numeric", 2) +
                                                             ivq::QueryCol("q1", "qty", "Numeric", 0)));
    // Only qty drops zeros, so one row can show a 0 of qty as empty next to a 0 of amount as 0.00.
    q->GetColData("qty")->ZeroOff = true;
    return q;
}

// A subtotal entry holding only its advanced part.
TXMLDocument SubtotalWithAdv(const std::string& adv) {
    // The text goes in unescaped, so a caller that needs a literal tag inside a formula line has
    // to escape it first.
    return TXMLDocument::FromXML("<st1 cat=\"subtotals\"><adv>" + adv + "</adv></st1>");
}

struct SectionCase {
    const char* name;
    std::vector<std::string> lines;
    // The section to evaluate, "h" for the header lines and "f" for the footer lines.
    const char* kind;
    const char* ran;  // the variables v1..v4 the evaluation set, in order
};

// Each formula line sets its own variable to 1, so the variables that read 1 afterwards name the
// lines that ran. In "after close" with "f", v1 is header text, v2 follows the closing tag and v3
// follows the footer tag, which leaves "v3".
TEST(AdvancedLines, EachSectionRunsItsOwnLinesAndTheSharedOnes) {
    const std::vector<SectionCase> cases{
        {"header",
         {"v1 := 1", "<header>", "v2 := 1", "</header>", "<footer>", "v3 := 1", "</footer>"},
         "h",
         "v1 v2"},
        {"footer",
         {"v1 := 1", "<header>", "v2 := 1", "</header>", "<footer>", "v3 := 1", "</footer>"},
         "f",
         "v1 v3"},
        // Lines after a closing tag belong to no section until the next opening tag.
        {"after close", {"<header>", "v1 := 1", "</header>", "v2 := 1", "<footer>", "v3 := 1"}, "f", "v3"},
        // The other section's opening tag closes this one.
        {"open closes", {"<header>", "v1 := 1", "<footer>", "v2 := 1", "<header>", "v4 := 1"}, "h", "v1 v4"},
        {"no tags", {"v1 := 1", "v2 := 1"}, "f", "v1 v2"},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        auto q = ThreeColumnQuery(s);
        std::string expr;
        // The section tags are text of the expression and not XML elements, so their opening
        // bracket must be escaped or the parser would build nodes from them. The line feed keeps
        // each formula on its own line.
        for (const auto& l : c.lines) expr += StringReplace(l, "<", "&lt;", rfReplaceAll) + "\n";
        TXMLDocument st = SubtotalWithAdv("<expr>" + expr + "</expr>");
        q->XTotal = st.DocumentElement();
        // The start value 0 is what tells a skipped line from one that ran.
        for (const char* v : {"v1", "v2", "v3", "v4"}) q->parser->RegisterVar(v, 'n', "0");
        q->EvalAdvLines(c.kind);
        std::string ran;
        // The names are gathered in the order v1 to v4, so the result shows which lines ran but
        // not in what sequence.
        for (const char* v : {"v1", "v2", "v3", "v4"})
            if (q->parser->GetVarValue(v) == "1") ran += (ran.empty() ? "" : " ") + std::string(v);
        EXPECT_EQ(ran, c.ran);
    }
}

// Column names match without regard to case, as AMOUNT shows, and a child that names no column,
// such as "other", is dropped. A text that starts with a colon is replaced by the value of that
// parser variable.
TEST(AdvancedLines, XmlLinesAreSubtotalRowsWithAnElementPerColumn) {
    FakeSession s;
    auto q = ThreeColumnQuery(s);
    TXMLDocument st = SubtotalWithAdv(
        "<footer><l1><AMOUNT>12.5</AMOUNT><name>:who</name><other>x</other></l1>"
        "<l2><qty>:zero</qty><amount>abc</amount><amount>7</amount></l2></footer>");
    q->XTotal = st.DocumentElement();
    q->parser->RegisterVar("who", 'c', "Carol");
    q->parser->RegisterVar("zero", 'n', "0");
    q->DispAdvFooter();
    const std::vector<TXMLNode> rows = q->Data.DocumentElement().ChildElements();
    ASSERT_EQ(rows.size(), 2u);
    // The elements follow the column order and not the order of the children, so name precedes
    // amount here. The column's two decimals turn 12.5 into 12.50, and qty, which the line lacks,
    // still gets an empty element.
    EXPECT_EQ(rows[0].Xml(),
              "<row><rowno>0</rowno><qorowtype>stot</qorowtype><name>Carol</name><amount>12.50</amount>"
              "<qty></qty></row>");
    // A numeric ZeroOff cell of 0 is empty; the first child naming a column wins, even when it is no
    // number (it shows 0 after an error-log line).
    EXPECT_EQ(rows[1].Xml(),
              "<row><rowno>1</rowno><qorowtype>stot</qorowtype><name></name><amount>0.00</amount><qty></"
              "qty></row>");
    EXPECT_TRUE(s.Logged("\\uSorvoQuery\\DispAdvLineXML - 'abc' is not a valid floating point value"));
    EXPECT_TRUE(s.Traced("DispAdvFooter"));
    // No "adv" or no "header": no lines.
    q->DispAdvHeader();
    TXMLDocument bare = TXMLDocument::FromXML("<st1/>");
    q->XTotal = bare.DocumentElement();
    q->DispAdvFooter();
    // The count is still 2 because both calls above found nothing to write: the first entry has a
    // footer only, and the bare one has no advanced part.
    EXPECT_EQ(q->Data.DocumentElement().ChildElements().size(), 2u);
}

TEST(AdvancedLines, GridLinesAddARowEachAndMarkTheLastOne) {
    FakeSession s;
    auto q = ThreeColumnQuery(s);
    TStringGrid grid;
    q->SetStringGrid(&grid);
    // The grid has to be attached first, because the columns are laid out on it.
    q->CreateColumns();
    const int before = q->ActiveRow;
    TXMLDocument st = SubtotalWithAdv(
        "<header><l1><name>first</name><nothing>x</nothing></l1><l2><amount>3</amount></l2></header>");
    q->XTotal = st.DocumentElement();
    q->DispAdvHeader();
    // ActiveRow moves on by one for each line, so l1 is written to before + 1 and l2 to before +
    // 2.
    EXPECT_EQ(q->ActiveRow, before + 2);
    EXPECT_EQ(grid.Cell(1, before + 1), "first");
    EXPECT_EQ(grid.Cell(2, before + 2), "3.00");
    const int marker = grid.ColCount() - 1;
    EXPECT_EQ(grid.Cell(marker, before + 2), "[b][TP][ST]o");
}

struct FontCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> conditions;  // formula, textstyle
    bool service;
    const char* font;
    const char* want;
};

// A textstyle holds the name, three flags, the colour, a fourth flag and the size, while an entry
// puts the size second and the colour last. A style without a size gets 8. Entries of several
// conditions are joined without a separator.
TEST(CellFonts, EntriesOfTheConditionsThatHold) {
    const std::vector<FontCase> cases{
        {"none", {}, false, "", ""},
        {"holds", {{"{t}", "Arial,t,f,f,clRed,f,10"}}, false, "", "amount,Arial,10,t,f,f,f,clRed"},
        {"no size", {{"{T}", "Arial,t,f,f,clRed,t"}}, false, "", "amount,Arial,8,t,f,f,t,clRed"},
        {"second holds",
         {{"{F}", "Arial,t,f,f,clRed,f,10"}, {"{T}", "Tahoma,f,t,t,clBlue,f,12"}},
         false,
         "",
         "amount,,8,f,f,f,f,clBlackamount,Tahoma,12,f,t,t,f,clBlue"},
        {"service skips", {{"{F}", "Arial,t,f,f,clRed,f,10"}}, true, "", ""},
        {"current font", {}, false, "~Verdana", "amount,Verdana,9,t,f,f,f,clGreen"},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        // A session kind changes what a failed condition gives: the service case yields no entry
        // at all, while the first condition of "second holds" yields one with an empty name, size
        // 8 and clBlack.
        s.gf().IsService = c.service;
        auto q = ThreeColumnQuery(s);
        std::string conds;
        for (const auto& [formula, style] : c.conditions)
            conds += "<c textstyle=\"" + style + "\">" + formula + "</c>";
        TXMLDocument doc = TXMLDocument::FromXML("<a22>" + conds + "</a22>");
        TColData& col = *q->GetColData("amount");
        // Without conditions the node stays null, and the entry then depends on the column's own
        // font: empty text gives nothing, "~Verdana" gives an entry from the fields set below,
        // such as size 9 and clGreen.
        if (!c.conditions.empty()) col.cellFont = doc.DocumentElement();
        col.font = c.font;
        col.fontname = "Verdana";
        col.fontsize = 9;
        col.fontbold = true;
        col.fontcolor = "clGreen";
        EXPECT_EQ(q->CellFontDetails(col), c.want);
        if (c.service) {
            EXPECT_EQ(col.fontname, "Verdana");  // left as it was
        }
    }
}

}  // namespace
