#pragma once
// Cases of the forward and the return of a task on a real server, written once and run on each kind: the
// refusals that answer their failure object and write or announce nothing, a forward to the next task of
// the step, and returns to the initiator, the prior user and the process owner, each with its
// notifications in order on the fake push-to-queue service; the amendment a final approval applies and a
// rejection discards; and an escalation delivered by the fake queue's virtual clock, then re-issued.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Hash.h"
#include "platform/StringList.h"
#include "services/uKMVDataObj.h"
#include "tests/services/QoPEGDecisionServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uQoAmend.h"

namespace qopegforwardtest {

using namespace qopegdecisiontest;

// Process R of form sinv: make M, the step of check C (held by alice, task "rc") and check C2 (for carol),
// then approve B for bob; alice's and bob's stored passwords.
inline void ForwardProcess(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    ProcessFixture f = ScriptProcess(db, kind, password, "R", "ptl_r");
    f.TimelineTable("ptl_r");
    f.Task("R", "M", "make", 1, {{"groupwithprior", "f"}, {"tasknotification", "tn-M"}});
    f.Task("R", "C", "check", 2,
           {{"groupwithprior", "f"},
            {"subindexno", "#1"},
            {"postnotify", "pn-C"},
            {"tasknotification", "tn-C"}});
    f.Task("R", "C2", "check", 2,
           {{"groupwithprior", "f"},
            {"subindexno", "#2"},
            {"assigntoflg", "5"},
            {"assignto", "carol"},
            {"tasknotification", "tn-C2"}});
    f.Task(
        "R", "B", "approve", 3,
        {{"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", "bob"}, {"postnotify_return", "pr-B"}});
    TaskRow(db, "R", "rc", "C", 2, "2", {{"touser", "alice"}, {"subindexno", "#1"}});
    db.admin().ExecuteDirect("delete from qousers where username in ('alice', 'bob')");
    Put(db, "qousers", {{"username", "alice"}, {"password", platform::MD5Hex("Sekr1t!pw")}});
    Put(db, "qousers", {{"username", "bob"}, {"password", platform::MD5Hex("b0b-pw")}});
}

// The request of `action` ("qoforward", "qoreturn") on a task of record INV/00001 in process R; the
// password as a login sends it (its digest).
inline TJSONValue Move(const std::string& action, const std::string& taskId, const std::string& task,
                       const std::string& user, const std::string& password,
                       const std::string& userdata = "") {
    TJSONValue r =
        Decision(action, taskId, task, action == "qoforward" ? "forwarded" : "returned", user, userdata);
    r[action]["password"] = password.empty() ? std::string() : platform::MD5Hex(password);
    return r;
}

inline TJSONValue Answer(const std::string& action) {
    return ParseJSON(Success(action));
}

inline TJSONValue Failed(const std::string& msg) {
    return TJSONValue{{"status", "failed"}, {"msg", msg}};
}

// An action object whose task form sends its queue messages to the push peer.
struct PushingAction : Action {
    PushingAction(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                  const publishtest::PushPeer& peer, const std::string& user)
        : Action(db, kind, password) {
        TGeneralFunctions& g = call.gf();
        g.username = user;
        g.AppVars = std::make_unique<platform::TStringList>();
        g.AppVars->Add("QoRMQAPIURL=" + peer.push->Url());
        g.AppVars->Add("QoScriptsAPIURL=http://127.0.0.1:9/scriptsapi");
    }
};

// The messages the push peer received, in order: task id and template, "/" between.
inline std::vector<std::string> SentTaskIds(const publishtest::PushPeer& peer) {
    std::vector<std::string> ids;
    for (const auto& r : peer.push->Requests()) {
        const auto e = publishtest::Decode(r);
        const auto& api = e.data["payload"]["scriptsapi"];
        ids.push_back(platform::JSONValueText(api["taskid"]) + "/" +
                      platform::JSONValueText(api["notifytemplate"]));
    }
    return ids;
}

// Requests refused by their checks, by the holder or password check, or by the save: each answers its
// failure object whole, writes nothing and sends nothing.
inline void RefusedMovesWriteNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ForwardProcess(db, kind, s.password);
    db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('viewer', 'sinv', 't', "
        "'<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">0</c></tc></root>', 1)");
    publishtest::PushPeer peer;
    const std::string denied = "You are not allowed to act on this task.";
    const std::string data = R"({"sinv.amount":"5"})";
    struct Case {
        std::string name, action, member, user, password, session, roles, userdata;
        TJSONValue answer;
    };
    for (const Case& c : std::vector<Case>{
             {"no application",
              "qoforward",
              "qopapp",
              "alice",
              "Sekr1t!pw",
              "alice",
              "default",
              data,
              {{"error", Failed("application(qopapp) not specified in the QoForward service request.")}}},
             {"no password", "qoforward", "password", "alice", "", "alice", "default", data,
              Failed("Password not specified in the QoForward service request.")},
             {"no status, return", "qoreturn", "status", "alice", "Sekr1t!pw", "alice", "default", data,
              Failed("Status not specified in the QoReturn service request.")},
             {"a wrong password", "qoforward", "", "alice", "Sekr1t!pX", "alice", "default", data,
              Failed("Invalid password.")},
             {"another user's password", "qoreturn", "", "alice", "b0b-pw", "alice", "default", data,
              Failed("Invalid password.")},
             {"another user's name", "qoforward", "", "bob", "b0b-pw", "alice", "default", data,
              Failed(denied)},
             {"not the holder", "qoreturn", "", "bob", "b0b-pw", "bob", "default", data, Failed(denied)},
             {"values of a viewer", "qoforward", "", "alice", "Sekr1t!pw", "alice", "viewer", data,
              Failed("Access denied for saving this transaction")},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = Written(db);
        PushingAction x(db, kind, s.password, peer, c.session);
        x.call.gf().userroles = c.roles;
        TJSONValue r = Move(c.action, "rc", "C", c.user, c.password, c.userdata);
        if (!c.member.empty()) r[c.action][c.member] = "";
        EXPECT_EQ(c.action == "qoforward" ? x.a->QoForward(r) : x.a->QoReturn(r), c.answer);
        EXPECT_EQ(Written(db), before);
        EXPECT_FALSE(x.call.session.dbm->InTransaction());
        EXPECT_TRUE(x.a->PublishMsgObjList.empty());
        EXPECT_FALSE(x.a->bAddPublishRMQObjtoList);
        EXPECT_EQ(x.a->Sdef, nullptr);
        for (const std::string& line : x.call.trace)
            EXPECT_EQ(line.find(platform::MD5Hex(c.password)), std::string::npos) << line;
    }
    EXPECT_TRUE(peer.push->Requests().empty());
    // A value the server refuses fails the save: the answer carries its text, and the second transaction a
    // formula of the form opened ends with the action.
    const double rec = platform::StrToFloat(Rows(db, "select sinvid from sinv").at(0));
    const std::vector<std::string> before = Written(db);
    PushingAction x(db, kind, s.password, peer, "alice");
    x.Request("t2", "A1", "{}");
    x.Save();
    TSorvoEVAL& validator = *x.call.obj->DbCall->Validate->Parser;
    x.call.obj->DbCall->Parser->OnLoadTrans("sinv", rec);
    ASSERT_NE(x.a->WithDbCall, nullptr);
    const TJSONValue answer = x.a->QoForward(
        Move("qoforward", "rc", "C", "alice", "Sekr1t!pw", R"({"sinv.amount":"not a number"})"));
    EXPECT_EQ(answer["status"], "failed");
    EXPECT_FALSE(platform::JSONValueText(answer["msg"]).empty()) << answer;
    EXPECT_EQ(x.a->WithDbCall, nullptr);
    EXPECT_EQ(validator.WithTransStoreData(), nullptr);
    EXPECT_EQ(Written(db), before);
    EXPECT_FALSE(x.call.session.dbm->InTransaction());
    EXPECT_TRUE(peer.push->Requests().empty());
}

// A forward by the holder saves the values, closes the task as forwarded and opens the next task of the
// step, without a process-table row; the last task of the step forwards to nothing. Returns to the
// initiator, the prior user and the process owner open a copy of the earlier task for that user, with the
// process-table row. Each action's notifications go out after it, the acted-on task's first.
inline void ForwardAndReturns(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ForwardProcess(db, kind, s.password);
    publishtest::PushPeer peer;
    std::string c2;
    {
        PushingAction x(db, kind, s.password, peer, "alice");
        EXPECT_EQ(
            x.a->QoForward(Move("qoforward", "rc", "C", "alice", "Sekr1t!pw", R"({"sinv.amount":"321"})")),
            Answer("QoForward"));
        EXPECT_EQ(Rows(db, "select amount from sinv"), std::vector<std::string>{"321"});
        EXPECT_EQ(Rows(db, "select taskstatus, username from qoactivetaskstatus where taskid = 'rc'"),
                  std::vector<std::string>{"forwarded|alice"});
        c2 = x.a->sPEGNextTasks;
        EXPECT_EQ(TaskRows(db, "taskname, touser, fromuser", c2), std::vector<std::string>{"C2|carol|alice"});
        EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskdata where taskid = 'rc'"),
                  std::vector<std::string>{"1"});
        EXPECT_EQ(Rows(db, "select count(*) from ptl_r"), std::vector<std::string>{"0"}) << "no process row";
        EXPECT_EQ(SentTaskIds(peer), (std::vector<std::string>{"rc/pn-C", c2 + "/tn-C2"}));
        EXPECT_FALSE(x.call.session.dbm->InTransaction());
        EXPECT_FALSE(x.a->bAddPublishRMQObjtoList);
    }
    {
        // The last task of its step: closed, nothing follows.
        db.admin().ExecuteDirect("insert into qousers (username, password) values ('carol', '" +
                                 platform::MD5Hex("c4rol") + "')");
        PushingAction x(db, kind, s.password, peer, "carol");
        EXPECT_EQ(x.a->QoForward(Move("qoforward", c2, "C2", "carol", "c4rol")), Answer("QoForward"));
        EXPECT_TRUE(x.a->sPEGNextTasks.empty());
        EXPECT_TRUE(x.call.Traced("GetNextTaskForQoForward/ Only one index found in this task."));
        EXPECT_EQ(Rows(db, "select taskstatus from qoactivetaskstatus where taskid = '" + c2 + "'"),
                  std::vector<std::string>{"forwarded"});
    }

    // Three tasks of B held by bob, after C of alice; ivy made the record (her make row "rm"), olga owns
    // the process; "ru" is an unassigned, closed row of C.
    TaskRow(db, "R", "rm", "M", 1, "1", {{"touser", "ivy"}, {"initiator", "ivy"}, {"recordid", "#7"}});
    db.admin().ExecuteDirect("update qoactivetasks set tasktype = 'make' where taskid = 'rm'");
    Closed(db, "rm", "ivy");
    TaskRow(db, "R", "ru", "C", 2, "2", {{"subindexno", "#3"}});
    Closed(db, "ru");
    struct Return {
        std::string returnTo, taskId, row, notification;
    };
    for (const Return& r : std::vector<Return>{{"", "rb0", "M|ivy|T|7", "tn-M"},
                                               {"1", "rb1", "C|alice|T|<null>", "tn-C"},
                                               {"2", "rb2", "C|olga|T|<null>", "tn-C"}}) {
        SCOPED_TRACE("returnto " + r.returnTo);
        TaskRow(db, "R", r.taskId, "B", 3, "3",
                {{"touser", "bob"},
                 {"priorindex", "#2"},
                 {"priortaskname", "C"},
                 {"priorusername", "alice"},
                 {"initiator", "ivy"},
                 {"processowner", "olga"}});
        const size_t sent = peer.push->Requests().size();
        PushingAction x(db, kind, s.password, peer, "bob");
        TJSONValue request = Move("qoreturn", r.taskId, "B", "bob", "b0b-pw");
        request["qoreturn"]["returnto"] = r.returnTo;
        EXPECT_EQ(x.a->QoReturn(request), Answer("QoReturn"));
        const std::string copy = x.a->sPEGNextTasks;
        EXPECT_EQ(TaskRows(db, "taskname, touser, grouped, recordid", copy), std::vector<std::string>{r.row});
        EXPECT_EQ(
            Rows(db, "select taskstatus, username from qoactivetaskstatus where taskid = '" + r.taskId + "'"),
            std::vector<std::string>{"returned|bob"});
        EXPECT_EQ(Rows(db, "select taskstatus, username from ptl_r where taskid = '" + r.taskId + "'"),
                  std::vector<std::string>{"returned|bob"});
        const std::vector<std::string> ids = SentTaskIds(peer);
        EXPECT_EQ(std::vector<std::string>(ids.begin() + static_cast<long>(sent), ids.end()),
                  (std::vector<std::string>{r.taskId + "/pr-B", copy + "/" + r.notification}));
    }
    EXPECT_EQ(Rows(db, "select status from qopeg_sinv where processname = 'R'"),
              std::vector<std::string>{"0"});
}

}  // namespace qopegforwardtest

namespace qopegamendtest {

using namespace qopegforwardtest;

// A pending amendment of the record by dave: the amount 4321 kept as a snapshot, the record untouched.
inline void PendingAmendment(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                             double record) {
    Action author(db, kind, password);
    author.call.gf().username = "dave";
    TKMVDataObj& data = *author.call.obj;
    data.CreateAndSetDbCall("sinv", "", nullptr);
    data.DbCall->CreateMapObjects();
    data.DbCall->LoadData(record);
    data.DbCall->StoreData->SubmitValue("amount", 1, "4321", "", 0, 0, 0);
    TQoAmend snapshot(data.DbCall->Struct.get());
    snapshot.StoreData = data.DbCall->StoreData.get();
    snapshot.Parser = data.DbCall->Parser.get();
    snapshot.SaveAmend();
}

// The final approval of an amendment process applies the pending amendment under its author's name; a
// rejection discards it (and sends its notification); a final approval without one fails and writes
// nothing.
inline void AmendmentAcceptedAndDiscarded(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    const std::string rec = Rows(db, "select sinvid from sinv").at(0);
    const auto amending = [&](TJSONValue r) {
        r.begin().value()["isamendment"] = "True";
        r.begin().value()["recordid"] = rec;
        return r;
    };
    PendingAmendment(db, kind, s.password, platform::StrToFloat(rec));
    const std::string pending = "select count(*) from qoamend where primaryrecordid = " + rec;
    ASSERT_EQ(Rows(db, pending), std::vector<std::string>{"1"});
    std::string b;
    {
        Action x(db, kind, s.password);
        EXPECT_EQ(x.a->QoCheck(amending(Decision("qocheck", "rc", "C", "checked", "alice", ""))),
                  Success("QoCheck"));
        b = x.a->sPEGNextTasks;
        EXPECT_EQ(Rows(db, "select amount from sinv"), std::vector<std::string>{"800"})
            << "a check applies nothing";
    }
    {
        Action x(db, kind, s.password);
        x.call.gf().username = "bob";
        EXPECT_EQ(x.a->QoApprove(amending(Decision("qoapprove", b, "B", "approved", "bob", ""))),
                  Success("QoApprove"));
        EXPECT_TRUE(x.a->bIsFinalApproval);
        EXPECT_EQ(Rows(db, "select amount, username from sinv"), std::vector<std::string>{"4321|dave"});
    }
    // Another amendment, rejected: discarded, the record keeps its values; the rejection's notification
    // goes out with its template.
    PendingAmendment(db, kind, s.password, platform::StrToFloat(rec));
    db.admin().ExecuteDirect("update sinv set amount = 555");
    db.admin().ExecuteDirect("update qoprocessdefv2 set postnotify_reject = 'pj-C' where taskname = 'C'");
    TaskRow(db, "R", "rx", "C", 2, "2", {{"touser", "alice"}});
    {
        publishtest::PushPeer peer;
        PushingAction x(db, kind, s.password, peer, "alice");
        EXPECT_EQ(x.a->QoReject(amending(Decision("qoreject", "rx", "C", "rejected", "alice", ""))),
                  Success("QoReject"));
        EXPECT_EQ(Rows(db, pending), std::vector<std::string>{"0"});
        EXPECT_EQ(Rows(db, "select amount from sinv"), std::vector<std::string>{"555"});
        EXPECT_EQ(SentTaskIds(peer), std::vector<std::string>{"rx/pj-C"});
    }
    // A final approval with no amendment pending fails with the store's text.
    TaskRow(db, "R", "ry", "B", 3, "3", {{"touser", "bob"}});
    const std::vector<std::string> before = Written(db);
    Action x(db, kind, s.password);
    x.call.gf().username = "bob";
    EXPECT_EQ(
        Refusal([&] { x.a->QoApprove(amending(Decision("qoapprove", "ry", "B", "approved", "bob", ""))); }),
        "QoAmend/AcceptAmend no amendment of the record could be read.");
    EXPECT_EQ(Written(db), before);
}

}  // namespace qopegamendtest

namespace qopegescalationtest {

using namespace qopegforwardtest;

// The escalation of a task, queued when it is created, reaches the scripts API only when the queue's clock
// passes its delay; the re-issue it stands for forwards the task to the escalation's user.
inline void EscalationThroughTheQueueClock(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    const std::string def =
        Rows(db, "select qoprocessdefv2id from qoprocessdefv2 where taskname = 'C'").at(0);
    db.admin().ExecuteDirect(
        "insert into qoprocessdefv2_escalation (qoprocessdefv2id, escalationstartfrom, escalationstartwhen, "
        "escalateday, escalatehr, escalatemin, escalatetemplate, escalate, escalateflg, escalatetoactor) "
        "values "
        "(" +
        def + ", 'date of notification', 'after', '0', '2', '0', 'esc-C', 'forward', '0', 'erin')");
    publishtest::PushPeer peer;
    TempFolder scriptsDir;
    testsupport::FakePushQueue scripts(scriptsDir.path().string(), "", "");
    Action x(db, kind, s.password);
    x.Request("rc", "C", "{}");
    x.Save();
    TEVAL& p = *x.call.obj->DbCall->Parser;
    p.RegisterVar("QoRMQAPIURL", 'c', peer.push->Url());
    p.RegisterVar("QoScriptsAPIURL", 'c', scripts.UrlOf("/scriptsapi"));
    x.a->PublishMessageToRMQ("rc", "sinv", "R", "C", "docno", "INV/00001", false, true, false, false);
    const auto queued = peer.push->Requests();
    ASSERT_EQ(queued.size(), 1u);
    const publishtest::Envelope e = publishtest::Decode(queued[0]);
    EXPECT_EQ(e.envelope["queuename"], "qopeg_escalation");
    EXPECT_EQ(e.envelope["timespandelay"], "7200000");

    // An hour on, nothing is due; two hours on, the escalation reaches the scripts API as the queue posts it.
    EXPECT_EQ(platform::ParseJSON(peer.push->Advance(3600000)),
              platform::ParseJSON(R"({"clock":3600000,"delivered":[]})"));
    EXPECT_TRUE(scripts.Requests().empty());
    EXPECT_EQ(platform::ParseJSON(peer.push->Advance(3600000)),
              platform::ParseJSON(R"({"clock":7200000,"delivered":[{"url":")" + scripts.UrlOf("/scriptsapi") +
                                  R"(","status":200}]})"));
    const auto posted = scripts.Requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].path, "/scriptsapi");
    EXPECT_EQ(posted[0].contentType, "application/json");
    const TJSONValue payload = platform::ParseJSON(posted[0].body);
    EXPECT_EQ(payload, e.data["payload"]);
    const TJSONValue& api = payload["scriptsapi"];
    EXPECT_EQ(api["apiname"], "PEG Escalation");
    EXPECT_EQ(api["notifytemplate"], "esc-C");
    EXPECT_EQ(platform::ParseJSON(peer.push->Advance(7200000))["delivered"], TJSONValue::array())
        << "delivered once";

    // The re-issue of the recorded task: closed as forwarded, a copy for the escalation's user.
    Action esc(db, kind, s.password);
    EXPECT_EQ(esc.a->ForwardPEGTask(platform::JSONValueText(api["taskid"]),
                                    platform::StrToInt(platform::JSONValueText(api["escalateactionflag"])),
                                    platform::JSONValueText(api["escalatetoactor"])),
              R"({"status":"success","msg":"Forwarded successfully."})");
    EXPECT_EQ(Rows(db, "select taskstatus from qoactivetaskstatus where taskid = 'rc'"),
              std::vector<std::string>{"forwarded"});
    EXPECT_EQ(
        Rows(db,
             "select a.taskname from qoactivetasks a where a.touser = 'erin' and not exists (select 1 from "
             "qoactivetaskstatus s where s.taskid = a.taskid)"),
        std::vector<std::string>{"C"});
}

}  // namespace qopegescalationtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QOPEG_FORWARD_RETURN_SERVER_CASES(Suite, server, kind)                                       \
    QO_SERVER_CASES(Suite, server, kind, qopegforwardtest, RefusedMovesWriteNothing, ForwardAndReturns) \
    QO_SERVER_CASES(Suite, server, kind, qopegamendtest, AmendmentAcceptedAndDiscarded)                 \
    QO_SERVER_CASES(Suite, server, kind, qopegescalationtest, EscalationThroughTheQueueClock)
