// The Word print engine without a server: the field list and its numbers, brace references, and grid
// tables filled into templates made here, on a scripted document (calls listed) and on DOCX documents whose
// rows have exact heights, so that the layout estimate's rows per page follow from the page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DocumentConverter.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "printing/uMSWord.h"
#include "tests/printing/EngineTestSupport.h"
#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/printing/WordTestSupport.h"
#include "tests/transactions/StoreTestSupport.h"

namespace {

struct WordFill {
    WordFill() : parser(s.provider.get()) {
        w.dbm = s.dbm.get();
        w.parser = &parser;
        s.gf().IsService = true;
    }
    void Var(const std::string& name, const std::string& value) { parser.RegisterVar(name, 'c', value); }
    // Records 1..n of item ("item k") and amount (k).
    void Lines(int n) {
        for (int k = 1; k <= n; ++k) {
            w.AddToList("item", k, "c", "item " + std::to_string(k), 0);
            w.AddToList("amount", k, "n", std::to_string(k), 0);
        }
    }
    std::string Template(const std::string& body, const wordtest::Page& page = {}) {
        const std::string path = dir / "template.docx";
        wordtest::WriteDocx(path, body, page);
        return path;
    }
    // Fills the template into out.docx through a scripted document; answers the output's path.
    std::string FillScripted(const std::string& templ,
                             const std::function<void(wordtest::ScriptedDocument&)>& script) {
        w.NewDocument = [this, script] {
            auto d = std::make_unique<wordtest::ScriptedDocument>(calls);
            script(*d);
            return d;
        };
        return Fill(templ);
    }
    std::string Fill(const std::string& templ) {
        w.SaveFile = dir / "out.docx";
        w.FillDoc(templ, false);
        EXPECT_EQ(w.PrintJobException, "");
        return w.SaveFile;
    }
    int Traced(const std::string& text) const {
        int n = 0;
        for (const std::string& t : s.trace) n += platform::ContainsStr(t, text);
        return n;
    }
    storetest::Session s;
    TSorvoEVAL parser;
    TMSWord w;
    platform::TTempFolder dir;
    std::vector<std::string> calls;
};

std::vector<std::string> WordRows(std::initializer_list<const char*> rows) {
    return std::vector<std::string>(rows.begin(), rows.end());
}

}  // namespace

TEST(MSWordFields, FormatDecimalsCutsAndPads) {
    struct Case {
        double x;
        int decimals;
        const char* text;
    } cases[] = {{2.678, 2, "2.67"}, {5, 2, "5.00"},      {1.239, 2, "1.23"},
                 {4, 2, "4.00"},     {2.5, -1, "2"},      {7, 0, "7"},
                 {0.1, 3, "0.100"},  {-12.5, 1, "-12.5"}, {123.456, 0, "123.456"}};
    for (const Case& c : cases)
        EXPECT_EQ(TMSWord::FormatDecimals(c.x, c.decimals), c.text) << c.x << " " << c.decimals;
}

TEST(MSWordFields, UsesTotalsAndSeparators) {
    WordFill t;
    TMSWord& w = t.w;
    t.s.gf().CurrencySeparator = ".";
    // A second value for the same name and row replaces the first; a type letter is kept lower-cased.
    w.AddToList(" Qty ", 1, "N", "5", 0);
    w.AddToList("qty", 1, "c", "7", 2);
    EXPECT_EQ(w.fieldlist.size(), 1u);
    EXPECT_EQ(w.fieldlist[0]->DataType, "n");
    EXPECT_EQ(w.GetFormattedValue("qty", 1), "7");
    // Outside grid tables every use shows row 1 and still counts; in a table the n-th use takes row n.
    w.AddToList("amount", 1, "n", "1,239", 2);
    w.AddToList("amount", 2, "n", "4", 2);
    EXPECT_EQ(w.fieldlist[1]->Value, "1239");
    EXPECT_EQ(w.ResolveFieldValue("amount"), "1,239.00");
    w.InTable = true;
    EXPECT_EQ(w.ResolveFieldValue("amount"), "4.00");
    EXPECT_EQ(w.CountUses("amount"), 2);
    EXPECT_EQ(w.ResolveFieldValue("#amount"), "1,243.00");
    EXPECT_EQ(w.CountUses("amount"), 2);  // a total is no use
    // Totals over no used row, or of 0, print nothing; a name not in the list is the variable's value.
    EXPECT_EQ(w.GetTotal("amount", 0), "");
    w.AddToList("zero", 1, "n", "0", 0);
    EXPECT_EQ(w.ResolveFieldValue("#zero"), "");
    t.Var("title", "From a variable");
    EXPECT_EQ(w.ResolveFieldValue("title"), "From a variable");
    EXPECT_EQ(w.ResolveFieldValue(""), "");
    // "nocommas": values and totals without separators.
    w.NoCommas = ",amount,";
    EXPECT_EQ(w.GetFormattedValue("amount", 1), "1239.00");
    EXPECT_EQ(w.GetTotal("amount", 2), "1243.00");
    // With the currency separator "," a value keeps no separators while its total gets them.
    w.NoCommas.clear();
    t.s.gf().CurrencySeparator = ",";
    EXPECT_EQ(w.GetFormattedValue("amount", 1), "1239.00");
    EXPECT_EQ(w.GetTotal("amount", 2), "1,243.00");
    // A total over a value that is no number logs it and goes on.
    w.AddToList("mixed", 1, "c", "abc", 0);
    w.AddToList("mixed", 2, "c", "3", 0);
    EXPECT_EQ(w.GetTotal("mixed", 2), "3");
    EXPECT_TRUE(
        platform::ContainsStr(platform::ReadFileBytes(t.s.dir / "error.log"), "LOG\\uMSWord\\GetTotal - "));
}

TEST(MSWordFields, BraceReferencesEnterAsValues) {
    WordFill t;
    TMSWord& w = t.w;
    t.Var("self", "{self}");
    t.Var("name", "O'Brien");
    t.Var("tab", "qo_lines");
    t.parser.RegisterVar("num", 'n', "12.5");
    t.Var("bad", "1 or 1=1");
    struct Case {
        const char* in;
        const char* out;  // "" : refused
    } cases[] = {
        {"select * from t where a = '{self}'", "select * from t where a = '{self}'"},  // not scanned again
        {"select * from t where a = '{name}'", "select * from t where a = 'O''Brien'"},
        {"select * from {tab} where n = {num}", "select * from qo_lines where n = 12.5"},
        {"select '}' , {num}", "select '}' , 12.5"},
        {"select * from t where a = {name}", ""},
        {"select * from t where n = {bad}", ""},
        {"select * from t where n = '{bad}'", "select * from t where n = '1 or 1=1'"},
        {"select * from {self}", ""},
        {"select * from t where a = {missing}", "select * from t where a = "},
        {"select {num", ""},
    };
    for (const Case& c : cases) {
        std::string got;
        const std::string failure = enginetest::Fails([&] { got = w.ExpandBraces(c.in); });
        if (*c.out)
            EXPECT_EQ(got, c.out) << c.in;
        else
            EXPECT_EQ(failure, std::string("Invalid sql ") + c.in);
    }
}

// The string grid as the source (no record store): a row takes part when its last cell holds "[v]" in any
// case, hidden columns give no field, a number is read without its separators (a value keeps none, as
// the currency separator is not "."; the total gets them). Auto-grow and a fixed table of two grid rows
// give the same table; a name of ColNames beyond the grid's columns (or DataTypes) reads as empty text.
TEST(MSWordFields, StringGridFillsTheGridTable) {
    platform::TStringGrid grid(5, 5);  // column 0 fixed, 1..3 fields, 4 the row mark
    const char* cells[][4] = {{"Item", "Qty", "Secret", ""},
                              {"bolt", "1,250", "s1", "[v]"},
                              {"nut", "3", "s2", ""},
                              {"washer", "2", "s3", "x[V]"},
                              {"screw", "9", "s4", "v"}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) grid.SetCell(c + 1, r, cells[r][c]);
    grid.SetColWidth(3, -1);
    for (const bool autoGrow : {true, false}) {
        SCOPED_TRACE(autoGrow ? "auto-grow" : "fixed");
        WordFill t;
        t.w.SG = &grid;
        for (const char* c : {"item", "qty", "secret", "mark", "beyond"}) t.w.ColNames.Add(c);
        t.w.DataTypes = "cNc";
        t.w.AutoGrow = autoGrow;
        t.w.GridTables = "1";
        std::vector<wordtest::Row> rows = {{{"Item", "Qty", "Secret", "Beyond"}},
                                           {{"~item", "~qty", "~secret", "~beyond"}}};
        if (!autoGrow) rows.push_back(rows.back());
        rows.push_back({{"Total", "~#qty", "", ""}});
        const std::string out = t.Fill(t.Template(wordtest::Table(rows)));
        EXPECT_EQ(wordtest::XmlTableRows(out, 1),
                  WordRows({"Item|Qty|Secret|Beyond", "bolt|1250||", "washer|2||", "Total|1,252||"}));
        EXPECT_EQ(wordtest::Count(wordtest::MainPart(out), "~"), 0);
    }
}

// One name and one value a grid row (VarCol): a name's values take its rows in order, whichever grid rows
// they are on, so markers outside the table show each name's first value and the table lists the rest.
// Without a grid the markers print empty and the fill goes through.
TEST(MSWordFields, StringGridOfNamesAndValues) {
    platform::TStringGrid grid(4, 6);  // column 0 fixed, 1 name, 2 value, 3 the row mark
    const char* cells[][3] = {{"Name", "Value", ""}, {"customer", "Acme", "[v]"}, {"line", "first", "[v]"},
                              {"skipped", "x", ""},  {"Line", "second", "[V]"},   {"city", "Oslo", "[v]"}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c) grid.SetCell(c + 1, r, cells[r][c]);
    const std::string body =
        wordtest::Para("To ~customer in ~city") + wordtest::Table({{{"Lines"}}, {{"~line"}}});
    {
        WordFill t;
        t.w.SG = &grid;
        for (const char* c : {"name", "value"}) t.w.ColNames.Add(c);
        t.w.VarCol = "name";
        t.w.ValueCol = "value";
        t.w.AutoGrow = true;
        t.w.GridTables = "1";
        const std::string out = t.Fill(t.Template(body));
        EXPECT_TRUE(platform::ContainsStr(wordtest::MainPart(out), "To Acme in Oslo"));
        EXPECT_EQ(wordtest::XmlTableRows(out, 1), WordRows({"Lines", "first", "second"}));
        EXPECT_EQ(t.w.CountRecords("skipped"), 0);
    }
    {
        WordFill t;
        t.w.GridTables = "1";
        const std::string out = t.Fill(t.Template(body));
        EXPECT_TRUE(platform::ContainsStr(wordtest::MainPart(out), "To  in "));
        EXPECT_EQ(wordtest::XmlTableRows(out, 1), WordRows({"Lines", ""}));
    }
}

// The conversions' failures as a print shows them. The engine's time limit is 120 seconds; its step
// messages are made by the same function at any limit, shown here at one second with a converter that
// hangs after writing half its output: nothing is left under the output's name nor of the converter's
// work folder.
TEST(MSWordOutputs, ConversionFailuresNameTheirStep) {
    platform::TTempFolder dir;
    platform::WriteFileBytes(dir / "filled.docx", "PK");
    auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = dir / name;
        platform::WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0700);
        return path;
    };
    const std::string hangs =
        script("hangs.sh",
               "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
               "mkdir -p \"$out\" && printf half > \"$out/document.doc\" && echo \"$out\" > " +
                   dir / "outdir.txt" + "\nsleep 300 &\nwait");
    struct Case {
        std::string program;
        int seconds;
        std::string message;
    } cases[] = {
        {hangs, 1, "LibreOffice did not finish writing the Word 97 file within 1 seconds"},
        {dir / "none/soffice", 120, "LibreOffice is not available for writing the Word 97 file"},
        {script("fails.sh", "echo no filter\nexit 2"), 120,
         "LibreOffice failed to convert " + dir / "filled.docx" + " (exit code 2): no filter"},
    };
    for (const Case& c : cases) {
        platform::TDocumentConverter converter;
        converter.Program = c.program;
        converter.TimeoutSeconds = c.seconds;
        EXPECT_EQ(enginetest::Fails([&] {
                      msword::ConvertStep(converter, dir / "filled.docx", "doc:MS Word 97", dir / "out.doc",
                                          "writing the Word 97 file");
                  }),
                  c.message);
        EXPECT_FALSE(platform::FileExists(dir / "out.doc")) << c.program;
    }
    const std::string outdir = platform::Trim(platform::ReadFileBytes(dir / "outdir.txt"));
    EXPECT_FALSE(outdir.empty());
    EXPECT_FALSE(platform::DirectoryExists(outdir)) << outdir;
}

// Fixed layout: one row more than the table holds gives a second copy of the template, its first grid row
// the brought-down totals; the footer block stays on the last page only.
TEST(MSWordTables, FixedLayoutGoesOnOnACopyOfTheTemplate) {
    const std::string body =
        wordtest::Para("Invoice ~docno") +
        wordtest::Table(
            {{{"Item", "Amount"}}, {{"~item", "~amount"}}, {{"~item", "~amount"}}, {{"Total", "~#amount"}}}) +
        wordtest::Para("~footer Thanks ~footerend");
    WordFill t;
    t.w.AddToList("docno", 1, "c", "D1", 0);
    t.Lines(3);
    t.Var("PrintBDTotal", "T");
    t.Var("bdcaption", "B/F");
    t.Var("TotalCaptionColumn", "1");
    t.w.GridTables = "1";
    const std::string out = t.FillScripted(t.Template(body), [](wordtest::ScriptedDocument&) {});
    EXPECT_EQ(wordtest::TableRows(out, 1), WordRows({"Item|Amount", "item 1|1", "item 2|2", "Total|3"}));
    EXPECT_EQ(wordtest::TableRows(out, 2), WordRows({"Item|Amount", "B/F|3", "item 3|3", "Total|6"}));
    const std::string xml = wordtest::MainPart(out);
    EXPECT_EQ(wordtest::Count(xml, "Invoice D1"), 2);
    EXPECT_EQ(wordtest::Count(xml, "Thanks"), 1);
    EXPECT_EQ(wordtest::Count(xml, "~"), 0);
    EXPECT_EQ(platform::JoinStrings(t.calls, "\n"),
              enginetest::Golden("word_fixed_calls.txt", platform::JoinStrings(t.calls, "\n")));
    EXPECT_EQ(t.w.PageNo, 2);
}

// Fixed layout with a running total in the data rows: the total row and the brought-down row hold the
// total through the rows printed, though the rows show the amount only as a running total.
TEST(MSWordTables, FixedLayoutTotalRowUnderARunningTotal) {
    WordFill t;
    t.Lines(3);
    t.Var("PrintBDTotal", "T");
    t.Var("bdcaption", "B/F");
    t.Var("TotalCaptionColumn", "1");
    t.w.GridTables = "1";
    const std::string out = t.FillScripted(t.Template(wordtest::Table({{{"Item", "Amount"}},
                                                                       {{"~item", "~#amount"}},
                                                                       {{"~item", "~#amount"}},
                                                                       {{"Total", "~#amount"}}})),
                                           [](wordtest::ScriptedDocument&) {});
    EXPECT_EQ(wordtest::TableRows(out, 1), WordRows({"Item|Amount", "item 1|1", "item 2|3", "Total|3"}));
    EXPECT_EQ(wordtest::TableRows(out, 2), WordRows({"Item|Amount", "B/F|3", "item 3|6", "Total|6"}));
}

// Auto-grow: the table outgrows its page (the scripted page count), the rest goes on after a copy of the
// page-head table.
TEST(MSWordTables, AutoGrowGoesOnAfterThePageHeadTable) {
    const std::string body = wordtest::Table({{{"Page ~pageno"}}}) + wordtest::Para("Lines") +
                             wordtest::Table({{{"Item", "Amount"}}, {{"~item", "~amount"}}}) +
                             wordtest::Para("Signed ~docno");
    WordFill t;
    t.w.AddToList("docno", 1, "c", "D1", 0);
    t.Lines(5);
    t.w.AutoGrow = true;
    t.w.GridTables = "2";
    t.w.PageHeadTable = "1";
    // Table 2 runs onto a second page once it has more than five rows.
    const std::string out = t.FillScripted(t.Template(body), [](wordtest::ScriptedDocument& d) {
        d.tablePages = [](word::TDocxDocument& doc, int table) {
            return table == 2 && doc.RowCount(2) > 5 ? 2 : 1;
        };
    });
    EXPECT_EQ(wordtest::TableRows(out, 1), WordRows({"Page 1"}));
    EXPECT_EQ(wordtest::TableRows(out, 2),
              WordRows({"Item|Amount", "item 1|1", "item 2|2", "item 3|3", "item 4|4"}));
    EXPECT_EQ(wordtest::TableRows(out, 3), WordRows({"Page 1"}));
    EXPECT_EQ(wordtest::TableRows(out, 4), WordRows({"item 5|5"}));
    EXPECT_TRUE(platform::ContainsStr(wordtest::MainPart(out), "Signed D1"));
    EXPECT_EQ(platform::JoinStrings(t.calls, "\n"),
              enginetest::Golden("word_autogrow_calls.txt", platform::JoinStrings(t.calls, "\n")));
}

// The same kinds of template on DOCX documents whose rows are 400 twips high (exact): the estimate's pages
// follow from the page height less the margins and the heights above the table.
TEST(MSWordTables, DocxRowsFollowThePageHeight) {
    const wordtest::Page page{6000, 1000, 1000};  // 4000 twips of text height
    {
        // Fixed layout, two data rows, three lines: two copies of the four-row table.
        WordFill t;
        t.Lines(3);
        t.w.GridTables = "1";
        const std::string out = t.Fill(t.Template(wordtest::Table({{{"Item", "Amount"}, 400},
                                                                   {{"~item", "~amount"}, 400},
                                                                   {{"~item", "~amount"}, 400},
                                                                   {{"Total", "~#amount"}, 400}}),
                                                  page));
        EXPECT_EQ(wordtest::Count(wordtest::MainPart(out), "<w:tr>"), 8);
        EXPECT_EQ(wordtest::TableRows(out, 2), WordRows({"Item|Amount", "item 3|3", "|", "Total|6"}));
    }
    {
        // Auto-grow without a page-head table: a paragraph of one 11-point line (264 twips) and the table
        // from 264 on: nine rows fit the first page (264 + 9 * 400 = 3864) and ten each further page. A
        // pass ends when the template row spills to the next page (the 8th, 18th and 28th data rows);
        // the next pass goes on in the same table: 30 data rows in four passes, one table.
        WordFill t;
        t.Lines(30);
        t.w.AutoGrow = true;
        t.w.GridTables = "1";
        const std::string out =
            t.Fill(t.Template(wordtest::Para("Lines") +
                                  wordtest::Table({{{"Item", "Amount"}, 400}, {{"~item", "~amount"}, 400}}),
                              page));
        const std::vector<std::string> rows = wordtest::TableRows(out, 1);
        ASSERT_EQ(rows.size(), 31u);
        EXPECT_EQ(rows[8], "item 8|8");
        EXPECT_EQ(rows[30], "item 30|30");
        EXPECT_EQ(wordtest::Count(wordtest::MainPart(out), "~"), 0);
        EXPECT_EQ(t.Traced("FillTable Starts"), 4);
    }
    {
        // With a page-head table (400) above the paragraph: the table starts at 664; with the seventh data
        // row the template row (row 9, to 4264) spills: the first table keeps eight rows, the rest (five
        // rows) goes on after the head table's copy on page 2.
        WordFill t;
        t.Lines(12);
        t.w.AutoGrow = true;
        t.w.GridTables = "2";
        t.w.PageHeadTable = "1";
        const std::string out =
            t.Fill(t.Template(wordtest::Table({{{"Page head"}, 400}}) + wordtest::Para("Lines") +
                                  wordtest::Table({{{"Item", "Amount"}, 400}, {{"~item", "~amount"}, 400}}),
                              page));
        EXPECT_EQ(wordtest::TableRows(out, 2).size(), 8u);
        EXPECT_EQ(wordtest::TableRows(out, 3), WordRows({"Page head"}));
        EXPECT_EQ(wordtest::TableRows(out, 4),
                  WordRows({"item 8|8", "item 9|9", "item 10|10", "item 11|11", "item 12|12"}));
        EXPECT_EQ(wordtest::Count(wordtest::MainPart(out), "<w:tr>"), 15);
    }
}

// Fixed layout: a row whose text wraps to one more line (scripted) takes the place of the row after it,
// so the total row moves up and the rest goes to the next page.
TEST(MSWordTables, FixedLayoutRowThatGrowsPushesARowOut) {
    const std::string body = wordtest::Table({{{"Item", "Amount"}},
                                              {{"~item", "~amount"}},
                                              {{"~item", "~amount"}},
                                              {{"~item", "~amount"}},
                                              {{"Total", "~#amount"}}});
    WordFill t;
    t.Lines(3);
    t.w.GridTables = "1";
    const std::string out = t.FillScripted(t.Template(body), [](wordtest::ScriptedDocument& d) {
        d.rowLines = [n = 0](word::TDocxDocument&, int table, int row) mutable {
            return table == 1 && row == 2 && ++n >= 2 ? 2 : 1;  // one line as the template, two once filled
        };
    });
    EXPECT_EQ(wordtest::TableRows(out, 1), WordRows({"Item|Amount", "item 1|1", "item 2|2", "Total|3"}));
    EXPECT_EQ(wordtest::TableRows(out, 2), WordRows({"Item|Amount", "item 3|3", "|", "|", "Total|6"}));
}

// Auto-grow: a grid listed in StartGridTablesNewPage, met after an earlier grid wrote rows, starts a page.
TEST(MSWordTables, AGridCanStartANewPage) {
    WordFill t;
    t.w.AddToList("a", 1, "c", "a1", 0);
    t.w.AddToList("a", 2, "c", "a2", 0);
    t.w.AddToList("b", 1, "c", "b1", 0);
    t.w.AutoGrow = true;
    t.w.GridTables = "1,2";
    t.w.StartGridTablesNewPage = "2";
    const std::string out =
        t.Fill(t.Template(wordtest::Table({{{"A"}}, {{"~a"}}}) + wordtest::Para("Between") +
                          wordtest::Table({{{"B"}}, {{"~b"}}}) + wordtest::Para("Page ~pageno")));
    EXPECT_EQ(wordtest::TableRows(out, 1), WordRows({"A", "a1", "a2"}));
    EXPECT_EQ(wordtest::TableRows(out, 2), WordRows({"B", "b1"}));
    const std::string xml = wordtest::MainPart(out);
    const size_t brk = xml.find("<w:br w:type=\"page\"/>");
    ASSERT_NE(brk, std::string::npos);
    EXPECT_LT(xml.find("Between"), brk);
    EXPECT_LT(brk, xml.find("<w:tbl>", xml.find("Between")));
    EXPECT_NE(xml.find("Page 2"), std::string::npos);
}

// Auto-grow: names fill the columns their markers stand in, whatever cells without a marker lie between
// them, and a running total after such a cell is written in its own cell; the fill ends. A running total
// in a data row counts the rows through that row, whether or not the table prints its field.
TEST(MSWordTables, AutoGrowNamesFillTheirOwnColumns) {
    struct Case {
        const char* name;
        std::vector<wordtest::Row> rows;
        int lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"a running total in the template row after a plain cell, one line",
         {{{"Amount", "Each", "Total"}}, {{"~amount", "each", "~#amount"}}},
         1,
         WordRows({"Amount|Each|Total", "1||1"})},
        {"a running total in the template row after a plain cell, three lines",
         {{{"Amount", "Each", "Total"}}, {{"~amount", "each", "~#amount"}}},
         3,
         WordRows({"Amount|Each|Total", "1||1", "2||3", "3||6"})},
        {"a total of a field the table does not print",
         {{{"Item", "Each", "Amount"}}, {{"~item", "each", "~#amount"}}},
         3,
         WordRows({"Item|Each|Amount", "item 1||1", "item 2||3", "item 3||6"})},
        {"a value after a plain cell, the total in a row of its own",
         {{{"Item", "Each", "Amount"}}, {{"~item", "each", "~amount"}}, {{"Total", "", "~#amount"}}},
         3,
         WordRows({"Item|Each|Amount", "item 1||1", "item 2||2", "item 3||3", "Total||6"})},
        {"a plain cell first",
         {{{"No", "Item", "Amount"}}, {{"-", "~item", "~amount"}}, {{"", "Total", "~#amount"}}},
         2,
         WordRows({"No|Item|Amount", "|item 1|1", "|item 2|2", "|Total|3"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordFill t;
        t.Lines(c.lines);
        t.w.AutoGrow = true;
        t.w.GridTables = "1";
        const std::string out = t.Fill(t.Template(wordtest::Table(c.rows)));
        EXPECT_EQ(wordtest::XmlTableRows(out, 1), c.expected);
        EXPECT_EQ(wordtest::Count(wordtest::MainPart(out), "~"), 0);
    }
}

// A grid table whose markers stay however often it is filled (a document that keeps the template row it
// is asked to delete, while the total row sends the search back to the start) stops the fill with a
// failure naming the table, after two passes a record and table of the document (five records: two lines
// of two fields and the page number; two tables: 2 * 6 * 3).
TEST(MSWordTables, AFillThatDoesNotEndStopsNamingItsTable) {
    struct Stuck : wordtest::ScriptedDocument {
        using ScriptedDocument::ScriptedDocument;
        void DeleteRow(int table, int row) override {
            if (platform::ContainsStr(d.RowText(table, row), "~")) return;  // the template row stays
            ScriptedDocument::DeleteRow(table, row);
        }
    };
    WordFill t;
    t.Lines(2);
    t.w.AutoGrow = true;
    t.w.GridTables = "2";
    t.w.NewDocument = [&t] { return std::make_unique<Stuck>(t.calls); };
    t.w.SaveFile = t.dir / "out.docx";
    t.w.FillDoc(
        t.Template(wordtest::Para("Lines") + wordtest::Table({{{"Head"}}}) +
                   wordtest::Table({{{"Item", "Amount"}}, {{"~item", "~amount"}}, {{"Total", "~#amount"}}})),
        false);
    EXPECT_EQ(t.w.PrintJobException,
              "The fill of grid table 2 does not end: its markers stay after its rows are written (stopped "
              "after 36 passes).");
    EXPECT_FALSE(platform::FileExists(t.w.SaveFile));
    EXPECT_EQ(t.Traced("FillTable Starts"), 37);  // the last one stops
}

// Fixed layout: every page meets each grid table of the template, however few rows the other tables have;
// a long table beside four one-row tables fills its twenty pages within the bound.
TEST(MSWordTables, ManyGridTablesFillEveryPageWithinTheBound) {
    WordFill t;
    t.Lines(20);
    std::string body = wordtest::Table({{{"Item"}}, {{"~item"}}});
    for (int k = 2; k <= 5; ++k) {
        t.w.AddToList("code" + std::to_string(k), 1, "c", "c" + std::to_string(k), 0);
        body += wordtest::Para("Codes") + wordtest::Table({{{"Code"}}, {{"~code" + std::to_string(k)}}});
    }
    t.w.GridTables = "1,2,3,4,5";
    const std::string xml = wordtest::MainPart(t.Fill(t.Template(body)));
    EXPECT_EQ(wordtest::Count(xml, "item "), 20);
    EXPECT_NE(xml.find("item 20"), std::string::npos);
    EXPECT_EQ(wordtest::Count(xml, "~"), 0);
}

namespace {

// A total's text as the engine writes it under the default settings: a comma before the last three
// digits, and before each two digits ahead of them.
std::string Thousands(long n) {
    std::string s = std::to_string(n);
    for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 2) s.insert(static_cast<size_t>(at), ",");
    return s;
}

// Rows 1..n made by row(k).
std::vector<std::string> Rows(int n, const std::function<std::string(int)>& row) {
    std::vector<std::string> out;
    for (int k = 1; k <= n; ++k) out.push_back(row(k));
    return out;
}

std::vector<std::string> Cat(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> out;
    for (const std::vector<std::string>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The lines of each page of a PDF as LibreOffice lays a table out: the words of a line (the same top)
// put into the 120-point columns of the tables made here, the cells joined with "|" (empty cells kept up
// to the last one with text).
std::vector<std::vector<std::string>> PageLines(const std::string& pdf) {
    const pdftest::PdfLayout layout = pdftest::PdfWords(pdf);
    std::vector<std::vector<std::string>> pages(layout.pageHeights.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        // pdftotext reads a table cell by cell: the words go by their tops, then from left to right.
        std::vector<pdftest::PdfWord> words = layout.OnPage(static_cast<int>(p) + 1);
        std::stable_sort(words.begin(), words.end(),
                         [](const pdftest::PdfWord& a, const pdftest::PdfWord& b) {
                             return std::fabs(a.yMin - b.yMin) > 3 ? a.yMin < b.yMin : a.xMin < b.xMin;
                         });
        std::vector<std::pair<double, std::map<int, std::string>>> lines;
        for (const pdftest::PdfWord& w : words) {
            if (lines.empty() || std::fabs(lines.back().first - w.yMin) > 3) lines.push_back({w.yMin, {}});
            std::string& cell = lines.back().second[std::max(0, static_cast<int>((w.xMin - 60) / 120))];
            cell += (cell.empty() ? "" : " ") + w.text;
        }
        for (const auto& [top, cells] : lines) {
            std::string line;
            for (int c = 0; c <= cells.rbegin()->first; ++c) {
                const auto it = cells.find(c);
                line += (c ? "|" : "") + (it == cells.end() ? std::string() : it->second);
            }
            pages[p].push_back(line);
        }
    }
    return pages;
}

}  // namespace

// Word grid templates with running totals before, after and between marker cells and plain cells, in the
// first and the last column, in a row of their own, over one page and several, several grids (one asked
// to start a page), a page-head table, no rows, a total row under a running total (up to 2,000 rows over
// 39 pages), and the fixed layout: each filled into a DOCX document, turned into a PDF by LibreOffice and
// read back page by page. Every page shows its rows in order, each total in its own cell (the running
// total through its row; a total row the one through the row above it), and no marker; the headings stay.
TEST(MSWordTables, GridsWithRunningTotalsPrintWholeOnEveryPage) {
    using wordtest::Para;
    using wordtest::Table;
    struct Case {
        std::string name;
        std::string body;
        int lines;
        std::vector<std::string> expected;  // the table lines in order (others may lie between)
        int pages = 1;                      // at least
        std::string grids = "1", pageHead = {}, newPage = {}, startsPage = {};  // a line that opens a page
        bool autoGrow = true;
        bool totalsFollowTheRowAbove = false;  // each total line holds the last cell of the line above
    };
    auto total = [](int k) { return Thousands(static_cast<long>(k) * (k + 1) / 2); };
    auto item = [](int k) { return "item " + std::to_string(k); };
    auto qty = [](int k) { return std::to_string(10 * k); };
    const std::string grid = Table({{{"Item", "Qty", "Amount"}}, {{"~item", "~qty", "~#amount"}}});
    // A running total in the data row and in the total row under it.
    const std::string runningUnder =
        Table({{{"Item", "Amount"}}, {{"~item", "~#amount"}}, {{"Total", "~#amount"}}});
    const std::string pageHead = Table({{{"Page head"}}}) + Para("Lines");
    auto runningRows = [&](int n) {
        return Cat({{"Item|Amount"},
                    Rows(n, [&](int k) { return item(k) + "|" + total(k); }),
                    {"Total|" + total(n)}});
    };
    std::vector<Case> cases = {
        {"a total after two markers, one page", Para("Lines") + grid, 3,
         Cat({{"Item|Qty|Amount"}, Rows(3, [&](int k) { return item(k) + "|" + qty(k) + "|" + total(k); })})},
        {"a total after two markers, several pages", Para("Lines") + grid, 120,
         Cat({{"Item|Qty|Amount"},
              Rows(120, [&](int k) { return item(k) + "|" + qty(k) + "|" + total(k); })}),
         3},
        {"a total after its own field and a plain cell",
         Table({{{"Amount", "Each", "Total"}}, {{"~amount", "each", "~#amount"}}}), 120,
         Cat({{"Amount|Each|Total"}, Rows(120, [&](int k) { return std::to_string(k) + "||" + total(k); })}),
         3},
        {"a total after a plain cell, one page",
         Table({{{"Item", "Each", "Amount"}}, {{"~item", "each", "~#amount"}}}), 3,
         Cat({{"Item|Each|Amount"}, Rows(3, [&](int k) { return item(k) + "||" + total(k); })})},
        {"a total after a plain cell, several pages",
         Table({{{"Item", "Each", "Amount"}}, {{"~item", "each", "~#amount"}}}), 120,
         Cat({{"Item|Each|Amount"}, Rows(120, [&](int k) { return item(k) + "||" + total(k); })}), 3},
        {"two totals after a marker", Table({{{"Item", "Amount", "Qty"}}, {{"~item", "~#amount", "~#qty"}}}),
         3,
         Cat({{"Item|Amount|Qty"},
              Rows(3,
                   [&](int k) {
                       return item(k) + "|" + total(k) + "|" + Thousands(10L * k * (k + 1) / 2);
                   })})},
        {"a total after an empty cell", Table({{{"Item", "", "Amount"}}, {{"~item", "", "~#amount"}}}), 3,
         Cat({{"Item||Amount"}, Rows(3, [&](int k) { return item(k) + "||" + total(k); })})},
        {"a total whose marker is split over two runs",
         platform::StringReplace(Table({{{"Item", "Each", "Amount"}}, {{"~item", "each", "~#amount"}}}),
                                 ">~#amount<", ">~#amo</w:t></w:r><w:r><w:t xml:space=\"preserve\">unt<", {}),
         3, Cat({{"Item|Each|Amount"}, Rows(3, [&](int k) { return item(k) + "||" + total(k); })})},
        {"a total in the first column",
         Table({{{"Amount", "Unit", "Item"}}, {{"~#amount", "each", "~item"}}}), 3,
         Cat({{"Amount|Unit|Item"}, Rows(3, [&](int k) { return total(k) + "||" + item(k); })})},
        {"a total between two markers, several pages",
         Table({{{"Item", "Amount", "Qty"}}, {{"~item", "~#amount", "~qty"}}}), 120,
         Cat({{"Item|Amount|Qty"},
              Rows(120, [&](int k) { return item(k) + "|" + total(k) + "|" + qty(k); })}),
         3},
        {"a total before a plain cell in the last column",
         Table({{{"Item", "Amount", "Note"}}, {{"~item", "~#amount", "each"}}}), 60,
         Cat({{"Item|Amount|Note"}, Rows(60, [&](int k) { return item(k) + "|" + total(k); })}), 2},
        {"a total in a row of its own, several pages",
         Table({{{"Item", "Each", "Amount"}}, {{"~item", "each", "~amount"}}, {{"Total", "", "~#amount"}}}),
         120,
         Cat({{"Item|Each|Amount"},
              Rows(120, [&](int k) { return item(k) + "||" + std::to_string(k); }),
              {"Total||7,260"}}),
         3},
        {"two heading rows and a total row",
         Table(
             {{{"Item", "Amount"}}, {{"(name)", "(each)"}}, {{"~item", "~amount"}}, {{"Total", "~#amount"}}}),
         60,
         Cat({{"Item|Amount", "(name)|(each)"},
              Rows(60, [&](int k) { return item(k) + "|" + std::to_string(k); }),
              {"Total|1,830"}}),
         2},
        {"two grids with totals, the second on a page of its own",
         Table({{{"Item", "Amount"}}, {{"~item", "~#amount"}}}) + Para("Between") +
             Table({{{"Qty", "Sum"}}, {{"~qty", "~#qty"}}, {{"Total", "~#qty"}}}) + Para("End"),
         60,
         Cat({{"Item|Amount"},
              Rows(60, [&](int k) { return item(k) + "|" + total(k); }),
              {"Qty|Sum"},
              Rows(60, [&](int k) { return qty(k) + "|" + Thousands(10L * k * (k + 1) / 2); }),
              {"Total|18,300"}}),
         4, "1,2", "", "2", "Qty|Sum"},
        {"a page-head table heads the continuation",
         Table({{{"Page head"}}}) + Para("Lines") +
             Table({{{"Item", "Amount"}}, {{"~item", "~amount"}}, {{"Total", "~#amount"}}}),
         120,
         Cat({{"Page head", "Item|Amount"},
              Rows(120, [&](int k) { return item(k) + "|" + std::to_string(k); }),
              {"Total|7,260"}}),
         3, "2", "1"},
        {"a total row under a running total, 10 rows", runningUnder, 10, runningRows(10), 1, "1", "", "", "",
         true, true},
        {"a total row under a running total, 200 rows", runningUnder, 200, runningRows(200), 4, "1", "", "",
         "", true, true},
        {"a total row under a running total after a page-head table, 10 rows", pageHead + runningUnder, 10,
         Cat({{"Page head"}, runningRows(10)}), 1, "2", "1", "", "", true, true},
        {"a total row under a running total after a page-head table, 200 rows", pageHead + runningUnder, 200,
         Cat({{"Page head"}, runningRows(200)}), 4, "2", "1", "", "", true, true},
        {"a total row under a running total after a page-head table, 2,000 rows", pageHead + runningUnder,
         2000, Cat({{"Page head"}, runningRows(2000)}), 39, "2", "1", "", "", true, true},
        {"no rows: the heading stays, the template row goes",
         Para("Lines") + Table({{{"Item", "Qty"}}, {{"~item", "~qty"}}}) + Para("End"),
         0,
         {"Lines", "Item|Qty", "End"}},
        {"no rows under a total row",
         Table({{{"Item", "Amount"}}, {{"~item", "~amount"}}, {{"Total", "~#amount"}}}) + Para("End"),
         0,
         {"Item|Amount", "Total", "End"}},
        {"fixed layout: a running total in each template row over pages",
         Table({{{"Item", "Amount", "Total"}},
                {{"~item", "~amount", "~#amount"}},
                {{"~item", "~amount", "~#amount"}},
                {{"~item", "~amount", "~#amount"}}}),
         6,
         Cat({{"Item|Amount|Total"},
              Rows(3, [&](int k) { return item(k) + "|" + std::to_string(k) + "|" + total(k); }),
              {"Item|Amount|Total"},
              Rows(3,
                   [&](int k) { return item(k + 3) + "|" + std::to_string(k + 3) + "|" + total(k + 3); })}),
         2, "1", "", "", "", false},
    };
    platform::TTempFolder out;
    std::string files;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        WordFill t;
        t.Lines(c.lines);
        for (int k = 1; k <= c.lines; ++k) t.w.AddToList("qty", k, "n", qty(k), 0);
        t.w.AutoGrow = c.autoGrow;
        t.w.GridTables = c.grids;
        t.w.PageHeadTable = c.pageHead;
        t.w.StartGridTablesNewPage = c.newPage;
        const std::string docx = out / ("case" + std::to_string(n) + ".docx");
        platform::CopyFile(t.Fill(t.Template(c.body)), docx);
        files += " " + pdftest::Quoted(docx);
    }
    pdftest::Capture("timeout 600 soffice -env:UserInstallation=file://" + out / "profile" +
                     " --headless --convert-to pdf --outdir " + pdftest::Quoted(out.Path()) + files +
                     " >/dev/null 2>&1");
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<std::string>> pages =
            PageLines(out / ("case" + std::to_string(n) + ".pdf"));
        EXPECT_GE(static_cast<int>(pages.size()), c.pages);
        size_t next = 0;  // the next expected line
        bool opened = c.startsPage.empty();
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            EXPECT_FALSE(pages[p].empty());
            if (!pages[p].empty() && pages[p].front() == c.startsPage) opened = true;
            for (size_t k = 0; k < pages[p].size(); ++k) {
                const std::string& line = pages[p][k];
                EXPECT_EQ(line.find('~'), std::string::npos) << line;
                if (next < c.expected.size() && line == c.expected[next]) ++next;
                if (c.totalsFollowTheRowAbove && k > 0 && platform::StartsStr("Total", line)) {
                    EXPECT_EQ(line, "Total" + pages[p][k - 1].substr(pages[p][k - 1].rfind('|')));
                }
            }
        }
        EXPECT_EQ(next, c.expected.size())
            << "missing or out of order: " << (next < c.expected.size() ? c.expected[next] : "");
        EXPECT_TRUE(opened) << c.startsPage << " opens a page";
    }
}
