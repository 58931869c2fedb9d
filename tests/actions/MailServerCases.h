#pragma once
// The mail and message tasks on a real server, written once and run on each kind: "send" into the message
// tables of user groups, and "email" delivered to an SMTP server on 127.0.0.1 with the print dispatcher
// absent or a recording stand-in. The forms are those of the importer's cases (customer form cust with
// Acme 55 and Bolt 56).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/PrintDocs.h"
#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/dataexchange/ImportServerCases.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/PublishServerCases.h"

namespace mailtasktest {

using importservertest::ImportDb;

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A print dispatcher that records its calls and writes the files it is asked for.
struct RecordingPrintDocs : TPrintDocs {
    explicit RecordingPrintDocs(std::vector<std::string>& calls) : calls_(calls) {}
    bool BulkPrint() override { return true; }
    std::string FastReportPrint(double, const std::string&, const std::string&) override { return {}; }
    std::string PDFPrint(double id, const std::string& form, const std::string& file) override {
        calls_.push_back("pdf " + platform::FloatToStr(id) + " " + form + " " + Transid);
        platform::WriteFileBytes(platform::NativePath(file), "pdf");
        return file;
    }
    void PrintDocForm(bool, const std::string& type, const std::string& form,
                      const std::string& file) override {
        calls_.push_back("form " + type + " " + form + " " + Transid + (storedata ? " store" : "") +
                         (parser ? " parser" : ""));
        platform::WriteFileBytes(platform::NativePath(file), "printed " + form);
    }
    void PrintDocument(double, const std::string&, const std::string&, bool) override {}
    std::vector<std::string>& calls_;
};

// Installs the recording dispatcher for the scope.
struct PrintDocsInstalled {
    PrintDocsInstalled() {
        SetPrintDocsFactory([this](TQoProvider&) { return std::make_unique<RecordingPrintDocs>(calls); });
    }
    ~PrintDocsInstalled() { SetPrintDocsFactory({}); }
    std::vector<std::string> calls;
};

// An engine on the importer's session, with an error log, the mail settings pointing at an SMTP sink, and
// users in two groups with message tables msgs1 and msgs3 (msgs2 is the platform's own message table of
// the catalogue, which the baseline makes).
struct MailTasks {
    MailTasks(const testsupport::ServerSettings& s, const std::string& kind)
        : d(s, kind), sink(dir / "mail", {}) {
        TGeneralFunctions& g = d.g();
        g.Qop_logstr = "LOG";
        g.DoDebug->Qop_logfname = dir / "error.log";
        d.db.StoreAppProps("<root><props><mail><host>127.0.0.1</host><port>" + std::to_string(sink.Port()) +
                               "</port><userid/><password/></mail></props></root>",
                           1);
        const std::string time = kind == "postgre" ? "timestamp" : "datetime";
        for (const char* t : {"msgs1", "msgs3"})
            Exec(std::string("create table ") + t + " (msgtime " + time +
                 ", msg varchar(2000), msgfrom varchar(50), msgto varchar(50), sname varchar(20), recordid "
                 "varchar(20), msgno numeric(10))");
        for (const char* u :
             {"'ann', 'sales', 1", "'bob', 'sales', 1", "'cat', 'ops', 3", "'dan', 'lost', 7"})
            Exec(std::string("insert into qousers (username, usergroup, groupno) values (") + u + ")");
        Exec("update qousers set email = 'alice@example.test' where username = 'ann'");
        Exec("insert into qousers (username, email) values ('alice', 'alice@example.test')");
        engine = std::make_unique<TDoCoreAction>(d.provider.get());
    }
    ~MailTasks() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    void Exec(const std::string& sql) { d.db.admin().ExecuteDirect(sql); }
    std::string Run(const std::string& task, const std::string& params) {
        doc = platform::TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"" + task + "\">" +
                                              params + "</s></act>");
        e().root = doc.DocumentElement();
        return e().ExecTask(0);
    }
    std::string Messages() const {
        return engine->msgnode.substr(std::string(TDoCoreAction::MessageOpening).size());
    }
    std::vector<std::string> Log() const { return publishtest::LogLines(dir / "error.log"); }

    TempFolder dir;
    ImportDb d;
    testsupport::SmtpSink sink;
    std::unique_ptr<TDoCoreAction> engine;
    platform::TXMLDocument doc;
};

// ---- send

inline void SendWritesOneNumberedRowPerRecipient(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    MailTasks t(s, kind);
    TDoCoreAction& e = t.e();
    e.CoreParser->RegisterVar("u", 'c', "cat");
    e.CoreParser->RegisterVar("qty", 'n', "4");
    e.OnGetparser = [&e](const std::string& task) { return task == "calc" ? e.CoreParser : nullptr; };
    e.stype = "tstructs";
    e.transid = "cust";
    e.RecId = "55";
    const std::string day = t.d.One(kind == "postgre" ? "select to_char(now(), 'YYYY-MM-DD')"
                                                      : "select date_format(now(), '%Y-%m-%d')");
    // Two groups and a user named by a variable; the text from the grandchildren, one looked up in a task.
    EXPECT_EQ(t.Run("send",
                    "<p><withdata>True</withdata><groups>sales,ops</groups><users>:u</users>"
                    "<msg><a><v>Hello</v></a><b><v>:calc.qty</v></b></msg></p>"),
              "Done");
    // The group's users come as the database answers them; each row has its own number.
    EXPECT_EQ(t.d.Rows("select msgto, msg, msgfrom, sname, recordid from msgs1 order by msgto"),
              (std::vector<std::string>{"ann| Hello 4|alice|tcust|55", "bob| Hello 4|alice|tcust|55"}));
    EXPECT_EQ(t.d.Rows("select msgno from msgs1 order by msgno"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(t.d.Rows("select msgto, msgno from msgs3 order by msgno"),
              (std::vector<std::string>{"cat|1", "cat|2"}));
    EXPECT_EQ(
        t.d.One(kind == "postgre"
                    ? "select count(*) from msgs3 where to_char(msgtime, 'YYYY-MM-DD') = '" + day + "'"
                    : "select count(*) from msgs3 where date_format(msgtime, '%Y-%m-%d') = '" + day + "'"),
        "2");

    // withdata in another case, a plain text: no structure and record; the numbers go on.
    EXPECT_EQ(t.Run("send", "<p><withdata>true</withdata><users>bob</users><msg>It's done</msg></p>"),
              "Done");
    EXPECT_EQ(t.d.Rows("select msg, sname, recordid, msgno from msgs1 where msgno = 3"),
              (std::vector<std::string>{"It's done|||3"}));

    // No message table: a group item with a leading blank, a user without a row, a group without a table.
    const std::string noTable = "Message table not found.... cannot send message...";
    for (const char* params : {"<p><groups>sales, ops</groups></p>", "<p><users>nobody</users></p>",
                               "<p><groups>lost</groups></p>"})
        EXPECT_EQ(t.Run("send", params), noTable) << params;
    // Rows written before the failure stay: sales got its rows before " ops" failed.
    EXPECT_EQ(t.d.One("select count(*) from msgs1"), "5");
    const auto log = t.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "LOG\\uDoCoreAction\\SendMessage - " + noTable);
}

// ---- email

inline std::string MailNode(const std::string& inner) {
    return "<param>" + inner + "<msoutlook>false</msoutlook></param>";
}

inline void EmailGoesThroughTheMailSender(const testsupport::ServerSettings& s, const std::string& kind) {
    MailTasks t(s, kind);
    TDoCoreAction& e = t.e();
    e.CoreParser->RegisterVar("custname", 'c', "Acme");
    t.Exec(
        "insert into prints (name, caption, sname, printdoctype, blobno) values ('pick', 'pick', 'tcust', "
        "'R', 1)");

    // A plain mail from the session user's address.
    t.d.g().username = "ann";
    EXPECT_EQ(t.Run("email", MailNode("<mailto>to@example.test</mailto><cc/><subject>For :custname</subject>"
                                      "<body><IO>Hello</IO></body>")),
              "");
    EXPECT_EQ(e.mstatus, 1);
    EXPECT_EQ(e.errmsg, "");
    auto mails = t.sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(Has(mails[0], "Subject: For Acme"));
    EXPECT_TRUE(Has(mails[0], "alice@example.test"));

    // A print form of the form's record without a print dispatcher: the mail fails with one message.
    e.stype = "tstructs";
    e.sName = "cust";
    e.RecId = "55";
    const std::string node =
        MailNode("<mailto>to@example.test</mailto><cc/><subject>Doc</subject><edAttach>w__pick</edAttach>");
    EXPECT_EQ(t.Run("email", node), "");
    EXPECT_EQ(e.mstatus, 2);
    EXPECT_EQ(e.errmsg, "The print dispatcher is not available.");
    EXPECT_EQ(t.Messages(), "The print dispatcher is not available.,");
    EXPECT_EQ(t.sink.Mails().size(), 1u);

    // With a dispatcher the hooks print into the mail; a form gets the record store and parser.
    {
        PrintDocsInstalled docs;
        EXPECT_EQ(t.Run("email", node), "");
        EXPECT_EQ(e.mstatus, 1);
        EXPECT_EQ(docs.calls, std::vector<std::string>{"form R pick cust parser"});
        mails = t.sink.Mails();
        ASSERT_EQ(mails.size(), 2u);
        EXPECT_TRUE(Has(mails[1], platform::EncodeBase64("printed pick")));
    }

    // Missing settings fail the same way; during a login the failure is also raised.
    t.Exec("update qoprops set props = '<root><props><mail></mail></props></root>' where name = 'app'");
    e.stype.clear();
    e.msgnode = TDoCoreAction::MessageOpening;
    const std::string missing = "Authentication details for sending mail are not found";
    EXPECT_EQ(t.Run("email", MailNode("<mailto>to@example.test</mailto>")), "");
    EXPECT_EQ(e.mstatus, 2);
    EXPECT_EQ(t.Messages(), missing + ",");
    t.d.g().ServiceName = "Login";
    EXPECT_THROW(
        e.SendMail(platform::TXMLDocument::FromXML(MailNode("<mailto>x@y</mailto>")).DocumentElement()),
        std::exception);
    t.d.g().ServiceName.clear();
    // A structure type the engine does not mail from.
    t.Exec("update qoprops set props = '<root><props><mail><host>127.0.0.1</host><port>" +
           std::to_string(t.sink.Port()) + "</port></mail></props></root>' where name = 'app'");
    e.stype = "pages";
    e.SendMail(platform::TXMLDocument::FromXML(MailNode("<mailto>x@y</mailto>")).DocumentElement());
    EXPECT_EQ(e.mstatus, 2);
    EXPECT_EQ(e.errmsg, "Mails cannot be sent from a structure of type 'pages'");
}

}  // namespace mailtasktest

#define QO_MAIL_TASK_SERVER_CASES(Suite, server, kind)                                       \
    QO_SERVER_CASES(Suite, server, kind, mailtasktest, SendWritesOneNumberedRowPerRecipient, \
                    EmailGoesThroughTheMailSender)
