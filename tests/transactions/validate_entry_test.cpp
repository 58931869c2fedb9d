// Field entry and exit without a server.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;
using validatetest::Rows;

namespace {

// A dataset on the fake connection holding `sql` as its statement (the field's query).
std::unique_ptr<TXDS> FieldQuery(TValidate& v, const std::string& sql) {
    // Setting the text sends nothing to the connection; the query runs when an entry needs it. The
    // caller owns the dataset and hands it to the field's QSelect.
    auto q = v.NewDataset();
    q->CDS->SetCommandText(sql);
    return q;
}

// A header field has a single value in row 1. Entering it for row 5 reads that value and must not
// create a row 5, hence the index of -1.
TEST(ValidateEntry, HeaderFieldsAreRowOneAndUnknownFieldsFail) {
    Session s;
    Form f(s);
    f.st.Put("docno", 1, "A7");
    ASSERT_TRUE(f.v.EnterField("docno", 5));
    EXPECT_EQ(f.v.FieldValue, "A7");
    EXPECT_EQ(f.sd().GetFieldIndex("docno", 5), -1);
    EXPECT_EQ(f.v.Parser->GetVarValue("docno"), "A7");
    EXPECT_FALSE(f.v.EnterField("nosuch", 1));
    // An unknown field fails without a message, so a caller has to look at the return value and
    // not at ErrorStr.
    EXPECT_EQ(f.v.ErrorStr, "");
    EXPECT_FALSE(f.v.ExitField("nosuch", 1, "x", 0));
}

// AutoValue separates a field the user emptied from one the system left empty. Both hold an empty
// string, and only the second is filled from the query.
TEST(ValidateEntry, SuggestedAcceptValuesAreFilledOnlyWhenTheSystemSetThem) {
    Session s;
    Form f(s);
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return Rows({"docno"}, {{"FROM-QUERY"}});
    };
    pFld docno = f.def().GetField("docno");
    docno->QSelect = FieldQuery(f.v, "select docno from defaults");
    docno->Suggestive = true;
    f.st.Put("docno", 1, "TYPED");
    ASSERT_TRUE(f.v.EnterField("docno", 1));
    EXPECT_EQ(f.v.FieldValue, "TYPED");
    // A field that already has a value does not even run its query.
    EXPECT_TRUE(s.fake->calls.empty());

    f.st.Put("docno", 1, "");
    ASSERT_TRUE(f.v.EnterField("docno", 1));  // cleared by the user: stays empty
    EXPECT_EQ(f.v.FieldValue, "");
    f.sd().GetFieldRec("docno", 1)->AutoValue = true;
    ASSERT_TRUE(f.v.EnterField("docno", 1));
    EXPECT_EQ(f.v.FieldValue, "FROM-QUERY");
    EXPECT_EQ(f.sd().GetFieldValue("docno", 1), "FROM-QUERY");
    // The flag stays set after the fill, so the value still counts as the system's own.
    EXPECT_TRUE(f.sd().GetFieldRec("docno", 1)->AutoValue);
}

// The rows are worked out in order, and each result is known to later formulas under its tax code.
// vat is 100*10/100 = 10, and cess is vat*2/10 = 2, so the total is 12.00. With the rows swapped,
// cess would have no vat to use.
TEST(ValidateEntry, TaxRowsGiveTheirTotalAndTheirDetail) {
    Session s;
    Form f(s);
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return Rows({"head", "taxcode", "basicamount", "rate", "formula"},
                    {{"++ note", "vat", "100", "10", "basicamount*rate/100"},
                     {"++ note", "cess", "100", "2", "vat*rate/10"}});
    };
    pFld amount = f.def().GetField("amount");
    amount->QSelect = FieldQuery(f.v, "select * from taxes");
    ASSERT_TRUE(f.v.EnterField("amount", 1));
    EXPECT_EQ(f.v.FieldValue, "12.00");
    EXPECT_EQ(f.sd().GetFieldValue("amount", 1), "12.00");
    // The name after "++" in the head column is the field that receives the detail, as pairs of
    // tax code and rate.
    EXPECT_EQ(f.sd().GetFieldValue("note", 1), "vat,10,cess,2");
}

// A form whose customer field selects from three fixed rows. The base is constructed first, so the
// definition and `v` are ready in the body. The fake gives the same rows for every statement, so
// matching the typed text is left to the code under test.
struct Customers : Form {
    explicit Customers(Session& s) : Form(s) {
        s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            return Rows({"id", "name"}, {{"55", "Acme"}, {"56", "Bolt"}, {"57", "Cog"}});
        };
        c = def().GetField("customer");
        c->Caption = "Customer";
        c->QSelect = FieldQuery(v, "select id, name from customer");
    }
    pFld c = nullptr;
};

// The typed text is matched to the name column without regard to letter case, and the id of the
// matching row is kept with the value.
TEST(ValidateEntry, SelectValuesAreLookedUpInTheFieldsQuery) {
    Session s;
    Customers f(s);
    ASSERT_TRUE(f.c->SourceKey);
    f.st.Put("customer", 1, "bolt");
    ASSERT_TRUE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.v.IdValue, 56);
    EXPECT_EQ(f.v.FieldValue, "bolt");  // a source key keeps the typed text
    EXPECT_EQ(f.sd().GetFieldRec("customer", 1)->IdValue, 56);
    // Stored directly with id 0, so there is neither a known name nor an id to fall back on. The
    // failed lookup leaves the text in place.
    f.sd().SetFieldValue("customer", "c", "sinv", "Washer", "", 1, 0, 0, 1, 0, true);
    EXPECT_FALSE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.v.ErrorStr, "Invalid selection \"Washer\" in Customer");
    EXPECT_EQ(f.sd().GetFieldValue("customer", 1), "Washer");

    // An id without a name is resolved to the name.
    f.sd().SetFieldValue("customer", "c", "sinv", "", "", 1, 57, 0, 1, 0, true);
    ASSERT_TRUE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.v.FieldValue, "Cog");

    // Without a source key the listed spelling is stored; several items are each looked up.
    f.c->SourceKey = false;
    // Here the stored text is replaced: ACME matches the row Acme and takes its spelling.
    f.sd().SetFieldValue("customer", "c", "sinv", "ACME", "", 1, 0, 0, 1, 0, false);
    ASSERT_TRUE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.sd().GetFieldValue("customer", 1), "Acme");
    f.c->CommaSelection = true;
    f.c->Separator = ",";
    // acme and bolt are both listed, so the message names only the item that failed and not the
    // whole text.
    f.st.Put("customer", 1, "acme,bolt,Zed");
    EXPECT_FALSE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.v.ErrorStr, "Invalid selection \"Zed\" in Customer");

    // A select field is not looked up while a transaction loads.
    f.v.Loading = true;
    // The value still contains the unlisted Zed, so success here shows that the lookup was
    // skipped.
    EXPECT_TRUE(f.v.EnterField("customer", 1));
}

// In fill mode the value comes through the link field, and a name that does not exist fails. With
// the compatibility setting and Autoselect both on, the select logic runs instead, and the same
// bad link field no longer matters.
TEST(ValidateEntry, AutoselectCompatibilityRunsTheSelectLogicForAnyMode) {
    Session s;
    Customers f(s);
    f.c->ModeofEntry = "fill";
    f.c->LinkField = "nosuch";
    f.st.Put("customer", 1, "");
    EXPECT_FALSE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.v.ErrorStr, "Unable to find LinkField for Customer");
    s.gf().AutoselectCompatibility = true;
    f.c->Autoselect = true;
    // Replaces the three rows with a single one, which is then taken for the empty field together
    // with its id.
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return Rows({"id", "name"}, {{"58", "Only"}});
    };
    ASSERT_TRUE(f.v.EnterField("customer", 1));
    EXPECT_EQ(f.v.FieldValue, "Only");
    EXPECT_EQ(f.v.IdValue, 58);
}

// While loading, the stored 9 is only formatted to 9.00. Once loading is over, the same entry
// computes 2+3 and overwrites it with 5.00.
TEST(ValidateEntry, CalculatedTableFieldsKeepTheirStoredValueWhileLoading) {
    Session s;
    Form f(s);
    pFld rate = f.def().GetField("rate");
    rate->ModeofEntry = "calculate";
    rate->cexp = "2+3";
    rate->Exprn = f.v.Parser->Prepare(rate->cexp);
    f.st.Put("rate", 1, "9");
    f.v.Loading = true;
    ASSERT_TRUE(f.v.EnterField("rate", 1));
    EXPECT_EQ(f.sd().GetFieldValue("rate", 1), "9.00");
    f.v.Loading = false;
    ASSERT_TRUE(f.v.EnterField("rate", 1));
    EXPECT_EQ(f.sd().GetFieldValue("rate", 1), "5.00");

    Form g(s);  // a calculated field without a table is recomputed while loading
    pFld free = g.def().GetField("rate");
    free->ModeofEntry = "calculate";
    // Without a table name there is no stored value to preserve, so the expression is used even
    // while loading.
    free->Tablename.clear();
    free->Exprn = g.v.Parser->Prepare("2+3");
    g.st.Put("rate", 1, "9");
    g.v.Loading = true;
    ASSERT_TRUE(g.v.EnterField("rate", 1));
    EXPECT_EQ(g.sd().GetFieldValue("rate", 1), "5.00");
}

// A number that arrives through a mapping is kept as given: the field is noted as not to be
// numbered, and a "mod" record with the value is queued in the session.
TEST(ValidateEntry, MappedAutoNumbersAreKeptAndQueued) {
    Session s;
    Form f(s, storetest::NumberedForm());
    s.gf().PostAutoGen = true;
    f.v.FromMap = true;
    f.sd().LoadAutoGenFields();
    // Adds docno only if the load did not list it, so the name is not entered twice.
    if (f.sd().AutogenFields.IndexOf("docno") < 0) f.sd().AutogenFields.Add("docno");
    f.st.Put("docno", 1, "INV-9");
    ASSERT_TRUE(f.v.EnterField("docno", 1));
    // The semicolons on both sides make the search match the whole name and not a part of a longer
    // one.
    EXPECT_NE(f.sd().NoAutoGenStr.find(";docno;"), std::string::npos);
    ASSERT_TRUE(s.gf().AutoGenData);
    ASSERT_EQ(s.gf().AutoGenData->size(), 1u);
    const TAutoGenRec& r = *s.gf().AutoGenData->front();
    EXPECT_EQ(r.RType, "mod");
    EXPECT_EQ(r.Value, "INV-9");
    EXPECT_EQ(r.FieldName, "docno");
    EXPECT_TRUE(r.Active);
}

// Leaving a field produces two versions of the value: the parser gets a normalised copy for use in
// expressions, while the stored value stays as typed.
TEST(ValidateEntry, ExitNormalisesTheRegisteredCopyAndStoresTheValue) {
    Session s;
    Form f(s);
    f.def().GetField("docdate")->Empty = true;
    f.def().GetField("docdate")->NoDuplicate = false;
    // A date in 1899 is registered as empty, although FieldValue keeps the typed text.
    ASSERT_TRUE(f.v.ExitField("docdate", 1, "05/03/1899", 0));
    EXPECT_EQ(f.v.Parser->GetVarValue("docdate"), "");
    EXPECT_EQ(f.v.FieldValue, "05/03/1899");
    // Text that is no date throws instead of returning false, so a caller has to expect both kinds
    // of failure.
    EXPECT_THROW(f.v.ExitField("docdate", 1, "not a date", 0), platform::EConvertError);
    // A mask with separators and no digits counts as no date rather than a bad one, so it passes
    // and is kept unchanged.
    const std::string mask = " /  / ";
    ASSERT_TRUE(f.v.ExitField("docdate", 1, mask, 0));
    EXPECT_EQ(f.v.FieldValue, mask);

    ASSERT_TRUE(f.v.ExitField("price", 2, "12.5", 0));
    // The registered copy is padded to two decimals; the stored value remains 12.5.
    EXPECT_EQ(f.v.Parser->GetVarValue("price"), "12.50");
    EXPECT_EQ(f.sd().GetFieldValue("price", 2), "12.5");
    EXPECT_EQ(f.v.CurRow, 2);

    // A failing check still stores the value.
    EXPECT_FALSE(f.v.ExitField("qty", 3, "0", 0));
    EXPECT_EQ(f.v.ErrorStr, "Qty* Row 3  cannot be left empty.");
    EXPECT_EQ(f.sd().GetFieldValue("qty", 3), "0");
}

}  // namespace
