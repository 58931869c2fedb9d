// Record and task look-ups of the task actions: the record id a process belongs to, the current task
// of a step, and the save payload of a task's form with the record id filled in.
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "services/uQoPEGActions.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

std::string TQoPEGActions::GetRecID(const std::string& ProcessName, const std::string& Transid,
                                    const std::string& KeyValue) {
    Trace("GetRecID starts...");
    const std::string L = Lower();
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(*q,
                        "select RecordId from QoActiveTaskStatus where KeyValue = :v and " + L +
                            "(TaskType) = 'make' and " + L + "(ProcessName) = :p and " + L + "(Transid) = :t",
                        {{KeyValue}, {LowerCase(ProcessName)}, {LowerCase(Transid)}}, "RecordId", result);
    if (Trim(result).empty()) result = "0";
    Trace("recordid " + result);
    Trace("GetRecID ends.");
    return result;
}

std::string TQoPEGActions::GetRecIDUsingTaskId(const std::string& TaskId) {
    Trace("GetRecIDUsingTaskId starts...");
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(*q,
                        "select a.recordid from qoactivetaskstatus a, qoactivetasks a2 where a2.taskid = :id "
                        "and " +
                            Lower() +
                            "(a.tasktype) = 'make' and a.keyvalue = a2.keyvalue and a.processname = "
                            "a2.processname and a.transid = a2.transid",
                        {{TaskId}}, "recordid", result);
    if (Trim(result).empty()) result = "0";
    Trace("GetRecIDUsingTaskId ends.");
    return result;
}

std::string TQoPEGActions::GetCurrentTaskID(const std::string& ProcessName, const std::string& TaskName,
                                            const std::string& IndexNo, const std::string& Transid,
                                            const std::string& KeyValue) {
    Trace("GetCurrentTaskID starts...");
    std::string result = "0";
    try {
        const std::string L = Lower();
        auto q = NewXDS();
        std::string id;
        if (pegimpl::FirstValue(*q,
                                "select a.TaskId from QoActiveTasks a where " + L +
                                    "(a.ProcessName) = :p and " + L + "(a.TaskName) = :n and " + L +
                                    "(a.Transid) = :t and " + L +
                                    "(a.KeyValue) = :v and a.IndexNo = :i and exists(select 1 from "
                                    "QoActiveTaskStatus b where b.taskid = a.taskid and " +
                                    L +
                                    "(b.taskstatus) <> 'skipped') order by a.EventDateTime, a.IndexNo, "
                                    "a.SubIndexNo desc",
                                {{LowerCase(ProcessName)},
                                 {LowerCase(TaskName)},
                                 {LowerCase(Transid)},
                                 {LowerCase(KeyValue)},
                                 {IndexNo, "n"}},
                                "TaskId", id))
            result = id;
    } catch (const std::exception& e) {
        Trace(std::string("GetCurrentTaskID ") + e.what());
        result = "0";
    }
    Trace("GetCurrentTaskID ends.");
    return result;
}

TJSONValue TQoPEGActions::PrepareSaveFormPayLoad(TJSONValue RequestJSON, const std::string& Transid,
                                                 const std::string& RecordId) {
    if (RequestJSON.is_null()) return RequestJSON;
    TJSONValue saveData = TJSONValue::object();
    if (TJSONValue* s = FindPair(RequestJSON, "savedata"); s && s->is_object()) saveData = std::move(*s);
    RemovePair(saveData, "recordid");
    if (!RecordId.empty()) AddPair(saveData, "recordid", RecordId);
    // The rows of a new record (text "0" between other members of the row) take the record id found.
    TJSONValue recdata;
    if (const TJSONValue* r = FindPair(saveData, "recdata")) recdata = *r;
    if (recdata.is_array())
        for (TJSONValue& container : recdata) {
            if (!container.is_object()) continue;
            for (auto& [dc, rows] : container.items()) {
                (void)dc;
                if (!rows.is_array()) continue;
                for (TJSONValue& row : rows) {
                    if (!row.is_object() || row.size() < 3) continue;
                    auto text = row.find("text");
                    if (text == row.end() || text == row.begin() || std::next(text) == row.end()) continue;
                    if (text->is_string() && text->get<std::string>() == "0") *text = RecordId;
                }
            }
        }
    return GetSaveFormPayLoad(std::move(saveData), Transid,
                              recdata.is_null() ? "null" : JSONToString(recdata));
}
