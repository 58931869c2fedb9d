// Field preparation, drop-downs and field refresh without a server, on the store's test form (the customer
// field is a source-key drop-down whose query a scripted connection answers).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;
using validatetest::Rows;

namespace {

struct Prep {
    Session s;
    Form f{s};
    // A reference into the form, so it has to be declared after it.
    TValidate& v = f.v;
    int queries = 0;
    pFld Field(const std::string& name) { return f.def().GetField(name); }
    void Expression(const std::string& name, const std::string& expr) {
        pFld x = Field(name);
        // The text and its prepared form are set together so that they describe the same
        // expression.
        x->cexp = expr;
        x->Exprn = v.Parser->Prepare(expr);
    }
    void Answer(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
        // The columns and rows are copied because the handler outlives this call. It also keeps a
        // pointer to this object for the counter, so a Prep must not be moved or copied once
        // Answer was called.
        s.fake->onQuery = [this, columns, rows](const std::string&, const db::Params&) {
            ++queries;
            return Rows(columns, rows);
        };
    }
};

TEST(ValidatePrepare, AnAcceptFieldStoresItsExpressionThenTheFirstColumnOfItsQuery) {
    Prep p;
    pFld c = p.Field("customer");
    c->ModeofEntry = "accept";
    p.Expression("customer", "{typed}");
    p.Answer({"custname"}, {{"FromSql"}});
    // The expression yields "typed" first and the query then replaces it. The record and the
    // parser variable must both end with the query's value.
    const PFieldRec rec = p.v.PrepareField(c, 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Value, "FromSql");
    EXPECT_EQ(p.queries, 1);
    EXPECT_EQ(p.v.Parser->GetVarValue("customer"), "FromSql");
}

TEST(ValidatePrepare, ASelectFieldTakesTheOnlyRecordWithItsIdOrOpensNothingInFastDataMode) {
    {
        Prep p;
        p.Field("customer")->Autoselect = true;
        p.Answer({"customerid", "custname"}, {{"1024", "Cash"}});
        // The result has a single record, so it is taken without a choice by the user: the id from
        // the first column and the text from the second.
        const PFieldRec rec = p.v.PrepareField(p.Field("customer"), 1);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->Value, "Cash");
        EXPECT_EQ(rec->IdValue, 1024);
    }
    {
        Prep p;
        p.v.FastDataFlag = true;
        p.Answer({"customerid", "custname"}, {{"1024", "Cash"}});
        // The count of 0 matters as much as the null, since it shows that the mode returns before
        // the query is sent.
        EXPECT_EQ(p.v.PrepareField(p.Field("customer"), 1), nullptr);
        EXPECT_EQ(p.queries, 0);
    }
}

TEST(ValidatePrepare, AFillFieldWithoutItsLinkFieldIsNotPrepared) {
    Prep p;
    pFld note = p.Field("note");
    note->ModeofEntry = "fill";
    note->LinkField = "customer";
    note->SourceField = "custname";
    EXPECT_EQ(p.v.PrepareField(note, 1), nullptr);  // the link field is empty: nothing stored
    note->LinkField = "nosuch";
    EXPECT_EQ(p.v.PrepareField(note, 1), nullptr);
    // Both calls return null; the trace is what tells a link field that does not exist from one
    // that is merely empty.
    EXPECT_NE(std::find(p.s.trace.begin(), p.s.trace.end(), "Master field of note is not found."), p.s.trace.end());
}

TEST(ValidateDropDown, GridRowsWithoutRowParentsAndValuesTheQueryDoesNotReturn) {
    {
        Prep p;  // a grid drop-down that does not depend on its own row is loaded for row 1 only
        pFld item = p.Field("item");
        item->ModeofEntry = "select";
        p.f.st.Put("item", 3, "bolt");
        const PFieldRec rec = p.f.sd().GetFieldRec(item, 3);
        // The same record comes back untouched and no query is sent, because the row is 3.
        EXPECT_EQ(p.v.LoadDropDown(item, rec), rec);
        EXPECT_EQ(p.queries, 0);
    }
    // The query returns Cash and Bank but not the stored Zed. An ordinary drop-down then loses its
    // value, while the component type "cl" keeps it.
    for (const auto& [component, expected] :
         std::vector<std::pair<std::string, std::string>>{{"", ""}, {"cl", "Zed"}}) {
        Prep p;
        pFld c = p.Field("customer");
        c->ComponentType = component;
        p.Answer({"customerid", "custname"}, {{"1", "Cash"}, {"2", "Bank"}});
        p.f.sd().SubmitValue("customer", 1, "Zed", "", 9, 0, 0);
        const PFieldRec rec = p.v.LoadDropDown(c, p.f.sd().GetFieldRec(c, 1));
        EXPECT_EQ(rec->Value, expected) << component;
        EXPECT_EQ(p.queries, 1);
    }
}

TEST(ValidateDropDown, DependentsInOtherFramesAreCollectedForTheClient) {
    Prep p;
    pFld c = p.Field("customer");
    c->Dependents = std::make_unique<platform::TStringList>(platform::TStringList{"amount", "qty", "price", "qty"});
    c->DependentTypes = "nnnn";
    p.v.RefreshDropDownDependents(c, 1);
    // Of the four names amount is left out and the repeated qty appears once, in the order of the
    // list.
    EXPECT_EQ(p.v.FldDependentFields, "qty,price");
    c->Dependents.reset();
    p.v.RefreshDropDownDependents(c, 1);
    // Without dependents the result is a single comma and not an empty text, and the names
    // collected before are gone.
    EXPECT_EQ(p.v.FldDependentFields, ",");
}

TEST(ValidateRefresh, TypedValuesSqlValuesAndExpressions) {
    {
        Prep p;  // the SQL of an accept field replaces a typed value
        pFld c = p.Field("customer");
        c->ModeofEntry = "accept";
        p.Answer({"custname"}, {{"FromSql"}});
        p.f.st.Put("customer", 1, "typed");
        EXPECT_EQ(p.v.RefreshField(c, 1, false), "FromSql");
        EXPECT_EQ(p.f.sd().GetFieldValue("customer", 1), "FromSql");
    }
    {
        Prep p;  // without SQL a typed value is replaced by the expression only for a parent's change
        p.s.gf().IsService = false;
        p.Expression("docno", "{computed}");
        p.f.st.Put("docno", 1, "typed");
        EXPECT_EQ(p.v.RefreshField(p.Field("docno"), 1, false), "typed");
        // The third argument says that the refresh comes from a parent's change; only then does
        // the expression win over the typed text.
        EXPECT_EQ(p.v.RefreshField(p.Field("docno"), 1, true), "computed");
        EXPECT_EQ(p.f.sd().GetFieldValue("docno", 1), "computed");
    }
    {
        Prep p;  // a numeric calculated field whose expression gives nothing keeps its value
        pFld amount = p.Field("amount");
        amount->ModeofEntry = "calculate";
        p.Expression("amount", "{}");
        p.f.st.Put("amount", 1, "12.50");
        // The returned text is empty although the store keeps 12.50, so the return value must not
        // be taken for the stored one.
        EXPECT_EQ(p.v.RefreshField(amount, 1, false), "");
        EXPECT_EQ(p.f.sd().GetFieldValue("amount", 1), "12.50");
        // Only the expression's text changes, without preparing it again, and the next refresh
        // already gives 3+4 in the field's two decimals.
        amount->cexp = "3+4";
        EXPECT_EQ(p.v.RefreshField(amount, 1, false), "7.00");
    }
    Prep p;
    // An unknown field name gives an empty text instead of an exception.
    EXPECT_EQ(p.v.RefreshField("nosuchfield", 1), "");
}

}  // namespace
