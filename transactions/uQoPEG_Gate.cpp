// The level gate of a made task: the tasks of its level that do not exist yet for the record are
// created, and the next level may start only when no task of the level is open.
#include "transactions/uQoPEG.h"

#include "data/uXDS.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;

// Works in two steps: it first creates the level's missing tasks, then asks whether any task of
// the level lacks a status row. True lets the next level start. An error is traced and also
// answers true.
bool TQoPEG::CanInitiatePEG(const std::string& ProcessName, const std::string& TaskName,
                            const std::string& IndexNo, const std::string& KeyValue) {
    Trace("CanInitiatePEG starts...");
    bool result = true;
    try {
        const std::string L = Lower();
        auto missing = NewXDS();
        missing->setbuffered(true);
        // Values are bound by placeholder order, which is why IndexNo appears twice, for :i and
        // :j. The given task is left out because it is the one being handled, and inactive
        // definitions are not created.
        Bind(
            *missing,
            "SELECT ppm.powner as processowner, ppm.pownerflg as processownerflg, pdv.* FROM QoprocessDefV2 "
            "pdv "
            "JOIN qopdef_peg_processmaster ppm ON pdv.processname = ppm.caption WHERE " +
                L + "(pdv.ProcessName) = :p and " + L + "(pdv.Taskname) <> :n and " + L +
                "(pdv.active) = 't' and pdv.indexno = :i and not exists (select 1 from QoActiveTasks b where "
                "b.taskname = pdv.taskname and " +
                L + "(b.keyvalue) = :v and b.indexno = :j) order by pdv.IndexNo asc",
            {{LowerCase(ProcessName)},
             {LowerCase(TaskName)},
             {IndexNo, "n"},
             {LowerCase(KeyValue)},
             {IndexNo, "n"}});
        missing->open();
        for (; !missing->eof(); missing->next()) AddRecToQoActiveTasks(missing.get(), "0", "");
        missing->close();
        // This must follow the inserts so that new tasks count as open. With A acted on and B not
        // yet created at level 2, B is added above and the answer is false until B has a status
        // row. The given task is not excluded here, so it too must have one.
        auto open = NewXDS();
        std::string id;
        const bool anyOpen = pegimpl::FirstValue(
            *open,
            "select a.taskid from QoActiveTasks a where " + L + "(a.ProcessName) = :p and " + L +
                "(a.Keyvalue) = :v and a.indexno = :i and not exists (select 1 from QoActiveTaskStatus b "
                "where "
                "b.taskid = a.taskid)",
            {{LowerCase(ProcessName)}, {LowerCase(KeyValue)}, {IndexNo, "n"}}, "taskid", id);
        result = !anyOpen;
    } catch (const std::exception& e) {
        Trace(std::string("CanInitiatePEG/ Error ") + e.what());
        result = true;
    }
    Trace("CanInitiatePEG ends.");
    return result;
}
