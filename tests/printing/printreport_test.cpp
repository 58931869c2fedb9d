// The text print engine: the measuring pass into Preview.txt, the drawing pass onto the printer (a
// recording canvas at fixed metrics, and the PDF canvas read back through poppler), page numbers, page
// ranges, margins, the end-of-page test and the saved copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "tests/printing/PrintReportTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"

using namespace platform;
using prtest::Count;
using prtest::Engine;

namespace {

// A 3-page ruled table with a page header, a page footer and a report footer, measured and printed.
void PrintRuledTable(Engine& e,
                     const std::vector<std::string>& lines = prtest::FixtureLines("ruled_table.txt")) {
    e.p->PrintPgno = true;
    e.Measure(lines);
    e.p->StartPrint();
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::vector<std::string> PageNumberLines(const std::vector<std::string>& drawn) {
    std::vector<std::string> out;
    for (const std::string& d : drawn)
        if (StartsStr("Page : ", d)) out.push_back(d);
    return out;
}

// What one page of a print read back through pdftotext shows: the footer's and report footer's lines
// ("Footer k", "Report k on page p"), the page-number text and where the page header ("Monthly"), the body
// lines ("Line n"), the report footer, the footer and the page number stand. Checks on the way that every
// word is on the paper and that the body lines follow each other from `next` on.
struct PageRead {
    std::vector<std::string> footer, report;
    std::string number;
    double headerBottom = 0, bodyTop = -1, bodyBottom = 0, reportTop = -1, reportBottom = 0, footerTop = -1,
           footerBottom = 0, numberTop = -1;
};

PageRead ReadPage(const pdftest::PdfLayout& pdf, int page, int& next) {
    const std::vector<pdftest::PdfWord> words = pdf.OnPage(page);
    // The paper's edge, and one printer pixel: the layout counts line heights in whole pixels.
    const double edge = pdf.pageHeights[static_cast<size_t>(page) - 1] + 72.0 / 600;
    PageRead r;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const pdftest::PdfWord& w = words[i];
        const std::string& after = words[i + 1].text;
        EXPECT_LE(w.yMax, edge) << w.text;
        EXPECT_LE(words[i + 1].yMax, edge) << after;
        if (w.text == "Monthly") {
            r.headerBottom = std::max(r.headerBottom, w.yMax);
        } else if (w.text == "Line") {
            EXPECT_EQ(after, IntToStr(next++)) << "body lines in order, none lost";
            if (r.bodyTop < 0) r.bodyTop = w.yMin;
            r.bodyBottom = std::max(r.bodyBottom, words[i + 1].yMax);
        } else if (w.text == "Report") {
            r.report.push_back("Report " + after + " on page " + IntToStr(page));
            if (r.reportTop < 0) r.reportTop = w.yMin;
            r.reportBottom = std::max(r.reportBottom, words[i + 1].yMax);
        } else if (w.text == "Footer") {
            r.footer.push_back("Footer " + after);
            if (r.footerTop < 0) r.footerTop = w.yMin;
            r.footerBottom = std::max(r.footerBottom, words[i + 1].yMax);
        } else if (w.text == "Page" && i + 4 < words.size()) {
            r.number = "Page : " + words[i + 2].text + " " + words[i + 3].text + " " + words[i + 4].text;
            r.numberTop = w.yMin;
        }
    }
    return r;
}

}  // namespace

TEST(PrintReport, RuledTableLaysOutThreePagesIntoPreviewAndDrawsTheGoldenCalls) {
    Engine e;
    PrintRuledTable(e);
    // The page markers, page starts and line numbers; the separator is 0xBF on disk.
    prtest::ExpectGolden(e.PreviewText(), "ruled_table.preview.txt");
    // The page header and table header replayed on pages 2 and 3, the rules closed at the end.
    prtest::ExpectGolden(e.listing, "ruled_table.calls.txt");
    EXPECT_EQ(e.p->SrlPgNo.size(), 3u);
    EXPECT_EQ(e.documents, 1);
    EXPECT_EQ(Count(e.listing, "page 595.32x841.92"), 3);
    EXPECT_EQ(Count(e.listing, "left Quarterly "), 3);
    EXPECT_EQ(Count(e.listing, "left  Amount"), 3);
    EXPECT_EQ(PageNumberLines(e.Drawn()),
              (std::vector<std::string>{"Page : 1 of 3", "Page : 2 of 3", "Page : 3 of 3"}));
    const std::string bytes = e.PreviewText();
    EXPECT_EQ(bytes.substr(0, 14), "1\xBF{/NEWPAGE}\r\n");
}

TEST(PrintReport, RuledTableOnThePdfCanvasReadsBackThroughPoppler) {
    Engine e(false);
    PrintRuledTable(e);
    const std::string pdf = e.dir / "PrintReport.pdf";
    ASSERT_TRUE(FileExists(pdf));
    const std::string info = pdftest::PdfInfo(pdf);
    EXPECT_EQ(pdftest::InfoField(info, "Pages"), "3");
    EXPECT_EQ(pdftest::InfoField(info, "Page size"), "595.32 x 841.92 pts (A4)");
    const std::string text = pdftest::PdfText(pdf);
    EXPECT_NE(text.find("Quarterly sales"), std::string::npos) << text;
    EXPECT_NE(text.find("Row 1 "), std::string::npos);
    EXPECT_NE(text.find("Row 70"), std::string::npos);
    EXPECT_NE(text.find("Page : 1 of 3"), std::string::npos);
    EXPECT_NE(text.find("Page : 3 of 3"), std::string::npos);
    EXPECT_NE(text.find("Grand total 2485.00"), std::string::npos);
    EXPECT_EQ(Count(text, "Amount"), 3);

    // The column rules at 72 pixels per inch: the table's left border and the second column's rule are
    // drawn through a row; the middle of a cell is white.
    pdftest::Capture("pdftoppm -r 72 -png -f 1 -l 1 " + pdftest::Quoted(pdf) + " " +
                     pdftest::Quoted(e.dir / "page"));
    const std::string png = e.dir / "page-1.png";
    ASSERT_TRUE(FileExists(png));
    const int x0 = static_cast<int>(e.p->ColList[0].XPosition * 72 / 600);
    const int x1 = static_cast<int>(e.p->ColList[1].XPosition * 72 / 600);
    auto darkest = [&](int x, int y) {
        int v = 255;
        for (int dx = -1; dx <= 1; ++dx) v = std::min(v, pdftest::PngPixel(png, x + dx, y).g);
        return v;
    };
    const int y = 300;  // inside the rows of page 1
    EXPECT_LT(darkest(x0, y), 200);
    EXPECT_LT(darkest(x1, y), 200);
    EXPECT_EQ(pdftest::PngPixel(png, (x0 + x1) / 2 + 20, 150).g, 255);
}

TEST(PrintReport, TheFinishedPdfGoesToTheSubmissionWithTheMarkupPrinter) {
    testsupport::ScopedSetting printer("QO_MARKUP_PRINTER", "office-laser");
    Engine e;
    std::vector<std::string> jobs;
    e.p->SubmitPrint = [&](const std::string& server, const std::string& destination, const std::string& path,
                           const std::string& title) {
        EXPECT_FALSE(e.p->DocRunning);
        jobs.push_back(server + "|" + destination + "|" + path + "|" + title);
    };
    e.p->CupsServer = "127.0.0.1:8631";
    e.p->Title = "Sales";
    PrintRuledTable(e);
    EXPECT_EQ(jobs, (std::vector<std::string>{"127.0.0.1:8631|office-laser|" + e.dir.Path() +
                                              "/PrintReport.pdf|Sales"}));
}

TEST(PrintReport, TheCupsSubmissionDeliversOnePdfJob) {
    if (!testsupport::CupsServer::Installed()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()),
        printer("QO_MARKUP_PRINTER", "qo-pdf");
    Engine e(false);  // the PDF canvas
    e.p->SubmitPrint = CupsPrintSubmit();
    e.p->Title = "Sales";
    PrintRuledTable(e);
    const auto jobs = cups.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.Log();
    EXPECT_EQ(jobs[0].queue, "qo-pdf");
    EXPECT_EQ(jobs[0].title, "Sales");
    EXPECT_EQ(jobs[0].bytes, platform::ReadFileBytes(e.p->PrintFileName));
}

TEST(PrintReport, PageNumbersFollowTheSettingsAndTheStartingPage) {
    struct Case {
        const char* name;
        const char* local;
        int startingPage;
        std::vector<std::string> lines;
    } cases[] = {
        {"markers", "<l/>", 0, {"Page : 1 of 3", "Page : 2 of 3", "Page : 3 of 3"}},
        {"pagenofix counts",
         "<l><pagenofix>TRUE</pagenofix></l>",
         0,
         {"Page : 1 of 3", "Page : 2 of 3", "Page : 3 of 3"}},
        {"only the number, counted from 5",
         "<l><printonlypageno>true</printonlypageno><pagenofix>true</pagenofix></l>",
         5,
         {"Page : 5", "Page : 6", "Page : 7"}},
        // Without "pagenofix" the markers already hold the offset of 4 and the line adds it once more.
        {"only the number, markers",
         "<l><printonlypageno>true</printonlypageno></l>",
         5,
         {"Page : 9", "Page : 10", "Page : 11"}},
    };
    for (const Case& c : cases) {
        Engine e(true, c.local);
        e.p->StartingPageNo = c.startingPage;
        PrintRuledTable(e);
        EXPECT_EQ(PageNumberLines(e.Drawn()), c.lines) << c.name;
    }
}

TEST(PrintReport, PageRangesReadALongLastPageToTheEnd) {
    // Page 3 runs over more than a thousand records before its last row, and holds the report footer.
    std::vector<std::string> lines = prtest::FixtureLines("ruled_table.txt");
    const auto last = std::find(lines.begin(), lines.end(), "{/TABLEEND}") - 1;
    *last = "{/TRSTART}{/TD VALUE = 70}{/TD VALUE = Last row}{/TD VALUE = 70.00}{/TREND LINE = TRUE}";
    lines.insert(last, 1200, "{/BOLDEND}");

    struct Case {
        int from, to;
        int pages;
        std::vector<std::string> numbers;
        const char* absent;
    } cases[] = {
        {2, 3, 2, {"Page : 2 of 3", "Page : 3 of 3"}, " Row 24"},
        {3, 3, 1, {"Page : 3 of 3"}, " Row 48"},
    };
    for (const Case& c : cases) {
        Engine e;
        e.p->FromPageNo = c.from;
        e.p->ToPageNo = c.to;
        PrintRuledTable(e, lines);
        const auto drawn = e.Drawn();
        EXPECT_EQ(Count(e.listing, "page 595.32x841.92"), c.pages) << c.from << "-" << c.to;
        EXPECT_EQ(PageNumberLines(drawn), c.numbers) << c.from << "-" << c.to;
        EXPECT_TRUE(Has(drawn, " Last row")) << c.from << "-" << c.to;
        EXPECT_TRUE(Has(drawn, "Grand "));
        EXPECT_TRUE(Has(drawn, " Row 61"));
        EXPECT_FALSE(Has(drawn, c.absent));
        EXPECT_FALSE(Has(drawn, " Row 1"));
        EXPECT_TRUE(Has(drawn, "Quarterly "));  // the preamble's page header
    }
    // A range beyond the page count fails with the list's index error.
    Engine e;
    e.p->FromPageNo = 2;
    e.p->ToPageNo = 5;
    EXPECT_THROW(PrintRuledTable(e, lines), Exception);
}

TEST(PrintReport, MarginSettersConvertInchesAndRecordTheirCommand) {
    Engine e;
    e.p->SetPreview(true);
    e.p->WriteLeftMargin(1.0f);
    EXPECT_EQ(e.p->FLeftMargin, 510);  // 0.85 inch
    EXPECT_EQ(e.p->XPos, 510);
    e.p->WriteLeftMargin(0.1f);
    EXPECT_EQ(e.p->FLeftMargin, 0);
    e.p->WriteTopMargin(0.4f);
    EXPECT_EQ(e.p->FTopMargin, 120);  // 0.1 is below the 0.2-inch limit
    e.p->WriteTopMargin(1.3f);
    EXPECT_EQ(e.p->FTopMargin, 600);
    EXPECT_EQ(e.p->YPos, 600);
    const int right = e.p->FRightMargin;
    e.p->WriteRightMargin(0.5f);
    e.p->WriteRightMargin(0.5f);
    EXPECT_EQ(e.p->FRightMargin, right - 600);  // right and bottom act on the current margin
    e.p->WriteBottomMargin(0.7f);
    EXPECT_EQ(e.p->FBottomMargin, 7016 - 420);
    EXPECT_EQ(e.p->SrlPreview.front(), "2\xC2\xBF{/LEFTMARGIN VALUE = 1}");
    EXPECT_EQ(e.p->SrlPreview.size(), 7u);
    EXPECT_EQ(e.p->LineIdx, 8);
}

TEST(PrintReport, EndOfPageThresholdKeepsRoomForTheRowAndTheFooter) {
    Engine e;
    e.p->page_height = 3300;
    e.p->SetPreview(true);
    e.p->TRFontHeight = 100;
    e.p->YPos = 3300 - 330 - 10 - 100;
    EXPECT_FALSE(e.p->CheckEOP());
    ++e.p->YPos;
    EXPECT_TRUE(e.p->CheckEOP());
    e.p->PgFooter = true;
    e.p->FooterHeight = 50;  // the page footer's room
    e.p->YPos = 3300 - 330 - 10 - 100 - 50;
    EXPECT_FALSE(e.p->CheckEOP());
    ++e.p->YPos;
    EXPECT_TRUE(e.p->CheckEOP());
}

TEST(PrintReport, SavedCopyEndsWithTheMarkersOfTheSettings) {
    Engine e;
    e.p->PrintPgno = true;
    e.p->PrintLogo = true;
    e.Measure({"Hello world"});
    e.p->SaveToFile(e.dir / "saved.txt");
    EXPECT_EQ(ReadFileBytes(e.dir / "saved.txt"),
              "1\xBF{/NEWPAGE}\r\n2\xBFHello world\r\nprintreportfile savedsuccessfully \xBF\xB6\r\n");
}

TEST(PrintReport, ReportFooterThatDoesNotFitGoesOnANewPage) {
    Engine e;
    std::vector<std::string> lines = {"{/FONTSTART FONTNAME = Arial; FONTSIZE = 20}", "{/RFSTART}",
                                      "Closing words", "Signed", "{/RFEND}"};
    // 33 lines of 200 pixels fill the page nearly to its foot without breaking it.
    for (int i = 1; i <= 33; ++i) lines.push_back("Line " + IntToStr(i));
    lines.push_back("{/ENDOFFILE}");
    e.Measure(lines);
    EXPECT_GT(e.p->ReportFooterHeight, 0);
    e.p->StartPrint();
    // The body's page ends as a full page does (its number recorded, so that it counts), and the closing
    // page start opens the report footer's page; the end-of-file record is gone.
    const auto records = e.Records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(records.end() - 3, records.end()),
              (std::vector<std::string>{"{/PAGENO=0}", "{/NEWPAGE}", "{/NEWPAGE}"}));
    EXPECT_EQ(std::count(records.begin(), records.end(), "{/NEWPAGE}"), 3);
    EXPECT_EQ(e.p->SrlPgNo.size(), 2u);
    EXPECT_EQ(Count(e.listing, "page "), 2);
    const size_t secondPage = e.listing.find("page ", e.listing.find("page ") + 1);
    EXPECT_GT(e.listing.find("left Closing "), secondPage);
    EXPECT_FALSE(FileExists(e.dir / "Preview1.txt"));
}

// A range that ends on a full page ends with the report footer on a page of its own: each page holds
// its footer and number once.
TEST(PrintReport, AReportFooterAfterAFullRangeGetsAPageWithOneFooter) {
    Engine e;
    e.p->FromPageNo = 2;
    e.p->ToPageNo = 2;
    PrintRuledTable(e);
    ASSERT_EQ(e.p->SrlPgNo.size(), 3u);
    const std::vector<std::string> drawn = e.Drawn();
    EXPECT_TRUE(Has(drawn, " Row 30"));
    EXPECT_FALSE(Has(drawn, " Row 61"));
    EXPECT_TRUE(Has(drawn, "Grand "));
    EXPECT_EQ(Count(e.listing, "page "), 2);
    EXPECT_EQ(Count(e.listing, "left End "), 2);
    EXPECT_EQ(PageNumberLines(drawn).size(), 2u);
}

TEST(PrintReport, AnExplicitPageBreakWritesNoPageNumberRecord) {
    Engine e;
    e.Measure({"First", "{/NEWPAGE}", "Second"});
    e.p->PrintPgno = true;
    e.p->StartPrint();
    EXPECT_EQ(e.Records(), (std::vector<std::string>{"{/NEWPAGE}", "First", "{/NEWPAGE}", "Second"}));
    EXPECT_EQ(Count(e.listing, "page "), 2);
    EXPECT_EQ(PageNumberLines(e.Drawn()), (std::vector<std::string>{"Page : 1 of 2", "Page : 2 of 2"}));
}

TEST(PrintReport, MissingStartFolderFailsWithAnInputOutputError) {
    Engine e;
    e.dbm.gf->StartPath = e.dir / "missing/";
    EXPECT_THROW(e.p->SetPreview(true), EInOutError);
}

TEST(PrintReport, AFooterThatBreaksThePageIsNotPrintedInsideItself) {
    Engine e;
    e.p->PrintPgno = true;
    e.Measure({"{/PFSTART}", "foot{/NEWPAGE}", "{/PFEND}", "body", "{/NEWPAGE}", "more"});
    e.p->StartPrint();
    // The footer prints at the document's page break and at its end; the page breaks inside it start
    // pages without printing it again (which would never end).
    EXPECT_EQ(Count(e.listing, "left foot"), 2);
    EXPECT_EQ(Count(e.listing, "left Page : "), 3);
    EXPECT_EQ(Count(e.listing, "page "), 4);
}

TEST(PrintReport, ADrawingPassThatFailsIsNotSubmitted) {
    int submitted = 0;
    {
        Engine e;
        e.p->SubmitPrint = [&](const std::string&, const std::string&, const std::string&,
                               const std::string&) { ++submitted; };
        e.Measure({"first", "second"});
        e.p->SaveToFile(e.dir / "copy.txt");  // Preview.txt complete and closed
        WriteFileBytes(e.dir / "Preview.txt",
                       ReadFileBytes(e.dir / "Preview.txt") + "3\xBF{/FONTSTART FONTSIZE = q}\r\n");
        EXPECT_THROW(e.p->StartPrint(), EConvertError);
        EXPECT_TRUE(e.p->DocRunning);
    }
    EXPECT_EQ(submitted, 0);
}

TEST(PrintReport, PageNumberLineSizesAndItsTitleOrUserText) {
    struct Case {
        const char* name;
        bool logo, details, fit;
        double ratio;
        std::vector<std::string> table;  // lines before the text
        std::string font;                // the font the page number is drawn in
        std::string left;                // the start of the text at the left of the page-number line
        int leftX;                       // its x in printer pixels
    } cases[] = {
        {"logo at the first column",
         true,
         false,
         false,
         0,
         {"{/THSTART TABLEWIDTH = 2000}", "{/TCOL WIDTH = 1000}{/TCOL WIDTH = 0}{/TCOLEND}", "{/THEND}",
          "{/TABLESTART}"},
         "font ARIAL 8 b clBlack",
         "Books",
         1356},
        {"user without a table at the left margin",
         false,
         true,
         false,
         0,
         {},
         "font ARIAL 8 b clBlack",
         "alice ",
         0},
        {"fit to page", false, false, true, 0, {}, "font ARIAL 4 b clBlack", "", 0},
        {"ratio", false, false, false, 1.3, {}, "font ARIAL 13 b clBlack", "", 0},
    };
    for (const Case& c : cases) {
        Engine e;
        e.p->PrintPgno = true;
        e.p->PrintLogo = c.logo;
        e.p->PrintFooterDetails = c.details;
        e.p->FitToPage = c.fit;
        e.p->To_Be_Ratioed_by = c.ratio;
        std::vector<std::string> lines = c.table;
        lines.push_back("text");
        e.Measure(lines);
        e.p->StartPrint();
        const std::vector<std::string> calls = SplitString(e.listing, "\n");
        const auto label = std::find_if(calls.begin(), calls.end(), [](const std::string& l) {
            return l.find(" left Page : ") != std::string::npos;
        });
        ASSERT_NE(label, calls.end()) << c.name;
        EXPECT_EQ(*(label - 1), c.font) << c.name;
        if (c.left.empty()) continue;
        EXPECT_EQ(*(label + 1), "font COURIER NEW 7 - clBlack") << c.name;
        const std::string& left = *(label + 2);
        EXPECT_EQ(left.find("label " + FloatToStr(c.leftX * 72.0 / 600) + ","), 0u) << c.name << ": " << left;
        EXPECT_NE(left.find(" left " + c.left), std::string::npos) << c.name << ": " << left;
    }
}

TEST(PrintReport, EnginesOnTwoThreadsPrintAlike) {
    Engine a(false), b(false);
    std::thread ta([&] { PrintRuledTable(a); });
    std::thread tb([&] { PrintRuledTable(b); });
    ta.join();
    tb.join();
    const std::string text = pdftest::PdfText(a.dir / "PrintReport.pdf");
    EXPECT_NE(text.find("Page : 3 of 3"), std::string::npos);
    EXPECT_EQ(text, pdftest::PdfText(b.dir / "PrintReport.pdf"));
    EXPECT_EQ(a.PreviewText(), b.PreviewText());
}

TEST(PrintReport, EveryPageKeepsItsFooterAndPageNumberOnThePaper) {
    // Pages under a page header and footer, page numbers on, the bottom margin left at the page edge: the
    // line feeds and the table rows break each page early enough for the footer and the page-number line
    // below its text.
    auto lines = [](const char* size, const std::vector<std::string>& footer) {
        std::vector<std::string> out = {std::string("{/FONTSTART FONTNAME = Arial; FONTSIZE = ") + size + "}",
                                        "{/PHSTART}", "Monthly report", "{/PHEND}", "{/PFSTART}"};
        out.insert(out.end(), footer.begin(), footer.end());
        out.push_back("{/PFEND}");
        for (int i = 1; i <= 200; ++i) out.push_back("Line " + IntToStr(i));
        return out;
    };
    std::vector<std::string> table;
    for (const std::string& l : prtest::FixtureLines("ruled_table.txt"))
        if (l.find("BOTTOMMARGIN") == std::string::npos) table.push_back(l);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* body;  // the word before each body line's number
        int count;         // body lines
    } cases[] = {
        {"one footer line", lines("10", {"End of page"}), "Line", 200},
        {"a footer of four lines in large type",
         lines("12", {"{/FONTSTART FONTSIZE = 20}End of page", "Second footer line", "Third footer line",
                      "Last footer line"}),
         "Line", 200},
        {"a ruled table", table, "Row", 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(false);  // the PDF canvas
        e.p->PrintPgno = true;
        e.Measure(c.lines);
        e.p->StartPrint();
        const pdftest::PdfLayout pdf = pdftest::PdfWords(e.dir / "PrintReport.pdf");
        // The paper's edge, and one printer pixel: the layout counts line heights in whole pixels.
        auto edge = [&](int page) { return pdf.pageHeights[static_cast<size_t>(page) - 1] + 72.0 / 600; };
        const int pages = static_cast<int>(pdf.pageHeights.size());
        ASSERT_GE(pages, 3);
        int next = 1;  // the next body line expected
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE("page " + IntToStr(page));
            const std::vector<pdftest::PdfWord> words = pdf.OnPage(page);
            double bodyBottom = 0, footerTop = -1, footerBottom = 0, numberTop = -1, numberBottom = 0;
            std::string number;
            for (size_t i = 0; i < words.size(); ++i) {
                const pdftest::PdfWord& w = words[i];
                EXPECT_LE(w.yMax, edge(page)) << w.text;
                if (w.text == c.body && i + 1 < words.size()) {
                    EXPECT_EQ(words[i + 1].text, IntToStr(next)) << "lines in order, none lost";
                    ++next;
                    bodyBottom = std::max(bodyBottom, w.yMax);
                } else if (w.text == "End" || w.text == "footer") {
                    if (footerTop < 0) footerTop = w.yMin;
                    footerBottom = std::max(footerBottom, w.yMax);
                } else if (w.text == "Page" && i + 4 < words.size()) {
                    number = w.text + " " + words[i + 1].text + " " + words[i + 2].text + " " +
                             words[i + 3].text + " " + words[i + 4].text;
                    numberTop = w.yMin;
                    numberBottom = w.yMax;
                }
            }
            EXPECT_EQ(number, "Page : " + IntToStr(page) + " of " + IntToStr(pages));
            EXPECT_GE(footerTop, 0) << "the page footer is on the page";
            EXPECT_GT(footerTop, bodyBottom) << "the footer stands below the page's text";
            EXPECT_GT(numberTop, footerBottom) << "the page number stands below the footer";
            EXPECT_LE(numberBottom, edge(page));
        }
        EXPECT_EQ(next, c.count + 1);
    }
}

// Page footers of one to five lines in type from 8 to 24 points under an 11-point body, the footer's type
// set on its first line, on every line or on the line that opens it, its closing command on a line of its
// own or at the end of its last line (that line is a footer line too): every page reserves the footer's
// height whatever its type, so that each footer line and the page number print on every page, below the
// body and on the paper (read back from the PDF).
TEST(PrintReport, FootersOfAnySizeKeepEveryLineOnEveryPage) {
    enum Where { kFirst, kEvery, kOpening };
    struct Case {
        int lines, size;
        Where where;
        bool closingOnLastLine;
    } cases[] = {
        {1, 8, kFirst, false},    {1, 24, kEvery, false},  {2, 16, kOpening, false}, {3, 11, kFirst, false},
        {3, 20, kEvery, false},   {4, 14, kFirst, false},  {4, 16, kFirst, false},   {4, 16, kEvery, false},
        {4, 16, kOpening, false}, {4, 24, kEvery, false},  {5, 8, kEvery, false},    {5, 16, kOpening, false},
        {5, 24, kFirst, false},   {5, 24, kEvery, false},  {5, 24, kOpening, false}, {1, 8, kFirst, true},
        {1, 24, kFirst, true},    {3, 11, kOpening, true}, {4, 16, kFirst, true},    {4, 16, kEvery, true},
        {5, 24, kFirst, true},    {5, 24, kEvery, true},   {5, 24, kOpening, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(IntToStr(c.lines) + " footer lines at " + IntToStr(c.size) + " pt, " +
                     IntToStr(c.where));
        const std::string font = "{/FONTSTART FONTSIZE = " + IntToStr(c.size) + "}";
        std::vector<std::string> lines = {"{/FONTSTART FONTNAME = Arial; FONTSIZE = 11}",
                                          "{/PFSTART}" + (c.where == kOpening ? font : std::string())};
        for (int k = 1; k <= c.lines; ++k)
            lines.push_back(((k == 1 && c.where == kFirst) || c.where == kEvery ? font : std::string()) +
                            "Footer " + IntToStr(k));
        if (c.closingOnLastLine)
            lines.back() += "{/PFEND}";
        else
            lines.push_back("{/PFEND}");
        for (int i = 1; i <= 150; ++i) lines.push_back("Line " + IntToStr(i));
        Engine e(false);  // the PDF canvas
        e.p->PrintPgno = true;
        e.Measure(lines);
        e.p->StartPrint();
        const pdftest::PdfLayout pdf = pdftest::PdfWords(e.dir / "PrintReport.pdf");
        const int pages = static_cast<int>(pdf.pageHeights.size());
        ASSERT_GE(pages, 2);
        int next = 1;
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE("page " + IntToStr(page));
            const PageRead r = ReadPage(pdf, page, next);
            const std::vector<std::string>& footer = r.footer;
            const std::string& number = r.number;
            const double bodyBottom = r.bodyBottom, footerTop = r.footerTop, footerBottom = r.footerBottom,
                         numberTop = r.numberTop;
            std::vector<std::string> expected;
            for (int k = 1; k <= c.lines; ++k) expected.push_back("Footer " + IntToStr(k));
            EXPECT_EQ(footer, expected);
            EXPECT_EQ(number, "Page : " + IntToStr(page) + " of " + IntToStr(pages));
            EXPECT_GT(footerTop, bodyBottom) << "the footer stands below the page's text";
            EXPECT_GT(numberTop, footerBottom) << "the page number stands below the footer";
        }
        EXPECT_EQ(next, 151);
    }
}

namespace {

// A markup document with a page footer of "Footer 1" to "Footer n", body lines "Line 1" to "Line m" and
// optionally a page header ("Monthly report") and a report footer ("Report 1" to "Report k").
struct FootLayout {
    // line: the body's n-th line (empty: "Line n"); report: the report footer's lines (empty: none);
    // reportFirst: the report footer is written before the body, else after it.
    FootLayout(std::string name, std::vector<std::string> head, std::string opening,
               std::vector<std::string> footer, std::function<std::string(int)> line = {}, int lines = 150,
               std::vector<std::string> report = {}, bool reportFirst = false)
        : name(std::move(name)),
          head(std::move(head)),
          opening(std::move(opening)),
          footer(std::move(footer)),
          line(line ? std::move(line) : [](int n) { return "Line " + IntToStr(n); }),
          lines(lines),
          report(std::move(report)),
          reportFirst(reportFirst) {}
    std::string name;
    std::vector<std::string> head;  // before the footer: the body's type, margins, a page header
    std::string opening;            // after "{/PFSTART}" on its line
    std::vector<std::string> footer;
    std::function<std::string(int)> line;
    int lines;
    std::vector<std::string> report;  // after "{/RFSTART}" on its line
    bool reportFirst;
};

std::vector<std::string> Numbered(const std::string& word, int n, const std::string& first = {},
                                  const std::string& every = {}) {
    std::vector<std::string> out;
    for (int k = 1; k <= n; ++k)
        out.push_back((k == 1 ? first : std::string()) + every + word + " " + IntToStr(k));
    return out;
}

std::vector<std::string> Document(const FootLayout& c) {
    std::vector<std::string> out = c.head;
    out.push_back("{/PFSTART}" + c.opening);
    out.insert(out.end(), c.footer.begin(), c.footer.end());
    out.push_back("{/PFEND}");
    auto report = [&] {
        if (c.report.empty()) return;
        out.push_back("{/RFSTART}");
        out.insert(out.end(), c.report.begin(), c.report.end());
        out.push_back("{/RFEND}");
    };
    if (c.reportFirst) report();
    for (int n = 1; n <= c.lines; ++n) out.push_back(c.line(n));
    if (!c.reportFirst) report();
    out.push_back("{/ENDOFFILE}");
    return out;
}

// Prints the layout through the PDF canvas and checks every page as pdftotext reads it back: every word
// on the paper, the body lines in order and none lost, below the page header when there is one, every
// footer line and then the page number "Page : p of N" below the page's text; the report footer whole,
// once, on the last page between the body and the page footer.
void ExpectWholePages(const FootLayout& c) {
    SCOPED_TRACE(c.name);
    Engine e(false);
    e.p->PrintPgno = true;
    e.Measure(Document(c));
    e.p->StartPrint();
    const pdftest::PdfLayout pdf = pdftest::PdfWords(e.dir / "PrintReport.pdf");
    const int pages = static_cast<int>(pdf.pageHeights.size());
    ASSERT_GE(pages, 2);
    const bool header = std::any_of(c.head.begin(), c.head.end(), [](const std::string& l) {
        return l.find("PHSTART") != std::string::npos;
    });
    int next = 1;
    std::vector<std::string> report;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + IntToStr(page));
        const PageRead r = ReadPage(pdf, page, next);
        const std::vector<std::string>& footer = r.footer;
        report.insert(report.end(), r.report.begin(), r.report.end());
        std::vector<std::string> expected;
        for (size_t k = 1; k <= c.footer.size(); ++k)
            expected.push_back("Footer " + IntToStr(static_cast<int>(k)));
        EXPECT_EQ(footer, expected);
        EXPECT_EQ(r.number, "Page : " + IntToStr(page) + " of " + IntToStr(pages));
        if (header) {
            EXPECT_LT(r.headerBottom, r.bodyTop < 0 ? r.footerTop : r.bodyTop) << "the page header on top";
        }
        EXPECT_GT(r.footerTop, std::max(r.bodyBottom, r.reportBottom))
            << "the footer stands below the page's text";
        EXPECT_GT(r.numberTop, r.footerBottom) << "the page number stands below the footer";
        if (r.reportTop >= 0) {
            EXPECT_GT(r.reportTop, r.bodyBottom) << "the report footer follows the body";
        }
    }
    EXPECT_EQ(next, c.lines + 1);
    std::vector<std::string> expected;
    for (size_t k = 1; k <= c.report.size(); ++k)
        expected.push_back("Report " + IntToStr(static_cast<int>(k)) + " on page " + IntToStr(pages));
    EXPECT_EQ(report, expected);
}

}  // namespace

// Page footers whose type is set by font commands written as a designer writes them (a name, a size and a
// colour, in any case, on the opening line, the first footer line or every line), larger than the body and
// over several lines, in bold, another typeface, under a bottom margin, a page header or beside a report
// footer (on the last page, or on a page of its own when it does not fit above that page's foot), and body
// lines in larger type that reach the page's foot: every footer line and the page number print on every
// page, below the page's text and on the paper.
TEST(PrintReport, FootersInTheirOwnTypeKeepEveryLineOnEveryPage) {
    const std::string body = "{/FONTSTART FONTNAME = Arial; FONTSIZE = 11; FONTCOLOR = clBlack}";
    // Every k-th body line in the large type, the others in the body's (a line set on a line of its own
    // would end without a line feed).
    // Every k-th body line (from the offset-th) in the large type, the others in the body's (a line set
    // on a line of its own would end without a line feed).
    auto every = [](int k, const std::string& large, const std::string& normal, int offset = 0) {
        return [=](int n) { return ((n + offset) % k == 0 ? large : normal) + "Line " + IntToStr(n); };
    };
    std::vector<FootLayout> cases = {
        {"a name, a size and a colour, 5 lines at 24 under 11",
         {body},
         "{/FONTSTART FONTNAME = Arial; FONTSIZE = 24; FONTCOLOR = clBlack}",
         Numbered("Footer", 5)},
        {"36 points, the font on the first line",
         {body},
         "",
         Numbered("Footer", 3, "{/FONTSTART FONTSIZE = 36; FONTCOLOR = clNavy}")},
        {"8 lines at 24", {body}, "{/FONTSTART FONTSIZE = 24; FONTCOLOR = clBlack}", Numbered("Footer", 8)},
        {"bold",
         {body},
         "{/FONTSTART FONTSIZE = 20; FONTCOLOR = clMaroon}{/BOLDSTART}",
         Numbered("Footer", 4)},
        {"the font on every line, in lower case",
         {body},
         "",
         Numbered("Footer", 4, "", "{/fontstart fontname = arial; fontsize = 22; fontcolor = clgreen}")},
        {"another typeface",
         {body},
         "{/FONTSTART FONTNAME = Times New Roman; FONTSIZE = 18; FONTCOLOR = clRed}",
         Numbered("Footer", 4)},
        {"a fixed-width typeface",
         {body},
         "{/FONTSTART FONTNAME = Courier New; FONTSIZE = 16; FONTCOLOR = $000080}",
         Numbered("Footer", 6)},
        {"a colour alone keeps the body's size",
         {"{/FONTSTART FONTNAME = Arial; FONTSIZE = 16}"},
         "{/FONTSTART FONTCOLOR = clBlue}",
         Numbered("Footer", 5)},
        {"a bottom margin",
         {body, "{/BOTTOMMARGIN VALUE = 1.5}"},
         "{/FONTSTART FONTNAME = Arial; FONTSIZE = 24; FONTCOLOR = clBlack}",
         Numbered("Footer", 5)},
        {"a page header",
         {body, "{/PHSTART}{/FONTSTART FONTSIZE = 20}Monthly report", "{/PHEND}"},
         "{/FONTSTART FONTSIZE = 24; FONTCOLOR = clBlack}",
         Numbered("Footer", 5)},
        {"a report footer",
         {body},
         "{/FONTSTART FONTSIZE = 24; FONTCOLOR = clBlack}",
         Numbered("Footer", 5),
         {},
         150,
         Numbered("Report", 3, "{/FONTSTART FONTSIZE = 16; FONTCOLOR = clBlack}")},
        {"a report footer that goes on a page of its own",
         {body},
         "{/FONTSTART FONTSIZE = 24; FONTCOLOR = clBlack}",
         Numbered("Footer", 5),
         {},
         55,
         Numbered("Report", 6, "{/FONTSTART FONTSIZE = 20}")},
        {"every 7th body line at 24 under 5 footer lines at 24",
         {body},
         "{/FONTSTART FONTSIZE = 24}",
         Numbered("Footer", 5),
         every(7, "{/FONTSTART FONTSIZE = 24}", "{/FONTSTART FONTSIZE = 11}")},
        {"every 3rd body line at 36 in bold under a coloured footer",
         {body},
         "{/FONTSTART FONTSIZE = 20; FONTCOLOR = clBlack}",
         Numbered("Footer", 3),
         every(3, "{/FONTSTART FONTSIZE = 36; FONTCOLOR = clBlack}{/BOLDSTART}",
               "{/FONTSTART FONTSIZE = 11}{/BOLDEND}")},
        {"body lines at 28 with a one-line footer at 8",
         {"{/FONTSTART FONTNAME = Arial; FONTSIZE = 28; FONTCOLOR = clBlack}"},
         "{/FONTSTART FONTSIZE = 8; FONTCOLOR = clBlack}",
         Numbered("Footer", 1),
         {},
         60},
    };
    // Report footers that do not fit above the last page's foot, of several sizes after bodies of several
    // lengths and sizes, and one written before a body that fills its last page: each goes to a page of
    // its own, which counts among the pages.
    for (const int lines : {44, 47, 50})
        cases.push_back({"6 report footer lines at 24 after " + IntToStr(lines) + " body lines",
                         {body},
                         "{/FONTSTART FONTSIZE = 24; FONTCOLOR = clBlack}",
                         Numbered("Footer", 5),
                         {},
                         lines,
                         Numbered("Report", 6, "{/FONTSTART FONTSIZE = 24}")});
    cases.push_back({"2 report footer lines after 203 body lines, every 13th at 24",
                     {body},
                     "{/FONTSTART FONTSIZE = 24}",
                     Numbered("Footer", 5),
                     every(13, "{/FONTSTART FONTSIZE = 24}", "{/FONTSTART FONTSIZE = 11}"),
                     203,
                     Numbered("Report", 2)});
    cases.push_back({"2 report footer lines at 24 after 151 body lines, every 13th at 24",
                     {body},
                     "{/FONTSTART FONTSIZE = 24}",
                     Numbered("Footer", 5),
                     every(13, "{/FONTSTART FONTSIZE = 24}", "{/FONTSTART FONTSIZE = 11}"),
                     151,
                     Numbered("Report", 2, "{/FONTSTART FONTSIZE = 24}")});
    cases.push_back({"a report footer written first, after a body that fills its last page",
                     {body},
                     "{/FONTSTART FONTSIZE = 24}",
                     Numbered("Footer", 5),
                     {},
                     55,
                     Numbered("Report", 3, "{/FONTSTART FONTSIZE = 24}"),
                     true});
    // Whichever line a page's last one is, in one of these a large one reaches into the page's foot.
    for (int offset = 1; offset < 7; ++offset)
        cases.push_back({"every 7th body line at 24 from line " + IntToStr(7 - offset),
                         {body},
                         "{/FONTSTART FONTSIZE = 24}",
                         Numbered("Footer", 5),
                         every(7, "{/FONTSTART FONTSIZE = 24}", "{/FONTSTART FONTSIZE = 11}", offset)});
    for (const FootLayout& c : cases) ExpectWholePages(c);
}

// A page footer or a report footer taller than the page between its header and its bottom margin is
// refused with a message that says which does not fit, in the measuring pass, before anything is printed.
TEST(PrintReport, AFooterTallerThanThePageIsRefused) {
    const std::string big = "{/FONTSTART FONTSIZE = 24; FONTCOLOR = clBlack}";
    struct Case {
        FootLayout layout;
        const char* message;
    } cases[] = {
        {{"40 page footer lines at 24", {}, big, Numbered("Footer", 40)},
         "The page footer does not fit the page"},
        {{"a page footer that leaves no room under a page header",
          {"{/PHSTART}{/FONTSTART FONTSIZE = 72}Monthly", "report", "{/PHEND}"},
          big,
          Numbered("Footer", 24)},
         "The page footer does not fit the page"},
        {{"40 report footer lines at 24", {}, "", Numbered("Footer", 1), {}, 10, Numbered("Report", 40, big)},
         "The report footer does not fit the page"},
        {{"40 page footer lines at 24 and a report footer, no body",
          {},
          big,
          Numbered("Footer", 40),
          {},
          0,
          Numbered("Report", 2)},
         "The page footer does not fit the page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        Engine e(false);
        e.p->PrintPgno = true;
        std::string failure;
        try {
            e.Measure(Document(c.layout));
        } catch (const platform::Exception& ex) {
            failure = ex.what();
        }
        EXPECT_TRUE(StartsStr(c.message, failure)) << failure;
        EXPECT_FALSE(FileExists(e.dir / "PrintReport.pdf"));
    }
}
