#pragma once
// The Word print engine on a real server, written once and run on each kind: print forms of kind "M" whose
// DOCX templates are made here, printed through the dispatcher's Word route, the results read back as
// XML, through LibreOffice as PDF, and from the CUPS scheduler.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/uMSWord.h"
#include "printing/uMSWordRoute.h"
#include "printing/uPrintDocs.h"
#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/printing/RunServerCases.h"
#include "tests/printing/WordTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ServerCase.h"

namespace wordservertest {

using wordtest::Para;
using wordtest::Row;

// An invoice: a heading with the record's number (its marker split over two runs), a customer table from
// a one-row print SQL, and grid table 2 of heading, template and total rows filled from three lines.
inline std::string InvoiceBody() {
    return wordtest::Runs({"Invoice ~doc", "no"}) + wordtest::Table({{{"Customer", "~custname"}}}) +
           Para("Lines") +
           wordtest::Table({{{"Item", "Amount"}}, {{"~item", "~amount"}}, {{"Total", "~#amount"}}}) +
           Para("End of invoice");
}

inline const char* kLines =
    "<s0>select item, amount from qo_run_line where custid = :custid and lineno &lt;= 3 order by lineno</s0>"
    "<s1>select custname from qo_run_cust where recordid = :custid</s1>";

struct WordDb : runservertest::RunDb {
    WordDb(const testsupport::ServerSettings& s, const std::string& kind) : RunDb(s, kind) {
        InstallWordPrintRoute();
        parser->RegisterVar("custid", 'n', "7");
        platform::ForceDirectories(Native(out));
    }
    ~WordDb() { SetWordPrintRoute(nullptr); }
    // A print form with its template (the bytes of a file) stored in prints.
    void StoreForm(const std::string& name, const std::string& file, const std::string& templateFile,
                   const std::string& props, const std::string& sqls) {
        db.admin().Execute(
            "insert into prints (name, caption, template) values ('" + name + "', '" + name + "', :t)",
            {db::Param::Blob("t", platform::ReadFileBytes(templateFile))});
        db.admin().Execute("insert into printprops (name, caption, props, blobno) values ('" + name + "', '" +
                               name + "', :p, 1)",
                           {db::Param::Text("p", "<root name=\"" + name + "\" doctype=\"M\" filename=\"" +
                                                     file + "\"><props>" + props + "</props><datasource>" +
                                                     sqls + "</datasource></root>")});
    }
    std::unique_ptr<TPrintDocsEngine> Dispatcher() {
        auto docs = std::make_unique<TPrintDocsEngine>(*c.provider);
        docs->storedata = c.sd.get();
        docs->parser = parser.get();
        docs->Transid = "sinv";
        return docs;
    }
    // Converts a document to PDF with LibreOffice (a profile of its own); answers the PDF's path.
    std::string ToPdf(const std::string& doc) {
        const std::string conv = Native(start + "conv");
        platform::ForceDirectories(conv);
        pdftest::Capture("timeout 120 soffice -env:UserInstallation=file://" + conv +
                         "/profile --headless --convert-to pdf --outdir " + pdftest::Quoted(conv) + " " +
                         pdftest::Quoted(doc) + " >/dev/null 2>&1");
        return conv + "/" + platform::ChangeFileExt(platform::ExtractFileName(doc), ".pdf");
    }
    std::string Template(const std::string& name, const std::string& body) {
        const std::string path = Native(start + name);
        wordtest::WriteDocx(path, body);
        return path;
    }
};

inline void AutoGrowInvoiceThroughTheDispatcher(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    WordDb t(s, kind);
    t.StoreForm("wordinv", "wordinv.docx", t.Template("inv.docx", InvoiceBody()),
                "gridtables=2,autogrow=true,defaultdecimals=2,", kLines);
    t.g().IsService = true;
    const std::string file = t.Native(t.out + "wordinv.docx");
    auto d = t.Dispatcher();
    d->PrintDocForm(false, "", "wordinv", file);
    ASSERT_EQ(d->LastPrintError, "");
    // Three data rows, the totals, no template row; the heading values in place of their markers.
    EXPECT_EQ(
        wordtest::TableRows(file, 2),
        (std::vector<std::string>{"Item|Amount", "item 1|1.50", "item 2|3.00", "item 3|4.50", "Total|9.00"}));
    EXPECT_EQ(wordtest::TableRows(file, 1), std::vector<std::string>{"Customer|Acme"});
    const std::string xml = wordtest::MainPart(file);
    EXPECT_EQ(wordtest::Count(xml, "~"), 0) << xml;
    EXPECT_EQ(wordtest::Count(xml, "<w:tr>"), 6);
    EXPECT_TRUE(platform::ContainsStr(xml, "Invoice D7"));
    EXPECT_TRUE(platform::FileExists(t.Native(t.start + "Docs\\wordinv.docx")));
    // As a person sees it: LibreOffice's PDF shows the values, and its one page holds the table.
    const std::string pdf = t.ToPdf(file);
    EXPECT_EQ(pdftest::InfoField(pdftest::PdfInfo(pdf), "Pages"), "1");
    const std::string text = pdftest::Capture("pdftotext -layout -f 1 -l 1 " + pdftest::Quoted(pdf) + " -");
    for (const char* v :
         {"Invoice D7", "Acme", "item 1", "item 3", "4.50", "Total", "9.00", "End of invoice"})
        EXPECT_TRUE(platform::ContainsStr(text, v)) << v << "\n" << text;
    const std::string png = t.Native(t.start + "page");
    pdftest::Capture("pdftoppm -r 72 -png -f 1 -l 1 -singlefile " + pdftest::Quoted(pdf) + " " +
                     pdftest::Quoted(png));
    // The table's rule at its left edge (one inch in, some way down) is drawn.
    const pdftest::PngImage page(png + ".png");
    int dark = 0;
    for (int y = 72; y < 300; ++y)
        for (int x = 66; x < 80; ++x) dark += page.Pixel(x, y).r < 128;
    EXPECT_GT(dark, 20);
}

inline void OutputsAndRefusals(const testsupport::ServerSettings& s, const std::string& kind) {
    WordDb t(s, kind);
    t.StoreForm("wordinv", "wordinv.docx", t.Template("inv.docx", InvoiceBody()),
                "gridtables=2,autogrow=true,defaultdecimals=2,", kLines);
    t.g().IsService = true;
    auto d = t.Dispatcher();
    // "doprint" other than "t" refuses the print with its value; nothing written.
    t.parser->RegisterVar("doprint", 'c', "Not Approved");
    const std::string refused = t.Native(t.out + "refused.docx");
    d->PrintDocForm(false, "", "wordinv", refused);
    EXPECT_EQ(d->LastPrintError, "not approved");
    EXPECT_FALSE(platform::FileExists(refused));
    t.parser->RegisterVar("doprint", 'c', "t");
    // Without LibreOffice a ".doc" output fails and leaves nothing under its name; ".docx" still works.
    const std::string doc = t.Native(t.out + "inv.doc"), docx = t.Native(t.out + "inv.docx");
    {
        testsupport::ScopedSetting path("PATH", "/nonexistent");
        d->PrintDocForm(false, "", "wordinv", doc);
        EXPECT_EQ(d->LastPrintError, "LibreOffice is not available for writing the Word 97 file");
        EXPECT_FALSE(platform::FileExists(doc));
        const std::string log = platform::ReadFileBytes(t.start + "error.log");
        EXPECT_TRUE(platform::ContainsStr(log, "\\app1\\" + t.g().username +
                                                   "\\uMSWord\\EndPrint- LibreOffice is not available for "
                                                   "writing the Word 97 file"))
            << log;
        EXPECT_TRUE(platform::ContainsStr(
            log, "\\uPrintDocs\\PrintDocForm( overload with 4 params ) - not approved"));
        d->PrintDocForm(false, "", "wordinv", docx);
        EXPECT_EQ(d->LastPrintError, "");
        EXPECT_TRUE(platform::FileExists(docx));
    }
    // With it, ".doc" is a Word 97 file that LibreOffice opens with the values.
    d->PrintDocForm(false, "", "wordinv", doc);
    ASSERT_EQ(d->LastPrintError, "");
    EXPECT_TRUE(platform::ContainsStr(pdftest::Capture("file -b " + pdftest::Quoted(doc)),
                                      "Composite Document File"));
    EXPECT_TRUE(platform::ContainsStr(pdftest::PdfText(t.ToPdf(doc)), "item 3"));
    // A legacy ".doc" template (a DOCX made into a Word 97 file by LibreOffice) is converted once; the
    // second print uses the conversion.
    const std::string conv = t.Native(t.start + "conv");
    t.Template("conv/legacy.docx", Para("Legacy ~docno"));
    pdftest::Capture("timeout 120 soffice -env:UserInstallation=file://" + conv +
                     "/profile --headless --convert-to doc --outdir " + pdftest::Quoted(conv) + " " +
                     pdftest::Quoted(conv + "/legacy.docx") + " >/dev/null 2>&1");
    t.StoreForm("legacy", "legacy.doc", conv + "/legacy.doc", "", "");
    for (const char* out : {"legacy1.docx", "legacy2.docx"}) {
        d->PrintDocForm(false, "", "legacy", t.Native(t.out + out));
        ASSERT_EQ(d->LastPrintError, "") << out;
        EXPECT_TRUE(platform::ContainsStr(wordtest::MainPart(t.Native(t.out + out)), "Legacy D7")) << out;
    }
    EXPECT_EQ(t.Traced("Converting template"), 1);
}

inline void PrintsReachTheScheduler(const testsupport::ServerSettings& s, const std::string& kind) {
    if (!testsupport::CupsServer::Installed()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    WordDb t(s, kind);
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()), queue("QO_WORD_PRINTER", "qo-pdf");
    t.StoreForm("wordinv", "wordinv.docx", t.Template("inv.docx", InvoiceBody()),
                "gridtables=2,autogrow=true,defaultdecimals=2,", kLines);
    auto d = t.Dispatcher();
    d->PrintDocForm(true, "", "wordinv", "");
    ASSERT_EQ(d->LastPrintError, "") << cups.Log();
    const auto jobs = cups.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].queue, "qo-pdf");
    const std::string job = t.Native(t.start + "job.pdf");
    platform::WriteFileBytes(job, jobs[0].bytes);
    const std::string text = pdftest::PdfText(job);
    for (const char* v : {"Invoice D7", "item 2", "9.00"})
        EXPECT_TRUE(platform::ContainsStr(text, v)) << v << text;
}

// Print SQLs: parameters bound from variables, decimals, brace references, and expression sets.
inline void PrintSqlsAndExpressionSets(const testsupport::ServerSettings& s, const std::string& kind) {
    WordDb t(s, kind);
    TMSWord w;
    w.dbm = t.c.session.dbm.get();
    w.parser = t.parser.get();
    // A parameter takes its variable's value as a value: quotes in it change nothing.
    t.parser->RegisterVar("who", 'c', "Acme' or '1'='1");
    w.LoadPrintSQL("0", "select custname from qo_run_cust where custname = :who");
    EXPECT_EQ(w.CountRecords("custname"), 0);
    t.parser->RegisterVar("who", 'c', "Bolt");
    w.LoadPrintSQL("0", "select custname, recordid from qo_run_cust where custname = :who");
    EXPECT_EQ(w.GetFormattedValue("custname", 1), "Bolt");
    EXPECT_EQ(w.GetFormattedValue("recordid", 1), "8");
    // A numeric column takes the decimals of its "<name>decimals" variable, else DefaultDecimals.
    t.parser->RegisterVar("amountdecimals", 'n', "1");
    w.DefaultDecimals = "3";
    w.LoadPrintSQL("0",
                   "select amount, lineno from qo_run_line where custid = 9 and lineno <= 2 order by lineno");
    EXPECT_EQ(w.GetFormattedValue("amount", 1), "1.5");
    EXPECT_EQ(w.GetFormattedValue("lineno", 2), "2.000");
    EXPECT_EQ(w.CountRecords("amount"), 2);
    // A table named through a brace reference; a value inside quotes has its quotes doubled.
    t.parser->RegisterVar("linetable", 'c', "qo_run_line");
    t.parser->RegisterVar("item", 'c', "item 4' --");
    w.LoadPrintSQL("0", "select count(*) as n from {linetable} where item <> '{item}'");
    EXPECT_EQ(w.GetFormattedValue("n", 1), "75.000");
    // Text that is no name outside quotes is refused.
    t.parser->RegisterVar("linetable", 'c', "qo_run_line; delete from qo_run_cust");
    EXPECT_EQ(t.Fails([&] { w.LoadPrintSQL("0", "select count(*) as n from {linetable}"); }),
              "Invalid sql select count(*) as n from {linetable}");
    EXPECT_EQ(storeservertest::One(t.db.admin(), "select count(*) from qo_run_cust"), "3");
    // Expression sets: the document's block, loaded once; a name in capitals does not find it.
    t.db.admin().Execute(
        "insert into printsexpr (name, props) values ('inv', :p)",
        {db::Param::Text("p", "{BeforePrintDoc inv}\r\nx := 1\r\n y := 2\r\n{other}\r\nz := 3")});
    w.LoadExprSet("sinv", "inv");
    w.LoadExprSet("sinv", "inv");
    EXPECT_EQ(w.ExprSetList.Text(), "{beforeprintdoc inv}\r\nx := 1\r\ny := 2\r\n");
    w.LoadExprSet("sinv", "INV");
    EXPECT_EQ(w.ExprSetList.Count(), 3);
}

}  // namespace wordservertest

#define QO_WORD_SERVER_CASES(Suite, server, kind)                                             \
    QO_SERVER_CASES(Suite, server, kind, wordservertest, AutoGrowInvoiceThroughTheDispatcher, \
                    OutputsAndRefusals, PrintsReachTheScheduler, PrintSqlsAndExpressionSets)
