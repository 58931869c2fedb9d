/*
 * Checks which rows a dataset shows under a filter expression, which expressions are refused, and
 * how an active filter follows edits. MakeRows supplies four rows keyed k1 to k4, and Keys joins
 * the visible keys into one text, so a result is compared as a short list. The filter text is
 * parsed when the filter is switched on, or at once if it already is on; TCdsFilter can also be
 * built and asked about a row without a dataset, as the nesting test does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ClientDataSet.h"
#include "platform/Exception.h"

using namespace platform;

namespace {

// key  task   TaskName  IndexNo  fldtablename  fldcolumnname  CONSTRAINT_NAME  SELF_TABLE  CONSTRAINT_TYPE
void MakeRows(TClientDataSet& ds) {
    // The order of these definitions is the order of the eleven values in each row below. The rows
    // are chosen to differ in small ways: task is null in k1 and blank in k2, and k3's empxmaster
    // differs from emp_master only where the underscore stands.
    ds.AddFieldDef("key", TFieldType::ftString, 10);
    ds.AddFieldDef("task", TFieldType::ftString, 20);
    ds.AddFieldDef("TaskName", TFieldType::ftString, 20);
    ds.AddFieldDef("IndexNo", TFieldType::ftInteger);
    ds.AddFieldDef("fldtablename", TFieldType::ftString, 30);
    ds.AddFieldDef("fldcolumnname", TFieldType::ftString, 30);
    ds.AddFieldDef("CONSTRAINT_NAME", TFieldType::ftString, 30);
    ds.AddFieldDef("SELF_TABLE", TFieldType::ftString, 30);
    ds.AddFieldDef("CONSTRAINT_TYPE", TFieldType::ftString, 2);
    ds.AddFieldDef("Amount", TFieldType::ftBCD);
    ds.AddFieldDef("Due", TFieldType::ftDate);
    ds.CreateDataSet();
    ds.AppendRecord({"k1", std::nullopt, "Approve", "2", "emp_master", "Name", "fk_emp_dept", "emp", "F",
                     "10.5", "15/01/2024"});
    ds.AppendRecord(
        {"k2", "", "approve", "1", "EMP_MASTER", "code", "pk_emp", "emp", "P", "3", "16/01/2024"});
    ds.AppendRecord(
        {"k3", "mail", "Review", "2", "empxmaster", "name", "fk_x", "dept", "F", std::nullopt, std::nullopt});
    ds.AppendRecord(
        {"k4", "post", "APPROVE", "2", "dept", "name", "uq_dept", "emp", "U", "-1", "01/02/2024"});
}

// Walks the visible rows and leaves the cursor at Eof; with no rows it returns an empty text,
// which is what a case expecting nothing gives.
std::string Keys(TClientDataSet& ds) {
    std::string out;
    for (ds.First(); !ds.Eof(); ds.Next()) out += (out.empty() ? "" : ",") + ds.FieldByName("key").AsString();
    return out;
}

struct FilterCase {
    const char* Expression;
    TFilterOptions Options;
    const char* Keys;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << '"' << c.Expression << "\" options " << c.Options;
}

class CdsFilter : public ::testing::TestWithParam<FilterCase> {};

}  // namespace

// Each case switches the filter off again and expects all four rows, so a filter hides rows
// without removing them.
TEST_P(CdsFilter, ShowsTheMatchingRows) {
    const auto& c = GetParam();
    TClientDataSet ds;
    MakeRows(ds);
    ds.SetFilterOptions(c.Options);
    ds.SetFilter(c.Expression);
    ds.SetFiltered(true);
    EXPECT_EQ(Keys(ds), c.Keys) << c.Expression;
    // The expected count is the number of commas plus one, or 0 for an empty list: "k1,k2,k4" has
    // two commas and so three rows.
    EXPECT_EQ(ds.RecordCount(),
              static_cast<int>(std::count(c.Keys, c.Keys + std::strlen(c.Keys), ',')) + (*c.Keys ? 1 : 0));
    ds.SetFiltered(false);
    EXPECT_EQ(Keys(ds), "k1,k2,k3,k4");
}

// A comparison with null is neither true nor false, and "not" does not change that: not (task =
// 'mail') leaves out k1. Dates compare as dates, so 01/02/2024 passes >= '16/01/2024' although its
// text sorts lower. A trailing * matches any ending unless foNoPartialCompare makes it an ordinary
// character. "and" binds tighter than "or", and "not" applies to the whole comparison after it.
INSTANTIATE_TEST_SUITE_P(
    Expressions, CdsFilter,
    ::testing::Values(
        // Null is neither <> '' nor = ''.
        FilterCase{"task <> ''", foCaseInsensitive, "k3,k4"},
        FilterCase{"task is null or task = ''", foCaseInsensitive, "k1,k2"}, FilterCase{"task = ''", 0, "k2"},
        FilterCase{"not (task = 'mail')", 0, "k2,k4"}, FilterCase{"task is not null", 0, "k2,k3,k4"},
        FilterCase{"lower(TaskName) = 'approve' and IndexNo = 2", 0, "k1,k4"},
        FilterCase{"lower(TaskName) = 'approve'", 0, "k1,k2,k4"}, FilterCase{"TaskName = 'approve'", 0, "k2"},
        FilterCase{"TaskName = 'approve'", foCaseInsensitive, "k1,k2,k4"},
        FilterCase{"IndexNo = 2.0", 0, "k1,k3,k4"}, FilterCase{"IndexNo > 1 and IndexNo <= 2", 0, "k1,k3,k4"},
        FilterCase{"IndexNo != 2", 0, "k2"},
        // "like" is equality ignoring case; "_" stands for itself.
        FilterCase{" fldtablename like 'emp_master'", foCaseInsensitive, "k1,k2"},
        FilterCase{"fldtablename like 'emp_master' and fldcolumnname like 'name'", foCaseInsensitive, "k1"},
        FilterCase{"( fldtablename like 'EMP_MASTER')", 0, "k1,k2"},
        FilterCase{"fldtablename like 'emp%'", 0, "k1,k2,k3"},
        FilterCase{"fldtablename not like 'emp%'", 0, "k4"},
        FilterCase{" (CONSTRAINT_NAME like 'pk_emp') OR ((SELF_TABLE = 'emp') AND  (CONSTRAINT_TYPE = 'F'))",
                   foCaseInsensitive, "k1,k2"},
        FilterCase{" (CONSTRAINT_NAME like 'uq_dept')", foCaseInsensitive, "k4"},
        FilterCase{"SELF_TABLE = 'emp' and not CONSTRAINT_TYPE = 'F'", 0, "k2,k4"},
        FilterCase{"CONSTRAINT_TYPE in ('P', 'U')", 0, "k2,k4"}, FilterCase{"Amount > 3", 0, "k1"},
        FilterCase{"Amount < 0 or Amount is null", 0, "k3,k4"}, FilterCase{"Due >= '16/01/2024'", 0, "k2,k4"},
        FilterCase{"key = 'k*'", 0, "k1,k2,k3,k4"}, FilterCase{"key = 'k*'", foNoPartialCompare, ""},
        FilterCase{"[SELF_TABLE] = 'dept'", 0, "k3"}, FilterCase{"", 0, "k1,k2,k3,k4"}));

TEST(CdsFilterErrors, BadExpressionsRaiseAndLeaveTheFilterOff) {
    TClientDataSet ds;
    MakeRows(ds);
    for (const char* bad :
         {"task = ", "task = 'x", "(task = 'x'", "nosuch = 1", "task ~ 'x'", "foo(task) = 1"}) {
        // Accepted without complaint because the filter is off; the text is first parsed by
        // SetFiltered(true), which raises and leaves the flag false with all four rows visible.
        ds.SetFilter(bad);
        EXPECT_THROW(ds.SetFiltered(true), EDatabaseError) << bad;
        EXPECT_FALSE(ds.Filtered());
        EXPECT_EQ(ds.RecordCount(), 4);
    }
}

// Brackets, "not" and function calls each count as nesting, and more than 256 levels raises an
// ordinary database error. The 300 calls are just past the limit, the other two far beyond it.
TEST(CdsFilterErrors, DeepNestingRaisesNamingTheFilter) {
    std::vector<TFieldDef> fields(1);
    fields[0].Name = "task";
    fields[0].Size = 20;
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const std::string parens = repeat("(", 20000) + "task = 'x'" + repeat(")", 20000);
    const std::string nots = repeat("not ", 30000) + "task = 'x'";
    const std::string calls = repeat("lower(", 300) + "task" + repeat(")", 300) + " = 'x'";
    for (const std::string& deep : {parens, nots, calls}) {
        try {
            TCdsFilter filter(deep, fields, false);
            ADD_FAILURE() << "no error for " << deep.substr(0, 20);
        } catch (const EDatabaseError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can only match at the start, so this checks the
            // beginning of the message without fixing the position number that follows.
            EXPECT_EQ(
                message.rfind(
                    "Filter expression incorrectly formatted: nested more than 256 levels deep at position ",
                    0),
                0u)
                << message.substr(0, 200);
            // The message also quotes the expression, at least its first 1000 characters.
            EXPECT_NE(message.find(deep.substr(0, 1000)), std::string::npos);
        }
    }
    // Nesting within the limit and long runs of "and"/"or" are fine.
    const TCdsFilter nested(repeat("(", 200) + "task = 'x'" + repeat(")", 200), fields, false);
    // Matches takes the row's values in field order; here the row has the single column task.
    EXPECT_TRUE(nested.Matches({std::string("x")}));
    // A chain joined by "and" stays at one level however long it is, so 30001 comparisons are
    // accepted where 30000 nested "not" are refused. The same holds for "or" below.
    const TCdsFilter anded("task = 'x'" + repeat(" and task = 'x'", 30000), fields, false);
    EXPECT_TRUE(anded.Matches({std::string("x")}));
    EXPECT_FALSE(anded.Matches({std::string("y")}));
    // Only the last comparison can match "x", so the whole chain has to be evaluated to find it.
    const TCdsFilter ored("task = 'a'" + repeat(" or task = 'a'", 30000) + " or task = 'x'", fields, false);
    EXPECT_TRUE(ored.Matches({std::string("x")}));
    EXPECT_FALSE(ored.Matches({std::nullopt}));
}

TEST(CdsFilterEdits, PostedRowsFollowTheFilter) {
    TClientDataSet ds;
    MakeRows(ds);
    ds.SetFilter("task <> ''");
    ds.SetFiltered(true);
    // Only k3 and k4 have a task that is neither null nor blank.
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.First();
    ds.Edit();
    ds.FieldByName("task").SetAsString("");
    ds.Post();  // no longer matches
    EXPECT_EQ(Keys(ds), "k4");
    ds.Append();
    ds.FieldByName("key").SetAsString("k5");
    ds.FieldByName("task").SetAsString("new");
    ds.Post();
    EXPECT_EQ(Keys(ds), "k4,k5");
    ds.Append();
    ds.FieldByName("key").SetAsString("k6");
    ds.Post();  // null task: hidden
    EXPECT_EQ(Keys(ds), "k4,k5");
    ds.SetFiltered(false);
    // The rows hidden along the way, k3 with its blanked task and k6 with a null one, were kept
    // and return in their old order.
    EXPECT_EQ(Keys(ds), "k1,k2,k3,k4,k5,k6");
    // Changing the text of an active filter applies it at once.
    ds.SetFiltered(true);
    ds.SetFilter("key = 'k6'");
    EXPECT_EQ(Keys(ds), "k6");
    EXPECT_TRUE(ds.Locate("key", "k6"));
    // Locate sees only visible rows, so k1 is not found although it is still in the dataset.
    EXPECT_FALSE(ds.Locate("key", "k1"));
}
