// The value checks of a field at exit, without a server.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Xml.h"
#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;
using validatetest::Rows;

namespace {

// The validator positioned on field `name` in `row` with `value`, as the exit logic leaves it.
void At(Form& f, const std::string& name, int row, const std::string& value) {
    // This is the definition's own object, not a copy, so settings such as Width or NoDuplicate
    // made on it stay in force for later calls on the same field.
    f.v.fld = f.def().GetField(name);
    // The expected messages are built on this caption: "qty" becomes "Qty".
    f.v.fld->Caption = platform::UpperCase(name.substr(0, 1)) + name.substr(1);
    f.v.FieldValue = value;
    f.v.IdValue = 0;
    f.v.FillFieldValue(name, row);
    // Set a second time so that the checks see the text exactly as given, whatever FillFieldValue
    // leaves in the member.
    f.v.FieldValue = value;
}

TEST(ValidateChecks, ValidateExpressionOutcomes) {
    Session s;
    Form f(s);
    // A result of "#k" is looked up as element Ek. The empty Ez stands for a key that exists but
    // has no text.
    platform::TXMLDocument messages = platform::TXMLDocument::FromXML("<m><Ek>Stock is closed</Ek><Ez/></m>");
    s.gf().ValErrMsgs = messages.DocumentElement();
    // The first characters of the result choose the outcome. Empty or t passes, "_" passes with a
    // warning, "--" fails and asks for the row to be deleted, and f gives the general message.
    // Other text is shown after the caption, but a text found for a "#" key replaces the whole
    // message.
    struct Case {
        std::string result;
        bool pass;
        std::string error, warning;
        bool deleteRow;
    } cases[] = {
        {"", true, "", "", false},
        {"t", true, "", "", false},
        {"T", true, "", "", false},
        {"#k", false, "Stock is closed", "", false},
        {"#z", false, "Qty Row 2 #z", "", false},  // a key without a message text is shown as written
        {"_check the rate", true, "", "Qty Row 2  check the rate", false},
        {"f", false, "Invalid input in Qty Row 2 ", "", false},
        {"F", false, "Invalid input in Qty Row 2 ", "", false},
        {"--Remove this row", false, "Qty Row 2 Remove this row", "", true},
        {"must be below 10", false, "Qty Row 2 must be below 10", "", false},
    };
    for (const Case& c : cases) {
        At(f, "qty", 2, "5");
        // Cleared by hand so that a passing case does not show the error of the case before it.
        // The other outcome members are not reset here, yet are expected to be right for each
        // case.
        f.v.ErrorStr.clear();
        // Braces make the text a constant, so the expression yields exactly the result under test.
        f.v.fld->ValExprn = f.v.Parser->Prepare("{" + c.result + "}");
        f.v.fld->Empty = true;
        EXPECT_EQ(f.v.ValidateFieldValue(2), c.pass) << c.result;
        EXPECT_EQ(f.v.ErrorStr, c.error) << c.result;
        EXPECT_EQ(f.v.WarningMsg, c.warning) << c.result;
        // IsError does not mean that the check failed: it is true for passing values as well, and
        // false just where a warning was given.
        EXPECT_EQ(f.v.IsError, c.warning.empty()) << c.result;
        EXPECT_EQ(f.v.DeleteRowOnError, c.deleteRow) << c.result;
    }
    // A failing expression ends the checks: the empty mandatory value is not reported.
    At(f, "qty", 2, "0");
    f.v.fld->Empty = false;
    f.v.fld->ValExprn = f.v.Parser->Prepare("{F}");
    EXPECT_FALSE(f.v.ValidateFieldValue(2));
    EXPECT_EQ(f.v.ErrorStr, "Invalid input in Qty Row 2 ");
}

// For a number "0" counts as empty, for a text "null" does, whatever the blanks around it. A grid
// field's caption carries the row and ends in a blank, hence the two blanks in its messages, while
// a header field's has no row.
TEST(ValidateChecks, MandatoryNegativeWidthAndRuleMessages) {
    Session s;
    Form f(s);
    At(f, "qty", 2, "0");
    EXPECT_FALSE(f.v.ValidateFieldValue(2));
    EXPECT_EQ(f.v.ErrorStr, "Qty Row 2  cannot be left empty.");
    At(f, "amount", 1, "0");
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Amount cannot be left empty.");
    At(f, "docno", 1, " null ");
    EXPECT_FALSE(f.v.ValidateFieldValue(1));

    // A variable named OnEmpty_ plus the field name replaces the standard text. Its leading "--"
    // is cut off and sets DeleteRowOnError, as in an expression result.
    f.v.Parser->RegisterVar("OnEmpty_qty", "c", "--needs a quantity");
    At(f, "qty", 2, "0");
    EXPECT_FALSE(f.v.ValidateFieldValue(2));
    EXPECT_EQ(f.v.ErrorStr, "Qty Row 2  needs a quantity");
    EXPECT_TRUE(f.v.DeleteRowOnError);

    // The sign and the width are checked on; the later failure's text stands.
    At(f, "price", 1, "-3");
    f.v.fld->OnlyPositive = true;
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Price Row 1  cannot be negative");
    // The positive rule from above is still on, so -12345 breaks both rules, and the text about
    // the width is the one left.
    f.v.fld->Width = 3;
    At(f, "price", 1, "-12345");
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Price Row 1  : value exceeds defined width");
    At(f, "price", 1, "1.5E20");  // the digits a number written with an exponent stands for count
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Price Row 1  : value exceeds defined width");

    At(f, "docno", 1, "A-7");
    f.v.fld->Pattern = "A-##";
    f.v.fld->Pattern = "B*";
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "The value in Docno should be in this format B*");

    // The definition editor's SQL and expression fields are checked by the definition checker.
    s.gf().actionName = "isave";
    At(f, "docno", 1, "");
    f.v.fld->FieldName = "sql_editor_q";
    EXPECT_TRUE(f.v.ValidateFieldValue(1));
    // The name is put back because the definition itself was renamed, and the special action is
    // ended, so that Loading alone explains the next pass.
    f.v.fld->FieldName = "docno";
    s.gf().actionName.clear();
    // During loading the checks are skipped: the same empty docno that would fail otherwise is
    // accepted.
    f.v.Loading = true;
    EXPECT_TRUE(f.v.ValidateFieldValue(1));
}

// RuleMessage joins caption and text with a blank. After a grid caption that makes two, unlike the
// expression messages, which add none. Of "-- x" just the dashes are cut, so its own blank remains
// and "Docno  x" has two.
TEST(ValidateChecks, RuleMessagesFollowTheCaption) {
    Session s;
    Form f(s);
    struct Case {
        std::string field;
        int row;
        std::string msg, out;
        bool deleteRow;
    } cases[] = {
        {"docno", 1, "is taken", "Docno is taken", false},
        {"item", 2, "is taken", "Item Row 2  is taken", false},
        {"item", 3, "--drop this row", "Item Row 3  drop this row", true},
        {"docno", 1, "-- x", "Docno  x", true},
    };
    for (const Case& c : cases) {
        At(f, c.field, c.row, "");
        // Reset so that each case shows what RuleMessage itself sets, not a true left by the case
        // before.
        f.v.DeleteRowOnError = false;
        EXPECT_EQ(f.v.RuleMessage(c.msg, c.row), c.out) << c.msg;
        EXPECT_EQ(f.v.DeleteRowOnError, c.deleteRow) << c.msg;
    }
}

TEST(ValidateChecks, WidthOfTextAndNumbers) {
    Session s;
    Form f(s);
    // For numbers the digits are counted without sign, comma or point: "-1,234.5" has five and
    // fits width 5. Decimals have their own limit, so "1.234" fails with 2 although it is short.
    // Text is trimmed and counted in characters, so the three umlauts fit width 3 although they
    // take six bytes.
    struct Case {
        std::string field;
        int width, dec;
        std::string value;
        bool fits;
    } cases[] = {
        {"price", 5, 2, "123.45", true},   {"price", 5, 2, "1.234", false},
        {"price", 5, 2, "123456", false},  {"price", 5, 2, "12345", true},
        {"price", 5, 2, "-1,234.5", true}, {"qty", 5, 0, "12.5", false},
        {"qty", 5, 0, "12345", true},      {"qty", 5, 0, "123456", false},
        {"docno", 3, 0, "abc", true},      {"docno", 3, 0, " ab ", true},
        {"docno", 3, 0, "abcd", false},    {"docno", 3, 0, "\xc3\xa4\xc3\xb6\xc3\xbc", true},
    };
    for (const Case& c : cases) {
        At(f, c.field, 1, c.value);
        f.v.fld->Width = c.width;
        // Both decimal settings get the same value, so the result does not depend on which of them
        // the check reads.
        f.v.fld->Dec = f.v.fld->CurDec = c.dec;
        EXPECT_EQ(f.v.CheckFieldWidth(), c.fits) << c.field << " " << c.value;
    }
    At(f, "docno", 1, "abcdef");
    f.v.fld->Width = 3;
    // A field of this component type is exempt: six characters pass at width 3.
    f.v.fld->ComponentType = "cl";
    EXPECT_TRUE(f.v.CheckFieldWidth());
}

TEST(ValidateChecks, TheTableDuplicateCheckBindsTheValue) {
    Session s;
    Form f(s);
    TStoreData& sd = f.sd();
    sd.SetCompanyName("shop");
    // A statement that mentions docno finds a row and the others find none, so docno is the one
    // field reported as duplicate.
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return platform::ContainsText(sql, "docno") ? Rows({"docno"}, {{"x"}}) : Rows({"v"}, {});
    };
    // Text is trimmed and compared in lower case, and as a bound parameter its apostrophe needs no
    // quoting. For customer the chosen id 1024 is compared, not the name shown. A number is
    // normalized, so "12.50" is sent as "12.5" and cast in the statement.
    struct Case {
        std::string field, value;
        double id;
        std::string sql, param;
    } cases[] = {
        {"docno", " A'7 ", 0, "Select docno from " + sd.CompanyName() + "sinv where lower(docno) = :S",
         "a'7"},
        {"customer", "Acme", 1024,
         "Select customer from " + sd.CompanyName() + "sinv where customer = cast(:S as numeric)", "1024"},
        {"amount", "12.50", 0,
         "Select amount from " + sd.CompanyName() + "sinv where amount = cast(:S as numeric)", "12.5"},
    };
    for (const Case& c : cases) {
        s.fake->calls.clear();
        At(f, c.field, 1, c.value);
        // Has to come after At, which sets the id to 0.
        f.v.IdValue = c.id;
        f.v.fld->NoDuplicate = true;
        EXPECT_EQ(f.v.IsDuplicateInTable(1), c.field == "docno") << c.field;
        ASSERT_EQ(s.fake->calls.size(), 1u) << c.field;
        EXPECT_EQ(s.Sql()[0], c.sql);
        ASSERT_EQ(s.fake->calls[0].params.size(), 1u);
        EXPECT_EQ(s.fake->calls[0].params[0].value, c.param);
        EXPECT_EQ(f.v.fCheck, nullptr);
    }
    // A source-key field without a chosen id: no stored id can match, and no query is sent.
    s.fake->calls.clear();
    At(f, "customer", 1, "Acme");
    f.v.IdValue = 0;
    f.v.fld->NoDuplicate = true;
    EXPECT_FALSE(f.v.IsDuplicateInTable(1));
    EXPECT_TRUE(s.Sql().empty());
    // A saved record leaves itself out.
    s.fake->calls.clear();
    sd.LastSavedRecordId = 77;
    // The line follows the fixed columns of 3, 5 and 15 characters: frame 1, row 1, id 77, then
    // the table.
    sd.RecordIdList.Add("1  1    77             sinv");
    At(f, "docno", 1, "A7");
    f.v.fld->NoDuplicate = true;
    EXPECT_TRUE(f.v.IsDuplicateInTable(1));
    EXPECT_EQ(s.Sql()[0],
              "Select docno from " + sd.CompanyName() + "sinv where lower(docno) = :S and sinvID <> 77");
    // No query for an auto number still numbered on save, nor for a field without a table.
    s.fake->calls.clear();
    f.v.fld->ModeofEntry = "autogenerate";
    EXPECT_FALSE(f.v.IsDuplicateInTable(1));
    // Back to plain entry first, so that the second false comes from the missing table and not
    // from the auto number.
    f.v.fld->ModeofEntry = "accept";
    f.v.fld->Tablename.clear();
    EXPECT_FALSE(f.v.IsDuplicateInTable(1));
    EXPECT_TRUE(s.Sql().empty());
    // Through the exit checks of a header field.
    f.v.fld->Tablename = "sinv";
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Duplicate values are not allowed in Docno");
}

// "Bolt" and " bolt " count as equal, since case and outer blanks are ignored. What separates them
// at first is the parent row: 1 for the first, 2 for the second.
TEST(ValidateChecks, GridDuplicatesCountOnlyUnderTheSameParentRow) {
    Session s;
    Form f(s);
    TStoreData& sd = f.sd();
    f.st.Put("item", 1, "Bolt");
    f.st.Put("item", 2, " bolt ");
    f.st.Put("item", 3, "Nut");
    sd.SetParentRowNo("item", 1, 1);
    sd.SetParentRowNo("item", 2, 2);
    sd.SetParentRowNo("item", 3, 2);
    At(f, "item", 2, " bolt ");
    f.v.fld->NoDuplicate = true;
    f.v.ParentRowno = 2;
    EXPECT_TRUE(f.v.IsUniqueInGrid(2));
    // The validator's parent row and the stored one are moved together. Now rows 1 and 2 share
    // parent 1 and the value is a duplicate.
    f.v.ParentRowno = 1;
    sd.SetParentRowNo("item", 2, 1);
    EXPECT_FALSE(f.v.IsUniqueInGrid(2));
    EXPECT_FALSE(f.v.ValidateFieldValue(2));
    EXPECT_EQ(f.v.ErrorStr, "Duplicate values are not allowed in Item Row 2 ");
    // As with OnEmpty_, a variable named after the field replaces the standard text, and the
    // caption stays in front.
    f.v.Parser->RegisterVar("OnDuplicate_item", "c", "is listed twice");
    EXPECT_FALSE(f.v.ValidateFieldValue(2));
    EXPECT_EQ(f.v.ErrorStr, "Item Row 2  is listed twice");
}

TEST(ValidateChecks, SelectValuesMustBeListed) {
    Session s;
    Form f(s);
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return Rows({"id", "name"}, {{"1", "Acme"}, {"2", "Bolt"}, {"3", "Cog"}});
    };
    // Each item is looked up on its own and in any case: acme and Bolt are in the list, and Zed,
    // which is not, is named in the message.
    At(f, "customer", 1, "acme,Bolt,Zed");
    pFld c = f.v.fld;
    c->ModeofEntry = "select";
    // Turned off so that a failure here can come from the selection alone.
    c->NoDuplicate = false;
    // Columns count from 0, so 1 is name in a list of id and name, and 2 is already past the end.
    c->searchcol = 1;
    c->QSelect = f.v.NewDataset();
    c->QSelect->CDS->SetCommandText("select id, name from cust");
    c->QSelect->open();
    c->CommaSelection = true;
    c->Separator = ",";
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Invalid selection \"Zed\" in Customer");
    f.v.FieldValue = "acme,cog";
    EXPECT_TRUE(f.v.ValidateFieldValue(1));
    // Without comma selection the whole text has to match one entry.
    c->CommaSelection = false;
    f.v.FieldValue = "BOLT";
    EXPECT_TRUE(f.v.ValidateFieldValue(1));
    f.v.FieldValue = "Washer";
    EXPECT_FALSE(f.v.ValidateFieldValue(1));
    EXPECT_EQ(f.v.ErrorStr, "Invalid selection \"Washer\" in Customer");
    // A search column the list does not have leaves a single selection unchecked; in a comma selection
    // it raises.
    for (const int column : {5, -1, 2}) {
        c->searchcol = column;
        EXPECT_TRUE(f.v.ValidateFieldValue(1)) << column;
    }
    c->CommaSelection = true;
    f.v.FieldValue = "Washer";
    EXPECT_THROW(f.v.ValidateFieldValue(1), std::exception);
}

TEST(ValidateChecks, EmptyFieldsAndBoundParents) {
    Session s;
    Form f(s);
    TStoreData& sd = f.sd();
    pFld docno = f.def().GetField("docno");
    pFld qty = f.def().GetField("qty");
    // Nothing is stored yet, so both checks report the field as empty.
    EXPECT_TRUE(f.v.IsFieldEmpty(docno, 1));
    EXPECT_TRUE(f.v.EmptyCheck(qty, 2));
    f.st.Put("docno", 1, "");
    f.st.Put("qty", 2, "0");
    // Once a record exists EmptyCheck gives false, even for a stored "0".
    EXPECT_FALSE(f.v.EmptyCheck(qty, 2));
    EXPECT_FALSE(f.v.IsFieldEmpty(docno, 1));  // typed (not set by the system): a given value
    // The same empty text counts as empty once it is marked as set by the system.
    sd.GetFieldRec("docno", 1)->AutoValue = true;
    EXPECT_TRUE(f.v.IsFieldEmpty(docno, 1));
    // For a calculated field the flag decides as well: a typed 0 is a value, an automatic 0 is
    // empty. In a service even the automatic 0 counts as given.
    qty->ModeofEntry = "calculate";
    EXPECT_FALSE(f.v.IsFieldEmpty(qty, 2));
    sd.GetFieldRec("qty", 2)->AutoValue = true;
    EXPECT_TRUE(f.v.IsFieldEmpty(qty, 2));
    s.gf().IsService = true;
    EXPECT_FALSE(f.v.IsFieldEmpty(qty, 2));
    // Switched back because otherwise qty would count as filled and the first parent check below
    // could not fail.
    s.gf().IsService = false;

    pFld price = f.def().GetField("price");
    // The parents of price are the names after "=". Neither oldparent, listed as an old field, nor
    // nosuch, which has no definition, holds the result back, so it follows qty: unbound while its
    // 0 is automatic, bound once it counts as typed.
    f.def().ParentList.Add("price=oldparent,nosuch,qty");
    f.def().oldfields.Add("oldparent");
    EXPECT_FALSE(f.v.FieldParentsBound(price, 2));
    sd.GetFieldRec("qty", 2)->AutoValue = false;
    EXPECT_TRUE(f.v.FieldParentsBound(price, 2));
    // While the form load prepares fields, the parents count as bound even though the value of qty
    // is automatic again.
    f.v.FormLoadPrepareField = true;
    sd.GetFieldRec("qty", 2)->AutoValue = true;
    EXPECT_TRUE(f.v.FieldParentsBound(price, 2));
}

}  // namespace
