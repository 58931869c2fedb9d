#pragma once
// The print dispatcher on a real server, written once and run on each kind: a stored PDF print format,
// stored report templates and stored print forms for the saved invoice, the files read back with the
// poppler tools.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/uPrintDocs.h"
#include "tests/actions/PrintTestSupport.h"
#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/printing/RunServerCases.h"
#include "tests/support/ServerCase.h"

namespace printdocsservertest {

// A one-band PDF print format that shows the invoice number.
inline std::string SlipFormat() {
    return "<pdfprint name=\"slip\" ptype=\"\" porient=\"\" pshowrffirst=\"false\"><reportheader "
           "height=\"0\"/><page><pageheader height=\"0\"/><controls height=\"640\">"
           "<g1><docno name=\"docno\" type=\"textbox\" left=\"0\" top=\"0\" width=\"200\" height=\"14\" "
           "bold=\"false\" italic=\"false\" field=\"docno\"/></g1></controls><pagefooter "
           "height=\"0\"/></page><reportfooter height=\"0\"/></pdfprint>";
}

struct Docs : runservertest::RunDb {
    Docs(const testsupport::ServerSettings& s, const std::string& kind) : RunDb(s, kind) {
        db.admin().Execute(
            "insert into pdfprops (name, caption, props, blobno, transid) values ('slip', 'Slip', :p, 1, "
            "'sinv')",
            {db::Param::Text("p", SlipFormat())});
        Import("Third",
               "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"30\" "
               "RowCount=\"1\"><TfrxMemoView Name=\"m\" Width=\"300\" Height=\"20\" Text=\"Third "
               "report\"/></TfrxMasterData></TfrxReportPage></TfrxReport>");
        StorePrintForm("wordform", "M", "papersize=A4,");
        StorePrintForm("textform", "D", "");
        StorePrintForm("richform", "R", "papersize=Letter,autosize=true,");
        StorePrintForm("d7", "R", "printername=Seven,");
        d = NewDispatcher();
    }
    void StorePrintForm(const std::string& name, const std::string& doctype, const std::string& props) {
        db.admin().Execute("insert into printprops (name, caption, props, blobno) values ('" + name + "', '" +
                               name + "', :p, 1)",
                           {db::Param::Text("p", "<root name=\"" + name + "\" doctype=\"" + doctype +
                                                     "\"><props>" + props + "</props></root>")});
    }
    std::unique_ptr<TPrintDocsEngine> NewDispatcher() {
        auto docs = std::make_unique<TPrintDocsEngine>(*c.provider);
        docs->storedata = c.sd.get();
        docs->parser = parser.get();
        docs->Transid = "sinv";
        return docs;
    }
    std::string ErrorLog() const {
        return platform::FileExists(start + "error.log") ? platform::ReadFileBytes(start + "error.log") : "";
    }
    bool Exists(const std::string& path) const { return platform::FileExists(Native(path)); }
    std::string Text(const std::string& path) const { return pdftest::PdfText(Native(path)); }
    std::unique_ptr<TPrintDocsEngine> d;
};

inline void PdfFormatsAndReportTemplates(const testsupport::ServerSettings& s, const std::string& kind) {
    Docs t(s, kind);
    const std::string pdf = t.start + "PDF\\";
    // A PDF print format: StartPath\PDF\<name>.pdf, the answer empty.
    EXPECT_EQ(t.d->PDFPrint(7, "slip", "slip1"), "");
    ASSERT_TRUE(t.Exists(pdf + "slip1.pdf"));
    EXPECT_TRUE(platform::ContainsStr(t.Text(pdf + "slip1.pdf"), "D7"));
    // A report template: its file, answered by name.
    EXPECT_EQ(t.d->PDFPrint(7, "Mini", "mini1"), "mini1.pdf");
    EXPECT_FALSE(t.d->MultiPrintDocs);
    EXPECT_TRUE(platform::ContainsStr(t.Text(pdf + "mini1.pdf"), "Mini report"));
    // Two and three names: a file per name, all there.
    EXPECT_EQ(t.d->PDFPrint(7, "Mini,Third", "two"), "Mini.pdf|Third.pdf");
    EXPECT_TRUE(t.d->MultiPrintDocs);
    EXPECT_TRUE(platform::ContainsStr(t.Text(pdf + "Third.pdf"), "Third report"));
    platform::DeleteFile(t.Native(pdf + "Mini.pdf"));
    EXPECT_EQ(t.d->PDFPrint(7, "Mini,Third,RunInvoice", "three"), "Mini.pdf|Third.pdf|RunInvoice.pdf");
    for (const char* f : {"Mini.pdf", "Third.pdf", "RunInvoice.pdf"}) EXPECT_TRUE(t.Exists(pdf + f)) << f;
    EXPECT_TRUE(platform::ContainsStr(t.Text(pdf + "RunInvoice.pdf"), "Total 487.50"));
    // A failing second report: the first file stays, the call raises with the run's message, logged.
    platform::DeleteFile(t.Native(pdf + "Mini.pdf"));
    const std::string failure = t.Fails([&] { t.d->PDFPrint(7, "Mini,Absent", "x"); });
    EXPECT_NE(failure, "");
    EXPECT_TRUE(t.Exists(pdf + "Mini.pdf"));
    EXPECT_TRUE(platform::ContainsStr(t.ErrorLog(), "\\uPrintDocs\\PDFPrint - " + failure)) << t.ErrorLog();
    EXPECT_EQ(t.Traced("Exception on Creating Qofast : Absent ."), 1);
    // Neither a format nor a template.
    EXPECT_EQ(t.Fails([&] { t.d->PDFPrint(7, "nothing", "x"); }), "PDF Doc Not Found.");
    // A file name from a record field: only its file-name part is used.
    t.c.sd->SubmitValue("note", 1, "..\\..\\escaped", "", 0, 0, 0);
    EXPECT_EQ(t.d->PDFPrint(7, "slip", ":note"), "");
    EXPECT_TRUE(t.Exists(pdf + "escaped.pdf"));
    EXPECT_FALSE(platform::FileExists(t.Native(t.start + "..\\..\\escaped.pdf")));
}

inline void RecordListsAndIviewRequests(const testsupport::ServerSettings& s, const std::string& kind) {
    Docs t(s, kind);
    // Two saved invoices the dispatcher loads itself, as from an iview.
    double ids[2];
    for (int i = 0; i < 2; ++i) {
        t.c.FillNew(1);
        t.c.sd->SubmitValue("docno", 1, i == 0 ? "IV-ONE" : "IV-TWO", "", 0, 0, 0);
        t.c.Save();
        ids[i] = t.c.sd->PrimaryTableId;
    }
    auto iview = t.NewDispatcher();
    iview->storedata = nullptr;
    iview->CallFromIview = true;
    EXPECT_EQ(iview->PDFPrint(ids[1], "slip", "iv"), "");
    EXPECT_TRUE(platform::ContainsStr(t.Text(t.start + "PDF\\iv.pdf"), "IV-TWO"));
    ASSERT_NE(iview->dbCall, nullptr);
    // A record list: one document with a form for each record, loaded through the dispatcher's controller.
    iview->RecidList.Add(platform::WholeNumberText(ids[0]));
    iview->RecidList.Add(platform::WholeNumberText(ids[1]));
    iview->RecidList.Add(platform::WholeNumberText(ids[0]));
    EXPECT_EQ(iview->PDFPrint(ids[0], "slip", "list"), "");
    const std::string list = t.Native(t.start + "PDF\\list.pdf");
    EXPECT_EQ(pdftest::InfoField(pdftest::PdfInfo(list), "Pages"), "3");
    const std::string text = pdftest::PdfText(list);
    EXPECT_EQ(platform::SplitString(text, "IV-ONE").size(), 3u) << text;
    EXPECT_EQ(platform::SplitString(text, "IV-TWO").size(), 2u) << text;
    // FastReportPrint from an iview keeps one controller per transaction id.
    TDbCall* first = nullptr;
    EXPECT_EQ(iview->FastReportPrint(ids[0], "Mini", "fr1.pdf"), "fr1.pdf");
    first = iview->dbCall.get();
    EXPECT_EQ(iview->FastReportPrint(ids[1], "Mini", "fr2.pdf"), "fr2.pdf");
    EXPECT_EQ(iview->dbCall.get(), first);
    EXPECT_TRUE(t.Exists(t.start + "Printdocs\\fr2.pdf"));
    // PrintDocument from an iview loads the record and routes it; id 0 is refused.
    EXPECT_EQ(t.Fails([&] { iview->PrintDocument(0, "richform", "x.txt", true); }),
              "Recordid not defind for printing the document");
    iview->PrintDocument(ids[1], "richform", "x.txt", true);
    EXPECT_EQ(iview->LastPrintError, "");
    EXPECT_EQ(iview->storedata->GetFieldValue("docno", 1), "IV-TWO");
}

inline void ReportPrintsAndTheirFolders(const testsupport::ServerSettings& s, const std::string& kind) {
    Docs t(s, kind);
    // Outside a service: StartPath\Printdocs, or the caller's folder.
    EXPECT_EQ(t.d->FastReportPrint(7, "Mini", "out.pdf"), "out.pdf");
    EXPECT_TRUE(t.Exists(t.start + "Printdocs\\out.pdf"));
    const std::string own = t.start + "own\\";
    platform::ForceDirectories(t.Native(own));
    EXPECT_EQ(t.d->FastReportPrint(7, "Mini", own + "mine.pdf"), "mine.pdf");
    EXPECT_TRUE(t.Exists(own + "mine.pdf"));
    EXPECT_EQ(t.Fails([&] { t.d->FastReportPrint(7, "nothing", "x"); }), "Document Not Found.");
    EXPECT_EQ(t.Traced("Exception on Creating FastReport."), 1);
    // In a service: ".pdf" on the form name writes into StartPath\PDF and looks up the name without it;
    // SavefrToDB keeps the document in qofastdocs.
    t.g().IsService = true;
    t.d->SavefrToDB = true;
    EXPECT_EQ(t.d->FastReportPrint(7, "Mini.pdf", "svc"), "svc.pdf");
    EXPECT_TRUE(t.Exists(t.start + "PDF\\svc.pdf"));
    EXPECT_EQ(storeservertest::One(t.db.admin(), "select count(*) from qofastdocs"), "1");
    EXPECT_EQ(t.d->FastReportPrint(7, "Mini", "/elsewhere/svc2.pdf"), "svc2.pdf");
    // The run itself adds the service's "pdf" folder when it gives the file its extension.
    EXPECT_TRUE(t.Exists(t.start + "pdf\\svc2.pdf"));
}

inline void PrintFormsAreRoutedByKind(const testsupport::ServerSettings& s, const std::string& kind) {
    Docs t(s, kind);
    const std::string prefix = "\\uPrintDocs\\PrintDocForm( overload with 4 params ) - ";
    // An unknown form: raised by PrintDocument, only logged by PrintDocForm.
    EXPECT_EQ(t.Fails([&] { t.d->PrintDocument(7, "nosuch", "x.txt", true); }), "Print Document Not Found.");
    t.d->PrintDocForm(true, "", "nosuch", "x.txt");
    EXPECT_EQ(t.d->LastPrintError, "Print Document Not Found.");
    EXPECT_TRUE(platform::ContainsStr(t.ErrorLog(), prefix + "Print Document Not Found.")) << t.ErrorLog();
    // The Word and text routes are not there: their messages, logged, no file left behind.
    const std::string out = t.Native(t.start + "out\\routed.doc");
    t.d->PrintDocForm(true, "", "wordform", out);
    EXPECT_EQ(t.d->LastPrintError, "The Word print engine is not available.");
    t.d->PrintDocForm(false, "", "textform", out);
    EXPECT_EQ(t.d->LastPrintError, "The text print path is not available.");
    EXPECT_TRUE(platform::ContainsStr(t.ErrorLog(), prefix + "The Word print engine is not available."));
    EXPECT_TRUE(platform::ContainsStr(t.ErrorLog(), prefix + "The text print path is not available."));
    EXPECT_FALSE(platform::FileExists(out));
    // Another kind prints nothing and reports nothing; its page settings are parsed and kept.
    t.d->PrintDocForm(true, "", "richform", out);
    EXPECT_EQ(t.d->LastPrintError, "");
    EXPECT_EQ(t.d->PaperSize, "letter");
    EXPECT_TRUE(t.d->AutoSize);
    EXPECT_EQ(t.Traced("doc type : R"), 1);
    // A form name from a record field (row 1); the earlier form's settings stay where this one is silent.
    t.d->PrintDocForm(true, "", ":docno", out);
    EXPECT_EQ(t.d->LastPrintError, "");
    EXPECT_EQ(t.d->PrinterName, "seven");
    EXPECT_EQ(t.d->PaperSize, "letter");
    EXPECT_EQ(t.Traced("Form Name - D7"), 1);
    // PrintDocument with a stored record and id 0 prints the current record without loading.
    t.d->PrintDocument(0, "richform", out, false);
    EXPECT_EQ(t.d->dbCall, nullptr);
}

// The action engine's PDF and report tasks against the dispatcher: the file the "openfile" command names
// is there and shows the record.
inline void ActionTasksPrintThroughTheDispatcher(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    Docs t(s, kind);
    t.c.FillNew(1);
    t.c.sd->SubmitValue("docno", 1, "ACT-42", "", 0, 0, 0);
    t.c.Save();
    const std::string id = platform::WholeNumberText(t.c.sd->PrimaryTableId);
    InstallPrintDispatcher();
    struct Uninstall {
        ~Uninstall() { SetPrintDocsFactory({}); }
    } uninstall;
    auto engine = std::make_unique<TDoCoreAction>(t.c.provider.get());
    engine->sName = engine->transid = "sinv";
    engine->stype = "tstructs";
    engine->RecId = id;
    printtest::Step step;
    auto opened = [&]() {
        const std::string cmd = printtest::Commands(*engine);
        const std::string head = R"({"cmd":"openfile","cmdval":")";
        EXPECT_TRUE(platform::StartsStr(head, cmd)) << cmd;
        std::string name = cmd.substr(std::min(cmd.size(), head.size()));
        name = name.substr(0, name.find('"'));
        return platform::StringReplace(name, "\\\\", "\\", platform::rfReplaceAll);
    };
    // The PDF task with a PDF print format, the record loaded by the dispatcher.
    step.Run(*engine, "pdf", "<p><pdfformlist>slip</pdfformlist><showpdf>t</showpdf></p>");
    const std::string pdf = opened();
    EXPECT_EQ(pdf, "PDF\\slip.pdf");
    ASSERT_TRUE(t.Exists(t.start + pdf)) << pdf;
    EXPECT_TRUE(platform::ContainsStr(t.Text(t.start + pdf), "ACT-42"));
    EXPECT_EQ(printtest::Messages(*engine), "");
    // The report task in a service session: a ".pdf" template name writes into StartPath\PDF.
    t.g().IsService = true;
    t.Link("Mini", "pdf");
    engine->cmdnode = TDoCoreAction::CommandOpening;
    step.Run(
        *engine, "pdf",
        "<p><source>fastreport</source><pdfformlist>Mini.pdf</pdfformlist><pdffilename>pv.pdf</pdffilename>"
        "</p>");
    const std::string report = opened();
    EXPECT_EQ(report, "PDF\\pv.pdf");
    ASSERT_TRUE(t.Exists(t.start + report)) << report;
    EXPECT_TRUE(platform::ContainsStr(t.Text(t.start + report), "Mini report"));
}

}  // namespace printdocsservertest

#define QO_PRINT_DOCS_SERVER_CASES(Suite, server, kind)                                                  \
    QO_SERVER_CASES(Suite, server, kind, printdocsservertest, PdfFormatsAndReportTemplates,              \
                    RecordListsAndIviewRequests, ReportPrintsAndTheirFolders, PrintFormsAreRoutedByKind, \
                    ActionTasksPrintThroughTheDispatcher)
