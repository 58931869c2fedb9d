// The DOS print-format printer: pages, sections and command lines of a composed format (golden file),
// directives, and StartPrint's files, command files and raw jobs through the CUPS peer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "printing/UDosPrintDoc.h"
#include "tests/printing/DotMatrixTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"

using dmtest::Lines;

namespace {

struct FormatPrinter : dmtest::Session {
    FormatPrinter() : p(std::make_unique<TDosPrintDoc>(&dbm)) {}
    // The print-format layer's order: commands, report start, the lines, report end.
    void Feed(const std::vector<std::string>& lines, bool commands = true) {
        if (commands) p->Commands = dmtest::FixtureLines("format_commands.txt");
        p->ProcessCommand("<reportstart>");
        for (const std::string& l : lines) p->PrintString(l);
        p->ProcessCommand("<reportend>");
    }
    std::string Pages() const {
        std::string text;
        for (const std::string& l : p->PrintPgStrList) text += l + "\r\n";
        return text;
    }
    std::unique_ptr<TDosPrintDoc> p;
};

int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line ? 1 : 0;
    return n;
}

}  // namespace

TEST(DosPrintDoc, ComposedFormatPrintsTheGoldenPages) {
    FormatPrinter f;
    f.dbm.gf->IsService = true;  // the pages go to DosPrintFile, nothing is printed
    f.p->DosPrintFile = f.dir / "out.txt";
    f.Feed(dmtest::FixtureLines("format_lines.txt"));
    f.p->StartPrint();
    dmtest::ExpectGolden(f.Read("out.txt"), "format_pages.prn");

    const std::vector<std::string> lines = Lines(f.Read("out.txt"));
    EXPECT_EQ(lines[0], "\x1B\x40");                   // <reportstart>
    EXPECT_EQ(lines[1], "\x1B\x43\x14");               // page length 20
    EXPECT_EQ(lines[2], std::string("\x1B\x6A\x12"));  // reverse feed 18
    EXPECT_EQ(f.p->LinesPerPage, 20);
    EXPECT_EQ(f.p->revcount, 18);
    // 45 rows, 12 a page at most (20 - 1 footer - 1 table footer - 6): four pages, four form feeds, each
    // page end with its command line, each later page start with its own.
    EXPECT_EQ(CountOf(lines, "\x0C"), 4);
    EXPECT_EQ(CountOf(lines, "\x1B\x46\x0C"), 4);
    EXPECT_EQ(CountOf(lines, "\x1B\x45START"), 3);
    for (const char* page : {"Page No 1", "Page No 2", "Page No 3", "Page No 4"})
        EXPECT_EQ(CountOf(lines, page), 1) << page;
    EXPECT_EQ(CountOf(lines, "ACME STORES                      Stock list"), 4);
    EXPECT_EQ(CountOf(lines, "Item            Qty"), 4);
    EXPECT_EQ(CountOf(lines, "  carried forward"), 5);  // where it is defined, each page end, the table end
    EXPECT_EQ(CountOf(lines, "  -- continued --"), 5);  // each page end, the table end and the report end
    EXPECT_EQ(CountOf(lines, "End of the stock list"), 1);
    EXPECT_EQ(CountOf(lines, "</ENDOFFILE>"), 0);
    EXPECT_EQ(lines.back(), "\x0C");  // the last page's start commands are dropped
    // No page holds more than LinesPerPage counted lines (printer codes and page numbers are not counted).
    int onPage = 0;
    for (const std::string& l : lines) {
        if (l == "\x0C") onPage = 0;
        if (l.empty() || l[0] == '\x1B' || platform::StartsStr("Page No ", l)) continue;
        EXPECT_LE(++onPage, 20);
    }
}

TEST(DosPrintDoc, DirectivesSetTheirState) {
    FormatPrinter f;
    f.p->PrintString("</LINESPERPAGE 66, Z9, z18>");
    EXPECT_EQ(f.p->forcount, 9);
    EXPECT_EQ(f.p->revcount, 18);
    EXPECT_TRUE(f.p->zerodir);
    EXPECT_EQ(f.p->PrintPgStrList, (std::vector<std::string>{"\x1B\x43\x42", "\x1B\x6A\x12"}));
    f.p->RevPos();
    EXPECT_EQ(f.p->PrintPgStrList.back(), "\x1B\x4A\x09");
    EXPECT_ANY_THROW(f.p->PrintString("</LINESPERPAGE many>"));

    // A page header prints where it is met and again after every page break.
    FormatPrinter h;
    h.p->LinesPerPage = 10;
    for (const char* l : {"</PHSTART>", "Company", "</PHEND>", "</PAGENO>", "</TABLESTART>"})
        h.p->PrintString(l);
    for (int i = 0; i < 12; ++i) h.p->PrintString("row " + std::to_string(i));
    EXPECT_EQ(h.p->PrintPgStrList[0], "Company");
    EXPECT_EQ(h.p->PrintPgStrList[1], "Page No 1");
    EXPECT_EQ(CountOf(h.p->PrintPgStrList, "Company"), 3);
    EXPECT_EQ(CountOf(h.p->PrintPgStrList, "Page No 2"), 1);
    EXPECT_EQ(CountOf(h.p->PrintPgStrList, "Page No 3"), 1);
    // A line after the page-number tag is never taken for it.
    EXPECT_EQ(CountOf(h.p->PrintPgStrList, "row 0"), 1);

    // A second page-number tag on a numbered page prints as a line; the next page's first line stays.
    FormatPrinter g;
    for (const char* l : {"</PAGENO>", "</PAGENO> again", "</NEWPAGE>", "first of page 2"})
        g.p->PrintString(l);
    EXPECT_EQ(g.p->PrintPgStrList,
              (std::vector<std::string>{"Page No 1", "</PAGENO> again", "\x0C", "first of page 2"}));

    // </NOPAGESKIP>: no form feeds and no page events; suppressNewPage: empty lines, no page starts.
    for (const bool suppress : {false, true}) {
        FormatPrinter n;
        n.p->Commands = dmtest::FixtureLines("format_commands.txt");
        n.p->suppressNewPage = suppress;
        if (!suppress) n.p->PrintString("</NOPAGESKIP>");
        for (int i = 0; i < 3; ++i) {
            n.p->PrintString("text");
            n.p->PrintString("</NEWPAGE>");
        }
        EXPECT_EQ(CountOf(n.p->PrintPgStrList, "\x0C"), 0) << suppress;
        EXPECT_EQ(CountOf(n.p->PrintPgStrList, "\x1B\x45START"), 0) << suppress;
        EXPECT_EQ(CountOf(n.p->PrintPgStrList, "\x1B\x46\x0C"), suppress ? 3 : 0);
        EXPECT_EQ(CountOf(n.p->PrintPgStrList, ""), suppress ? 3 : 0);
    }

    // Inside a table of 72 lines a page with one footer line: the line bringing the count to 66 asks for
    // the total, the next one breaks the page.
    FormatPrinter t;
    for (const char* l : {"</PFSTART>", "foot", "</PFEND>", "</TABLESTART>"}) t.p->PrintString(l);
    for (int i = 1; i <= 65; ++i) t.p->PrintString("r");
    EXPECT_FALSE(t.p->SendTotal);
    t.p->PrintString("r66");
    EXPECT_TRUE(t.p->SendTotal);
    t.p->PrintString("r67");
    EXPECT_FALSE(t.p->SendTotal);
    EXPECT_EQ(CountOf(t.p->PrintPgStrList, "\x0C"), 1);
    FormatPrinter bad;
    bad.p->Commands = {"<pagestart>", "#x", "{commandend}"};
    EXPECT_ANY_THROW(bad.p->ProcessCommand("<pagestart>"));
}

TEST(DosPrintDoc, ReportFooterUndoesATrailingPageEnd) {
    FormatPrinter f;
    f.dbm.gf->IsService = true;
    f.p->DosPrintFile = f.dir / "out.txt";
    f.Feed({"</RFSTART>", "Grand total", "</RFEND>", "body", "</NEWPAGE>", "</ENDOFFILE>"});
    f.p->StartPrint();
    const std::vector<std::string> lines = Lines(f.Read("out.txt"));
    // The page end of </NEWPAGE> loses its form feed and page-start line (its page-end line stays): the
    // footer fits on that page, which then ends.
    EXPECT_EQ(lines, (std::vector<std::string>{"\x1B\x40", "body", "\x1B\x46\x0C", "Grand total",
                                               "\x1B\x46\x0C", "\x0C"}));
}

TEST(DosPrintDoc, StartPrintSendsTheNumberedPagesThroughTheCupsPeer) {
    if (!testsupport::CupsServer::Installed()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()), printer("QO_TEXT_PRINTER", "qo-text"),
        port("QO_NETWORK_PRINT_PORT", cups.Server().substr(cups.Server().rfind(':') + 1));
    const std::vector<std::string> document = dmtest::FixtureLines("format_lines.txt");
    {
        FormatPrinter f;
        f.Write("Handle.bat", "@echo off\r\ntype x.txt > LPT2\r\nexit\r\n");
        f.p->PrintFileNumber = [] { return 42; };
        f.Feed(document);
        f.p->StartPrint();
        const auto jobs = cups.WaitForJobs(1);
        ASSERT_EQ(jobs.size(), 1u) << cups.Log();
        EXPECT_EQ(jobs[0].queue, "qo-text");
        EXPECT_EQ(jobs[0].bytes, f.Read("dpfile42.txt"));
        // Every line received, the end-of-file line that closed the report footer aside.
        EXPECT_EQ(Lines(f.Read("DPFile1.txt")),
                  std::vector<std::string>(document.begin(), document.end() - 1));
        EXPECT_EQ(Lines(f.Read("Handle.bat")),
                  (std::vector<std::string>{"@echo off", "type DPfile42.txt > LPT2", "exit"}));
        // Without a port the printer port is "prn".
        f.Write("Handle.bat", "@echo off\r\ntype x.txt\r\n");
        f.p->StartPrint();
        EXPECT_EQ(Lines(f.Read("Handle.bat"))[1], "type DPfile42.txt type x.txt");
        EXPECT_EQ(cups.WaitForJobs(2).size(), 2u);
    }
    {
        // The network road: PrinterDetails.txt names the server and the share.
        FormatPrinter f;
        f.Write("Handle.bat", "@echo off\r\ntype x.txt > LPT2\r\n");
        f.Write("HandleNetworkPrint.bat", "@echo off\r\nprint old\r\n");
        f.Write("PrinterDetails.txt", "127.0.0.1\r\nqo-text\r\n");
        f.p->PrintFileNumber = [] { return 7; };
        f.Feed({"network line"}, false);
        f.p->StartPrint();
        const auto jobs = cups.WaitForJobs(3);
        ASSERT_EQ(jobs.size(), 3u) << cups.Log();
        EXPECT_EQ(Lines(f.Read("HandleNetworkPrint.bat"))[1],
                  "print /d:\\\\127.0.0.1\\qo-text " + f.dbm.gf->StartPath + "DPfile7.txt");
        EXPECT_EQ(f.p->SentJob, f.Read("dpfile7.txt"));

        f.Write("PrinterDetails.txt", "PRINTSRV\r\nDOTMATRIX\r\n");
        f.p->PrintFileNumber = [] { return 8; };
        EXPECT_ANY_THROW(f.p->StartPrint());  // no such server: the job is refused
        EXPECT_EQ(Lines(f.Read("HandleNetworkPrint.bat"))[1],
                  "print /d:\\\\PRINTSRV\\DOTMATRIX " + f.dbm.gf->StartPath + "DPfile8.txt");

        // A blank host or a host that is no plain name: the message, no job.
        std::vector<std::string> messages;
        f.p->Notify = [&](const std::string& m) { messages.push_back(m); };
        for (const char* details : {"\r\nqo-text\r\n", "a/b\r\nqo-text\r\n", "127.0.0.1\r\n \r\n"}) {
            f.Write("PrinterDetails.txt", details);
            f.p->StartPrint();
        }
        EXPECT_EQ(
            messages,
            (std::vector<std::string>{
                "Please provide the computer name or the IP address where the printer is located in the "
                "file 'PrinterDetails.txt'",
                "Please provide the computer name or the IP address where the printer is located in the "
                "file 'PrinterDetails.txt'",
                "Please provide the share name of the printer in the file ''PrinterDetails.txt'"}));
    }
    {
        // A service process writes DosPrintFile and sends nothing; destruction resets the starting page.
        FormatPrinter f;
        f.Write("SORVO5RM.INI", "[sorvo5rm]\r\nstartingpageno=3\r\nport=lpt1\r\n");
        f.dbm.gf->IsService = true;
        f.p->DosPrintFile = f.dir / "service.txt";
        f.Feed({"service line"}, false);
        f.p->StartPrint();
        EXPECT_EQ(Lines(f.Read("service.txt")), (std::vector<std::string>{"service line", "\x0C"}));
        EXPECT_FALSE(f.Has("DPFile1.txt"));
        f.p.reset();
        platform::TIniFile ini(f.dir / "SORVO5RM.INI");
        EXPECT_EQ(ini.ReadString("sorvo5rm", "startingpageno"), "0");
        EXPECT_EQ(ini.ReadString("sorvo5rm", "port"), "lpt1");
    }
    EXPECT_EQ(cups.Jobs().size(), 3u);
}
