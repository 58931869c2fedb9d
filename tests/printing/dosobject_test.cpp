// The text print composer without a server: template reading, field substitution, fixed and flowing
// pages with running totals, compared with golden byte files.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/uDosObject.h"
#include "tests/transactions/StoreTestSupport.h"

namespace {

// The path starts at the source folder compiled in as QO_SOURCE_DIR, so the fixtures are found
// from any working directory.
std::string DosFixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/dos/" + name;
}

// When QO_WRITE_GOLDEN is set in the environment, whatever its value, the bytes are stored as the
// new golden file and nothing is compared. A run in that mode cannot fail here, so the stored
// files have to be read through before they are kept.
void ExpectGoldenBytes(const std::string& bytes, const std::string& name) {
    if (std::getenv("QO_WRITE_GOLDEN")) {
        platform::WriteFileBytes(DosFixture(name), bytes);
        return;
    }
    EXPECT_EQ(bytes, platform::ReadFileBytes(DosFixture(name))) << "golden " << name;
}

// Splits the bytes with the composer's own AddNewLines, then drops empty lines from the end only,
// so that the file's closing line break adds no template line. Empty lines inside the template
// stay, since they take up room on the page.
std::vector<std::string> TemplateLines(const std::string& bytes) {
    std::vector<std::string> lines;
    TDosObject::AddNewLines(bytes, lines);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The store's test form with an invoice of `rows` grid rows (price 1.50, 2, 3, 1.50, ...).
struct Invoice {
    // Members are built in the order of their declaration: def needs the provider of s, and sd
    // needs the address of def. Keep s, def, sd in that order. The composer holds a pointer to sd
    // and its Notify captures this, so an Invoice must stay where it was built and not be copied
    // or moved.
    explicit Invoice(int rows, const std::string& customer = "Acme")
        : def(*s.provider, "sinv", "", "", platform::TXMLDocument::FromXML(storetest::Form())),
          sd(&def, "sinv") {
        sd.SubmitValue("docno", 1, "INV/7", "", 0, 0, 501);
        sd.SubmitValue("customer", 1, customer, "", 0, 0, 501);
        sd.SubmitValue("docdate", 1, "19/12/2026", "", 0, 0, 501);
        static const char* const prices[] = {"1.5", "2", "3"};
        // The three values of row r share the last argument 600 + r, so each row has a number of
        // its own, apart from the 501 of the header values. Prices repeat every three rows: row 4
        // has index 3 % 3 = 0 and costs 1.5 again, as does row 25 with index 24 % 3 = 0.
        for (int r = 1; r <= rows; ++r) {
            sd.SubmitValue("item", r, "item" + std::to_string(r), "", 0, 0, 600 + r);
            sd.SubmitValue("qty", r, std::to_string(r), "", 0, 0, 600 + r);
            sd.SubmitValue("price", r, prices[(r - 1) % 3], "", 0, 0, 600 + r);
        }
        dos.StoreData = &sd;
        dos.StartPath = s.gf().StartPath;
        // PrepareDoc puts dpfile.txt into this folder, so the folder is created before a test
        // composes anything.
        platform::ForceDirectories(platform::NativePath(dos.StartPath));
        dos.Notify = [this](const std::string& m) { messages.push_back(m); };
    }
    storetest::Session s;
    TStructDef def;
    TStoreData sd;
    TDosObject dos;
    std::vector<std::string> messages;
};

TEST(DosComposer, FixedPagesOfTenSlotsFor25RowsWithTotals) {
    // Each pass builds its own Invoice, so no pages or totals carry over. AutoSize has a golden
    // file of its own, while the page count is the same for both: 25 rows in slots of ten fill 10
    // + 10 + 5, which is three pages.
    for (const bool autoSize : {false, true}) {
        Invoice inv(25);
        inv.dos.FormatLines = TemplateLines(platform::ReadFileBytes(DosFixture("invoice.txt")));
        inv.dos.AutoSize = autoSize;
        inv.dos.PrepareDoc();
        const std::string out =
            platform::ReadFileBytes(platform::NativePath(inv.dos.StartPath + "dpfile.txt"));
        ExpectGoldenBytes(out, autoSize ? "invoice_fixed_autosize.txt" : "invoice_fixed.txt");
        EXPECT_EQ(inv.dos.totalpages, 3);
        // The form feed stands on a line of its own right behind the page number. Three of them
        // for three pages means that the last page is ended like the others.
        EXPECT_NE(out.find("Page No 1/3\r\n\f\r\n"), std::string::npos);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 3);
        EXPECT_TRUE(inv.messages.empty());
    }
}

TEST(DosComposer, FlowingPagesCountThePagesAndCarryTheTotal) {
    Invoice inv(25);
    inv.dos.FormatLines = TemplateLines(platform::ReadFileBytes(DosFixture("invoice.txt")));
    inv.dos.AutoGrow = true;
    // The page length is given as text, not as a number.
    inv.dos.LinesPerPage = "20";
    inv.dos.PrepareDoc();
    const std::string out = inv.dos.Text();
    ExpectGoldenBytes(out, "invoice_flowing.txt");
    // The number of pages is known only when the last row has been placed, so the count is filled
    // in afterwards. A placeholder left in the text would show that a page was passed over.
    EXPECT_EQ(out.find("&totalpages"), std::string::npos);
    EXPECT_NE(out.find("Page No 1/" + std::to_string(inv.dos.totalpages)), std::string::npos);
    EXPECT_GT(inv.dos.totalpages, 1);
    // 25 rows of 1.5, 2, 3: 8 × 6.5 + 1.5.
    EXPECT_NE(out.find("Total amount        53.5"), std::string::npos) << out;
}

TEST(DosComposer, ValuesAreWrittenInTheSystemCodePage) {
    // The value goes in as UTF-8 and comes out with one byte a character: C3 A9 becomes E9 and E2
    // 82 AC becomes 80. Padding has to follow the conversion: {customer} is 10 wide, the converted
    // text has 6 characters and gets 4 blanks. Counted as its 9 UTF-8 bytes it would get only one,
    // and the closing bracket would move.
    Invoice inv(0, "Caf\xC3\xA9 \xE2\x82\xAC");
    inv.dos.FormatLines = {"<ph>", "[{customer}]", "</ph>"};
    inv.dos.PrepareDoc();
    EXPECT_EQ(inv.dos.PrintString[0], "[Caf\xE9 \x80    ]");
    // A template's own bytes (box drawing of a DOS code page) pass unchanged.
    Invoice raw(0);
    // These three bytes are not valid UTF-8, so only the substituted value may be converted, never
    // the whole line. The 7 wide token pads the five characters of INV/7 with two blanks.
    raw.dos.FormatLines = {"<ph>", "\xC9\xCD\xBB {docno}", "</ph>"};
    raw.dos.PrepareDoc();
    EXPECT_EQ(raw.dos.PrintString[0], "\xC9\xCD\xBB INV/7  ");
}

TEST(DosComposer, TokensAlignWrapAndMergeTheirLowerLines) {
    Invoice inv(1);
    TDosObject& d = inv.dos;
    inv.sd.SubmitValue("amount", 1, "5", "", 0, 0, 501);
    inv.sd.SubmitValue("docno", 1, "AB", "", 0, 0, 501);
    // A token's width counts its braces; blanks inside it keep their width.
    EXPECT_EQ(d.ReplaceLine("{docno}|", ""), "AB     |");
    // The two blanks inside the braces make this token 9 wide instead of 7, so AB is followed by
    // seven blanks instead of five.
    EXPECT_EQ(d.ReplaceLine("{ docno }|", ""), "AB       |");
    // A numeric field is set to the right: the token is 8 wide, which puts seven blanks before the
    // 5.
    EXPECT_EQ(d.ReplaceLine("{amount}|", ""), "       5|");
    // A brace that is never closed is plain text and comes back unchanged.
    EXPECT_EQ(d.ReplaceLine("open {docno", ""), "open {docno");
    // Three six-letter words in width 10: one word a line, the lower lines in the token's column.
    inv.sd.SubmitValue("docno", 1, "abcdef ghijkl mnopqr", "", 0, 0, 501);
    // The token is 10 wide, and two words with their blank would need 13. The text before the
    // token becomes blanks on the lower lines, and the text behind it is printed on the first line
    // only.
    EXPECT_EQ(d.ReplaceLine("> {docno   } <", ""), "> abcdef     <\r\n  ghijkl    \r\n  mnopqr    ");
    // Two multi-line values on one line share the lower lines.
    inv.sd.SubmitValue("customer", 1, "one two three", "", 0, 0, 501);
    // The customer value breaks after "one two", as the third word would bring it to 13
    // characters. Its second line starts in column 11, behind the 10 of the first token and a
    // blank in place of the bar. The third line holds only the first value and ends with that
    // token's width.
    EXPECT_EQ(d.ReplaceLine("{docno   }|{customer}.", ""),
              "abcdef    |one two   .\r\nghijkl     three     \r\nmnopqr    ");
}

TEST(DosComposer, ErrorsNotifyAndCompositionGoesOn) {
    Invoice inv(2);
    TDosObject& d = inv.dos;
    std::vector<std::string> logged;
    d.dbm = inv.s.dbm.get();
    d.Log = [&](const std::string& s) { logged.push_back(s); };
    // Two sources answer to sql1 and sql2, so sql3 has none.
    d.pCDSList.resize(2);
    d.FormatLines = {"<ph>",    "[{nosuch}] [{sql3.amount}]", "</ph>", "<table source=dc2>", "{item}",
                     "</table>"};
    d.PrepareDoc();
    // Tokens that could not be filled keep their width as blanks, 8 and 13 here, so the rest of
    // the line stays in its columns.
    EXPECT_EQ(d.PrintString[0], "[        ] [             ]");
    EXPECT_EQ(inv.messages, (std::vector<std::string>{"Fieldname 'nosuch' is not found.", "'sql3' not found.",
                                                      "Table must have name"}));
    ASSERT_EQ(logged.size(), 1u);
    // Only the start of the entry is compared: rfind with position 0 matches nowhere but at the
    // beginning.
    EXPECT_EQ(logged[0].rfind("LOG\\uDosObject\\ReplaceValue - ", 0), 0u) << logged[0];
    // A column missing from a data source ends the composition; no file is written.
    Invoice miss(1);
    // The source exists and has the column amount, so only the second token fails. This case
    // throws, unlike the unknown field and the unknown source above, which leave a message and
    // blanks.
    miss.dos.pCDSList.push_back(TDosDataSource{{"amount"}, {"n"}, {{"12.5"}}});
    miss.dos.FormatLines = {"<ph>", "{sql1.amount} {sql1.nosuch}", "</ph>"};
    EXPECT_ANY_THROW(miss.dos.PrepareDoc());
    EXPECT_FALSE(platform::FileExists(platform::NativePath(miss.dos.StartPath + "dpfile.txt")));
}

TEST(DosComposer, DataSourceRowsCommandsAndControlCodes) {
    Invoice inv(0);
    TDosObject& d = inv.dos;
    // The column is called Amount and the template asks for amount: names are matched without
    // regard to case. Outside a table the prefixed token takes the first row, 12.5, set to the
    // right in 13 characters.
    d.pCDSList.push_back(TDosDataSource{{"Amount", "name"}, {"n", "c"}, {{"12.5", "a"}, {"3", "b"}}});
    d.FormatLines = {"<ph>",           "{sql1.amount}", "</ph>", "<table name=t source=sql1>",
                     "{name}{amount}", "</table>"};
    d.PrepareDoc();
    EXPECT_EQ(d.PrintString[0], "         12.5");
    // Inside the table the names need no prefix and each row gives a line. The tokens are 6 and 8
    // wide, so "a" has five blanks behind it and 12.5 four before it.
    EXPECT_EQ(d.pTableList[0].value, (std::vector<std::string>{"a         12.5", "b            3"}));
    // A number behind # becomes the byte of that decimal value, 27 giving 1B and 15 giving 0F;
    // other characters stay and the blanks go. The expected literal is split because E is a hex
    // digit and would otherwise be read as part of the \x1B escape.
    EXPECT_EQ(TDosObject::ProcessCommand(" #27 E  #15 "),
              "\x1B"
              "E\x0F");
    // Codes that consist of an escape and a letter go as a pair, the single control bytes alone.
    // Taking out only the escape would leave G, E and H in the text.
    EXPECT_EQ(TDosObject::RemoveSplCharInPreview("a\x0E"
                                                 "b\x1BG\x1B"
                                                 "Ec\x0F"
                                                 "d\x1BH\x14\x12"
                                                 "e"),
              "abcde");
    // Name before or after source give the same table.
    TDosObject a, b;
    // Blanks around the equals signs and capital letters make no difference, as name and source
    // are kept in lower case. The tag needs no closing tag to be listed in pTableList.
    a.FormatLines = {"<table name = Items source = DC2 >"};
    b.FormatLines = {"<table source=dc2 name=items>"};
    a.StartPath = b.StartPath = d.StartPath;
    a.PrepareDoc();
    b.PrepareDoc();
    EXPECT_EQ(a.pTableList[0].name + "|" + a.pTableList[0].source, "items|dc2");
    EXPECT_EQ(b.pTableList[0].name + "|" + b.pTableList[0].source, "items|dc2");
}

TEST(DosComposer, ReportHeaderBeforePageHeaderStartsTheOutput) {
    Invoice inv(0);
    // Tags are recognised in either case and with blanks around them.
    inv.dos.FormatLines = {"<RH>", "report", "</rh>", "  <ph>  ", "page", "</ph>"};
    inv.dos.PrepareDoc();
    EXPECT_EQ(inv.dos.PrintString[0], "report");
    EXPECT_EQ(inv.dos.PrintString[1], "page");
    // The page number is the third line from the end, with two more lines behind it.
    EXPECT_EQ(inv.dos.PrintString[inv.dos.PrintString.size() - 3], "Page No 1/1");
}

}  // namespace

namespace {

// A start folder with the two command files (line 1 "cd %1", line 2 the print command, a third line).
struct PrintFolder {
    // Uses the start folder that the Invoice constructor has created. The composer d is separate
    // from inv.dos and has no store, since these tests set PrintString themselves instead of
    // composing. The member inv is declared first, so the folder is known when this body runs.
    PrintFolder() {
        d.StartPath = inv.dos.StartPath;
        Write("Handle.bat", "@echo off\r\nTYPE dpfile7.txt > LPT1\r\nexit\r\n");
        Write("HandleNetworkPrint.bat", "@echo off\r\nprint old\r\nexit\r\n");
        d.Notify = [this](const std::string& m) { messages.push_back(m); };
    }
    void Write(const std::string& name, const std::string& bytes) {
        platform::WriteFileBytes(platform::NativePath(d.StartPath + name), bytes);
    }
    std::string Read(const std::string& name) {
        return platform::ReadFileBytes(platform::NativePath(d.StartPath + name));
    }
    Invoice inv{0};
    TDosObject d;
    std::vector<std::string> messages;
};

TEST(DosPrintOutput, HandleFileLineTwoNamesTheNewPrintFile) {
    PrintFolder f;
    EXPECT_EQ(f.d.ModifyHandleFile(42), "Handle.bat");
    // Only line two is replaced. The port behind the > of the old line is taken over in lower
    // case, and the lines around it stay as they were.
    EXPECT_EQ(f.Read("Handle.bat"), "@echo off\r\ntype DPfile42.txt > lpt1\r\nexit\r\n");
    f.Write("Handle.bat", "@echo off\r\ncopy x prn\r\n");
    EXPECT_EQ(f.d.ModifyHandleFile(3), "Handle.bat");
    // The old line two had no >, and the new one sends the file to prn.
    EXPECT_EQ(f.Read("Handle.bat"), "@echo off\r\ntype DPfile3.txt >prn\r\n");
    // One line of printer details: still the local printer.
    f.Write("PrinterDetails.txt", "host1\r\n");
    EXPECT_EQ(f.d.ModifyHandleFile(5), "Handle.bat");
    f.Write("PrinterDetails.txt", "print-host\r\nqueue_1\r\n");
    EXPECT_EQ(f.d.ModifyHandleFile(6), "HandleNetworkPrint.bat");
    EXPECT_EQ(f.Read("HandleNetworkPrint.bat"),
              "@echo off\r\nprint /d:\\\\print-host\\queue_1 " + f.d.StartPath + "DPfile6.txt\r\nexit\r\n");
    // Handle.bat is brought up to job 6 as well, although the network file is the one returned for
    // this job.
    EXPECT_EQ(f.Read("Handle.bat"), "@echo off\r\ntype DPfile6.txt >prn\r\n");
    EXPECT_TRUE(f.messages.empty());
}

TEST(DosPrintOutput, PrinterDetailsThatNameNoPrinterGiveTheirMessageAndNoJob) {
    const std::string host =
        "Please provide the computer name or the IP address where the printer is located in the file "
        "'PrinterDetails.txt'";
    const std::string share =
        "Please provide the share name of the printer in the file ''PrinterDetails.txt'";
    // In order: a blank host, a blank share, a host with a slash and a share with a blank inside.
    // A name that cannot be used gets the same message as a missing one.
    const std::pair<std::string, std::string> cases[] = {{" \r\nqueue\r\n", host},
                                                         {"host\r\n  \r\n", share},
                                                         {"a/b\r\nqueue\r\n", host},
                                                         {"h\r\nq x\r\n", share}};
    for (const auto& [details, message] : cases) {
        // Every case needs a new folder, because the check below compares the network command file
        // with its first contents.
        PrintFolder f;
        f.Write("PrinterDetails.txt", details);
        // Fixes the number that names the print file, so that the test can find it.
        f.d.PrintFileNumber = [] { return 11; };
        f.d.PrintString = {"text"};
        f.d.Print();
        EXPECT_EQ(f.messages, std::vector<std::string>{message}) << details;
        EXPECT_EQ(f.Read("HandleNetworkPrint.bat"), "@echo off\r\nprint old\r\nexit\r\n");
        // The print file is written before the printer details are judged, so it is there even
        // though no job follows.
        EXPECT_EQ(f.Read("DPfile11.txt"), "text\r\n");
        EXPECT_TRUE(f.d.SentJob.empty());
    }
}

TEST(DosPrintOutput, MissingOrShortCommandFilesEndThePrint) {
    PrintFolder f;
    f.d.PrintString = {"x"};
    // The print command belongs in line two, so a file of one line cannot take it and the print
    // ends with an exception.
    f.Write("Handle.bat", "one line\r\n");
    EXPECT_THROW(f.d.Print(), platform::Exception);
    platform::DeleteFile(platform::NativePath(f.d.StartPath + "Handle.bat"));
    EXPECT_ANY_THROW(f.d.Print());
    // A service session writes the print file and the command file but sends nothing.
    PrintFolder s;
    s.d.IsService = true;
    s.d.PrintFileNumber = [] { return 120; };
    s.d.PrintString = {"svc"};
    s.d.Print();
    // The number 120 appears in the file name as 21, which is 120 - 99.
    EXPECT_EQ(s.Read("DPfile21.txt"), "svc\r\n");
    EXPECT_TRUE(s.d.SentJob.empty());
}

TEST(PrintFieldStore, NumbersAreFormattedForPrint) {
    storetest::Session s;
    TGeneralFunctions& g = s.gf();
    g.CurrencySeparator = ",";
    g.Millions = true;
    Tprintdocument doc;
    doc.qopro = s.provider.get();
    doc.AddToList(1, "Amount", "n", 10, 2, "1234.5", 1, false);
    // The number is brought to two decimals, grouped with the comma and set to the right:
    // "1,234.50" has 8 characters, so two blanks fill the width of 10.
    EXPECT_EQ(doc.Fieldlist[0]->value, "  1,234.50");
    // The same name in other capitals and for the same row replaces the value instead of adding an
    // entry. A text that already has separators is accepted, and the entry keeps the singular flag
    // of its first call.
    doc.AddToList(1, "AMOUNT", "n", 10, 2, "1,234.5", 1, true);
    ASSERT_EQ(doc.Fieldlist.size(), 1u);
    EXPECT_EQ(doc.Fieldlist[0]->value, "  1,234.50");
    EXPECT_FALSE(doc.Fieldlist[0]->singular);
    doc.AddToList(1, "amount", "n", 10, 2, "7", 2, true);
    // The same name for row 2 is an entry of its own, found at index 1.
    EXPECT_EQ(doc.IndexOfField("Amount", 2), 1);
    doc.AddToList(1, "zero", "n", 6, 0, "0", 1, false);
    // A zero prints as blanks over the full width, while the empty value below stays empty and
    // gets no padding.
    EXPECT_EQ(doc.Fieldlist.back()->value, "      ");
    doc.AddToList(1, "empty", "n", 6, 0, "", 1, false);
    EXPECT_EQ(doc.Fieldlist.back()->value, "");
    doc.AddToList(1, "name", "c", 6, 0, "1234.5", 1, false);
    // A field of type c is not treated as a number, even if it looks like one.
    EXPECT_EQ(doc.Fieldlist.back()->value, "1234.5");
    EXPECT_ANY_THROW(doc.AddToList(1, "bad", "n", 6, 0, "abc", 1, false));
    doc.ClearFieldList();
    EXPECT_TRUE(doc.Fieldlist.empty());
}

}  // namespace

namespace {

TEST(DosComposer, OddTablesEndTheirComposition) {
    // A table name holding a total token: each total is declared once and reading ends.
    Invoice a(3);
    // The token {#qty} stands both in the table's name and in its footer, yet gives a single
    // total, listed as qty without the sign.
    a.dos.FormatLines = {
        "<table name=it{#qty}ems source=dc2>", "<tf>", "T {#qty}", "</tf>", "{item} {qty}", "</table>"};
    a.dos.PrepareDoc();
    ASSERT_EQ(a.dos.pTableList[0].ppList.size(), 1u);
    EXPECT_EQ(a.dos.pTableList[0].ppList[0].fieldname, "qty");
    // A table without body or merge lines whose key stands in another line: that line is an empty slot.
    Invoice b(0);
    // The key is the table's name followed by its source, a and xyz, and "axyz" happens to be part
    // of the header text. The whole header line is therefore taken as the table's slot and comes
    // out empty.
    b.dos.FormatLines = {"<ph>", "header axyz", "</ph>", "<table name=a source=xyz>", "</table>"};
    b.dos.PrepareDoc();
    EXPECT_EQ(b.dos.PrintString[0], "");
}

}  // namespace
