#pragma once
// Cases of the acting side of the approval workflow on a real server, written once and run on each kind:
// status texts and history views, handed-over and pending tasks, and workflow mails with their action
// links delivered to an SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/FakeGitHost.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/support/TestServers.h"
#include "tests/transactions/PublishServerCases.h"
#include "transactions/uWorkFlow.h"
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

    std::vector<std::string> trace;  // first, so that it outlives the session that writes to it
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TSorvoEVAL> parser;
    std::string kind;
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

// A three-level workflow on the form wfa, whose history table and workflow columns the definition side
// makes: level 1 optional (role A), level 2 mandatory (roles B and C), level 3 optional (role D). carl
// delegates to fay; hal holds role A only from tomorrow on.
struct Flow {
    Flow(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind),
          session(db, kind, s.password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          parser(std::make_unique<TSorvoEVAL>(provider.get())) {
        TGeneralFunctions& g = G();
        g.username = "admin";
        g.StartPath = (session.dir / "app") + "\\";
        platform::ForceDirectories(g.StartPath);
        g.Qop_logstr = "LOG";
        g.connectionname = "app1";
        g.DoDebug->Qop_logfname = session.dir / "error.log";
        Exec("create table wfa (wfaid numeric(16,0), docno varchar(20))");
        platform::TXMLDocument form = platform::TXMLDocument::FromXML(
            "<root><wfa cat=\"tstruct\"><a1>wfa</a1><a2>Purchase request</a2></wfa><dc1 "
            "cat=\"dc\"><a1>dc1</a1>"
            "<a2>H</a2><a3>1</a3><a5>wfa</a5><a6>False</a6></dc1></root>");
        provider->SetStructure("tstructs", "wfa", "Purchase request", form, false);
        Exec("update tstructs set workflow = 't' where name = 'wfa'");
        TWorkflow wf(provider.get());
        wf.SaveWorkflow("WK1", "Purchase", platform::TXMLDocument::FromXML(kProps), "", "", "", false, "",
                        false);
        EXPECT_TRUE(wf.createWorkTables("", "wfaworkflow", "wfa"));
        Exec("insert into qoattachworkflow (wkid, transid) values ('WK1', 'wfa')");
        const std::vector<std::pair<std::string, std::string>> roles = {
            {"bob", "A"}, {"carl", "B"}, {"dan", "C"}, {"eve", "D"}, {"gus", "E"}};
        for (const char* u : {"ann", "bob", "carl", "dan", "eve", "fay", "gus", "hal"})
            Exec(std::string("insert into qousers (username, email, actflag) values ('") + u + "', '" + u +
                 "@example.test', 't')");
        for (const auto& [u, r] : roles)
            Exec("insert into qouserlevelgroups (username, usergroup) values ('" + u + "', '" + r + "')");
        const platform::TDateTime today = platform::Date();
        Exec("insert into qouserlevelgroups (username, usergroup, startdate) values ('hal', 'A', " +
             DateLiteral(today + 1) + ")");
        Exec("insert into qodelegateusers (fromuser, touser, fromdate, todate) values ('carl', 'fay', " +
             DateLiteral(today - 1) + ", " + DateLiteral(today + 30) + ")");
        for (int rid : {1, 2})
            Exec("insert into wfa (wfaid, docno) values (" + std::to_string(rid) + ", 'PR')");
    }
    static constexpr const char* kProps =
        "<root maxlevel=\"3\"><Level1 role=\"A\"><actions approve=\"y\" reject=\"y\" review=\"y\" "
        "return=\"y\"/>"
        "</Level1><Level2 role=\"B,C\"><mndtry>y</mndtry><actions approve=\"y\" reject=\"y\" return=\"y\"/>"
        "</Level2><Level3 role=\"D\"><actions approve=\"y\" reject=\"y\" return=\"y\"/></Level3></root>";
    TGeneralFunctions& G() { return *session.dbm->gf; }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    std::string DateLiteral(platform::TDateTime d) const {
        return "'" + platform::FormatDateTime("yyyy-mm-dd", d) + "'";
    }
    std::unique_ptr<TWorkflowRuntime> Runtime(const std::string& user, const std::string& groups) {
        G().username = user;
        G().usergroup = groups;
        auto rt = std::make_unique<TWorkflowRuntime>(provider.get());
        rt->Parser = parser.get();
        rt->SetTransid("wfa");
        return rt;
    }
    // History times have whole seconds, and each run starts at the server time: steps of separate runs
    // lie a second apart, as they do when people make them.
    static void NextSecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1050)); }
    void Save(const std::string& user, int rid) {
        NextSecond();
        auto rt = Runtime(user, "");
        rt->UpdatePrimaryTable("wfa", "wfa", std::to_string(rid));
    }
    // The level the bar enables for the user and the actions it offers, "level:a,b".
    std::string Bar(const std::string& user, const std::string& groups, int rid) {
        auto rt = Runtime(user, groups);
        if (!rt->EnableToolbar("wfa", std::to_string(rid), "wfa")) return "none";
        std::string a;
        for (int i = 0; i < rt->WActList.Count(); ++i) a += (i ? "," : "") + rt->WActList[i];
        return std::to_string(rt->EnblAppLevel) + ":" + a;
    }
    // The action's refusal, or "" when it was taken.
    std::string Act(const std::string& user, const std::string& groups, const std::string& action, int rid,
                    int lno, int elno, const std::string& comments = "") {
        NextSecond();
        auto rt = Runtime(user, groups);
        rt->SetAction(action, "wfa", "wfa", std::to_string(rid), comments, lno, elno, false);
        status = rt->AppStatus;
        return rt->ErrString;
    }
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> out;
        platform::TXMLDocument d = provider->ExecSQL(sql, "", "", true);
        platform::TXMLNode data = d.DocumentElement().FindNode("data");
        if (!data) return out;
        for (const platform::TXMLNode& row : data.ChildElements()) {
            std::string line;
            for (int i = 0; i < row.ChildCount(); ++i) line += (i ? "|" : "") + row.Child(i).InnerText();
            out.push_back(line);
        }
        return out;
    }
    std::string State(int rid) {
        const auto r =
            Rows("select app_level, app_desc, wfroles from wfa where wfaid = " + std::to_string(rid));
        return r.empty() ? "" : r[0];
    }
    std::vector<std::string> Pending(int rid) {
        auto r = Rows("select towhom from qotasks where status = 1 and sname = 'wfa' and recordid = " +
                      std::to_string(rid) + " order by towhom");
        return r;
    }
    // The history of the record in the order written: level|code|user|comments.
    std::vector<std::string> History(int rid) {
        return Rows("select app_level, app_desc, updusername, comments from wfaworkflow where recordid = " +
                    std::to_string(rid) + " order by " +
                    HistoryDateExpression(session.dbm->Connection->DbType));
    }
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TSorvoEVAL> parser;
    std::string status;
};

using Lines = std::vector<std::string>;

inline void LifeCycle(const testsupport::ServerSettings& s, const std::string& kind) {
    Flow f(s, kind);
    const std::string notAllowed = "You are not allowed to take this action on this transaction.";
    {
        // A record of the form that is in no workflow has no bar.
        auto rt = f.Runtime("ann", "");
        EXPECT_FALSE(rt->EnableToolbar("wfa", "1", "wfa"));
        EXPECT_EQ(rt->Wapplevel, -1);
    }
    f.Save("ann", 1);
    EXPECT_EQ(f.State(1), "0|0|");
    EXPECT_EQ(f.Pending(1), Lines{"bob"});
    EXPECT_EQ(f.Bar("bob", "A", 1), "1:approve,reject,review,return");

    // Refused: a role of another level, a level that is not the one the bar enabled, an action the level
    // does not offer, a role held only from tomorrow (no task).
    EXPECT_EQ(f.Act("carl", "B", "approve", 1, 0, 1), notAllowed);
    EXPECT_EQ(f.Act("bob", "A", "approve", 1, 0, 2), notAllowed);
    EXPECT_EQ(f.Act("hal", "A", "approve", 1, 0, 1), notAllowed);
    EXPECT_EQ(f.History(1).size(), 1u);

    EXPECT_EQ(
        f.Act("bob", "A", "approve", 1, 0, 1, "Enter any remarks and click on approve/reject/review/return"),
        "");
    EXPECT_EQ(f.status, "Approve");
    EXPECT_EQ(f.State(1), "1|4|B,C");
    EXPECT_EQ(f.Pending(1), (Lines{"carl", "dan", "fay"}));
    EXPECT_EQ(f.History(1), (Lines{"0|0|ann|", "1|4|bob|"}));
    // A stale action: the record has moved on.
    const std::string stale = f.Act("bob", "A", "approve", 1, 0, 1);
    EXPECT_EQ(stale.rfind("This transaction has been Approved by bob on ", 0), 0u) << stale;

    // fay acts for carl on the mandatory level; dan's role is still pending.
    EXPECT_EQ(f.Bar("fay", "", 1), "2:approve,reject,return");
    EXPECT_EQ(f.Act("fay", "", "approve", 1, 1, 2, "ok"), "");
    EXPECT_EQ(f.State(1), "2|4|C");
    EXPECT_EQ(f.Pending(1), Lines{"dan"});
    EXPECT_EQ(f.History(1).back(), "2|4|fay|Approved by fay for carl ok");
    EXPECT_EQ(f.Act("dan", "C", "approve", 1, 2, 2), "");
    EXPECT_EQ(f.State(1), "2|4|");
    EXPECT_EQ(f.Pending(1), Lines{"eve"});

    // eve returns from level 3: the record goes back to level 2, whose users get the task again.
    EXPECT_EQ(f.Bar("eve", "D", 1), "3:approve,reject,return");
    EXPECT_EQ(f.Act("eve", "D", "return", 1, 2, 3, "check the price"), "");
    EXPECT_EQ(f.State(1), "1|3|B,C");
    EXPECT_EQ(f.Pending(1), (Lines{"carl", "dan", "fay"}));
    EXPECT_EQ(f.History(1).back(), "3|3|eve|check the price");
    {
        auto rt = f.Runtime("ann", "");
        EXPECT_EQ(rt->GetStatus("wfa", "1").rfind("Returned by eve on ", 0), 0u);
    }

    // carl rejects at level 2: no next approvers and the record is closed for editing.
    EXPECT_EQ(f.Act("carl", "B", "reject", 1, 1, 2, "too dear"), "");
    EXPECT_EQ(f.status, "Rejected");
    EXPECT_EQ(f.State(1).substr(1), "|5|");
    EXPECT_EQ(f.Pending(1), Lines{});
    EXPECT_EQ(f.History(1).back().substr(1), "|5|carl|too dear");
    {
        auto rt = f.Runtime("carl", "B");
        EXPECT_TRUE(rt->EnableToolbar("wfa", "1", "wfa"));
        EXPECT_FALSE(rt->EnabledTrans);
    }
}

inline void HandOver(const testsupport::ServerSettings& s, const std::string& kind) {
    Flow f(s, kind);
    f.Save("ann", 2);
    EXPECT_EQ(f.Pending(2), Lines{"bob"});
    // The administrator hands bob's task to gus, whose own roles have nothing to do with the level.
    {
        Flow::NextSecond();
        auto rt = f.Runtime("admin", "");
        EXPECT_EQ(rt->UpdateDelegatedTasks("wfa", "Purchase request", "bob", "gus", 2, false, "f"), "");
    }
    EXPECT_EQ(f.Pending(2), Lines{"gus"});
    EXPECT_EQ(f.Rows("select fromuser, del_user, finalapprove, uroles from qodelegatedtasks"),
              Lines{"bob|gus|f|A"});
    EXPECT_EQ(f.History(2), (Lines{"0|0|ann|", "0|0|bob|Delegated by administrator"}));
    {
        auto rt = f.Runtime("admin", "");
        EXPECT_EQ(rt->GetUserPendingTasks("bob").Xml(), "<root></root>");
        const platform::TXMLDocument d = rt->GetUserPendingTasks("gus");
        ASSERT_EQ(d.DocumentElement().ChildElements().size(), 1u);
    }
    // gus may act with bob's roles of the hand-over; eve may not.
    EXPECT_EQ(f.Bar("gus", "E", 2), "1:approve,reject");
    EXPECT_EQ(f.Act("eve", "D", "return", 2, 0, 1),
              "You are not allowed to take this action on this transaction.");
    // gus returns the record: the task goes back to the user who handed it over, and the hand-over ends.
    EXPECT_EQ(f.Act("gus", "E", "return", 2, 0, 1, "not mine"), "");
    EXPECT_EQ(f.Pending(2), Lines{"bob"});
    EXPECT_EQ(f.Rows("select message from qotasks where status = 1 and recordid = 2"),
              Lines{"Purchase request has been returned by gus"});
    EXPECT_EQ(f.Rows("select count(*) as n from qodelegatedtasks"), Lines{"0"});
    EXPECT_EQ(f.History(2).back(), "1|3|gus|Returned by gus not mine");
}

}  // namespace workflowact

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_WORKFLOWACT_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, workflowact, StatusTexts, PendingTasks, Mails, LifeCycle, HandOver)
