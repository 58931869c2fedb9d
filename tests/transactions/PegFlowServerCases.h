#pragma once
// Cases of the process engine's flow on a real server, written once and run on each kind: the process
// start of a save with its level gate and first group, the command rows and sub-tasks of a process set,
// the move to the next group once a group is done, the process state of a loaded record, amendments under
// an amendment process, and many saves through one record store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/UParse.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/PegServerCases.h"
#include "tests/transactions/StoreServerCases.h"

namespace pegflowtest {

using pegtest::kStamp;
using pegtest::ProcessFixture;
using pegtest::Put;
using pegtest::Rig;
using pegtest::Rows;

// Whether the trace holds the line.
inline bool Traced(const std::vector<std::string>& trace, const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

// Closes a task the way a task action does: one status row of the task id.
inline void Close(dbmtest::TestDb& db, const std::string& task, const std::string& status = "approved",
                  const std::string& stamp = "20240305100000000") {
    const auto ids = Rows(db, "select taskid from qoactivetasks where taskname = '" + task + "'");
    ASSERT_EQ(ids.size(), 1u) << task;
    Put(db, "qoactivetaskstatus",
        {{"taskid", ids[0]},
         {"taskname", task},
         {"processname", "P"},
         {"keyvalue", "INV/1"},
         {"transid", "sinv"},
         {"keyfield", "docno"},
         {"taskstatus", status},
         {"eventdatetime", stamp}});
}

// The process of the Done-when scenario: make M (applicability amount > 0), A1 (new group, the saving user),
// A2 (same group, named users), B (next group), C (after B).
inline void ScenarioProcess(ProcessFixture& f, const std::string& makeGrouping = "f") {
    f.Master("P", "ptl_p");
    f.Task("P", "M", "make", 1, {{"applicability", "amount > 0"}, {"groupwithprior", makeGrouping}});
    f.Task("P", "A1", "approve", 2, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    f.Task("P", "A2", "approve", 3,
           {{"groupwithprior", "t"},
            {"assigntoflg", "5"},
            {"assignto", "bob,carol"},
            {"tasknotification", "tn"}});
    f.Task("P", "B", "approve", 4, {{"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", "dave"}});
    f.Task("P", "C", "approve", 5, {{"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", "erin"}});
}

inline void ProcessStartAndGroups(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    ScenarioProcess(f);
    f.TimelineTable("ptl_p");
    pegtest::ActionsFactory actions;
    Rig r(db, kind, s.password);
    r.values = {{"docno", "INV/1"}, {"amount", "12.5"}};
    r.expressions = {{"amount > 0", "T"}};
    r.peg->CheckQoProcessDef();
    EXPECT_EQ(Rows(db,
                   "select taskname, groupwithpriorindex, touser, priortaskname, recordid from qoactivetasks "
                   "order by indexno"),
              (std::vector<std::string>{"M|1|<null>||<null>", "A1|2|alice|M|4242", "A2|2|bob,carol|M|4242"}));
    EXPECT_EQ(Rows(db, "select taskname, taskstatus from qoactivetaskstatus"),
              std::vector<std::string>{"M|made"});
    EXPECT_EQ(Rows(db, "select status, statustext from qopeg_sinv"),
              std::vector<std::string>{"0|P process is in progress."});
    EXPECT_EQ(Rows(db, "select taskname from qoactivetaskparams"), std::vector<std::string>{"M"});
    EXPECT_EQ(Rows(db, "select taskname, taskstatus from ptl_p"), std::vector<std::string>{"M|made"});
    for (const char* t : {"qoactivetasks", "qoactivetaskstatus", "qoactivetaskparams", "qopeg_sinv", "ptl_p"})
        EXPECT_EQ(Rows(db, std::string("select distinct eventdatetime from ") + t),
                  std::vector<std::string>{kStamp})
            << t;
    const auto makeId = Rows(db, "select taskid from qoactivetasks where taskname = 'M'");
    ASSERT_EQ(makeId.size(), 1u);
    EXPECT_EQ(actions.log, std::vector<std::string>{"forward " + makeId[0]});
    EXPECT_EQ(r.peg->PublishMsgObjList.size(), 1u) << "A2 names a notification";

    // A record whose make does not apply: nothing at all.
    r.values = {{"docno", "INV/0"}, {"amount", "0"}};
    r.expressions = {{"amount > 0", "F"}};
    r.peg->CheckQoProcessDef();
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where keyvalue = 'INV/0'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskstatus where keyvalue = 'INV/0'"),
              std::vector<std::string>{"0"});

    // The group moves on only when its last task is closed; the group index is compared as text.
    r.values = {{"docno", "INV/1"}, {"amount", "12.5"}};
    r.peg->sPEGGlobalKeyValue = "INV/1";
    Close(db, "A1");
    r.trace.clear();
    r.peg->GetNextTask_PEGV2("A1", "P", "INV/1", "sinv");
    EXPECT_TRUE(Traced(r.trace,
                       "GetNextTask_PEGV2/ Parallel taks found and the task is active. So skipping the "
                       "GetNextTask process now."));
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks"), std::vector<std::string>{"3"});
    Close(db, "A2");
    r.peg->GetNextTask_PEGV2("A2", "P", "INV/1", "sinv");
    EXPECT_EQ(
        Rows(db,
             "select taskname, groupwithpriorindex, touser, priorindex, priortaskname from qoactivetasks "
             "where indexno > 3"),
        std::vector<std::string>{"B|4|dave|3|A2"});

    // A made task whose newest row has no group index resolves nothing.
    Close(db, "B");
    db.admin().ExecuteDirect("update qoactivetasks set groupwithpriorindex = null where taskname = 'B'");
    r.trace.clear();
    r.peg->GetNextTask_PEGV2("B", "P", "INV/1", "sinv");
    EXPECT_TRUE(Traced(r.trace, "GetNextTask_PEGV2/No group index for this task."));
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where taskname = 'C'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(publishtest::LogLines(r.session.dir / "error.log"), std::vector<std::string>{});
}

// Every row of the tables a process start writes, every column, with the task ids numbered in the order
// they were drawn.
inline std::vector<std::string> StartRows(dbmtest::TestDb& db) {
    std::vector<std::string> rows;
    for (const char* t :
         {"qoactivetasks order by keyvalue, indexno, taskid", "qoactivetaskstatus order by taskid",
          "qoactivetaskparams order by taskid", "qopeg_sinv order by keyvalue", "ptl_p order by taskid"})
        for (const std::string& r : Rows(db, std::string("select * from ") + t)) rows.push_back(r);
    std::vector<std::string> ids = Rows(db, "select distinct taskid from qoactivetasks");
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (std::string& r : rows) {
        std::string out, field;
        for (size_t at = 0; at <= r.size(); ++at) {
            if (at < r.size() && r[at] != '|') {
                field += r[at];
                continue;
            }
            const auto id = std::find(ids.begin(), ids.end(), field);
            out += (out.empty() ? "" : "|") +
                   (id == ids.end() ? field : "#" + std::to_string(id - ids.begin() + 1));
            field.clear();
        }
        r = out;
    }
    return rows;
}

// A process start and a second one of the same record (its make closed, its first tasks open) write these
// rows whole: task rows with their display texts and group indexes, the make's status, parameter, status
// table and timeline rows.
inline void StartWritesWholeRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    f.Master("P", "ptl_p");
    f.TimelineTable("ptl_p");
    f.Task("P", "M", "make", 1,
           {{"groupwithprior", "f"},
            {"displayicon", "mk.png"},
            {"displaytitle", "Invoice :docno"},
            {"taskparams", "sinv.xamount=,rate.z=5"},
            {"timelinetitle", "Made"},
            {"taskdescription", "make it"}});
    f.Task("P", "A1", "approve", 2,
           {{"groupwithprior", "f"}, {"assigntoflg", "7"}, {"displaytitle", "Check :docno"}});
    f.Task("P", "A2", "approve", 3, {{"groupwithprior", "t"}, {"assigntoflg", "5"}, {"assignto", "bob"}});
    f.Task("P", "A3", "approve", 4, {{"groupwithprior", "t"}, {"assigntoflg", "7"}});
    f.Task("P", "B", "approve", 5, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    pegtest::ActionsFactory actions;
    Rig r(db, kind, s.password);
    r.values = {{"docno", "INV/1"}, {"amount", "12.5"}};
    r.peg->CheckQoProcessDef();
    r.peg->LastSavedRecordId = 4343;
    r.peg->CheckQoProcessDef();
    const std::vector<std::string> expected{
        "20240305090000250|P|M|make|INV/1|1|sinv|<null>|#1|make "
        "it|1|docno|owner1|0|<null>||<null>|<null>|<null>|<null>|<null>|<null>||||1||||||||mk.png|Invoice "
        "INV/1|||INV/1,,12.5,,,,|<null>||||||||||||||alice|0||alice|alice|",
        "20240305090000250|P|M|make|INV/1|1|sinv|<null>|#5|make "
        "it|1|docno|owner1|0|<null>||<null>|<null>|<null>|<null>|<null>|<null>||||1||||||||mk.png|Invoice "
        "INV/1|||INV/1,,12.5,,,,|<null>||||||||||||||alice|0||alice|alice|",
        "20240305090000250|P|A1|approve|INV/"
        "1|2|sinv|4242|#2||1|docno|owner1|0|<null>|7|alice|T|<null>|<null>|<null>|<null>||||2|||||||||Check "
        "INV/1|||INV/1,,12.5,,,,|<null>||||||||||||||alice|1|M|alice|alice|",
        "20240305090000250|P|A2|approve|INV/"
        "1|3|sinv|4242|#3||1|docno|owner1|0|<null>|5|bob|T|<null>|<null>|<null>|<null>||||2||||||||||||INV/"
        "1,,12.5,,,,|<null>||||||||||||||alice|1|M|alice|alice|",
        "20240305090000250|P|A3|approve|INV/"
        "1|4|sinv|4242|#4||1|docno|owner1|0|<null>|7|alice|T|<null>|<null>|<null>|<null>||||2||||||||||||INV/"
        "1,,12.5,,,,|<null>||||||||||||||alice|1|M|alice|alice|",
        "20240305090000250|P|B|approve|INV/"
        "1|5|sinv|4242|#6||1|docno|owner1|0|<null>|7|alice|T|<null>|<null>|<null>|<null>||||5||||||||||||INV/"
        "1,,12.5,,,,|<null>||||||||||||||alice|1|M|alice|alice|",
        "4242|INV/"
        "1|make|P|sinv|20240305090000250|#1|docno|made|alice|M|1|1|0|<null>|<null>|<null>|<null>|<null>|<"
        "null>|<null>",
        "4343|INV/"
        "1|make|P|sinv|20240305090000250|#5|docno|made|alice|M|1|1|0|<null>|<null>|<null>|<null>|<null>|<"
        "null>|<null>",
        "20240305090000250|#1|sinv|docno|INV/1|4242|made|alice|P|M|make|1|1|0|static.qo__don=05/03/2024 "
        "09:00:00,static.qo__doi=05/03/2024 09:00:00,sinv.xamount=12.5,rate.z=5",
        "20240305090000250|#5|sinv|docno|INV/1|4343|made|alice|P|M|make|1|1|0|static.qo__don=05/03/2024 "
        "09:00:00,static.qo__doi=05/03/2024 09:00:00,sinv.xamount=12.5,rate.z=5,sinv.xamount=12.5,rate.z=5",
        "20240305090000250|sinv|P|INV/1|4343|0|P process is in progress.|<null>",
        "20240305090000250|#1|sinv|P|M|INV/1|made|make|alice||mk.png|Invoice INV/1|4242|docno|1|Made",
        "20240305090000250|#5|sinv|P|M|INV/1|made|make|alice||mk.png|Invoice INV/1|4343|docno|1|Made"};
    EXPECT_EQ(StartRows(db), expected);
    // The look-ups read together in one statement ran as one on this kind.
    for (const std::string& line : r.trace)
        for (const char* combined :
             {"GetTaskParamSources/", "GetInitiatorAndRecID/", "GroupNamesAndMaxIndex/"})
            EXPECT_NE(line.rfind(combined, 0), 0u) << line;
    EXPECT_EQ(publishtest::LogLines(r.session.dir / "error.log"), std::vector<std::string>{});
}

// Processes of one form, each one behaviour of the process set; one save starts them all, in name order.
inline void CommandRowsAndSubTasks(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    const auto rows = [&](const std::string& p, const std::vector<std::vector<std::string>>& defs) {
        f.Master(p, "");
        int index = 1;
        for (const auto& d : defs) {
            std::vector<std::pair<std::string, std::string>> more{{"assigntoflg", "7"}};
            if (d.size() > 2 && !d[2].empty()) more.push_back({"applicability", d[2]});
            if (d.size() > 3) more.push_back({"groupwithprior", d[3]});
            if (d.size() > 4) more.push_back({"parenttaskname", d[4]});
            const bool command = d[1] == "if" || d[1] == "else if" || d[1] == "Else If" || d[1] == "else" ||
                                 d[1] == "end" || d[1] == "break";
            f.Task(p, command ? "" : d[0], d[1], d.size() > 5 ? std::stoi(d[5]) : index++, more);
        }
    };
    // Branches: X is in a branch not taken, Y and Z are created, the break ends the pass before W.
    rows("C1", {{"CM", "make", "", "f"},
                {"", "if", "no"},
                {"CX", "approve"},
                {"", "else"},
                {"CY", "approve"},
                {"", "end"},
                {"CZ", "approve", "", "t"},
                {"", "break"},
                {"CW", "approve"}});
    // "else if" in mixed case takes its branch; an "if" whose condition raises counts as false.
    rows("C2", {{"EM", "make", "", "f"},
                {"", "if", "no"},
                {"EX", "approve"},
                {"", "Else If", "yes"},
                {"EY", "approve"},
                {"", "else"},
                {"EZ", "approve"},
                {"", "end"},
                {"", "if", "boom"},
                {"EB", "approve"},
                {"", "end"},
                {"EW", "approve"}});
    // A make inside a branch not taken is skipped: a "skipped" row and nothing else.
    rows("C3", {{"", "if", "no"}, {"KM", "make", "", "f"}, {"", "end"}, {"KA", "approve"}});
    // The make is a sub-task of a parent made in an earlier save: the parent is made again.
    rows("C4", {{"UM", "make", "", "f", "UP"}, {"UA", "approve", "", "f"}});
    // The make is a sub-task of itself: the branch ends with its trace line.
    rows("C5", {{"LM", "make", "", "f", "LM"}, {"LA", "approve", "", "f"}});
    // A make whose level is complete: the gate lets the next group start.
    rows("C6", {{"GM", "make", "", "f"}, {"GA", "approve", "", "f"}});
    // A sub-task whose sibling is still open ends the pass; one done before for the record is skipped with
    // the sub-tasks after it.
    rows("C7", {{"SM", "make", "", "f"}, {"S1", "approve", "", "f", "SP"}, {"S2", "approve", "", "t", "SP"}});
    rows("C8", {{"TM", "make", "", "f"},
                {"T1", "approve", "", "f", "TP"},
                {"T2", "approve", "", "t", "TP"},
                {"TX", "approve", "", "t"}});
    Put(db, "qoactivetasks",
        {{"taskid", "9003"},
         {"processname", "C7"},
         {"taskname", "S2"},
         {"indexno", "#3"},
         {"keyvalue", "INV/7"}});
    Put(db, "qoactivetaskstatus",
        {{"taskid", "9004"},
         {"processname", "C8"},
         {"taskname", "T1"},
         {"keyvalue", "INV/7"},
         {"taskstatus", "approved"}});
    Put(db, "qoactivetasks",
        {{"eventdatetime", "20240101000000000"},
         {"taskid", "9001"},
         {"processname", "C4"},
         {"taskname", "UP"},
         {"tasktype", "approve"},
         {"indexno", "#5"},
         {"transid", "sinv"},
         {"keyfield", "docno"},
         {"keyvalue", "INV/7"},
         {"groupwithpriorindex", "5"}});
    Put(db, "qoactivetaskstatus", {{"taskid", "9001"}, {"username", "zoe"}, {"taskstatus", "approved"}});
    Rig r(db, kind, s.password);
    r.values = {{"docno", "INV/7"}};
    r.expressions = {{"no", "f"}, {"yes", "t"}};
    r.peg->SDEvaluateExpr = [&r](const std::string& e) -> std::string {
        if (e == "boom") throw platform::Exception("no such variable");
        auto it = r.expressions.find(e);
        return it == r.expressions.end() ? std::string() : it->second;
    };
    r.peg->CheckQoProcessDef();
    EXPECT_EQ(Rows(db,
                   "select processname, taskname, coalesce(touser, '-') from qoactivetasks where keyvalue = "
                   "'INV/7' order by processname, indexno, taskname, coalesce(touser, '-')"),
              (std::vector<std::string>{"C1|CM|alice", "C1|CY|alice", "C1|CZ|alice", "C2|EM|alice",
                                        "C2|EY|alice", "C2|EW|alice", "C4|UM|alice", "C4|UP|-", "C4|UP|zoe",
                                        "C5|LM|alice", "C6|GM|alice", "C6|GA|alice", "C7|SM|alice", "C7|S2|-",
                                        "C8|TM|alice", "C8|TX|alice"}));
    EXPECT_EQ(Rows(db,
                   "select processname, taskname, taskstatus from qoactivetaskstatus where taskid not in "
                   "('9001', '9004') order "
                   "by processname"),
              (std::vector<std::string>{"C1|CM|made", "C2|EM|made", "C3|KM|skipped", "C4|UM|made",
                                        "C5|LM|made", "C6|GM|made", "C7|SM|made", "C8|TM|made"}));
    EXPECT_EQ(Rows(db, "select processname from qoactivetaskparams order by processname"),
              (std::vector<std::string>{"C1", "C2", "C4", "C5", "C6", "C7", "C8"}))
        << "no parameter row of a skipped make";
    EXPECT_TRUE(Traced(r.trace, "EVALProcessSet/ Error evaluating condition boom : no such variable"));
    EXPECT_TRUE(Traced(r.trace,
                       "EVALProcessSet/ Parent task LM leads back to a task of this evaluation; this branch "
                       "ends."));
    std::vector<std::string> order;
    for (const std::string& t : r.trace)
        if (platform::StartsStr("EVALProcessSet/ProcessName : ", t) && platform::EndsStr("M", t))
            order.push_back(t);
    EXPECT_TRUE(Traced(r.trace, "EVALProcessSet/ Skipping SubTask T2"));
    ASSERT_EQ(order.size(), 8u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "processes start in name order";
    // A definition row of the make's level without a task: the gate makes it, and its open task holds the
    // level back until it is closed; another record's open task does not.
    f.Task("C6", "GS", "check", 1, {{"assigntoflg", "7"}});
    EXPECT_FALSE(r.peg->CanInitiatePEG("C6", "GM", "1", "INV/7"));
    EXPECT_EQ(Rows(db, "select keyvalue, priorindex, priortaskname from qoactivetasks where taskname = 'GS'"),
              std::vector<std::string>{"INV/7|0|"});
    const auto gs = Rows(db, "select taskid from qoactivetasks where taskname = 'GS'");
    ASSERT_EQ(gs.size(), 1u);
    Put(db, "qoactivetaskstatus", {{"taskid", gs[0]}, {"taskstatus", "approved"}});
    EXPECT_TRUE(r.peg->CanInitiatePEG("C6", "GM", "1", "INV/7"));
    Put(db, "qoactivetasks",
        {{"taskid", "9002"},
         {"processname", "C6"},
         {"taskname", "GS"},
         {"indexno", "#1"},
         {"keyvalue", "INV/9"}});
    EXPECT_TRUE(r.peg->CanInitiatePEG("C6", "GM", "1", "INV/7")) << "another record's open task";
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks where taskname = 'GS'"),
              std::vector<std::string>{"2"});
}

// The process form: the store's test form with a process attached (and, when asked, amendments).
inline std::string ProcessForm(bool amendments) {
    std::string form = storetest::Form();
    form.replace(0, 6, amendments ? "<root peg=\"true\" amendment=\"true\">" : "<root peg=\"true\">");
    return form;
}

// The store's expression callback: the process-hold switch and the queue addresses.
struct StoreExpressions {
    std::map<std::string, std::string> values;
    std::string operator()(const std::string& e) const {
        auto it = values.find(e);
        return it == values.end() ? e : it->second;
    }
};

inline void LoadStateAndCancel(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = ProcessForm(false);
    storeservertest::MakeTables(db, kind, s.password, form);
    ProcessFixture f(db);
    ScenarioProcess(f);
    f.TimelineTable("ptl_p");
    pegtest::ActionsFactory actions;
    storeservertest::Client author(db, kind, s.password, form);
    author.gf().Clock = [] { return platform::EncodeDateTime(2024, 3, 5, 9, 0, 0, 250); };
    StoreExpressions expr{{{"amount > 0", "T"}}};
    author.sd->SDEvaluateExpr = [&expr](const std::string& e) { return expr(e); };
    author.FillNew(1);
    author.sd->SubmitValue("docno", 1, "INV/1", "", 0, 0, 0);
    author.Save();
    const double id = author.sd->PrimaryTableId;
    EXPECT_EQ(Rows(db, "select taskname from qoactivetasks order by indexno"),
              (std::vector<std::string>{"M", "A1", "A2"}));
    // A second save of the record starts nothing again.
    author.sd->SubmitValue("amount", 1, "13", "", 0, 0, 0);
    author.Save();
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks"), std::vector<std::string>{"3"});
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskstatus"), std::vector<std::string>{"1"});
    const auto a2 = Rows(db, "select taskid from qoactivetasks where taskname = 'A2'");
    ASSERT_EQ(a2.size(), 1u);

    // Loaded by a holder of A2, by the initiator, and by the holder with the right to edit.
    const auto load = [&](const std::string& user, bool edit, StoreExpressions e = {}) {
        storeservertest::Client c(db, kind, s.password, form);
        c.gf().username = user;
        c.gf().sQoPegStatus.clear();
        c.sd->SDEvaluateExpr = [e](const std::string& x) { return e(x); };
        c.sd->IsPegEdit = edit;
        c.sd->LoadTrans(id);
        return std::make_pair(c.gf().sQoPegStatus, c.gf().bQoPegReadOnlyTrans);
    };
    const std::string json =
        "{\"transid\":\"sinv\",\"taskid\":\"" + a2[0] +
        "\",\"taskname\":\"A2\",\"processname\":\"P\",\"keyfield\":\"docno\",\"keyvalue\":\"INV/"
        "1\",\"tasktype\":"
        "\"approve\",\"displaytitle\":\"\",\"approvalcomments\":\"\",\"rejectcomments\":\"\","
        "\"returncomments\":\"\","
        "\"approvereasons\":\"\",\"defapptext\":\"\",\"returnreasons\":\"\",\"defrettext\":\"\","
        "\"rejectreasons\":\"\","
        "\"defregtext\":\"\",\"returnable\":\"\",\"action_buttons\":\"\",\"taskbuttons\":\"\","
        "\"showbuttons\":\"\","
        "\"cmsg_appcheck\":\"\",\"cmsg_return\":\"\",\"cmsg_reject\":\"\",\"amenddata\":{}}";
    const std::string sentence = "M done by alice on 05/03/2024 09:00:00 is awaiting approval with ";
    auto [status, readOnly] = load("bob", false);
    EXPECT_EQ(status, "$#*#$false$##$" + sentence + "you,alice,carol.$##$true$##$" + json +
                          "$##$false$##$$##$$##$$##$false");
    EXPECT_TRUE(readOnly);
    std::tie(status, readOnly) = load("alice", false);
    EXPECT_EQ(status,
              "$#*#$false$##$M done by you on 05/03/2024 09:00:00 is awaiting approval with "
              "you,bob,carol.$##$true$##$" +
                  json + "$##$true$##$$##$$##$$##$false");
    std::tie(status, readOnly) = load("bob", true);
    EXPECT_FALSE(readOnly);
    std::tie(status, readOnly) = load("zed", false);
    EXPECT_EQ(status, "$#*#$false$##$" + sentence + "alice,bob,carol.$##$false$##$" + json +
                          "$##$false$##$$##$$##$$##$false");
    // On process hold the record reports nothing.
    std::tie(status, readOnly) = load("bob", false, StoreExpressions{{{"Qop_ProcessHold", "1"}}});
    EXPECT_EQ(status, "");
    EXPECT_FALSE(readOnly);

    // Cancelling is refused while tasks are open, and goes through once none is.
    storeservertest::Client canceller(db, kind, s.password, form);
    canceller.sd->LoadTrans(id);
    EXPECT_THROW(
        {
            try {
                canceller.sd->CancelTrans("gone");
            } catch (const platform::Exception& e) {
                EXPECT_STREQ(
                    e.what(),
                    "Cancelling this transaction is not allowed.This transaction is attached to PEG and has "
                    "active tasks. To cancel the transaction, the initiator must withdraw the process.");
                throw;
            }
        },
        platform::Exception);
    Close(db, "A1");
    Close(db, "A2", "rejected", "20240305110000000");
    // The latest action, a rejection, seen by another user: read-only, with its sentence.
    std::tie(status, readOnly) = load("zed", false);
    EXPECT_TRUE(platform::StartsStr(
        "$#*#$false$##$A2 done by alice on 05/03/2024 09:00:00 is rejected by $##$false$##${", status))
        << status;
    EXPECT_TRUE(readOnly);
    std::tie(status, readOnly) = load("alice", false);
    EXPECT_FALSE(readOnly) << "the initiator of a rejected process may edit";
    canceller.session.dbm->StartTransaction("app1");
    EXPECT_NO_THROW(canceller.sd->CancelTrans("gone"));
    canceller.session.dbm->Commit("app1");
}

// The latest action of a record when two actions share their millisecond (the rows of one call share one
// stamp): the record's state follows the action written later, whatever order the rows come back in.
inline void LatestActionWithinOneMillisecond(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string kAct = "20240305100000000";  // the stamp of both actions
    struct Case {
        const char* name;
        const char *firstId, *firstMade, *laterId,
            *laterMade;  // the tasks' ids and the stamps they were made
        const char *firstStatus, *laterStatus;
        const char* sentence;  // the status sentence's end, of the later action
        bool finalApproval;
    } cases[] = {
        // task ids are unique across the cases, as they are in a database
        // The later task was made on the earlier one's action, on a session of a higher connection slot.
        {"made after the earlier action", "29001", "20240305090000000", "11005", "20240305100000000",
         "approved", "rejected", " is rejected by carol", false},
        {"made in one call: the higher id", "11001", "20240305100000000", "11002", "20240305100000000",
         "approved", "rejected", " is rejected by carol", false},
        {"ids of two lengths compared as numbers", "1299", "20240305100000000", "12100", "20240305100000000",
         "approved", "rejected", " is rejected by carol", false},
        {"an approval after a return", "13001", "20240305100000000", "13002", "20240305100000000", "returned",
         "approved", " is approved by carol", true},
    };
    dbmtest::TestDb db(s, kind);
    ProcessFixture f(db);
    ScenarioProcess(f);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "INV/" + std::to_string(++n);
        const auto task = [&](const std::string& id, const std::string& name, const std::string& made,
                              int index) {
            Put(db, "qoactivetasks",
                {{"eventdatetime", made},
                 {"taskid", id},
                 {"processname", "P"},
                 {"taskname", name},
                 {"tasktype", "approve"},
                 {"indexno", "#" + std::to_string(index)},
                 {"transid", "sinv"},
                 {"keyfield", "docno"},
                 {"keyvalue", key},
                 {"priortaskname", "M"},
                 {"priorusername", "alice"},
                 {"initiator", "alice"}});
        };
        const auto action = [&](const std::string& id, const std::string& name, const std::string& status,
                                const std::string& user) {
            Put(db, "qoactivetaskstatus",
                {{"taskid", id},
                 {"taskname", name},
                 {"processname", "P"},
                 {"keyvalue", key},
                 {"transid", "sinv"},
                 {"keyfield", "docno"},
                 {"tasktype", "approve"},
                 {"taskstatus", status},
                 {"statustext", name + " " + status},
                 {"username", user},
                 {"eventdatetime", kAct}});
        };
        task(c.firstId, "A1", c.firstMade, 2);
        task(c.laterId, "B", c.laterMade, 4);
        // The later action's row is written first here, the earlier one's after it.
        action(c.laterId, "B", c.laterStatus, "carol");
        action(c.firstId, "A1", c.firstStatus, "bob");
        Rig r(db, kind, s.password);
        TGeneralFunctions& g = *r.session.dbm->gf;
        g.username = "zed";
        g.sQoPegStatus.clear();
        r.values = {{"docno", key}};
        const bool readOnly = r.peg->IsPegTaskInitiated();
        const std::vector<std::string> fields = platform::SplitString(g.sQoPegStatus, "$##$");
        ASSERT_EQ(fields.size(), 9u) << g.sQoPegStatus;
        EXPECT_TRUE(platform::StartsStr("B done by alice on 05/03/2024 10:00:00", fields[1])) << fields[1];
        EXPECT_TRUE(platform::EndsStr(c.sentence, fields[1])) << fields[1];
        EXPECT_EQ(fields[7], std::string("B ") + c.laterStatus);
        EXPECT_EQ(fields[8], c.finalApproval ? "true" : "false");
        EXPECT_EQ(r.peg->pegLastApproved, c.finalApproval);
        EXPECT_EQ(r.peg->bPEGRejectedOrReturned, !c.finalApproval);
        EXPECT_TRUE(readOnly) << "approved, or rejected and loaded by another than the initiator";
    }
}

inline void AmendmentStartsItsProcess(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = ProcessForm(true);
    storeservertest::MakeTables(db, kind, s.password, form);
    ProcessFixture f(db);
    f.Master("AP", "");
    db.admin().ExecuteDirect(
        "update qopdef_peg_processmaster set amendment = 't', amendconfirm = 't', "
        "amendconfirmmsg = 'Confirm the change of :docno' where caption = 'AP'");
    f.Task("AP", "AM", "make", 1, {{"groupwithprior", "f"}, {"assigntoflg", "7"}});
    f.Task("AP", "AA", "approve", 2, {{"groupwithprior", "f"}, {"assigntoflg", "5"}, {"assignto", "carol"}});
    pegtest::ActionsFactory actions;
    storeservertest::Client author(db, kind, s.password, form);
    author.FillNew(2);
    author.sd->SubmitValue("docno", 1, "INV/5", "", 0, 0, 0);
    author.Save();
    const double id = author.sd->PrimaryTableId;
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks"), std::vector<std::string>{"0"})
        << "an amendment process does not start at save";
    const auto amountBefore = Rows(db, "select amount from sinv");
    author.sd->SubmitValue("amount", 1, "99", "", 0, 0, 0);
    author.sd->SubmitValue("item", 1, "say \"$##$\"", "", 0, 0, 0);
    author.session.dbm->StartTransaction("app1");
    author.sd->StoreTrans();
    author.session.dbm->Commit("app1");
    EXPECT_TRUE(author.sd->QoDataAmended);
    EXPECT_EQ(Rows(db, "select count(*) from qoamend"), std::vector<std::string>{"1"});
    EXPECT_EQ(Rows(db, "select amount from sinv"), amountBefore) << "the form table is untouched";
    EXPECT_EQ(Rows(db, "select taskname, touser from qoactivetasks order by indexno"),
              (std::vector<std::string>{"AM|alice", "AA|carol"}));
    EXPECT_EQ(Rows(db, "select taskname, taskstatus from qoactivetaskstatus"),
              std::vector<std::string>{"AM|made"});

    storeservertest::Client approver(db, kind, s.password, form);
    approver.gf().username = "carol";
    approver.sd->LoadTrans(id);
    const std::string status = approver.gf().sQoPegStatus;
    EXPECT_TRUE(approver.gf().bQoPegReadOnlyTrans);
    const std::vector<std::string> fields = platform::SplitString(status, "$##$");
    ASSERT_EQ(fields.size(), 8u) << status;
    EXPECT_EQ(fields[0], "true");
    EXPECT_TRUE(platform::StartsStr("Amendments done by alice on ", fields[1])) << fields[1];
    EXPECT_TRUE(platform::EndsStr(" are awaiting approval with you.", fields[1])) << fields[1];
    EXPECT_EQ(fields[2], "true");
    EXPECT_EQ(fields[4], "false");
    EXPECT_EQ(fields[5], "Confirm the change of INV/5");
    EXPECT_TRUE(platform::StartsStr("Amendments done by alice on ", fields[6]));
    EXPECT_EQ(fields[7], "");
    const platform::TJSONValue task = platform::ParseJSON(fields[3]);
    EXPECT_EQ(task["taskname"], "AA");
    const platform::TJSONValue& data = task["amenddata"];
    EXPECT_EQ(data["amount_1"]["oldvalue"], "12.5");
    EXPECT_EQ(data["amount_1"]["newvalue"], "99");
    EXPECT_EQ(data["amount_1"]["row"], "1");
    EXPECT_EQ(data["item_1"]["newvalue"], "say \"$##$\"");
    EXPECT_EQ(data["item_1"]["oldvalue"], "item1");
    EXPECT_EQ(data["qodeleterows"]["deletedrno"], "");
    EXPECT_EQ(data.count("docno_1"), 0u) << "unchanged values are left out";

    // Without the confirmation switch the process asks nothing.
    db.admin().ExecuteDirect("update qopdef_peg_processmaster set amendconfirm = 'f'");
    EXPECT_EQ(approver.sd->QoPEG->GetAmendmentConfirmation("AP"), "");
    db.admin().ExecuteDirect("update qopdef_peg_processmaster set amendconfirm = 't'");
    EXPECT_EQ(approver.sd->QoPEG->GetAmendmentConfirmation("ap"), "Confirm the change of :docno");
    // The approval seen by its actor (not the initiator): read-only; by the initiator: not.
    const auto aa = Rows(db, "select taskid from qoactivetasks where taskname = 'AA'");
    ASSERT_EQ(aa.size(), 1u);
    Put(db, "qoactivetaskstatus",
        {{"taskid", aa[0]},
         {"username", "carol"},
         {"taskstatus", "Approved"},
         {"statustext", "fine"},
         {"eventdatetime", "20990101000000000"}});
    approver.gf().sQoPegStatus.clear();
    approver.sd->LoadTrans(id);
    EXPECT_TRUE(approver.gf().bQoPegReadOnlyTrans);
    const std::vector<std::string> acted = platform::SplitString(approver.gf().sQoPegStatus, "$##$");
    ASSERT_EQ(acted.size(), 8u);
    EXPECT_TRUE(platform::EndsStr(" is approved by you", acted[1])) << acted[1];
    EXPECT_EQ(acted[7], "fine");
    author.gf().sQoPegStatus.clear();
    author.sd->LoadTrans(id);
    EXPECT_FALSE(author.gf().bQoPegReadOnlyTrans);
}

inline void ManySavesThroughOneStore(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    publishtest::PushPeer peer;
    const std::string form = ProcessForm(false);
    storeservertest::MakeTables(db, kind, s.password, form);
    ProcessFixture f(db);
    // The make row names no grouping: its task takes the group index the engine holds.
    ScenarioProcess(f, "");
    pegtest::ActionsFactory actions;
    storeservertest::Client c(db, kind, s.password, form);
    StoreExpressions expr{{{"amount > 0", "T"},
                           {"QoRMQAPIURL", peer.push->Url()},
                           {"QoScriptsAPIURL", "http://127.0.0.1:9/scriptsapi"}}};
    c.sd->SDEvaluateExpr = [&expr](const std::string& e) { return expr(e); };
    constexpr int kRecords = 20;
    for (int i = 1; i <= kRecords; ++i) {
        c.FillNew(1);
        c.sd->InitRecordIds();  // a new record, as an import makes one
        c.sd->SubmitValue("docno", 1, "R" + std::to_string(i), "", 0, 0, 0);
        c.Save();
        ASSERT_TRUE(c.sd->QoPEG);
        c.sd->QoPEG->PushMessagesToRMQ();
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= kRecords; ++i)
        for (const char* t : {"M|1", "A1|2", "A2|2"}) expected.push_back("R" + std::to_string(i) + "|" + t);
    std::sort(expected.begin(), expected.end());
    auto made = Rows(db, "select keyvalue, taskname, groupwithpriorindex from qoactivetasks");
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, expected);
    const auto sent = peer.push->Requests();
    ASSERT_EQ(sent.size(), static_cast<size_t>(kRecords));
    std::vector<std::string> ids;
    for (const auto& r : sent) ids.push_back(publishtest::Decode(r).data["payload"]["scriptsapi"]["taskid"]);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "each message once";
    EXPECT_EQ(Rows(db, "select count(distinct taskid) from qoactivetasks where taskname = 'A2'"),
              std::vector<std::string>{std::to_string(kRecords)});
}

}  // namespace pegflowtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_PEGFLOW_SERVER_CASES(Suite, server, kind)                                               \
    QO_SERVER_CASES(Suite, server, kind, pegflowtest, ProcessStartAndGroups, StartWritesWholeRows, \
                    CommandRowsAndSubTasks, LoadStateAndCancel, LatestActionWithinOneMillisecond,  \
                    AmendmentStartsItsProcess, ManySavesThroughOneStore)
