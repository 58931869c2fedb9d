// The page engine of the print field store over its rich-text buffers: a template with a page header, a
// grouped table of fixed slots with totals and a wrapped value, printed over two passes, gives the lines
// that the print-format printer receives (golden file, compared whole).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/UDosPrintDoc.h"
#include "printing/UPrintReport.h"
#include "tests/transactions/StoreTestSupport.h"

namespace {

std::string EngineFixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/docengine/" + name;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string text;
    for (const std::string& l : lines) text += l + end;
    return text;
}

void ExpectGoldenLines(const std::vector<std::string>& lines, const std::string& name) {
    if (std::getenv("QO_WRITE_GOLDEN")) {
        platform::WriteFileBytes(EngineFixture(name), Joined(lines));
        return;
    }
    EXPECT_EQ(Joined(lines), platform::ReadFileBytes(EngineFixture(name))) << "golden " << name;
}

TRichStyle Styled(bool bold, bool italic, const std::string& colour = "clBlack") {
    TRichStyle s;
    s.Bold = bold;
    s.Italic = italic;
    s.FontColour = colour;
    return s;
}

struct EngineDoc {
    EngineDoc() {
        s.gf().CurrencySeparator = ",";
        s.gf().Millions = true;
        doc.qopro = s.provider.get();
        doc.DosPrint = true;
        doc.PrintType = "D";
        doc.FormName = "sales";
        doc.StartPath = s.gf().StartPath;
        platform::ForceDirectories(platform::NativePath(doc.StartPath));
        auto pr = std::make_unique<TDosPrintDoc>(s.dbm.get());
        printer = pr.get();
        doc.PR = std::move(pr);
        doc.Notify = [this](const std::string& m) { messages.push_back(m); };
    }
    void Template(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) doc.TmpRichEdit.emplace_back(l);
    }
    storetest::Session s;
    Tprintdocument doc;
    TDosPrintDoc* printer = nullptr;
    std::vector<std::string> messages;
};

// Seven rows of five regions (North and South twice, one name longer than its column): grouped into
// five, the long name wrapped into a sixth row; four slots a page. With the print instruction "onlytext"
// the fields after a carried-forward total print nothing until the next table starts.
TEST(DocPageEngine, GroupedTableWithTotalsOverTwoPagesGivesItsLines) {
    EngineDoc e;
    e.Template({"{commandstart}", "#27 E", "{commandend}", "{LINESPERPAGE 40}", "{PHStart}",
                "Sales by region   {company           }", "{PHEnd}", "Report of {title-}", "{TableStart}",
                "{s.no}|{region  }|{qty  }|{amount    }", "", "", "", "{TableEnd}", "Printed on {pdate-}",
                "{NewPage}"});
    // The company in navy, the title bold, the amount column italic.
    TRichLine& ph = e.doc.TmpRichEdit[5];
    for (size_t i = 18; i < ph.Styles.size(); ++i) ph.Styles[i] = Styled(false, false, "clNavy");
    TRichLine& title = e.doc.TmpRichEdit[7];
    for (size_t i = 10; i < title.Styles.size(); ++i) title.Styles[i] = Styled(true, false);
    TRichLine& row = e.doc.TmpRichEdit[9];
    for (size_t i = row.Text.find("{amount"); i < row.Styles.size(); ++i) row.Styles[i] = Styled(false, true);

    Tprintdocument& d = e.doc;
    d.AddToList(1, "company", "c", 20, 0, "Acme Trading", 1, false);
    d.AddToList(1, "title", "c", 20, 0, "  Q4 2026  ", 1, false);
    d.AddToList(1, "pdate", "d", 10, 0, "19/12/2026", 1, false);
    const char* const regions[] = {"North", "South", "north", "East", "West", "South", "Central Highlands"};
    const char* const qty[] = {"10", "4", "5", "1200", "7", "6", "2"};
    const char* const amount[] = {"100.5", "40", "50.25", "12000", "70", "60", "20"};
    for (int r = 1; r <= 7; ++r) {
        d.AddToList(2, "s.no", "n", 6, 0, std::to_string(r), r, true);
        d.AddToList(2, "region", "c", 10, 0, regions[r - 1], r, true);
        d.AddToList(2, "qty", "nT", 7, 0, qty[r - 1], r, true);
        d.AddToList(2, "amount", "nT", 12, 2, amount[r - 1], r, true);
    }
    d.SetDocColDef({{"GROUP", "region"}, {"onlytext", "PRINTINSTRUCTION"}});
    d.sumlist = {"qty", "amount"};

    d.PrepareDoc();

    EXPECT_TRUE(e.messages.empty());
    EXPECT_EQ(d.GroupFieldName, "region");
    EXPECT_EQ(d.PrintInstruction, "onlytext");
    EXPECT_EQ(e.printer->Commands, (std::vector<std::string>{"{commandstart}", "#27 E", "{commandend}"}));
    EXPECT_EQ(e.printer->TempStrList, d.lstTemp);
    ExpectGoldenLines(e.printer->TempStrList, "sales_lines.txt");
    // Not printing: the lines are also the text file of the start folder.
    EXPECT_EQ(platform::ReadFileBytes(d.StartPath + "dpfile.txt"), Joined(d.lstTemp, "\r\n"));
    ASSERT_EQ(d.MainRichEdit.size(), d.lstTemp.size());
}

// A block without its end keeps its lines in the template and says so; a service writes the form's file; a
// pass that prints no row (one table at a time: the second table's rows never print) ends the engine instead
// of repeating.
TEST(DocPageEngine, OpenBlocksAndPassesWithoutRowsEndTheEngine) {
    EngineDoc e;
    e.doc.IsService = true;  // not printing: the lines go to the form's text file
    e.doc.SingleTablePrint = true;
    e.Template({"{commandstart}", "{PFStart}", "foot", "{TableStart}", "{a  }", "{TableEnd}", "{TableStart}",
                "{b  }", "{TableEnd}"});
    e.doc.AddToList(2, "a", "c", 5, 0, "x", 1, true);
    e.doc.AddToList(3, "b", "c", 5, 0, "y", 1, true);
    e.doc.PrepareDoc();
    EXPECT_EQ(e.messages, (std::vector<std::string>{"{commandend} not found.", "{PFEnd} not found."}));
    EXPECT_TRUE(e.printer->Commands.empty());
    ASSERT_FALSE(e.doc.lstTemp.empty());
    // The block stays in the template: its start is a field of no value, its lines print as body lines.
    EXPECT_EQ(e.doc.lstTemp.front(), std::string(14, ' '));
    EXPECT_EQ(e.doc.lstTemp[1], "{/PFSTART}");
    EXPECT_EQ(e.doc.lstTemp.back(), "</ENDOFFILE>");
    const std::string all = Joined(e.doc.lstTemp);
    EXPECT_NE(all.find("{/TRSTART}x    {/TREND}"), std::string::npos) << all;
    EXPECT_EQ(all.find('y'), std::string::npos) << all;
    EXPECT_FALSE(platform::FileExists(e.doc.StartPath + "dpfile.txt"));
    EXPECT_EQ(platform::ReadFileBytes(e.doc.StartPath + "sales.txt"), Joined(e.doc.lstTemp, "\r\n"));
}

// A growing table of a print format that is not a DOS one: one row per record (wrapped rows too), no row
// markers and no markup; a NOREPEAT column blanks its repeated value, "null" prints empty, the caption column
// takes the "TOTAL" of the grand total line, and a plain output engine gets "{/ENDOFFILE}".
TEST(DocPageEngine, GrowingTableOfAPlainFormat) {
    EngineDoc e;
    e.doc.Print = true;
    e.doc.DosPrint = false;
    e.doc.PrintType = "W";
    e.printer = nullptr;
    e.doc.PR = std::make_unique<TPrintReport>(e.s.dbm.get());
    e.doc.PR->SetPreview(true);  // the measuring pass over Preview.txt
    e.doc.AutoGrow = true;
    e.Template({"{TableStart}", "{grp  }{item   }{qty }", "{TableEnd}", "after"});
    // Rows 4 and 5 wrap: at the blank just after the column's width, and after a comma.
    const char* const grp[] = {"A", "A", "B", "C", "D"};
    const char* const item[] = {"x", "NULL", "z", "red,green blue", "ab,cdefghijk"};
    for (int r = 1; r <= 5; ++r) {
        e.doc.AddToList(2, "grp", "c", 5, 0, grp[r - 1], r, true);
        e.doc.AddToList(2, "item", "cFt", 8, 0, item[r - 1], r, true);
        e.doc.AddToList(2, "qty", "nT", 4, 0, std::to_string(r), r, true);
    }
    e.doc.SetDocColDef({{"NOREPEAT", "GRP"}});
    e.doc.PrepareDoc();
    EXPECT_EQ(e.doc.lstTemp, (std::vector<std::string>{
                                 "</TableStart>", "A      x             1", "                     2",
                                 "B      z             3", "C      red,green     4", "       blue           ",
                                 "D      ab,           5", "       cdefghijk      ", "          ",
                                 "       TOTAL        15", "after", "{/ENDOFFILE}"}));
}

TEST(DocPageEngine, BarCodePlaceAndDataFile) {
    EngineDoc e;
    e.Template({"Label", "{BarCode}", "{barcode}"});
    e.doc.AddToList(1, "lot", "c", 8, 0, "L-7", 1, false);
    for (int r = 1; r <= 2; ++r) e.doc.AddToList(2, "code", "n", 8, 0, std::to_string(1000 * r), r, true);
    e.doc.BarCodeFormat = {"LOT {lot}", "{tablestart}", "C {code}", "{tableend}", "END"};
    e.doc.BarCodeDataSaveFile = e.doc.StartPath;
    e.doc.Fname = "bc.txt";
    e.doc.SaveBarCodeFile();
    EXPECT_TRUE(e.doc.HasBarCode);
    EXPECT_EQ(e.doc.TmpRichEdit[1].Text, "B a r C o d e");
    EXPECT_EQ(e.doc.TmpRichEdit[2].Text, "{barcode}");
    EXPECT_TRUE(e.doc.BarCodeFileCreated);
    EXPECT_EQ(platform::ReadFileBytes(e.doc.StartPath + "bc.txt"), "LOT L-7\r\nC 1000\r\nC 2000\r\nEND\r\n");
    e.doc.BarCodeDataSaveFile = e.doc.StartPath + "no/such/dir/";
    e.doc.SaveBarCodeFile();
    EXPECT_FALSE(e.doc.BarCodeFileCreated);
}

}  // namespace
