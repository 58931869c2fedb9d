// The text work on choice and pick-list queries: the search condition in the where clause, the source
// read from a query, the dynamic-filter markers, the value macros as literals, and a searched choice
// query paged for the kinds that rewrite it whole.
#include <gtest/gtest.h>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "services/ChoiceSql.h"
#include "tests/foundation/TempFolder.h"

namespace {

using namespace choicesql;

// The condition is passed with its trailing "and " so that it can stand in front of an existing
// one. Where a select has no "where", that "and" is dropped and a new "where" is written before
// group by, order by or union. Every select of a union gets the condition. The query whose only
// "where" lies inside parentheses is left as it is. The doubled blanks in the expected texts are
// part of the comparison.
TEST(ChoiceSql, ChangeWhereCondition) {
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select a from t where x=1", "select a from t where  c and   x=1"},
        {"select a from t where (x=1)", "select a from t where  c and   (x=1)"},
        {"select a from t\r\nwhere x=1", "select a from t\r\nwhere  c and   x=1"},
        {"select a from (select b from u where y=2) v", "select a from (select b from u where y=2) v"},
        {"select a from t where x=1 union select b from u where y=2",
         "select a from t where  c and   x=1 union select b from u where  c and   y=2"},
        {"select a from t", "select a from t where c "},
        {"select a from t order by a", "select a from t  where c order by a"},
        {"select a from t group by a order by a", "select a from t  where c group by a order by a"},
        {"select a from t union select b from u", "select a from t  where c union select b from u where c "},
        {"select a from t UNION ALL select b from u ORDER BY 1",
         "select a from t  where c UNION ALL select b from u  where c ORDER BY 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChangeWhereCondition(c.sql, "c and "), c.expected) << c.sql;
}

TEST(ChoiceSql, SourceOfTheChoiceQuery) {
    // The field is the source field passed in, when there is one. Without it only an alias given
    // with "as" counts, so "custname as name" gives "name", while "c.custname" and "sysdate" give
    // none. A dynamic-filter marker leaves both table and field empty, even when a source was
    // passed, and sets the flag instead.
    struct Case {
        const char *sql, *sourceField, *sourceTable, *table, *field;
        bool dynamicFilter;
    } cases[] = {
        {"select t.name, id from customers t", "name", "", "t", "name", false},
        {"select name, id from customers c", "name", "customers", "c", "name", false},
        {"select name, id from customers order by name", "name", "customers", "customers", "name", false},
        {"select name, id from app.customers", "name", "app.customers", "customers", "name", false},
        {"select sysdate from dual", "", "", "dual", "", false},
        {"select name from t {dynamicfilter name~Name}", "name", "t", "", "", true},
        {"select c.custname from customer c where c.active='T'", "", "", "c", "", false},
        {"select custname as name from customer", "", "", "customer", "name", false},
        {"select rname from region", "rname", "", "region", "rname", false},
    };
    for (const Case& c : cases) {
        const TSource s = AnalyseSource(c.sql, c.sourceField, c.sourceTable);
        // The table is the name that can qualify a column in this query: the alias if there is one
        // ("customers c" gives "c"), otherwise the table name without its schema ("app.customers"
        // gives "customers"). The word "order" behind a table is not taken for an alias.
        EXPECT_EQ(s.table, c.table) << c.sql;
        EXPECT_EQ(s.field, c.field) << c.sql;
        EXPECT_EQ(s.dynamicFilter, c.dynamicFilter) << c.sql;
    }
}

TEST(ChoiceSql, ConditionWordsAndColumns) {
    // An empty condition and the pattern words, such as "ends with", share the kind Like; the word
    // "like" itself is an Operator.
    EXPECT_EQ(ClassifyCond("", true), TCondKind::Like);
    EXPECT_EQ(ClassifyCond("ends with", true), TCondKind::Like);
    EXPECT_EQ(ClassifyCond("between", true), TCondKind::Between);
    for (const char* op : {"=", "<>", "!=", "<", "<=", ">", ">=", "like"})
        EXPECT_EQ(ClassifyCond(op, true), TCondKind::Operator) << op;
    // The second argument decides about unknown words: with false they fall back to Like, with
    // true they raise an exception. Only the kind is returned, so the unknown text itself does not
    // travel further.
    EXPECT_EQ(ClassifyCond("; drop table t", false), TCondKind::Like);
    try {
        ClassifyCond("= 1 or 1", true);
        ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid search condition = 1 or 1");
    }
    // The backslash is the escape character of the like conditions, so one in the search text is
    // doubled to stand for itself. A "%" in the text is not escaped and keeps working as a
    // wildcard: "ends with" and "50%" give "%50%".
    EXPECT_EQ(LikePattern("starts with", "a\\b"), "a\\\\b%");
    EXPECT_EQ(LikePattern("ends with", "50%"), "%50%");
    EXPECT_EQ(LikePattern("", "x"), "%x%");
    EXPECT_EQ(CheckedColumn("c.name"), "c.name");
    // A column name is written into the statement as text, because SQL cannot bind a name as a
    // parameter. Only names joined by single dots pass; empty parts, blanks, brackets and quotes
    // are refused.
    for (const char* bad : {"", "a b", "name)", "x;y", "a..b", ".a", "lower(x)", "a'--"})
        EXPECT_THROW(CheckedColumn(bad), platform::Exception) << bad;
}

TEST(ChoiceSql, DynamicFilterMarkers) {
    // The callback receives the marker's number, counted from 1. Choosing name for the first and
    // code for the others makes the order of the calls visible in the result.
    const auto cond = [](int k, const std::string&) {
        return DynamicFilterCondition("lower", k == 1 ? "name" : "code", TCondKind::Like, "");
    };
    EXPECT_EQ(
        ReplaceDynamicFilterMarkers("select code, name from customer {dynamicfilter name~Name} order by name",
                                    cond),
        "select code, name from customer  where lower(name) like lower( :qop_dynamicfilter ) escape '\\' "
        "order by name");
    // The first marker opens the "where" and the next one continues it with "and". Both conditions
    // use the same parameter name, so one search text serves them both.
    EXPECT_EQ(
        ReplaceDynamicFilterMarkers("select a from t {DynamicFilter name~N} {dynamicfilter code~C}", cond),
        "select a from t  where lower(name) like lower( :qop_dynamicfilter ) escape '\\'  and lower(code) "
        "like lower( :qop_dynamicfilter ) escape '\\'");
    // As the query already has a "where", even its first marker becomes an "and".
    EXPECT_EQ(ReplaceDynamicFilterMarkers("select a from t where x=1 {dynamicfilter name~N}", cond),
              "select a from t where x=1  and lower(name) like lower( :qop_dynamicfilter ) escape '\\'");
    // A marker without its closing brace is left in the text and raises no error.
    EXPECT_EQ(ReplaceDynamicFilterMarkers("select a from t {dynamicfilter name~N", cond),
              "select a from t {dynamicfilter name~N");
    // Only "between" needs the second parameter, for its upper bound. The function is put around
    // the column and the parameters alike, so both sides are compared in the same letter case.
    EXPECT_EQ(DynamicFilterCondition("lcase", "c.name", TCondKind::Between, "between"),
              "lcase(c.name) between lcase( :qop_dynamicfilter ) and lcase( :qop_dynamicfilter2 )");
    EXPECT_EQ(DynamicFilterCondition("lower", "name", TCondKind::Operator, ">="),
              "lower(name) >= lower( :qop_dynamicfilter )");
    // As an operator, "like" also gets the escape clause, which the other operators go without.
    EXPECT_EQ(DynamicFilterCondition("lower", "name", TCondKind::Operator, "like"),
              "lower(name) like lower( :qop_dynamicfilter ) escape '\\'");
    EXPECT_THROW(DynamicFilterCondition("lower", "name) or (1=1", TCondKind::Like, ""), platform::Exception);
}

// The type is left at its default, which the cases below write as quoted text; number and date
// values set theirs afterwards.
TMacroValue Text(std::vector<std::string> items, bool list = false) {
    TMacroValue v;
    v.items = std::move(items);
    v.list = list;
    return v;
}

TEST(ChoiceSql, MacroValuesAreLiterals) {
    TMacroValue number = Text({"1,5"});
    number.type = TMacroType::Number;
    TMacroValue date = Text({"2024-01-31 10:00:00"});
    date.type = TMacroType::Date;
    // The date's text replaces ":value" inside this expression. Within quotes of the query the
    // expression is not used and the bare text goes in.
    date.dateExpression = "to_timestamp(':value','yyyy-mm-dd hh24:mi:ss')";
    // The captures are by reference, so later changes to number.items reach the lookup without
    // building it again. The "*" of a list macro is part of the name looked up.
    const auto lookup = [&](const std::string& name) -> TMacroValue {
        if (name == "lineid*") return Text({"a", "b'c", "d"}, true);
        if (name == "none*") return Text({}, true);
        if (name == "qty*") {
            TMacroValue v = Text({"1", "2.5"}, true);
            v.type = TMacroType::Number;
            return v;
        }
        if (name == "noqty*") {
            TMacroValue v = Text({}, true);
            v.type = TMacroType::Number;
            return v;
        }
        if (name == "n") return number;
        if (name == "d") return date;
        // The value contains its own macro. It has to come out as '{loop}', which shows that
        // inserted text is not searched for macros again; otherwise the replacement would not end.
        if (name == "loop") return Text({"{loop}"});
        if (name == "empty") return Text({""});
        return Text({"x' or '1'='1"});
    };
    // Outside quotes a text value gets its own quotes, and inside a literal only its apostrophes
    // are doubled, since the query supplies the outer ones. The doubled apostrophe in 'it''s' does
    // not end that literal, so the {v} after it still counts as unquoted. An empty list becomes ''
    // for text and 0 for numbers, because "in ()" is not valid SQL.
    struct Case {
        const char *sql, *expected;
    } cases[] = {
        {"select x from t where id in ({lineid*})", "select x from t where id in ('a','b''c','d')"},
        {"select x from t where id in ({none*})", "select x from t where id in ('')"},
        {"select x from t where q in ({qty*}) or q in ({noqty*})",
         "select x from t where q in (1,2.5) or q in (0)"},
        {"select x from t where a = {v}", "select x from t where a = 'x'' or ''1''=''1'"},
        {"select x from t where a = '{v}' and b = '%{v}%'",
         "select x from t where a = 'x'' or ''1''=''1' and b = '%x'' or ''1''=''1%'"},
        {"select x from t where a = 'it''s' and b = {v}",
         "select x from t where a = 'it''s' and b = 'x'' or ''1''=''1'"},
        {"select x from t where d >= {d}",
         "select x from t where d >= to_timestamp('2024-01-31 10:00:00','yyyy-mm-dd hh24:mi:ss')"},
        {"select x from t where d >= '{d}'", "select x from t where d >= '2024-01-31 10:00:00'"},
        {"select x from t where a = {loop} and b = {empty}", "select x from t where a = '{loop}' and b = "},
        {"select x from t where a = '{lineid*}'", "select x from t where a = 'a','b''c','d'"},
        {"select x from t where a = { v }", "select x from t where a = 'x'' or ''1''=''1'"},
        {"select x from t where a = {v", "select x from t where a = {v"},
    };
    number.items = {"15"};
    for (const Case& c : cases) EXPECT_EQ(ReplaceBraceMacros(c.sql, lookup, false), c.expected) << c.sql;
    EXPECT_EQ(ReplaceBraceMacros("select x from t where n = {n}", lookup, false),
              "select x from t where n = 15");
    // Numbers are written without quotes, so the text must convert to a number first; anything
    // else raises the conversion error and no statement is built.
    number.items = {"1 or 1=1"};
    try {
        ReplaceBraceMacros("select x from t where n = {n}", lookup, false);
        ADD_FAILURE() << "no error";
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1 or 1=1' is not a valid floating point value");
    }
    // No value stands inside a quoted name.
    for (const char* named : {"select \"{v}\" from t", "select `{v}` from t", "select x from \"a'{v}\""})
        EXPECT_THROW(ReplaceBraceMacros(named, lookup, false), platform::Exception) << named;
    // A double quote inside a string literal is plain text and opens no quoted name, so the macro
    // behind it is still replaced.
    EXPECT_EQ(ReplaceBraceMacros("select x from t where a = '\"' and b = {v}", lookup, false),
              "select x from t where a = '\"' and b = 'x'' or ''1''=''1'");
    // With true as the last argument an unclosed brace is an error; with false, as in the cases
    // above, the text stays as it is.
    try {
        ReplaceBraceMacros("select x from t where a = {v", lookup, true);
        ADD_FAILURE() << "no error";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Invalid SQL");
    }
}

// Page 3 with 10 rows a page covers rows (3 - 1) * 10 + 1 = 21 to 30. For oracle the sorted query
// is wrapped whole and numbered by rownum. For ms sql the "order by" moves into row_number(),
// because SQL Server does not accept a plain one in a subquery.
TEST(ChoiceSql, SearchedChoiceQueryPagedWhole) {
    struct Case {
        const char *kind, *expected;
    } cases[] = {
        {"oracle",
         "select  *  from (select  a.* , rownum qornum  from ( select rname, rcode from region where  "
         "lower(region.rname) like :qop_dynamicfilter escape '\\' and   rnk > 0 order by rname )a  ) where "
         "qornum "
         "between 21 and 30"},
        {"ms sql",
         "select * from (select *,row_number() over (  order by rname ) as qornum from ( select rname, rcode "
         "from "
         "region where lower(region.rname) like :qop_dynamicfilter escape '\\' and rnk > 0 ) as abc  ) xy  "
         "where "
         "qornum between 21 and 30 order by qornum"},
    };
    for (const Case& c : cases) {
        // The folder is declared before the manager that works in it, so it is destroyed after the
        // manager.
        TempFolder dir;
        TDBManager dbm(dir.path().string());
        TConnection rec;
        rec.DbType = c.kind;
        dbm.Connection = &rec;
        dbm.gf->pagination_pageno = 3;
        dbm.gf->pagination_pagesize = 10;
        // The search condition goes in before paging, so that the rows are numbered among the
        // matches only. Added afterwards, it would filter the 10 rows of a page already cut.
        const std::string searched = ChangeWhereCondition(
            "select rname, rcode from region where rnk > 0 order by rname",
            "lower(region.rname) like :qop_dynamicfilter" + std::string(kLikeEscape) + " and ");
        EXPECT_EQ(dbm.ChangeSqlForPagination(searched, false), c.expected) << c.kind;
    }
}

}  // namespace
