/*
 * Prepares a database, a record-store client, a parser and a run engine for each case, runs stored
 * templates through the engine and checks the files, trace lines and print jobs that result. RunDb
 * holds all of that state. A case puts a template in with Import, chooses the record with Load and
 * calls Run, which links the template to an output kind and starts the engine. The field values of
 * a run are those of the last Load, so a changed password or split setting needs another Load
 * first. Trace lines and print jobs add up within a case, so the expected counts depend on the
 * order of its runs.
 */
#pragma once
// The report run on a real server, written once and run on each kind: a stored template for one record
// into each output kind, read back with the tools a person would use (poppler, qpdf, LibreOffice,
// xlsx2csv, headless Chromium); the naming of the produced files; multi-record documents; saved prepared
// reports; the before-print binding of pictures and HTML image tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Printers.h"
#include "platform/Strings.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/printing/EngineTestSupport.h"
#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"

namespace runservertest {

using pdftest::Capture;
using pdftest::Quoted;

// The record store's test form with the fields a report run reads.
inline std::string RunForm() {
    // The same form text goes to MakeTables and to the client, so the tables and the form agree on
    // these extra fields. Load fills pdf_password and qop_XLsplittosheet; the two Image fields,
    // logo and frximage_pic, serve the picture case.
    std::string x = storetest::Form();
    const std::string extra =
        "<pdf_password cat=\"field\" dcno=\"1\"><a1>pdf_password</a1><a2>Pdf password</a2><a3>Character</a3>"
        "<a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></pdf_password>"
        "<logo cat=\"field\" dcno=\"1\"><a1>logo</a1><a2>Logo</a2><a3>Image</a3><a4>20</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>False</a12></logo>"
        "<frximage_pic cat=\"field\" dcno=\"1\"><a1>frximage_pic</a1><a2>Pic</a2><a3>Image</a3><a4>20</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></frximage_pic>"
        "<qop_XLsplittosheet cat=\"field\" "
        "dcno=\"1\"><a1>qop_XLsplittosheet</a1><a2>Split</a2><a3>Character</a3>"
        "<a4>1</a4><a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></qop_XLsplittosheet>";
    // The new fields go in front of the first "<dc2 " element and so stay with the dcno 1 fields.
    // If the base form lost that element, find would answer npos and insert would throw
    // std::out_of_range.
    x.insert(x.find("<dc2 "), extra);
    return x;
}

// One case's world: its own database, client, parser and engine, with three customers (ids 7 to 9)
// of 25 lines each, the templates RunInvoice and Mini, and record 7 loaded. The engine is given
// plain pointers to the parser and the client's store, so these must live as long as runs are
// made.
struct RunDb {
    // Members are initialised in the order of their declaration, not of this list: the database
    // first, then the tables, then the client that works on them.
    RunDb(const testsupport::ServerSettings& s, const std::string& kind_)
        : kind(kind_), db(s, kind), tables(Tables(db, kind, s.password)), c(db, kind, s.password, RunForm()) {
        TGeneralFunctions& g = c.gf();
        g.IsService = false;
        start = g.StartPath;
        // Folders are written with a trailing backslash because names are simply appended to them;
        // Run and Native turn the result into a path the external tools can open.
        out = start + "out\\";
        platform::ForceDirectories(start);
        g.DoDebug->Qop_logfname = start + "error.log";
        parser = std::make_unique<TSorvoEVAL>(c.provider.get());
        engine = std::make_unique<TQofastRunEngine>(*c.provider);
        e().storedata = c.sd.get();
        e().parser = parser.get();
        e().Structname = "sinv";
        // A fixed number makes the text file's name predictable: a dos run writes DPfile7.txt,
        // which the cases then read by that name.
        e().DosFileNumber = [] { return 7; };
        // The column type for binary data differs by server: bytea for the kind "postgre",
        // longblob for the other.
        const std::string blob = kind == "postgre" ? "bytea" : "longblob";
        Exec("create table qo_run_cust (recordid numeric(16,0), custname varchar(40), photo " + blob + ")");
        Exec(
            "create table qo_run_line (custid numeric(16,0), lineno numeric(5,0), item varchar(40), amount "
            "numeric(12,2))");
        const char* names[] = {"Acme", "Bolt", "Cole"};
        // Ids start at 7, so names[id - 7] gives Acme for 7, Bolt for 8 and Cole for 9. More
        // customers need more names, or the index runs past the array.
        for (int id = 7; id <= 9; ++id) {
            // The photo is bound as a parameter, since its bytes cannot stand in the SQL text. Its
            // size of 40 by 30 pixels is what later checks recognise it by.
            db.admin().Execute("insert into qo_run_cust (recordid, custname, photo) values (" +
                                   std::to_string(id) + ", '" + names[id - 7] + "', :p)",
                               {db::Param::Blob("p", pdftest::SolidJpeg(40, 30, 220, 20, 20))});
            for (int k = 1; k <= 25; ++k)
                Exec("insert into qo_run_line values (" + std::to_string(id) + ", " + std::to_string(k) +
                     ", 'item " + std::to_string(k) + "', " + std::to_string(k * 3 / 2) + "." +
                     (k % 2 ? "50" : "00") + ")");
        }
        Import("RunInvoice", platform::ReadFileBytes(enginetest::Fixture("run_invoice.fr3")));
        Import("Mini",
               "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"30\" "
               "RowCount=\"1\"><TfrxMemoView Name=\"m\" Width=\"300\" Height=\"20\" Text=\"Mini "
               "report\"/></TfrxMasterData></TfrxReportPage></TfrxReport>");
        // Comes last so that every case starts with a current record; a case that needs other
        // field values calls Load again.
        Load(7);
    }
    // Answers a value only so that it can initialise a member, which places the making of the
    // tables between the database and the client.
    static bool Tables(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
        storeservertest::MakeTables(db, kind, password, RunForm());
        return true;
    }
    TQofastRunEngine& e() { return *engine; }
    TGeneralFunctions& g() { return c.gf(); }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    // Adds the template's row first, as WriteFastReport is pointed at it by caption, then passes
    // the bytes through in.fr3, which the next import overwrites. The caption is put into the
    // insert unescaped, so it must hold no quote.
    void Import(const std::string& caption, const std::string& bytes) {
        Exec("insert into zantroreports (caption) values ('" + caption + "')");
        platform::WriteFileBytes(start + "in.fr3", bytes);
        e().WriteFastReport("caption = " + platform::QuotedStr(caption), start + "in.fr3",
                            start + caption + ".WTDB");
    }
    // Removes the caption's earlier link before adding the new one, so a template has one output
    // kind at a time and the same caption can be run as pdf, then docx, and so on.
    void Link(const std::string& caption, const std::string& output) {
        Exec("delete from qofastlink where caption = '" + caption + "'");
        Exec("insert into qofastlink (transid, caption, output, efont) values ('sinv', '" + caption + "', '" +
             output + "', 'f')");
    }
    // The record with that id in the store (as SetRecid loads it).
    void Load(double id) {
        // Clears the earlier values first, so that nothing of the previous record or setting
        // remains. The password and split members are copied in here; changing them afterwards has
        // no effect until the next Load.
        c.sd->ClearFieldList();
        c.sd->SubmitValue("docno", 1, "D" + platform::FloatToStr(id), "", 0, 0, 0);
        c.sd->SubmitValue("pdf_password", 1, password, "", 0, 0, 0);
        c.sd->SubmitValue("qop_XLsplittosheet", 1, split, "", 0, 0, 0);
        c.sd->LastSavedRecordId = id;
    }
    // Runs `caption` as `output` into `outfile`; answers the produced file's path.
    std::string Run(const std::string& caption, const std::string& output, const std::string& outfile = "") {
        // Sets the link, name and folder anew for each run, because a run can change fastpath and
        // outfile: a service session's PDF moves to a pdf subfolder, and "x" becomes "x.pdf".
        Link(caption, output);
        e().Reportname = caption;
        e().fastpath = out;
        e().outfile = outfile;
        e().isScheduled = true;
        e().PrintQoreport();
        // Built from the engine's members after the run, not from the arguments, so it follows any
        // renaming. After a dos run outfile is empty and this is just the folder; a saved prepared
        // report lies in FrPrintPath instead.
        return platform::NativePath(e().fastpath + e().outfile);
    }
    std::string Fails(const std::function<void()>& f) { return enginetest::Fails(f); }
    // Counts trace entries that contain the text, since the client was made and not since the last
    // run. An entry counts once even if the text occurs in it twice.
    int Traced(const std::string& text) const {
        return static_cast<int>(std::count_if(c.trace.begin(), c.trace.end(), [&](const std::string& t) {
            return platform::ContainsStr(t, text);
        }));
    }
    std::string Native(const std::string& p) const { return platform::NativePath(p); }

    // start and out are set in the constructor's body. password and split stay empty until a case
    // sets them, and reach the record through Load.
    std::string kind, start, out, password, split;
    dbmtest::TestDb db;
    // Its place between db and c is what matters, not its value: moved below c, the client would
    // be made before its tables.
    bool tables;
    storeservertest::Client c;
    // Declared before the engine and after the client, so destruction runs engine, parser, client,
    // and none of them outlives what it points to.
    std::unique_ptr<TSorvoEVAL> parser;
    std::unique_ptr<TQofastRunEngine> engine;
};

// Lines of the produced invoice that every readable output shows.
inline const std::vector<std::string>& InvoiceTexts() {
    static const std::vector<std::string> texts = {"Invoice header", "Customer Acme", "item 1",
                                                   "item 25",        "37.50",         "Total 487.50"};
    return texts;
}

// Uses EXPECT, so one run reports all the missing texts; what names the output kind, and the whole
// text is printed with each failure.
inline void ExpectTexts(const std::string& text, const std::string& what) {
    for (const std::string& t : InvoiceTexts())
        EXPECT_TRUE(platform::ContainsStr(text, t)) << what << ": " << t << "\n" << text;
}

inline void PdfOfOneRecord(const testsupport::ServerSettings& s, const std::string& kind) {
    // The counts of trace lines below are taken before the second run in this case, which would
    // add its own entries.
    RunDb t(s, kind);
    const std::string pdf = t.Run("RunInvoice", "pdf");
    EXPECT_EQ(t.e().outfile, "RunInvoice.pdf");
    const std::string text = pdftest::PdfText(pdf);
    ExpectTexts(text, "pdftotext");
    // Only 25 lines belong to the record; a further item would mean that rows beyond its own were
    // printed.
    EXPECT_FALSE(platform::ContainsStr(text, "item 26"));
    const std::string info = pdftest::PdfInfo(pdf);
    EXPECT_EQ(pdftest::InfoField(info, "Pages"), "2");
    // A4 is about 595.28 by 841.89 points. Comparing only the leading digits leaves room for the
    // way pdfinfo rounds the values.
    EXPECT_TRUE(platform::StartsStr("595.2", pdftest::InfoField(info, "Page size"))) << info;
    EXPECT_TRUE(platform::ContainsStr(pdftest::InfoField(info, "Page size"), "841.8")) << info;
    const std::string images = Capture("pdfimages -list " + Quoted(pdf));
    EXPECT_TRUE(platform::ContainsStr(images, "   40    30 ")) << images;
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3) << images;  // two heading lines, one image
    // Page 1 at 72 dpi: the header band's blue fill above the first rows.
    const std::string png = t.Native(t.start + "page");
    // At 72 dpi one pixel is one point, so the pixel positions below are page positions. With
    // -singlefile the tool adds ".png" to the given name without a page number.
    Capture("pdftoppm -r 72 -png -f 1 -l 1 -singlefile " + Quoted(pdf) + " " + Quoted(png));
    const pdftest::Rgb head = pdftest::PngPixel(png + ".png", 300, 35);
    EXPECT_TRUE(head.b > 200 && head.r < 60 && head.g < 60) << head.r << "," << head.g << "," << head.b;
    // The second sample lies well below the header band and must be light, which shows that the
    // blue fill does not run on over the page.
    const pdftest::Rgb rows = pdftest::PngPixel(png + ".png", 300, 300);
    EXPECT_GT(rows.r, 200);
    EXPECT_GT(rows.g, 200);
    EXPECT_EQ(t.Traced("Report expression not evaluated: Frac(1)"), 1);
    EXPECT_EQ(t.Traced("PDF Exported"), 1);
    EXPECT_EQ(t.Traced("Calling frxReportExport..."), 1);

    // With a password: AES-256, and the password appears in no trace or log line.
    t.password = "s3cret-pw";
    // Loads the record again because the password reaches the engine as a field value; setting the
    // member alone would give another open file.
    t.Load(7);
    const std::string locked = t.Run("RunInvoice", "pdf", "locked.pdf");
    // Without the password pdfinfo must fail, hence a nonzero exit status; the next check shows
    // that the same file opens with it.
    EXPECT_NE(std::system(("pdfinfo " + Quoted(locked) + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(platform::ContainsStr(Capture("pdfinfo -upw s3cret-pw " + Quoted(locked)), "Pages:"));
    const std::string enc = Capture("qpdf --password=s3cret-pw --show-encryption " + Quoted(locked));
    EXPECT_TRUE(platform::ContainsStr(enc, "AESv3")) << enc;  // AES with a 256-bit key
    EXPECT_TRUE(platform::ContainsStr(pdftest::Capture("pdftotext -upw s3cret-pw " + Quoted(locked) + " -"),
                                      "Total 487.50"));
    // Looks for the beginning of the password only, so a shortened copy in a trace line would be
    // found too.
    EXPECT_EQ(t.Traced("s3cret"), 0);
    // The log exists only if something was written to it; a missing file counts as empty text.
    const std::string log =
        platform::FileExists(t.start + "error.log") ? platform::ReadFileBytes(t.start + "error.log") : "";
    EXPECT_FALSE(platform::ContainsStr(log, "s3cret"));
}

inline void OtherKindsOfOneRecord(const testsupport::ServerSettings& s, const std::string& kind) {
    RunDb t(s, kind);
    const std::string doc = t.Run("RunInvoice", "msword");
    EXPECT_EQ(t.e().outfile, "RunInvoice.doc");
    EXPECT_TRUE(platform::StartsStr("{\\rtf1", platform::ReadFileBytes(doc)));
    EXPECT_EQ(t.Traced("Ms-word Exported"), 1);
    const std::string docx = t.Run("RunInvoice", "docx");
    EXPECT_EQ(t.e().outfile, "RunInvoice.docx");
    const std::string html = t.Run("RunInvoice", "html");
    EXPECT_EQ(t.e().outfile, "RunInvoice.html");
    const std::string xlsx = t.Run("RunInvoice", "xlsx");
    EXPECT_EQ(t.e().outfile, "RunInvoice.xlsx");

    // LibreOffice reads both Word files (one call, a profile of its own).
    const std::string conv = t.Native(t.start + "conv");
    // Holds the LibreOffice and Chromium profiles as well as the converted files, so the programs
    // do not use or lock the user's own profiles.
    platform::ForceDirectories(conv);
    Capture("timeout 120 soffice -env:UserInstallation=file://" + conv +
            "/profile --headless --convert-to pdf --outdir " + Quoted(conv) + " " + Quoted(doc) + " " +
            Quoted(docx) + " >/dev/null 2>&1");
    ExpectTexts(pdftest::PdfText(conv + "/RunInvoice.pdf"), "doc through LibreOffice");
    // Both converted to the same name: the second call's file is the DOCX's.
    Capture("timeout 120 soffice -env:UserInstallation=file://" + conv +
            "/profile --headless --convert-to pdf --outdir " + Quoted(conv + "/x") + " " + Quoted(docx) +
            " >/dev/null 2>&1");
    ExpectTexts(pdftest::PdfText(conv + "/x/RunInvoice.pdf"), "docx through LibreOffice");

    // The HTML page, as headless Chromium shows it.
    const std::string htmlText = platform::ReadFileBytes(html);
    EXPECT_TRUE(platform::ContainsStr(htmlText, "data:image/jpeg;base64,"));
    const std::string shown = t.Native(t.start + "shown.pdf");
    Capture("timeout 60 chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
            Quoted(conv + "/chrome") + " --print-to-pdf=" + Quoted(shown) + " " + Quoted("file://" + html) +
            " >/dev/null 2>&1");
    ExpectTexts(pdftest::PdfText(shown), "HTML in Chromium");

    // xlsx2csv shows the values; one sheet, or one per page with the split setting.
    const std::string csv = Capture("xlsx2csv -a " + Quoted(xlsx));
    // Looks for 37.5 and not 37.50, since a numeric cell may come out without its last zero; the
    // total is part of a text and keeps both decimals.
    for (const char* v : {"Customer Acme", "item 25", "37.5", "Total 487.50"})
        EXPECT_TRUE(platform::ContainsStr(csv, v)) << v << "\n" << csv;
    // With -a, xlsx2csv puts a line starting with "-------- " in front of each sheet, so counting
    // these marks counts the sheets.
    auto sheets = [](const std::string& text) {
        int n = 0;
        for (size_t at = text.find("-------- "); at != std::string::npos; at = text.find("-------- ", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(sheets(csv), 1);
    // The two pages of the invoice make one sheet by default and two with the setting on. Load
    // must follow the assignment for the run to see it.
    t.split = "t";
    t.Load(7);
    const std::string split = t.Run("RunInvoice", "xlsx", "split.xlsx");
    EXPECT_EQ(sheets(Capture("xlsx2csv -a " + Quoted(split))), 2);

    // dos: the character grid, written to DPfile<n>.txt in the start folder.
    t.Run("RunInvoice", "dos");
    // A dos run leaves outfile empty, so the path Run answers is of no use here and the text is
    // read from the start folder.
    EXPECT_EQ(t.e().outfile, "");
    EXPECT_EQ(t.Traced("DOS Preview created."), 1);
    const std::string dos = platform::ReadFileBytes(t.start + "DPfile7.txt");
    EXPECT_EQ(dos, enginetest::Golden("run_invoice_dos.txt", dos));
}

inline void NamingPrefixesAndFolders(const testsupport::ServerSettings& s, const std::string& kind) {
    RunDb t(s, kind);
    // Each row gives the output kind, the asked name and the name made of it. An empty name takes
    // the template's caption, and a folder in front is dropped. For pdf, "x.txt" becomes "x.pdf"
    // but "x.doc" is kept. For Word kinds "a.b.rtf" and "r.v1.docx" are cut at the first dot,
    // while "r.pdf" as docx, having another extension, becomes "r.pdf.docx".
    struct Case {
        const char* output;
        const char* outfile;
        const char* produced;
    } cases[] = {
        {"pdf", "", "Mini.pdf"},         {"pdf", "C:\\docs\\x.pdf", "x.pdf"},
        {"pdf", "x.txt", "x.pdf"},       {"pdf", "x", "x.pdf"},
        {"pdf", "x.doc", "x.doc"},       {"msword", "", "Mini.doc"},
        {"msword", "a.b.rtf", "a.doc"},  {"msword", "w", "w.doc"},
        {"docx", "r.v1.docx", "r.docx"}, {"docx", "r.pdf", "r.pdf.docx"},
        {"html", "p.html", "p.html"},    {"html", "p.htm", "p.htm.html"},
        {"xlsx", "s.xlsx", "s.xlsx"},    {"xlsx", "", "Mini.xlsx"},
    };
    for (const Case& c : cases) {
        const std::string path = t.Run("Mini", c.output, c.outfile);
        EXPECT_EQ(t.e().outfile, c.produced) << c.output << " " << c.outfile;
        EXPECT_TRUE(platform::FileExists(path)) << path;
    }
    // A kind outside the table produces nothing and keeps outfile.
    t.Run("Mini", "odt", "keep.odt");
    EXPECT_EQ(t.e().outfile, "keep.odt");

    // The record id in front of the name, or of the template's name.
    t.parser->RegisterVar("qop_fastreportwithrecid", 'c', "True");
    t.Run("Mini", "pdf", "x.pdf");
    EXPECT_EQ(t.e().outfile, "7-x.pdf");
    t.Run("Mini", "pdf", "");
    EXPECT_EQ(t.e().outfile, "7-Mini.pdf");
    t.parser->RegisterVar("qop_fastreportwithrecid", 'c', "f");

    // A service session's PDF whose extension was added goes to a pdf folder.
    t.g().IsService = true;
    // The name "y" has no extension, which is the condition for the subfolder: fastpath itself is
    // changed by the run, from out to out followed by "pdf\".
    t.Run("Mini", "pdf", "y");
    EXPECT_EQ(t.e().fastpath, t.out + "pdf\\");
    EXPECT_TRUE(platform::FileExists(t.out + "pdf\\y.pdf"));
    t.e().fastpath = t.out + "pdf\\";
    t.Run("Mini", "pdf", "y");
    t.g().IsService = false;

    // A saved prepared report: user, record id and client address in its name, in FrPrintPath.
    t.g().FrPrintPath = t.start + "fr\\";
    t.g().username = "alice";
    t.g().ClientIP = "10.0.0.5";
    t.e().exportfp3 = true;
    // Of the asked name only "z" remains: folder and extension go, and the client address, user
    // and record id 7 come in front, with fp3 as the new extension.
    t.Run("Mini", "pdf", "C:\\x\\z.pdf");
    t.e().exportfp3 = false;
    EXPECT_EQ(t.e().outfile, "10.0.0.5-alice_7_z.fp3");
    EXPECT_TRUE(platform::ContainsStr(platform::ReadFileBytes(t.start + "fr\\10.0.0.5-alice_7_z.fp3"),
                                      "Text=\"Mini report\""));
}

inline void SeveralRecordsIntoOneDocument(const testsupport::ServerSettings& s, const std::string& kind) {
    RunDb t(s, kind);
    platform::TStringList ids;
    for (const char* id : {"7", "8", "9"}) ids.Add(id);
    std::vector<double> loaded;
    // The engine keeps only the address of the list, so ids has to stay alive through the later
    // runs; changing it below changes what the engine sees.
    t.e().Reclist = &ids;
    // Called by the engine for each id of the list. Noting the id before loading the record proves
    // both the order and that no record is loaded twice.
    t.e().SetRecid = [&](long double id) {
        loaded.push_back(static_cast<double>(id));
        t.Load(static_cast<double>(id));
    };
    const std::string pdf = t.Run("RunInvoice", "pdf", "all.pdf");
    EXPECT_EQ(loaded, (std::vector<double>{7, 8, 9}));
    const std::string text = pdftest::PdfText(pdf);
    for (const char* name : {"Customer Acme", "Customer Bolt", "Customer Cole"})
        EXPECT_TRUE(platform::ContainsStr(text, name)) << name;
    // Three records of two pages each, in one document.
    EXPECT_EQ(pdftest::InfoField(pdftest::PdfInfo(pdf), "Pages"), "6");

    // Templates of different output kinds are refused.
    platform::TStringList forms;
    // One form for each of the three record ids; the repeated Mini is a valid entry.
    for (const char* f : {"RunInvoice", "Mini", "Mini"}) forms.Add(f);
    t.e().F_PrintFormList = &forms;
    // PrintQoreport is called directly from here on, so the links that Run would set are made by
    // hand, with two different output kinds.
    t.Link("RunInvoice", "pdf");
    t.Link("Mini", "msword");
    t.e().Reportname = "RunInvoice";
    t.e().fastpath = t.out;
    t.e().outfile = "mixed.pdf";
    EXPECT_EQ(t.Fails([&] { t.e().PrintQoreport(); }),
              " The Selected Print Documents should have similar output format. ");
    EXPECT_EQ(t.Traced("Exeception on  :  The Selected Print Documents should have similar output format. "),
              1);
    EXPECT_TRUE(platform::ContainsStr(platform::ReadFileBytes(t.start + "error.log"),
                                      "\\uQoFastRun\\PrintQoreport - "));
    // A blank counts as no form. The mixed output kinds are still in place, so this also shows
    // that a missing form is reported ahead of them.
    forms.SetStrings(1, " ");
    EXPECT_EQ(t.Fails([&] { t.e().PrintQoreport(); }),
              "Print form not defined to create the print document.");
    // The blank form is still in the list, yet the missing record id is the one reported: ids are
    // checked before forms.
    ids.SetStrings(2, "");
    EXPECT_EQ(t.Fails([&] { t.e().PrintQoreport(); }), "Recordid not defined to create the print document.");
}

// A template generated from a configuration row: pictures and HTML image tags bound at print time.
inline void PicturesAreBoundBeforePrint(const testsupport::ServerSettings& s, const std::string& kind) {
    RunDb t(s, kind);
    // The configuration row of a generated template (the two columns a run reads).
    t.Exec("insert into qo_configure_fast_prints (form_name, template_name) values ('sinv', 'Bound')");
    const std::string blob = kind == "postgre" ? "bytea" : "longblob";
    // The image table's name is the form's name followed by the field's, here sinv and logo; the
    // rows are found by record id 7.
    t.Exec("create table sinvlogo (recordid numeric(16,0), img " + blob + ")");
    // Every source in this case has a picture of its own size, so the size tells where a bound
    // picture came from: 40x30 the query, 16x12 and 14x10 the image tables, 24x18 and 22x16 the
    // image folder, 8x8 the file outside that folder. Keep the sizes distinct when adding a
    // source.
    t.db.admin().Execute("insert into sinvlogo values (7, :p)",
                         {db::Param::Blob("p", pdftest::SolidJpeg(16, 12, 10, 200, 10))});
    t.Exec("create table sinvfrximage_pic (recordid numeric(16,0), img " + blob + ")");
    t.db.admin().Execute("insert into sinvfrximage_pic values (7, :p)",
                         {db::Param::Blob("p", pdftest::SolidJpeg(14, 10, 10, 200, 10))});
    const std::string images = t.start + "images\\";
    platform::ForceDirectories(images + "sinv\\logo");
    platform::WriteFileBytes(images + "sinv\\logo\\7.jpg", pdftest::SolidJpeg(24, 18, 10, 10, 200));
    platform::ForceDirectories(images + "sinv\\frximage_pic");
    platform::WriteFileBytes(images + "sinv\\frximage_pic\\7.jpeg", pdftest::SolidJpeg(22, 16, 10, 10, 200));
    // Lies in the start folder and not below the image folder. It exists and is a real picture, so
    // its absence from the result comes from its place alone.
    const std::string outside = t.Native(t.start + "outside.jpg");
    platform::WriteFileBytes(outside, pdftest::SolidJpeg(8, 8, 0, 0, 0));
    t.parser->RegisterVar("outside", 'c', outside);
    auto pic = [](const std::string& name, const std::string& field) {
        return "<TfrxPictureView Name=\"" + name +
               "\" Left=\"0\" Top=\"0\" Width=\"50\" Height=\"40\" DataField=\"" + field + "\"/>";
    };
    t.Import("Bound",
             "<TfrxReport><TfrxDataPage Name=\"Data\"><TfrxDBXQuery Name=\"DBXQuery1\" SQL.Text=\"select "
             "recordid, photo from qo_run_cust where recordid = :recordid\"><Parameters><item "
             "Name=\"recordid\" DataType=\"ftUnknown\" Expression=\"\"/></Parameters></TfrxDBXQuery>"
             "</TfrxDataPage><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"60\" "
             "DataSet=\"DBXQuery1\">" +
                 pic("fromquery", "photo") + pic("fromtable", "logo") + pic("fromvalue", "outside") +
                 pic("none", "") +
                 "<TfrxHtmlView Name=\"h\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"60\" "
                 "HTML=\"&lt;p&gt;{Logo [frximage_logo]}{Amt [amount]}x&lt;/p&gt;\"/>"
                 "<TfrxHtmlView Name=\"h2\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"60\" "
                 "HTML=\"{Pic [frximage_pic]}\"/>"
                 "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    // frximage_logo is no form field: its picture is a named value, here a file below the image folder;
    // frximage_pic is one: its picture comes from the image table, or the image folder.
    t.parser->RegisterVar("QopImagePath", 'c', images);
    t.parser->RegisterVar("frximage_logo", 'c', images + "sinv\\logo\\7.jpg");
    t.g().bImageFromDB = true;
    t.Run("Bound", "pdf");
    // Lists name and size of the pictures on the first page of the last run, in the order of the
    // views. A view without a picture is left out, which is why "fromvalue" and "none" do not
    // appear.
    auto pictures = [&] {
        std::vector<std::string> out;
        for (const report::TPreparedItem& i : t.e().Prepared.Pages.at(0).Items)
            if (i.Picture)
                out.push_back(i.Name + " " + std::to_string(i.Picture->Width) + "x" +
                              std::to_string(i.Picture->Height));
        return out;
    };
    EXPECT_EQ(pictures(),
              (std::vector<std::string>{"fromquery 40x30", "fromtable 16x12", "h 24x18", "h2 14x10"}));
    // Exactly one entry is expected because only one run has been made so far; the same check
    // after the next run would have to allow for more.
    EXPECT_EQ(t.Traced("frxReport1BeforePrint/" + outside + " is not valid path."), 1);
    EXPECT_GE(t.Traced("SetFRObjectProps/ Loading image from Table sinvlogo. Recordid : 7"), 1);
    // The image folder instead of the table: the record's file of the field's folder.
    t.g().bImageFromDB = false;
    t.Run("Bound", "pdf");
    // Only the two form fields change their source, from 16x12 to 24x18 and from 14x10 to 22x16.
    // The query's photo and the named value behind "h" do not depend on the setting.
    EXPECT_EQ(pictures(),
              (std::vector<std::string>{"fromquery 40x30", "fromtable 24x18", "h 24x18", "h2 22x16"}));
    EXPECT_GE(t.Traced(" Form field / data from path"), 1);
    // Without the configuration row nothing is bound: the views keep their (empty) pictures.
    t.Exec("delete from qo_configure_fast_prints");
    t.Run("Bound", "pdf");
    // Even the photo from the query is gone, so binding as a whole hangs on the configuration row,
    // not just the lookup of form fields.
    EXPECT_EQ(pictures(), std::vector<std::string>{});
}

// Direct prints, the virtual PDF printer and dot-matrix prints against the CUPS scheduler.
inline void PrintsReachTheScheduler(const testsupport::ServerSettings& s, const std::string& kind) {
    // On a build server a missing scheduler is a failure, so the case cannot drop out unnoticed;
    // elsewhere it is skipped. Both macros return from the function.
    if (!testsupport::CupsServer::Installed()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    RunDb t(s, kind);
    // These settings hold until the end of the case and direct PDF prints to one queue and text
    // prints to the other, so a job's queue shows which way it went.
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()),
        pdfQueue("QO_REPORT_PRINTER", "qo-pdf"), textQueue("QO_TEXT_PRINTER", "qo-text");
    const std::string jobFile = t.Native(t.start + "job.pdf");

    // A direct print: one PDF job on qo-pdf; outfile stays.
    t.e().DoFastPrint = true;
    EXPECT_EQ(t.Fails([&] { t.Run("RunInvoice", "pdf", "direct.pdf"); }), "") << cups.Log();
    t.e().DoFastPrint = false;
    EXPECT_EQ(t.e().outfile, "direct.pdf");
    // The number is the total since the scheduler started, not the new jobs. The direct print
    // makes 1, the virtual printer 2, the dos print 3 and the network print 4; the refused and
    // replaced prints in between must add none, or these totals no longer fit.
    auto jobs = cups.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].queue, "qo-pdf");
    platform::WriteFileBytes(jobFile, jobs[0].bytes);
    ExpectTexts(pdftest::PdfText(jobFile), "direct print");

    // A queue the server does not have: the server's reason, and no job.
    const std::string refused = t.Fails([&] {
        platform::PrintBytes(platform::TPrintJob{cups.Server(), "nosuch", "t", true}, "x");
    });
    EXPECT_TRUE(platform::StartsStr("Printing to nosuch failed: ", refused)) << refused;

    // The virtual PDF printer: the file at fastpath + outfile and one job titled with its name.
    t.parser->RegisterVar("Qop_VirtualPDFPrinter", 'c', "qo-pdf");
    t.Run("RunInvoice", "pdf", "virtual.pdf");
    EXPECT_TRUE(platform::FileExists(t.out + "virtual.pdf"));
    jobs = cups.WaitForJobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    // Either position will do, as the order in which jobs are listed is not relied on.
    EXPECT_EQ(jobs[0].title == "virtual.pdf" || jobs[1].title == "virtual.pdf", true);
    // An unknown printer: the export instead.
    t.parser->RegisterVar("Qop_VirtualPDFPrinter", 'c', "nosuch");
    t.Run("RunInvoice", "pdf", "fallback.pdf");
    EXPECT_EQ(
        t.Traced("Error in PrintReportToPDFPrinter PrintReportToPDFPrinter/ PDF printer nosuch not found."),
        1);
    EXPECT_EQ(t.Traced("Calling frxReportExport due to virtual printer error..."), 1);
    EXPECT_TRUE(platform::FileExists(t.out + "fallback.pdf"));
    // An empty name switches the virtual printer off for the runs that follow.
    t.parser->RegisterVar("Qop_VirtualPDFPrinter", 'c', "");

    // A dos print: Handle.bat's second line rewritten, its other lines kept; one raw job equal to the file.
    platform::WriteFileBytes(t.start + "Handle.bat", "cd %1\r\nTYPE dpfile3.txt > LPT1\r\nrem last\r\n");
    // Stays on to the end of the case, so the later dos runs would print as well unless something
    // stops them.
    t.e().DoFastPrint = true;
    t.Run("RunInvoice", "dos");
    EXPECT_EQ(platform::ReadFileBytes(t.start + "Handle.bat"),
              "cd %1\r\ntype DPfile7.txt > lpt1\r\nrem last\r\n");
    jobs = cups.WaitForJobs(3);
    ASSERT_EQ(jobs.size(), 3u);
    const std::string dos = platform::ReadFileBytes(t.start + "DPfile7.txt");
    // Finds the job by queue and content; equal bytes mean that the text reached the queue without
    // any conversion.
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                            [&](const auto& j) { return j.queue == "qo-text" && j.bytes == dos; }),
              1);

    // Through PrinterDetails.txt: the named host's queue; a host that is no plain name sends nothing.
    testsupport::ScopedSetting port("QO_NETWORK_PRINT_PORT",
                                    cups.Server().substr(cups.Server().find(':') + 1));
    platform::WriteFileBytes(t.start + "PrinterDetails.txt", "127.0.0.1\r\nqo-text\r\n");
    t.Run("RunInvoice", "dos");
    EXPECT_EQ(cups.WaitForJobs(4).size(), 4u);
    EXPECT_TRUE(platform::ContainsStr(platform::ReadFileBytes(t.start + "HandleNetworkPrint.bat"),
                                      "print /d:\\\\127.0.0.1\\qo-text "));
    platform::WriteFileBytes(t.start + "PrinterDetails.txt", "bad;host\r\nqo-text\r\n");
    EXPECT_EQ(t.Fails([&] { t.Run("RunInvoice", "dos"); }),
              "Please provide the computer name or the IP address where the printer is located in the file "
              "'PrinterDetails.txt'");
    // While the file exists, dos prints go by its host name, so it is removed before the next run.
    platform::DeleteFile(t.start + "PrinterDetails.txt");

    // A service session writes the file and sends nothing.
    t.g().IsService = true;
    // The earlier runs left a file of the same name; without deleting it the check below would
    // pass even if nothing was written.
    platform::DeleteFile(t.start + "DPfile7.txt");
    t.Run("RunInvoice", "dos");
    EXPECT_TRUE(platform::FileExists(t.start + "DPfile7.txt"));
    // A job that must not come cannot be waited for, so the case gives it half a second to arrive
    // and then checks that the total is still 4.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(cups.Jobs().size(), 4u);
}

}  // namespace runservertest

// A case function runs only if it is named in this list, so a new one must be added here as well.
// Each server's test source uses the macro with its own suite name, settings and kind.
#define QO_REPORT_RUN_SERVER_CASES(Suite, server, kind)                                                   \
    QO_SERVER_CASES(Suite, server, kind, runservertest, PdfOfOneRecord, OtherKindsOfOneRecord,            \
                    NamingPrefixesAndFolders, SeveralRecordsIntoOneDocument, PicturesAreBoundBeforePrint, \
                    PrintsReachTheScheduler)
