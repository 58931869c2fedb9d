#pragma once
// Cases of the acting side of the approval workflow on a real server, written once and run on each kind:
// status texts and history views, handed-over and pending tasks, and workflow mails with their action
// links delivered to an SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/FakeGitHost.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/TestServers.h"
#include "tests/transactions/PublishServerCases.h"
#include "transactions/uWorkFlowRuntime.h"

namespace workflowact {

// Sets an environment setting for the scope (unset with an empty value).
struct Setting {
    Setting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1);
    }
    ~Setting() { had_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A session on a fresh baseline schema with the form wfa: its primary table and history table made here,
// its tstructs row, and the users of the cases.
struct Env {
    Env(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind),
          session(db, kind, s.password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          parser(std::make_unique<TSorvoEVAL>(provider.get())),
          kind(kind) {
        TGeneralFunctions& g = G();
        g.username = "ann";
        g.Qop_logstr = "LOG";
        g.connectionname = "app1";
        g.DoDebug->Qop_logfname = session.dir / "error.log";
        g.DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        Exec(
            "create table wfa (wfaid numeric(16,0), docno varchar(20), wkid varchar(50), app_level "
            "numeric(3,0), "
            "app_desc numeric(1,0), app_slevel numeric(3,0), wfroles varchar(2000))");
        Exec(
            "create table wfaworkflow (recordid numeric(16,0), updusername varchar(50), app_datetime "
            "varchar(25), "
            "app_level numeric(3,0), app_desc numeric(1,0), comments varchar(2000))");
        Exec("insert into tstructs (name, caption, blobno) values ('wfa', 'Purchase request', 1)");
        for (const char* u : {"ann", "bob", "carl", "dan", "eve"})
            Exec(std::string("insert into qousers (username, email, actflag) values ('") + u + "', '" + u +
                 "@example.test', 't')");
        Exec("update qousers set email = null where username = 'eve'");
    }
    TGeneralFunctions& G() { return *session.dbm->gf; }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    // A runtime of the form for the user.
    std::unique_ptr<TWorkflowRuntime> Runtime(const std::string& user, const std::string& groups) {
        G().username = user;
        G().usergroup = groups;
        auto rt = std::make_unique<TWorkflowRuntime>(provider.get());
        rt->Parser = parser.get();
        rt->Active = true;
        rt->Ftransid = "wfa";
        return rt;
    }
    // The history time of base + seconds in the kind's stored form.
    std::string Time(int seconds) const {
        const platform::TDateTime t = base + seconds / 86400.0;
        return session.dbm->gf->ConvertToDBDateTime(kind == "mariadb" ? "mysql" : kind, t);
    }
    std::string Shown(int seconds) const {
        const platform::TFormatSettings& f = session.dbm->gf->ShortDateFormat;
        return platform::FormatDateTime(f.ShortDateFormat + " " + f.ShortTimeFormat, base + seconds / 86400.0,
                                        f);
    }
    void History(int rid, const std::string& user, int seconds, int level, int code,
                 const std::string& comments) {
        Exec(
            "insert into wfaworkflow (recordid, updusername, app_datetime, app_level, app_desc, comments) "
            "values (" +
            std::to_string(rid) + ", '" + user + "', '" + Time(seconds) + "', " + std::to_string(level) +
            ", " + std::to_string(code) + ", '" + comments + "')");
    }
    void Task(int rid, const std::string& from, const std::string& to, int status, int level) {
        Exec("insert into qotasks (fromwhom, towhom, sname, recordid, status, message, app_level) values ('" +
             from + "', '" + to + "', 'wfa', " + std::to_string(rid) + ", " + std::to_string(status) +
             ", 'Purchase request : Your Action is Required', " + std::to_string(level) + ")");
    }
    std::vector<std::string> Log() const { return publishtest::LogLines(session.dir / "error.log"); }

    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TSorvoEVAL> parser;
    std::string kind;
    std::vector<std::string> trace;
    platform::TDateTime base = platform::EncodeDateTime(2026, 3, 9, 14, 5, 0, 0);
};

// The text of a query's first column, row by row.
inline std::vector<std::string> Column(Env& e, const std::string& sql) {
    std::unique_ptr<TXDS> q(e.session.dbm->GetXDS(nullptr));
    q->SetSqlText(sql);
    q->open();
    std::vector<std::string> out;
    for (q->first(); !q->eof(); q->next()) out.push_back(q->fieldbyname(q->Fields()[0]).AsString());
    return out;
}

inline void StatusTexts(const testsupport::ServerSettings& s, const std::string& kind) {
    Env e(s, kind);
    auto rt = e.Runtime("ann", "A");
    // Record 1: created, then saved again; pending with bob.
    e.History(1, "ann", 0, 0, 0, "");
    e.Task(1, "ann", "bob", 1, 1);
    EXPECT_EQ(rt->GetStatus("wfa", "1"), "Created by ann on " + e.Shown(0) + ". Pending with bob.");
    EXPECT_EQ(rt->AppStatus, "Created");
    e.History(1, "ann", 60, 0, 0, "");
    EXPECT_EQ(rt->GetStatus("wfa", "1"), "Modified by ann on " + e.Shown(60) + ". Pending with bob.");

    // Record 2: two approvals on level 2, both shown with the later time, oldest first; three pending
    // users give three names and "..".
    e.History(2, "ann", 0, 0, 0, "");
    e.History(2, "bob", 120, 1, 4, "");
    e.History(2, "carl", 180, 2, 4, "");
    e.History(2, "dan", 240, 2, 4, "");
    for (const char* u : {"bob", "carl", "dan"}) e.Task(2, "ann", u, 1, 3);
    e.Task(2, "ann", "eve", 0, 2);
    EXPECT_EQ(rt->GetStatus("wfa", "2"), "Approved by carl on " + e.Shown(240) + ", Approved by dan on " +
                                             e.Shown(240) + ". Pending with bob,carl,dan...");
    EXPECT_EQ(rt->AppStatus, "Approve");

    // Record 3: the remarks of automatic and delegated steps; the acted message of each level.
    e.History(3, "ann", 0, 0, 0, "");
    e.History(3, "bob", 300, 1, 2, "Forwarded by Bob for Ann");
    e.History(3, "carl", 360, 2, 4, "Autoapproved for C role.");
    e.History(3, "dan", 420, 3, 3, "please check");
    EXPECT_EQ(rt->GetStatus("wfa", "3"), "Returned by dan on " + e.Shown(420) + ".");
    EXPECT_EQ(rt->GetActedMessage("wfa", "3", 1), "This transaction has been forwarded by bob for ann.");
    EXPECT_EQ(rt->GetActedMessage("wfa", "3", 2), "This transaction has been autoapproved by system.");
    EXPECT_EQ(rt->GetActedMessage("wfa", "3", 3),
              "This transaction has been Returned by dan on " + e.Time(420) + ".");
    EXPECT_EQ(rt->GetActedMessage("wfa", "3", 4), "");
    e.History(4, "bob", 0, 1, 4, "Forwarded by Bob for Ann");
    EXPECT_EQ(rt->GetStatus("wfa", "4"), "Forwarded by Bob for Ann on " + e.Shown(0) + ".");

    // The history view: latest first, the first row Created and a later save Modified.
    const platform::TXMLDocument h = rt->SendHistory("wfa", "1");
    const auto rows = h.DocumentElement().ChildElements();
    ASSERT_EQ(rows.size(), 2u);
    std::vector<std::string> names;
    for (const auto& c : rows[0].ChildElements()) names.push_back(platform::LowerCase(c.NodeName()));
    EXPECT_EQ(names, (std::vector<std::string>{"levelno", "datetime", "username", "status", "comments"}));
    EXPECT_EQ(rows[0].ChildElements()[3].Text(), "Modified");
    EXPECT_EQ(rows[1].ChildElements()[3].Text(), "Created");
    EXPECT_EQ(rows[1].ChildElements()[1].Text(), e.Shown(0));
    EXPECT_EQ(rows[1].ChildElements()[2].Text(), "ann");
    const platform::TXMLDocument h3 = rt->SendHistory("wfa", "3");
    std::vector<std::string> statuses;
    for (const auto& r : h3.DocumentElement().ChildElements())
        statuses.push_back(r.ChildElements()[3].Text());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Return", "Approved", "Forwarded", "Created"}));
    rt->Active = false;
    EXPECT_EQ(rt->SendHistory("wfa", "1").Xml(), "<root></root>");
}

inline void PendingTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    Env e(s, kind);
    auto rt = e.Runtime("ann", "A");
    EXPECT_EQ(rt->GetUserPendingTasks("ann").Xml(), "<root></root>");
    e.Task(1, "bob", "ann", 1, 1);
    e.Task(2, "bob", "ann", 1, 1);
    e.Task(3, "bob", "ann", 1, 1);
    e.Task(4, "bob", "ann", 0, 1);  // done: not listed
    e.Exec(
        "insert into qodelegatedtasks (fromuser, sname, recordid, delegated, del_user, finalapprove, uroles) "
        "values ('ann', 'wfa', 2, 'T', 'carl', 'f', 'A'), ('ann', 'wfa', 2, 'T', 'dan', 't', 'A'), "
        "('ann', 'wfa', 3, 'T', 'ann', '', 'A'), ('bob', 'wfa', 1, 'T', 'eve', 'T', 'B')");
    const platform::TXMLDocument d = rt->GetUserPendingTasks("ann");
    std::vector<std::string> rows;
    for (const auto& r : d.DocumentElement().ChildElements()) {
        std::string line;
        for (const auto& c : r.ChildElements()) line += (line.empty() ? "" : "|") + c.Text();
        rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    const std::string m = "Purchase request : Your Action is Required|wfa|";
    EXPECT_EQ(rows, (std::vector<std::string>{
                        m + "1|Purchase request|bob|ann|F", m + "2|Purchase request|bob|carl|T",
                        m + "2|Purchase request|bob|dan|T", m + "3|Purchase request|bob|ann|F"}));

    // Whether the acting user holds the record as a handed-over task, and whether his action is final.
    struct Case {
        std::string user;
        double rid;
        bool delegated, final;
        std::string groups;
    };
    const std::vector<Case> cases = {
        {"carl", 2, true, false, "A"}, {"dan", 2, true, true, "A"}, {"ann", 3, true, true, "A"},
        {"eve", 1, true, true, "B"},   {"bob", 2, false, true, ""},
    };
    for (const Case& c : cases) {
        auto r = e.Runtime(c.user, "");
        r->DlgFromUserGroup = "stale";
        EXPECT_EQ(r->IsDelegatedTask("wfa", c.rid), c.delegated) << c.user;
        EXPECT_EQ(r->DlgTaskFinalApprove, c.final) << c.user;
        EXPECT_EQ(r->DlgFromUserGroup, c.groups) << c.user;
    }
}

// Undoes the quoted-printable transfer coding of a mail text.
inline std::string FromQuotedPrintable(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;  // a soft line break
        } else if (s[i] == '=' && i + 1 < s.size() && s[i + 1] == '\n') {
            i += 1;
        } else if (s[i] == '=' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The "enc" values of the links in a mail, in order.
inline std::vector<std::string> Links(const std::string& mail) {
    const std::string text = FromQuotedPrintable(mail);
    std::vector<std::string> out;
    for (size_t at = text.find("?enc="); at != std::string::npos; at = text.find("?enc=", at + 1)) {
        const size_t end = text.find('"', at);
        out.push_back(text.substr(at + 5, end - at - 5));
    }
    return out;
}

inline void Mails(const testsupport::ServerSettings& s, const std::string& kind) {
    Env e(s, kind);
    TempFolder dir;
    std::string cert, key;
    testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
    Setting ca("QO_SMTP_CA_FILE", cert);
    Setting tls("QO_SMTP_TLS_MODE", "starttls");
    Setting linkKey("QO_WORKFLOW_LINK_KEY", "k-test-1");
    testsupport::SmtpSinkOptions o;
    o.mode = "starttls";
    o.cert = cert;
    o.key = key;
    testsupport::SmtpSink sink(dir / "sink", o);
    const platform::TXMLDocument mailprops =
        platform::TXMLDocument::FromXML("<mail><host>127.0.0.1</host><port>" + std::to_string(sink.Port()) +
                                        "</port><userid/><password/></mail>");
    e.G().mailprops = mailprops.DocumentElement();

    // The mail settings: a url from a parser variable; the copy columns are added outside a transaction.
    e.Exec(
        "insert into qoworkflow (name, caption, appemail, mailcontent, chkms, url, mailsub, attach, auth) "
        "values "
        "('WK1', 'Purchase', 't', 'Dear approver,\nStatus: :QOP_WorkflowStatus\nThanks', '', ':wfurl', "
        "'Approval needed', '', 't')");
    e.parser->RegisterVar("wfurl", 'c', "https://app.example.test/wfaction");
    auto rt = e.Runtime("ann", "A");
    EXPECT_FALSE(e.provider->FieldFound("bcc", "qoworkflow"));
    rt->LoadMailSettings("WK1");
    EXPECT_TRUE(e.provider->FieldFound("bcc", "qoworkflow"));
    EXPECT_TRUE(rt->chkmailcont);
    EXPECT_EQ(rt->fromurl, "https://app.example.test/wfaction");
    EXPECT_EQ(rt->Mmailsub, "Approval needed");

    // Record 5 waits at level 2 for bob and eve (eve has no address).
    e.Exec(
        "insert into wfa (wfaid, docno, wkid, app_level, app_desc, app_slevel, wfroles) values (5, 'PR-5', "
        "'WK1', 1, 4, 0, '')");
    e.History(5, "ann", 0, 0, 0, "");
    e.History(5, "carl", 60, 1, 4, "");
    e.Task(5, "carl", "bob", 1, 2);
    e.Task(5, "carl", "eve", 1, 2);
    rt->Wtransid = "wfa";
    rt->Wrecordid = "5";
    rt->Wwkid = "WK1";
    rt->Wapplevel = 1;
    rt->WLevel = "Level2";
    rt->AppStatus = "Approve";
    rt->WActList.Clear();
    rt->WActList.Add("approve");
    rt->WActList.Add("return");
    rt->maillist.Clear();
    rt->maillist.Add("bob");
    rt->maillist.Add("eve");
    try {
        rt->SendMailWorkflow();
        ADD_FAILURE() << "a recipient without address is reported";
    } catch (const std::exception& ex) {
        EXPECT_EQ(std::string(ex.what()), "Error : No e-mail address for eve");
    }
    std::vector<std::string> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(Has(mails[0], "X-Envelope-To: bob@example.test"));
    // The sender is the acting user's own address.
    EXPECT_TRUE(Has(mails[0], "X-Envelope-From: <ann@example.test>") ||
                Has(mails[0], "X-Envelope-From: ann@example.test"));
    EXPECT_TRUE(Has(mails[0], "Subject: Approval needed"));
    EXPECT_TRUE(Has(mails[0], "text/html"));
    const std::string html = FromQuotedPrintable(mails[0]);
    EXPECT_TRUE(Has(html, "Status: Approved by carl on " + e.Shown(60) + ". Pending with bob,eve."));
    EXPECT_TRUE(Has(html, "bgcolor=\"#339933\""));
    EXPECT_TRUE(Has(html, "bgcolor=\"#616161\""));
    EXPECT_FALSE(Has(html, "#e74c3c"));
    const std::vector<std::string> links = Links(mails[0]);
    ASSERT_EQ(links.size(), 2u);
    std::vector<std::string> items;
    std::string err;
    ASSERT_TRUE(rt->VerifyActionLink(links[0], items, err)) << err;
    EXPECT_EQ(items, (std::vector<std::string>{"app1", "wfa", "5", "WK1", "1", "2", "approve", "t", "bob"}));
    ASSERT_TRUE(rt->VerifyActionLink(links[1], items, err)) << err;
    EXPECT_EQ(items[6], "return");
    // A changed item fails; so does the link once bob no longer holds the task.
    std::string text;
    ASSERT_TRUE(DecodeLinkText(links[0], text));
    const std::string forged = EncodeLinkText(platform::StringReplace(text, ",approve,", ",reject,"));
    EXPECT_FALSE(rt->VerifyActionLink(forged, items, err));
    EXPECT_EQ(err, "The action link is not valid.");
    EXPECT_TRUE(items.empty());
    e.Exec("update qotasks set status = 0 where towhom = 'bob'");
    EXPECT_FALSE(rt->VerifyActionLink(links[0], items, err));
    EXPECT_TRUE(Has(err, "bob holds no pending task"));

    // The record of the attempt: one row per record, updated by the next send.
    auto mailRow = [&] {
        return Column(e, "select " + std::string("status") +
                             " from qoworkflowmail where sname = 'wfa' and recordid = 5");
    };
    EXPECT_EQ(mailRow(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Column(e, "select errmsg from qoworkflowmail"),
              (std::vector<std::string>{"Error : No e-mail address for eve"}));
    rt->maillist.Delete(1);
    rt->SendMailWorkflow();
    EXPECT_EQ(mailRow(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(sink.Mails().size(), 2u);

    // Without the link key the mail goes without buttons and the error log says why.
    {
        Setting none("QO_WORKFLOW_LINK_KEY", "");
        rt->SendMailWorkflow();
        mails = sink.Mails();
        ASSERT_EQ(mails.size(), 3u);
        EXPECT_TRUE(Links(mails[2]).empty());
        bool logged = false;
        for (const std::string& l : e.Log()) logged = logged || Has(l, "QO_WORKFLOW_LINK_KEY is not set");
        EXPECT_TRUE(logged);
        EXPECT_FALSE(rt->VerifyActionLink(links[1], items, err));
    }
}

}  // namespace workflowact
