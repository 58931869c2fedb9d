// Amendments under an amendment process: a change to a saved record is stored as a snapshot row of
// QoAmend and starts the amendment process's tasks; a loaded record shows its pending amendment with the
// changed values, the confirmation message of the process and the latest action.
#include "transactions/uQoPEG.h"

#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Json.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "transactions/uQoAmend.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;
using pegimpl::Col;

namespace {

// The pieces of a text before each separator, left to right, and the text after the last one when it is
// not empty.
std::vector<std::string> Pieces(const std::string& text, const std::string& separator) {
    // Two separators in a row give an empty piece, while an empty tail gives none: "a~~b" yields
    // "a", "" and "b", but "a~" yields only "a".
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        out.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
}

}  // namespace

// Rows are parted by "$$" and their fields by "~". Each changed field becomes one member named by
// its first two fields, such as "qty_3". A row with fewer than 14 fields is left out and counted
// in `skipped`, which may be null.
std::string AmendFieldListToJson(const std::string& fieldList, int* skipped) {
    TJSONValue result = TJSONValue::object();
    int counter = -1;
    std::string deletedRows, deletedDcs;
    if (skipped) *skipped = 0;
    for (const std::string& row : Pieces(Trim(fieldList), "$$")) {
        // The added "~" closes the last field. Without it, an empty 14th field would yield no
        // piece, and the row would count 13 fields and be skipped.
        std::vector<std::string> f = Pieces(Trim(row) + "~", "~");
        if (f.size() < 14) {
            if (skipped) ++*skipped;
            continue;
        }
        // Unescaping comes after the split, so a separator character restored inside a value can't
        // cut the row in the wrong place.
        for (std::string& v : f) v = AmendUnescape(v);
        // Read before the "t" test, so a row that adds no member of its own still supplies the
        // deletion lists. Each full row overwrites the previous one's, so the last one counts.
        deletedRows = Trim(f[12]);
        deletedDcs = Trim(f[13]);
        if (LowerCase(f[7]) != "t") continue;
        TJSONValue value = TJSONValue::object();
        value["row"] = f[2];
        value["oldvalue"] = f[4];
        value["newvalue"] = f[5];
        value["fieldcaption"] = f[8];
        value["dcname"] = f[9];
        value["dccaption"] = f[10];
        value["datamode"] = f[11];
        std::string rowPart = f[1];
        // Several rows may carry the number -1, and their names must differ. The first keeps "-1"
        // and later ones take the next lower number from one counter shared by all fields: "a_-1",
        // "a_-2", then "b_-1", "b_-3".
        if (rowPart == "-1" && FindPair(result, f[0] + "_" + rowPart)) rowPart = std::to_string(--counter);
        AddPair(result, f[0] + "_" + rowPart, std::move(value));
    }
    TJSONValue deleted = TJSONValue::object();
    deleted["deletedrno"] = deletedRows;
    deleted["deleteddcno"] = deletedDcs;
    // Added even when no field changed, so a reader finds the member in the result for an empty
    // list too.
    AddPair(result, "qodeleterows", std::move(deleted));
    return SeparatorSafeJSON(JSONToString(result));
}

// `lower` is the name of the SQL lower-case function, put before each compared column. The caller
// binds transid, key field and key value in that order, already in lower case. The oldest open
// task comes first and, on equal stamps, the one with the higher IndexNo.
std::string qopegsql::OpenAmendTasksSQL(const std::string& kind, const std::string& lower) {
    const std::string select = "select a.* from QoActiveTasks a join qopdef_peg_processmaster p on " + lower +
                               "(a.processname) = " + lower + "(p.caption) where " + lower +
                               "(a.transid) = :t and " + lower + "(a.KeyField) = :f and " + lower +
                               "(a.KeyValue) = :v and " + lower +
                               "(a.tasktype) <> 'make' and not exists (select 1 from QoActiveTaskStatus b "
                               "where b.taskid = a.taskid) and " +
                               lower + "(p.amendment) = 't'";
    if (kind == "oracle")
        return " WITH FilteredTasks AS ( " + select +
               " )  SELECT *  FROM FilteredTasks  ORDER BY eventdatetime, IndexNo DESC";
    return select + " ORDER BY eventdatetime, IndexNo DESC";
}

// Both flags describe the amendment only while this call runs. A failure is traced and thrown on,
// so the caller's save learns of it.
void TQoPEG::SaveAmend() {
    TQoAmend amend(structdef);
    // Declared outside the try block, so the flags still hold while the handler traces, and are
    // cleared on the early return and on a throw as well.
    ScopeExit done([this] {  // after the failure is traced
        bIsAmendment = false;
        bIsPEGAttached = false;
    });
    try {
        if (!StoreDataObject) {
            Trace("Storedata/SaveAmend/ StoreDataObject is not assigned.");
            return;
        }
        bIsAmendment = true;
        bIsPEGAttached = structdef->isPegAttached;
        amend.StoreDataObject = StoreDataObject;
        amend.ParserObject = ParserObject;
        amend.Object_KMVDataObj = Object_KMVDataObj;
        amend.delRowsNode = delrowsnode;
        // The snapshot comes before the tasks: if storing it throws, GetNextProcessAmendmentTask
        // is not reached and no task is started for it.
        amend.SaveAmend();
        GetNextProcessAmendmentTask();
    } catch (const std::exception& e) {
        Trace(std::string("Storedata/SaveAmend/ Error : ") + e.what());
        throw;
    }
}

// The result goes to the session's bQoPegReadOnlyTrans and sQoPegStatus. Open amendment tasks are
// looked for first, and the latest acted one only when there are none. It has to run before
// IsPegTaskInitiated, which reads the read-only flag left here and appends its own record to the
// status text.
void TQoPEG::FetchAmendForLoadData() {
    TGeneralFunctions& g = G();
    try {
        std::string keyField, keyValue;
        if (!RecordKey(keyField, keyValue)) return;
        const std::string L = Lower();
        // Both task queries use the same placeholder order, :t, :f, :v, so one list serves them.
        // The values are lowered to match the lowered columns.
        const std::vector<pegimpl::Bound> key{
            {LowerCase(TransType)}, {LowerCase(keyField)}, {LowerCase(keyValue)}};
        auto tasks = NewXDS();
        tasks->setbuffered(true);
        Bind(*tasks, qopegsql::OpenAmendTasksSQL(SqlDialect(Kind()), L), key);
        tasks->open();
        bool acted = false;
        if (tasks->isempty()) {
            acted = true;
            Bind(*tasks,
                 pegimpl::ActedTasksSelect(L) + L + "(a.transid) = :t and " + L + "(a.KeyField) = :f and " +
                     L + "(a.KeyValue) = :v and " + L + "(a.tasktype) <> 'make' and " + L +
                     "(p.amendment) = 't'" + qopegsql::ActedLatestFirstOrder(SqlDialect(Kind())),
                 key);
            tasks->open();
        }
        // Cleared before the emptiness test, so a record without any amendment task is not held by
        // this method.
        g.bQoPegReadOnlyTrans = false;
        if (tasks->isempty()) return;
        tasks->first();
        const std::string initiator = Col(*tasks, "Initiator");
        std::string actor;
        // An open amendment holds the record for everyone. Once acted on, it holds it only for the
        // actor, and not if that is also the initiator: if U1 amends and U2 approves, U2 gets a
        // read-only record and U1 does not.
        if (!acted) {
            g.bQoPegReadOnlyTrans = true;
        } else {
            actor = Col(*tasks, "actuser");
            g.bQoPegReadOnlyTrans = actor == g.username && actor != initiator;
        }
        // Newest first, so the first row is the latest amendment of this record. With no row, the
        // read-only flag set above stands and only the status text is left out.
        auto snapshot = NewXDS();
        Bind(*snapshot,
             " select amendedby,amendedon,fieldlist from QoAmend  where primaryrecordid = :r order by "
             "amendedon desc",
             {{pegimpl::IdText(LastSavedRecordId), "n"}});
        snapshot->open();
        if (snapshot->isempty()) {
            Trace("StoreData/FetchAmendForLoadData/ Amend data not found.");
            return;
        }
        const std::string amendedBy = Col(*snapshot, "amendedby"), amendedOn = Col(*snapshot, "amendedon");
        const std::string fieldList = Col(*snapshot, "fieldlist");
        snapshot->close();
        const std::string process = Col(*tasks, "Processname");
        std::string status, statusText, confirmation, pending, withdraw = "false", taskJSON;
        bool actions = false;
        if (acted) {
            status = LowerCase(Col(*tasks, "taskstatus"));
            statusText = Col(*tasks, "statustext");
        } else {
            confirmation = GetAmendmentConfirmation(process);
        }
        const std::string amendData = ConvertDataStringToJson(fieldList);
        std::string phrase, sentence;
        if (acted) {
            taskJSON = GetTaskJSON(tasks.get(), amendData);
            phrase = "Amendments done by " + (initiator == g.username ? std::string("you") : initiator) +
                     " on " + amendedOn;
            sentence = phrase + " is " + status + " by " + (actor == g.username ? std::string("you") : actor);
        } else {
            taskJSON = amendData;
            // taskJSON goes in as the amendment data and comes back as the full task JSON with
            // that data inside. The call also sets sCurrentPEGInitiator from the open task, which
            // the withdraw flag and the phrase below depend on, so it must come first.
            pending = GetTaskPendingWithUsers(process, keyValue, taskJSON);
            if (!pending.empty() && IsInCommaList(pending, g.username)) {
                pending = PutYouFirst(pending, g.username, "you");
                actions = true;
            }
            withdraw = sCurrentPEGInitiator == g.username ? "true" : "false";
            phrase = "Amendments done by " +
                     (sCurrentPEGInitiator == g.username ? std::string("you") : amendedBy) + " on " +
                     amendedOn;
            sentence = phrase + " are awaiting approval with " + pending + ".";
        }
        // Assigned, not appended, so earlier status text is replaced. The leading "true" marks an
        // amendment record, where IsPegTaskInitiated writes "false". The parts after it are read
        // by position, so an empty confirmation or status text still keeps its place.
        g.sQoPegStatus = "true$##$" + sentence + "$##$" + (actions ? "true" : "false") + "$##$" + taskJSON +
                         "$##$" + withdraw + "$##$" + FillDynamicParams(confirmation) + "$##$" + phrase +
                         "$##$" + statusText;
    } catch (const std::exception& e) {
        // The load goes on without the amendment state.
        LogError("FetchAmendForLoadData", e.what());
    }
}

// Gives "" unless the process has both its amendment and its amendconfirm flag set to 't'; a
// failed query also gives "", so the load goes on without a message.
std::string TQoPEG::GetAmendmentConfirmation(const std::string& ProcessName) {
    std::string result;
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        pegimpl::FirstValue(*q,
                            "select amendconfirmmsg from qopdef_peg_processmaster app  where " + L +
                                "(caption) = :p and " + L + "(amendment) = 't' and " + L +
                                "(amendconfirm) = 't' ",
                            {{LowerCase(ProcessName)}}, "amendconfirmmsg", result);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetAmendmentConfirmation ") + e.what());
        result.clear();
    }
    return result;
}

// Short rows don't fail the load: the full ones are still converted, and the number left out is
// traced once.
std::string TQoPEG::ConvertDataStringToJson(const std::string& FieldList) {
    int skipped = 0;
    const std::string out = AmendFieldListToJson(FieldList, &skipped);
    if (skipped)
        Trace("ConvertDataStringToJson/ Rows with fewer than 14 fields skipped : " + std::to_string(skipped));
    return out;
}
