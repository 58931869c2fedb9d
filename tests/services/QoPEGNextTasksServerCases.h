#pragma once
// Cases of the task actions' next-task resolution on a real server, written once and run on each kind:
// version-2 processes walked as scripts (branches, skipped tasks, parallel groups, sub-tasks re-opening
// their parent, final approval), the version-2 task writer's assignment kinds and copies, the status row
// of a task row, and the version-1 walk by step, sub-step, NextTask and applicability expressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/services/QoPEGTaskRowsServerCases.h"
#include "tests/support/ServerCase.h"

namespace qopegnexttest {

using namespace qopegtaskrowstest;

inline const std::string kOlder = "20240301080000000";

// An earlier task row of process `process` on record INV/00001 (with its group index unless empty).
inline void TaskRow(dbmtest::TestDb& db, const std::string& process, const std::string& id,
                    const std::string& task, int index, const std::string& group,
                    std::vector<std::pair<std::string, std::string>> more = {}) {
    more.insert(more.begin(), {{"taskid", id},
                               {"taskname", task},
                               {"tasktype", "approve"},
                               {"processname", process},
                               {"transid", "sinv"},
                               {"keyfield", "docno"},
                               {"keyvalue", "INV/00001"},
                               {"indexno", "#" + std::to_string(index)},
                               {"eventdatetime", kOlder}});
    if (!group.empty()) more.push_back({"groupwithpriorindex", group});
    Put(db, "qoactivetasks", more);
}

// The invoice fixture with the saved invoice as the record of process `process` (its make status row: the
// form save finds the record through it) and the process's master row (naming `table` as its process table);
// the definitions are numbered from 50.
inline ProcessFixture ScriptProcess(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                                    const std::string& process, const std::string& table = "") {
    MakeStatusRow(db, process, Fixture(db, kind, password), "m-" + process);
    ProcessFixture f(db);
    f.nextId = 50;
    f.Master(process, table);
    return f;
}

// The status row that closes a task.
inline void Closed(dbmtest::TestDb& db, const std::string& taskId, const std::string& user = "alice") {
    Put(db, "qoactivetaskstatus",
        {{"taskid", taskId}, {"taskstatus", "approved"}, {"username", user}, {"eventdatetime", kOlder}});
}

// One approval of `task` in process `process` with the amount saved first; the object stays for checks.
struct Approval {
    Approval(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
             const std::string& process, const std::string& taskId, const std::string& task,
             const std::string& amount)
        : x(db, kind, password) {
        x.Request(taskId, task, R"({"sinv.amount":")" + amount + R"("})");
        x.a->JsonObject["qoapprove"]["processname"] = process;
        x.Save();
        next = x.a->GetNextTask(task, process, "sinv");
    }
    bool Traced(const std::string& line) const { return x.call.Traced(line); }
    Action x;
    std::unique_ptr<TXDS> next;
};

// The names of the process's tasks recorded as skipped, in name order.
inline std::vector<std::string> Skipped(dbmtest::TestDb& db, const std::string& process) {
    return Rows(db, "select taskname from qoactivetaskstatus where processname = '" + process +
                        "' and taskstatus = 'skipped' order by taskname");
}

inline const std::string kParallel =
    "GetNextTask_PEGV2/ Parallel taks found and the task is active. So skipping the GetNextTask process now.";

// make M, A, then "if amount > 500": B, "else": C, "end", D in a new group; B, C and D go to named users.
inline void VersionTwoRoad(const testsupport::ServerSettings& s, const std::string& kind) {
    struct Case {
        std::string amount, branch, other;
    };
    for (const Case& c : std::vector<Case>{{"900", "B", "C"}, {"99.5", "C", "B"}}) {
        SCOPED_TRACE(c.amount);
        dbmtest::TestDb db(s, kind);
        ProcessFixture f = ScriptProcess(db, kind, s.password, "V", "ptl_v");
        f.TimelineTable("ptl_v");
        f.Task("V", "M", "make", 1, {{"groupwithprior", "f"}});
        f.Task("V", "A", "approve", 2, {{"groupwithprior", "f"}});
        f.Task("V", "", "IF", 3, {{"applicability", "IIF(amount > 500,{T},{F})"}});
        f.Task("V", "B", "approve", 4, {{"assigntoflg", "5"}, {"assignto", "bob"}});
        f.Task("V", "", "else", 5);
        f.Task("V", "C", "approve", 6, {{"assigntoflg", "5"}, {"assignto", "carol"}});
        f.Task("V", "", "end", 7);
        f.Task("V", "D", "approve", 8, {{"groupwithprior", "F"}, {"assigntoflg", "7"}});
        TaskRow(db, "V", "va", "A", 2, "2");
        Closed(db, "va");
        const std::string columns =
            "taskname, touser, grouped, groupwithpriorindex, priortaskname, priorindex";
        std::string branchId;
        {
            Approval a(db, kind, s.password, "V", "va", "A", c.amount);
            EXPECT_EQ(a.next, nullptr) << "a version-2 walk creates its tasks itself";
            const std::string user = c.branch == "B" ? "bob" : "carol";
            const std::string index = c.branch == "B" ? "4" : "6";
            EXPECT_EQ(TaskRows(db, columns, a.x.a->sPEGNextTasks),
                      std::vector<std::string>{J({c.branch, user, "T", index, "A", "2"})});
            EXPECT_EQ(Skipped(db, "V"), std::vector<std::string>{c.other});
            EXPECT_FALSE(a.x.a->bIsFinalApproval);
            branchId = a.x.a->sPEGNextTasks;
        }
        // The approve actions of the branch's user and of D record the process state themselves.
        const auto approve = [&](const std::string& taskId, const std::string& task,
                                 const std::string& user) {
            auto x = std::make_unique<Action>(db, kind, s.password);
            x->call.gf().username = user;
            x->Request(taskId, task, R"({"sinv.amount":")" + c.amount + R"("})");
            TJSONValue r = x->a->JsonObject;
            r["qoapprove"]["processname"] = "V";
            r["qoapprove"]["username"] = user;
            EXPECT_EQ(x->a->QoApprove(r),
                      R"({"status":"success","msg":"QoApprove completed successfully."})");
            return x;
        };
        // D goes to the acting user, who holds it as the next level: it is approved at once as the engine,
        // and the approval is final.
        const std::string user = c.branch == "B" ? "bob" : "carol";
        auto x = approve(branchId, c.branch, user);
        const std::string d =
            Rows(db, "select taskid from qoactivetasks where processname = 'V' and taskname = 'D'").at(0);
        EXPECT_EQ(TaskRows(db, columns, d),
                  std::vector<std::string>{J({"D", user, "T", "8", c.branch, c.branch == "B" ? "4" : "6"})});
        EXPECT_EQ(Rows(db, "select username, statustext from qoactivetaskstatus where taskid = '" + d + "'"),
                  std::vector<std::string>{user + "|The task was automatically forwarded."});
        // After B the walk starts on the "else" row: that branch is passed over again up to "end".
        const std::vector<std::string> skipped =
            c.branch == "B" ? std::vector<std::string>{"C", "C"} : std::vector<std::string>{"B"};
        EXPECT_EQ(Skipped(db, "V"), skipped);
        EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv where processname = 'V'"),
                  std::vector<std::string>{"1|Task D is approved by " + user + "."});
        EXPECT_EQ(Rows(db, "select taskname from ptl_v order by taskname"),
                  (std::vector<std::string>{c.branch, "D"}));
    }
}

// A, then B (new group) and C (grouped with B), D (new group), "break", E.
inline void ParallelGroupAndWalkEnds(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f = ScriptProcess(db, kind, s.password, "G");
    f.Task("G", "A", "approve", 2, {{"groupwithprior", "f"}});
    f.Task("G", "B", "approve", 3, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    f.Task("G", "C", "approve", 4, {{"groupwithprior", "t"}, {"assigntoflg", "7"}});
    f.Task("G", "", "approve", 5, {{"groupwithprior", "t"}});  // no task name: neither made nor skipped
    f.Task("G", "D", "approve", 6, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    f.Task("G", "", "break", 7);
    f.Task("G", "E", "approve", 8, {{"groupwithprior", "f"}});
    TaskRow(db, "G", "ga", "A", 2, "2");
    Closed(db, "ga");
    const std::string columns = "taskname, groupwithpriorindex, priortaskname";
    std::vector<std::string> ids;
    {
        Approval a(db, kind, s.password, "G", "ga", "A", "1");
        EXPECT_EQ(TaskRows(db, columns, a.x.a->sPEGNextTasks), (std::vector<std::string>{"B|3|A", "C|3|A"}));
        ids = platform::SplitString(a.x.a->sPEGNextTasks, ",");
        ASSERT_EQ(ids.size(), 2u);
    }
    // B done while C is open: nothing moves on.
    Closed(db, ids[0]);
    {
        Approval a(db, kind, s.password, "G", ids[0], "B", "1");
        EXPECT_TRUE(a.x.a->sPEGNextTasks.empty());
        EXPECT_TRUE(a.Traced(kParallel));
        EXPECT_FALSE(a.x.a->bIsFinalApproval);
    }
    // C, the last of the group: the walk moves on from C, the group's latest index.
    Closed(db, ids[1]);
    std::string d;
    {
        Approval a(db, kind, s.password, "G", ids[1], "C", "1");
        EXPECT_FALSE(a.Traced(kParallel));
        EXPECT_EQ(TaskRows(db, columns + ", priorindex", a.x.a->sPEGNextTasks),
                  std::vector<std::string>{"D|6|C|4"});
        d = a.x.a->sPEGNextTasks;
    }
    // D: the "break" row ends the walk; E is neither made nor skipped, and the approval is final.
    Closed(db, d);
    {
        Approval a(db, kind, s.password, "G", d, "D", "1");
        EXPECT_TRUE(a.x.a->sPEGNextTasks.empty());
        EXPECT_TRUE(a.x.a->bIsFinalApproval);
    }
    EXPECT_TRUE(Skipped(db, "G").empty());
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where processname = 'G'"),
              std::vector<std::string>{"4"});

    // A task row without a group index locates no index row: nothing made or skipped, not final.
    TaskRow(db, "G", "gx", "A", 2, "");
    db.admin().ExecuteDirect(
        "update qoactivetasks set eventdatetime = '20250101000000000' where taskid = 'gx'");
    {
        Approval a(db, kind, s.password, "G", "gx", "A", "1");
        EXPECT_TRUE(a.x.a->sPEGNextTasks.empty());
        EXPECT_FALSE(a.x.a->bIsFinalApproval);
    }
    // Without a transaction controller the walk cannot evaluate: nothing made, the approval is final.
    {
        Action x(db, kind, s.password);
        x.Request(ids[1], "C", "{}");
        x.a->dbCall = nullptr;
        x.a->sGlobKeyValue = "INV/00001";
        x.a->GetNextTask("C", "G", "sinv");
        EXPECT_TRUE(x.call.Traced("EVALProcessSet/dbcall / parser is not assigned."));
        EXPECT_TRUE(x.a->sPEGNextTasks.empty());
        EXPECT_TRUE(x.a->bIsFinalApproval);
    }
    // Unknown process and task.
    for (const auto& [process, task, line] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"nosuch", "A", "CheckQoProcessDef_PEGV2/Process not found for this transaction."},
             {"G", "Z", "CheckQoProcessDef_PEGV2/Task not found for this transaction."}}) {
        Approval a(db, kind, s.password, process, "ga", task, "1");
        EXPECT_TRUE(a.Traced(line)) << line;
        EXPECT_FALSE(a.x.a->bIsFinalApproval);
    }
}

// Sub-tasks S1, S2 of parent PT, then main task X: after the last sub-task the parent is opened again for
// the user of its first status row, and X waits.
inline void SubTasksReopenTheirParent(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f = ScriptProcess(db, kind, s.password, "S");
    f.Task("S", "PT", "approve", 2, {{"groupwithprior", "f"}});
    f.Task("S", "S1", "approve", 3, {{"groupwithprior", "f"}, {"parenttaskname", "PT"}});
    f.Task("S", "S2", "approve", 4,
           {{"groupwithprior", "f"}, {"parenttaskname", "PT"}, {"assigntoflg", "7"}});
    f.Task("S", "X", "approve", 5, {{"groupwithprior", "f"}});
    TaskRow(db, "S", "sp", "PT", 2, "2", {{"approvalcomments", "pc"}, {"initiator", "ivy"}});
    Put(db, "qoactivetaskstatus",
        {{"taskid", "sp"}, {"taskstatus", "approved"}, {"username", "yan"}, {"eventdatetime", kOlder}});
    Put(db, "qoactivetaskstatus",
        {{"taskid", "sp"}, {"taskstatus", "approved"}, {"username", "zed"}, {"eventdatetime", kStamp}});
    TaskRow(db, "S", "s1", "S1", 3, "3");
    Closed(db, "s1");
    std::string s2;
    {
        Approval a(db, kind, s.password, "S", "s1", "S1", "1");
        EXPECT_EQ(TaskRows(db, "taskname, touser", a.x.a->sPEGNextTasks),
                  std::vector<std::string>{"S2|alice"});
        s2 = a.x.a->sPEGNextTasks;
    }
    Closed(db, s2);
    Approval a(db, kind, s.password, "S", s2, "S2", "1");
    EXPECT_EQ(TaskRows(db, "taskname, touser, grouped, approvalcomments, initiator, groupwithpriorindex",
                       a.x.a->sPEGNextTasks),
              std::vector<std::string>{"PT|yan|T|pc|ivy|2"});
    EXPECT_FALSE(a.x.a->bIsParentTask);
    EXPECT_FALSE(a.x.a->bIsFinalApproval);
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where taskname = 'X'"),
              std::vector<std::string>{"0"});
}

// The version-2 writer over definition rows of every assignment kind, a returned copy and the status row.
inline void VersionTwoTaskRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    Assignees(db);
    ProcessFixture f(db);
    f.nextId = 50;
    f.Master("K", "");
    const auto task = [&](const std::string& name, const std::string& mode,
                          std::vector<std::pair<std::string, std::string>> more) {
        more.push_back({"assigntoflg", mode});
        f.Task("K", name, "approve", 2, more);
    };
    task("K1", "1", {{"tasknotification", "n"}, {"displaytitle", "Doc :docno"}, {"displaymcontent", "m\nn"}});
    task("K2", "2", {{"assigntoactor", "QR2"}});
    task("K3", "3", {{"assigntorole", "mgr"}, {"mapfield", "docno, amount"}});
    task("K4", "4", {{"formfieldname", "sinv.amount"}});
    task("K4b", "4", {{"formfieldname", "sinv.nosuch"}});
    task("K5", "5", {{"assignto", "zed"}, {"autoapprove", "T"}});
    task("K6", "6", {{"skiplevelcnd", "1"}, {"orphan_autoapproval", "t"}});
    task("K6b", "6", {{"skiplevelcnd", "2"}});
    task("K6c", "6", {{"skiplevelcnd", "3"}});
    task("K7", "7", {{"tasknotification", "n"}});
    task("K8", "8", {{"displaycontent", "a :docno"}});
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    a.bAddPublishRMQObjtoList = true;
    a.sQoTaskInitiator = "bob";
    a.sQoTaskPriorIndex = "2";
    a.sQoTaskPriorTask = "A1";
    auto defs = x.call.session.dbm->GetXDS(nullptr);
    pegimpl::Bind(*defs, qopegsql::ProcessSetSQL("lower") + ", qoprocessdefv2id", {{"k"}});
    defs->open();
    for (; !defs->eof(); defs->next()) a.AddRecToQoActiveTasks(defs.get());
    const std::string filter = "sinv.xdocno=INV/00001~other.ycode=~sinv.xamount=99.50";
    EXPECT_EQ(TaskRows(db,
                       "taskname, assigntoflg, touser, grouped, assigntoactor, actorfilter, assigntorole, "
                       "mapfieldvalue, groupwithpriorindex, keyvalue, priortaskname, initiator",
                       a.sPEGNextTasks),
              (std::vector<std::string>{
                  J({"K1", "1", "bob", "T", N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K2", "2", N, N, "QR2", filter, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K3", "3", N, N, N, N, "mgr", "INV/00001,99.50", "2", "INV/00001", "A1", "bob"}),
                  J({"K4", "4", "99.50", "T", N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K4b", "4", "", N, N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K5", "5", "zed", "T", N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K6", "6", "erin", "T", N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K6b", "6", "Carol", "T", N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K6c", "6", "", N, N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K7", "7", "alice", "T", N, N, N, N, "2", "INV/00001", "A1", "bob"}),
                  J({"K8", "8", N, N, N, N, N, N, "2", "INV/00001", "A1", "bob"}),
              }));
    const std::string display = a.getDisplayData();
    EXPECT_EQ(TaskRows(db, "taskname, displaytitle, displaycontent, displaymcontent, fromuser",
                       a.sPEGNextTasks.substr(0, a.sPEGNextTasks.find(','))),
              std::vector<std::string>{"K1|Doc INV/00001|" + display + "|m\r\nn\r\n|alice"});
    EXPECT_EQ(TaskRows(db, "displaycontent", a.sPEGNextTasks.substr(a.sPEGNextTasks.rfind(',') + 1)),
              std::vector<std::string>{"a INV/00001\r\n"});
    // One notification per task that asks for it, and the acted-on notification of the automatic approval
    // of K5 (its status row written by the engine); K6 has a user: no orphan approval.
    ASSERT_EQ(a.PublishMsgObjList.size(), 3u);
    EXPECT_EQ(a.PublishMsgObjList[0]->sTaskName, "K1");
    EXPECT_EQ(a.PublishMsgObjList[1]->sTaskName, "K5");
    EXPECT_EQ(a.PublishMsgObjList[2]->sTaskName, "K7");
    EXPECT_EQ(Rows(db,
                   "select taskname, taskstatus, username, statustext from qoactivetaskstatus where "
                   "processname = 'K'"),
              std::vector<std::string>{"K5|approved|alice|The task was automatically forwarded."});
    EXPECT_FALSE(a.bautoapproval);
    EXPECT_FALSE(a.bIsTaskNotification);

    // The on-behalf user: the manager of that user, recorded in initonbehalf.
    x.call.obj->DbCall->Parser->RegisterVar("QoInitOnBehalf", 'c', "bob");
    a.sPEGNextTasks.clear();
    defs->first();
    a.AddRecToQoActiveTasks(defs.get());
    EXPECT_EQ(TaskRows(db, "taskname, touser, initonbehalf", a.sPEGNextTasks),
              std::vector<std::string>{"K1|Carol|bob"});

    // A return copies the earlier row for the return-to user, Grouped even without one, and notifies.
    a.servicename = "QoReturn";
    a.sQoReturnToUserName = "";
    a.sPEGNextTasks.clear();
    a.PublishMsgObjList.clear();
    db.admin().ExecuteDirect(
        "update qoactivetasks set initiator = 'ivy', approvalcomments = 'c1' where taskid = 't2'");
    auto back = x.call.session.dbm->GetXDS(nullptr);
    pegimpl::Bind(*back, "select * from qoactivetasks where taskid = 't2'", {});
    back->open();
    a.AddRecToQoActiveTasks(back.get());
    EXPECT_EQ(TaskRows(db, "taskname, touser, grouped, assigntoflg, approvalcomments, initiator, keyvalue",
                       a.sPEGNextTasks),
              std::vector<std::string>{"A1||T|<null>|c1|ivy|INV/00001"});
    EXPECT_EQ(a.sQoTaskInitiator, "ivy");
    EXPECT_EQ(a.PublishMsgObjList.size(), 1u);
    // A source without a column the writer reads fails the write.
    auto bare = x.call.session.dbm->GetXDS(nullptr);
    pegimpl::Bind(*bare, "select taskname, processname from qoactivetasks where taskid = 't2'", {});
    bare->open();
    EXPECT_THROW(a.AddRecToQoActiveTasks(bare.get()), std::exception);

    // The status row of a task row; a skipped one adds no process-table row.
    a.TransType = "sinv";
    a.sGlobStatusText = "st";
    a.sGlobStatusReason = "sr";
    a.bQoSend = true;
    a.sQoSendToComments = "see";
    for (const std::string status : {"SKIPPED", "forwarded"}) {
        auto row = x.call.session.dbm->GetXDS(nullptr);
        pegimpl::Bind(*row, "select * from qoactivetasks where taskid = 't2'", {});
        row->open();
        a.AddRecToQoActiveTaskStatus(row.get(), status);
    }
    a.AddRecToQoActiveTaskStatus(nullptr, "forwarded");
    EXPECT_EQ(
        Rows(db,
             "select taskstatus, transid, username, tasktype, indexno, subindexno, statustext, statusreason, "
             "sendtocomments, eventdatetime from qoactivetaskstatus where taskid = 't2' order by "
             "lower(taskstatus)"),
        (std::vector<std::string>{"forwarded|sinv|alice|approve|2|2|st|sr|see|" + kStamp,
                                  "SKIPPED|sinv|alice|approve|2|2|st|sr|see|" + kStamp}));
    EXPECT_EQ(Rows(db, "select taskstatus, taskid from ptl_p where taskid = 't2'"),
              std::vector<std::string>{"forwarded|t2"});
}

// Version-1 definitions of process W: M (1.1), A (2.1), A2 (2.2), B (3.1, applies above 500), C (4.1),
// and N1, N2 (9.1, 9.2) whose NextTask expressions lead to each other and never apply.
inline void VersionOneWalk(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeStatusRow(db, "W", Fixture(db, kind, s.password), "m-W");
    int id = 1;
    const auto def = [&](const std::string& task, int index, int sub, const std::string& next,
                         const std::string& applicability) {
        Put(db, "qoprocessdef",
            {{"qoprocessdefid", "#" + std::to_string(id++)},
             {"processname", "W"},
             {"taskname", task},
             {"tasktype", "approve"},
             {"transid", "sinv"},
             {"active", "t"},
             {"keyfield", "docno"},
             {"indexno", "#" + std::to_string(index)},
             {"subindexno", "#" + std::to_string(sub)},
             {"nexttask", next},
             {"applicability", applicability}});
    };
    def("M", 1, 1, "", "");
    def("A", 2, 1, "nexta", "");
    def("A2", 2, 2, "", "");
    def("B", 3, 1, "", "IIF(amount > 500,{T},{F})");
    def("C", 4, 1, "", "");
    def("N1", 9, 1, "nextn1", "IIF(amount > 500,{T},{F})");
    def("N2", 9, 2, "nextn2", "IIF(amount > 500,{T},{F})");
    struct Case {
        std::string task, nexta, rows;    // rows: the latest task rows of the record at step 2 (name:sub)
        std::vector<std::string> result;  // the next tasks; "nil" for none
        std::vector<std::string> skipped;
    };
    const auto names = [](std::unique_ptr<TXDS>& q) {
        std::vector<std::string> out;
        if (!q) return std::vector<std::string>{"nil"};
        for (; !q->eof(); q->next()) out.push_back(q->fieldbyname("TaskName").AsString());
        return out;
    };
    const std::vector<Case> cases = {
        // The record's latest task at step 2 is at sub-index 1: A2 follows.
        {"A", "", "A:1:c", {"A2"}, {}},
        // Latest at sub-index 2: the next step; B does not apply, is skipped, and C follows.
        {"A2", "", "A:1:c,A2:2:c", {"C"}, {"B"}},
        // A2 still open at A's step: nothing follows yet.
        {"A", "", "A:1:c,A2:2:", {"nil"}, {}},
        // A's NextTask names C: C, and the open A2 of the step is skipped.
        {"A", "C", "A:1:c,A2:2:", {"C"}, {"A2"}},
        // An empty NextTask value goes by step.
        {"a", "", "A:1:c", {"A2"}, {}},
        // A task the definition does not hold is read as step 0.
        {"nosuch", "", "", {"M"}, {}},
        // After the last step nothing follows.
        {"C", "", "", {}, {}},
        // NextTask expressions that lead back: the walk stops when it meets N1 again.
        {"A", "N1", "A:1:c", {"nil"}, {"N1", "N2"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task + "/" + c.nexta + "/" + c.rows);
        db.admin().ExecuteDirect("delete from qoactivetasks where processname = 'W'");
        db.admin().ExecuteDirect(
            "delete from qoactivetaskstatus where taskid <> 'm-W' and (processname = 'W' or taskid like "
            "'w%')");
        for (const std::string& r : platform::SplitString(c.rows, ",")) {
            const auto parts = platform::SplitString(r, ":");
            if (parts.size() < 2) continue;
            const std::string tid = "w" + std::to_string(++n);
            TaskRow(db, "W", tid, parts[0], 2, "", {{"subindexno", "#" + parts[1]}});
            if (parts.size() > 2 && !parts[2].empty()) Closed(db, tid);
        }
        Action x(db, kind, s.password);
        x.Request("w0", c.task, R"({"sinv.amount":"99.5"})");
        x.a->JsonObject["qoapprove"]["processname"] = "W";
        x.Save();
        x.a->bIsPEGV2 = false;
        TSorvoEVAL& parser = *x.call.obj->DbCall->Parser;
        parser.RegisterVar("nexta", 'c', c.nexta);
        parser.RegisterVar("nextn1", 'c', "N2");
        parser.RegisterVar("nextn2", 'c', "N1");
        auto q = x.a->GetNextTask(c.task, "W", "sinv");
        EXPECT_EQ(names(q), c.result);
        EXPECT_EQ(Skipped(db, "W"), c.skipped);
        if (c.nexta == "N1") {
            EXPECT_TRUE(
                x.call.Traced("GetNextTask/ Task N1 is met a second time in this walk; the walk ends."));
        }
        if (c.task == "A" && c.rows == "A:1:c") {
            EXPECT_EQ(x.a->sQoTaskPriorTask, "A");
            EXPECT_EQ(x.a->sQoTaskPriorIndex, "2");
        }
    }
    // A NextTask value that names no definition row fails the walk.
    Action x(db, kind, s.password);
    x.Request("w0", "A", R"({"sinv.amount":"99.5"})");
    x.Save();
    x.a->bIsPEGV2 = false;
    x.call.obj->DbCall->Parser->RegisterVar("nexta", 'c', "Q9");
    try {
        x.a->GetNextTask("A", "W", "sinv");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Task Q9 not found.");
    }
}

}  // namespace qopegnexttest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QOPEG_NEXT_TASKS_SERVER_CASES(Suite, server, kind)                                     \
    QO_SERVER_CASES(Suite, server, kind, qopegnexttest, VersionTwoRoad, ParallelGroupAndWalkEnds, \
                    SubTasksReopenTheirParent, VersionTwoTaskRows, VersionOneWalk)
