#pragma once
// The scheduled jobs of the action engine on a real server, written once and run on each kind: the form
// cache of the mail and report jobs, bulk approvals, overdue tasks and bulk mails. The forms are those of
// the importer's cases (customer form cust with Acme 55 and Bolt 56, import form simp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "provider/uQoProvider.h"
#include "tests/actions/MailServerCases.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"
#include "transactions/uStoreData.h"
#include "transactions/uWorkFlow.h"
#include "transactions/uWorkFlowRuntime.h"

namespace jobstest {

// The mail tasks' session: the importer's forms, an SMTP sink, users ann, bob, cat and dan.
using Jobs = mailtasktest::MailTasks;
using mailtasktest::Has;

// A form with the approval workflow WK1 (level 1 role A, level 2 roles B and C, level 3 role D), its
// history table and workflow columns, and records 1 to 3 created by ann, pending with bob.
inline void MakeWorkflowForm(Jobs& t, const std::string& form) {
    const std::string xml = "<root><" + form + " cat=\"tstruct\"><a1>" + form +
                            "</a1><a2>Request</a2><a18>False</a18><a25>True</a25><a27>False</a27></" + form +
                            "><dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>" + form +
                            "</a5><a6>False</a6><a7>True</a7></dc1><docno cat=\"field\" "
                            "dcno=\"1\"><a1>docno</a1><a2>Doc</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>"
                            "Accept</a6><a7/><a9>False</a9><a12>True</a12><a15>False</a15></docno></root>";
    // Made without the workflow flag (outside a service call, so that its tables are made), then stored
    // with it; the workflow definition makes the history table and workflow columns.
    TGeneralFunctions& g = t.d.g();
    g.IsService = false;
    EXPECT_EQ(
        testsupport::MakeFormTables(*t.d.provider, platform::StringReplace(xml, "<a25>True", "<a25>False"))
            .log,
        std::vector<std::string>{});
    g.IsService = true;
    platform::TXMLDocument def = platform::TXMLDocument::FromXML(xml);
    t.d.provider->SetStructure("tstructs", form, "Request", def, false);
    TWorkflow wf(t.d.provider.get());
    if (t.d.One("select count(*) from qoworkflow where name = 'WK1'") == "0")
        wf.SaveWorkflow(
            "WK1", "Request",
            platform::TXMLDocument::FromXML(
                "<root maxlevel=\"3\"><Level1 role=\"A\"><actions approve=\"y\" reject=\"y\" "
                "review=\"y\" return=\"y\"/></Level1><Level2 role=\"B,C\"><mndtry>y</mndtry><actions "
                "approve=\"y\" reject=\"y\" return=\"y\"/></Level2><Level3 role=\"D\"><actions "
                "approve=\"y\" reject=\"y\" return=\"y\"/></Level3></root>"),
            "", "", "", false, "", false);
    EXPECT_TRUE(wf.createWorkTables("", form + "workflow", form));
    t.Exec("insert into qoattachworkflow (wkid, transid) values ('WK1', '" + form + "')");
    if (t.d.One("select count(*) from qouserlevelgroups where username = 'bob'") == "0") {
        t.Exec("insert into qousers (username, email, actflag) values ('carl', 'carl@example.test', 't')");
        t.Exec("insert into qouserlevelgroups (username, usergroup) values ('bob', 'A'), ('carl', 'B')");
    }
    const std::string user = g.username;
    for (int rid = 1; rid <= 3; ++rid) {
        t.Exec("insert into " + form + " (" + form + "id, docno) values (" + std::to_string(rid) + ", 'D" +
               std::to_string(rid) + "')");
        g.username = "ann";
        g.usergroup.clear();
        TSorvoEVAL parser(t.d.provider.get());
        TWorkflowRuntime rt(t.d.provider.get());
        rt.Parser = &parser;
        rt.SetTransid(form);
        rt.UpdatePrimaryTable(form, form, std::to_string(rid));
    }
    g.username = user;
}

// The workflow state of a record: level|code|roles.
inline std::string State(Jobs& t, const std::string& form, int rid) {
    return t.d.One("select app_level, app_desc, wfroles from " + form + " where " + form +
                   "id = " + std::to_string(rid));
}

// ---- the form cache

inline void FormCacheKeepsOneEntryPerFormAndLoadsEachRow(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Jobs t(s, kind);
    t.Exec(
        "insert into qop_mailjobs (jobid, transid, recordid, status) values (1, ' cust ', 55, 0), "
        "(2, 'cust', 56, 0)");
    TDoCoreAction& e = t.e();
    TSorvoEVAL* own = e.CoreParser;
    SetStatement(*e.cxds, "select * from qop_mailjobs order by jobid");
    e.cxds->open();
    e.cxds->first();
    e.LoadFormRecord();
    EXPECT_EQ(e.stype, "tstructs");
    EXPECT_EQ(e.sName, "cust");
    EXPECT_EQ(e.RecId, "55");
    ASSERT_EQ(e.DbObjs.size(), 1u);
    const pDbObj first = e.Dbobj;
    EXPECT_EQ(first->name, "cust");
    EXPECT_EQ(e.StoreData, first->sd.get());
    EXPECT_EQ(e.CoreParser, first->parser.get());
    EXPECT_EQ(first->val->Parser, first->parser.get());
    EXPECT_EQ(e.CoreParser->GetVarValue("custname"), "Acme");

    // The second row of the same form replaces the record in the shared entry.
    e.cxds->next();
    e.LoadFormRecord();
    EXPECT_EQ(e.DbObjs.size(), 1u);
    EXPECT_EQ(e.Dbobj, first);
    EXPECT_EQ(e.RecId, "56");
    EXPECT_EQ(e.CoreParser->GetVarValue("custname"), "Bolt");
    e.cxds->close();

    // Another name is another entry; the same name finds the first again.
    EXPECT_NE(e.GetDbObj("simp"), first);
    EXPECT_EQ(e.GetDbObj("cust"), first);
    EXPECT_EQ(e.DbObjs.size(), 2u);

    // Freed together: nothing the engine holds points into the cache afterwards.
    e.FreeDbObjs();
    EXPECT_TRUE(e.DbObjs.empty());
    EXPECT_EQ(e.Dbobj, nullptr);
    EXPECT_EQ(e.StoreData, nullptr);
    EXPECT_EQ(e.CoreParser, own);
}

// ---- approvals

inline const char* kNotAllowed = "You are not allowed to take this action on this transaction.";

inline void BulkApproveMarksEachRow(const testsupport::ServerSettings& s, const std::string& kind) {
    Jobs t(s, kind);
    MakeWorkflowForm(t, "wfa");
    MakeWorkflowForm(t, "wfb");
    EXPECT_EQ(State(t, "wfa", 1), "0|0|");
    // Rows of two forms (a controller each, in turn); carl holds no role of level 1; a done row stays.
    t.Exec(
        "insert into qop_bulkapproval (sname, recordid, actno, pendingwith, app_level, status) values "
        "('wfb', 1, 4, 'bob', 0, 0), ('wfa', 2, 0, 'carl', 0, 0), ('wfa', 1, 0, 'bob', 0, 0), "
        "('wfa', 3, 0, 'bob', 0, 1)");
    t.e().BulkApprove();
    EXPECT_EQ(
        t.d.Rows("select sname, recordid, status, remarks from qop_bulkapproval order by sname, recordid"),
        (std::vector<std::string>{"wfa|1|1|<null>", "wfa|2|2|" + std::string(kNotAllowed), "wfa|3|1|<null>",
                                  "wfb|1|1|<null>"}));
    // bob approved level 1; level 2's role C, which nobody holds, was passed automatically: carl is next.
    EXPECT_EQ(State(t, "wfa", 1), "2|4|B");
    EXPECT_EQ(State(t, "wfa", 2), "0|0|");
    EXPECT_EQ(State(t, "wfb", 1), "2|4|B");
    EXPECT_EQ(t.d.One("select count(*) from qotasks where sname = 'wfa' and recordid = 1 and status = 1 and "
                      "towhom = 'carl'"),
              "1");
    // The failure went to the error log; nothing is left open.
    const auto log = t.Log();
    EXPECT_NE(
        std::find(log.begin(), log.end(), std::string("LOG\\uDoCoreAction\\BulkApprove - ") + kNotAllowed),
        log.end());
    EXPECT_FALSE(t.d.provider->dbm->InTransaction());
}

inline void ActOnOverDueAppliesTheDueAction(const testsupport::ServerSettings& s, const std::string& kind) {
    Jobs t(s, kind);
    MakeWorkflowForm(t, "wfa");
    // Record 2 is overdue, written on a day above 12 in the kind's text; record 3 is due tomorrow.
    const bool pg = kind == "postgre";
    t.Exec(std::string("update qotasks set upddatetime = '") +
           (pg ? "14/11/2025 10:00:00" : "2025-11-14 10:00:00") +
           "', dueby = " + (pg ? "now() - interval '1 day'" : "now() - interval 1 day") +
           ", dueact = 0 where sname = 'wfa' and recordid = 2");
    t.Exec(std::string("update qotasks set upddatetime = '") +
           (pg ? "14/11/2025 10:00:00" : "2025-11-14 10:00:00") +
           "', dueby = " + (pg ? "now() + interval '1 day'" : "now() + interval 1 day") +
           " where sname = 'wfa' and recordid = 3");
    t.Exec(
        "insert into qop_bulkapproval (sname, recordid, actno, pendingwith, app_level, status) values "
        "('wfa', 2, 0, 'bob', 0, 0)");
    // Another form's name (quoted whole) selects nothing.
    t.e().ActOnOverDue("wfa' or 'x'='x");
    EXPECT_EQ(State(t, "wfa", 2), "0|0|");
    t.e().ActOnOverDue(" ");
    EXPECT_EQ(State(t, "wfa", 2), "2|4|B");
    EXPECT_EQ(State(t, "wfa", 3), "0|0|");
    EXPECT_EQ(State(t, "wfa", 1), "0|0|");
    // The queued bulk approval of the same record is marked done.
    EXPECT_EQ(t.d.One("select status from qop_bulkapproval where recordid = 2"), "1");
}

// ---- mails

inline void BulkEmailSendsEachQueuedMail(const testsupport::ServerSettings& s, const std::string& kind) {
    Jobs t(s, kind);
    t.Exec(
        "insert into prints (name, caption, sname, printdoctype, blobno) values ('pick', 'pick', 'tcust', "
        "'R', 1)");
    t.Exec(
        "insert into qop_mailjobs (jobid, transid, recordid, iviewname, mailfrom, mailto, subject, body, "
        "attachments, status) values "
        "(1, 'cust', 55, null, 'ann', 'a@example.test', 'For :custname', 'Hi', null, 0), "
        "(2, null, null, 'iv1', null, 'b@example.test', 'Iview', 'Hi', null, 0), "
        "(3, null, null, null, null, 'c@example.test', 'Plain :custname', 'Hi', null, 0), "
        "(4, 'cust', 56, null, null, 'd@example.test', 'Doc', 'Hi', 'w__pick', 0), "
        "(5, null, null, null, null, 'e@example.test', 'Sent before', 'Hi', null, 1)");
    TDoCoreAction& e = t.e();
    TSorvoEVAL* own = e.CoreParser;
    e.BulkEmail();
    EXPECT_EQ(
        t.d.Rows("select jobid, status, errormessage, case when senton is null then 'no' else 'yes' end "
                 "from qop_mailjobs order by jobid"),
        (std::vector<std::string>{"1|1||yes", "2|2|No iview loader is assigned for iview mails.|yes",
                                  "3|1||yes", "4|2|The print dispatcher is not available.|yes",
                                  "5|1|<null>|no"}));
    const auto mails = t.sink.Mails();
    ASSERT_EQ(mails.size(), 2u);
    // The form row's record filled the parser; the plain row has the engine's own, without the record.
    EXPECT_TRUE(Has(mails[0], "Subject: For Acme"));
    EXPECT_TRUE(Has(mails[0], "a@example.test"));
    EXPECT_TRUE(Has(mails[0], "alice@example.test"));
    EXPECT_TRUE(Has(mails[1], "Subject: Plain :custname"));
    // The run released its dataset and the form cache and gave the parser back.
    EXPECT_EQ(e.cxds, nullptr);
    EXPECT_TRUE(e.DbObjs.empty());
    EXPECT_EQ(e.CoreParser, own);
    EXPECT_EQ(e.StoreData, nullptr);

    // An empty queue on the next engine sends nothing; the sender column may be missing.
    t.Exec("alter table qop_mailjobs drop column mailfrom");
    TDoCoreAction next(t.d.provider.get());
    next.BulkEmail();
    EXPECT_EQ(t.sink.Mails().size(), 2u);
    EXPECT_EQ(next.cxds, nullptr);
    t.Exec(
        "insert into qop_mailjobs (jobid, mailto, subject, body, attachments, status) values (6, "
        "'f@example.test', 'No sender column', 'Hi', null, 0)");
    // An iview row with a loader: it fills the parser in effect (the engine's own when no row came first).
    t.Exec(
        "insert into qop_mailjobs (jobid, iviewname, mailto, subject, body, attachments, status) values (7, "
        "'iv1', 'g@example.test', 'Iview :ivrows', 'Hi', null, 0)");
    TDoCoreAction third(t.d.provider.get());
    std::vector<std::string> loaded;
    third.LoadIview = [&](const std::string& iview, TSorvoEVAL& parser, TXDS& jobs) {
        loaded.push_back(iview + " " + jobs.fieldbyname("jobid").AsString());
        parser.RegisterVar("ivrows", 'c', "12 rows");
    };
    third.BulkEmail();
    EXPECT_EQ(t.d.Rows("select jobid, status, errormessage from qop_mailjobs where jobid > 5 order by jobid"),
              (std::vector<std::string>{"6|1|", "7|1|"}));
    EXPECT_EQ(loaded, std::vector<std::string>{"iv1 7"});
    ASSERT_EQ(t.sink.Mails().size(), 4u);
    EXPECT_TRUE(Has(t.sink.Mails()[3], "Subject: Iview 12 rows"));

    // A sender with a stored mail password logs in with it (which this server, without TLS, refuses); the
    // next row's sender has none and sends without a login, as the session's settings say.
    t.Exec("alter table qop_mailjobs add mailfrom varchar(50)");
    t.Exec(
        "update qousers set emailpassword = 'bobs-secret', email = 'bob@example.test' where username = "
        "'bob'");
    t.Exec(
        "insert into qop_mailjobs (jobid, mailfrom, mailto, subject, body, attachments, status) values (8, "
        "'bob', 'h@example.test', 'From bob', 'Hi', null, 0), (9, 'cat', 'i@example.test', 'From cat', 'Hi', "
        "null, 0)");
    TDoCoreAction fourth(t.d.provider.get());
    fourth.BulkEmail();
    const auto rows = t.d.Rows("select jobid, status from qop_mailjobs where jobid > 7 order by jobid");
    EXPECT_EQ(rows, (std::vector<std::string>{"8|2", "9|1"}));
    EXPECT_EQ(t.d.One("select errormessage from qop_mailjobs where jobid = 8"), "SMTP authentication failed");
    EXPECT_EQ(t.d.g().MailUserId, "");
    EXPECT_EQ(t.d.g().MailPassword, "");
    EXPECT_EQ(t.sink.Mails().size(), 5u);
}

}  // namespace jobstest

#define QO_JOBS_SERVER_CASES(Suite, server, kind)                                                \
    QO_SERVER_CASES(Suite, server, kind, jobstest, FormCacheKeepsOneEntryPerFormAndLoadsEachRow, \
                    BulkApproveMarksEachRow, ActOnOverDueAppliesTheDueAction, BulkEmailSendsEachQueuedMail)
