// Popup parent rows, the row-validity test and the popup-row test of the transaction walk, on the delivery
// test form: lines (dc2, item code and quantity) with batch rows (popup dc3, bound by sub3_itemcode).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;

namespace {

std::string DeliveryForm() {
    return platform::ReadFileBytes(testsupport::FormFixture("sdel.xml"));
}

struct Delivery {
    // The session must be declared before the form, because members are built in this order and
    // the form is constructed from the session.
    Session s;
    Form f{s, DeliveryForm()};
    void Line(int row, const std::string& item, const std::string& qty) {
        f.st.Put("itemcode", row, item);
        f.st.Put("qty", row, qty);
    }
    // The default "T" marks a row as filled automatically; a test passes an empty text for a row
    // made by hand.
    void Batch(int row, const std::string& item, const std::string& batch, const std::string& autofill = "T") {
        f.st.Put("sub3_itemcode", row, item);
        f.st.Put("batch", row, batch);
        f.st.Put("bqty", row, "1");
        f.st.Put("sub3_autofill", row, autofill);
    }
    // Item code and batch of the popup rows in row order, so one comparison shows which rows
    // remain, what they are bound to and how they were renumbered.
    std::vector<std::string> Batches() {
        std::vector<std::string> out;
        for (int r = 1; r <= f.sd().GetRowCount(3); ++r)
            out.push_back(f.sd().GetFieldValue("sub3_itemcode", r) + "/" + f.sd().GetFieldValue("batch", r));
        return out;
    }
};

TEST(ValidatePopupRows, ParentValuesFindThePopupRowsOfAParentRowAndBack) {
    Delivery d;
    d.Line(1, "A1", "2");
    d.Line(2, "B2", "3");
    d.Batch(1, "A1", "x");
    d.Batch(2, "B2", "y");
    d.Batch(3, "a1", "z");  // text compares without regard to case
    TValidate& v = d.f.v;
    platform::TStringList list;
    // The list pairs the popup's field with the value of the parent row, and GetActualRows then
    // searches the popup rows for that pair.
    v.GetParentValue(3, 1, "itemcode", list);
    EXPECT_EQ(list.Text(), "sub3_itemcode=A1\r\n");
    EXPECT_EQ(v.GetActualRows(3, list), "1,3");
    platform::TStringList none;
    // An empty list matches no row, rather than all of them.
    EXPECT_EQ(v.GetActualRows(3, none), "");

    v.GetParentActiveRow(2, 0);
    EXPECT_EQ(v.ErrorStr, "");
    EXPECT_EQ(v.Parser->GetVarValue("activeprow"), "2");
    EXPECT_EQ(v.Parser->GetVarValue("itemcode"), "B2");
    EXPECT_EQ(v.GetParentActiveRowNo(3, 0), 1);

    // No line has the item C3. The failure is reported in ErrorStr and not by an exception, so
    // callers have to look there.
    d.Batch(4, "C3", "w");
    v.GetParentActiveRow(4, 0);
    EXPECT_EQ(v.ErrorStr, "Active parentrow is not found.");

    v.Parser->RegisterVar("activeprow", "n", "1");
    EXPECT_EQ(v.GetActualRowNo(3, 0), 2);
    EXPECT_EQ(v.GetActualRowNo(2, 0), 0);
}

TEST(ValidatePopupRows, AParentValueChangeRewritesOnlyTheRowsBoundToTheOldValue) {
    Delivery d;
    d.Line(1, "B2", "2");  // already changed from A1
    d.Line(2, "A1", "3");
    d.Batch(1, "A1", "x");
    d.Batch(2, "C3", "y");
    d.Batch(3, "A1", "z");
    TValidate& v = d.f.v;
    const pFld item = d.f.def().GetField("itemcode");
    ASSERT_TRUE(item->IsParentField);
    // The line already holds B2, so the old value must be passed in to find the rows. Rows 1 and 3
    // match A1 and are rewritten; row 2 with C3 is left alone.
    v.UpdatePopParentChanges(item, "B2", "A1", 1);
    EXPECT_EQ(d.Batches(), (std::vector<std::string>{"B2/x", "C3/y", "B2/z"}));
    EXPECT_EQ(v.Parser->GetVarValue("sub3_itemcode"), "B2");

    // From an empty old value only rows bound to the empty value are rewritten.
    d.Batch(4, "", "e");
    d.Line(3, "D4", "1");
    v.UpdatePopParentChanges(item, "D4", "", 3);
    EXPECT_EQ(d.Batches(), (std::vector<std::string>{"B2/x", "C3/y", "B2/z", "D4/e"}));
}

TEST(ValidatePopupRows, DeletingAParentRowsPopupRowsTakesHandMadeRowsToo) {
    Delivery d;
    d.Line(1, "A1", "2");
    d.Line(2, "B2", "3");
    d.Batch(1, "A1", "x");
    d.Batch(2, "B2", "y");
    d.Batch(3, "A1", "hand", "");
    d.f.v.DeleteDetailRows(2, 1);
    EXPECT_EQ(d.Batches(), (std::vector<std::string>{"B2/y"}));
}

TEST(ValidatePopupRows, PopupRowsWithoutAParentRowGo) {
    Delivery d;
    d.Line(1, "A1", "2");
    d.Batch(1, "Z9", "x");
    d.Batch(2, "A1", "y");
    d.Batch(3, "Q8", "z");
    d.f.v.DeletePopRows(3);
    EXPECT_EQ(d.Batches(), (std::vector<std::string>{"A1/y"}));
    EXPECT_TRUE(d.f.v.IsParentFieldsBound(3, 1));
    // After the deletion A1/y is row 1 and there is no row 2, so nothing is bound there.
    EXPECT_FALSE(d.f.v.IsParentFieldsBound(3, 2));
}

TEST(ValidatePopupRows, APopupRowWithEmptyBoundFieldsIsNotBound) {
    Delivery d;
    // There is no line with the item A1 here. IsPopRowBound looks at whether the row's own binding
    // fields are filled, not at whether a parent row exists.
    d.Batch(1, "A1", "x");
    d.Batch(2, "", "y");
    EXPECT_TRUE(d.f.v.IsPopRowBound(3, 1));
    EXPECT_FALSE(d.f.v.IsPopRowBound(3, 2));
}

TEST(ValidatePopupRows, SubmitParentValuesWritesTheBindingListIntoTheRow) {
    Delivery d;
    d.Line(1, "A1", "2");
    TValidate& v = d.f.v;
    v.GetParentValue(3, 1, "itemcode", v.ParentList);
    v.ParentList.Add("sub3_autofill=T");
    v.SubmitParentValues(1);
    EXPECT_EQ(d.f.sd().GetFieldValue("sub3_itemcode", 1), "A1");
    EXPECT_EQ(d.f.sd().GetFieldValue("sub3_autofill", 1), "T");
}

// Row validity: 1 valid, 0 empty or marked invalid, -1 a mandatory field (the item code) empty.
TEST(ValidateRowValidity, FollowsTheValuesOfTheRow) {
    // A quantity of 0 counts as empty, so a row with nothing else gives 0, while a quantity of 2
    // without an item gives -1. The mark F in either case overrides filled values, but the mark T
    // does not excuse a missing item.
    struct Case {
        std::string item, qty, valid;
        int expected;
    };
    const std::vector<Case> cases = {
        {"A1", "2", "", 1},  {"", "", "", 0},      {"", "0", "", 0},   {"", "2", "", -1},
        {"A1", "2", "F", 0}, {"A1", "2", "f", 0}, {"", "", "T", -1}, {"A1", "", "T", 1},
    };
    for (const Case& c : cases) {
        Delivery d;
        d.f.st.Put("itemcode", 1, c.item);
        d.f.st.Put("qty", 1, c.qty);
        if (!c.valid.empty()) d.f.st.Put("validrow2", 1, c.valid);
        EXPECT_EQ(d.f.v.GetRowValidity(2, 1), c.expected) << c.item << "|" << c.qty << "|" << c.valid;
    }
    Delivery loading;
    // This form has no row values and would otherwise give 0; the value "l" of onsave makes the
    // row count as valid.
    loading.f.v.Parser->RegisterVar("onsave", "c", "l");
    EXPECT_EQ(loading.f.v.GetRowValidity(2, 1), 1);
}

}  // namespace
