/*
 * Each case opens a TestDb of the given kind, lays out process R with its open tasks, and then
 * calls the service methods through an Action, which holds the service object and the session it
 * runs in. Results are checked twice: the answer or failure text is compared whole, and the rows
 * are read back with plain SQL. Refusals are proved by taking the same snapshot before and after
 * the call and comparing the two. Task ids link the steps, since the next-task list left by one
 * action supplies the id for the following one. The cases are plain functions of server settings
 * and kind, and the macro at the end turns them into tests.
 */
#pragma once
// Cases of the decisions on a task (approve, check, reject) on a real server, written once and run on each
// kind: a check and a final approval of a version-2 process through the JSON requests, a rejection, the
// refusals that write nothing, and a failure after the status row that leaves no trace of the action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "tests/services/QoPEGNextTasksServerCases.h"
#include "tests/support/ServerCase.h"

namespace qopegdecisiontest {

using namespace qopegnexttest;

// Process R of form sinv with its timeline table ptl_r: make M, check C (held by alice, task "rc"), then
// approve B for bob.
inline void DecisionProcess(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    // The levels run by their number: M is 1, C is 2 and B is 3, so an action on C opens B, and B
    // is the last level, whose approval finishes the process. Flag 5 with assignto bob is what
    // sends B to bob. The cases count on these names, holders and levels in their expected rows.
    ProcessFixture f = ScriptProcess(db, kind, password, "R", "ptl_r");
    f.TimelineTable("ptl_r");
    f.Task("R", "M", "make", 1, {{"groupwithprior", "f"}});
    f.Task("R", "C", "check", 2, {{"groupwithprior", "f"}});
    f.Task("R", "B", "approve", 3, {{"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", "bob"}});
    // Task rc is open because qoactivetaskstatus has no row for it; acting on a task adds such a
    // row and leaves the task row in place.
    TaskRow(db, "R", "rc", "C", 2, "2", {{"touser", "alice"}});
}

// The request of `action` ("qoapprove", ...) on task `taskId` of record INV/00001 in process R; userdata
// "" leaves the member out.
inline TJSONValue Decision(const std::string& action, const std::string& taskId, const std::string& task,
                           const std::string& status, const std::string& user, const std::string& userdata) {
    // The username here is the one the request claims; the session's own user is set separately on
    // the Action, and the two must agree for the action to be allowed. The statustext "fine" is
    // what later shows up in the status rows.
    TJSONValue r = {{"qopapp", "app1"},        {"username", user},     {"password", "Sekr1t!pw"},
                    {"transid", "sinv"},       {"taskid", taskId},     {"taskname", task},
                    {"processname", "R"},      {"status", status},     {"keyfield", "docno"},
                    {"keyvalue", "INV/00001"}, {"statustext", "fine"}, {"trace", "false"}};
    // Parsed first, so the member is a nested object and not a string of JSON text. Leaving it out
    // differs from sending values: without it no form value is saved and no task data row is
    // written.
    if (!userdata.empty()) r["userdata"] = ParseJSON(userdata);
    // The action name is the single outer key, giving for example
    // {"qoapprove":{"taskid":"rc",...}}.
    return {{action, r}};
}

// What an action writes: status, task, timeline and form rows.
inline std::vector<std::string> Written(dbmtest::TestDb& db) {
    // Four row counts come first, then one "amount|rate" entry for each sinv row, so an added or
    // removed row shows as a changed count and a saved form value shows as changed text. The table
    // ptl_r has to exist already, so call this only after the process has been set up.
    std::vector<std::string> out;
    for (const char* sql : {"select count(*) from qoactivetaskstatus", "select count(*) from qoactivetasks",
                            "select count(*) from ptl_r", "select count(*) from qoactivetaskdata",
                            "select amount, rate from sinv"})
        for (const std::string& row : Rows(db, sql)) out.push_back(row);
    return out;
}

// Takes the method's mixed-case name, such as QoCheck, and not the lower-case request key qocheck.
// The result is compared as text, so member order and spacing count.
inline std::string Success(const std::string& action) {
    return "{\"status\":\"success\",\"msg\":\"" + action + " completed successfully.\"}";
}

// The failure text an action raises.
template <class F>
std::string Refusal(F&& run) {
    // Only exceptions derived from std::exception become text; anything else passes through and
    // fails the test. The text is copied into the returned string before the exception object goes
    // away.
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A marker that matches none of the expected texts, so a call that wrongly succeeds fails the
    // comparison. It is also compared with directly where only the fact of a failure matters.
    return "(no failure)";
}

// C checked by alice, then B approved by bob: form values saved, status, timeline and status-table rows,
// the next task, and the final approval of the process.
inline void CheckThenApprove(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    // Declared outside the block because bob's approval further down needs the id of the task that
    // alice's check opens.
    std::string b;
    {
        Action x(db, kind, s.password);
        // The value key is table.field, so "sinv.amount" sets amount in the form's main table. The
        // session user is not set here: the Action starts out as alice, the holder of rc.
        EXPECT_EQ(
            x.a->QoCheck(Decision("qocheck", "rc", "C", "checked", "alice", R"({"sinv.amount":"900"})")),
            Success("QoCheck"));
        EXPECT_FALSE(x.call.session.dbm->InTransaction()) << "its own transaction is committed";
        EXPECT_EQ(x.a->tfile, "true");
        EXPECT_EQ(
            Rows(db, "select taskstatus, username, statustext from qoactivetaskstatus where taskid = 'rc'"),
            std::vector<std::string>{"checked|alice|fine"});
        EXPECT_EQ(Rows(db, "select amount from sinv"), std::vector<std::string>{"900"});
        EXPECT_EQ(Rows(db, "select item, qty from sinvdet"), std::vector<std::string>{"item1|11"})
            << "a grid the values do not name keeps its rows";
        // The list left in sPEGNextTasks holds the id of the newly created task. Its prior task is
        // C, which ties it to the level just closed.
        EXPECT_EQ(TaskRows(db, "taskname, touser, priortaskname", x.a->sPEGNextTasks),
                  std::vector<std::string>{"B|bob|C"});
        // One row only: the make step of the fixture has a status row but none in the timeline.
        EXPECT_EQ(Rows(db, "select taskname, taskstatus, username from ptl_r"),
                  std::vector<std::string>{"C|checked|alice"});
        // Status stays 0 while a level is left. The other values seen in these cases are 1 after
        // the final approval, 2 after a rejection and 3 after a withdrawal.
        EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv where processname = 'R'"),
                  std::vector<std::string>{"0|R process is in progress."});
        EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskdata where taskid = 'rc'"),
                  std::vector<std::string>{"1"});
        // Null and false are the state the action has to leave on its object once it has returned.
        EXPECT_EQ(x.a->Sdef, nullptr);
        EXPECT_FALSE(x.a->bAddPublishRMQObjtoList);
        b = x.a->sPEGNextTasks;
        // The task is acted on: a second check is refused and writes nothing.
        const std::vector<std::string> before = Written(db);
        // The snapshot was taken after the first check, so it holds amount 900. Had the second
        // request been saved, amount would read 1 and the comparison below would fail.
        Action y(db, kind, s.password);
        EXPECT_EQ(
            Refusal([&] {
                y.a->QoCheck(Decision("qocheck", "rc", "C", "checked", "alice", R"({"sinv.amount":"1"})"));
            }),
            "You are not allowed to act on this task.");
        EXPECT_EQ(Written(db), before);
    }
    Action x(db, kind, s.password);
    // Needed because the Action starts as alice: B is held by bob and the request names bob, so
    // without this line the approval would be refused.
    x.call.gf().username = "bob";
    // The key field in the approved values is the task's key value.
    EXPECT_EQ(x.a->QoApprove(Decision("qoapprove", b, "B", "approved", "bob",
                                      R"({"sinv.rate":"4","docno":"INV/99999"})")),
              Success("QoApprove"));
    // B is the highest level, so its approval is the final one, and the list of next tasks must be
    // empty as well.
    EXPECT_TRUE(x.a->bIsFinalApproval);
    // The row shows three things at once: docno is still INV/00001 although INV/99999 was sent,
    // amount 900 is kept from alice's check, and rate 4 comes from this approval.
    EXPECT_EQ(Rows(db, "select docno, amount, rate from sinv"), std::vector<std::string>{"INV/00001|900|4"});
    EXPECT_EQ(Rows(db, "select taskname, taskstatus, username from ptl_r order by taskname"),
              (std::vector<std::string>{"B|approved|bob", "C|checked|alice"}));
    EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv where processname = 'R'"),
              std::vector<std::string>{"1|Task B is approved by bob."});
    EXPECT_TRUE(x.a->sPEGNextTasks.empty());
}

// A rejection ends the chain: Status 2, no next task.
inline void RejectEndsTheProcess(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    Action x(db, kind, s.password);
    EXPECT_EQ(x.a->QoReject(Decision("qoreject", "rc", "C", "rejected", "alice", "")), Success("QoReject"));
    EXPECT_EQ(Rows(db, "select taskstatus from qoactivetaskstatus where taskid = 'rc'"),
              std::vector<std::string>{"rejected"});
    // The one row is rc itself. It stays after the rejection, so a count of 2 would mean that a
    // task for B had been created.
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where processname = 'R'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv where processname = 'R'"),
              std::vector<std::string>{"2|Task C is rejected by alice."});
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskdata"), std::vector<std::string>{"0"})
        << "no userdata, no task data";
}

// Requests refused before or during the action: each answers its text whole and writes nothing.
inline void RefusedDecisionsWriteNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    // The role viewer gets an access row on sinv with a condition on amount. Requests under this
    // role that carry values are refused at the save, while the approval at the end of this case
    // carries none and goes through.
    db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('viewer', 'sinv', 't', "
        "'<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">0</c></tc></root>', 1)");
    // Task rx belongs to the same process, level and record as rc and differs in its holder,
    // carol. That makes the refusal of alice in the "not the holder" case depend on touser alone.
    Put(db, "qoactivetasks",
        {{"taskid", "rx"},
         {"taskname", "C"},
         {"tasktype", "check"},
         {"processname", "R"},
         {"transid", "sinv"},
         {"keyfield", "docno"},
         {"keyvalue", "INV/00001"},
         {"indexno", "#2"},
         {"touser", "carol"},
         {"eventdatetime", kOlder}});
    const std::string denied = "You are not allowed to act on this task.";
    // The member user is the name in the request and session is the user the session runs as. All
    // members are strings and are filled by position, so a swapped pair in the table below would
    // still compile.
    struct Case {
        std::string name, action, taskId, user, session, roles, userdata, text;
    };
    const std::string data = R"({"sinv.amount":"5"})";
    // The expected texts come in two forms: QoReject raises its failure as a JSON object with
    // status and msg, while QoApprove and QoCheck raise the bare message. A new row has to use the
    // form of its action.
    for (const Case& c : std::vector<Case>{
             {"another user's name", "qoapprove", "rc", "bob", "alice", "default", data, denied},
             {"another user's name, reject", "qoreject", "rc", "bob", "alice", "default", data,
              R"({"status":"failed","msg":"You are not allowed to act on this task."})"},
             {"not the holder", "qoapprove", "rx", "alice", "alice", "default", data, denied},
             {"unknown task", "qocheck", "nosuch", "alice", "alice", "default", "", denied},
             {"no task id", "qoapprove", "", "alice", "alice", "default", data,
              "TaskId not specified in the QoApprove service request."},
             {"no user, reject", "qoreject", "rc", "", "alice", "default", data,
              R"({"status":"failed","msg":"Username not specified in the QoReject service request."})"},
             {"values of a viewer", "qoapprove", "rc", "alice", "alice", "viewer", data,
              "Access denied for saving this transaction"},
             {"values of a viewer, reject", "qoreject", "rc", "alice", "alice", "viewer", data,
              R"({"status":"failed","msg":"Access denied for saving this transaction"})"},
         }) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a stray write is reported under the case that made it and
        // does not also fail the later ones.
        const std::vector<std::string> before = Written(db);
        Action x(db, kind, s.password);
        // User and roles have to be set before the call. Each row gets a new Action, so neither
        // these settings nor the state of a failed call reach the next row.
        x.call.gf().username = c.session;
        x.call.gf().userroles = c.roles;
        const TJSONValue r = Decision(c.action, c.taskId, "C", "approved", c.user, c.userdata);
        EXPECT_EQ(Refusal([&] {
                      // Every name other than qoreject and qocheck falls to QoApprove, so a table
                      // row with another action needs its own branch here.
                      if (c.action == "qoreject")
                          x.a->QoReject(r);
                      else if (c.action == "qocheck")
                          x.a->QoCheck(r);
                      else
                          x.a->QoApprove(r);
                  }),
                  c.text);
        EXPECT_EQ(Written(db), before);
        // A refusal may come after work has begun, so the connection must be out of its
        // transaction and no message may be left in PublishMsgObjList.
        EXPECT_FALSE(x.call.session.dbm->InTransaction());
        EXPECT_TRUE(x.a->PublishMsgObjList.empty());
    }
    // A value the server refuses fails the save and the action.
    {
        const std::vector<std::string> before = Written(db);
        Action x(db, kind, s.password);
        // Only the fact of a failure is asserted, together with unchanged rows; the wording of the
        // error is left open.
        EXPECT_NE(Refusal([&] {
                      x.a->QoApprove(Decision("qoapprove", "rc", "C", "approved", "alice",
                                              R"({"sinv.amount":"not a number"})"));
                  }),
                  "(no failure)");
        EXPECT_EQ(Written(db), before);
    }
    // A viewer who sends no values approves.
    Action x(db, kind, s.password);
    // This works only because rc is still open: had any refusal above left a status row for it,
    // the approval would be refused as already acted on.
    x.call.gf().userroles = "viewer";
    EXPECT_EQ(x.a->QoApprove(Decision("qoapprove", "rc", "C", "approved", "alice", "")),
              Success("QoApprove"));
    EXPECT_EQ(Rows(db, "select taskstatus from qoactivetaskstatus where taskid = 'rc'"),
              std::vector<std::string>{"approved"});
}

// A failure after the status row (the timeline insert raises) leaves no status row, task or saved value.
inline void FailureAfterTheStatusRowUndoesIt(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    // The two servers need different SQL: PostgreSQL triggers call a function, while the other
    // branch signals from the trigger body. Both raise the words "timeline refused", so the checks
    // below serve either kind.
    if (kind == "postgre") {
        db.admin().ExecuteDirect(
            "create function ptl_r_refuse() returns trigger as $$ begin raise exception 'timeline refused'; "
            "end $$ language plpgsql");
        db.admin().ExecuteDirect(
            "create trigger ptl_r_refuse before insert on ptl_r for each row execute function "
            "ptl_r_refuse()");
    } else {
        db.admin().ExecuteDirect(
            "create trigger ptl_r_refuse before insert on ptl_r for each row signal sqlstate '45000' set "
            "message_text = 'timeline refused'");
    }
    // Taken after the trigger is in place and before the approval. The request also sets amount to
    // 77, so the comparison covers the form value along with the status and task rows.
    const std::vector<std::string> before = Written(db);
    Action x(db, kind, s.password);
    const std::string text = Refusal([&] {
        x.a->QoApprove(Decision("qoapprove", "rc", "C", "approved", "alice", R"({"sinv.amount":"77"})"));
    });
    // A search and not an equality, since the driver may add its own words around the raised text.
    // The trace line below must then hold that same full text behind its prefix.
    EXPECT_NE(text.find("timeline refused"), std::string::npos) << text;
    EXPECT_EQ(Written(db), before);
    EXPECT_TRUE(x.call.Traced("Exception in QoApprove : " + text));
}

// The next two levels held by the approving user are checked and approved at once, as the engine, with the
// same-user texts; the level after them waits for bob.
inline void SameUserLevelsMoveOn(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    // Built by hand because the chain needs two more levels than the shared process has. Flag 7 on
    // D and E makes them land on the approving user, alice, while B with flag 5 goes to bob and
    // stops the chain.
    ProcessFixture f = ScriptProcess(db, kind, s.password, "R", "ptl_r");
    f.TimelineTable("ptl_r");
    f.Task("R", "M", "make", 1, {{"groupwithprior", "f"}});
    f.Task("R", "C", "check", 2, {{"groupwithprior", "f"}});
    f.Task("R", "D", "check", 3, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    f.Task("R", "E", "approve", 4, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    f.Task("R", "B", "approve", 5, {{"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", "bob"}});
    TaskRow(db, "R", "rc", "C", 2, "2", {{"touser", "alice"}});
    Action x(db, kind, s.password);
    EXPECT_EQ(x.a->QoApprove(Decision("qoapprove", "rc", "C", "approved", "alice", "")),
              Success("QoApprove"));
    // The fixture's own "made" row is filtered out. The status follows the type of the level: D is
    // a check and becomes checked, E is an approval and becomes approved, though the request named
    // only C. The text "fine" stays on C, and the two automatic levels get the standard sentence.
    EXPECT_EQ(Rows(db,
                   "select taskname, taskstatus, username, statustext from qoactivetaskstatus where "
                   "processname = 'R' and taskstatus <> 'made' order by taskname"),
              (std::vector<std::string>{"C|approved|alice|fine",
                                        "D|checked|alice|The task was automatically forwarded.",
                                        "E|approved|alice|The task was automatically forwarded."}));
    EXPECT_EQ(
        Rows(db, "select statusreason from qoactivetaskstatus where taskname = 'E'"),
        std::vector<std::string>{"The task was automatically forwarded due to the presence of the same \"To "
                                 "user\" in both the current and next levels."});
    // Selects the open tasks, meaning those without a status row. One remains, so D and E were
    // both closed within the single call.
    EXPECT_EQ(
        Rows(db,
             "select a.taskname, a.touser from qoactivetasks a where a.processname = 'R' and not exists "
             "(select 1 from qoactivetaskstatus s where s.taskid = a.taskid)"),
        std::vector<std::string>{"B|bob"});
    EXPECT_EQ(Rows(db, "select taskname, taskstatus from ptl_r order by taskname"),
              (std::vector<std::string>{"C|approved", "D|checked", "E|approved"}));
    // E was approved automatically but is not the last level, so the process is still in progress.
    EXPECT_EQ(Rows(db, "select status from qopeg_sinv where processname = 'R'"),
              std::vector<std::string>{"0"});
    // D was closed as a check inside this QoApprove call. Afterwards the object must again carry
    // the outer service name and no longer act as the engine.
    EXPECT_FALSE(x.a->bEngineAction);
    EXPECT_EQ(x.a->servicename, "QoApprove");
}

// A bulk of the user's tasks: one already acted on is refused, the others approved; another user's task is
// passed over without notice.
inline void BulkApprovalOfAUsersTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    TaskRow(db, "R", "r2", "C", 2, "2", {{"touser", "alice"}});
    TaskRow(db, "R", "r3", "C", 2, "2", {{"touser", "alice"}});
    TaskRow(db, "R", "rb", "C", 2, "2", {{"touser", "bob"}});
    // Closes r3 beforehand, which makes it the one task of alice's in the list that has to fail.
    Closed(db, "r3");
    Action x(db, kind, s.password);
    // The blank after the first comma is deliberate input: " r2" must be found as r2. Text and
    // reason are given once and apply to each task approved.
    const TJSONValue bulk = {{"qoapprove",
                              {{"taskid", "rc, r2,r3,rb"},
                               {"username", "alice"},
                               {"statustext", "bulk"},
                               {"statusreason", "many"}}}};
    // The answer is ordered by task id, not by the request: rc was sent first and comes last. The
    // refusal of r3 is reported in its own entry and does not undo r2 or rc, and rb has no entry
    // at all.
    EXPECT_EQ(
        x.a->DoBulkQoApprove(bulk),
        R"({"status":"success","tasks":[{"taskid":"r2","status":"success","msg":"QoApprove completed successfully."},)"
        R"({"taskid":"r3","status":"failed","msg":"You are not allowed to act on this task."},)"
        R"({"taskid":"rc","status":"success","msg":"QoApprove completed successfully."}]})");
    EXPECT_EQ(Rows(db,
                   "select taskid, taskstatus, username, statustext, statusreason from qoactivetaskstatus "
                   "where processname = 'R' order by taskid"),
              (std::vector<std::string>{"m-R|made|alice|<null>|<null>", "r2|approved|alice|bulk|many",
                                        "rc|approved|alice|bulk|many"}));
    // Both approvals opened their own task for B, one for r2 and one for rc, even though they
    // concern the same record.
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where taskname = 'B' and touser = 'bob'"),
              std::vector<std::string>{"2"});
    EXPECT_FALSE(x.call.session.dbm->InTransaction());
    EXPECT_FALSE(x.a->bIsAmendment);
    // Here the message does not name the service, unlike the one a single QoApprove gives for a
    // missing id.
    EXPECT_EQ(Refusal([&] {
                  x.a->DoBulkQoApprove(TJSONValue{{"qoapprove", {{"username", "alice"}}}});
              }),
              "TaskId not specified in the service request.");
}

// A withdraw by the record's maker closes every open task of the record (Status 3, WithDrawn "T"); another
// user is refused and an unknown task answers nothing, both writing nothing. A skip moves the process on.
inline void WithdrawAndSkip(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    // No form or key field is sent, so the record to withdraw has to be found from the task id.
    const auto withdraw = [](const std::string& taskId, const std::string& user) {
        return TJSONValue{
            {"qowithdraw",
             {{"taskid", taskId}, {"username", user}, {"status", "withdrawn"}, {"statustext", ""}}}};
    };
    {
        const std::vector<std::string> before = Written(db);
        Action x(db, kind, s.password);
        x.call.gf().username = "bob";
        // Two refusals with one text: bob under his own name is not the maker, and bob's session
        // naming alice in the request gains nothing by it.
        EXPECT_EQ(Refusal([&] { x.a->QoWithdraw(withdraw("rc", "bob")); }),
                  "You are not allowed to act on this task.");
        EXPECT_EQ(Refusal([&] { x.a->QoWithdraw(withdraw("rc", "alice")); }),
                  "You are not allowed to act on this task.");
        // An unknown id is no failure here: the call returns an empty string, whereas a missing id
        // raises.
        EXPECT_EQ(x.a->QoWithdraw(withdraw("nosuch", "bob")), "");
        EXPECT_EQ(Refusal([&] { x.a->QoWithdraw(withdraw("", "bob")); }),
                  "TaskId not specified in the service request.");
        EXPECT_EQ(Written(db), before);
        EXPECT_FALSE(x.call.session.dbm->InTransaction());
    }
    {
        Action x(db, kind, s.password);
        EXPECT_EQ(x.a->QoSkip(Decision("qoskip", "rc", "C", "skipped", "alice", R"({"sinv.amount":"1"})")),
                  Success("QoSkip"));
        EXPECT_EQ(Rows(db, "select taskstatus from qoactivetaskstatus where taskid = 'rc'"),
                  std::vector<std::string>{"skipped"});
        // The next level opens just as it does after a check, but the values sent with the skip
        // leave no task data row.
        EXPECT_EQ(TaskRows(db, "taskname, touser", x.a->sPEGNextTasks), std::vector<std::string>{"B|bob"});
        EXPECT_EQ(Rows(db, "select count(*) from ptl_r"), std::vector<std::string>{"0"}) << "skipped: no row";
        EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskdata"), std::vector<std::string>{"0"});
    }
    Action x(db, kind, s.password);
    // The id given is that of rc, which the skip has already closed. It still leads to the record,
    // whose open task by now is B.
    EXPECT_EQ(x.a->QoWithdraw(withdraw("rc", "alice")), Success("QoWithdraw"));
    EXPECT_EQ(
        Rows(db,
             "select a.taskname from qoactivetasks a where not exists (select 1 from qoactivetaskstatus "
             "s where s.taskid = a.taskid)"),
        std::vector<std::string>{});
    // B is held by bob, yet the row carries alice, who withdrew it. The task rc is absent because
    // it keeps its skipped status.
    EXPECT_EQ(Rows(db,
                   "select taskname, username from qoactivetaskstatus where taskstatus = 'withdrawn' and "
                   "processname = 'R'"),
              std::vector<std::string>{"B|alice"});
    EXPECT_EQ(Rows(db, "select status, withdrawn, statustext from qopeg_sinv where processname = 'R'"),
              std::vector<std::string>{"3|T|Task B is withdrawn by alice."});
}

// A send by the holder saves the form and transfers the task to two users (comments on the status row); a
// send by another user or without users writes nothing. An escalation forward re-issues a copy.
inline void SendTransferAndForward(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    DecisionProcess(db, kind, s.password);
    const auto send = [](const std::string& user, const std::string& to) {
        return TJSONValue{{"qosend",
                           {{"transid", "sinv"},
                            {"taskid", "rc"},
                            {"username", user},
                            {"sendtouser", to},
                            {"comments", "please look"},
                            {"keyfield", "docno"},
                            {"keyvalue", "INV/00001"},
                            {"userdata", {{"sinv.amount", "321"}}}}}};
    };
    {
        const std::vector<std::string> before = Written(db);
        Action x(db, kind, s.password);
        x.call.gf().username = "bob";
        EXPECT_EQ(Refusal([&] { x.a->QoSend(send("bob", "carol")); }),
                  "Error in QoSend You are not allowed to act on this task.");
        x.call.gf().username = "alice";
        // A list that is only a blank counts as not specified. The inner failure is JSON and is
        // placed unchanged behind the "Error in QoSend" prefix.
        EXPECT_EQ(
            Refusal([&] { x.a->QoSend(send("alice", " ")); }),
            R"(Error in QoSend {"status":"failed","msg":"sendtouser not specified in the QoSend service request."})");
        EXPECT_EQ(Written(db), before);
        // The flag must be down again after failed sends too, not just after a completed one.
        EXPECT_FALSE(x.a->bQoSend);
    }
    Action x(db, kind, s.password);
    // The list is followed up to its empty entry: bob and carol get a copy, and erin, who stands
    // behind the double comma, does not.
    EXPECT_EQ(x.a->QoSend(send("alice", "bob,carol,,erin")),
              R"({"status":"success","msg":"Task Transferred successfully."})");
    EXPECT_EQ(Rows(db, "select amount from sinv"), std::vector<std::string>{"321"});
    EXPECT_EQ(
        Rows(db, "select taskstatus, username, sendtocomments from qoactivetaskstatus where taskid = 'rc'"),
        std::vector<std::string>{"transferred|alice|please look"});
    // The copies keep the task name C but have new ids. Ordering by touser makes copies[0] bob's
    // and copies[1] carol's, which the forward below relies on.
    const std::vector<std::string> copies =
        Rows(db,
             "select taskid from qoactivetasks where processname = 'R' and taskname = 'C' and taskid <> 'rc' "
             "order by touser");
    // An assertion that ends the test here, because the next lines index both elements.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(TaskRows(db, "touser, assigntoflg", copies[0] + "," + copies[1]),
              (std::vector<std::string>{"bob|9", "carol|9"}));
    // The escalation of bob's copy: closed as "forwarded", a copy for erin.
    Action e(db, kind, s.password);
    EXPECT_EQ(e.a->ForwardPEGTask(copies[0], 0, "erin"),
              R"({"status":"success","msg":"Forwarded successfully."})");
    EXPECT_EQ(Rows(db, "select taskstatus from qoactivetaskstatus where taskid = '" + copies[0] + "'"),
              std::vector<std::string>{"forwarded"});
    // Exactly one, which also confirms that the send above made no task for erin.
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where touser = 'erin'"),
              std::vector<std::string>{"1"});
    // Unlike the withdrawal, an unknown task raises here, and the text repeats the id.
    EXPECT_EQ(Refusal([&] { e.a->ForwardPEGTask("nosuch", 0, "erin"); }),
              "Error in ForwardPEGTask No Task found for the TaskId nosuch");
}

}  // namespace qopegdecisiontest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QOPEG_DECISION_SERVER_CASES(Suite, server, kind)                                               \
    QO_SERVER_CASES(Suite, server, kind, qopegdecisiontest, CheckThenApprove, RejectEndsTheProcess,       \
                    RefusedDecisionsWriteNothing, FailureAfterTheStatusRowUndoesIt, SameUserLevelsMoveOn, \
                    BulkApprovalOfAUsersTasks, WithdrawAndSkip, SendTransferAndForward)
