// Record values bound into a loaded template: SQL placeholders, memo placeholders, tags stripped, and the
// parameters of both query kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/printing/EngineTestSupport.h"

namespace {

struct ParamCase {
    std::string in, out;
};

// The sales invoice with header values and `rows` grid rows of item, qty and price.
void Fill(enginetest::Engine& t, int rows) {
    t.st.Put("docno", 1, "A-1");
    t.st.Put("customer", 1, "O'Hara");
    t.st.Put("amount", 1, "1,234.50");
    t.st.Put("rate", 1, "");
    t.st.Put("note", 1, "x') or ('1'='1");
    const char* items[] = {"bolt", "it's", "nut"};
    const char* qtys[] = {"1,000", "", "3"};
    for (int r = 1; r <= rows; ++r) {
        t.st.Put("item", r, items[r - 1]);
        t.st.Put("qty", r, qtys[r - 1]);
    }
}

TEST(ReportParams, SqlPlaceholdersEnterAsNumbersOrInsideTheirQuotes) {
    const std::string refused = "<unchanged>";
    struct SqlCase {
        int rows;
        std::string in, out;
    } cases[] = {
        // numbers: separators removed, blank as 0, at a bare placeholder or inside quotes
        {0, "select 1 where a = {amount} and b = {rate}", "select 1 where a = 1234.50 and b = 0"},
        {0, "select 1 where a = '{ amount }'", "select 1 where a = '1234.50'"},
        // text only inside the statement's quotes, quotes doubled
        {0, "select 1 where c = '{customer}' and d = '{docno}'",
         "select 1 where c = 'O''Hara' and d = 'A-1'"},
        {0, "select 1 where n = 'x{note}y'", "select 1 where n = 'xx'') or (''1''=''1y'"},
        {0, "select 1 where c = {customer}", refused},
        {0, "select 1 where c = 'a' || {docno} || 'b'", refused},
        // quotes in comments and quoted names do not open a literal
        {0, "select 1 -- it's\n where c = {customer}", refused},
        {0, "select 1 /* it's */ from \"o'k\" where c = {customer}", refused},
        {0, "select 1 /* it's */ from \"o'k\" where c = '{customer}' -- '",
         "select 1 /* it's */ from \"o'k\" where c = 'O''Hara' -- '"},
        // unknown names and an unclosed brace leave the statement as it is
        {0, "select 1 where c = {nosuch}", refused},
        {0, "select 1 where c = {amount", refused},
        // lists over a grid DC with 0, 1 and 3 rows
        {0, "select 1 where q in ({qty*}) and i in ({item*})", "select 1 where q in (0) and i in ('')"},
        {1, "select 1 where q in ({qty*}) and i in ({item*})",
         "select 1 where q in (1000) and i in ('bolt')"},
        {3, "select 1 where q in ({qty*}) and i in ({item *})",
         "select 1 where q in (1000,0,3) and i in ('bolt','it''s','nut')"},
        {3, "select 1 where i in ('{item*}')", refused},
        // a list of a header field is its one value
        {0, "select 1 where a in ({amount*})", "select 1 where a in (1234.50)"},
        // a value holding braces is not scanned again
        {0, "select 1 where d = '{docno}' and t = 'x{y}'", refused},
    };
    for (const SqlCase& c : cases) {
        enginetest::Engine t;
        Fill(t, c.rows);
        const std::string expected = c.out == refused ? c.in : c.out;
        EXPECT_EQ(t.e.ReplaceSqlFieldParams(c.in), expected) << c.in;
    }
    // A value with braces enters once and is not read as a placeholder.
    enginetest::Engine t;
    t.st.Put("docno", 1, "{amount}");
    EXPECT_EQ(t.e.ReplaceSqlFieldParams("select '{docno}'"), "select '{amount}'");
}

TEST(ReportParams, MemoPlaceholdersAndTags) {
    enginetest::Engine t;
    Fill(t, 0);
    const ParamCase placeholders[] = {
        {"Dear {customer}, no {nosuch}.", "Dear O'Hara, no ."},
        // without "}" the placeholder ends at the next blank, or is the "{" alone
        {"{ docno } {docno", "A-1 docno"},
        {"{docno rest", "A-1rest"},
        {"end {", "end "},
        {"{docno}{amount}", "A-11234.50"},
    };
    for (const ParamCase& c : placeholders) EXPECT_EQ(t.e.ReplaceFieldPlaceholders(c.in), c.out) << c.in;

    const ParamCase tags[] = {
        {"<p>a <b>b</b></p>", "a b"}, {"a < b and c", "a b and c"}, {"a <b", "a b"}, {"x<", "x"},
        {"no tags", "no tags"},
    };
    for (const ParamCase& c : tags) EXPECT_EQ(TQofastRunEngine::StripHtmlTags(c.in), c.out) << c.in;
}

TEST(ReportParams, SetParamValuesBindsTheRecordIntoTheTemplate) {
    enginetest::Engine t;
    Fill(t, 3);
    t.st.Put("customer", 1, "<b>O'Hara</b>&nbsp;&amp;&nbsp;{docno}");
    t.st.Put("docdate", 1, "05/03/2024");
    t.parser.RegisterVar("recordid", 'n', "77");
    t.parser.RegisterVar("amount", 'n', "21");
    t.s.gf().DbDateString = "postgre";
    const std::string input = platform::ReadFileBytes(enginetest::Fixture("invoice.fr3"));
    ASSERT_TRUE(t.e.frxReport->LoadFromString(input));
    t.e.SetParamValues();
    EXPECT_EQ(t.e.dbquery.Name(), "DBXQuery1");
    EXPECT_EQ(t.e.adoquery.Name(), "ADOQuery1");
    const std::string bound = t.e.frxReport->SaveToString();
    EXPECT_EQ(bound, enginetest::Golden("invoice_bound.fr3", bound));

    // A saved record: its id, for both kinds.
    enginetest::Engine saved;
    saved.st.sd.LastSavedRecordId = 12;
    ASSERT_TRUE(saved.e.frxReport->LoadFromString(input));
    saved.e.SetParamValues();
    for (const report::TReportObject& q : {saved.e.dbquery, saved.e.adoquery})
        EXPECT_EQ(q.Params()[0].Value(), "12") << q.Name();
}

}  // namespace
