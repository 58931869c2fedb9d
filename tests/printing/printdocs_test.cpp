// The print dispatcher's text rules without a server: page settings, references in form and file names,
// output folders and file names, printer settings, and the entries' argument checks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "printing/uPrintDocs.h"
#include "printing/uTPrinterSettings.h"
#include "tests/printing/EngineTestSupport.h"
#include "tests/support/ScopedSetting.h"
#include "tests/transactions/StoreTestSupport.h"

namespace {

using printdocs::TReferenceValue;

// Checks the print dispatcher from its smallest rules up to the engine. ParsePageSettings runs
// first on a bare settings object, then the free functions of printdocs get plain strings and a
// lookup callback in place of stored data. The last two tests build a Dispatcher, an engine on a
// storetest session, and read what it leaves in printer settings, trace, log and failure messages.
// Most rules stand as rows of a table with input and expected text, so a new rule is usually a new
// row. Folder rules are compared as strings and mix "/" with "\\" on purpose of the rows' inputs.
TEST(PrintPageSettings, EntriesFollowTheFiveRules) {
    struct Case {
        const char* props;
        // Picks what a row compares. A getter may join several members with "|", so one string
        // comparison covers them all and shows which one differs.
        std::function<std::string(const TPrintPageSettings&)> field;
        const char* expected;
    };
    // Turns the three switches into one fixed-width text, so a row also fails when a switch it
    // does not name gets set: "S--" demands that AutoGrow and ShowPrintDialog stay false.
    auto flags = [](const TPrintPageSettings& p) {
        return std::string(p.AutoSize ? "S" : "-") + (p.AutoGrow ? "G" : "-") +
               (p.ShowPrintDialog ? "D" : "-");
    };
    const Case cases[] = {
        {"autosize=true,autogrow=TRUE,showprintdialog=true,", flags, "SGD"},
        {"autosize=true,autogrow=true", flags, "S--"},  // no comma after the last entry: ignored
        {" AutoSize =true,", flags, "S--"},             // key trimmed, any case
        {"autosize= true,", flags, "---"},              // the value keeps its blank: not "true"
        {"autosize=,autogrow=yes,", flags, "---"},
        {"autosize,autogrow=true,", flags, "-G-"},  // an entry without "=" matches no key
        {"printername=HP LaserJet ,", [](auto& p) { return p.PrinterName; }, "hp laserjet "},
        {"gridtables=1;2;3,", [](auto& p) { return p.GridTables; }, "1,2,3"},
        {"customPaperheight=29.7,", [](auto& p) { return p.CustomPaperHeight; }, "29.7"},
        {"CUSTOMPAPERHEIGHT=30,", [](auto& p) { return p.CustomPaperHeight; }, "30"},
        {"custompaperheight=31,", [](auto& p) { return p.CustomPaperHeight; }, "31"},
        {"noofcopies=2=3,", [](auto& p) { return p.NoOfCopy; }, "2=3"},  // the value is after the first "="
        {"papersize=A4,papersource=Tray1,paperorientation=Landscape,",
         [](auto& p) { return p.PaperSize + "|" + p.PaperSource + "|" + p.PaperOrientation; },
         "a4|tray1|landscape"},
        {"leftmargin=1,rightmargin=2,topmargin=3,bottommargin=4,linesperpage=60,pgcolumn=2,",
         [](auto& p) {
             // The four margins are joined without a separator; as each has its own digit, "1234"
             // still proves that none was swapped with another.
             return p.LeftMargin + p.RightMargin + p.TopMargin + p.BottomMargin + "|" + p.LinesPerPage + "|" +
                    p.PGColumn;
         },
         "1234|60|2"},
        {"pageheadtable=T1,defaultdecimals=2,custompaperwidth=21,unknown=x,",
         [](auto& p) { return p.PageHeadTable + "|" + p.DefaultDecimals + "|" + p.CustomPaperWidth; },
         "t1|2|21"},
    };
    for (const Case& c : cases) {
        // A fresh object for each row is needed, because parsing keeps the values of keys that the
        // new text does not name.
        TPrintPageSettings p;
        p.ParsePageSettings(c.props);
        EXPECT_EQ(c.field(p), c.expected) << c.props;
    }
}

TEST(PrintPageSettings, KeysAFormDoesNotListKeepTheEarlierFormsValues) {
    TPrintPageSettings p;
    p.ParsePageSettings("autosize=true,papersize=A4,printername=first,");
    // The second text names only papersize and autogrow: "a4" becomes "letter", while AutoSize and
    // "first" survive from the first call.
    p.ParsePageSettings("papersize=Letter,autogrow=true,");
    EXPECT_TRUE(p.AutoSize);
    EXPECT_TRUE(p.AutoGrow);
    EXPECT_EQ(p.PaperSize, "letter");
    EXPECT_EQ(p.PrinterName, "first");
}

TEST(PrintDocsReferences, NamesAndValuesAreResolved) {
    // The keys of 25 and 100 characters sit exactly at the lengths to which reference names are
    // cut. A reference of 28 characters, 25 times "f" and "xyz", therefore finds "short" only if
    // the last three are dropped.
    std::map<std::string, std::string> values = {
        {"docno", "INV7"},
        {"path", "C:\\evil\\..\\x.pdf"},
        {"up", ".."},
        {"forms", "RepA,..\\..\\RepB"},
        {std::string(25, 'f'), "short"},
        {std::string(100, 'g'), "long"},
    };
    std::vector<std::string> asked;
    // Stands in for the record's field lookup; an unknown name gives an empty string, not an
    // error.
    TReferenceValue value = [&](const std::string& n) {
        asked.push_back(n);
        auto it = values.find(n);
        return it == values.end() ? std::string() : it->second;
    };
    struct Case {
        const char* kind;  // "ref" (print forms), "form" or "file" (PDF and report prints), "iview" (file)
        std::string name, expected;
    };
    // The place of the first ":" decides how a file name is read. At the first character the whole
    // text is a reference; at the ninth, "INVOICE_" stays and only "docno" is looked up; at the
    // second it belongs to a drive, and nothing is looked up. In a comma list from a value each
    // name loses its folders on its own, so "RepA,..\\..\\RepB" gives "RepA,RepB".
    const Case cases[] = {
        {"ref", "invoice", "invoice"},
        {"ref", ":docno", "INV7"},
        {"ref", ":path", "x.pdf"},  // an output file name from a value is only a file name
        {"ref", ":up", ""},
        {"form", ":forms", "RepA,RepB"},  // form names from a value are names, never paths
        {"form", ":" + std::string(25, 'f') + "xyz", "short"},
        {"form", "RepA,RepB", "RepA,RepB"},
        {"file", ":" + std::string(100, 'g') + "tail", "long"},
        {"iview", ":" + std::string(25, 'f') + "tail", "short"},
        {"file", "INVOICE_:docno", "INVOICE_INV7"},  // first ":" at the ninth character
        {"file", "12345678:path", "12345678x.pdf"},
        {"file", "C:\\out\\a.pdf", "C:\\out\\a.pdf"},  // first ":" at the second character: unchanged
        {"file", "plain.pdf", "plain.pdf"},
    };
    for (const Case& c : cases) {
        // Copied to a string so that == compares the text; on the const char* it would compare
        // addresses. "file" and "iview" share the last branch and differ only in the flag, which
        // cuts the reference name at 100 or at 25 characters.
        const std::string k = c.kind;
        std::string got;
        if (k == "ref")
            got = printdocs::ResolveReference(c.name, value, true);
        else if (k == "form")
            got = printdocs::ResolveFormName(c.name, value);
        else
            got = printdocs::ResolveFileName(c.name, k == "iview", value);
        EXPECT_EQ(got, c.expected) << c.kind << " " << c.name;
    }
}

TEST(PrintDocsNames, RemoveFileExtCutsTheLastDotOfTheFileName) {
    // A dot counts only after the last "/" or "\\", so the dots in "my.dir" and "x.y" stay. The
    // text is handled as one name even when it is a list: "RepA,RepB.pdf" loses just the final
    // extension.
    const std::pair<const char*, const char*> cases[] = {
        {"rep.pdf", "rep"},
        {"C:\\my.dir\\rep.pdf", "C:\\my.dir\\rep"},
        {"C:\\my.dir\\rep", "C:\\my.dir\\rep"},
        {"a.b.c", "a.b"},
        {"RepA,RepB.pdf", "RepA,RepB"},
        {"dir/x.y/name", "dir/x.y/name"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(printdocs::RemoveFileExt(in), out) << in;
}

TEST(PrintDocsNames, OutputFoldersOfPdfAndReportPrints) {
    struct PdfCase {
        bool service;
        const char *start, *file, *expectedFile, *made;
    };
    // A bare name goes to the PDF folder under the start folder, with a separator added where the
    // start folder lacks one. A name with its own folder is kept and leaves MakeFolder empty,
    // except as a service, where the folder is dropped and the file lands in PDF as well. In the
    // last row the doubled separator stays in File, yet the folder is still recognised as the PDF
    // folder and reported for creation.
    const PdfCase pdfs[] = {
        {false, "/s/app\\", "inv", "/s/app\\PDF\\inv.pdf", "/s/app\\PDF"},
        {false, "/s/app", "inv.PDF", "/s/app\\PDF\\inv.PDF", "/s/app\\PDF"},
        {false, "/s/app\\", "/tmp/out/inv", "/tmp/out/inv.pdf", ""},
        {false, "/s/app\\", "/tmp/out/inv.pdf.bak", "/tmp/out/inv.pdf.bak", ""},  // ".pdf" anywhere
        {true, "/s/app\\", "/tmp/out/inv", "/s/app\\PDF\\inv.pdf", "/s/app\\PDF"},
        {false, "/s/app\\", "/s/app\\\\PDF\\inv.pdf", "/s/app\\\\PDF\\inv.pdf", "/s/app\\PDF"},
    };
    for (const PdfCase& c : pdfs) {
        const printdocs::TPdfTarget t = printdocs::PdfTarget(c.service, c.start, c.file);
        EXPECT_EQ(t.File, c.expectedFile) << c.file;
        EXPECT_EQ(t.MakeFolder, c.made) << c.file;
    }
    struct ReportCase {
        bool service, html;
        const char *start, *bk, *form, *file, *folder;
        bool make;
    };
    // Outside a service the file's own folder wins and is not to be made; a bare name goes to
    // Printdocs. As a service, HTML output also follows the file's folder, but with Make set.
    // Other service output ignores that folder: it goes to the start folder, or to its PDF
    // subfolder when the form name ends in ".pdf" in any case. The bk folder replaces an empty
    // start folder.
    const ReportCase reports[] = {
        {false, false, "/s/app\\", "", "Rep", "out.pdf", "/s/app\\Printdocs\\", true},
        {false, false, "/s/app", "", "Rep", "/tmp/o/out.pdf", "/tmp/o/", false},
        {true, true, "/s/app\\", "", "Rep", "out.html", "/s/app\\Printdocs\\", true},
        {true, true, "/s/app\\", "", "Rep", "/tmp/h/out.html", "/tmp/h/", true},
        {true, false, "/s/app", "", "Rep", "/tmp/o/out.doc", "/s/app\\", true},
        {true, false, "/s/app\\", "", "Rep.PDF", "out", "/s/app\\PDF\\", true},
        {true, false, "", "/bk", "Rep.pdf", "out", "/bk\\PDF\\", true},
        {true, false, "", "/bk\\", "Rep", "out", "/bk\\", true},
    };
    for (const ReportCase& c : reports) {
        const printdocs::TReportFolder f =
            printdocs::FastReportFolder(c.service, c.html, c.start, c.bk, c.form, c.file);
        EXPECT_EQ(f.Folder, c.folder) << c.form << " " << c.file;
        EXPECT_EQ(f.Make, c.make) << c.form << " " << c.file;
    }
}

// The session must be declared before the engine: members are built in this order and destroyed in
// reverse, and the engine is constructed from the session's provider.
struct Dispatcher {
    storetest::Session s;
    TPrintDocsEngine d{*s.provider};
    // Gives an empty string while no log exists, so a search in it simply finds nothing.
    std::string Log() const {
        const std::string f = s.dir / "error.log";
        return platform::FileExists(f) ? platform::ReadFileBytes(f) : std::string();
    }
};

TEST(PrintDocsEngine, LoadPrintSettingsCopiesAndConvertsTheSettings) {
    Dispatcher t;
    t.d.ParsePageSettings(
        "papersize=A4,papersource=Tray2,paperorientation=Portrait,noofcopies=3,custompaperwidth=21.5,"
        "customPaperheight=abc,leftmargin=1.5,rightmargin=,topmargin=2,bottommargin=0.5,");
    // A print server that cannot be reached has no printers: the settings stay, nothing is applied.
    testsupport::ScopedSetting server("QO_CUPS_SERVER", "127.0.0.1:1");
    TPrinterSettings ps;
    std::vector<std::string> messages;
    ps.Notify = [&](const std::string& m) { messages.push_back(m); };
    t.d.LoadPrintSettings(ps);
    EXPECT_EQ(ps.Size, "a4");
    EXPECT_EQ(ps.Source, "tray2");
    EXPECT_EQ(ps.Orientation, "portrait");
    EXPECT_EQ(ps.NoOfCopies, 3);
    EXPECT_DOUBLE_EQ(ps.CustomPaperWidth, 21.5);
    EXPECT_DOUBLE_EQ(ps.CustomPaperLength, 0);  // not a number: 0, logged
    EXPECT_FLOAT_EQ(ps.Left, 1.5f);
    EXPECT_FLOAT_EQ(ps.Right, 0);
    EXPECT_FLOAT_EQ(ps.Top, 2);
    EXPECT_FLOAT_EQ(ps.Bottom, 0.5f);
    // Compared right after the first load, because the loads below use the same ps and could add
    // to the list.
    EXPECT_EQ(messages, std::vector<std::string>{"There are no printers installed on your computer."});
    EXPECT_TRUE(ps.SystemPrinter.Options.empty());
    EXPECT_NE(t.Log().find("LOG\\uPrintDocs\\LoadPrintSettings - "), std::string::npos) << t.Log();

    // Copies: not a number gives 1; the dispatcher's noofcopies above 1 wins.
    t.d.ParsePageSettings("noofcopies=x,");
    t.d.LoadPrintSettings(ps);
    EXPECT_EQ(ps.NoOfCopies, 1);
    // This member is separate from the parsed page setting, which still holds "x" and alone would
    // give 1; the 4 can only come from here.
    t.d.noofcopies = 4;
    t.d.LoadPrintSettings(ps);
    EXPECT_EQ(ps.NoOfCopies, 4);
}

TEST(PrintDocsEngine, EntriesCheckTheirArgumentsFirst) {
    Dispatcher t;
    using enginetest::Fails;
    // Fails gives back the message of the failed call. The texts are matched exactly, so rewording
    // one in the engine breaks its check here.
    EXPECT_EQ(Fails([&] { t.d.PrintDocument(1, "", "f", true); }),
              "Form/File Name not defined for printing the document");
    EXPECT_EQ(Fails([&] { t.d.PrintDocument(1, "f", "", true); }),
              "Form/File Name not defined for printing the document");
    EXPECT_EQ(Fails([&] { t.d.PDFPrint(1, "", "f"); }), "Form/File Name not defined to create PDF file");
    EXPECT_EQ(Fails([&] { t.d.FastReportPrint(1, "f", ""); }),
              "Form/File Name not defined to create PDF file");
    // From here the record id is checked too. With both names given, id 0 stops at the id check,
    // while id 5 passes it and fails at the next one, the missing transaction; this fixes the
    // order of names, id, transaction.
    t.d.CallFromIview = true;
    EXPECT_EQ(Fails([&] { t.d.PrintDocument(0, "f", "g", true); }),
              "Recordid not defind for printing the document");
    EXPECT_EQ(Fails([&] { t.d.PDFPrint(0, "f", "g"); }), "Recordid not defind to create PDF file");
    EXPECT_EQ(Fails([&] { t.d.FastReportPrint(0, "f", "g"); }),
              "Recordid not defined to create print document.");
    EXPECT_EQ(Fails([&] { t.d.PDFPrint(5, "f", "g"); }), "Transaction is not attached.");
    EXPECT_EQ(Fails([&] { t.d.PrintDocument(5, "f", "g", false); }), "Transaction is not attached.");
    // An empty form name ends PrintDocForm at once: no trace, no error.
    t.s.trace.clear();
    t.d.PrintDocForm(true, "", "", "x");
    EXPECT_TRUE(t.s.trace.empty());
    EXPECT_EQ(t.d.LastPrintError, "");
    // Without a controller the record callback only traces.
    t.d.SetStoreData(12);
    // The trace was empty just before SetStoreData, so its last entry can only come from that
    // call.
    EXPECT_EQ(t.s.trace.back(), "Unable to load record to storedata for 12");
}

}  // namespace
