#pragma once
// Text print forms through the dispatcher on a real server, written once and run on each kind: the
// template in the Docs folder, the record's grid rows and a data-source SQL, the composed file compared
// with a golden byte file, and the prints sent to the CUPS scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/uXDS.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/UDosPrintDoc.h"
#include "printing/UTprovideprintdata.h"
#include "printing/uDosObject.h"
#include "printing/uDosRoute.h"
#include "tests/printing/PrintDocsServerCases.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ServerCase.h"
#include "transactions/uValidate.h"
#include "transactions/uXSMTP.h"

namespace dosprintservertest {

inline std::string DosFixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/dos/" + name;
}

struct Dos : printdocsservertest::Docs {
    Dos(const testsupport::ServerSettings& s, const std::string& kind) : Docs(s, kind) {
        InstallTextPrintRoute();
        StoreDosForm("dosinv", "autosize=true,linesperpage=66,",
                     "<sql1>select custname from qo_run_cust where recordid = 8</sql1><x/>");
        platform::ForceDirectories(Native(start + "Docs"));
        platform::CopyFile(DosFixture("server_invoice.txt"), Native(start + "Docs\\dosinv.txt"));
        c.sd->SubmitValue("customer", 1, "Caf\xC3\xA9 \xE2\x82\xAC", "", 0, 0, 0);
        static const char* const prices[] = {"1.5", "2", "3"};
        for (int r = 1; r <= 25; ++r) {
            c.sd->SubmitValue("item", r, "item" + std::to_string(r), "", 0, 0, 600 + r);
            c.sd->SubmitValue("qty", r, std::to_string(r), "", 0, 0, 600 + r);
            c.sd->SubmitValue("price", r, prices[(r - 1) % 3], "", 0, 0, 600 + r);
        }
        v = std::make_unique<TValidate>(c.provider.get());
        v->sdef = c.def.get();
        v->SetStoreData(c.sd.get());
        d->validate = v.get();
        d->TextPrintFileNumber = [] { return 7; };
    }
    ~Dos() { SetTextPrintRoute(nullptr); }
    void StoreDosForm(const std::string& name, const std::string& props, const std::string& sources) {
        db.admin().Execute(
            "insert into printprops (name, caption, props, blobno) values ('" + name + "', '" + name +
                "', :p, 1)",
            {db::Param::Text("p", "<root name=\"" + name + "\" doctype=\"D\" filename=\"" + name +
                                      ".txt\"><props>" + props + "</props><datasource>" + sources +
                                      "</datasource></root>")});
    }
    std::string File(const std::string& name) const { return platform::ReadFileBytes(Native(start + name)); }
    std::unique_ptr<TValidate> v;
};

inline void FixedPagesThroughTheDispatcher(const testsupport::ServerSettings& s, const std::string& kind) {
    Dos t(s, kind);
    const std::string attachment = t.Native(t.start + "mail_dosinv.txt");
    t.d->PrintDocForm(false, "", "dosinv", attachment);
    ASSERT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    const std::string out = t.File("dpfile.txt");
    if (std::getenv("QO_WRITE_GOLDEN")) platform::WriteFileBytes(DosFixture("server_invoice_out.txt"), out);
    EXPECT_EQ(out, platform::ReadFileBytes(DosFixture("server_invoice_out.txt")));
    // "é" and "€" in Windows-1252; the data source's customer of record 8; 3 pages.
    EXPECT_TRUE(platform::ContainsStr(out, "Caf\xE9 \x80")) << out;
    EXPECT_TRUE(platform::ContainsStr(out, "Bolt"));
    EXPECT_TRUE(platform::ContainsStr(out, "Page No 1/3\r\n\f\r\n"));
    // The caller's file (a mail attachment) holds the same bytes.
    EXPECT_EQ(platform::ReadFileBytes(attachment), out);
    // The field store: the record's fields with their frames, the data source's column as frame 99.
    Tprintdocument& doc = *t.d->PrintDoc;
    const int cust = doc.IndexOfField("custname", 1);
    ASSERT_GE(cust, 0);
    EXPECT_EQ(doc.Fieldlist[static_cast<size_t>(cust)]->FrameNo, 99);
    EXPECT_EQ(doc.Fieldlist[static_cast<size_t>(cust)]->value, "Bolt");
    const int price = doc.IndexOfField("price", 2);
    ASSERT_GE(price, 0);
    EXPECT_EQ(doc.Fieldlist[static_cast<size_t>(price)]->FrameNo, 2);
    EXPECT_FALSE(doc.Fieldlist[static_cast<size_t>(price)]->singular);
    EXPECT_EQ(doc.Fieldlist[static_cast<size_t>(price)]->value, "      2.00");
    // The output engine of the format, set to the caller's file.
    const auto* pr = dynamic_cast<const TDosPrintDoc*>(doc.PR.get());
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(pr->DosPrintFile, attachment);
    // A data-source SQL that fails to open ends the print; no file is written.
    platform::DeleteFile(t.Native(t.start + "dpfile.txt"));
    t.StoreDosForm("dosbad", "", "<sql1>select nosuch from qo_run_cust</sql1>");
    platform::CopyFile(DosFixture("server_invoice.txt"), t.Native(t.start + "Docs\\dosbad.txt"));
    t.d->PrintDocForm(false, "", "dosbad", "");
    EXPECT_NE(t.d->LastPrintError, "");
    EXPECT_FALSE(platform::FileExists(t.Native(t.start + "dpfile.txt")));
}

// A mail's "w__" item of a text print form: the sender's print hook wired to the dispatcher as the mail
// action wires it; the attachment it collects holds the composed bytes.
inline void MailAttachmentThroughThePrintHook(const testsupport::ServerSettings& s, const std::string& kind) {
    Dos t(s, kind);
    t.Exec(
        "insert into prints (name, caption, sname, printdoctype, blobno) values ('dosinv', 'dosinv', "
        "'tsinv', 'D', 1)");
    TXSMTP m;
    m.Qopro = t.c.provider.get();
    m.Parser = t.parser.get();
    m.StructType = "tstruct";
    m.StructName = "sinv";
    m.RecId = "7";
    m.PathName = t.start;
    m.attach = "w__dosinv";
    m.OnPrintDocForm = [&t](bool mode, const std::string& type, const std::string& form,
                            const std::string& file) { t.d->PrintDocForm(mode, type, form, file); };
    m.LoadAttachmentList(0);
    m.AddAttachments(0);
    ASSERT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    ASSERT_EQ(m.FileList.Count(), 1);
    EXPECT_EQ(m.FileList[0], t.start + "dosinv");
    const std::string golden = platform::ReadFileBytes(DosFixture("server_invoice_out.txt"));
    ASSERT_TRUE(platform::FileExists(t.Native(m.FileList[0])));
    EXPECT_EQ(platform::ReadFileBytes(t.Native(m.FileList[0])), golden);
    EXPECT_EQ(t.File("dpfile.txt"), golden);
}

// The template of a text print form comes from the form's stored template: with no file of its name in
// the Docs folder, reading the definition writes the stored one there and the print composes it; a file
// already there is the one printed and is left as it is.
inline void StoredTemplateInTheDocsFolder(const testsupport::ServerSettings& s, const std::string& kind) {
    Dos t(s, kind);
    const std::string docs = t.Native(t.start + "Docs\\dosinv.txt");
    const std::string stored = platform::ReadFileBytes(DosFixture("server_invoice.txt"));
    t.db.admin().Execute(
        "insert into prints (name, caption, sname, printdoctype, blobno, template) values ('dosinv', "
        "'dosinv', 'tsinv', 'D', 1, :t)",
        {db::Param::Blob("t", stored)});
    platform::DeleteFile(docs);
    t.d->PrintDocForm(false, "", "dosinv", "");
    ASSERT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    EXPECT_EQ(platform::ReadFileBytes(docs), stored);
    EXPECT_EQ(t.File("dpfile.txt"), platform::ReadFileBytes(DosFixture("server_invoice_out.txt")));
    const std::string edited = "<ph>\r\nEDITED {docno  }\r\n</ph>\r\n";
    platform::WriteFileBytes(docs, edited);
    t.d->PrintDocForm(false, "", "dosinv", "");
    ASSERT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    EXPECT_EQ(platform::ReadFileBytes(docs), edited);
    EXPECT_TRUE(platform::ContainsStr(t.File("dpfile.txt"), "EDITED ")) << t.File("dpfile.txt");
}

// The document table reader of the text print's data provider: the row of the id set and the input SQLs
// of its document (type and name compared in lower case), placed on the first; an id without a row reads
// no name and no SQL.
inline void DocumentTableAndItsInputSqls(const testsupport::ServerSettings& s, const std::string& kind) {
    Dos t(s, kind);
    t.Exec("insert into doctable (doctableid, docname, doctype) values (5, 'Invoice', 'SINV')");
    t.Exec("insert into doctable (doctableid, docname, doctype) values (6, 'Other', 'SINV')");
    t.Exec(
        "insert into inputsql (inputsqlid, transid, fieldname, sqltext) values (11, 'sinv', 'invoice', "
        "'select 1')");
    t.Exec(
        "insert into inputsql (inputsqlid, transid, fieldname, sqltext) values (12, 'Sinv', 'other', "
        "'select 2')");
    TProvidePrintdata p(t.c.provider.get());
    struct Case {
        int id;
        std::string name, type;
        std::vector<std::string> sqls;  // inputsqlid=sqltext from the first row on
    };
    for (const Case& c : std::vector<Case>{{5, "Invoice", "SINV", {"11=select 1"}},
                                           {6, "Other", "SINV", {"12=select 2"}},
                                           {9, "", "", {}}}) {
        SCOPED_TRACE(c.id);
        p.SetDocTableId(c.id);
        EXPECT_EQ(p.DocTableId(), c.id);
        EXPECT_EQ(p.DOCNAME, c.name);
        EXPECT_EQ(p.DOCTYPE, c.type);
        std::vector<std::string> sqls;
        for (; !p.InputSQL->eof(); p.InputSQL->next())
            sqls.push_back(p.InputSQL->fieldbyname("inputsqlid").AsString() + "=" +
                           p.InputSQL->fieldbyname("sqltext").AsString());
        EXPECT_EQ(sqls, c.sqls);
    }
}

inline void TextPrintsReachTheScheduler(const testsupport::ServerSettings& s, const std::string& kind) {
    if (!testsupport::CupsServer::Installed()) {
        if (std::getenv("CI")) FAIL() << "cupsd is not installed";
        GTEST_SKIP() << "cupsd is not installed";
    }
    testsupport::CupsServer cups;
    cups.Start();
    Dos t(s, kind);
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()),
        textQueue("QO_TEXT_PRINTER", "qo-text");
    platform::WriteFileBytes(t.Native(t.start + "Handle.bat"),
                             "cd %1\r\nTYPE dpfile7.txt > LPT1\r\nrem last\r\n");
    platform::WriteFileBytes(t.Native(t.start + "HandleNetworkPrint.bat"), "cd %1\r\nprint\r\n");
    t.d->PrintDocForm(true, "", "dosinv", "");
    ASSERT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    EXPECT_EQ(t.File("Handle.bat"), "cd %1\r\ntype DPfile7.txt > lpt1\r\nrem last\r\n");
    auto jobs = cups.WaitForJobs(1);
    ASSERT_EQ(jobs.size(), 1u) << cups.Log();
    EXPECT_EQ(jobs[0].queue, "qo-text");
    EXPECT_EQ(jobs[0].bytes, t.File("DPfile7.txt"));
    EXPECT_EQ(jobs[0].bytes, t.File("dpfile.txt"));
    EXPECT_NE(jobs[0].bytes.find('\f'), std::string::npos);

    // Two prints at once in one start folder drawing the same number: two jobs, each its own text.
    TDosObject a, b;
    for (TDosObject* p : {&a, &b}) {
        p->StartPath = t.start;
        p->PrintFileNumber = [] { return 9; };
    }
    a.PrintString = {"first record", "\f"};
    b.PrintString = {"second record", "\f"};
    auto print = [](TDosObject& p) {
        try {
            p.Print();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    };
    std::thread ta(print, std::ref(a)), tb(print, std::ref(b));
    ta.join();
    tb.join();
    jobs = cups.WaitForJobs(3);
    ASSERT_EQ(jobs.size(), 3u);
    for (const TDosObject* p : {&a, &b})
        EXPECT_EQ(
            std::count_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.bytes == p->Text(); }), 1);

    // The network road: PrinterDetails.txt names the scheduler's host and queue.
    testsupport::ScopedSetting port("QO_NETWORK_PRINT_PORT",
                                    cups.Server().substr(cups.Server().find(':') + 1));
    platform::WriteFileBytes(t.Native(t.start + "PrinterDetails.txt"), "127.0.0.1\r\nqo-text\r\n");
    t.d->PrintDocForm(true, "", "dosinv", "");
    ASSERT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    jobs = cups.WaitForJobs(4);
    ASSERT_EQ(jobs.size(), 4u);
    const std::string network = t.File("DPfile7.txt");
    EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.bytes == network; }), 2);
    EXPECT_EQ(t.File("HandleNetworkPrint.bat"),
              "cd %1\r\nprint /d:\\\\127.0.0.1\\qo-text " + t.start + "DPfile7.txt\r\n");
    // Details that name no printer: the message (logged: no terminal), no job.
    for (const char* details : {"\r\nqo-text\r\n", "127.0.0.1\r\n \r\n", "a/b\r\nqo-text\r\n"}) {
        platform::WriteFileBytes(t.Native(t.start + "PrinterDetails.txt"), details);
        t.d->PrintDocForm(true, "", "dosinv", "");
        EXPECT_EQ(t.d->LastPrintError, "");
    }
    EXPECT_TRUE(platform::ContainsStr(t.ErrorLog(), "Please provide the share name of the printer"));
    EXPECT_TRUE(platform::ContainsStr(t.ErrorLog(), "Please provide the computer name or the IP address"));
    platform::DeleteFile(t.Native(t.start + "PrinterDetails.txt"));

    // A service session writes "<formname>.txt" and sends nothing.
    t.g().IsService = true;
    t.d->PrintDocForm(true, "", "dosinv", "");
    EXPECT_EQ(t.d->LastPrintError, "") << t.ErrorLog();
    EXPECT_TRUE(platform::FileExists(t.Native(t.start + "dosinv.txt")));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(cups.Jobs().size(), 4u);
}

}  // namespace dosprintservertest

#define QO_DOS_PRINT_SERVER_CASES(Suite, server, kind)                                       \
    QO_SERVER_CASES(Suite, server, kind, dosprintservertest, FixedPagesThroughTheDispatcher, \
                    MailAttachmentThroughThePrintHook, StoredTemplateInTheDocsFolder,        \
                    DocumentTableAndItsInputSqls, TextPrintsReachTheScheduler)
