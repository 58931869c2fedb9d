// Statement texts of the workflow's history readers per database kind: the time filters that find the
// latest history rows, the status text's rows, the history view, and the key of the pending-task list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transactions/uWorkFlowRuntime.h"

namespace {

// app_datetime is kept as text, so each kind converts it before taking the maximum: as dd-mm-yyyy
// text, 31-01-2024 would sort after 01-02-2024. The filter stops after "from " inside an open
// sub-select, so whoever uses it must add the table, the conditions and the closing parenthesis.
TEST(WorkflowActSql, HistoryTimeFilters) {
    struct Case {
        std::string kind, filter;
    };
    const std::vector<Case> cases = {
        {"mysql",
         " STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') in (select "
         "max(STR_TO_DATE(app_datetime,'%Y-%m-%d "
         "%H:%i:%s %p')) from "},
        {"mariadb",
         " STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') in (select "
         "max(STR_TO_DATE(app_datetime,'%Y-%m-%d "
         "%H:%i:%s %p')) from "},
        {"ms sql",
         " CONVERT(datetime, app_datetime, 101) in (select max(CONVERT(datetime, app_datetime, 101)) from "},
        {"postgre",
         " TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp in (select "
         "max(TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp) from "},
        {"oracle",
         " TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') in (select max(TO_DATE(app_datetime,'dd-mm-yyyy "
         "hh24:mi:ss')) from "},
    };
    for (const Case& c : cases) EXPECT_EQ(HistoryTimeFilter(c.kind), c.filter) << c.kind;

    // The previous approver of a return: " and" before the filter on mysql and ms sql, " and " elsewhere.
    const std::string cond =
        "app_desc <> 3 and ((comments is null) or (comments <> 'Skipped')) and app_level <= 2";
    // The record id stands in both selects: the inner one looks for the latest time among this
    // record's rows only, and the outer one keeps out rows of other records that happen to carry
    // the same time. The condition goes into the inner select, where it decides which rows compete
    // for the maximum.
    EXPECT_EQ(
        LatestHistorySQL("ms sql", "dbo.sinvworkflow", "12", cond),
        "select updusername,comments,app_level from dbo.sinvworkflow where recordid = 12 and "
        "CONVERT(datetime, "
        "app_datetime, 101) in (select max(CONVERT(datetime, app_datetime, 101)) from dbo.sinvworkflow where "
        "app_desc <> 3 and ((comments is null) or (comments <> 'Skipped')) and app_level <= 2 and recordid= "
        "12)");
    // The filter itself begins with a blank, so " and " before it leaves two blanks ahead of
    // TO_DATE. The texts are compared exactly, so both blanks have to stay in the expected string.
    EXPECT_EQ(LatestHistorySQL("oracle", "sinvworkflow", "12", "app_desc <> 3 and app_level = 1"),
              "select updusername,comments,app_level from sinvworkflow where recordid = 12 and  "
              "TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') in (select max(TO_DATE(app_datetime,'dd-mm-yyyy "
              "hh24:mi:ss')) from sinvworkflow where app_desc <> 3 and app_level = 1 and recordid= 12)");
    // The converted time gets the alias dt so that the sort runs on the timestamp, newest row
    // first, and not on the stored text.
    EXPECT_EQ(StatusHistorySQL("postgre", "sinvworkflow", "7"),
              "select comments,updusername,app_level,app_desc,TO_TimeStamp(app_datetime,'dd-mm-yyyy "
              "hh24:mi:ss')::timestamp as dt from sinvworkflow where recordid=7 order by dt desc");
}

// Code 0 has two readings. The row with the record's earliest time shows 'Created', and a later
// row with code 0 shows 'Modified'. Codes 1 and 4 both show 'Approved', so the view's text cannot
// tell them apart.
TEST(WorkflowActSql, HistoryView) {
    EXPECT_EQ(ViewHistorySQL("oracle", "sinvWORKFLOW", "7"),
              "select app_level as LevelNo, TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') as DateTime, "
              "updusername as "
              "Username,(case when TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') = (select "
              "min(TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')) from sinvWORKFLOW where recordid = 7) and "
              "app_desc "
              "= 0 then 'Created' else "
              "decode(app_desc,0,'Modified',1,'Approved',2,'Forwarded',3,'Return',4,'Approved',5,'Rejected') "
              "end) as "
              "Status, comments as Comments from sinvWORKFLOW where recordid = 7 order by "
              "TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') desc");
    // This kind spells the codes out in a nested case instead of decode, and code 3 reads
    // 'Returned' here but 'Return' on oracle. Neither form has a default, so a code outside 0 to 5
    // gives a null status.
    EXPECT_EQ(
        ViewHistorySQL("ms sql", "sinvWORKFLOW", "7"),
        "select app_level as LevelNo, CONVERT(datetime, app_datetime, 101) as DateTime, updusername as "
        "Username,(case when CONVERT(datetime, app_datetime, 101) = (select min(CONVERT(datetime, "
        "app_datetime, 101)) from sinvWORKFLOW where recordid = 7) and app_desc = 0 then 'Created' else case "
        "when app_desc =0 then 'Modified' when app_desc=1 then 'Approved' when app_desc=2 then 'Forwarded' "
        "when app_desc=3 then 'Returned' when app_desc=4 then 'Approved' when app_desc=5 then 'Rejected' end "
        "end) as Status , comments as Comments from sinvWORKFLOW where recordid = 7 order by "
        "CONVERT(datetime, "
        "app_datetime, 101) desc");
}

// Form name and record id are joined by an underscore, so sinv with record 12 becomes sinv_12 on
// each kind.
TEST(WorkflowActSql, PendingTaskKeys) {
    // CONCAT is needed because || means a logical "or" in this server's default mode.
    EXPECT_EQ(PendingTaskKeySql("mysql"), "CONCAT(sname,'_',recordid)");
    EXPECT_EQ(PendingTaskKeySql("mariadb"), "CONCAT(sname,'_',recordid)");
    // With + a numeric operand makes the server add numbers instead of joining text, hence the
    // cast of the record id.
    EXPECT_EQ(PendingTaskKeySql("ms sql"), "sname+'_'+cast(recordid as varchar(30))");
    EXPECT_EQ(PendingTaskKeySql("postgre"), "sname||'_'||recordid");
    EXPECT_EQ(PendingTaskKeySql("oracle"), "sname||'_'||recordid");
}

}  // namespace
