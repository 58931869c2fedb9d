#pragma once
// The road of one record through its process on a real server, written once and run on each kind: the save
// of a record of a process form starts the process through the engine core, with the real task actions
// made by the installed factory; a check by the first holder and an approval with entered values by the
// next end it. Every row the road writes and its notifications on the fake push-to-queue service, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formula/ConditionRows.h"
#include "tests/services/QoPEGForwardReturnServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uQoPEGActionsFactory.h"

namespace qopegroadtest {

using namespace qopegforwardtest;

// The invoice form with a process attached: make M by whoever saves, check C for carol, approve A for bob,
// each with its notification templates; the check records the amount as a task parameter. The process's
// other make form is spo.
inline std::string RoadForm() {
    std::string form = dbcallservertest::InvoiceForm();
    form.replace(0, 6, "<root peg=\"true\">");
    return form;
}

inline void RoadProcess(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    storeservertest::MakeTables(db, kind, password, RoadForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    ProcessFixture f(db);
    f.Master("PO", "ptl_po");
    f.TimelineTable("ptl_po");
    f.Task("PO", "M", "make", 1, {{"groupwithprior", "f"}, {"postnotify", "pn-M"}});
    f.Task("PO", "C", "check", 2,
           {{"groupwithprior", "f"},
            {"assigntoflg", "5"},
            {"assignto", "carol"},
            {"tasknotification", "tn-C"},
            {"postnotify", "pn-C"},
            {"taskparams", "sinv.xamount"}});
    f.Task("PO", "A", "approve", 3,
           {{"groupwithprior", "f"},
            {"assigntoflg", "5"},
            {"assignto", "bob"},
            {"tasknotification", "tn-A"},
            {"postnotify", "pn-A"}});
}

// The task actions of the program for the case's time.
struct RealTaskActions {
    RealTaskActions() { InstallQoPEGActions(); }
    ~RealTaskActions() { SetQoPEGActionsFactory(nullptr); }
};

// The open task of `name`; empty when there is none.
inline std::string OpenTask(dbmtest::TestDb& db, const std::string& name) {
    const auto ids =
        Rows(db, "select a.taskid from qoactivetasks a where a.taskname = '" + name +
                     "' and not exists (select 1 from qoactivetaskstatus s where s.taskid = a.taskid)");
    return ids.size() == 1 ? ids[0] : std::string();
}

// The request of `action` on task `taskId` of the road's record.
inline TJSONValue RoadRequest(const std::string& action, const std::string& taskId, const std::string& task,
                              const std::string& status, const std::string& user,
                              const std::string& userdata) {
    TJSONValue r = Decision(action, taskId, task, status, user, userdata);
    r[action]["processname"] = "PO";
    return r;
}

inline void MakeCheckApproveRoad(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    RoadProcess(db, kind, s.password);
    publishtest::PushPeer peer;
    RealTaskActions actions;

    // The make: alice saves the record; the process starts with its make row and the check for carol.
    dbcallservertest::Caller maker(db, kind, s.password, RoadForm());
    maker.session.dbm->gf->Clock = [] { return platform::EncodeDateTime(2024, 3, 4, 8, 0, 0, 0); };
    maker.Fill(1);
    // The queue addresses, as the form's own save evaluates them for the engine.
    maker.call->StoreData->SDEvaluateExpr = [&peer](const std::string& e) {
        return e == "QoRMQAPIURL"       ? peer.push->Url()
               : e == "QoScriptsAPIURL" ? "http://127.0.0.1:9/scriptsapi"
                                        : e;
    };
    ASSERT_EQ(maker.Save(), "");
    maker.call->ProcessRMQMessages();
    const std::string rec = platform::FloatToStr(maker.call->LastSavedId);
    ASSERT_EQ(Rows(db, "select docno from sinv"), std::vector<std::string>{"INV/00001"});
    const std::string c = OpenTask(db, "C");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(Rows(db, "select taskname, taskstatus, username, recordid from qoactivetaskstatus"),
              std::vector<std::string>{"M|made|alice|" + rec});
    EXPECT_EQ(TaskRows(db, "taskname, touser, fromuser, priortaskname", c),
              std::vector<std::string>{"C|carol|alice|M"});
    EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv where processname = 'PO'"),
              std::vector<std::string>{"0|PO process is in progress."});
    EXPECT_EQ(SentTaskIds(peer), std::vector<std::string>{c + "/tn-C"});

    // The process's other make form spo, whose status table holds the record's state too.
    db.admin().ExecuteDirect(
        "insert into qoprocessdefv2 (qoprocessdefv2id, processname, taskname, tasktype, indexno, transid, "
        "active, keyfield) values (90, 'PO', 'M2', 'make', 0, 'spo', 'T', 'docno')");
    db.admin().ExecuteDirect("create table qopeg_spo as select * from qopeg_sinv");
    db.admin().ExecuteDirect("update qopeg_spo set transid = 'spo'");

    // The check by carol, without values.
    {
        PushingAction x(db, kind, s.password, peer, "carol");
        EXPECT_EQ(x.a->QoCheck(RoadRequest("qocheck", c, "C", "checked", "carol", "")), Success("QoCheck"));
    }
    const std::string a = OpenTask(db, "A");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(TaskRows(db, "taskname, touser, fromuser, priortaskname, initiator", a),
              std::vector<std::string>{"A|bob|carol|C|alice"});
    EXPECT_EQ(
        Rows(db, "select taskname, taskstatus, taskparams from qoactivetaskparams where taskname = 'C'"),
        std::vector<std::string>{"C|checked|static.qo__don=05/03/2024 09:00:00,static.qo__doi=04/03/2024 "
                                 "08:00:00,sinv.xamount=12.5"});
    EXPECT_EQ(Rows(db, "select status from qopeg_sinv where processname = 'PO'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(db, "select status from qopeg_spo where processname = 'PO'"),
              std::vector<std::string>{"0"});

    // The approval by bob with a changed amount: the record is saved, the process ends approved.
    {
        PushingAction x(db, kind, s.password, peer, "bob");
        EXPECT_EQ(
            x.a->QoApprove(RoadRequest("qoapprove", a, "A", "approved", "bob", R"({"sinv.amount":"14.75"})")),
            Success("QoApprove"));
        EXPECT_TRUE(x.a->bIsFinalApproval);
        EXPECT_TRUE(x.a->sPEGNextTasks.empty());
    }
    EXPECT_EQ(Rows(db, "select docno, amount from sinv"), std::vector<std::string>{"INV/00001|14.75"});
    EXPECT_EQ(Rows(db, "select item, qty from sinvdet"), std::vector<std::string>{"item1|11"});
    EXPECT_EQ(Rows(db, "select taskname, taskstatus, username from qoactivetaskstatus order by indexno"),
              (std::vector<std::string>{"M|made|alice", "C|checked|carol", "A|approved|bob"}));
    EXPECT_EQ(Rows(db, "select taskname, taskstatus, username from ptl_po order by indexno"),
              (std::vector<std::string>{"M|made|alice", "C|checked|carol", "A|approved|bob"}));
    EXPECT_EQ(Rows(db, "select taskid from qoactivetaskdata"), std::vector<std::string>{a});
    EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv where processname = 'PO'"),
              std::vector<std::string>{"1|Task A is approved by bob."});
    EXPECT_EQ(Rows(db, "select status, statustext, withdrawn from qopeg_spo where processname = 'PO'"),
              std::vector<std::string>{"1|Task A is approved by bob.|F"});
    EXPECT_EQ(
        Rows(db,
             "select count(*) from qoactivetasks a where not exists (select 1 from qoactivetaskstatus s "
             "where s.taskid = a.taskid)"),
        std::vector<std::string>{"0"});
    // The notifications in order: the check's task on the make, the checked task and the approval's task,
    // the approved task.
    EXPECT_EQ(SentTaskIds(peer),
              (std::vector<std::string>{c + "/tn-C", c + "/pn-C", a + "/tn-A", a + "/pn-A"}));
}

// Saves one invoice of `amount` on the road form, with the queue address of the fake push service, as the
// service host's form object does: the failure (the save's error or what it raised), empty when it saved.
inline std::string SaveInvoiceOf(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                                 publishtest::PushPeer& peer, const std::string& amount) {
    dbcallservertest::Caller maker(db, kind, password, RoadForm());
    maker.session.dbm->gf->Clock = [] { return platform::EncodeDateTime(2024, 3, 4, 8, 0, 0, 0); };
    maker.Fill(1);
    maker.call->SubmitValue("amount", amount, "", 0, 0, 0);
    TDbCall& call = *maker.call;
    call.StoreData->SDEvaluateExpr = [&peer, &call](const std::string& e) {
        return e == "QoRMQAPIURL" ? peer.push->Url() : call.SDEvaluateExpr(e);
    };
    try {
        const std::string failure = maker.Save();
        return failure.empty() ? call.ErrorStr : failure;
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Conditions that are comparisons and logical operators, evaluated by the formula engine on the record's
// values: the first make's applicability starts the process, and the check's close takes the branch whose
// condition holds; one the language cannot read fails the check. The form's save evaluates them as the
// service host's form object does.
inline void ComparisonConditionsTakeTheirBranch(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, RoadForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    ProcessFixture f(db);
    f.Master("PO", "");
    const auto approve = [](const std::string& user) {
        return std::vector<std::pair<std::string, std::string>>{
            {"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", user}};
    };
    f.Task("PO", "M", "make", 1, {{"groupwithprior", "f"}, {"applicability", "amount < 50"}});
    f.Task("PO", "C", "check", 2, approve("carol"));
    f.Task("PO", "", "if", 3, {{"applicability", "amount > 100"}});
    f.Task("PO", "X", "approve", 4, approve("dave"));
    f.Task("PO", "", "else if", 5, {{"applicability", "(amount < 50) & (amount > 1)"}});
    f.Task("PO", "A", "approve", 6, approve("bob"));
    f.Task("PO", "", "else", 7);
    f.Task("PO", "B", "approve", 8, approve("erin"));
    f.Task("PO", "", "end", 9);
    publishtest::PushPeer peer;
    RealTaskActions actions;
    const auto save = [&](const std::string& amount) {
        ASSERT_EQ(SaveInvoiceOf(db, kind, s.password, peer, amount), "");
    };

    // Amount 12.5 (INV/00001): the make starts the process and the check waits with carol.
    save("12.5");
    EXPECT_EQ(Rows(db, "select taskname, taskstatus from qoactivetaskstatus"),
              std::vector<std::string>{"M|made"});
    const std::string c = OpenTask(db, "C");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(Rows(db, "select taskname from qoactivetasks order by indexno"),
              (std::vector<std::string>{"M", "C"}));

    // Amount 80 (INV/00002): the first make's condition is false, and the process does not start.
    save("80");
    EXPECT_EQ(Rows(db, "select docno, amount from sinv order by docno"),
              (std::vector<std::string>{"INV/00001|12.5", "INV/00002|80"}));
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where keyvalue = 'INV/00002'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskstatus where keyvalue = 'INV/00002'"),
              std::vector<std::string>{"0"});

    // A condition the language cannot read by the time of carol's check (the process was edited since the
    // save) fails the check, which stays open and opens no branch.
    const auto condition = [&](const std::string& type, const std::string& text) {
        db.admin().ExecuteDirect("update qoprocessdefv2 set applicability = '" + text + "' where tasktype = '" +
                                 type + "'");
    };
    condition("else if", "(amount < 50) & (amount >= 1)");
    {
        PushingAction x(db, kind, s.password, peer, "carol");
        try {
            x.a->QoCheck(RoadRequest("qocheck", c, "C", "checked", "carol", ""));
            ADD_FAILURE() << "the check passed";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("\">=\" is no operator of the language"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(OpenTask(db, "C"), c);
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where indexno > 2"), std::vector<std::string>{"0"});
    condition("else if", "(amount < 50) & (amount > 1)");

    // Carol's check: the "else if" branch holds, A waits with bob; X and B are not made.
    {
        PushingAction x(db, kind, s.password, peer, "carol");
        EXPECT_EQ(x.a->QoCheck(RoadRequest("qocheck", c, "C", "checked", "carol", "")), Success("QoCheck"));
    }
    EXPECT_EQ(Rows(db, "select taskname, touser from qoactivetasks where indexno > 2 order by indexno"),
              std::vector<std::string>{"A|bob"});
    EXPECT_FALSE(OpenTask(db, "A").empty());
}

// A process "if condition / X / else / Y / end" after its make, for every row of the condition table: the
// save of an invoice of 12.5 opens X when the condition holds and Y when it does not; a condition the
// language cannot read fails the save with the refusal and writes nothing, neither the record nor a task.
inline void ConditionsDecideTheBranchOrFailTheSave(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    using conditionrows::Outcome;
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, RoadForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    ProcessFixture f(db);
    f.Master("PO", "");
    publishtest::PushPeer peer;
    RealTaskActions actions;
    const auto approve = [](const std::string& user) {
        return std::vector<std::pair<std::string, std::string>>{
            {"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", user}};
    };
    // The process of the condition.
    const auto define = [&](const std::string& condition) {
        db.admin().ExecuteDirect("delete from qoprocessdefv2");
        int at = 1;
        f.Task("PO", "M", "make", at++, {{"groupwithprior", "f"}});
        f.Task("PO", "", "if", at++, {{"applicability", condition}});
        f.Task("PO", "X", "approve", at++, approve("dave"));
        f.Task("PO", "", "else", at++);
        f.Task("PO", "Y", "approve", at++, approve("erin"));
        f.Task("PO", "", "end", at++);
    };
    int saved = 0;
    // The save of an invoice of 12.5: its failure, empty when it saved.
    const auto save = [&] {
        const std::string failure = SaveInvoiceOf(db, kind, s.password, peer, "12.5");
        if (failure.empty()) ++saved;
        return failure;
    };
    const auto count = [&](const std::string& table) { return Rows(db, "select count(*) from " + table)[0]; };
    const auto key = [&] { return "INV/0000" + std::to_string(saved); };
    for (const conditionrows::ConditionRow& row : conditionrows::Rows()) {
        SCOPED_TRACE(row.text.substr(0, 40));
        define(row.text);
        const std::string tasks = count("qoactivetasks");
        const std::string failure = save();
        if (row.outcome == Outcome::Refused) {
            EXPECT_NE(failure.find(row.cause), std::string::npos) << failure;
            EXPECT_EQ(count("sinv"), std::to_string(saved));
            EXPECT_EQ(count("qoactivetasks"), tasks);
            continue;
        }
        ASSERT_EQ(failure, "");
        EXPECT_EQ(
            Rows(db, "select taskname from qoactivetasks where keyvalue = '" + key() + "' order by indexno"),
            (std::vector<std::string>{"M", row.outcome == Outcome::Holds ? "X" : "Y"}));
    }
}

}  // namespace qopegroadtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QOPEG_ROAD_SERVER_CASES(Suite, server, kind)                                          \
    QO_SERVER_CASES(Suite, server, kind, qopegroadtest, MakeCheckApproveRoad,                    \
                    ComparisonConditionsTakeTheirBranch, ConditionsDecideTheBranchOrFailTheSave)
