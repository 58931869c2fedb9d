#pragma once
// Cases of the process engine on a real server, written once and run on each kind: task rows per
// assignment mode, status rows with the task parameters, the form's status table and the timeline inside
// the save's transaction, the cancellation of a record's open tasks, and the queue messages of new tasks
// pushed to the fake push-to-queue service.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/uXDS.h"
#include "platform/DateTime.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/PublishServerCases.h"
#include "tests/transactions/StoreServerCases.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEGActionsFactory.h"

namespace pegtest {

using publishtest::Decode;
using publishtest::PushPeer;

// Inserts one row; a value that begins with "#" is written as a bare number, the others are bound.
inline void Put(dbmtest::TestDb& db, const std::string& table,
                const std::vector<std::pair<std::string, std::string>>& values) {
    std::string names, marks;
    db::Params params;
    for (const auto& [name, value] : values) {
        names += (names.empty() ? "" : ",") + name;
        if (!value.empty() && value[0] == '#') {
            marks += (marks.empty() ? "" : ",") + value.substr(1);
        } else {
            const std::string mark = "v" + std::to_string(params.size());
            marks += (marks.empty() ? ":" : ",:") + mark;
            params.push_back(db::Param::Text(mark, value));
        }
    }
    db.admin().Execute("insert into " + table + " (" + names + ") values (" + marks + ")", params);
}

// The rows of a query on the administrator connection, "|" between the columns.
inline std::vector<std::string> Rows(dbmtest::TestDb& db, const std::string& sql) {
    return testsupport::RowTexts(*db.admin().QueryDirect(sql));
}

// Process definitions of the test form "sinv": the process master, task rows, actors with group filters
// and users with their reporting managers.
struct ProcessFixture {
    explicit ProcessFixture(dbmtest::TestDb& d) : db(d) {}
    dbmtest::TestDb& db;
    int nextId = 1;

    void Master(const std::string& process, const std::string& processTable,
                const std::string& owner = "owner1", const std::string& ownerFlag = "0") {
        Put(db, "qopdef_peg_processmaster",
            {{"caption", process},
             {"powner", owner},
             {"pownerflg", ownerFlag},
             {"processtable", processTable}});
    }
    // A task row of `process`; answers its qoprocessdefv2id.
    int Task(const std::string& process, const std::string& task, const std::string& type, int index,
             std::vector<std::pair<std::string, std::string>> more = {}) {
        const int id = nextId++;
        more.insert(more.begin(), {{"qoprocessdefv2id", "#" + std::to_string(id)},
                                   {"processname", process},
                                   {"taskname", task},
                                   {"tasktype", type},
                                   {"indexno", "#" + std::to_string(index)},
                                   {"transid", "sinv"},
                                   {"active", "T"},
                                   {"keyfield", "docno"}});
        Put(db, "qoprocessdefv2", more);
        return id;
    }
    void Reminder(int defId, const std::string& from, const std::string& fname, const std::string& hours) {
        Put(db, "qoprocessdefv2_reminder",
            {{"qoprocessdefv2id", "#" + std::to_string(defId)},
             {"reminderstartfrom", from},
             {"reminderstartfname", fname},
             {"reminderstartwhen", "after"},
             {"reminderhr", hours},
             {"remindnotify", "remind"}});
    }
    void Actor(int id, const std::string& name, const std::string& groups) {
        Put(db, "qopdef_peg_actor",
            {{"qopdef_peg_actorid", "#" + std::to_string(id)},
             {"actorname", name},
             {"assignmodecnd", "#3"},
             {"stransid", "sinv"}});
        Put(db, "qopdef_peg_grpfilter",
            {{"qopdef_peg_actorid", "#" + std::to_string(id)}, {"tbl_datagrp", groups}});
    }
    void User(const std::string& name, const std::string& reportingTo) {
        Put(db, "qousers", {{"username", name}, {"reportingto", reportingTo}});
    }
    // The timeline table a process master may name.
    void TimelineTable(const std::string& name) {
        db.admin().ExecuteDirect(
            "create table " + name +
            " (EventDateTime varchar(17), TaskId varchar(30), Transid varchar(5), ProcessName "
            "varchar(30), TaskName varchar(30), KeyValue varchar(100), TaskStatus varchar(20), "
            "TaskType varchar(10), UserName varchar(50), NextTask varchar(30), displayicon "
            "varchar(100), displaytitle varchar(500), RecordId numeric(16), KeyField varchar(50), "
            "IndexNo numeric(3), TimelineTitle varchar(500))");
    }
};

// The task actions as a recording: one line per call.
class RecordingActions : public IQoPEGActions {
public:
    explicit RecordingActions(std::vector<std::string>& log) : log_(log) {}
    void SetQoProvider(TQoProvider*) override {}
    void Setdbm(TDBManager*) override {}
    void SetObject_KMVDataObj(TKMVDataObj* v) override { data_ = v ? "data" : "none"; }
    void SetTransType(const std::string& v) override { trans_ = v; }
    void SetbIsAmendment(bool) override {}
    void SetbIsPEGAttached(bool) override {}
    void Setbautoapproval(bool v) override { auto_ = v; }
    void SetbIsPEGApprovalOnSave(bool) override {}
    void Init() override {}
    void CallPEGApproveUsingTaskId(const std::string& id) override {
        log_.push_back("approve " + id + " " + trans_ + (auto_ ? " auto " : " ") + data_);
    }
    void DoAutoApprovalForOrphanTasks(const std::string& t, const std::string& id, const std::string& p,
                                      const std::string& n, const std::string& f,
                                      const std::string& v) override {
        log_.push_back("orphan " + t + " " + id + " " + p + " " + n + " " + f + " " + v + " " + data_);
    }
    void DoAutoForwardForSameUser(const std::string& id) override { log_.push_back("forward " + id); }

private:
    std::vector<std::string>& log_;
    std::string data_ = "none", trans_;
    bool auto_ = false;
};

// Sets the recording task actions for the case's time.
struct ActionsFactory {
    ActionsFactory() {
        SetQoPEGActionsFactory([this] { return std::make_unique<RecordingActions>(log); });
    }
    ~ActionsFactory() { SetQoPEGActionsFactory(nullptr); }
    std::vector<std::string> log;
};

// An engine of the test form on a connected session, with the record's values in a map, a pinned clock
// and a pinned server time.
struct Rig {
    Rig(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          def(std::make_unique<TStructDef>(*provider, "sinv", "", "",
                                           platform::TXMLDocument::FromXML(storetest::Form()))),
          peg(std::make_unique<TQoPEG>(def.get())) {
        TGeneralFunctions& g = storeservertest::TestApp(session, "alice", &trace);
        g.Qop_logstr = "LOG";
        g.DoDebug->Qop_logfname = session.dir / "error.log";
        g.Clock = [] { return platform::EncodeDateTime(2024, 3, 5, 9, 0, 0, 250); };
        g.IsService = true;
        session.dbm->ServerDateTime = platform::EncodeDateTime(2024, 3, 5, 9, 0, 0, 0);
        peg->TransType = "sinv";
        peg->LastSavedRecordId = 4242;
        peg->GetFieldValue = [this](const std::string& n, int) {
            auto it = values.find(n);
            return it == values.end() ? std::string() : it->second;
        };
        peg->SDEvaluateExpr = [this](const std::string& e) {
            auto it = expressions.find(e);
            return it == expressions.end() ? std::string() : it->second;
        };
    }
    // The definition rows of process `p` in IndexNo order, on the first.
    std::unique_ptr<TXDS> Definitions(const std::string& p) { return peg->GetQoProcessDef("sinv", p); }
    // Moves `rows` to the row whose TaskName is `task`.
    static void Seek(TXDS& rows, const std::string& task) {
        for (rows.first(); !rows.eof(); rows.next())
            if (rows.fieldbyname("TaskName").AsString() == task) return;
        ADD_FAILURE() << "no definition row " << task;
    }
    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::map<std::string, std::string> values, expressions;
    std::unique_ptr<TQoPEG> peg;
};

inline const std::string kStamp = "20240305090000250";

inline void TaskRowsPerAssignmentMode(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    f.Master("P1", "");
    f.Master("A1", "");
    db.admin().ExecuteDirect("update qopdef_peg_processmaster set amendment = 't' where caption = 'A1'");
    f.Task("A1", "AT", "make", 1);
    f.User("alice", "bob");
    f.User("bob", "carol");
    const std::string longText(3000, 'w');
    f.Task("P1", "T1", "check", 2,
           {{"assigntoflg", "1"},
            {"tasknotification", "tn"},
            {"displaytitle", "Invoice :docno"},
            {"displaycontent", "Line1\nAmount :amount"},
            {"displaymcontent", longText}});
    f.Task("P1", "T2", "check", 2, {{"assigntoflg", "2"}, {"assigntoactor", "None"}});
    f.Actor(1, "P1T2", "Branch-(sinv.xdocno),Cust-(cust.ycode)|z~Amt-(sinv.xamount)");
    f.Task("P1", "T3", "check", 2,
           {{"assigntoflg", "3"}, {"assigntorole", "mgr"}, {"mapfield", "docno, customer,,amount"}});
    f.Task("P1", "T4", "check", 2, {{"assigntoflg", "4"}, {"formfieldname", "sinv.approver"}});
    f.Task("P1", "T5", "approve", 2, {{"assigntoflg", "5"}, {"assignto", "ann,bob"}, {"autoapprove", "T"}});
    f.Task("P1", "T6", "check", 2,
           {{"assigntoflg", "6"}, {"skiplevelcnd", "2"}, {"orphan_autoapproval", "t"}});
    f.Task("P1", "T7", "check", 2, {{"assigntoflg", "7"}});
    ActionsFactory actions;
    Rig r(db, kind, s.password);
    r.values = {{"docno", "INV/1"}, {"amount", "12.5"}, {"customer", "Acme"}, {"approver", "zed"}};
    auto rows = r.Definitions("P1");
    ASSERT_TRUE(rows);
    std::map<std::string, std::string> ids;
    for (; !rows->eof(); rows->next()) {
        const std::string task = rows->fieldbyname("TaskName").AsString();
        ids[task] = r.peg->AddRecToQoActiveTasks(rows.get(), "1", "Make");
        EXPECT_FALSE(ids[task].empty()) << task;
    }
    EXPECT_EQ(
        Rows(db,
             "select taskname, touser, grouped, assigntoactor, actorfilter, assigntorole, mapfieldvalue, "
             "recordid, keyvalue, initiator, eventdatetime from qoactivetasks order by taskname"),
        (std::vector<std::string>{
            "T1|bob|T|<null>|<null>|<null>|<null>|0|INV/1|alice|" + kStamp,
            "T2|<null>|<null>|P1T2|sinv.xdocno=INV/1~cust.ycode=~sinv.xamount=12.5|<null>|<null>|0|INV/"
            "1|alice|" +
                kStamp,
            "T3|<null>|<null>|<null>|<null>|mgr|INV/1,Acme|0|INV/1|alice|" + kStamp,
            "T4|zed|T|<null>|<null>|<null>|<null>|0|INV/1|alice|" + kStamp,
            "T5|ann,bob|T|<null>|<null>|<null>|<null>|0|INV/1|alice|" + kStamp,
            "T6|carol|T|<null>|<null>|<null>|<null>|0|INV/1|alice|" + kStamp,
            "T7|alice|T|<null>|<null>|<null>|<null>|0|INV/1|alice|" + kStamp}));
    EXPECT_EQ(Rows(db, "select displaytitle, displaycontent from qoactivetasks where taskname = 'T1'"),
              std::vector<std::string>{"Invoice INV/1|Line1\r\nAmount 12.5\r\n"});
    EXPECT_EQ(Rows(db, "select displaymcontent from qoactivetasks where taskname = 'T1'"),
              std::vector<std::string>{longText + "\r\n"});
    // A definition without display content shows the record's display data.
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where displaycontent is null"),
              std::vector<std::string>{"0"});
    // T1 names a notification: one publisher, queued until the push.
    ASSERT_EQ(r.peg->PublishMsgObjList.size(), 1u);
    // Definition rows of one level come in no set order: the calls are compared as a set.
    std::vector<std::string> calls = actions.log;
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"approve " + ids["T5"] + " sinv auto none",
                                               "orphan sinv " + ids["T6"] + " P1 T6 docno INV/1 none"}));
    // A task id from a request is handed on only for an open task of this form and record.
    r.peg->CallPEGApproveUsingTaskId(ids["T7"] + "0");
    r.values["docno"] = "INV/2";
    r.peg->CallPEGApproveUsingTaskId(ids["T7"]);
    r.values["docno"] = "INV/1";
    EXPECT_EQ(actions.log.size(), 2u);
    EXPECT_EQ(std::count(r.trace.begin(), r.trace.end(),
                         "CallPEGApproveUsingTaskId/Task not found for this record."),
              2);
    // Look-ups: the record's process, and only ordinary processes.
    EXPECT_EQ(r.peg->GetProcessName("sinv", "DOCNO", "INV/1"), "P1");
    // The key value is compared as the server compares texts: MariaDB's collation ignores letter case.
    EXPECT_EQ(r.peg->GetProcessName("sinv", "docno", "inv/1"), kind == "postgre" ? "" : "P1");
    EXPECT_EQ(r.peg->GetKeyField(), "docno");
    int rowCount = 0;
    for (auto all = r.Definitions(""); !all->eof(); all->next()) ++rowCount;
    EXPECT_EQ(rowCount, 7) << "the amendment process's row is left out";
    // An open task of the same level is found, not made again; the make task of the save takes the
    // saved record's id.
    Rig::Seek(*rows, "T1");
    r.peg->bIsCurrentPEGTask = true;
    EXPECT_EQ(r.peg->AddRecToQoActiveTasks(rows.get(), "1", "Make"), "");
    EXPECT_EQ(Rows(db, "select count(*), max(recordid) from qoactivetasks where taskname = 'T1'"),
              std::vector<std::string>{"1|4242"});
}

// A task after the first level takes its initiator from the instance's first make task (key and names
// compared in lower case; none: the session user; a NULL one stays empty) and its record id from the make
// task's status row (the key as given; none: 0), whatever way it is assigned.
inline void InitiatorAndRecordIdOfLaterTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    f.Master("P1", "");
    f.User("alice", "bob");
    for (const char* mode : {"7", "5", "1", "8"})
        f.Task("P1", std::string("T") + mode, "check", 2, {{"assigntoflg", mode}, {"assignto", "ann"}});
    auto& a = db.admin();
    struct Case {
        const char* key;
        const char* makeRows;   // make task rows of the instance: initiator by index, then stamp
        const char* statusKey;  // key of the make task's status row ("" none)
        const char* initiator;  // expected on every task
        const char* recordId;   // expected on every task
    };
    const Case cases[] = {
        {"Inv/1", "mia", "Inv/1", "mia", "77"},
        {"Inv/2", "", "", "alice", "0"},
        {"Inv/3", "null", "Inv/3", "", "77"},
        {"Inv/4", "mia,max", "", "mia", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        a.ExecuteDirect("delete from qoactivetasks");
        a.ExecuteDirect("delete from qoactivetaskstatus");
        int index = 1;
        for (const std::string& who : platform::SplitString(c.makeRows, ",")) {
            if (who.empty()) continue;
            // the first make row has the lowest index; the key and names differ in case from the record's
            a.Execute(
                "insert into qoactivetasks (taskid, processname, transid, keyvalue, tasktype, indexno, "
                "initiator, eventdatetime) values (:id, 'p1', 'SINV', :k, 'Make', :i, :who, :at)",
                {db::Param::Text("id", "90" + std::to_string(index)),
                 db::Param::Text("k", platform::LowerCase(c.key)),
                 db::Param::Integer("i", std::to_string(index)),
                 who == "null" ? db::Param::Null("who") : db::Param::Text("who", who),
                 db::Param::Text("at", "2024030508000000" + std::to_string(index))});
            ++index;
        }
        if (*c.statusKey)
            a.Execute(
                "insert into qoactivetaskstatus (taskid, processname, transid, keyvalue, tasktype, "
                "recordid, taskstatus) values ('901', 'P1', 'sinv', :k, 'make', 77, 'made')",
                {db::Param::Text("k", c.statusKey)});
        Rig r(db, kind, s.password);
        r.values = {{"docno", c.key}};
        auto rows = r.Definitions("P1");
        ASSERT_TRUE(rows);
        for (; !rows->eof(); rows->next())
            EXPECT_FALSE(r.peg->AddRecToQoActiveTasks(rows.get(), "1", "Make").empty());
        const std::string expected = std::string(c.initiator) + "|" + c.recordId;
        EXPECT_EQ(Rows(db,
                       "select taskname, coalesce(initiator, ''), recordid from qoactivetasks where taskname "
                       "is not null "
                       "order by taskname"),
                  (std::vector<std::string>{"T1|" + expected, "T5|" + expected, "T7|" + expected,
                                            "T8|" + expected}));
        // Where nothing is read between the two look-ups (T5, T7, T8), they ran as one statement.
        const auto pairs = std::count_if(r.trace.begin(), r.trace.end(), [](const std::string& t) {
            return t.find("select 1 as qo_k") != std::string::npos;
        });
        EXPECT_EQ(pairs, 3);
    }
}

inline void StatusRowsInTheSaveTransaction(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    f.Master("P1", "ptl_p1");
    f.TimelineTable("ptl_p1");
    const std::string task = "It's \"Make\"";
    f.Task("P1", task, "make", 1,
           {{"taskparams", "sinv.xdocno,sinv.xamount,cust.ycode"},
            {"timelinetitle", "Started"},
            {"displayicon", "ic"},
            {"displaytitle", "Title $#$ cut"}});
    Rig r(db, kind, s.password);
    const std::string key = "x'); drop table qousers; --";
    r.values = {{"docno", key}, {"amount", "12.5"}};
    TDBManager& dbm = *r.session.dbm;
    dbm.StartTransaction("app1");
    auto rows = r.Definitions("P1");
    ASSERT_TRUE(rows);
    const std::string tid = r.peg->AddRecToQoActiveTasks(rows.get(), "0", "");
    ASSERT_FALSE(tid.empty());
    EXPECT_EQ(r.peg->AddRecToQoActiveTaskStatus(rows.get(), tid, "made"), tid);
    r.peg->AddRecToQoProcess(rows.get(), tid, "made");
    // On MariaDB the table was made on a connection of its own; the row is the save's until it commits.
    if (kind != "postgre") {
        EXPECT_EQ(Rows(db, "select count(*) from qopeg_sinv"), std::vector<std::string>{"0"});
    }
    const std::string status = "select status, statustext, keyvalue, recordid, eventdatetime from qopeg_sinv";
    auto inSave = [&](const std::string& sql) {
        std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
        std::vector<std::string> out;
        for (; !q->eof(); q->next()) {
            std::string line;
            for (int i = 0; i < q->Query()->FieldCount(); ++i)
                line += (i ? "|" : "") + q->Query()->FieldText(i);
            out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(inSave(status),
              std::vector<std::string>{"0|P1 process is in progress.|" + key + "|4242|" + kStamp});
    // A second status of the instance updates its row.
    EXPECT_FALSE(r.peg->AddRecToQoActiveTaskStatus(rows.get(), "", "Approved").empty());
    EXPECT_EQ(inSave(status), std::vector<std::string>{"1|Task " + task + " is approved by alice.|" + key +
                                                       "|4242|" + kStamp});
    EXPECT_EQ(
        inSave("select taskname, keyvalue, taskstatus, displayicon, displaytitle, timelinetitle from ptl_p1"),
        std::vector<std::string>{task + "|" + key + "|made|ic|Title |Started"});
    const auto params = inSave("select taskparams from qoactivetaskparams order by taskstatus desc");
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0],
              "static.qo__don=05/03/2024 09:00:00,static.qo__doi=05/03/2024 09:00:00,sinv.xdocno=" + key +
                  ",sinv.xamount=12.5,cust.ycode");
    EXPECT_NE(params[1].find("static.qo__doi="), std::string::npos);
    // Every row of the save carries the one event stamp.
    for (const char* t :
         {"qoactivetasks", "qoactivetaskstatus", "qoactivetaskparams", "qopeg_sinv", "ptl_p1"})
        EXPECT_EQ(inSave(std::string("select distinct eventdatetime from ") + t),
                  std::vector<std::string>{kStamp})
            << t;
    EXPECT_EQ(inSave("select taskname, keyvalue from qoactivetasks"),
              std::vector<std::string>{task + "|" + key});
    dbm.RollBack("app1");
    // Nothing of the save stayed: no statement committed it.
    for (const char* t : {"qoactivetasks", "qoactivetaskstatus", "qoactivetaskparams", "ptl_p1"})
        EXPECT_EQ(Rows(db, std::string("select count(*) from ") + t), std::vector<std::string>{"0"}) << t;
    if (kind != "postgre") {
        EXPECT_EQ(Rows(db, "select count(*) from qopeg_sinv"), std::vector<std::string>{"0"});
    }
    EXPECT_EQ(Rows(db, "select count(*) from qousers where 1=2"), std::vector<std::string>{"0"});
    EXPECT_EQ(publishtest::LogLines(r.session.dir / "error.log"), std::vector<std::string>{});
}

inline void CancelWritesOneRowPerOpenTask(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    f.Master("P1", "");
    f.Task("P1", "Make", "make", 1);
    const auto task = [&](const std::string& id, const std::string& name, const std::string& stamp) {
        Put(db, "qoactivetasks",
            {{"eventdatetime", stamp},
             {"taskid", id},
             {"processname", "P1"},
             {"taskname", name},
             {"tasktype", "check"},
             {"indexno", "#2"},
             {"transid", "sinv"},
             {"keyfield", "docno"},
             {"keyvalue", "INV/9"}});
    };
    task("101", "A", "20240101000000000");
    task("101", "A", "20240101000000001");
    task("102", "B", "20240101000000000");
    task("103", "C", "20240101000000000");
    Put(db, "qoactivetaskstatus", {{"taskid", "103"}, {"taskstatus", "approved"}});
    Rig r(db, kind, s.password);
    r.values = {{"docno", "INV/9"}};
    r.peg->sCancelRemarks = "gone";
    r.peg->sCancelledBy = "alice";
    r.peg->sCancelledOn = "05/03/2024";
    r.peg->CancelPEGActiveTasks();
    EXPECT_EQ(
        Rows(
            db,
            "select taskid, taskstatus, cancel, cancelremarks, cancelledby, keyvalue from qoactivetaskstatus "
            "where taskstatus = 'cancelled' order by taskid"),
        (std::vector<std::string>{"101|cancelled|T|gone|alice|INV/9", "102|cancelled|T|gone|alice|INV/9"}));
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskstatus where cancelledon is not null"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(publishtest::LogLines(r.session.dir / "error.log"), std::vector<std::string>{});
}

inline void QueueMessagesOfNewTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    PushPeer peer;
    ProcessFixture f(db);
    f.Master("P1", "");
    int first = 0;
    for (const char* t : {"N1", "N2", "N3"}) {
        const int id =
            f.Task("P1", t, "check", 2, {{"assigntoflg", "7"}, {"tasknotification", std::string("tn-") + t}});
        if (!first) first = id;
    }
    f.Reminder(first, "start field", "docdate", "1");
    Rig r(db, kind, s.password);
    r.values = {{"docno", "INV/2"}};
    r.expressions = {{"QoRMQAPIURL", peer.push->Url()},
                     {"QoScriptsAPIURL", "http://127.0.0.1:9/scriptsapi"},
                     {"QoRapidSaveURL", "http://127.0.0.1:9/rapidsave"},
                     {"docdate", "06/03/2024"}};
    auto rows = r.Definitions("P1");
    ASSERT_TRUE(rows);
    std::vector<std::string> ids, names;
    for (; !rows->eof(); rows->next()) {
        names.push_back(rows->fieldbyname("TaskName").AsString());
        ids.push_back(r.peg->AddRecToQoActiveTasks(rows.get(), "1", "Make"));
    }
    EXPECT_EQ(r.peg->PublishMsgObjList.size(), 3u);
    EXPECT_TRUE(peer.push->Requests().empty()) << "nothing goes out before the push";
    r.peg->PushMessagesToRMQ();
    auto sent = peer.push->Requests();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto e = Decode(sent[i]);
        EXPECT_EQ(e.envelope["queuename"], "qopeg_notification");
        EXPECT_EQ(e.data["payload"]["scriptsapi"]["taskid"], ids[i]);
        EXPECT_EQ(e.data["payload"]["scriptsapi"]["notifytemplate"], "tn-" + names[i]);
    }
    r.peg->PushMessagesToRMQ();
    EXPECT_EQ(peer.push->Requests().size(), 3u) << "a second push sends nothing again";
    // A reminder one hour after the date in the start field: 16 hours after the pinned server time.
    const size_t n1 = static_cast<size_t>(std::find(names.begin(), names.end(), "N1") - names.begin());
    ASSERT_LT(n1, ids.size());
    r.peg->PublishMessageToRMQ(ids[n1], "sinv", "P1", "N1", "docno", "INV/2", true, false, false, false);
    r.peg->PushMessagesToRMQ();
    sent = peer.push->Requests();
    ASSERT_EQ(sent.size(), 4u);
    const auto reminder = Decode(sent[3]);
    EXPECT_EQ(reminder.envelope["queuename"], "qopeg_reminder");
    EXPECT_EQ(reminder.envelope["timespandelay"], "57600000");
    // Without task actions the automatic actions are traced and skipped.
    r.peg->DoAutoForwardForSameUser(ids[0]);
    EXPECT_NE(std::find(r.trace.begin(), r.trace.end(),
                        "Error in DoAutoForwardForSameUser The task actions are not available."),
              r.trace.end());
    // A ready payload goes out at once, its characters outside ASCII as JSON escapes.
    r.peg->PushSaveDataToQueue("savequeue", "{\"savedata\":{\"apiname\":\"Save\",\"name\":\"caf\xC3\xA9\"}}");
    sent = peer.push->Requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_NE(sent[4].body.find("caf\\u00e9"), std::string::npos) << sent[4].body;
    EXPECT_TRUE(std::all_of(sent[4].body.begin(), sent[4].body.end(), [](char c) { return c >= 0; }));
    const auto saved = Decode(sent[4]);
    EXPECT_EQ(saved.envelope["queuename"], "savequeue");
    EXPECT_EQ(saved.envelope["apiname"], "Save Queue");
    EXPECT_EQ(saved.data["url"], "http://127.0.0.1:9/rapidsave");
    EXPECT_EQ(saved.data["payload"]["savedata"]["name"], "caf\xC3\xA9");
}

}  // namespace pegtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_PEG_SERVER_CASES(Suite, server, kind)                                      \
    QO_SERVER_CASES(Suite, server, kind, pegtest, TaskRowsPerAssignmentMode,          \
                    InitiatorAndRecordIdOfLaterTasks, StatusRowsInTheSaveTransaction, \
                    CancelWritesOneRowPerOpenTask, QueueMessagesOfNewTasks)
