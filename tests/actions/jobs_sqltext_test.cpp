// The statements of the scheduled jobs per database kind, compared whole, and the action words of the
// queued workflow codes.
#include <gtest/gtest.h>

#include <string>

#include "actions/JobsSql.h"
#include "tests/actions/ActionTestSupport.h"

namespace {

TEST(JobsSql, OverdueTasksPerKind) {
    EXPECT_EQ(
        jobsql::OverdueTasks("oracle", ""),
        "select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qotasks where "
        "TO_DATE(upddatetime,'dd-mm-yyyy hh24:mi:ss') <> dueby and status = 1  and dueby < sysdate  order "
        "by sname,recordid");
    EXPECT_EQ(
        jobsql::OverdueTasks("ms sql", "O'Neil"),
        "select distinct(recordid) recid,sname,dueact,app_level,towhom from qotasks where convert(datetime, "
        "upddatetime, 120) <> dueby and status = 1 and dueby < GETDATE()  and sname ='O''Neil' order by "
        "sname,recordid");
    EXPECT_EQ(
        jobsql::OverdueTasks("postgre", " inv "),
        "select distinct(recordid) recid,recordid,sname,dueact,app_level,towhom from qotasks where "
        "to_timestamp(upddatetime,'dd/mm/yyyy hh24:mi:ss') <> dueby and status = 1  and dueby < now()  and "
        "sname =' inv ' order by sname,recordid");
    EXPECT_EQ(
        jobsql::OverdueTasks("mysql", "  "),
        "select distinct(recordid) recid,sname,dueact,app_level,towhom from qotasks where "
        "STR_TO_DATE(upddatetime,'%Y-%m-%d %H:%i:%s %p') <> dueby and status = 1 and dueby < now()  order by "
        "sname,recordid");
}

TEST(JobsSql, MailJobStatusPerKind) {
    EXPECT_EQ(
        jobsql::MailJobStatus("oracle", 2, "Can't send", "17"),
        "update QOP_MAILJOBS set status = 2, ERRORMESSAGE = 'Can''t send', senton = sysdate where  jobid = "
        "'17'");
    EXPECT_EQ(
        jobsql::MailJobStatus("ms sql", 1, "", "17"),
        "update QOP_MAILJOBS set status = 1, ERRORMESSAGE = '', senton = getdate() where  jobid = '17'");
    EXPECT_EQ(jobsql::MailJobStatus("postgre", 1, "", "5"),
              "update QOP_MAILJOBS set status = 1, ERRORMESSAGE = '', senton = now() where  jobid = '5'");
    EXPECT_EQ(jobsql::MailJobStatus("mysql", 1, "", "5"),
              "update QOP_MAILJOBS set status = 1, ERRORMESSAGE = '', senton = now() where  jobid = '5'");
}

TEST(JobsSql, QueueStatementsAreTheSameOnEveryKind) {
    EXPECT_STREQ(jobsql::PendingApprovals,
                 "select * from Qop_BulkApproval where status = 0  order by sname,recordid");
    EXPECT_STREQ(jobsql::ApprovalDone,
                 "update Qop_BulkApproval set status=1 where sname = :tid and recordid=:recid");
    EXPECT_STREQ(
        jobsql::ApprovalFailed,
        "update Qop_BulkApproval set status=2, remarks = :rem  where sname = :tid and recordid=:recid");
    EXPECT_STREQ(jobsql::PendingMailJobs, "select * from qop_mailjobs where status = 0 order by jobid");
}

TEST(JobsSql, ActionWordOfEachCode) {
    actiontest::EngineSession s;
    const std::pair<int, const char*> words[] = {{0, "approve"}, {1, "approve"}, {2, "review"},
                                                 {3, "return"},  {4, "approve"}, {5, "rejected"},
                                                 {9, "orphan"},  {7, "approve"}, {-1, "approve"}};
    for (const auto& [code, word] : words) EXPECT_EQ(jobsql::ActionWord(s.gf(), code), word) << code;
}

}  // namespace
