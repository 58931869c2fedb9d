#pragma once
// Cases of the workflow runtime's save step on a real server, written once and run on each kind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/UParse.h"
#include "platform/Numbers.h"
#include "tests/formula/ConditionRows.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/WorkflowFixture.h"

namespace wfruncases {

using wftest::Columns;
using wftest::History;
using wftest::Task;
using wftest::ToText;
using wftest::WorkflowFixture;

struct SaveCase {
    std::string creator, branch;
    Columns columns;
    std::vector<Task> tasks;
    std::vector<History> history;
    std::string status;
};

inline void Check(WorkflowFixture& f, double id, const SaveCase& c) {
    EXPECT_EQ(ToText(f.Row(id)), ToText(c.columns)) << c.creator;
    // A task carries the record's branch unless the case names another.
    std::vector<Task> tasks = c.tasks;
    for (Task& t : tasks)
        if (t.branch.empty()) t.branch = c.branch;
    EXPECT_EQ(ToText(f.Tasks(id)), ToText(tasks)) << c.creator;
    EXPECT_EQ(ToText(f.Histories(id)), ToText(c.history)) << c.creator;
    // Each entry is stamped with the server's time plus one second per entry already written, so the
    // rows stand in order at least a second apart (more when the server's clock ticks between them).
    const std::vector<long> seconds = f.HistorySeconds(id);
    ASSERT_EQ(seconds.size(), c.history.size()) << c.creator;
    for (size_t i = 1; i < seconds.size(); ++i)
        EXPECT_GE(seconds[i] - seconds[i - 1], 1)
            << c.creator << ": history row " << i << " not after the one before";
}

// The first save of a record by creators standing at each level of the three-level workflow.
inline void SavesOfTheLifeCycle(const testsupport::ServerSettings& s, const std::string& kind) {
    WorkflowFixture f(s, kind);
    const std::vector<SaveCase> cases = {
        // Below every level: level 1's users (not old, whose role ended) and ann's delegate get the task.
        {"eve",
         "B1",
         {"WK1", 0, 0, 0, ""},
         {{"eve", "ann", 1, 0, ""}, {"eve", "del", 1, 0, ""}},
         {{0, 0, "eve", ""}},
         "Created"},
        // At level 1: the save approves it; both roles of the mandatory level 2 are pending (not fut,
        // whose role starts tomorrow).
        {"ann",
         "B1",
         {"WK1", 1, 4, 1, "B,C"},
         {{"ann", "bc", 1, 1, ""}, {"ann", "bob", 1, 1, ""}, {"ann", "cat", 1, 1, ""}},
         {{0, 0, "ann", ""}, {1, 4, "ann", ""}},
         "Approve"},
        // At the mandatory level 2 with role B: role C stays pending on the same level.
        {"bob",
         "B1",
         {"WK1", 2, 4, 2, "C"},
         {{"bob", "bc", 1, 2, ""}, {"bob", "cat", 1, 2, ""}},
         {{0, 0, "bob", ""}, {2, 4, "bob", ""}},
         "Approve"},
        // Holding both roles of level 2: level 3 goes to the users of the record's branch only.
        {"bc",
         "B1",
         {"WK1", 2, 4, 2, ""},
         {{"bc", "dan", 1, 2, "B1"}},
         {{0, 0, "bc", ""}, {2, 4, "bc", ""}},
         "Approve"},
        {"bc",
         "B2",
         {"WK1", 2, 4, 2, ""},
         {{"bc", "dora", 1, 2, "B2"}},
         {{0, 0, "bc", ""}, {2, 4, "bc", ""}},
         "Approve"},
        // At the last level: the save approves the record at once, no task.
        {"dan", "B1", {"WK1", 3, 1, 3, ""}, {}, {{0, 0, "dan", ""}, {3, 1, "dan", ""}}, "Approved"},
        // A delegate stands where his delegator's roles put him.
        {"del",
         "B1",
         {"WK1", 1, 4, 1, "B,C"},
         {{"del", "bc", 1, 1, ""}, {"del", "bob", 1, 1, ""}, {"del", "cat", 1, 1, ""}},
         {{0, 0, "del", ""}, {1, 4, "del", ""}},
         "Approve"},
    };
    for (const SaveCase& c : cases) {
        const double id = f.NewRecord(c.branch);
        auto wf = f.Runtime(c.creator);
        ASSERT_TRUE(wf->Active);
        EXPECT_TRUE(f.Save(*wf, id)) << c.creator;
        EXPECT_EQ(wf->AppStatus, c.status) << c.creator;
        EXPECT_EQ(wf->Wwkid, "WK1");
        Check(f, id, c);
    }
}

// Saving again: the creator's own record placed before stays as it is; a record saved while its form had
// no workflow enters it now; another user's save of a record in mid-approval is not let through.
inline void SavesAgain(const testsupport::ServerSettings& s, const std::string& kind) {
    WorkflowFixture f(s, kind);
    const double id = f.NewRecord();
    auto eve = f.Runtime("eve");
    ASSERT_TRUE(f.Save(*eve, id));
    EXPECT_TRUE(eve->DoWorkflowProcess("inv", "inv", platform::FloatToStr(id)));
    EXPECT_FALSE(f.Save(*eve, id));
    EXPECT_EQ(ToText(f.Row(id)), ToText(Columns{"WK1", 0, 0, 0, ""}));
    EXPECT_EQ(f.Histories(id).size(), 1u);
    EXPECT_EQ(f.Tasks(id).size(), 2u);

    const double ann1 = f.NewRecord();
    auto ann = f.Runtime("ann");
    ASSERT_TRUE(f.Save(*ann, ann1));
    auto bob = f.Runtime("bob");
    EXPECT_FALSE(bob->DoWorkflowProcess("inv", "inv", platform::FloatToStr(ann1)))
        << "ann's record waits for bob";

    const double before = f.NewRecord();  // saved before the form had a workflow: wkid empty
    EXPECT_TRUE(bob->DoWorkflowProcess("inv", "inv", platform::FloatToStr(before)));
    // A record id is a number; other text never reaches a statement.
    EXPECT_THROW(bob->DoWorkflowProcess("inv", "inv", platform::FloatToStr(before) + " or 1=1"),
                 std::exception);
}

// A role of the mandatory level without users, ForceUsersAppr on, and jumps requested by the event
// handler.
inline void Variants(const testsupport::ServerSettings& s, const std::string& kind) {
    {
        WorkflowFixture f(s, kind);
        f.RemoveRoles("C");
        const double id = f.NewRecord();
        auto ann = f.Runtime("ann");
        ASSERT_TRUE(f.Save(*ann, id));
        Check(f, id,
              {"ann",
               "B1",
               {"WK1", 2, 4, 1, "B"},
               {{"ann", "bc", 1, 1, ""}, {"ann", "bob", 1, 1, ""}},
               {{1, 0, "ann", ""}, {2, 4, "ann", "Autoapproved for C role."}},
               ""});
    }
    {
        WorkflowFixture f(s, kind);
        f.parser->RegisterVar("Qop_WK1ForceUsersAppr", 'c', "T");
        const double id = f.NewRecord();
        auto ann = f.Runtime("ann");
        ASSERT_TRUE(f.Save(*ann, id));
        Check(f, id,
              {"ann (force)",
               "B1",
               {"WK1", 0, 0, 0, ""},
               {{"ann", "ann", 1, 0, ""}, {"ann", "del", 1, 0, ""}},
               {{0, 0, "ann", ""}},
               ""});
        EXPECT_EQ(ann->AppStatus, "Created");
        const double last = f.NewRecord();
        auto dan = f.Runtime("dan");
        ASSERT_TRUE(f.Save(*dan, last));
        Check(f, last,
              {"dan (force)",
               "B1",
               {"WK1", 0, 0, 0, ""},
               {{"dan", "ann", 1, 0, ""}, {"dan", "del", 1, 0, ""}},
               {{0, 0, "dan", ""}},
               ""});
    }
    {
        WorkflowFixture f(s, kind);
        f.Exec("delete from qoattachworkflow");
        f.StoreWorkflow("WK2", "Four levels", wftest::FourLevelProps());
        f.Attach("WK2", "inv");
        struct Jump {
            std::string target;
            SaveCase expect;
        };
        const std::vector<Jump> jumps = {
            {"4",
             {"jump to 4",
              "B1",
              {"WK2", 3, 2, 1, ""},
              {{"ann", "dan", 1, 3, ""}, {"ann", "dora", 1, 3, ""}},
              {{1, 0, "ann", ""}, {2, 2, "ann", "Skipped"}, {3, 2, "ann", "Skipped"}},
              "Review"}},
            {"100",
             {"jump to 100",
              "B1",
              {"WK2", 4, 1, 1, ""},
              {},
              {{0, 0, "ann", ""}, {4, 1, "ann", ""}},
              "Approved"}},
        };
        for (const Jump& j : jumps) {
            const double id = f.NewRecord();
            auto ann = f.Runtime("ann");
            int raised = 0;
            ann->WorkFlowAction = [&] {
                if (raised++ == 0) f.parser->RegisterVar("WF_AppLevel", 'n', j.target);
            };
            ASSERT_TRUE(f.Save(*ann, id));
            EXPECT_EQ(ann->AppStatus, j.expect.status) << j.target;
            Check(f, id, j.expect);
        }
    }
}

// WK2 attached to "inv" under `large` and WK1 under `small`; ann saves a record of 10 and one of 5000, and
// each takes the workflow whose condition holds for it.
inline std::pair<double, double> SaveSmallAndLarge(WorkflowFixture& f, const std::string& large,
                                                   const std::string& small) {
    f.Exec("delete from qoattachworkflow");
    f.StoreWorkflow("WK2", "Four levels", wftest::FourLevelProps());
    f.Attach("WK2", "inv", large);
    f.Attach("WK1", "inv", small);
    const double smallId = f.NewRecord("B1", 10), largeId = f.NewRecord("B1", 5000);
    auto ann = f.Runtime("ann");
    EXPECT_TRUE(f.Save(*ann, smallId));
    EXPECT_TRUE(f.Save(*ann, largeId));
    EXPECT_EQ(ToText(f.Row(smallId)), ToText(Columns{"WK1", 1, 4, 1, "B,C"}));
    EXPECT_EQ(ToText(f.Row(largeId)), ToText(Columns{"WK2", 1, 4, 1, ""}));
    return {smallId, largeId};
}

// One runtime serving records of two workflows: each record's own row decides, and the props follow the
// record's workflow.
inline void OneRuntimeTwoRecords(const testsupport::ServerSettings& s, const std::string& kind) {
    WorkflowFixture f(s, kind);
    const auto [small, large] = SaveSmallAndLarge(f, "IIF(amount>1000,{T},{F})", "IIF(amount>1000,{F},{T})");
    EXPECT_EQ(ToText(f.Tasks(large)),
              ToText(std::vector<Task>{{"ann", "bc", 1, 1, "B1"}, {"ann", "bob", 1, 1, "B1"}}));

    auto eve = f.Runtime("eve");
    const double mine = f.NewRecord("B1", 10);
    ASSERT_TRUE(f.Save(*eve, mine));
    EXPECT_FALSE(eve->DoWorkflowProcess("inv", "inv", platform::FloatToStr(large)));
    EXPECT_EQ(eve->Wwkid, "WK2");
    EXPECT_EQ(eve->StAppLevel, 1);
    EXPECT_EQ(eve->maxlevel, 4);
    EXPECT_TRUE(eve->DoWorkflowProcess("inv", "inv", platform::FloatToStr(mine)));
    EXPECT_EQ(eve->Wwkid, "WK1");
    EXPECT_EQ(eve->StAppLevel, 0);
    EXPECT_EQ(eve->maxlevel, 3);
    EXPECT_EQ(eve->AppStatus, "Created");
}

// An attachment's condition may be a bare comparison, which the formula engine answers "1" or "0": the
// record whose comparison holds takes that workflow.
inline void ComparisonConditionsChooseTheWorkflow(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    WorkflowFixture f(s, kind);
    SaveSmallAndLarge(f, "amount>1000", "amount<1000");
}

// An attachment's condition of every form of the condition table, on a record of 12.5: one that holds
// chooses the workflow, one that does not leaves the record without one, and one the language cannot read
// fails the save's workflow step with the refusal, writing nothing.
inline void ConditionsChooseOrFailTheWorkflow(const testsupport::ServerSettings& s, const std::string& kind) {
    using conditionrows::Outcome;
    WorkflowFixture f(s, kind);
    for (const conditionrows::ConditionRow& row : conditionrows::Rows()) {
        SCOPED_TRACE(row.text.substr(0, 40));
        f.Exec("delete from qoattachworkflow");
        f.Attach("WK1", "inv", row.text);
        const double id = f.NewRecord("B1", 12.5);
        auto ann = f.Runtime("ann");
        if (row.outcome == Outcome::Refused) {
            try {
                f.Save(*ann, id);
                ADD_FAILURE() << "the workflow step passed";
            } catch (const EExpressionError& e) {
                EXPECT_EQ(e.Cause, row.cause);
            }
        } else {
            f.Save(*ann, id);
        }
        EXPECT_EQ(f.Row(id).wkid, row.outcome == Outcome::Holds ? "WK1" : "");
    }
}

}  // namespace wfruncases

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_WORKFLOWRUN_SERVER_CASES(Suite, server, kind)                                        \
    QO_SERVER_CASES(Suite, server, kind, wfruncases, SavesOfTheLifeCycle, SavesAgain, Variants, \
                    OneRuntimeTwoRecords, ComparisonConditionsChooseTheWorkflow,                \
                    ConditionsChooseOrFailTheWorkflow)
