// The workflow runtime without a server: list helpers, the statements it builds per database kind, and the
// history rows of automatic steps whose comments hold commas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uWorkFlowRuntime.h"

namespace {

using storetest::Session;

// `AllRolesIn` holds when each entry of the second list is also in the first. Case and order do
// not matter, entries are compared whole ("b" is not in "ab,c"), and an empty second list passes
// against "a,b".
TEST(WorkflowRunLists, AllRolesIn) {
    struct Case {
        std::string list, items;
        bool in;
    };
    const std::vector<Case> cases = {
        {"a,b", "A", true},   {"a", "a,c", false},    {"a,b", "", true},    {"", "a", false},
        {"ab,c", "b", false}, {"x,Y,z", "z,y", true}, {"a,b", "b,a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWorkflowRuntime::AllRolesIn(c.list, c.items), c.in) << c.list << " / " << c.items;
}

// The parameter name plays no part: each "(:name)" receives the same list, so (:a) and (:b) both
// become ('q'). An empty list turns into (' '), because many servers reject "in ()" as a syntax
// error.
TEST(WorkflowRunLists, ReplaceListParams) {
    Session s;
    TWorkflowRuntime wf(s.provider.get());
    struct Case {
        std::string sql, list, out;
    };
    const std::vector<Case> cases = {
        {"select a from t where u in (:users)", "'ann','bob'", "select a from t where u in ('ann','bob')"},
        {"select a from t where u in (:users)", "", "select a from t where u in (' ')"},
        {"x in (:a) and y in (:b)", "'q'", "x in ('q') and y in ('q')"},
        // The scan goes on after the text it inserted, so a list that holds "(:" is left alone.
        {"x in (:a) and z = 1", "'(:b)'", "x in ('(:b)') and z = 1"},
        {"no list here", "'q'", "no list here"},
    };
    for (const Case& c : cases) EXPECT_EQ(wf.ReplaceListParams(c.sql, c.list), c.out) << c.sql;
}

TEST(WorkflowRunSql, StartLevelUserPerKind) {
    struct Case {
        std::string kind, statement;
    };
    // The statement looks for the earliest row of the start level. `app_datetime` is converted to
    // a date before the minimum is taken, since day-first text sorts wrongly: "09-02-2026" comes
    // before "10-01-2026" as text but is the later day. Each server kind has its own conversion
    // function and format.
    const std::vector<Case> cases = {
        {"mysql",
         "select updusername,comments from s.invworkflow where recordid = 42 and  "
         "STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') in (select min(STR_TO_DATE(app_datetime,'%Y-%m-%d "
         "%H:%i:%s %p')) from s.invworkflow where app_level = 2 and recordid= 42)"},
        {"ms sql",
         "select updusername,comments from s.invworkflow where recordid = 42 and  CONVERT(datetime, "
         "app_datetime, "
         "101) in (select min(CONVERT(datetime, app_datetime, 101))  from s.invworkflow where app_level = 2 "
         "and "
         "recordid= 42)"},
        {"postgre",
         "select updusername,comments from s.invworkflow where recordid = 42 and  "
         "TO_TimeStamp(app_datetime,'dd-mm-"
         "yyyy hh24:mi:ss')::timestamp in (select Min(TO_TimeStamp(app_datetime,'dd-mm-yyyy "
         "hh24:mi:ss')::timestamp) "
         "from s.invworkflow where app_level = 2 and recordid= 42)"},
        {"oracle",
         "select updusername,comments from s.invworkflow where recordid = 42 and  "
         "TO_DATE(app_datetime,'dd-mm-yyyy "
         "hh24:mi:ss') in (select Min(TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')) from s.invworkflow "
         "where "
         "app_level = 2 and recordid= 42)"},
    };
    for (const Case& c : cases) {
        Session s(c.kind);
        TWorkflowRuntime wf(s.provider.get());
        wf.Schema = "s.";
        wf.StAppLevel = 2;
        // No rows are set up on the fake here, so the user comes back empty and the check that
        // matters is the statement text below.
        EXPECT_EQ(wf.GetStartLevelUser("inv", "42"), "");
        EXPECT_EQ(s.fake->LastSql(), c.statement) << c.kind;
        // The record id stands unquoted in the statement, so text that is not a plain number has
        // to raise; "42 or 1=1" would otherwise change which rows the condition selects.
        EXPECT_THROW(wf.GetStartLevelUser("inv", "42 or 1=1"), std::exception) << c.kind;
    }
}

TEST(WorkflowRunSql, ReportingAndIdentityConditionsPerKind) {
    struct Case {
        std::string kind, reporting, branch;
    };
    // Both sides of each "like" are wrapped in commas so that only whole entries match: ",ann,"
    // fits "%,ann,%" while ",joann," does not. The quote in the value B'1 is doubled to keep the
    // SQL literal intact.
    const std::vector<Case> cases = {
        {"ms sql",
         " and ','+username+',' like (select '%,'+ReportingTo+',%' from qousers where username ='eve')",
         " and ','+branch+',' like '%,'+'B''1'+',%'"},
        {"oracle",
         " and ','||username||',' like (select '%,'||ReportingTo||',%' from qousers where username ='eve')",
         " and ','||branch||',' like '%,'||'B''1'||',%'"},
        {"mysql",
         " and concat(',',username,',') like (select concat('%,',ReportingTo,',%') from qousers where "
         "username "
         "='eve')",
         " and concat(',',branch,',') like concat('%,','B''1',',%')"},
        {"postgre",
         " and concat(',',username,',') like (select concat('%,',ReportingTo,',%') from qousers where "
         "username "
         "='eve')",
         " and concat(',',branch,',') like concat('%,','B''1',',%')"},
    };
    for (const Case& c : cases) {
        Session s(c.kind);
        TWorkflowRuntime wf(s.provider.get());
        TSorvoEVAL parser(s.provider.get());
        // The kind "branch" below is both a column name and this parser variable, whose value
        // becomes the literal in the condition. "ReportingTo" instead compares against a
        // sub-select on the row of eve.
        parser.RegisterVar("branch", 'c', "B'1");
        wf.Parser = &parser;
        platform::TStringList users, kinds;
        users.Add("ann");
        kinds.Add("ReportingTo");
        kinds.Add("bad name");  // never a column name
        wf.FilterUsersByReporting(users, "eve", kinds, "");
        EXPECT_EQ(s.fake->LastSql(), "select * from Qousers where username='ann'" + c.reporting) << c.kind;
        // The fake returns no row for ann, so she is dropped from the list; she has to be added
        // again before the second call, or no statement would be built for her.
        EXPECT_EQ(users.Count(), 0);
        kinds.Clear();
        kinds.Add("branch");
        users.Add("ann");
        wf.FilterUsersByReporting(users, "eve", kinds, "");
        EXPECT_EQ(s.fake->LastSql(), "select * from Qousers where username='ann'" + c.branch) << c.kind;
    }
}

// The automatic steps of one decision are kept apart by a separator no comment holds, so a list of
// delegators in a comment reaches its history row whole and the later steps keep their comments.
TEST(WorkflowRunHistory, AutomaticStepCommentsWithCommas) {
    Session s("postgre");
    TGeneralFunctions& g = s.gf();
    g.IsService = true;
    s.dbm->ServerDateTime = platform::EncodeDateTime(2026, 3, 5, 10, 0, 0, 0);
    g.usergroup = "Z";
    TWorkflowRuntime wf(s.provider.get());
    wf.Ftransid = "inv";
    wf.Wrecordid = "42";
    wf.maxlevel = 5;
    wf.WAppDesc = "Approve";
    wf.WappInt = 4;
    wf.LastAppLevel = 1;
    // While this flag is set, the step's comment names the delegators, here with a comma inside
    // the text. It is cleared before the second step, which then gets the autoforward wording.
    wf.ApprovedByDelegatedUser = true;
    wf.DelegatedUsers = "ann,bob";
    wf.WRoles = "B";
    wf.RecordAutoForward("B,C", "inv", "42", 2, 4);
    wf.ApprovedByDelegatedUser = false;
    wf.RecordAutoForward("D", "inv", "42", 3, 2);
    // Each comment is preceded by the separator, so the text starts with one. The literals are
    // split after \x1f because a hex escape takes in all the hex digits that follow, and the "A"
    // of "Approved" is one.
    ASSERT_EQ(wf.AutoComments,
              std::string("\x1f") + "Approved by alice for ann,bob\x1f" + "Autoforwarded for D role.");
    // Clearing the recorded calls leaves only the statements of `WriteActionHistory` to be
    // examined.
    s.fake->calls.clear();
    wf.WriteActionHistory("");
    std::vector<std::string> comments;
    for (const auto& c : s.fake->calls) {
        const std::string sql = platform::TrimRight(c.sql);
        if (!platform::StartsStr("insert into invWorkflow", sql)) continue;
        // The comment is the last value of the insert. For a statement ending in ,'abc') the last
        // ,' is at `at`, the text starts two characters later, and the length at + 7 - at - 4 = 3
        // leaves off the closing quote and bracket. The right trim above matters because this
        // count takes the bracket as the final character.
        const size_t at = sql.rfind(",'");
        comments.push_back(sql.substr(at + 2, sql.size() - at - 4));
    }
    // The first row's comment is empty, just as the text before the leading separator is.
    EXPECT_EQ(comments,
              (std::vector<std::string>{"", "Approved by alice for ann,bob", "Autoforwarded for D role."}));
}

}  // namespace
