/*
 * Holds and builds the SQL for overdue tasks, queued approvals and mail or report jobs, leaving
 * execution to the caller. The queues share one convention: rows with status 0 are selected as
 * pending, and an update to another status takes them out of the next selection. ActionWord
 * separately turns a queued workflow code into its action word.
 */
#include "actions/JobsSql.h"

#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace jobsql {

// DISTINCT covers the whole selected row and not just recordid, so a record with two different
// towhom values comes back twice. Rows with a null dueby drop out, because a comparison with null
// is not true. A kind matching none of the tests gets the sysdate form.
std::string OverdueTasks(const std::string& kind, const std::string& transid) {
    std::string sql;
    if (IsMySqlDialect(kind))
        sql =
            "select distinct(recordid) recid,sname,dueact,app_level,towhom from qotasks where "
            "STR_TO_DATE(upddatetime,'%Y-%m-%d %H:%i:%s %p') <> dueby and status = 1 and dueby < now() ";
    else if (kind == "ms sql")
        sql =
            "select distinct(recordid) recid,sname,dueact,app_level,towhom from qotasks where "
            "convert(datetime, "
            "upddatetime, 120) <> dueby and status = 1 and dueby < GETDATE() ";
    else if (kind == "postgre")
        // The text is written day first: a plain cast reads it month first and fails for days above 12.
        sql =
            "select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qotasks where "
            "to_timestamp(upddatetime,'dd/mm/yyyy hh24:mi:ss') <> dueby and status = 1  and dueby < now() ";
    else
        sql =
            "select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qotasks where "
            "TO_DATE(upddatetime,'dd-mm-yyyy hh24:mi:ss') <> dueby and status = 1  and dueby < sysdate ";
    // Each variant ends inside its where clause, so the form filter can simply be added with
    // "and".
    if (!Trim(transid).empty()) sql += " and sname =" + QuotedStr(transid);
    return sql + " order by sname,recordid";
}

const char* const PendingApprovals =
    "select * from Qop_BulkApproval where status = 0  order by sname,recordid";
// This and ApprovalFailed match on form and record alone, so several rows for the same pair change
// together.
const char* const ApprovalDone =
    "update Qop_BulkApproval set status=1 where sname = :tid and recordid=:recid";
const char* const ApprovalFailed =
    "update Qop_BulkApproval set status=2, remarks = :rem  where sname = :tid and recordid=:recid";
const char* const UserGroups = "Select usergroup from QOUSERLEVELGROUPS WHERE (USERNAME =:U)";
const char* const PendingMailJobs = "select * from qop_mailjobs where status = 0 order by jobid";

std::string MailJobStatus(const std::string& kind, int status, const std::string& errmsg,
                          const std::string& jobid) {
    return JobStatus(kind, "QOP_MAILJOBS", status, errmsg, jobid);
}

// Each senton fragment carries the "where" that joins the set list to the job id. The table name
// goes in as it stands, while errmsg and jobid become quoted literals.
std::string JobStatus(const std::string& kind, const std::string& table, int status,
                      const std::string& errmsg, const std::string& jobid) {
    const char* senton = kind == "oracle"   ? ", senton = sysdate where "
                         : kind == "ms sql" ? ", senton = getdate() where "
                                            : ", senton = now() where ";
    return "update " + table + " set status = " + IntToStr(status) + ", ERRORMESSAGE = " + QuotedStr(errmsg) +
           senton + " jobid = " + QuotedStr(jobid);
}

// Code 0 is answered without a lookup. A status word "Approved" becomes "approve", whereas
// "Rejected" would become "rejected".
std::string ActionWord(const TGeneralFunctions& g, int code) {
    if (code == 0) return "approve";
    const std::string word = LowerCase(g.GetWFString(code));
    return word.empty() || word == "approved" ? std::string("approve") : word;
}

}  // namespace jobsql
