#pragma once
// The statements of the engine's scheduled jobs per database kind, and the action word a queued workflow
// code stands for.
#include <string>

class TGeneralFunctions;

namespace jobsql {

// The pending workflow tasks of form transid (every form when it is blank) whose due time has passed and
// differs from the time they were written, ordered by form and record.
std::string OverdueTasks(const std::string& kind, const std::string& transid);

extern const char* const PendingApprovals;
extern const char* const ApprovalDone;    // parameters tid (form), recid (record id)
extern const char* const ApprovalFailed;  // parameters rem (the error text), tid, recid
extern const char* const UserGroups;      // parameter U (user name)
extern const char* const PendingMailJobs;

// The status, error text and sent time of mail job jobid.
std::string MailJobStatus(const std::string& kind, int status, const std::string& errmsg,
                          const std::string& jobid);
// The same for job jobid of the job table `table` (the report jobs' table, named by their scheduler).
std::string JobStatus(const std::string& kind, const std::string& table, int status,
                      const std::string& errmsg, const std::string& jobid);

// The workflow action a queued code asks for: "approve" for 0, for the approved codes and for unknown ones,
// else the lower-cased status word of the code.
std::string ActionWord(const TGeneralFunctions& g, int code);

}  // namespace jobsql
