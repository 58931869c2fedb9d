// The process state of a loaded record: whether its process holds it for the session user, the process
// status record for the client (status sentence, actions, task JSON, withdraw and final-approval flags),
// the users its open tasks are pending with, and the two narrower questions of a save and a cancel.
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;
using pegimpl::Col;

namespace {

// The open-task condition of the task rows `a`.
const char* const kOpen = " not exists (select 1 from QoActiveTaskStatus b where b.taskid = a.taskid)";

// The task JSON's members read from the task row, in order.
const char* const kTaskMembers[] = {
    "transid",    "taskid",        "taskname",         "processname",    "keyfield",       "keyvalue",
    "tasktype",   "displaytitle",  "approvalcomments", "rejectcomments", "returncomments", "approvereasons",
    "defapptext", "returnreasons", "defrettext",       "rejectreasons",  "defregtext"};

}  // namespace

// The inner join on the status rows keeps only tasks that were acted on, and a task with two
// status rows comes back twice. Callers append conditions on a, p and s, then
// ActedLatestFirstOrder.
std::string pegimpl::ActedTasksSelect(const std::string& lower) {
    return "select a.*, s.taskstatus, s.statustext, s.username as actuser, s.eventdatetime as "
           "acteventdatetime "
           "from QoActiveTasks a join qopdef_peg_processmaster p on " +
           lower + "(a.processname) = " + lower +
           "(p.caption) join QoActiveTaskStatus s on a.taskid = s.taskid where ";
}

// On equal stamps the task id decides. Ids are compared as text, so length goes first: "1000" then
// counts as later than "999", which plain text order would reverse.
std::string qopegsql::ActedLatestFirstOrder(const std::string& kind) {
    const std::string length = kind == "ms sql" || kind == "access" ? "len" : "length";
    return " order by s.eventdatetime desc, a.eventdatetime desc, " + length +
           "(a.taskid) desc, a.taskid desc";
}

// `keyField` is both input and output: a given name is kept and an empty one is filled from
// GetKeyField. False means that no key field is known; an empty key value still answers true.
bool TQoPEG::RecordKey(std::string& keyField, std::string& keyValue) {
    if (keyField.empty()) keyField = GetKeyField();
    if (keyField.empty()) {
        Trace("Invalid KeyField.");
        return false;
    }
    keyValue = FieldValue(keyField);
    return true;
}

std::string SeparatorSafeJSON(const std::string& jsonText) {
    std::string out = StringReplace(jsonText, "$#*#$", "\\u0024#*#\\u0024", rfReplaceAll);
    return StringReplace(out, "$##$", "\\u0024##\\u0024", rfReplaceAll);
}

// One row joins two results: the users of all the record's open tasks as a comma list, and every
// column of its latest open task. With no open task the second part has no row, so the cross join
// gives none, although the aggregate alone would give one. The kinds differ only in the aggregate
// and the row limit, and each binds key value and process twice, in the order :v, :p, :v2, :p2.
std::string qopegsql::PendingUsersSQL(const std::string& kind) {
    const std::string open =
        " not exists (select 1 from QoActiveTaskStatus s where s.Taskid = a.Taskid and s.keyvalue = "
        "a.keyvalue and "
        "s.processname = a.processname)";
    const std::string users = " from QoActiveTasks a where a.keyvalue = :v and a.processname = :p and" + open;
    const std::string task = " from QoActiveTasks a where a.keyvalue = :v2 and a.processname = :p2 and" +
                             open + " order by a.eventdatetime desc, a.indexno desc";
    if (kind == "oracle")
        return "select u.ToUsers, t.* from (select LISTAGG(a.ToUser, ',') WITHIN GROUP (ORDER BY a.ToUser) "
               "as "
               "ToUsers" +
               users + ") u cross join (select * from (select a.*" + task + ") where ROWNUM = 1) t";
    if (kind == "ms sql")
        return "select u.ToUsers, t.* from (select STRING_AGG(a.ToUser, ',') WITHIN GROUP (ORDER BY "
               "a.ToUser) as "
               "ToUsers" +
               users + ") u cross join (select top 1 a.*" + task + ") t";
    if (kind == "mysql")
        return "select u.ToUsers, t.* from (select GROUP_CONCAT(a.ToUser ORDER BY a.ToUser SEPARATOR ',') as "
               "ToUsers" +
               users + ") u cross join (select a.*" + task + " LIMIT 1) t";
    return "select u.ToUsers, t.* from (select STRING_AGG(a.ToUser, ',' ORDER BY a.ToUser) as ToUsers" +
           users + ") u cross join (select a.*" + task + " LIMIT 1) t";
}

// Answers whether the record is read-only for the session user. It prefers the latest open task
// above level 1 and falls back to the latest acted one, appends the status record for the client,
// then settles the flag in steps where later ones override earlier ones.
bool TQoPEG::IsPegTaskInitiated() {
    // The latest-action state is the record's: a record loaded before through this engine leaves none.
    pegLastApproved = bPEGRejectedOrReturned = bPEGWithdrawn = false;
    sCurrentPEGInitiator.clear();
    TGeneralFunctions& g = G();
    try {
        std::string keyField, keyValue;
        if (!RecordKey(keyField, keyValue)) return false;
        const std::string process = GetProcessName(TransType, keyField, keyValue);
        const std::string L = Lower();
        // Amendment processes are kept out of both queries because FetchAmendForLoadData reports
        // them. A null or empty flag counts as an ordinary process.
        const std::string ordinary =
            " and (" + L + "(p.amendment) <> 't' or p.amendment is null or p.amendment = '')";
        const std::string join = " from QoActiveTasks a join qopdef_peg_processmaster p on " + L +
                                 "(a.processname) = " + L + "(p.caption) where " + L +
                                 "(a.processname) = :p and " + L + "(a.KeyValue) = :v";
        auto tasks = NewXDS();
        tasks->setbuffered(true);
        Bind(*tasks,
             "select a.*" + join + " and a.IndexNo <> 1 and" + kOpen + ordinary +
                 " order by a.eventdatetime DESC",
             {{LowerCase(process)}, {LowerCase(keyValue)}});
        tasks->open();
        bool acted = false;
        std::string taskName;
        if (tasks->isempty()) {
            acted = true;
            // The status sentence of an acted task reads "<task> done by ...". If the session user
            // acted on the make task, its name is used; otherwise the name comes from the latest
            // acted task.
            auto make = NewXDS();
            const bool made = pegimpl::FirstValue(
                *make,
                "select a.taskid, a.taskname from qoactivetaskstatus a where " + L +
                    "(a.processname) = :p and " + L + "(a.KeyValue) = :v and " + L + "(a.transid) = :t and " +
                    L + "(a.tasktype) = 'make' and a.username = :u",
                {{LowerCase(process)}, {LowerCase(keyValue)}, {LowerCase(TransType)}, {g.username}},
                "taskname", taskName);
            Bind(*tasks,
                 pegimpl::ActedTasksSelect(L) + L + "(a.processname) = :p and " + L +
                     "(a.KeyValue) = :v and " + L + "(a.tasktype) <> 'make'" + ordinary +
                     qopegsql::ActedLatestFirstOrder(SqlDialect(Kind())),
                 {{LowerCase(process)}, {LowerCase(keyValue)}});
            tasks->open();
            if (!made && !tasks->isempty()) taskName = Col(*tasks, "Taskname");
        }
        // The hold set by a pending amendment has to be saved before the flag is cleared on the
        // next line; it is put back at the end.
        const bool keep = structdef->IsAmendmentEnabled && g.bQoPegReadOnlyTrans;
        g.bQoPegReadOnlyTrans = false;
        if (!tasks->isempty()) {
            tasks->first();
            sCurrentPEGInitiator = Col(*tasks, "Initiator");
            if (!acted) g.bQoPegReadOnlyTrans = true;
            // This call sets pegLastApproved, bPEGRejectedOrReturned and bPEGWithdrawn from the
            // acted task, and for an open task it may refresh sCurrentPEGInitiator. The tests
            // below read all of these, so they must stay after it.
            const std::string status = GetProcessStatusNew(taskName, TransType, keyValue, acted, tasks.get());
            // "$#*#$" parts this record from the amendment record before it, and "false" marks it
            // as the ordinary one. It is appended so that the amendment text survives.
            g.sQoPegStatus += "$#*#$false$##$" + status;
        }
        tasks->close();
        // An approved record is held for everyone. A returned or rejected one is held for all but
        // its initiator, who can then correct it.
        if (pegLastApproved || (bPEGRejectedOrReturned && sCurrentPEGInitiator != g.username))
            g.bQoPegReadOnlyTrans = true;
        // IsPegEdit lifts the hold of the ordinary process, whether it came from an open task or
        // from a finished one.
        if (g.bQoPegReadOnlyTrans) g.bQoPegReadOnlyTrans = !IsPegEdit;
        if (g.bQoPegReadOnlyTrans && structdef->IsAmendmentEnabled && sCurrentPEGInitiator == g.username &&
            (bPEGWithdrawn || bPEGRejectedOrReturned))
            g.bQoPegReadOnlyTrans = false;
        // Last on purpose: an amendment's hold stands even when IsPegEdit has just lifted the
        // ordinary one.
        if (keep) g.bQoPegReadOnlyTrans = true;
    } catch (const std::exception& e) {
        // The load goes on without the process state.
        LogError("IsPegTaskInitiated", e.what());
    }
    return g.bQoPegReadOnlyTrans;
}

// Builds the parts that follow the "false" marker. The acted branch also records the outcome in
// the engine's flags. The two empty parts after the withdraw flag stand where an amendment record
// carries its confirmation and phrase, so the status text has the same position in both; the
// final-approval flag comes after it.
std::string TQoPEG::GetProcessStatusNew(const std::string& TaskName, const std::string& TransId,
                                        const std::string& KeyValue, bool Acted, TXDS* Tasks) {
    if (!Tasks || Tasks->isempty()) return {};
    const std::string& user = G().username;
    std::string sentence, taskJSON, pending, statusText, withdraw = "false";
    bool actions = false;
    try {
        Tasks->first();
        const std::string process = Col(*Tasks, "Processname");
        const std::string stamp = FormatEventStamp(Col(*Tasks, "EventDateTime"));
        const std::string prior = Col(*Tasks, "priorusername");
        if (Acted) {
            const std::string status = LowerCase(Col(*Tasks, "taskstatus"));
            statusText = Col(*Tasks, "statustext");
            if (status == "approved") pegLastApproved = true;
            if (status == "returned" || status == "rejected") bPEGRejectedOrReturned = true;
            if (status == "withdrawn") bPEGWithdrawn = true;
            taskJSON = GetTaskJSON(Tasks, "");
            sentence = TaskName + " done by " + prior + " on " + stamp + " is " + status + " by " +
                       Col(*Tasks, "actuser");
        } else {
            const std::string taskType = LowerCase(Col(*Tasks, "tasktype"));
            // Must come before the withdraw flag is worked out, since it sets sCurrentPEGInitiator
            // from the open task. It also fills taskJSON.
            pending = GetTaskPendingWithUsers(process, KeyValue, taskJSON);
            actions = !pending.empty() && IsInCommaList(pending, user);
            if (actions) pending = PutYouFirst(pending, user, "you");
            // Being in the pending list is not enough: the task must belong to the form being
            // shown. A user with a pending task of another form sees the sentence without the
            // action buttons.
            if (actions) actions = LowerCase(TransId) == LowerCase(Col(*Tasks, "transid"));
            withdraw = sCurrentPEGInitiator == user ? "true" : "false";
            // A make task is done by filling in its form, so it offers no actions even to a user
            // it is pending with.
            if (taskType == "make") actions = false;
            const std::string who = prior == user ? "you" : prior;
            sentence = Col(*Tasks, "PriorTaskName") + " done by " + who + " on " + stamp;
            if (taskType == "make") {
                sentence += " and " + Col(*Tasks, "TaskName") + " is pending";
                if (!Trim(pending).empty())
                    sentence += " with " + (pending == user ? std::string("you") : pending);
            } else {
                sentence += " is awaiting approval";
                if (!Trim(pending).empty()) sentence += " with " + pending;
            }
            sentence += ".";
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetProcessStatusNew ") + e.what());
        return sentence;
    }
    // Empty task JSON is written as "{}", so the client finds a parsable object in that place when
    // no open task row was found.
    return sentence + "$##$" + (actions ? "true" : "false") + "$##$" +
           (Trim(taskJSON).empty() ? "{}" : taskJSON) + "$##$" + withdraw + "$##$$##$$##$" + statusText +
           "$##$" + (pegLastApproved ? "true" : "false");
}

// `TaskJSON` goes in as amendment data, or empty, and comes out as the JSON of the latest open
// task with that data nested in it. The call also sets sCurrentPEGInitiator. Without an open task
// it returns "" and changes neither. Both values are bound as given, with no lowering, so their
// case matters wherever the database compares by case.
std::string TQoPEG::GetTaskPendingWithUsers(const std::string& ProcessName, const std::string& KeyValue,
                                            std::string& TaskJSON) {
    std::string result;
    try {
        auto q = NewXDS();
        q->setbuffered(true);
        Bind(*q, qopegsql::PendingUsersSQL(SqlDialect(Kind())),
             {{KeyValue}, {ProcessName}, {KeyValue}, {ProcessName}});
        q->open();
        if (!q->isempty()) {
            const std::string users = Col(*q, "ToUsers");
            sCurrentPEGInitiator = Col(*q, "initiator");
            TaskJSON = GetTaskJSON(q.get(), TaskJSON);
            result = users;
        }
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTaskPendingWithUsers ") + e.what());
        result.clear();
    }
    return result;
}

// Without a row, the members of kTaskMembers are still written, as empty strings, so their names
// are present for the reader either way.
std::string TQoPEG::GetTaskJSON(TXDS* Tasks, const std::string& AmendData) {
    TJSONValue data = TJSONValue::object();
    const bool rows = Tasks && !Tasks->isempty();
    for (const char* m : kTaskMembers) data[m] = rows ? Col(*Tasks, m) : std::string();
    TJSONValue amend = Trim(AmendData).empty() ? TJSONValue::object() : ParseJSON(AmendData);
    AddPEGConfigs(data["processname"].get<std::string>(), data["taskname"].get<std::string>(),
                  data["transid"].get<std::string>(), &data);
    data["amenddata"] = std::move(amend);
    return SeparatorSafeJSON(JSONToString(data));
}

// Adds the button and message settings of the task's definition to the caller's JSON. Without a
// matching definition row the members are not added at all. Query errors are not caught here and
// reach the caller's handler.
void TQoPEG::AddPEGConfigs(const std::string& ProcessName, const std::string& TaskName,
                           const std::string& TransId, TJSONValue* DataJson) {
    if (!DataJson) {
        Trace("AddPEGConfigs/DataJson object is not assigned.");
        return;
    }
    const std::string L = Lower();
    auto q = NewXDS();
    Bind(
        *q,
        "select returnable,action_buttons,taskbuttons,showbuttons,cmsg_appcheck,cmsg_return,cmsg_reject from "
        "qoprocessdefv2 where " +
            L + "(ProcessName) = :p and " + L + "(Taskname) = :n and " + L + "(Transid) = :t",
        {{LowerCase(ProcessName)}, {LowerCase(TaskName)}, {LowerCase(TransId)}});
    q->open();
    if (!q->isempty())
        for (const char* c : {"returnable", "action_buttons", "taskbuttons", "showbuttons", "cmsg_appcheck",
                              "cmsg_return", "cmsg_reject"})
            (*DataJson)[c] = Col(*q, c);
    q->close();
}

// The left join keeps tasks without a status row, and the null test picks them out. A status row
// counts only if it agrees on task id, form, key field and key value. The given key field, or the
// form's own when empty, serves just to read the key value. Errors answer false.
bool TQoPEG::IsPegActiveTaskExists(const std::string& sKeyField) {
    try {
        std::string keyField = sKeyField, keyValue;
        if (!RecordKey(keyField, keyValue)) return false;
        auto q = NewXDS();
        std::string id;
        return pegimpl::FirstValue(
            *q,
            "select a.taskid, a.taskname, a.processname, a.transid, a.keyfield, a.keyvalue from "
            "QoActiveTasks a left "
            "join QoActiveTaskStatus s on a.taskid = s.taskid and a.transid = s.transid and a.keyfield = "
            "s.keyfield "
            "and a.keyvalue = s.keyvalue where a.transid = :t and a.keyvalue = :v and s.taskstatus IS NULL",
            {{TransType}, {keyValue}}, "taskid", id);
    } catch (const std::exception& e) {
        Trace(std::string("Error in IsPegActiveTaskExists : ") + e.what());
        return false;
    }
}

// True in two cases: the session user has an open make task for the record, or a task of the
// record was withdrawn. The second query runs only when the first finds nothing.
bool TQoPEG::HasPegActiveTasks() {
    try {
        std::string keyField, keyValue;
        if (!RecordKey(keyField, keyValue)) return false;
        const std::string process = GetProcessName(TransType, keyField, keyValue);
        const std::string L = Lower();
        auto q = NewXDS();
        std::string id;
        if (pegimpl::FirstValue(
                *q,
                "select a.taskid from qoactivetasks a where " + L +
                    "(a.transid) = :t and a.keyvalue = :v and " + L + "(a.processname) = :p and " + L +
                    "(a.tasktype) = 'make' and a.touser = :u and" + kOpen,
                {{LowerCase(TransType)}, {keyValue}, {LowerCase(process)}, {G().username}}, "taskid", id))
            return true;
        // The withdrawn test is part of the inner join, so one such status row is enough, whoever
        // the task was for. The order decides only which task id is read, not the answer.
        return pegimpl::FirstValue(
            *q,
            "select a.taskid,a.processname,a.keyvalue,s.taskstatus,s.eventdatetime from qoactivetasks a join "
            "qoactivetaskstatus s on a.taskid = s.taskid and a.processname = s.processname and a.keyvalue = "
            "s.keyvalue and " +
                L + "(s.taskstatus) = 'withdrawn' where " + L +
                "(a.processname) = :p and a.keyvalue = :v order by s.eventdatetime DESC",
            {{LowerCase(process)}, {keyValue}}, "taskid", id);
    } catch (const std::exception& e) {
        Trace(std::string("Error in HasPegActiveTasks : ") + e.what());
        return false;
    }
}
