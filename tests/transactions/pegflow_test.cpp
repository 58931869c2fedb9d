// The process engine's flow routines without a server: the amendment data of a snapshot's field list, the
// layout of the process status record, and the Oracle and MS SQL forms of the group, sub-task, pending-users
// and amendment-task statements.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Strings.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uQoAmend.h"
#include "transactions/uQoPEG.h"

namespace {

// One field-list row of 16 fields: name, row, actual row, old and new value, changed flag, mode and the
// deleted-row texts; the other fields carry placeholders.
std::string Entry(const std::string& name, const std::string& row, const std::string& oldValue,
                  const std::string& newValue, const std::string& changed, const std::string& mode,
                  const std::string& delRows = "", const std::string& delDcs = "") {
    // The order is the format: the reader finds each part by its position. The row goes in twice,
    // as row and actual row, and both values are escaped so that a ~ or $ in them cannot split the
    // entry.
    const std::vector<std::string> f{name,
                                     row,
                                     row,
                                     "10",
                                     AmendEscape(oldValue),
                                     AmendEscape(newValue),
                                     "t",
                                     changed,
                                     "Cap " + name,
                                     "dc2",
                                     "Lines",
                                     mode,
                                     delRows,
                                     delDcs,
                                     "0",
                                     "0"};
    std::string out;
    // A ~ stands before each part but the first, and $$ closes the entry, so entries can simply be
    // appended to each other to form a list.
    for (size_t i = 0; i < f.size(); ++i) out += (i ? "~" : "") + f[i];
    return out + "$$";
}

TEST(PegFlow, AmendmentDataOfAFieldList) {
    struct Case {
        const char* what;
        std::string list;
        std::string json;
        // The number of entries left out because they are malformed; unchanged entries do not
        // count.
        int skipped;
    };
    // The qodeleterows member closes the object in each case, with empty texts when no row was
    // deleted and even when the list itself is empty.
    const std::string none = "\"qodeleterows\":{\"deletedrno\":\"\",\"deleteddcno\":\"\"}";
    // The key is passed apart from the row because the two differ for deleted rows: the second one
    // has the key qty_-2 but still the row -1.
    const auto member = [](const std::string& key, const std::string& row, const std::string& o,
                           const std::string& n, const std::string& field, const std::string& mode) {
        return "\"" + key + "\":{\"row\":\"" + row + "\",\"oldvalue\":\"" + o + "\",\"newvalue\":\"" + n +
               "\",\"fieldcaption\":\"Cap " + field +
               "\",\"dcname\":\"dc2\",\"dccaption\":\"Lines\",\"datamode\":\"" + mode + "\"}";
    };
    // An entry flagged f gives no member, while t and T both do. Three deleted rows of qty, all
    // with row -1, get the keys qty_-1, qty_-2 and qty_-3, as equal keys would hide each other.
    // Their row lists grow from "2" to "2,3" to "2,3,4", and the result holds the last one, not a
    // sum. The short entry has 9 parts instead of 16, so it is counted as skipped and the entry
    // after it is still read.
    const std::vector<Case> cases{
        {"empty list", "", "{" + none + "}", 0},
        {"changed and unchanged",
         Entry("qty", "1", "1", "2", "t", "e") + Entry("item", "1", "a", "a", "f", "e"),
         "{" + member("qty_1", "1", "1", "2", "qty", "e") + "," + none + "}", 0},
        {"two deleted rows of one field count on from -1",
         Entry("qty", "-1", "5", "", "t", "d", "2", "2") + Entry("qty", "-1", "6", "", "t", "d", "2,3", "2") +
             Entry("qty", "-1", "7", "", "t", "d", "2,3,4", "2"),
         "{" + member("qty_-1", "-1", "5", "", "qty", "d") + "," +
             member("qty_-2", "-1", "6", "", "qty", "d") + "," + member("qty_-3", "-1", "7", "", "qty", "d") +
             ",\"qodeleterows\":{\"deletedrno\":\"2,3,4\",\"deleteddcno\":\"2\"}}",
         0},
        {"an unchanged row still carries the deleted-row texts",
         Entry("qty", "1", "1", "2", "t", "e") + Entry("item", "1", "a", "a", "f", "e", "7", "2"),
         "{" + member("qty_1", "1", "1", "2", "qty", "e") +
             ",\"qodeleterows\":{\"deletedrno\":\"7\",\"deleteddcno\":\"2\"}}",
         0},
        {"a short row is skipped", "qty~1~1~10~1~2~t~t~Cap$$" + Entry("qty", "2", "3", "4", "t", "n"),
         "{" + member("qty_2", "2", "3", "4", "qty", "n") + "," + none + "}", 1},
        {"values read back whole, separators escaped",
         Entry("note", "1", "a~b", "say \"$##$\"\r\nx", "T", "e"),
         "{" + member("note_1", "1", "a~b", "say \\\"\\u0024##\\u0024\\\"\\r\\nx", "note", "e") + "," + none +
             "}",
         0},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes a counter that is never written fail, even where 0 is expected.
        int skipped = -1;
        EXPECT_EQ(AmendFieldListToJson(c.list, &skipped), c.json) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
    // The escaped text is the same JSON value.
    const auto v = platform::ParseJSON(AmendFieldListToJson(Entry("n", "1", "", "$##$", "t", "e")));
    EXPECT_EQ(v["n_1"]["newvalue"], "$##$");
}

// An engine on a scripted connection whose task dataset is one acted task row.
struct StatusEngine {
    // The session comes first among the members because the store is built from it, and the engine
    // points into the store. The two formats decide how the stamp reads in the status sentence,
    // such as 05/03/2024 09:00:00.
    StatusEngine() : store(session), peg(&store.def) {
        session.gf().ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
        session.gf().ShortDateFormat.LongTimeFormat = "hh:nn:ss";
    }
    // The status record of an acted row with the given status and stamp.
    std::string Status(const std::string& status, const std::string& stamp, const std::string& title = "T") {
        // Columns and row are matched by position, so a column added to one needs its value at the
        // same place in the other.
        std::vector<std::string> columns{"Processname", "EventDateTime", "priorusername",
                                         "taskstatus",  "statustext",    "actuser"};
        std::vector<std::string> row{"P", stamp, "alice", status, "looks fine", "bob"};
        // Each of these columns holds its own name as its value, so a value taken from the wrong
        // column shows at once. Only the title can be set by the caller.
        for (const char* m :
             {"transid", "taskid", "taskname", "processname", "keyfield", "keyvalue", "tasktype",
              "displaytitle", "approvalcomments", "rejectcomments", "returncomments", "approvereasons",
              "defapptext", "returnreasons", "defrettext", "rejectreasons", "defregtext"}) {
            columns.push_back(m);
            row.push_back(std::string(m) == "displaytitle" ? title : m);
        }
        session.fake->onQuery = [&](const std::string& sql, const db::Params&) {
            // The query for returnable finds no rows; any other statement, including the one that
            // opens the dataset below, gets the one acted row.
            return platform::StartsStr("select returnable", sql) ? storetest::Rows({"returnable"}, {})
                                                                 : storetest::Rows(columns, {row});
        };
        auto tasks = std::unique_ptr<TXDS>(session.dbm->GetXDS(nullptr));
        tasks->setbuffered(true);
        tasks->SetSqlText("select tasks");
        tasks->open();
        // The dataset stays owned here and is only lent to the engine for the call. The first
        // argument is the task name that opens the sentence, as in "A2 done by alice".
        return peg.GetProcessStatusNew("A2", "sinv", "INV/1", true, tasks.get());
    }
    storetest::Session session;
    storetest::Store store;
    TQoPEG peg;
};

TEST(PegFlow, ProcessStatusRecordOfTheLatestAction) {
    struct Case {
        const char* status;
        const char* stamp;
        const char* sentence;
        // There are three flags for four outcomes: a returned task sets the same flag as a
        // rejected one.
        bool approved, rejected, withdrawn;
    };
    // "Approved" and "approved" give the same result, so the status is read without regard to
    // case, and the sentence has it in lower case. The stamp 20240305090000250 reads 05/03/2024
    // 09:00:00, its milliseconds dropped. In the last case month 13 makes no date, so the sentence
    // shows the parts year first, and the rest of the record is still filled.
    const std::vector<Case> cases{
        {"Approved", "20240305090000250", "A2 done by alice on 05/03/2024 09:00:00 is approved by bob", true,
         false, false},
        {"rejected", "20240305090000250", "A2 done by alice on 05/03/2024 09:00:00 is rejected by bob", false,
         true, false},
        {"returned", "20240305090000250", "A2 done by alice on 05/03/2024 09:00:00 is returned by bob", false,
         true, false},
        {"withdrawn", "20240305090000250", "A2 done by alice on 05/03/2024 09:00:00 is withdrawn by bob",
         false, false, true},
        {"approved", "20241305090000250", "A2 done by alice on 2024/13/05 09:00:00 is approved by bob", true,
         false, false},
    };
    for (const Case& c : cases) {
        // The flags checked below live in the engine, so a new one for each case keeps an earlier
        // outcome from showing up in a later one.
        StatusEngine e;
        const std::vector<std::string> f = platform::SplitString(e.Status(c.status, c.stamp), "$##$");
        // This must stop the test instead of just reporting, because the lines below index all
        // eight parts.
        ASSERT_EQ(f.size(), 8u) << c.status;
        EXPECT_EQ(f[0], c.sentence);
        EXPECT_EQ(f[1], "false") << "no actions on an acted task";
        // The third part is a JSON object of the task's values, so it is parsed rather than
        // compared as text.
        EXPECT_EQ(platform::ParseJSON(f[2])["taskname"], "taskname");
        EXPECT_EQ(f[3], "false");
        EXPECT_EQ(f[4], "");
        EXPECT_EQ(f[5], "");
        EXPECT_EQ(f[6], "looks fine");
        // The last part repeats the approval as text, so rejected, returned and withdrawn tasks
        // all give "false" here.
        EXPECT_EQ(f[7], c.approved ? "true" : "false");
        EXPECT_EQ(e.peg.pegLastApproved, c.approved) << c.status;
        EXPECT_EQ(e.peg.bPEGRejectedOrReturned, c.rejected) << c.status;
        EXPECT_EQ(e.peg.bPEGWithdrawn, c.withdrawn) << c.status;
    }
    // A value holding the field separator stays inside its field.
    StatusEngine e;
    const std::vector<std::string> f =
        platform::SplitString(e.Status("approved", "20240305090000250", "a$##$b"), "$##$");
    // Had the title been written as it stands, its $##$ would have split the record into nine
    // parts.
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(platform::ParseJSON(f[2])["displaytitle"], "a$##$b");
    // A stamp whose parts are no numbers leaves an empty record.
    StatusEngine bad;
    // The letters "ab" stand where the month belongs. Unlike month 13, which is a number and still
    // gives a sentence, this yields an empty text and no exception.
    EXPECT_EQ(bad.Status("approved", "2024ab05090000250"), "");
}

TEST(PegFlow, StatementsOfOracleAndMsSql) {
    using namespace qopegsql;
    // Oracle numbers rows before it sorts them, so the sort has to sit in an inner select with
    // ROWNUM applied outside; otherwise an arbitrary row would be returned instead of the latest.
    // The forms below can limit the sorted rows directly, with top 1 or LIMIT 1.
    EXPECT_EQ(
        GroupIndexSQL("oracle", "lower"),
        "select * from (select groupwithpriorindex from QoActiveTasks where lower(ProcessName) = :p and "
        "lower(TaskName) = :n and lower(Transid) = :t and lower(KeyValue) = :v order by eventdatetime desc) "
        "where ROWNUM = 1");
    EXPECT_EQ(
        GroupIndexSQL("ms sql", "lower"),
        "select top 1 groupwithpriorindex from QoActiveTasks where lower(ProcessName) = :p and "
        "lower(TaskName) = :n and lower(Transid) = :t and lower(KeyValue) = :v order by eventdatetime desc");
    EXPECT_EQ(GroupIndexSQL("postgre", "lower"),
              "select groupwithpriorindex from QoActiveTasks where lower(ProcessName) = :p and "
              "lower(TaskName) = :n "
              "and lower(Transid) = :t and lower(KeyValue) = :v order by eventdatetime desc LIMIT 1");
    // Several tasks of a group can carry the same event time; the second sort key then picks the
    // highest indexno among them.
    EXPECT_EQ(GroupMaxIndexSQL("oracle", "lower"),
              "select * from (select indexno from QoActiveTasks where lower(ProcessName) = :p and "
              "lower(KeyValue) = "
              ":v and groupwithpriorindex = :g order by eventdatetime desc, indexno desc) where ROWNUM = 1");
    EXPECT_EQ(
        GroupMaxIndexSQL("ms sql", "lower"),
        "select top 1 indexno from QoActiveTasks where lower(ProcessName) = :p and lower(KeyValue) = :v and "
        "groupwithpriorindex = :g order by eventdatetime desc, indexno desc");
    // The count sets how many name parameters are written: 3 gives :n1, :n2 and :n3, and as many
    // names have to be bound.
    EXPECT_EQ(
        OpenNamedTasksSQL("lower", 3),
        "select a.TaskId from QoActiveTasks a where lower(a.ProcessName) = :p and lower(a.KeyValue) = :v and "
        "lower(a.TaskName) in (:n1,:n2,:n3) and not exists (select 1 from QoActiveTaskStatus b where "
        "b.taskid "
        "= a.taskid)");
    EXPECT_EQ(SubTaskNamesSQL("lower"),
              "select Taskname from qoprocessdefv2 where lower(ProcessName) = :p and lower(ParentTaskname) = "
              ":n and "
              "lower(active) = 't' order by IndexNo, SubIndexNo asc");
    // The condition appears twice in each statement below, for the user list and for the latest
    // task, so both look at the same set of open tasks.
    const std::string open =
        " not exists (select 1 from QoActiveTaskStatus s where s.Taskid = a.Taskid and s.keyvalue = "
        "a.keyvalue and "
        "s.processname = a.processname)";
    // The left side joins the users of all open tasks into one text, such as "ann,bob", and the
    // right side is the latest open task. An aggregate gives a row even over no tasks, but the
    // right side is then empty, so the cross join returns nothing. The second side repeats the
    // values under the names :v2 and :p2, so four parameters are bound.
    EXPECT_EQ(PendingUsersSQL("oracle"),
              "select u.ToUsers, t.* from (select LISTAGG(a.ToUser, ',') WITHIN GROUP (ORDER BY a.ToUser) as "
              "ToUsers "
              "from QoActiveTasks a where a.keyvalue = :v and a.processname = :p and" +
                  open +
                  ") u cross join (select * from (select a.* from QoActiveTasks a where a.keyvalue = :v2 and "
                  "a.processname = :p2 and" +
                  open + " order by a.eventdatetime desc, a.indexno desc) where ROWNUM = 1) t");
    EXPECT_EQ(
        PendingUsersSQL("ms sql"),
        "select u.ToUsers, t.* from (select STRING_AGG(a.ToUser, ',') WITHIN GROUP (ORDER BY a.ToUser) as "
        "ToUsers from QoActiveTasks a where a.keyvalue = :v and a.processname = :p and" +
            open +
            ") u cross join (select top 1 a.* from QoActiveTasks a where a.keyvalue = :v2 and a.processname "
            "= "
            ":p2 and" +
            open + " order by a.eventdatetime desc, a.indexno desc) t");
    EXPECT_EQ(PendingUsersSQL("mysql"),
              "select u.ToUsers, t.* from (select GROUP_CONCAT(a.ToUser ORDER BY a.ToUser SEPARATOR ',') as "
              "ToUsers "
              "from QoActiveTasks a where a.keyvalue = :v and a.processname = :p and" +
                  open +
                  ") u cross join (select a.* from QoActiveTasks a where a.keyvalue = :v2 and a.processname "
                  "= :p2 and" +
                  open + " order by a.eventdatetime desc, a.indexno desc LIMIT 1) t");
    // Three conditions choose the tasks: not of type make, still without a status row, and
    // belonging to a process whose master row, found by its caption, has the amendment flag t.
    const std::string amend =
        "select a.* from QoActiveTasks a join qopdef_peg_processmaster p on lower(a.processname) = "
        "lower(p.caption) "
        "where lower(a.transid) = :t and lower(a.KeyField) = :f and lower(a.KeyValue) = :v and "
        "lower(a.tasktype) <> "
        "'make' and not exists (select 1 from QoActiveTaskStatus b where b.taskid = a.taskid) and "
        "lower(p.amendment) "
        "= 't'";
    // DESC applies to IndexNo only: the oldest event comes first, and within one event time the
    // highest index.
    EXPECT_EQ(OpenAmendTasksSQL("oracle", "lower"),
              " WITH FilteredTasks AS ( " + amend +
                  " )  SELECT *  FROM FilteredTasks  ORDER BY eventdatetime, IndexNo DESC");
    EXPECT_EQ(OpenAmendTasksSQL("ms sql", "lower"), amend + " ORDER BY eventdatetime, IndexNo DESC");
    // The latest action first; within a millisecond the task made later, then the higher id as a number.
    for (const char* k : {"postgre", "mysql", "oracle"})
        EXPECT_EQ(
            ActedLatestFirstOrder(k),
            " order by s.eventdatetime desc, a.eventdatetime desc, length(a.taskid) desc, a.taskid desc")
            << k;
    // Task ids are compared as text, where "9" would sort above "10". Sorting by length first puts
    // the longer id ahead, which gives the order of the numbers as long as they have no leading
    // zeros. MS SQL names the function len, the others length.
    EXPECT_EQ(ActedLatestFirstOrder("ms sql"),
              " order by s.eventdatetime desc, a.eventdatetime desc, len(a.taskid) desc, a.taskid desc");
}

}  // namespace
