#pragma once
// The attachment and print tasks on a real server, written once and run on each kind: attachments of a
// record of the order form (tests/fixtures/forms/sord.xml, whose attachment table the import makes)
// stored, viewed and downloaded, and the report-template lookup that picks the report task.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/actions/PrintTestSupport.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/provider/ProviderUsersCases.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"

namespace printservertest {

// An engine on record 17 of the order form, in a fresh schema holding the form's tables.
struct PrintDb {
    PrintDb(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), session(db, kind, s.password) {
        TGeneralFunctions& g = storeservertest::TestApp(session, "admin", &trace);
        start = g.StartPath;
        platform::ForceDirectories(start);
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        for (const char* form : {"cust.xml", "sord.xml"})
            EXPECT_EQ(testsupport::MakeFormTablesFromFile(*provider, testsupport::FormFixture(form)).log,
                      std::vector<std::string>{});
        engine = std::make_unique<TDoCoreAction>(provider.get());
        engine->sName = engine->transid = "sord";
        engine->stype = "tstructs";
        engine->RecId = "17";
    }
    ~PrintDb() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    TSorvoEVAL& p() { return *engine->CoreParser; }
    std::string Run(const std::string& task, const std::string& params) {
        return step.Run(e(), task, params);
    }
    // The error text the task raised, or "" when it answered.
    std::string Fails(const std::string& task, const std::string& params) {
        try {
            step.Run(e(), task, params);
        } catch (const std::exception& x) {
            return x.what();
        }
        return {};
    }
    std::string Commands() { return printtest::Commands(e()); }
    std::string Messages() { return printtest::Messages(e()); }
    std::string One(const std::string& sql) {
        std::unique_ptr<TXDS> d(provider->dbm->GetXDS(nullptr));
        d->SetSqlText(sql);
        d->open();
        const std::string v = d->eof() ? "<none>" : d->Query()->FieldText(0);
        d->close();
        return v;
    }
    bool Traced(const std::string& line) const {
        for (const std::string& t : trace)
            if (t == line) return true;
        return false;
    }
    // A file of the start folder, or of one of its folders.
    std::string At(const std::string& name) const { return start + name; }

    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::string start;  // ends with its separator
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TDoCoreAction> engine;
    printtest::Step step;
};

using provtest::Bytes;

inline void AttachmentsAreStoredAndViewed(const testsupport::ServerSettings& s, const std::string& kind) {
    PrintDb t(s, kind);
    const std::string big = Bytes(70000, 1), small = Bytes(10, 2);
    platform::WriteFileBytes(t.At("a.pdf"), big);
    platform::WriteFileBytes(t.At("c.txt"), small);

    // Stored in pieces; the answer is also a message.
    t.p().RegisterVar("__file", 'c', "a.pdf,c.txt");
    EXPECT_EQ(t.Run("doattach", ""), "File attached successfully");
    EXPECT_EQ(t.Messages(), "File attached successfully,");
    EXPECT_EQ(t.One("select count(*) from sordattach where recordid = 17 and filename = 'a.pdf'"), "3");
    EXPECT_EQ(t.One("select count(*) from sordattach where recordid = 17 and filename = 'c.txt'"), "1");

    // A file that is not there is not reported as attached.
    t.p().RegisterVar("__file", 'c', "missing.doc");
    EXPECT_EQ(t.Fails("attach", ""),
              "<error> File :" + platform::NativePath(t.At("missing.doc")) + " does not exists.</error>");
    EXPECT_EQ(t.One("select count(*) from sordattach where filename = 'missing.doc'"), "0");

    // Viewed back into the start folder byte for byte, by the other letter case.
    platform::DeleteFile(t.At("a.pdf"));
    t.p().RegisterVar("fname", 'c', "A.PDF");
    EXPECT_EQ(t.Run("view attachment", "<p><attachmentformlist>:fname</attachmentformlist></p>"), "A.PDF");
    EXPECT_EQ(t.Commands(), R"({"cmd":"openfile","cmdval":"A.PDF"},)");
    EXPECT_EQ(platform::ReadFileBytes(t.At("A.PDF")), big);

    // A name that reaches out of the start folder is refused and opens nothing.
    t.p().RegisterVar("fname", 'c', "../c.txt");
    EXPECT_EQ(t.Fails("view attachment", "<p><attachmentformlist>:fname</attachmentformlist></p>"),
              "Invalid file name '../c.txt'");
    EXPECT_EQ(t.Commands(), R"({"cmd":"openfile","cmdval":"A.PDF"},)");
}

inline void AttachmentsAreDownloaded(const testsupport::ServerSettings& s, const std::string& kind) {
    PrintDb t(s, kind);
    const std::string a = Bytes(70000, 3), b = Bytes(300, 4), c = Bytes(5, 5);
    platform::WriteFileBytes(t.At("a.pdf"), a);
    platform::WriteFileBytes(t.At("b.doc"), b);
    platform::WriteFileBytes(t.At("c.txt"), c);
    EXPECT_EQ(t.provider->SetAttachments("sord", "17", "a.pdf,b.doc,c.txt"), "done");
    EXPECT_EQ(t.provider->SetAttachments("sord", "18", "c.txt"), "done");
    const std::string folder = t.start + "Downloads\\";
    auto download = [&](const std::string& args) {
        t.Run("scripts", "<p><e><l>downloadattachment(" + args + ")</l></e></p>");
    };
    auto downloaded = [&](const std::string& name) { return platform::ReadFileBytes(folder + name); };
    const std::string filepath = R"({"cmd":"filepath","cmdval":")" +
                                 platform::StringReplace(folder, "\\", "\\\\", platform::rfReplaceAll) +
                                 R"("},)";

    // Every file of the record, once each; the folder is told once per engine.
    t.p().RegisterVar("rid", 'c', "17");
    download("{sord},{:rid},{*},{C:\\elsewhere}");
    EXPECT_EQ(downloaded("a.pdf"), a);
    EXPECT_EQ(downloaded("b.doc"), b);
    EXPECT_EQ(downloaded("c.txt"), c);
    EXPECT_EQ(t.Commands(), filepath);
    EXPECT_EQ(t.Messages(), "");
    EXPECT_TRUE(t.Traced("Executing Bulk DownLoad Attachment."));

    // Names from a list (trimmed, by either letter case) or a variable; a path is taken by its base name.
    for (const char* name : {"a.pdf", "b.doc", "c.txt"}) platform::DeleteFile(folder + name);
    t.p().RegisterVar("names", 'c', "..\\..\\B.DOC");
    download("{sord},{17},{c.txt, A.PDF},{}");
    download("{:form},{17},{:names},{}");  // form unset: nothing happens
    t.p().RegisterVar("form", 'c', "sord");
    download("{:form},{17},{:names},{}");
    EXPECT_EQ(downloaded("c.txt"), c);
    EXPECT_EQ(downloaded("A.PDF"), a);
    EXPECT_EQ(downloaded("B.DOC"), b);
    EXPECT_EQ(t.Commands(), filepath);
    EXPECT_TRUE(t.Traced("Transid not defined in action."));

    // Missing arguments only trace.
    download("{sord},{},{*},{}");
    EXPECT_TRUE(t.Traced("RecordId not defined in action."));
    download("{sord},{17},{},{}");
    EXPECT_TRUE(t.Traced("AttachmentNames not defined in action."));
    EXPECT_EQ(t.Messages(), "");

    // A failed fetch stops the fetches and gives one message; a form name must be an identifier.
    for (const std::string form : {"nosuch", "sord where 1=1 --"}) {
        TDoCoreAction other(t.provider.get());
        printtest::Step step;
        step.Run(other, "scripts",
                 "<p><e><l>downloadattachment({" + form + "},{17},{x.pdf,c.txt},{})</l></e></p>");
        const std::string messages = printtest::Messages(other);
        EXPECT_EQ(messages.rfind("File x.pdf not downloaded because of : ", 0), 0u) << messages;
        EXPECT_EQ(messages.find("c.txt"), std::string::npos) << messages;
        EXPECT_EQ(printtest::Commands(other), "");
    }
}

// The print source of a list that names a variable: a report template goes to the report task, any other
// print form to the PDF or print task.
inline void ReportTemplatesPickTheReportTask(const testsupport::ServerSettings& s, const std::string& kind) {
    PrintDb t(s, kind);
    printtest::Recorder r;
    printtest::FactoryScope f(r);
    t.db.admin().ExecuteDirect("insert into zantroreports (caption, blobno) values ('salesrep', 1)");
    t.session.dbm->gf->IsService = true;
    t.p().RegisterVar("pf", 'c', "SalesRep.v1.fr3");
    r.answer = "s17.pdf";
    EXPECT_EQ(t.Run("pdf", "<p><pdfformlist>:pf</pdfformlist><pdffilename>s17.pdf</pdffilename></p>"),
              "s17.pdf");
    t.p().RegisterVar("pf", 'c', "Other.txt");
    r.answer.clear();
    EXPECT_EQ(t.Run("print form", "<p><printformlist>:pf</printformlist></p>"),
              "opendocument," + t.start + "\\Other.txt");
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"FastReportPrint(17|:pf|s17.pdf)",
                                        "PrintDocument(17|Other.txt|" + t.start + "\\Other.txt|file)"}));
    EXPECT_EQ(
        t.Commands(),
        R"({"cmd":"openfile","cmdval":"PDF\\s17.pdf"},{"cmd":"openfile","cmdval":"Other.txt","print":"yes"},)");
}

}  // namespace printservertest

#define QO_PRINT_SERVER_CASES(Suite, server, kind)                                       \
    QO_SERVER_CASES(Suite, server, kind, printservertest, AttachmentsAreStoredAndViewed, \
                    AttachmentsAreDownloaded, ReportTemplatesPickTheReportTask)
