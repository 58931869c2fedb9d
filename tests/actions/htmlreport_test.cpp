// The status statement of the report job table per database kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/JobsSql.h"

namespace {

TEST(ReportJobStatus, IsWrittenPerKind) {
    struct Case {
        std::string kind, sql;
    };
    const std::vector<Case> cases = {
        {"oracle",
         "update rjobs set status = 2, ERRORMESSAGE = 'it''s broken', senton = sysdate where  jobid = '7'"},
        {"ms sql",
         "update rjobs set status = 2, ERRORMESSAGE = 'it''s broken', senton = getdate() where  jobid = '7'"},
        {"mysql",
         "update rjobs set status = 2, ERRORMESSAGE = 'it''s broken', senton = now() where  jobid = '7'"},
        {"postgre",
         "update rjobs set status = 2, ERRORMESSAGE = 'it''s broken', senton = now() where  jobid = '7'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobsql::JobStatus(c.kind, "rjobs", 2, "it's broken", "7"), c.sql) << c.kind;
}

}  // namespace
