// Task and sub-task look-ups of the task actions, and the one event stamp of the object's rows.
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "services/uQoPEGActions.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

namespace {

// Opens the statement on a new dataset of the object; null (traced "Error in <routine> ...") on failure.
template <typename NewXDS, typename TraceFn>
std::unique_ptr<TXDS> OpenOrNull(const NewXDS& make, const TraceFn& trace, const char* routine,
                                 const std::string& sql, const std::vector<pegimpl::Bound>& values) {
    try {
        auto q = make();
        pegimpl::Bind(*q, sql, values);
        q->open();
        return q;
    } catch (const std::exception& e) {
        trace(std::string("Error in ") + routine + " " + e.what());
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<TXDS> TQoPEGActions::GetTaskDataset(const std::string& TaskId, bool AssignedOnly) {
    Trace("GetTaskDataset starts...");
    auto q =
        OpenOrNull([this] { return NewXDS(); }, [this](const std::string& s) { Trace(s); }, "GetTaskDataset",
                   "Select * from QoActiveTasks where  TaskId = :sTaskId " +
                       std::string(AssignedOnly ? "and ((ToUser is Not Null) or (ToUser <> '')) " : ""),
                   {{LowerCase(TaskId)}});
    Trace("GetTaskDataset ends.");
    return q;
}

std::unique_ptr<TXDS> TQoPEGActions::GetTaskDetails(const std::string& TaskId) {
    Trace("GetTaskDetails starts...");
    auto q =
        OpenOrNull([this] { return NewXDS(); }, [this](const std::string& s) { Trace(s); }, "GetTaskDetails",
                   "select TaskType,IndexNo,SubIndexNo,PriorIndex,KeyField from QoActiveTasks where "
                   "Taskid = :id",
                   {{TaskId}});
    Trace("GetTaskDetails ends.");
    return q;
}

std::unique_ptr<TXDS> TQoPEGActions::GetParentTaskXDSOfSubTask(const std::string& ProcessName,
                                                               const std::string& ParentTask,
                                                               const std::string& KeyValue) {
    Trace("GetParentTaskXDSOfSubTask Starts...");
    const std::string L = Lower();
    auto q = OpenOrNull([this] { return NewXDS(); }, [this](const std::string& s) { Trace(s); },
                        "GetParentTaskXDSOfSubTask",
                        "select * from QoActiveTasks where " + L + "(ProcessName)=:p and " + L +
                            "(Taskname)=:n and " + L + "(Keyvalue)=:v order by IndexNo,SubIndexNo asc",
                        {{LowerCase(ProcessName)}, {LowerCase(ParentTask)}, {LowerCase(KeyValue)}});
    Trace("GetParentTaskXDSOfSubTask Ends.");
    return q;
}

std::string TQoPEGActions::GetParentTaskUser(const std::string& TaskId) {
    Trace("GetParentTaskUser Starts...");
    std::string result;
    // Rows of one action share their stamp: the index and task id keep the order fixed.
    auto q = OpenOrNull([this] { return NewXDS(); }, [this](const std::string& s) { Trace(s); },
                        "GetParentTaskUser",
                        "select username from qoactivetaskstatus where taskid = :id order by eventdatetime "
                        "asc, indexno asc, taskid asc",
                        {{TaskId}});
    if (q && !q->isempty()) result = pegimpl::Col(*q, "username");
    Trace("GetParentTaskUser Ends.");
    return result;
}

std::string TQoPEGActions::GetPEGEventDateTime() {
    if (sPEGTask_EventDateTime.empty()) {
        const TGeneralFunctions& g = G();
        sPEGTask_EventDateTime = g.Clock ? EventStampOf(g.SessionNow()) : g.GetDateTimeStampString();
    }
    return sPEGTask_EventDateTime;
}
