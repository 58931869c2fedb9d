// Task creation and assignment: a definition row (or a parent task's row) becomes a QoActiveTasks row with
// its assignee, display texts and after-effects; the look-ups it needs; and the task parameter lists kept
// in QoActiveTaskParams.
#include "transactions/uQoPEG.h"

#include <cstdlib>

#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;
using pegimpl::Col;

// Finds the open task of one step. The oldest comes first and, at equal stamp and index, the one
// with the highest SubIndexNo; callers take the first row. The bound names run :p, :n, :y, :v,
// then :t only with withTransid, then :i, an order OpenTaskValues must follow.
std::string qopegsql::OpenTaskSQL(const std::string& kind, const std::string& lower, bool withTransid) {
    // Filters in a named subquery and sorts outside it; the conditions and the order are those of
    // the general form below.
    if (kind == "oracle")
        return std::string(" WITH FilteredTasks AS (  SELECT a.TaskId,") + (withTransid ? " " : "") +
               "a.eventdatetime, a.IndexNo, a.SubIndexNo  FROM QoActiveTasks a  WHERE lower(ProcessName) = "
               ":p "
               "AND lower(TaskName) = :n AND lower(TaskType) = :y AND lower(KeyValue) = :v" +
               (withTransid ? " AND lower(Transid) = :t" : "") +
               " AND IndexNo = :i AND NOT EXISTS (  SELECT 1  FROM QoActiveTaskStatus b  WHERE a.taskid = "
               "b.taskid "
               " )  ) SELECT TaskId  FROM FilteredTasks  ORDER BY eventdatetime, IndexNo, SubIndexNo DESC";
    return "Select TaskId from QoActiveTasks a where " + lower + "(ProcessName) = :p and " + lower +
           "(TaskName) = :n and " + lower + "(TaskType) = :y and " + lower + "(KeyValue) = :v" +
           (withTransid ? " and " + lower + "(Transid) = :t" : std::string()) +
           " and IndexNo = :i and not exists(select taskid from QoActiveTaskStatus b where a.taskid=b.taskid "
           ") "
           "order by EventDateTime, IndexNo, SubIndexNo DESC";
}

namespace {

// The bound values of the open-task statement.
std::vector<pegimpl::Bound> OpenTaskValues(const std::string& processName, const std::string& taskName,
                                           const std::string& taskType, const std::string& keyValue,
                                           const std::string* transid, const std::string& indexNo) {
    // Lowered because the statement lowers the columns. With a transid the list has six values, p,
    // n, y, v, t, i; with a null pointer it has five. The pointer must therefore be set exactly
    // when the SQL was built with withTransid.
    std::vector<pegimpl::Bound> v{
        {LowerCase(processName)}, {LowerCase(taskName)}, {LowerCase(taskType)}, {LowerCase(keyValue)}};
    if (transid) v.push_back({LowerCase(*transid)});
    // The index is bound as a number, since IndexNo is compared without lower.
    v.push_back({indexNo, "n"});
    return v;
}

}  // namespace

// Ends each line, the last included, with CR LF: the lines a and b become "a\r\nb\r\n". Blank text
// returns empty without a line end, so that the caller's empty tests still work.
std::string pegimpl::ContentLines(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return t;
    TStringList lines;
    lines.SetText(t);
    std::string out;
    for (int i = 0; i < lines.Count(); ++i) out += lines[i] + "\r\n";
    return out;
}

// Turns the current row into one open task and returns its id. An empty result means there was no
// row, the step already has an open task, or an error occurred. After the insert it sends the
// notification and then runs an automatic approval, so both find the task in the table.
std::string TQoPEG::AddRecToQoActiveTasks(TXDS* rows, const std::string& PriorIndex,
                                          const std::string& PriorTaskName) {
    Trace("AddRecToQoActiveTasks starts...");
    std::string result;
    if (!rows || rows->isempty()) {
        Trace("AddRecToQoActiveTasks/No tasks found to add in QoActiveTasks.");
        return result;
    }
    const std::string processName = Col(*rows, "ProcessName"), taskName = Col(*rows, "TaskName"),
                      taskType = Col(*rows, "TaskType"), indexNo = Col(*rows, "IndexNo");
    auto q = NewXDS();
    std::string openId;
    // An open task for the same process, name, type, key and index means the step was already
    // created; inserting again would give the user the task twice.
    const bool open = pegimpl::FirstValue(
        *q, qopegsql::OpenTaskSQL(SqlDialect(Kind()), Lower(), false),
        OpenTaskValues(processName, taskName, taskType, sPEGGlobalKeyValue, nullptr, indexNo), "TaskId",
        openId);
    if (open) {
        // The task being worked on keeps its row, but that row is pointed at the record just
        // saved.
        if (bIsCurrentPEGTask) {
            const std::string L = Lower();
            const std::string sql = "Update QoActiveTasks set recordid = :r where " + L +
                                    "(ProcessName) = :p and " + L + "(TaskName) = :n and " + L +
                                    "(TaskType) = :y and " + L + "(KeyValue) = :v and IndexNo = :i";
            Trace("AddRecToQoActiveTasks/ Updating recordid for the task " + taskName);
            Trace("AddRecToQoActiveTasks/ UpdateSQL " + sql);
            try {
                // The record id goes first because :r is the first name in the statement; the five
                // values of OpenTaskValues follow in their usual order.
                std::vector<pegimpl::Bound> v{{pegimpl::IdText(LastSavedRecordId), "n"}};
                for (auto& b :
                     OpenTaskValues(processName, taskName, taskType, sPEGGlobalKeyValue, nullptr, indexNo))
                    v.push_back(std::move(b));
                known_.initiators.clear();
                Bind(*q, sql, v);
                q->execsql();
                q->close();
            } catch (const std::exception& e) {
                Trace(std::string("AddRecToQoActiveTasks/ Error in Updating recordid ") + e.what());
            }
        }
        Trace("AddRecToQoActiveTasks ends.");
        return result;
    }
    try {
        TGeneralFunctions& g = G();
        const std::string taskId = NewId();
        std::vector<pegimpl::Column> row;
        // Adds a column to the row being built; the type is "c" for text unless "n" is given for a
        // number.
        const auto put = [&row](const char* name, const std::string& value, const char* type = "c") {
            row.push_back({name, value, type});
        };
        const auto copy = [&](const char* name) { put(name, Col(*rows, name)); };
        pegimpl::TaskHeadColumns(*rows, GetPEGTaskEventDateTime(), taskId, row);
        const std::string transid = Col(*rows, "Transid"), keyField = Col(*rows, "KeyField");
        put("Transid", transid);
        put("KeyField", keyField);
        pegimpl::TaskSettingColumns(*rows, row);
        // The process key.
        if (bIsParentTask) {
            put("KeyValue", Col(*rows, "KeyValue"));
        } else {
            // Evaluated once and then kept, so that later tasks of the same start share the key;
            // ResetStartState clears it before the next record.
            if (sPEGGlobalKeyValue.empty()) sPEGGlobalKeyValue = FieldValue(keyField);
            put("KeyValue", sPEGGlobalKeyValue);
        }
        // Taken after the block above, which may just have filled the member.
        const std::string processKey = sPEGGlobalKeyValue;
        // Initiator. Where the make task's record id is needed too and no statement runs between the two
        // look-ups (no owner filter, an assignment that reads nothing), both come in one statement.
        const std::string initOnBehalf = FieldValue("QoInitOnBehalf");
        const std::string ownerFlag = Col(*rows, "processownerflg");
        const std::string mode = Col(*rows, "assigntoflg");
        // The current user stands as initiator for a task at index 1. For any other index the
        // value is replaced by a look-up below.
        std::string initiator = g.username, pairedRecId;
        // A make task gets no record id here and the current task takes LastSavedRecordId, so only
        // the remaining tasks need the query.
        const bool recIdRead = !SameText(taskType, "make") && !bIsCurrentPEGTask;
        // These modes may run look-ups of their own; 5 and 7 take the user from the definition or
        // the session.
        const bool assignmentReads = mode == "1" || mode == "2" || mode == "3" || mode == "4" || mode == "6";
        // The call stands last so that its query runs only when all the other conditions hold. An
        // approve task at index 2 with mode 7 and no owner filter qualifies, while the same task
        // with mode 1 does not, because the manager is looked up in between.
        const bool paired = indexNo != "1" && recIdRead && !bIsParentTask && ownerFlag != "1" &&
                            !assignmentReads &&
                            GetInitiatorAndRecID(processName, transid, processKey, initiator, pairedRecId);
        // Also covers the case where the paired read returned false, on a database it does not
        // support or after an error.
        if (indexNo != "1" && !paired) initiator = GetInitiator(processName, taskName, transid, processKey);
        // Process owner.
        std::string owner = Col(*rows, "ProcessOwner");
        if (ownerFlag == "1") {
            // "none" stands for an actor named after the step itself: process Leave with task
            // Check gives LeaveCheck. AssignmentColumns applies the same rule to AssignToActor.
            if (SameText(owner, "none")) owner = processName + taskName;
            put("POwnerFilter", GetActorFilter(owner));
        }
        put("ProcessOwner", owner);
        put("processownerflg", ownerFlag, "n");
        put("assigntoflg", mode);
        // Assignment.
        if (bIsParentTask) {
            // A task made from a parent goes to the user who first acted on that parent, not
            // through the assignment modes.
            const std::string user = GetParentTaskUser(Col(*rows, "taskid"));
            put("ToUser", user);
            if (!user.empty()) put("Grouped", "T");
            // These names are already those of the task row, so they are copied as they stand; a
            // definition uses other names, which TaskCommentColumns translates.
            for (const char* c :
                 {"approvalcomments", "rejectcomments", "returncomments", "groupwithpriorindex"})
                copy(c);
        } else {
            // The look-ups are passed as functions so that AssignmentColumns runs only those its
            // mode needs, and can be used without the engine. The lambdas hold this and are used
            // up within this block.
            pegimpl::AssignmentLookups l;
            l.user = g.username;
            l.onBehalf = initOnBehalf;
            l.initiator = initiator;
            l.manager = [this](const std::string& user, bool skipLevel) {
                return skipLevel ? GetSkipLevelRM(user) : GetReportingManager(user);
            };
            l.actorFilter = [this](const std::string& actor) { return GetActorFilter(actor); };
            l.mapValues = [this](const std::string& mapField) {
                Trace("AddRecToQoActiveTasks/MapField " + mapField);
                std::string values;
                bool first = true;
                for (const std::string& item : SplitString(mapField, ",")) {
                    const std::string name = Trim(item);
                    // A blank item ends the list: "dept,branch" gives both values joined by a
                    // comma, while "dept,,branch" gives only the first.
                    if (name.empty()) break;
                    values += Concat(first ? "" : ",", FieldValue(name));
                    first = false;
                }
                Trace("AddRecToQoActiveTasks/MapFieldValue " + values);
                return values;
            };
            l.fieldValue = [this](const std::string& field) { return FieldValue(field); };
            l.variable = [this](const std::string& name) { return EvalExpr(name); };
            pegimpl::AssignmentColumns(*rows, processName, taskName, l, row);
            pegimpl::TaskCommentColumns(*rows, row);
            // The first task sets the group and the following ones carry the same index: if it
            // starts at 2, a task at index 3 also stores 2 until the member is cleared for the
            // next process.
            if (sQoGroupWithPriorIndex.empty()) sQoGroupWithPriorIndex = indexNo;
            put("groupwithpriorindex", sQoGroupWithPriorIndex);
        }
        // Record id: a make task gets it later.
        if (paired) Trace("recordid " + pairedRecId);
        // The order of choice is the record just saved for the current task, then the id read
        // together with the initiator, and only then a query of its own.
        if (!SameText(taskType, "make"))
            put("RecordId",
                bIsCurrentPEGTask ? pegimpl::IdText(LastSavedRecordId)
                : paired          ? pairedRecId
                                  : GetRecID(processName, transid, processKey),
                "n");
        pegimpl::TaskDisplayTextColumns(
            *rows, [this](const std::string& text) { return FillDynamicParams(text); }, row);
        put("FromUser", g.username);
        put("PriorIndex", PriorIndex, "n");
        put("PriorTaskName", PriorTaskName);
        put("PriorUserName", g.username);
        put("Initiator", initiator);
        put("initonbehalf", initOnBehalf);
        // The long display columns (text columns, bound like every value) go into the same row: an empty
        // one stays NULL.
        std::string content = FillDynamicParams(pegimpl::ContentLines(Col(*rows, "DIsplayContent")));
        // Blank content falls back to the engine's own display data; displaymcontent below has no
        // such fallback.
        if (Trim(content).empty()) content = getDisplayData();
        if (!content.empty()) put("DIsplayContent", content);
        const std::string mcontent = FillDynamicParams(pegimpl::ContentLines(Col(*rows, "displaymcontent")));
        if (!mcontent.empty()) put("displaymcontent", mcontent);
        // A make row may be the one the initiator look-up reads.
        if (!pegimpl::PlainAscii(taskType) || SameText(taskType, "make")) known_.initiators.clear();
        pegimpl::InsertRow(*q, "QoActiveTasks", row);
        // Set only after the insert has succeeded, so an error before this point returns an empty
        // id.
        result = taskId;
        // Follows the insert, so texts are never remembered for a row that was not written.
        KnowDisplayTexts(taskId, row);
        // Notification of the tasks after the first level.
        bIsTaskNotification = false;
        if (indexNo != "1" && (bIsParentTask || !Col(*rows, "tasknotification").empty())) {
            // Must be set before the call, which copies the flag into the publisher.
            bIsTaskNotification = true;
            PublishMessageToRMQ(taskId, transid, processName, taskName, keyField, processKey, false, false,
                                true, false);
        }
        // Automatic approval.
        if (!bIsParentTask) {
            // Held in a member because CallPEGApproveUsingTaskId reads it to choose what it hands
            // to the action object. It therefore has to be set before that call and is reset at
            // the end.
            bautoapproval = SameText(taskType, "approve") && SameText(Col(*rows, "autoapprove"), "t");
            if (bautoapproval)
                CallPEGApproveUsingTaskId(taskId);
            else if (SameText(Col(*rows, "orphan_autoapproval"), "t"))
                DoAutoApprovalForOrphanTasks(transid, taskId, processName, taskName, keyField, processKey);
        }
    } catch (const std::exception& e) {
        // Callers take an empty id as no task, even when the error came after the insert.
        result.clear();
        Trace(std::string("AddRecToQoActiveTasks/Error ") + e.what());
    }
    // Outside the try, so that an error cannot leave either flag set for the next task.
    bautoapproval = false;
    bIsTaskNotification = false;
    Trace("AddRecToQoActiveTasks ends.");
    return result;
}

// Adds the columns that identify the task. A row without a sub-index counts as the first one, and
// "1" is stored.
void pegimpl::TaskHeadColumns(TXDS& r, const std::string& stamp, const std::string& taskId,
                              std::vector<Column>& row) {
    const std::string subIndex = Col(r, "subIndexNo");
    row.push_back({"EventDateTime", stamp});
    row.push_back({"TaskId", taskId});
    for (const char* c : {"ProcessName", "TaskName", "TaskType", "TaskDescription"})
        row.push_back({c, Col(r, c)});
    row.push_back({"IndexNo", Col(r, "IndexNo"), "n"});
    row.push_back({"SubIndexNo", subIndex.empty() ? "1" : subIndex, "n"});
}

// Settings go into the task row unchanged and under the same names, so the task keeps the values
// its source row had when it was made.
void pegimpl::TaskSettingColumns(TXDS& r, std::vector<Column>& row) {
    for (const char* c :
         {"ExecOnApprove", "DisplayIcon", "DisplayButtons", "escalation", "reminder", "usebusinessdatelogic",
          "useridentificationfilter", "useridentificationfilter_of", "mapfield_group", "isoptional",
          "autoapprove", "approvereasons", "returnreasons", "rejectreasons", "returnable", "allowsend",
          "allowsendflg", "sendtoactor", "initiator_approval"})
        row.push_back({c, Col(r, c)});
}

// These texts may hold parameters, so each passes through fill before it is stored; the task row
// then holds finished text.
void pegimpl::TaskDisplayTextColumns(TXDS& r, const std::function<std::string(const std::string&)>& fill,
                                     std::vector<Column>& row) {
    for (const char* c : {"DisplayTitle", "DIsplaySubTitle", "defapptext", "defrettext", "defregtext"})
        row.push_back({c, fill(Col(r, c))});
}

// Maps the definition's comment columns to the names the task row uses.
void pegimpl::TaskCommentColumns(TXDS& def, std::vector<Column>& row) {
    row.push_back({"approvalcomments", Col(def, "approvecmt")});
    row.push_back({"rejectcomments", Col(def, "rejectcmt")});
    row.push_back({"returncomments", Col(def, "returncmt")});
}

// Chooses the assignee by assigntoflg. Modes 1, 4, 5, 6 and 7 end in a ToUser column, mode 2
// writes an actor with its filter, mode 3 a role with its field values, and any other value adds
// no column at all.
void pegimpl::AssignmentColumns(TXDS& def, const std::string& processName, const std::string& taskName,
                                const AssignmentLookups& l, std::vector<Column>& row) {
    const std::string mode = Col(def, "assigntoflg");
    // Someone acting on behalf of another is replaced by that person, so mode 1 asks for the
    // manager of the person represented.
    const std::string& self = l.onBehalf.empty() ? l.user : l.onBehalf;
    bool toUser = true;
    std::string user;
    if (mode == "1") {
        user = l.manager(self, false);
    } else if (mode == "2") {
        std::string actor = Col(def, "AssignToActor");
        if (SameText(actor, "none")) actor = processName + taskName;
        row.push_back({"AssignToActor", actor});
        row.push_back({"ActorFilter", l.actorFilter(actor)});
        // An actor is resolved through its filter, so no ToUser column is written, not even an
        // empty one.
        toUser = false;
    } else if (mode == "3") {
        row.push_back({"AssignToRole", Col(def, "AssignToRole")});
        row.push_back({"MapFieldValue", l.mapValues(Col(def, "MapField"))});
        toUser = false;
    } else if (mode == "4") {
        // The field named after the form part ("form.field"), else the parser's value of that name or of
        // the whole reference; a name that evaluates to itself names nobody.
        const std::string whole = Col(def, "formfieldname");
        const size_t dot = whole.find('.');
        const std::string shortName = dot == std::string::npos ? whole : whole.substr(dot + 1);
        // For "leave.approver" the order is the field approver, the variable approver, then the
        // variable leave.approver. Without a dot the short name and the whole are equal.
        user = l.fieldValue(shortName);
        if (user.empty()) user = l.variable(shortName);
        if (user.empty() || user == shortName) {
            user = l.variable(whole);
            // The evaluator has handed the reference back unresolved; clearing it keeps a field
            // name from being stored as a user.
            if (user == whole) user.clear();
        }
    } else if (mode == "5") {
        user = Col(def, "assignto");
    } else if (mode == "6") {
        // Condition 1 starts from the initiator, or from the person represented if there is one,
        // and condition 2 from the current user. With any other value the user stays empty.
        const std::string cnd = Col(def, "skiplevelcnd");
        if (cnd == "1")
            user = l.manager(l.onBehalf.empty() ? l.initiator : l.onBehalf, true);
        else if (cnd == "2")
            user = l.manager(l.user, true);
    } else if (mode == "7") {
        user = l.user;
    } else {
        toUser = false;
    }
    if (toUser) {
        // ToUser is written even when nobody was found, while Grouped marks only rows that do name
        // a user.
        row.push_back({"ToUser", user});
        if (!user.empty()) row.push_back({"Grouped", "T"});
    }
}

// Reads one step up, or two with skipLevel: if u1 reports to u2 and u2 to u3, the results are u2
// and u3. Returns whether a row was found; the name goes to out.
bool pegimpl::ReportingManagerOf(TXDS& q, const std::string& lower, const std::string& user, bool skipLevel,
                                 std::string& out) {
    const std::string sql =
        skipLevel ? "select reportingto from qousers where username = (select reportingto from qousers "
                    "where  " +
                        lower + "(username) = :u)"
                  : "select reportingto from qousers where " + lower + "(username)=:u";
    return FirstValue(q, sql, {{LowerCase(user)}}, "reportingto", out);
}

// A user without a manager row gives an empty name and a trace line, so the task is still created
// with an empty ToUser.
std::string TQoPEG::GetReportingManager(const std::string& user) {
    std::string result;
    if (!pegimpl::ReportingManagerOf(*NewXDS(), Lower(), user, false, result))
        Trace("GetReportingManager/ reportingto not found for the user " + user);
    return result;
}

// Same handling as GetReportingManager, one level higher.
std::string TQoPEG::GetSkipLevelRM(const std::string& user) {
    std::string result;
    if (!pegimpl::ReportingManagerOf(*NewXDS(), Lower(), user, true, result))
        Trace("GetSkipLevelRM/ reportingto not found for the user " + user);
    return result;
}

// Builds the filter text of an actor in two steps: it collects the field references from the
// actor's group filters, then asks value for each and passes "ref=value" pairs to ActorFilterText.
// The result set is closed before the values are asked for, as those may run statements
// themselves.
std::string pegimpl::ActorFilterOf(
    TXDS& q, const std::string& actor,
    const std::function<std::string(const std::string& ref, const std::string& form,
                                    const std::string& field)>& value,
    const std::function<void(const std::string&)>& trace) {
    // The group filters are read whole and taken apart here, alike on every kind.
    const std::string sql =
        "select g2.tbl_datagrp from qopdef_peg_grpfilter g2, qopdef_peg_actor a where a.qopdef_peg_actorid = "
        "g2.qopdef_peg_actorid and a.assignmodecnd = 3 and a.actorname = :a";
    trace("GetActorFilter SQL-1 : " + sql);
    Bind(q, sql, {{actor}});
    q.open();
    std::string groups;
    // Each group is preceded by ~, so that the last reference of one cannot run into the first of
    // the next.
    for (; !q.eof(); q.next()) groups += Concat("~", Col(q, "tbl_datagrp"));
    q.close();
    std::vector<std::string> pairs;
    for (const std::string& ref : ActorFilterFieldRefs(groups)) {
        const size_t dot = ref.find('.');
        // A reference without a form part cannot be split and is left out.
        if (dot == std::string::npos) continue;
        // The field name starts two places after the dot: "leave.cdept" gives form leave and field
        // dept. For "leave." the position would lie past the end, where substr throws, so the size
        // test gives an empty name instead.
        const std::string v =
            value(ref, ref.substr(0, dot), dot + 2 <= ref.size() ? ref.substr(dot + 2) : std::string());
        trace(ref + "=" + v);
        pairs.push_back(ref + "=" + v);
    }
    return ActorFilterText(pairs);
}

std::string TQoPEG::GetActorFilter(const std::string& actor) {
    Trace("GetActorFilter starts...");
    const std::string result = pegimpl::ActorFilterOf(
        *NewXDS(), actor,
        [this](const std::string& ref, const std::string& form, const std::string& field) {
            std::string value;
            // Only a reference to the form being saved can be read from its record. Other forms,
            // and fields that turn out empty, are evaluated under the whole reference.
            if (SameText(form, TransType)) value = FieldValue(field);
            if (value.empty()) value = EvalExpr(ref);
            return value;
        },
        [this](const std::string& line) { Trace(line); });
    Trace("GetActorFilter Result : " + result);
    Trace("GetActorFilter ends.");
    return result;
}

// Takes the make task with the lowest index and, among equals, the latest stamp. No such row means
// the current user is the initiator, while an error gives an empty name.
std::string TQoPEG::GetInitiator(const std::string& processName, const std::string& taskName,
                                 const std::string& transid, const std::string& keyValue) {
    (void)taskName;  // the initiator is the process instance's
    std::string result;
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        if (!pegimpl::FirstValue(
                *q,
                "select Initiator from QoActiveTasks where " + L + "(ProcessName) = :p and " + L +
                    "(Transid) = :t and " + L + "(Keyvalue) = :v and " + L +
                    "(Tasktype) = 'make' order by IndexNo asc,eventdatetime desc",
                {{LowerCase(processName)}, {LowerCase(transid)}, {LowerCase(keyValue)}}, "Initiator", result))
            result = G().username;
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetInitiator ") + e.what());
        result.clear();
    }
    return result;
}

// The oldest status row decides, so later actions on the same parent do not change the assignee.
std::string TQoPEG::GetParentTaskUser(const std::string& taskId) {
    std::string result;
    try {
        auto q = NewXDS();
        pegimpl::FirstValue(
            *q, "select username from qoactivetaskstatus where taskid = :t order by eventdatetime asc",
            {{taskId}}, "username", result);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetParentTaskUser ") + e.what());
        result.clear();
    }
    return result;
}

// Reads the record id from the status row of the make task. The key value is compared exactly as
// given, unlike in GetInitiator, where both sides are lowered.
std::string TQoPEG::GetRecID(const std::string& processName, const std::string& transid,
                             const std::string& keyValue) {
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(
        *q,
        "select RecordId from QoActiveTaskStatus where  KeyValue = :v and lower(TaskType) = 'make' "
        "and lower(ProcessName) = :p and lower(Transid) = :t",
        {{keyValue}, {LowerCase(processName)}, {LowerCase(transid)}}, "RecordId", result);
    // The id goes into a numeric column, so a missing one becomes 0 and not an empty string.
    if (result.empty()) result = "0";
    Trace("recordid " + result);
    return result;
}

// Gives in one statement what GetInitiator and GetRecID read in two. False means the caller must
// use those instead, either because the database kind is not among those listed or because the
// statement failed. The conditions, order and defaults must stay equal to theirs, or the result
// would depend on the database.
bool TQoPEG::GetInitiatorAndRecID(const std::string& processName, const std::string& transid,
                                  const std::string& keyValue, std::string& initiator, std::string& recId) {
    const std::string& kind = Kind();
    if (kind != "postgre" && kind != "mysql" && kind != "mariadb") return false;
    // The key value stays in its own letter case because the RecordId half compares it exactly:
    // "Ab1" and "AB1" share an initiator but may have different record ids.
    const auto instance = std::make_tuple(LowerCase(processName), LowerCase(transid), keyValue);
    if (known_.active) {
        const auto it = known_.initiators.find(instance);
        if (it != known_.initiators.end()) {
            initiator = it->second.first;
            recId = it->second.second;
            return true;
        }
    }
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        // The rows GetInitiator (qo_k 1) and GetRecID (qo_k 2) read first, with their own conditions.
        pegimpl::Bind(
            *q,
            "select * from ((select 1 as qo_k, Initiator, null as RecordId from QoActiveTasks where " + L +
                "(ProcessName) = :p and " + L + "(Transid) = :t and " + L + "(Keyvalue) = :v and " + L +
                "(Tasktype) = 'make' order by IndexNo asc,eventdatetime desc limit 1) union all "
                "(select 2, null, RecordId from QoActiveTaskStatus where  KeyValue = :k and "
                "lower(TaskType) = 'make' and lower(ProcessName) = :p and lower(Transid) = :t limit 1)) "
                "qo_pair",
            {{LowerCase(processName)}, {LowerCase(transid)}, {LowerCase(keyValue)}, {keyValue}});
        q->open();
        bool made = false;
        std::string id;
        for (q->first(); !q->eof(); q->next()) {
            // Rows are told apart by qo_k and not by position, since either half may return
            // nothing.
            if (q->fieldbyname("qo_k").AsString() == "1") {
                made = true;
                initiator = q->fieldbyname("Initiator").AsString();
            } else {
                id = q->fieldbyname("RecordId").AsString();
            }
        }
        q->close();
        // Same defaults as in the single look-ups: the current user, and 0 for the record id.
        if (!made) initiator = G().username;
        recId = id.empty() ? "0" : id;
        // Defaults are remembered as well, which is why code that writes a make row or a status
        // row clears this memory.
        if (known_.active) known_.initiators[instance] = {initiator, recId};
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("GetInitiatorAndRecID/ ") + e.what());
        return false;
    }
}

namespace {

// The sources of a task parameter row, from "from" on: the definition's list (:p, :n, :t), the instance's
// latest list (:p, :v; rows of one action share their stamp: the index and task id make the latest one
// definite) and the record's first make stamp (:p, :v).
std::string DefinitionParamsFrom(const std::string& lower) {
    // These fragments are shared by the joint statement in GetTaskParamSources and the single
    // reads, so both ways pick the same rows.
    return "from qoprocessdefv2 where " + lower + "(ProcessName) = :p and " + lower + "(TaskName) = :n and " +
           lower + "(Transid) = :t";
}
std::string LatestParamsFrom(const std::string& lower) {
    // Ordering only by stamp would leave the choice open between rows written at one moment; with
    // equal stamps, index 3 wins over index 2.
    return "from QoActiveTaskParams where " + lower + "(ProcessName) = :p and " + lower +
           "(KeyValue) = :v order by eventdatetime desc, indexno desc, taskid desc";
}
// Takes the oldest make task at index 1, the point where the process began for this key.
const char* const kInitStampFrom =
    "from QoActiveTasks a where lower(ProcessName)=:p and lower(TaskType)='make' and lower(KeyValue)=:v and  "
    "IndexNo = 1  order by eventdatetime,IndexNo asc";

}  // namespace

// Reads the definition's list, the latest list and the first make stamp at once. False sends
// AddRecToQoActiveTaskParams to the separate reads and leaves nothing in the outputs to rely on.
bool TQoPEG::GetTaskParamSources(const std::string& processName, const std::string& taskName,
                                 const std::string& keyValue, std::string& definition, std::string& previous,
                                 std::string& initStamp) {
    const std::string& kind = Kind();
    if (kind != "postgre" && kind != "mysql" && kind != "mariadb") return false;
    const auto instance = std::make_pair(LowerCase(processName), LowerCase(keyValue));
    // An instance whose latest parameter row is known reads only what it does not know.
    if (known_.active && known_.params.count(instance)) return false;
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        // The rows GetTaskParams (qo_k 1 from the definition, qo_k 2 the latest of the instance) and
        // GetTransInitDateTime (qo_k 3) read first, with their own conditions.
        pegimpl::Bind(
            *q,
            "select * from ((select 1 as qo_k, TaskParams as qo_v " + DefinitionParamsFrom(L) +
                " limit 1) union all (select 2, TaskParams " + LatestParamsFrom(L) +
                " limit 1) union all (select 3, eventdatetime " + kInitStampFrom + " limit 1)) qo_sources",
            {{LowerCase(processName)}, {LowerCase(taskName)}, {LowerCase(TransType)}, {LowerCase(keyValue)}});
        q->open();
        // A part without a row sends nothing back, so the outputs are emptied first and an absent
        // one stays empty.
        definition.clear();
        previous.clear();
        initStamp.clear();
        // Tells a row with an empty list from no row at all, which the text alone cannot show.
        bool found = false;
        for (q->first(); !q->eof(); q->next()) {
            const std::string k = q->fieldbyname("qo_k").AsString(), v = q->fieldbyname("qo_v").AsString();
            if (k == "1") {
                definition = v;
            } else if (k == "2") {
                found = true;
                previous = v;
            } else {
                initStamp = v;
            }
        }
        q->close();
        // nullopt records that the instance is known to have no parameter row, so later reads can
        // skip the query and the first insert can fill the entry.
        if (known_.active)
            known_.params[instance] = found ? std::optional<std::string>(previous) : std::nullopt;
        return true;
    } catch (const std::exception& e) {
        Trace(std::string("GetTaskParamSources/ ") + e.what());
        return false;
    }
}

// Finds open tasks only, so once a status row exists the result is empty and callers make a new
// id. Unlike the check in AddRecToQoActiveTasks, it also compares the transid.
std::string TQoPEG::GetTaskId(const std::string& transid, const std::string& processName,
                              const std::string& taskName, const std::string& taskType,
                              const std::string& keyValue, const std::string& indexNo) {
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(*q, qopegsql::OpenTaskSQL(SqlDialect(Kind()), Lower(), true),
                        OpenTaskValues(processName, taskName, taskType, keyValue, &transid, indexNo),
                        "TaskId", result);
    return result;
}

// Returns an empty string when the key has no make task at index 1.
std::string pegimpl::TransInitStampOf(TXDS& q, const std::string& processName, const std::string& keyValue) {
    std::string result;
    FirstValue(q, std::string("Select eventdatetime ") + kInitStampFrom,
               {{LowerCase(processName)}, {LowerCase(keyValue)}}, "eventdatetime", result);
    return result;
}

// Reads either the definition's list or the latest one stored for the instance; taskName and
// transid matter only for the former. The optional found pointer tells a missing row from an empty
// list.
std::string pegimpl::TaskParamsOf(TXDS& q, const std::string& lower, const std::string& processName,
                                  const std::string& taskName, const std::string& keyValue,
                                  const std::string& transid, bool fromDefinition, bool* found) {
    std::string result;
    bool any;
    if (fromDefinition)
        any = FirstValue(q, "select TaskParams " + DefinitionParamsFrom(lower),
                         {{LowerCase(processName)}, {LowerCase(taskName)}, {LowerCase(transid)}},
                         "TaskParams", result);
    else
        any = FirstValue(q, "select TaskParams " + LatestParamsFrom(lower),
                         {{LowerCase(processName)}, {LowerCase(keyValue)}}, "TaskParams", result);
    if (found) *found = any;
    return result;
}

// An error gives an empty stamp, the same result as having no make task.
std::string TQoPEG::GetTransInitDateTime(const std::string& processName, const std::string& keyValue) {
    try {
        return pegimpl::TransInitStampOf(*NewXDS(), processName, keyValue);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTransInitDateTime ") + e.what());
        return {};
    }
}

// Only the instance's latest list is remembered, not the definition's. A remembered absence
// returns an empty string without a query, and an error is logged and also returns empty.
std::string TQoPEG::GetTaskParams(const std::string& processName, const std::string& taskName,
                                  const std::string& keyValue, const std::string& transid,
                                  bool fromDefinition) {
    try {
        if (fromDefinition)
            return pegimpl::TaskParamsOf(*NewXDS(), Lower(), processName, taskName, keyValue, transid, true);
        const auto instance = std::make_pair(LowerCase(processName), LowerCase(keyValue));
        if (known_.active) {
            const auto it = known_.params.find(instance);
            if (it != known_.params.end()) return it->second.value_or(std::string());
        }
        bool found = false;
        std::string result = pegimpl::TaskParamsOf(*NewXDS(), Lower(), processName, taskName, keyValue,
                                                   transid, false, &found);
        if (known_.active)
            known_.params[instance] = found ? std::optional<std::string>(result) : std::nullopt;
        return result;
    } catch (const std::exception& e) {
        LogError("GetTaskParams", e.what());
        return {};
    }
}

// Splits a list of name=value entries and registers each value under two names. Strict delimiting
// keeps spaces inside a value from splitting an entry.
void LoadTaskParams(const std::string& params, const std::function<void(const std::string&)>& trace,
                    const std::function<void(const std::string&, const std::string&)>& registerVar) {
    TStringList list;
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(params);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& entry = list[i];
        const size_t eq = entry.find('=');
        // Without an equals sign the length is npos, so the whole entry is the name and the value
        // stays empty.
        const std::string name = entry.substr(0, eq);
        std::string value;
        if (eq != std::string::npos) {
            const size_t next = entry.find('=', eq + 1);
            // The value ends at a second equals sign: for "note=a=b" it is "a".
            value = entry.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
        }
        trace("Task Param name : " + name);
        trace("Task Param value : " + value);
        if (name.empty()) continue;
        registerVar(name, value);
        const size_t dot = name.find('.');
        // The second name lacks the character after the dot. In "leave.cdays" the dot is at index
        // 5, so the 7th character goes and "leave.days" remains; without a dot the first character
        // goes, and "cdays" becomes "days".
        registerVar(DeleteCharAt(name, dot == std::string::npos ? 1 : static_cast<int>(dot) + 2), value);
    }
}

// Refreshes a parameter list from the record. For form leave with days now 5,
// "leave.cdays=1,other.cx=2" returns "leave.cdays=5,other.cx=2": entries of the form itself get
// the current value, and those of other forms keep their text.
std::string TaskParamsValues(const std::string& list, const std::string& transid,
                             const std::function<std::string(const std::string&)>& fieldValue,
                             const std::function<void(const std::string&, const std::string&)>& registerVar) {
    TStringList items;
    items.SetStrictDelimiter(true);
    items.SetDelimitedText(list);
    std::string out;
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& entry = items[i];
        const std::string name = entry.substr(0, entry.find('='));
        const size_t dot = name.find('.');
        // An entry without a form part is dropped from the returned list.
        if (dot == std::string::npos) continue;
        std::string value, kept = entry;
        if (SameText(name.substr(0, dot), transid)) {
            // The field name skips the dot and one character, as in ActorFilterOf; a name too
            // short for that asks for an empty field.
            value = fieldValue(name.size() > dot + 2 ? name.substr(dot + 2) : std::string());
            kept = name + "=" + value;
        }
        out += (out.empty() ? "" : ",") + kept;
        registerVar(name, value);
    }
    return out;
}

// Loads the instance's latest stored list into the parser as text variables. Errors are traced, so
// evaluation goes on without them.
void TQoPEG::GetTaskParams(const std::string& processName, const std::string& taskName,
                           const std::string& keyValue, const std::string& transid) {
    try {
        LoadTaskParams(
            GetTaskParams(processName, taskName, keyValue, transid, false),
            [this](const std::string& line) { Trace(line); },
            [this](const std::string& name, const std::string& value) {
                RegisterToParser(name, "c", value);
            });
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetTaskParams : ") + e.what());
    }
}

std::string TQoPEG::GetTaskParamsValues(const std::string& list) {
    return TaskParamsValues(
        list, TransType, [this](const std::string& field) { return FieldValue(field); },
        [this](const std::string& name, const std::string& value) { RegisterToParser(name, "c", value); });
}

// Stores the instance's parameter list as it stands after this task: the previous list, the
// definition's parameters with their current values, and two stamps. Each row is complete, so a
// reader needs only the latest one.
void TQoPEG::AddRecToQoActiveTaskParams(TXDS* rows, const std::string& taskId,
                                        const std::string& taskStatus) {
    Trace("AddRecToQoActiveTaskParams starts...");
    if (!rows || rows->isempty()) return;
    const std::string processName = Col(*rows, "ProcessName"), taskName = Col(*rows, "TaskName"),
                      taskType = Col(*rows, "TaskType"), keyField = Col(*rows, "KeyField"),
                      indexNo = Col(*rows, "IndexNo"), subIndex = Col(*rows, "SubIndexNo");
    const std::string keyValue = FieldValue(keyField);
    std::string definition, previous, initStamp;
    const bool together =
        GetTaskParamSources(processName, taskName, keyValue, definition, previous, initStamp);
    // When the joint read was not possible the parts come one by one; a latest list that is
    // already remembered is then served from memory.
    if (!together) definition = GetTaskParams(processName, taskName, keyValue, TransType, true);
    std::string values = definition.empty() ? std::string() : GetTaskParamsValues(definition);
    if (!together) previous = GetTaskParams(processName, taskName, keyValue, TransType, false);
    // Earlier values come first and the new ones after them, so LoadTaskParams registers the newer
    // value of a repeated name last.
    if (!previous.empty()) values = values.empty() ? previous : previous + "," + values;
    // Added once per instance: later rows take it over with the previous list. The search ignores
    // case, so a differently spelled entry is not added twice.
    if (LowerCase(values).find("static.qo__doi") == std::string::npos) {
        const std::string doi =
            "static.qo__doi=" +
            FormatEventStamp(together ? initStamp : GetTransInitDateTime(processName, keyValue));
        values = values.empty() ? doi : doi + "," + values;
    }
    // Set on each call, unlike the entry above, because it carries the stamp of the present task
    // event.
    values = SetTaskParamValue(values, "static.qo__don", FormatEventStamp(GetPEGTaskEventDateTime()));
    const std::string tid = taskId.empty() ? NewId() : taskId;
    auto q = NewXDS();
    pegimpl::InsertRow(*q, "QoActiveTaskParams",
                       {{"EventDateTime", GetPEGTaskEventDateTime()},
                        {"TaskId", tid},
                        {"Transid", TransType},
                        {"KeyField", keyField},
                        {"KeyValue", keyValue},
                        {"RecordId", pegimpl::IdText(LastSavedRecordId), "n"},
                        {"TaskStatus", taskStatus},
                        {"Username", G().username},
                        {"ProcessName", processName},
                        {"TaskName", taskName},
                        {"TaskType", taskType},
                        {"IndexNo", indexNo, "n"},
                        {"SubIndexNo", subIndex.empty() ? "1" : subIndex, "n"},
                        {"PriorIndex", "0", "n"},
                        {"TaskParams", values}});
    // Where the instance had no parameter row, the row written is its latest one.
    const auto instance = std::make_pair(LowerCase(processName), LowerCase(keyValue));
    const auto known = known_.params.find(instance);
    // Only a known absence can be replaced outright. If a row was already known, the order by
    // stamp, index and task id decides which is latest, so the entry is dropped and the next read
    // asks the database. Non-ASCII text is dropped too, as it might read back differently.
    if (known != known_.params.end() && !known->second && pegimpl::PlainAscii(processName) &&
        pegimpl::PlainAscii(keyValue) && pegimpl::PlainAscii(values))
        known->second = values;
    else
        known_.params.erase(instance);
    Trace("AddRecToQoActiveTaskParams ends.");
}
