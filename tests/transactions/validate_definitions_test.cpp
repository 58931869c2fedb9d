// The definition checker without a server: wrapping, placeholders with test values, the one-statement rule,
// the rolled-back run, the select-mode column checks and footer strings.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Xml.h"
#include "tests/transactions/ValidateTestSupport.h"
#include "transactions/uExecuteSQL.h"

using storetest::Session;
using validatetest::Form;

namespace {

// Builds a result that has column names and types but no rows, which is all the column checks
// below are given. The order of `cols` is the order of the result's columns, and it matters
// because the select checks tell the first field from the second.
std::unique_ptr<xdstest::FakeResult> Typed(
    const std::vector<std::pair<std::string, platform::TFieldType>>& cols) {
    auto r = std::make_unique<xdstest::FakeResult>();
    for (const auto& [name, type] : cols) {
        db::Column c;
        c.name = name;
        c.type = type;
        r->columns.push_back(c);
    }
    return r;
}

// A stored definition: docno (character), qty (numeric), due (date), then the edited field note.
const char* const kDefinition =
    "<root><f cat=\"tstruct\"/>"
    "<docno cat=\"field\"><a3>Character</a3></docno>"
    "<qty cat=\"field\"><a3>Numeric</a3></qty>"
    "<due cat=\"field\"><a3>Date/Time</a3></due>"
    "<rate cat=\"field\"><a3>Numeric</a3><a13>5+2</a13></rate>"
    "<note cat=\"field\"><a3>Text</a3></note></root>";

// Ties a checker to the session's provider and loads it with the fields of kDefinition. `chk` is
// declared before `doc`, so it is constructed first, and the nodes of `doc` can be handed to it
// only in the constructor body.
struct Checker {
    explicit Checker(Session& s) : chk(s.provider.get()), doc(platform::TXMLDocument::FromXML(kDefinition)) {
        // The `f` element has cat "tstruct", so the filter skips it and just the five field
        // elements are registered, in document order. That order is what the position argument of
        // ResolveBraceParams is compared with later.
        for (const platform::TXMLNode& c : doc.DocumentElement().ChildElements())
            if (c.Attribute("cat") == "field") chk.RegisterVariableFromSXML(c, "", "");
        chk.enode = doc.DocumentElement();
    }
    TKMVExecSQL chk;
    platform::TXMLDocument doc;
};

// The condition 1=2 lets the server parse the statement and resolve its names without returning a
// row. The wrapping depends on the database kind, so both forms are compared character by
// character, spaces included.
TEST(ValidateDefinitions, WrapsTheTextIntoAQueryWithoutRows) {
    {
        Session s("ms sql");
        Checker c(s);
        // For ms sql the text is lowercased, runs of spaces shrink to one, the line break stays
        // and {qty} becomes 197509. The order by is cut off because SQL Server rejects it in a
        // derived table without TOP. The two spaces before the bracket are the one left in the
        // text plus the one the wrapper adds.
        EXPECT_EQ(c.chk.CheckSQL("Select  A,  B from T\r\nwhere X = {qty}  ORDER BY a desc", "", ""),
                  "select * from ( select a, b from t\r\nwhere x = 197509  ) a  where 1=2");
    }
    Session s("postgre");
    // PostgreSQL accepts an order by inside a derived table, so here the text keeps its ordering
    // and its letter case.
    Checker c(s);
    EXPECT_EQ(c.chk.CheckSQL("Select A from T ORDER BY a", "", ""),
              "select * from ( Select A from T ORDER BY a ) a where 1=2");
    // With "foriviewdef" the placeholder is left in the text instead of being replaced by a test
    // value.
    EXPECT_EQ(c.chk.CheckSQL("select {x} from t", "", "foriviewdef"),
              "select * from ( select {x} from t ) a where 1=2");
}

// Numbers are inserted bare and dates in quotes. The character test value is '1' with its quotes:
// the brace form quotes it again and doubles the inner quotes, giving '''1''', while the colon
// form inserts it as it is. Filter placeholders vanish, whatever their letter case or number
// suffix.
TEST(ValidateDefinitions, PlaceholdersTakeTestValuesOfTheirType) {
    Session s;
    Checker c(s);
    struct Case {
        std::string sql, out;
    } cases[] = {
        {"a={docno}", "a='''1'''"},
        {"a={ qty* }", "a=197509"},
        {"a={due}", "a='01/01/2002'"},
        {"a={rate}", "a=7"},  // a field's expression gives its value
        {"a in (:qty) and b=(:docno)", "a in (197509) and b=('1')"},
        {"a={dynamicfilter}", "a="},
        {"a={DynamicFilter2}", "a="},
    };
    for (const Case& x : cases) EXPECT_EQ(c.chk.ResolveBraceParams(x.sql, -1), x.out) << x.sql;
    // One checker serves all the cases, so the list grows across them. A name used twice is listed
    // twice, "{ qty* }" is listed as plain qty, the filters are not listed, and each entry ends
    // with a comma.
    EXPECT_EQ(c.chk.ParamList, "docno,qty,due,rate,qty,docno,");

    // Only EDatabaseError is turned into text; an exception of another type leaves the lambda and
    // fails the test.
    auto message = [&](const std::string& sql, int ord) {
        try {
            c.chk.ResolveBraceParams(sql, ord);
        } catch (const platform::EDatabaseError& e) {
            return std::string(e.what());
        }
        return std::string("passed");
    };
    EXPECT_EQ(message("a={nosuch}", -1), "passed");  // application variables not loaded: any name may be one
    // Once this list exists a name must be a field or an entry in it, so region is accepted and
    // nosuch is refused.
    s.gf().AppVars = std::make_unique<platform::TStringList>();
    s.gf().AppVars->Add("region=north");
    EXPECT_EQ(message("a={region}", -1), "passed");
    EXPECT_EQ(message("a={nosuch}", -1), "Invalid FieldName nosuch");
    EXPECT_EQ(message("a={docno", -1), "Invalid SQL");
    EXPECT_EQ(message("a={qty}", 1), "Invalid FieldName qty");  // defined at or after the edited field
    // docno comes before qty in the definition and lies ahead of position 2, so it can be used
    // there. With -1 the position is not compared, as the earlier cases with qty show.
    EXPECT_EQ(message("a={docno}", 2), "passed");
    // The colon form goes through the same name check as the braces.
    EXPECT_EQ(message("a=(:nosuch)", -1), "Invalid FieldName nosuch");
}

// A semicolon separates statements only outside quotes and comments, and one at the end may be
// followed by blanks and line breaks. In 'it''s' the doubled quote belongs to the literal, so the
// semicolon after it does count and x is a second statement.
TEST(ValidateDefinitions, OneStatementOnly) {
    struct Case {
        std::string sql;
        bool one;
    } cases[] = {
        {"select 1", true},
        {"select 1;", true},
        {"select 1 ;  \r\n", true},
        {"select ';' as a", true},
        {"select \"a;b\" from t", true},
        {"select 1 -- ; delete from t", true},
        {"select 1 /* ; delete from t */", true},
        {"select 1; delete from t", false},
        {"select * from ( select 1) a; delete from t; select * from (select 1 ) a where 1=2", false},
        {"select 'it''s'; x", false},
    };
    // The wrapped text among the cases shows that the rule also holds for a statement whose inner
    // part closes the wrapper's bracket itself.
    for (const Case& c : cases) {
        if (c.one)
            EXPECT_NO_THROW(TKMVExecSQL::RequireOneStatement(c.sql)) << c.sql;
        else
            EXPECT_THROW(TKMVExecSQL::RequireOneStatement(c.sql), platform::EDatabaseError) << c.sql;
    }
}

TEST(ValidateDefinitions, TheCheckedStatementRunsRolledBack) {
    Session s;
    Checker c(s);
    // With a transaction already open the check must not end it, so it sets a savepoint and rolls
    // back to that instead.
    s.fake->inTransaction = true;
    EXPECT_TRUE(c.chk.ValidateSQL(c.chk.CheckSQL("select a from t where b={qty}", "", "")));
    EXPECT_EQ(s.Sql().back(), "select * from ( select a from t where b=197509 ) a where 1=2");
    EXPECT_EQ(s.fake->direct.front(), "savepoint qo_definition_check");
    // Searched for rather than expected at a fixed place, so other direct statements may stand
    // around it.
    EXPECT_NE(std::find(s.fake->direct.begin(), s.fake->direct.end(), "rollback to qo_definition_check"),
              s.fake->direct.end());
    s.fake->inTransaction = false;
    // Clearing the recorded calls makes the empty list below prove that the refused text never
    // reached the connection and that no transaction was begun for it.
    s.fake->calls.clear();
    EXPECT_THROW(c.chk.ValidateSQL("select 1; delete from t"), platform::EDatabaseError);
    EXPECT_TRUE(s.fake->calls.empty());
    EXPECT_FALSE(s.fake->inTransaction);
}

// The settings on `c.chk` and the numericFirst flag carry over from one expectation to the next,
// so the order of these lines matters: moving one changes which rule answers.
TEST(ValidateDefinitions, SelectModesCheckTheResultColumns) {
    Session s;
    Checker c(s);
    c.chk.isonline = false;
    c.chk.cmfrom = "select";
    bool numericFirst = false;
    // The fake ignores the statement and picks the column order from numericFirst alone. The
    // column names in the SQL texts below are for the reader; the flag decides the outcome.
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        using platform::TFieldType;
        if (numericFirst) return Typed({{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}});
        return Typed({{"name", TFieldType::ftString}, {"id", TFieldType::ftInteger}});
    };
    auto message = [&](auto check) {
        try {
            check();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("passed");
    };
    auto fromSql = [&](const std::string& sql) { return message([&] { c.chk.ValidateSQLforSelect(sql); }); };
    auto fromForm = [&](const std::string& sql) {
        return message([&] { c.chk.ValidateSQLforSelectForm(sql); });
    };
    // Text made of spaces alone counts as blank.
    EXPECT_EQ(fromSql("  "), "SQL should not be blank");
    c.chk.combobox = "F";
    EXPECT_EQ(fromSql("select name, id from t"),
              "If Combo Box is unchecked,you need to provide dynamicfilter in SQL.");
    EXPECT_EQ(fromSql("select name, id from t where {dynamicfilter}"), "passed");
    c.chk.combobox = "t";
    EXPECT_EQ(fromSql("select name, id from t"), "passed");
    numericFirst = true;
    // Without savenorm the first column must be character, so an integer id in front is refused.
    EXPECT_EQ(fromSql("select id, name from t"), "Datatype of first field should be character");
    // With savenorm on, the same id and name order becomes the accepted one, but only after both
    // the source table and the source field are given.
    c.chk.savenorm = "t";
    EXPECT_EQ(fromSql("select id, name from t"),
              "Source Table/Source Field should not be empty for normalized query");
    c.chk.sourcetable = "t";
    c.chk.sourcefield = "name";
    EXPECT_EQ(fromSql("select id, name from t"), "passed");
    numericFirst = false;
    // Now the name comes first and the integer id second, which the normalized form refuses.
    EXPECT_EQ(fromSql("select name, id from t"), "Datatype of second field should be character");

    EXPECT_EQ(fromForm(""), "SQL should not be blank");
    EXPECT_EQ(fromForm("select a from t {viewfilter}"),
              "Viewfilter/Dynamicfilter will work only for From SQL Result query");
    // The filter names are found in any letter case and with a number behind them.
    EXPECT_EQ(fromForm("select a from t {DynamicFilter1}"),
              "Viewfilter/Dynamicfilter will work only for From SQL Result query");
    // The two spaces after "of" are part of the message; the comparison is exact.
    EXPECT_EQ(fromForm("select name, id from t"), "Datatype of  second field should be character");
    numericFirst = true;
    EXPECT_EQ(fromForm("select id, name from t"), "passed");
}

// A footer variable is :tot_ followed by a column name, with the prefix taken in any letter case.
// Each variable is checked, so a wrong one after a good one still fails.
TEST(ValidateDefinitions, FooterStringsTotalNumericColumns) {
    Session s;
    Checker c(s);
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        using platform::TFieldType;
        return Typed({{"amount", TFieldType::ftFloat}, {"name", TFieldType::ftString}});
    };
    auto message = [&](const std::string& footer) {
        try {
            c.chk.CheckFooterString("select amount, name from t", footer);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("passed");
    };
    EXPECT_EQ(message("Total :tot_amount and :TOT_amount"), "passed");
    EXPECT_EQ(message("Total :amount"), "Variable name should start with ':tot_'");
    EXPECT_EQ(message(":tot_amount, :amount"), "Variable name should start with ':tot_'");
    // qty is a registered numeric field, but here the name must be a column of the query result.
    EXPECT_EQ(message(":tot_qty"), "Column name qty not found in the sql");
    EXPECT_EQ(message(":tot_name"), "Non numeric fields cannot be used for totaling.");

    // With srcdc set and an empty footer, the variables come from `expression` and their names are
    // looked up in FgMapFlds instead of in the result's columns.
    c.chk.srcdc = "dc2";
    c.chk.FgMapFlds.Add("qty");
    c.chk.FgMapFlds.Add("docno");
    c.chk.expression = ":tot_qty";
    EXPECT_NO_THROW(c.chk.CheckFooterString("", ""));
    c.chk.expression = ":tot_price";
    EXPECT_EQ(message(""), "Field name price not found in dc2");
    // docno is in the mapped list, so the name is found, but it was registered as Character and
    // cannot be totalled.
    c.chk.expression = ":tot_docno";
    EXPECT_EQ(message(""), "Non numeric fields cannot be used for totaling.");
}

TEST(ValidateDefinitions, TheValidatorsChecksReportThroughErrorStr) {
    Session s;
    Form f(s);
    s.gf().actionName = "usave";
    // Under the usave action the text is not checked: even an unclosed brace passes.
    EXPECT_TRUE(f.v.CheckEditorSQL("sinv", "sql_editor_x", "select {nosuch"));
    EXPECT_TRUE(f.v.isonline);
    s.gf().actionName.clear();
    TSorvoEVAL& p = *f.v.Parser;
    p.RegisterVar("modeofentry", "c", "from nowhere");
    EXPECT_FALSE(f.v.CheckEditorSQL("sinv", "sql_editor_x", "select 1"));
    EXPECT_EQ(f.v.ErrorStr, "Not a Valid Input Parameter - SourceFrom");
    p.RegisterVar("modeofentry", "c", "select from sql");
    p.RegisterVar("fldordno", "n", "3");
    // Online the text comes from this parser variable and not from the argument, so a blank
    // variable fails although the argument has text.
    p.RegisterVar("sql_editor_test", "c", "");
    EXPECT_FALSE(f.v.CheckEditorSQL("sinv", "sql_editor_x", "ignored online"));
    EXPECT_EQ(f.v.ErrorStr, "SQL should not be blank");

    // Offline for an iview: parameters come from the list of the iview's parameters.
    f.v.isonline = false;
    // Each entry is a name and a type letter, and the letter chooses the test value: n gives
    // 197509 and c gives '1' with its quotes.
    f.v.ivParamList = "pqty~n,pname~c";
    EXPECT_TRUE(
        f.v.CheckEditorSQL("", "sql_editor_iview", "select a from t where q > :pqty and n = :pname"));
    // This refers into the recorded calls, so it is read before the next check can add to them.
    const db::Params& bound = s.fake->calls.back().params;
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].value, "197509");
    EXPECT_EQ(bound[1].value, "'1'");
    EXPECT_FALSE(f.v.CheckEditorSQL("", "sql_editor_iview", "select a from t where {x"));
    EXPECT_EQ(f.v.ErrorStr, "Invalid SQL");

    // Expressions: an iview's are not checked offline; a form's are evaluated with its fields.
    EXPECT_TRUE(f.v.CheckEditorExpression("", "exp_editor_x", "nosuchfunction((("));
}

}  // namespace
