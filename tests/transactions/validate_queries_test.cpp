// Field queries without a server: the placeholder substitution of both forms, procedure-call arguments,
// the PostgreSQL call forms, paging of drop-downs and the parser's SQL callbacks.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;
using validatetest::Rows;

namespace {

// A form whose grid has the items a'b, (empty), c and the quantities 5, 7, and whose header number holds
// A'1,B2; parser variables of each type.
struct Values : Form {
    explicit Values(Session& s) : Form(s) {
        st.Put("item", 1, "a'b");
        st.Put("item", 2, "");
        // Row 2 is empty on purpose: the lists built from {item*} leave it out.
        st.Put("item", 3, "c\"d");
        // Row 3 gets no quantity, yet the grid has three rows, so {qty*} gives 5,7,0. A numeric
        // list fills the gap with a zero, whereas the character list drops the empty item.
        st.Put("qty", 1, "5");
        st.Put("qty", 2, "7");
        st.Put("docno", 1, "A'1,B2");
        TSorvoEVAL& p = *v.Parser;
        p.RegisterVar("name", "c", "O'Neil \"x\"");
        p.RegisterVar("num", "n", "1,234");
        p.RegisterVar("price", "c", "12abc");  // a numeric field holding no number
        p.RegisterVar("rate", "c", "1; drop table t");
        p.RegisterVar("empty", "n", "");
        p.RegisterVar("five", "n", "5");
        p.RegisterVar("docno", "c", "A'1,B2");
        p.RegisterVar("braces", "c", "{name} (:five)");
    }
    std::string General(const std::string& sql) {
        auto q = v.NewDataset();
        v.DynamicSQL = sql;
        v.ReplaceSQLParams(*q, 1);
        // The statement is consumed by the call: it moves into the dataset and DynamicSQL is left
        // empty for the next one.
        EXPECT_TRUE(v.DynamicSQL.empty());
        return Text(*q);
    }
    std::string FieldForm(const std::string& sql) {
        auto q = v.NewDataset();
        v.DynamicSQL = sql;
        // This form takes the owning pointer and not a reference, because it may put another
        // dataset in its place. The dataset is therefore read through q again after the call.
        v.ReplaceFieldSQLParams(q, 1, "", "");
        EXPECT_EQ(v.XQuery, q.get());
        return Text(*q);
    }
    static std::string Text(TXDS& q) {
        std::string t = q.CDS->CommandText();
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }
};

TEST(ValidateQueries, PlaceholdersOfBothForms) {
    Session s;
    Values f(s);
    // The two forms escape differently. The general form doubles apostrophes; the field form
    // doubles double quotes as well. For a header field list the general form splits A'1,B2 at the
    // comma and quotes the parts, giving 'A''1','B2', while the field form inserts A''1,B2 without
    // quotes around it.
    struct Case {
        bool field;
        std::string sql, expected;
    } cases[] = {
        // value placeholders
        {false, "x='{name}'", "x='O''Neil \"x\"'"},
        {true, "x='{name}'", "x='O''Neil \"\"x\"\"'"},
        {false, "x={num}", "x=1234"},
        {true, "x={ num }", "x=1234"},
        {false, "x={price}", "x=0"},
        {true, "x={rate}", "x=0"},
        {false, "x={empty}", "x=0"},
        {false, "x={qty}", "x=0"},  // a numeric field without a registered value
        // list placeholders of a grid field
        {false, "x in ({item*})", "x in ('a''b','c\"d')"},
        {true, "x in ({item*})", "x in ('a''b','c\"\"d')"},
        {false, "x in ({qty*})", "x in (5,7,0)"},
        {true, "x in ({qty *})", "x in (5,7,0)"},
        // list placeholders of a header field
        {false, "x in ({docno*})", "x in ('A''1','B2')"},
        {true, "x in ({docno*})", "x in (A''1,B2)"},
        // list placeholders of other names
        {false, "x in ({name*})", "x in (O''Neil \"x\")"},
        {true, "x in ({five*})", "x in ('5')"},
        {true, "x in ({empty*})", "x in ('0')"},
        {false, "x in ({nothing*})", "x in ('')"},
        {true, "x in ({nothing*})", "x in ()"},
        // inserted text is never searched again; a "}" before the first "{" is text
        {false, "a='}' and x='{braces}'", "a='}' and x='{name} (:five)'"},
        {true, "x='{braces}' and y=p(:five)", "x='{name} (:five)' and y=p(5)"},
        // the field form joins lines and blanks
        {true, "select a\r\nfrom   t\nwhere x={five}", "select a from t where x=5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field ? f.FieldForm(c.sql) : f.General(c.sql), c.expected)
            << c.sql << " field " << c.field;
}

TEST(ValidateQueries, CheckListAndQuotedValuesOfTheFieldForm) {
    Session s;
    Values f(s);
    pFld docno = f.def().GetField("docno");
    // With this component type the value is quoted as one literal as long as no separator is set.
    // The separator "," then splits it into 'A''1' and 'B2'.
    docno->ComponentType = "cl";
    EXPECT_EQ(f.FieldForm("x in ({docno*})"), "x in ('A''1,B2')");
    docno->Separator = ",";
    EXPECT_EQ(f.FieldForm("x in ({docno*})"), "x in ('A''1','B2')");
    // Both settings are undone so that the cases below depend on UsedQuotedStr alone.
    docno->ComponentType.clear();
    docno->Separator.clear();

    // A quoting formula's value goes in unchanged only when it is a well-formed list of literals.
    docno->UsedQuotedStr = true;
    // In 'a'' the last two apostrophes read as one escaped apostrophe, so the literal never
    // closes; the value is then no list and its apostrophes are doubled, one to two and two to
    // four. 'a''' does close and passes unchanged. Text after a literal that is not a comma and
    // another literal also makes the value no list.
    struct Case {
        std::string value, expected;
    } cases[] = {
        {"'a','b''c'", "x in ('a','b''c')"},
        {"'a' , 'b'", "x in ('a' , 'b')"},
        {"'a') or ('1'='1", "x in (''a'') or (''1''=''1)"},
        {"'a'''", "x in ('a''')"},
        {"'a''", "x in (''a'''')"},
        {"plain", "x in (plain)"},
    };
    for (const Case& c : cases) {
        f.v.Parser->RegisterVar("docno", "c", c.value);
        EXPECT_EQ(f.FieldForm("x in ({docno})"), c.expected) << c.value;
    }
}

TEST(ValidateQueries, ProcedureArgumentsAndUnclosedBraces) {
    Session s;
    Values f(s);
    EXPECT_EQ(f.v.ReplaceProcParams("call p(:name)"), "call p('O''Neil \"x\"')");
    // An empty numeric variable gives 0, an unknown name gives a quoted blank, and a numeric field
    // whose value is no number gives 0, so the call keeps an argument in every place.
    EXPECT_EQ(f.v.ReplaceProcParams("call p(:empty) + q(:zzz) + r(:rate)"), "call p(0) + q(' ') + r(0)");
    // A date is quoted like a character value, with its apostrophes doubled, so the text stays
    // inside one literal.
    f.v.Parser->RegisterVar("when", "d", "01/02/2024') or ('1");
    EXPECT_EQ(f.v.ReplaceProcParams("call p(:when)"), "call p('01/02/2024'') or (''1')");
    try {
        f.General("select a from t where x='{name'");
        FAIL();
    } catch (const platform::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Invalid SQL");
    }
    // The closing brace stands before the opening one and so does not close it; the statement
    // counts as unclosed.
    EXPECT_THROW(f.FieldForm("select } from t where {x"), platform::EDatabaseError);
}

TEST(ValidateQueries, TheFieldFormReplacesItsDatasetOnlyWhenTheTextChanged) {
    Session s;
    Values f(s);
    std::unique_ptr<TXDS> q = f.v.NewDataset();
    q->CDS->SetCommandText("select a from t where x=5");
    // The name serves as the identity of the dataset: a newly created one has a different name.
    const std::string before = q->Name();
    // {five} gives 5, the text the dataset already holds, so the dataset is kept. {num} below
    // gives 1234, and the changed text brings a new one.
    f.v.DynamicSQL = "select a from t where x={five}";
    f.v.ReplaceFieldSQLParams(q, 1, "", "");
    EXPECT_EQ(q->Name(), before);
    f.v.DynamicSQL = "select a from t where x={num}";
    f.v.ReplaceFieldSQLParams(q, 1, "", "");
    EXPECT_NE(q->Name(), before);
    // XQuery has to follow the replacement, since a pointer to the former dataset no longer refers
    // to the one in q.
    EXPECT_EQ(f.v.XQuery, q.get());
    EXPECT_EQ(Values::Text(*q), "select a from t where x=1234");
}

TEST(ValidateQueries, PostgreSqlCallFormsAreExecuted) {
    struct Case {
        std::string kind, sql, sent;
    } cases[] = {
        {"postgre", "callproc doit(1)", "call  doit(1)"},
        {"postgre", "CALL calc(2)", "select  calc(2)"},
        {"mysql", "call calc(2)", "call calc(2)"},
    };
    for (const Case& c : cases) {
        Session s(c.kind);
        Form f(s);
        auto q = f.v.NewDataset();
        q->CDS->SetCommandText(c.sql);
        // On postgre the leading word is exchanged and the blank after it stays, which explains
        // the two blanks in the texts expected. callproc becomes call, and call becomes select; on
        // mysql the statement is sent unchanged.
        f.v.QueryOpen(*q, 1);
        ASSERT_FALSE(s.Sql().empty());
        EXPECT_EQ(s.Sql().back(), c.sent) << c.kind;
        // The statement was executed and left no open result behind.
        EXPECT_FALSE(q->Active());
    }
}

TEST(ValidateQueries, ParametersAreBoundByName) {
    Session s;
    Values f(s);
    auto q = f.v.NewDataset();
    // In :id__five the part up to the double underscore is not looked up; the value comes from the
    // variable five.
    q->CDS->SetCommandText("select a from t where n = :name and k = :id__five and d = :docno");
    f.v.QueryOpen(*q, 1);
    ASSERT_EQ(s.fake->calls.size(), 1u);
    const db::Params& p = s.fake->calls[0].params;
    ASSERT_EQ(p.size(), 3u);
    // Bound values keep their apostrophes and quotes as they are, because they never become part
    // of the statement's text.
    EXPECT_EQ(p[0].value, "O'Neil \"x\"");
    EXPECT_EQ(p[1].value, "5");
    EXPECT_EQ(p[2].value, "A'1,B2");
}

TEST(ValidateQueries, DropDownsPageAndCount) {
    Session s;
    Form f(s);
    TGeneralFunctions& g = s.gf();
    int counted = 0;
    // counted is captured by reference, so the assignments further down change what the count
    // query answers.
    s.fake->onQuery = [&](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (platform::ContainsText(sql, "count(*) recno"))
            return Rows({"recno"}, {{std::to_string(counted)}});
        return Rows({"a"}, {{"1"}, {"2"}});
    };
    auto open = [&](const std::string& fValue) {
        // The recorded calls are cleared and a new dataset is made, so the list returned holds the
        // statements of this open alone.
        s.fake->calls.clear();
        auto q = f.v.NewDataset();
        q->CDS->SetCommandText("select a from t order by a");
        f.v.QueryOpen(q, 1, "", fValue);
        return s.Sql();
    };
    g.pagination_pagesize = 10;
    g.pagination_pageno = 2;
    // Page 2 with ten rows a page skips (2 - 1) * 10 = 10 rows.
    EXPECT_EQ(open(""), (std::vector<std::string>{"select a from t order by a LIMIT 10 OFFSET 10"}));
    EXPECT_EQ(g.pagination_totalrows, 2);
    // The value "~" asks for the whole list, so the page settings are ignored.
    EXPECT_EQ(open("~"), (std::vector<std::string>{"select a from t order by a"}));

    g.pagination_pageno = 1;
    g.DisplayTotRows = true;
    // With DisplayTotRows set and a total of 0, the first page is preceded by a count query. That
    // makes two statements, and the total becomes the 25 counted, not the two rows returned.
    g.pagination_totalrows = 0;
    counted = 25;
    std::vector<std::string> sent = open("");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "select a from t order by a LIMIT 10");
    EXPECT_EQ(g.pagination_totalrows, 25);
    counted = 0;
    g.pagination_totalrows = 0;
    sent = open("");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "select a from t order by a");  // no rows counted: no page form

    // In the service a page size pages, unless the next open is marked not to.
    g.IsService = true;
    g.pagination_pageno = 2;
    f.v.NonDynamicFilterSQL = true;
    EXPECT_EQ(open(""), (std::vector<std::string>{"select a from t order by a"}));
    // The mark holds for one open and is then cleared, so the same call pages again below.
    EXPECT_FALSE(f.v.NonDynamicFilterSQL);
    EXPECT_EQ(open(""), (std::vector<std::string>{"select a from t order by a LIMIT 10 OFFSET 10"}));
}

TEST(ValidateQueries, FireSqlGetAndFindRecordWorkThroughTheQueryList) {
    Session s;
    Form f(s);
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (platform::StartsText("select", sql)) return Rows({"code", "name"}, {{"1", "Nut"}, {"2", "Bolt"}});
        return nullptr;
    };
    TSorvoEVAL& p = *f.v.Parser;
    // The first argument is the name under which the open query is kept in QueryList; the later
    // calls find it by that name.
    f.v.OnFireSql("items", "select code, name from item");
    ASSERT_EQ(f.v.QueryList.size(), 1u);
    std::string r;
    f.v.SQLGETValue("items", "name", r);
    EXPECT_EQ(r, "Nut");
    // A successful search moves the query to the record found. The read of code below therefore
    // gives 2, where the first record would give 1.
    f.v.OnFindRecord("items", "name", "BOLT", r);
    EXPECT_EQ(r, "T");
    f.v.SQLGETValue("items", "code", r);
    EXPECT_EQ(r, "2");
    f.v.OnFindRecord("items", "name", "Washer", r);
    EXPECT_EQ(r, "F");
    // An unknown query name leaves the result variable as it was, so a caller must give it a
    // starting value. An unknown column, in contrast, raises an exception.
    std::string untouched = "keep";
    f.v.SQLGETValue("other", "name", untouched);
    EXPECT_EQ(untouched, "keep");
    try {
        f.v.OnFindRecord("items", "colour", "red", r);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to Evaluate an expression : SQLGetcolour");
    }
    EXPECT_THROW(f.v.SQLGETValue("items", "colour", r), platform::Exception);

    // Statements that are no select run every time; an open select is not run again.
    s.fake->calls.clear();
    f.v.OnFireSql("upd", "update t set a=1");
    f.v.OnFireSql("upd", "update t set a=2");
    f.v.OnFireSql("items", "select code, name from item");
    EXPECT_EQ(s.Sql(), (std::vector<std::string>{"update t set a=1", "update t set a=2"}));

    // Through the parser's formula functions.
    ASSERT_TRUE(p.Evaluate("firesql({more},{select code, name from item})"));
    ASSERT_TRUE(p.Evaluate("sqlget({more},{name})"));
    EXPECT_EQ(p.Value(), "Nut");
    ASSERT_TRUE(p.Evaluate("findrecord({more},{code},{2})"));
    EXPECT_EQ(p.Value(), "T");
}

}  // namespace
