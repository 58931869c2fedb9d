#pragma once
// Cases of the task-action object's active-task rows on a real server, written once and run on each
// kind: the definition writer over definition rows of every assignment mode (and over earlier task rows
// during a return), the re-issue writer's assignment modes, the prior tasks and return targets, and the
// look-ups of grouped parallel tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/services/QoPEGActionsServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uQoPEG_Internal.h"

namespace qopegtaskrowstest {

using namespace qopegactionstest;

// The rows of the tasks whose ids are in the comma list, by task name.
inline std::vector<std::string> TaskRows(dbmtest::TestDb& db, const std::string& columns,
                                         const std::string& ids) {
    return Rows(db, "select " + columns + " from qoactivetasks where taskid in ('" +
                        platform::StringReplace(ids, ",", "','", platform::rfReplaceAll) +
                        "') order by taskname");
}

// A column the writer did not write.
inline const std::string N = "<null>";

// The fields of one row as TaskRows gives it.
inline std::string J(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
    return out;
}

// Users alice -> bob -> Carol -> erin and actor QR2 with two groups of form sinv and one of another form.
inline void Assignees(dbmtest::TestDb& db) {
    ProcessFixture f(db);
    f.User("alice", "bob");
    f.User("bob", "Carol");
    f.User("Carol", "erin");
    f.Actor(1, "QR2", "Branch-(sinv.xdocno),Code-(other.ycode),Bare-(nodot)|x~Amount-(sinv.xamount)|y");
}

inline void DefinitionRowsBecomeTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    Assignees(db);
    ProcessFixture f(db);
    f.nextId = 100;
    const auto task = [&](const std::string& name, const std::string& type, const std::string& mode,
                          std::vector<std::pair<std::string, std::string>> more) {
        more.push_back({"assigntoflg", mode});
        more.push_back({"approvecmt", "ac-" + name});
        f.Task("Q", name, type, 2, more);
    };
    task("M", "make", "0", {{"subindexno", "#3"}});
    task("R1", "approve", "1",
         {{"displaycontent", "l1\nl2\nl3"}, {"displaytitle", "Doc :docno"}, {"defapptext", "ok :docno"}});
    task("R1", "approve", "4", {});  // a second row of R1: passed over
    task("R2", "approve", "2", {{"assigntoactor", "none"}, {"displaycontent", "c :docno"}});
    task("R3", "approve", "3", {{"assigntorole", "mgr"}, {"mapfield", "docno, ,amount"}});
    task("R4", "approve", "4", {{"formfieldname", "amount"}});
    task("R5", "approve", "7", {{"displaycontent", "   "}});
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    a.bIsPEGV2 = false;
    a.sGlobKeyValue = "INV/KEY";  // a make task takes it even when the key field's value differs
    a.sQoTaskPriorIndex = "2";
    a.sQoTaskPriorTask = "A1";
    a.sQoTaskPriorUserName = "alice";
    a.sQoTaskInitiator = "ivy";
    auto defs = x.call.session.dbm->GetXDS(nullptr);
    pegimpl::Bind(
        *defs,
        "select d.*, case when taskname = 'R2' then 'NONE' else 'owner1' end as processowner, case when "
        "taskname = 'R2' then 1 else 0 end as processownerflg from qoprocessdefv2 d where processname = 'Q' "
        "order by qoprocessdefv2id",
        {});
    defs->open();
    a.AddRecToQoActiveTasks(defs.get());
    const std::string ids = a.sPEGNextTasks;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ',') + 1, 6) << ids;
    const std::string filter = "sinv.xdocno=INV/00001~other.ycode=~sinv.xamount=99.50";
    EXPECT_EQ(
        TaskRows(db,
                 "taskname, tasktype, indexno, subindexno, processowner, processownerflg, pownerfilter, "
                 "assigntoflg, touser, assigntoactor, actorfilter, assigntorole, mapfieldvalue, grouped, "
                 "keyvalue, approvalcomments",
                 ids),
        (std::vector<std::string>{
            J({"M", "make", "2", "3", "owner1", "0", N, "0", N, N, N, N, N, N, "INV/KEY", "ac-M"}),
            J({"R1", "approve", "2", "1", "owner1", "0", N, "1", "bob", N, N, N, N, N, "INV/00001", "ac-R1"}),
            J({"R2", "approve", "2", "1", "QR2", "1", filter, "2", N, "QR2", filter, N, N, N, "INV/00001",
               "ac-R2"}),
            J({"R3", "approve", "2", "1", "owner1", "0", N, "3", N, N, N, "mgr", "INV/00001", N, "INV/00001",
               "ac-R3"}),
            J({"R4", "approve", "2", "1", "owner1", "0", N, "4", "99.50", N, N, N, N, N, "INV/00001",
               "ac-R4"}),
            J({"R5", "approve", "2", "1", "owner1", "0", N, "7", N, N, N, N, N, N, "INV/00001", "ac-R5"}),
        }));
    EXPECT_EQ(
        TaskRows(db,
                 "taskname, displaytitle, defapptext, fromuser, priorindex, priortaskname, priorusername, "
                 "initiator, eventdatetime",
                 ids),
        (std::vector<std::string>{
            "M|||alice|2|A1|alice|ivy|" + kStamp,
            "R1|Doc INV/00001|ok INV/00001|alice|2|A1|alice|ivy|" + kStamp,
            "R2|||alice|2|A1|alice|ivy|" + kStamp,
            "R3|||alice|2|A1|alice|ivy|" + kStamp,
            "R4|||alice|2|A1|alice|ivy|" + kStamp,
            "R5|||alice|2|A1|alice|ivy|" + kStamp,
        }));
    // Content: one line break after each line; parameters filled; blank content takes the default display
    // data (the visible fields of the first frame, row 1).
    const std::string display = a.getDisplayData();
    EXPECT_NE(display.find("INV/00001"), std::string::npos) << display;
    EXPECT_EQ(TaskRows(db, "taskname, displaycontent", ids),
              (std::vector<std::string>{"M|" + display, "R1|l1\r\nl2\r\nl3\r\n", "R2|c INV/00001\r\n",
                                        "R3|" + display, "R4|" + display, "R5|" + display}));

    // A return re-creates earlier rows for the return-to user, without assignment mode.
    db.admin().ExecuteDirect(
        "update qoactivetasks set recordid = 77 where processname = 'Q' and taskname = 'M'");
    a.servicename = "QoReturn";
    a.sQoReturnToUserName = "dave";
    a.sPEGNextTasks.clear();
    auto back = x.call.session.dbm->GetXDS(nullptr);
    pegimpl::Bind(
        *back,
        "select * from qoactivetasks where processname = 'Q' and taskname in ('M', 'R1') order by taskname",
        {});
    back->open();
    a.AddRecToQoActiveTasks(back.get());
    EXPECT_EQ(
        TaskRows(db,
                 "taskname, assigntoflg, touser, grouped, recordid, keyvalue, approvalcomments, initiator",
                 a.sPEGNextTasks),
        (std::vector<std::string>{"M|<null>|dave|T|77|INV/KEY|ac-M|ivy",
                                  "R1|<null>|dave|T|<null>|INV/00001|ac-R1|ivy"}));
    // A nil dataset writes nothing.
    a.AddRecToQoActiveTasks(nullptr);
    EXPECT_NE(
        std::find(x.call.trace.begin(), x.call.trace.end(), "AddRecToQoActiveTasks/ NextTask not found."),
        x.call.trace.end());
}

inline void TaskRowsReissued(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    Assignees(db);
    db.admin().ExecuteDirect(
        "update qoactivetasks set fromuser = 'alice', displaycontent = 'x :docno' where taskid = 't2'");
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    struct Case {
        std::string mode, user, tasks;
        std::vector<std::string> rows;
    };
    // t2 (A1, bob, from alice) and t3 (A2, no assignee); every call keeps the first group index, 2.
    const std::vector<Case> cases = {
        {"1", "", "'t2','t3'", {"A1|1|Carol|T|<null>|alice|2", "A2|1||<null>|<null>||2"}},
        {"6", "", "'t2'", {"A1|6|erin|T|<null>|alice|2"}},
        {"3", "", "'t2'", {"A1|1||<null>|<null>|alice|2"}},
        {"2", "none", "'t2'", {"A1|2|<null>|<null>|PA1|alice|2"}},
        {"", "zed", "'t2','t3'", {"A1|9|zed|T|<null>|alice|2"}},
        {"", "", "'t2'", {"A1|<null>|<null>|<null>|<null>|alice|2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + "/" + c.user);
        a.sPEGNextTasks.clear();
        auto rows = x.call.session.dbm->GetXDS(nullptr);
        pegimpl::Bind(*rows, "select * from qoactivetasks where taskid in (" + c.tasks + ") order by taskid",
                      {});
        rows->open();
        a.AddRecToQoActiveTasks(rows.get(), c.mode, c.user);
        EXPECT_EQ(
            TaskRows(db,
                     "taskname, assigntoflg, touser, grouped, assigntoactor, fromuser, groupwithpriorindex",
                     a.sPEGNextTasks),
            c.rows);
    }
    // With sending on, a re-issue to a named user collects one task notification; a manager re-issue
    // (no user named) none.
    a.bQoSend = true;
    a.bAddPublishRMQObjtoList = true;
    for (const auto& [mode, user, messages] :
         std::vector<std::tuple<std::string, std::string, size_t>>{{"1", "", 0}, {"", "zed", 1}}) {
        SCOPED_TRACE(user);
        a.PublishMsgObjList.clear();
        a.sPEGNextTasks.clear();
        auto rows = x.call.session.dbm->GetXDS(nullptr);
        pegimpl::Bind(*rows, "select * from qoactivetasks where taskid = 't2'", {});
        rows->open();
        a.AddRecToQoActiveTasks(rows.get(), mode, user);
        ASSERT_EQ(a.PublishMsgObjList.size(), messages);
        if (messages) {
            EXPECT_EQ(a.PublishMsgObjList[0]->sTaskId, a.sPEGNextTasks);
            EXPECT_EQ(a.PublishMsgObjList[0]->sTaskName, "A1");
            EXPECT_TRUE(a.PublishMsgObjList[0]->bIsTaskNotification);
        }
        EXPECT_FALSE(a.bIsTaskNotification);
    }
}

}  // namespace qopegtaskrowstest

namespace qopegpriortest {

using namespace qopegtaskrowstest;

// The task ids of a dataset from its current row on.
inline std::vector<std::string> Ids(TXDS& q) {
    std::vector<std::string> ids;
    for (; !q.eof(); q.next()) ids.push_back(q.fieldbyname("TaskId").AsString());
    return ids;
}

inline void PriorTasksAndReturnTargets(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    // Version-1 definitions of P: M at step 1, A1, A1b and A1c at step 2.
    int id = 1;
    for (const auto& [task, index, sub] : std::vector<std::tuple<std::string, int, int>>{
             {"A1c", 2, 3}, {"M", 1, 1}, {"A1", 2, 1}, {"A1b", 2, 2}})
        Put(db, "qoprocessdef",
            {{"qoprocessdefid", "#" + std::to_string(id++)},
             {"processname", "P"},
             {"taskname", task},
             {"tasktype", "approve"},
             {"transid", "sinv"},
             {"indexno", "#" + std::to_string(index)},
             {"subindexno", "#" + std::to_string(sub)}});
    db.admin().ExecuteDirect(
        "update qoactivetasks set fromuser = 'ivy', initiator = 'ivy', processowner = 'olga' where taskid = "
        "'t1'");
    db.admin().ExecuteDirect("update qoactivetasks set fromuser = 'alice' where taskid <> 't1'");
    db.admin().ExecuteDirect(
        "update qoactivetasks set priorindex = 2, priortaskname = 'A1', priorusername = 'bob', initiator = "
        "'ivy', "
        "processowner = 'olga' where taskid = 't3'");
    // t4: a second make row of ivy, skipped; t5: an unassigned row of A1; t2 is live.
    db.admin().ExecuteDirect(
        "insert into qoactivetasks (taskid, taskname, tasktype, processname, transid, keyvalue, indexno, "
        "subindexno, eventdatetime, initiator, priorindex) select 't4', taskname, tasktype, processname, "
        "transid, "
        "keyvalue, indexno, 2, eventdatetime, 'ivy', 0 from qoactivetasks where taskid = 't1'");
    db.admin().ExecuteDirect(
        "insert into qoactivetasks (taskid, taskname, tasktype, processname, transid, keyvalue, indexno, "
        "subindexno, eventdatetime, priorindex, priortaskname) select 't5', taskname, tasktype, processname, "
        "transid, keyvalue, indexno, 3, eventdatetime, 1, 'M' from qoactivetasks where taskid = 't2'");
    for (const auto& [task, status] : std::vector<std::pair<std::string, std::string>>{
             {"t4", "SKIPPED"}, {"t2", "approved"}, {"t5", "approved"}})
        Put(db, "qoactivetaskstatus", {{"taskid", task}, {"taskstatus", status}, {"eventdatetime", kStamp}});

    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    a.sGlobKeyValue = "INV/00001";
    a.GetQoPriorTaskData("t2", "P", "sinv");
    EXPECT_EQ(a.sQoTaskPriorUserName, "alice");
    EXPECT_EQ(a.sQoTaskInitiator, "ivy") << "the creator of the record's earliest task";

    // Return targets: initiator, prior user, process owner; the first step's task has no prior task and
    // takes the definition's step 1.
    struct Target {
        std::string task, name, returnTo, index, prior, user;
    };
    for (const Target& t : std::vector<Target>{{"t3", "A2", "0", "2", "A1", "ivy"},
                                               {"t3", "A2", "1", "2", "A1", "bob"},
                                               {"t3", "A2", "2", "2", "A1", "olga"},
                                               {"t3", "A2", "", "2", "A1", "olga"},
                                               {"t1", "M", "0", "1", "M", "ivy"}}) {
        SCOPED_TRACE(t.task + "/" + t.returnTo);
        Action y(db, kind, s.password);
        y.a->GetPriorTask(t.task, t.name, "P", "sinv", t.returnTo);
        EXPECT_EQ(y.a->sQoTaskPriorIndex, t.index);
        EXPECT_EQ(y.a->sQoTaskPriorTask, t.prior);
        EXPECT_EQ(y.a->sQoReturnToUserName, t.user);
    }

    // Forward: the task after the named one within its step; none after the last (version-1 rows).
    a.bIsPEGV2 = false;
    for (const auto& [from, next] : std::vector<std::pair<std::string, std::string>>{
             {"A1", "A1b,A1c"}, {"a1b", "A1c"}, {"A1c", ""}, {"nosuch", ""}}) {
        SCOPED_TRACE(from);
        auto q = a.GetNextTaskForQoForward(from, "P", "sinv");
        std::string names;
        for (; !q->eof(); q->next())
            names += (names.empty() ? "" : ",") + q->fieldbyname("TaskName").AsString();
        EXPECT_EQ(names, next);
    }
    EXPECT_NE(std::find(x.call.trace.begin(), x.call.trace.end(),
                        "GetNextTaskForQoForward/ Only one index found in this task."),
              x.call.trace.end());

    // Return to the initiator's step: the live make rows of ivy (the skipped t4 is never chosen).
    a.sQoTaskInitiator = "IVY";
    EXPECT_EQ(Ids(*a.GetNextTaskForQoReturn_New("P", "", "", "sinv", "INV/00001")),
              std::vector<std::string>{"t1"});
    EXPECT_EQ(a.sQoTaskPriorIndex, "0");
    a.sQoTaskInitiator = "nobody";
    EXPECT_TRUE(Ids(*a.GetNextTaskForQoReturn_New("P", "", "", "sinv", "INV/00001")).empty());

    // Return to the prior step: the row held by the return-to user, else the unassigned one.
    a.sQoReturnToUserName = "Bob";
    EXPECT_EQ(Ids(*a.GetNextTaskForQoReturnToPriorIndex("P", "A1", "2", "", "INV/00001")),
              std::vector<std::string>{"t2"});
    a.sQoReturnToUserName = "zoe";
    EXPECT_EQ(Ids(*a.GetNextTaskForQoReturnToPriorIndex("P", "A1", "2", "", "INV/00001")),
              std::vector<std::string>{"t5"});
    EXPECT_EQ(a.sQoTaskPriorIndex, "1");
    EXPECT_EQ(a.sQoTaskPriorTask, "M");
    db.admin().ExecuteDirect("update qoactivetasks set touser = 'yan' where taskid = 't5'");
    EXPECT_TRUE(Ids(*a.GetNextTaskForQoReturnToPriorIndex("P", "A1", "2", "", "INV/00001")).empty());
}

inline void GroupedParallelTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    // Process G of the record: B and C in group 2 (one stamp), D alone in group 5; an older row of C in
    // group 1, acted on (the open test looks at every row of the names, whatever its group).
    for (const auto& [id, task, index, group, stamp] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>>{
             {"g1", "B", "3", "2", kStamp},
             {"g2", "C", "4", "2", kStamp},
             {"g3", "D", "5", "5", kStamp},
             {"g0", "C", "2", "1", "20240101000000000"}})
        Put(db, "qoactivetasks",
            {{"taskid", id},
             {"taskname", task},
             {"tasktype", "approve"},
             {"processname", "G"},
             {"transid", "sinv"},
             {"keyvalue", "INV/00001"},
             {"indexno", "#" + index},
             {"groupwithpriorindex", group},
             {"eventdatetime", stamp}});
    Put(db, "qoactivetaskstatus", {{"taskid", "g0"}, {"taskstatus", "approved"}, {"eventdatetime", kStamp}});
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    a.sGlobKeyValue = "inv/00001";
    struct Case {
        std::string task, group;
        bool open;
        std::vector<std::string> names;
    };
    const auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.task);
            std::string group = "x";
            EXPECT_EQ(a.IsSameGroupedIndexTaskExistsAndActive("g", c.task, "SINV", group), c.open);
            EXPECT_EQ(group, c.group);
            EXPECT_EQ(a.GetSameGroupedIndexTaskNames("G", c.task, "", c.group), c.names);
        }
    };
    // C's latest row is in group 2; D is alone; an unknown task has no group.
    check({{"b", "2", true, {"C"}}, {"C", "2", true, {"B"}}, {"D", "5", false, {}}, {"E", "", false, {}}});
    // C acted on: B no longer waits for it, C still waits for B.
    Put(db, "qoactivetaskstatus", {{"taskid", "g2"}, {"taskstatus", "approved"}, {"eventdatetime", kStamp}});
    check({{"B", "2", false, {"C"}}, {"C", "2", true, {"B"}}});
    // The group's work ended at its latest row, the higher index on a tie; no row: the group index.
    EXPECT_EQ(a.GetMaxIndexNo("G", "2"), "4");
    EXPECT_EQ(a.GetMaxIndexNo("G", "1"), "2");
    EXPECT_EQ(a.GetMaxIndexNo("G", "9"), "9");
}

}  // namespace qopegpriortest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QOPEG_TASK_ROWS_SERVER_CASES(Suite, server, kind)                                             \
    QO_SERVER_CASES(Suite, server, kind, qopegtaskrowstest, DefinitionRowsBecomeTasks, TaskRowsReissued) \
    QO_SERVER_CASES(Suite, server, kind, qopegpriortest, PriorTasksAndReturnTargets, GroupedParallelTasks)
