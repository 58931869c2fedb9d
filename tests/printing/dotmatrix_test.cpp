// The dot-matrix print engine: the print file's bytes for the markup (golden files), table rules and
// cells, page ends and page numbers, the batch file, the raw job through the CUPS peer and the text
// preview's page model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "printing/UDosPrint.h"
#include "tests/printing/DotMatrixTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"

using dmtest::Lines;
using dmtest::Visible;

namespace {

// The engine is held by pointer so that a test can destroy it early and look at what its
// destructor wrote. The session base is built before it and outlives it, which the engine needs as
// it is given the address of dbm.
struct DotEngine : dmtest::Session {
    DotEngine() : p(std::make_unique<TDosPrint>(&dbm)) {}
    // The lines alone do not complete the file: StartPrint finishes the last page, so File and
    // Shown are read after it.
    void Print(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) p->PrintString(l);
        p->StartPrint();
    }
    std::string File() const { return Read("DPFile.txt"); }
    // Keeps one entry for each line of the file, so an index means the same line here and in
    // Lines(File()), which still has the printer codes.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const std::string& l : Lines(File())) out.push_back(Visible(l));
        return out;
    }
    std::unique_ptr<TDosPrint> p;
};

// Counts lines, not occurrences: a text found twice in one line adds one.
int CountLines(const std::vector<std::string>& lines, const std::string& what) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// Held as a std::string so that expected texts can be joined with +.
const std::string kDotPrefix = TDosPrint::kNormalPrefix;

}  // namespace

TEST(DotMatrix, MarkupFixturePrintsTheGoldenBytes) {
    struct Case {
        const char* golden;
        bool graphic, condensed;
    } cases[] = {{"list_graphic.prn", true, false}, {"list_bars_condensed.prn", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        DotEngine e;
        e.p->SetLinesPerPage(20);  // 15 lines a page
        e.p->EnableGraphicChar = c.graphic;
        e.p->CondensedMode = c.condensed;
        // B3 is the vertical line of code page 437 and goes with the box characters; the other run
        // draws its tables with plain bars.
        e.p->VlineChar = c.graphic ? '\xB3' : '|';
        // Page numbers continue from this value: the five pages of this print are numbered 4 + 1 =
        // 5 up to 4 + 5 = 9, while PgNo counts only the pages printed here and ends at 5.
        e.p->IniFilePgno = 4;
        e.Print(dmtest::FixtureLines("list.txt"));
        dmtest::ExpectGolden(e.File(), c.golden);

        const std::vector<std::string> lines = Lines(e.File());
        const std::vector<std::string> shown = e.Shown();
        // Pages: the table breaks three times (the last break leaves the report end for a new page), then
        // the explicit new page and the last page's number; every page starts with both headers.
        EXPECT_EQ(CountLines(lines, "\x0C"), 5);
        for (const char* page : {"Page No : 5", "Page No : 6", "Page No : 7", "Page No : 8", "Page No : 9"})
            EXPECT_EQ(CountLines(shown, page), 1) << page;
        EXPECT_EQ(CountLines(shown, "ACME STORES"), 5);
        EXPECT_EQ(CountLines(shown, "Item"), 5);
        EXPECT_EQ(e.p->PgNo, 5);
        const std::string file = e.File();
        for (const char* code : {TDosPrint::kBoldOn, TDosPrint::kItalicOn, TDosPrint::kItalicOff,
                                 TDosPrint::kUnderlineOn, TDosPrint::kUnderlineOff})
            EXPECT_NE(file.find(code), std::string::npos);
        // The two styles must not mix. With box characters the rules start with the corners DA and
        // C0 and no bar is followed by a hyphen; without them no C4 may appear in the file.
        if (c.graphic) {
            EXPECT_NE(file.find("\xDA\xC4\xC4"), std::string::npos);
            EXPECT_NE(file.find("\xC0\xC4"), std::string::npos);
            EXPECT_EQ(file.find("|-"), std::string::npos);
        } else {
            EXPECT_NE(file.find("|------"), std::string::npos);
            EXPECT_EQ(file.find('\xC4'), std::string::npos);
            // Every line but the form feeds starts in condensed pitch.
            for (const std::string& l : lines)
                if (l != "\x0C") {
                    EXPECT_EQ(l.substr(0, 1), "\x0F") << l;
                }
        }
    }
}

TEST(DotMatrix, TableRulesAndCellsFollowTheColumns) {
    // The columns are 5 and 3 wide, but a cell takes its width plus one, so the rules have 6 and 4
    // strokes between the verticals. The row follows suit: "ab" with four blanks behind it, and 7
    // with three before it.
    const std::vector<std::string> header = {
        "{/THSTART}{/TCOL WIDTH=5; ALIGN=LEFT}{/TCOL WIDTH=3; ALIGN=RIGHT}{/TCOL}{/TCOLEND}{/THEND}",
        "{/TABLESTART}"};
    struct Case {
        const char* name;
        bool graphic;
        std::string row, expectedTop, expectedRow;
    } cases[] = {
        {"box characters", true, "{/TRSTART}{/TD VALUE=ab}{/TD VALUE=7}{/TREND}",
         "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xBF", "|ab    |   7|"},
        {"bars and hyphens", false, "{/TRSTART}{/TD VALUE=ab}{/TD VALUE=7}{/TREND}", "|------|----|",
         "|ab    |   7|"},
        {"cut to width + 1", false, "{/TRSTART}{/TD VALUE=abcdefgh}{/TD VALUE=12345}{/TREND LINE=FALSE}",
         "|------|----|", "|abcdef|1234|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DotEngine e;
        e.p->SetLinesPerPage(40);
        e.p->EnableGraphicChar = c.graphic;
        // Set to a bar for the box characters too, so all cases expect the same verticals in the
        // rows; the rules still use their own characters.
        e.p->VlineChar = '|';
        // The columns must be defined and the table started before a row arrives, because the
        // row's cells take width and alignment from them.
        for (const std::string& l : header) e.p->PrintString(l);
        e.p->PrintString(c.row);
        e.p->StartPrint();
        const std::vector<std::string> shown = e.Shown();
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown[0], c.expectedTop);
        // The headings line has one more blank behind its last bar, which the rows do not have.
        EXPECT_EQ(shown[1], "|      |    | ");  // the headings line: no values
        EXPECT_EQ(shown[2], c.expectedRow);
        if (std::string(c.name) != "cut to width + 1") {
            EXPECT_EQ(shown[3],
                      c.graphic ? "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xB4" : "|------|----|");
        }
    }
}

TEST(DotMatrix, ASecondTableHeaderOnAPagePrintsItsHeadingsOnce) {
    DotEngine e;
    e.p->SetLinesPerPage(40);
    e.p->VlineChar = '|';
    // The columns are defined once, and both tables of the loop below use them.
    e.p->PrintString("{/THSTART}{/TCOL WIDTH=3; ALIGN=LEFT; VALUE=A}{/TCOL}{/TCOLEND}{/THEND}");
    for (int table = 0; table < 2; ++table) {
        e.p->PrintString("{/TABLESTART}");
        e.p->PrintString("{/TRSTART}{/TD VALUE=x}{/TREND LINE=FALSE}");
        e.p->PrintString("{/TABLEEND}");
    }
    e.p->StartPrint();
    const std::vector<std::string> shown = e.Shown();
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0], "|----|");   // the page's one top rule
    // For width 3 and one letter this gives 1 - 0 + 1 = 2 blanks before the A, and one blank
    // behind it fills the cell of four.
    EXPECT_EQ(shown[1], "|  A | ");  // centred: w div 2 - n div 2, plus 1 for an odd width
    EXPECT_EQ(shown[2], "|x   |");
    EXPECT_EQ(shown[3], "|  A | ");  // the second header: its headings, once, no second top rule
    EXPECT_EQ(shown[4], "|x   |");
    EXPECT_EQ(e.p->ColList.size(), 0u);  // freed at the end
}

TEST(DotMatrix, CellsWithoutAColumnOrAnAlignmentPrintNothingAndMoveOn) {
    DotEngine e;
    e.p->SetLinesPerPage(40);
    e.p->VlineChar = '|';
    // MIDDLE is not a known alignment, so the first column prints neither its value nor its width.
    // The last two values of the row have no column left and are dropped.
    e.p->PrintString(
        "{/THSTART}{/TCOL WIDTH=3; ALIGN=MIDDLE}{/TCOL WIDTH=4; ALIGN=CENTER}{/TCOL}{/TCOLEND}{/THEND}");
    e.p->PrintString("{/TABLESTART}");
    e.p->PrintString(
        "{/TRSTART}{/TD VALUE=x}{/TD VALUE=ab}{/TD VALUE=extra}{/TD VALUE=more}{/TREND LINE=FALSE}");
    e.p->StartPrint();
    // The value x uses up the first column, so ab still lands in the second. That one is 4 wide
    // and centred: 4 / 2 - 2 / 2 = 1 blank before ab, and two behind it fill the cell of five.
    EXPECT_EQ(e.Shown()[2], "| ab  |");
}

TEST(DotMatrix, LinesContinueAfterAClosingGroupAndWrapAtTheRightMargin) {
    DotEngine e;
    e.p->PrintString("{/BOLDSTART}Total{/BOLDEND}");
    // The text ends with a closing group, so the line stays open in PrintText, set back to the
    // normal prefix. The next PrintString adds to this line instead of starting a new one.
    EXPECT_EQ(e.p->PrintText, std::string(TDosPrint::kBoldOn) + "Total" + kDotPrefix);
    EXPECT_FALSE(e.Has("DPFile.txt"));  // nothing written yet
    e.p->PrintString(" 12\tdue");
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    e.p->PrintString(words);
    e.p->StartPrint();
    const std::vector<std::string> shown = e.Shown();
    // Both calls end up on one line, and the tab has become two blanks.
    EXPECT_EQ(shown[0], "Total 12  due");
    // 80 columns: sixteen five-letter words a line.
    EXPECT_EQ(shown[1].size(), 80u);
    // The 30 words with their blanks are 150 characters. The first 80 fill one line, and the other
    // 14 words make up the 70 of the next.
    EXPECT_EQ(shown[2], std::string(words.substr(0, 14 * 5)));
}

TEST(DotMatrix, PagesAreFilledToTheirLengthAndNumbered) {
    DotEngine e;
    e.p->SetLinesPerPage(70);
    // Five lines of the page length are kept back from the text, so 70 leaves 65.
    EXPECT_EQ(e.p->GetLinesPerPage(), 65);
    e.p->PrintString("one");
    e.p->PrintString("{/NEWPAGE}");
    e.p->PrintString("two");
    e.p->StartPrint();
    const std::vector<std::string> lines = Lines(e.File());
    // 68 lines, the page number, the form feed; then the second page's line, number and form feed.
    ASSERT_EQ(lines.size(), 68u + 2 + 3);
    EXPECT_EQ(Visible(lines[68]).find("Page No : 1"), 35u);
    EXPECT_EQ(lines[69], "\x0C");
    EXPECT_EQ(Visible(lines[70]), "two");
    EXPECT_EQ(platform::Trim(Visible(lines[71])), "Page No : 2");

    // Zero and negative lengths fall back to 62. A length of 62 is returned as it is, without the
    // five lines that 70 loses.
    for (int v : {0, -3, 62}) {
        e.p->SetLinesPerPage(v);
        EXPECT_EQ(e.p->GetLinesPerPage(), 62) << v;
    }
}

TEST(DotMatrix, WithoutLinesPerPageTheSecondRowEndStartsANewPage) {
    DotEngine e;
    e.p->PrintString("{/THSTART}{/TCOL WIDTH=3; ALIGN=LEFT}{/TCOL}{/TCOLEND}{/THEND}");
    e.p->PrintString("{/TABLESTART}");
    e.p->PrintString("{/TRSTART}{/TD VALUE=a}{/TREND LINE=FALSE}");
    // With no page length set, the first row end already asks for the total, but the page goes on.
    // The row after it ends the page, which takes back the request and raises PgNo to 1.
    EXPECT_TRUE(e.p->SendTotal);
    EXPECT_EQ(e.p->PgNo, 0);
    e.p->PrintString("{/TRSTART}{/TD VALUE=b}{/TREND LINE=FALSE}");
    EXPECT_FALSE(e.p->SendTotal);
    EXPECT_EQ(e.p->PgNo, 1);
    EXPECT_TRUE(e.p->CheckEOP());
}

TEST(DotMatrix, SaveToFileMarksTheFileAndDestroyResetsTheStartingPage) {
    DotEngine e;
    e.Write("SORVO5RM.INI", "[sorvo5rm]\r\nstartingpageno=7\r\nprinter=lpt2\r\n[other]\r\nkey=kept\r\n");
    e.p->PrintString("line");
    // The name passed here is not used: the text and the closing mark go to DPFile.txt, where the
    // next line reads them.
    e.p->SaveToFile("ignored.txt");
    const std::vector<std::string> lines = Lines(e.File());
    EXPECT_EQ(Visible(lines.back()), "dosfile savedsuccessfully");
    // Destroying the engine sets the starting page to 0 in the INI file. The other key of that
    // section and the other section have to come through unchanged.
    e.p.reset();
    platform::TIniFile ini(e.dir / "SORVO5RM.INI");
    EXPECT_EQ(ini.ReadString("sorvo5rm", "startingpageno"), "0");
    EXPECT_EQ(ini.ReadString("sorvo5rm", "printer"), "lpt2");
    EXPECT_EQ(ini.ReadString("other", "key"), "kept");
}

TEST(DotMatrix, RecordTextsBecomeCodePage437) {
    DotEngine e;
    e.p->PrintString("Müller ─ € end");
    e.p->StartPrint();
    // The umlaut becomes 81 and the line character C4. The euro sign has no place in code page 437
    // and is printed as a question mark.
    EXPECT_EQ(Visible(Lines(e.File())[0]), "M\x81ller \xC4 ? end");
}

TEST(DotMatrix, TheBatchFileAndTheRawJobThroughTheCupsPeer) {
    if (!testsupport::CupsServer::Installed()) {
        // On a build server a missing cupsd is a failure, so that the test cannot be skipped there
        // unnoticed.
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    // These settings are kept as locals of the test so that they hold until its last job.
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()), printer("QO_TEXT_PRINTER", "qo-text");
    DotEngine e;
    e.Print(dmtest::FixtureLines("list.txt"));
    // Comes after Print, because the batch file and the job both need the finished print file. The
    // .txt of DPFile.txt gives way to .bat in the batch file's name.
    e.p->EndPrintProcess();
    EXPECT_EQ(e.Read("DPFile.bat"), "cd " + e.dbm.gf->StartPath + "\r\ntype DPFile.txt > Prn\r\n");
    const auto jobs = cups.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.Log();
    EXPECT_EQ(jobs[0].queue, "qo-text");
    EXPECT_EQ(jobs[0].bytes, e.File());

    // A name without a dot gets ".bat" appended whole; a service writes the batch file and sends nothing.
    e.p->DosPrintFile = "plainname";
    e.Write("plainname", "x\r\n");
    e.dbm.gf->IsService = true;
    e.p->EndPrintProcess();
    EXPECT_EQ(e.Read("plainname.bat"), "cd " + e.dbm.gf->StartPath + "\r\ntype plainname > Prn\r\n");
    // Still the one job from before, as nothing was sent in service mode.
    EXPECT_EQ(cups.Jobs().size(), 1u);

    // The saved text behind the initialisation line.
    e.dbm.gf->IsService = false;
    e.p->DosPrintFile = "DPFile.txt";
    e.Write("saved.txt", "first\r\nsecond\r\n");
    // StartPrintDosFile reads the saved text from this path and throws when the path is empty, as
    // the last line of the test shows.
    e.p->FileSavePath = e.dir / "saved.txt";
    e.p->StartPrintDosFile();
    EXPECT_EQ(e.File(), kDotPrefix + "\x1B\x50\r\nfirst\r\nsecond\r\n");
    // The server counts all jobs since it was started, so the second job is awaited as a total of
    // two.
    const auto two = cups.WaitForJobs(2);
    ASSERT_EQ(two.size(), 2u) << cups.Log();
    e.p->FileSavePath.clear();
    EXPECT_ANY_THROW(e.p->StartPrintDosFile());
}

TEST(DotMatrix, ThePreviewShowsPagesWithoutTheirCodes) {
    DotEngine e;
    e.p->SetLinesPerPage(20);
    e.p->EnableGraphicChar = true;
    e.p->Title = "Stock ";
    e.Print(dmtest::FixtureLines("list.txt"));
    std::vector<std::string> pages;
    // Set only after printing, so the single page recorded below is the one that ShowForm itself
    // shows.
    e.p->OnShowPage = [&](const std::string& page) { pages.push_back(page); };
    e.p->ShowForm();
    EXPECT_EQ(e.p->PreviewCaption, "Stock Preview");
    EXPECT_EQ(e.p->PageCount(), 5);
    // The page list counts from 1, while PreviewIdx counts from 0: page 3 of the list is index 2.
    EXPECT_EQ(e.p->CmbPgNo.Items, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    ASSERT_EQ(pages.size(), 1u);
    const std::string first = e.p->PreviewText;
    // Two blanks before each line, no form feed, the five removed codes gone, italic and underline kept.
    EXPECT_EQ(first.substr(0, 2), "  ");
    EXPECT_EQ(first.find('\x0C'), std::string::npos);
    for (const char* code : {TDosPrint::kNormalPrefix, TDosPrint::kBoldOn, TDosPrint::kBoldOff, "\x1B\x47"})
        EXPECT_EQ(first.find(code), std::string::npos) << code;
    EXPECT_NE(first.find(TDosPrint::kItalicOn), std::string::npos);
    EXPECT_NE(first.find(TDosPrint::kUnderlineOn), std::string::npos);
    EXPECT_NE(first.find("  ACME STORES"), std::string::npos);
    EXPECT_NE(first.find("Page No : 1"), std::string::npos);

    // The page buttons return a message when there is nowhere to go and an empty text when the
    // page has changed.
    EXPECT_EQ(e.p->FirstPageClick(), "This is the First Page !!!");
    EXPECT_EQ(e.p->PrevPageClick(), "This is the First Page !!!");
    EXPECT_EQ(e.p->NextPageClick(), "");
    EXPECT_NE(e.p->PreviewText.find("Page No : 2"), std::string::npos);
    EXPECT_EQ(e.p->LastPageClick(), "");
    EXPECT_EQ(e.p->PreviewIdx, 4);
    EXPECT_NE(e.p->PreviewText.find("Second part"), std::string::npos);
    EXPECT_EQ(e.p->NextPageClick(), "This is the Last Page !!!");
    // At the last page the button only gives its message, and the index stays at 4.
    EXPECT_EQ(e.p->LastPageClick(), "This is the Last Page !!!");
    EXPECT_EQ(e.p->PreviewIdx, 4);
    e.p->CmbPgNo.Text = "3";
    EXPECT_EQ(e.p->PageComboChange(), "");
    EXPECT_EQ(e.p->PreviewIdx, 2);
    EXPECT_NE(e.p->PreviewText.find("Page No : 3"), std::string::npos);
    // An empty entry in the page list is not an error: the page shown stays.
    e.p->CmbPgNo.Text.clear();
    EXPECT_EQ(e.p->PageComboChange(), "");
    EXPECT_EQ(e.p->PreviewIdx, 2);
    EXPECT_EQ(e.p->PrevPageClick(), "");
    EXPECT_EQ(e.p->FirstPageClick(), "");
    // Going back to the first page has to give the same text as the first showing, so paging may
    // not alter the stored pages.
    EXPECT_EQ(e.p->PreviewText, first);
    EXPECT_EQ(e.p->CloseClick(), "");
    EXPECT_FALSE(e.p->PreviewOpen);
    // The page last shown stays for the next preview.
    e.p->LastPageClick();
    e.p->PreviewRange();
    EXPECT_FALSE(e.p->ToClose);
    EXPECT_EQ(e.p->PreviewIdx, 4);
    EXPECT_NE(e.p->PreviewText.find("Second part"), std::string::npos);

    DotEngine missing;
    // An engine that has printed nothing has no pages to show, so opening the preview throws.
    EXPECT_ANY_THROW(missing.p->ShowForm());
}

TEST(DotMatrix, APrintFileThatCannotBeWrittenFailsTheStartAndTheSave) {
    // A full device: a small print fails when the file is closed, a large one already when a block of
    // its lines is written; either way the print is not finished, saved or sent, and the destructor's own
    // close stays silent.
    struct Case {
        const char* name;
        int lines;
        bool save;  // SaveToFile instead of StartPrint
    } cases[] = {{"10 lines, printed", 10, false},
                 {"10 lines, saved", 10, true},
                 {"3,000 lines, printed", 3000, false},
                 {"3,000 lines, saved", 3000, true}};
    const std::string kFull = "Cannot write file \"/dev/full\". No space left on device";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DotEngine e;
        // On Linux this device can be opened but refuses every write for lack of space, so the
        // failure comes from writing and not from opening.
        e.p->DosPrintFile = "/dev/full";
        e.p->SetLinesPerPage(70);
        int failedLines = 0;
        for (int i = 1; i <= c.lines; ++i) {
            // The error is caught for each line and the loop goes on, which shows that the engine
            // still takes lines after a failed write.
            try {
                e.p->PrintString("Line " + std::to_string(i) + " of the long print, with its amount 12.50");
            } catch (const platform::EInOutError& error) {
                EXPECT_EQ(error.what(), kFull);
                ++failedLines;
            }
        }
        // A line has about 50 characters, so 3,000 of them make roughly 150,000 bytes and pass the
        // block size while lines are still being added. Ten lines stay far below it, and their
        // failure shows only at the finish.
        EXPECT_EQ(failedLines > 0, c.lines > 1000) << "a block of 64 KiB fails as it is written";
        try {
            if (c.save)
                e.p->SaveToFile("ignored.txt");
            else
                e.p->StartPrint();
            // Reached only if neither call threw; without it a lost print would pass the test
            // unnoticed.
            ADD_FAILURE() << "the print was reported finished";
        } catch (const platform::EInOutError& error) {
            EXPECT_EQ(error.what(), kFull);
        }
        // What was lost stays lost: the print file is not sent, and a second finish fails as well.
        EXPECT_THROW(e.p->EndPrintProcess(), platform::EInOutError);
        EXPECT_FALSE(platform::FileExists(e.dir / "full.bat")) << "nothing is prepared for the printer";
        EXPECT_THROW(e.p->StartPrint(), platform::EInOutError);
        // An exception that left the destructor would end the whole test program, so the engine is
        // destroyed here, within the case it belongs to.
        e.p.reset();
    }
}
