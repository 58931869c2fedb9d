// Brace parameters of an iview's SQL text, replaced from its parameter text before the SQL is described.
#include <gtest/gtest.h>

#include "definitions/uCreateIview.h"

namespace {

struct BraceCase {
    const char* sql;
    const char* params;
    const char* expected;
};

TEST(IviewBraceParams, TokensTakeTheirParameterValues) {
    const BraceCase cases[] = {
        {"select a from t", "p1~c~10", "select a from t"},
        {"where x = {p1} or y = {P1}", "p1~c~10", "where x = 10 or y = 10"},  // one token, any case
        {"where y = {P1}", "p1~c~10", "where y = "},                          // names compare exactly
        {"where x = { p1 }", "p1~c~10", "where x = 10"},
        {"a{x}b", "p1~c~10", "ab"},             // unknown: removed
        {"a { b", "p1~c~10", "a { b"},          // no closing brace
        {"{p}-{q}", "p~c~{q},q~c~z", "{q}-z"},  // inserted text is not searched again
        {"{p}", "p~n", ""},
        {"{p}{q", "p~c~1,q~c~2", "1{q"},
        {"{a b}", "a b~c~sp", "sp"},  // blanks belong to the name
    };
    for (const BraceCase& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(TCreateIview::ReplaceBraceParams(c.sql, c.params), c.expected);
    }
}

TEST(IviewBraceParams, ParameterValueIsTheThirdFieldOfTheFirstItemNamed) {
    EXPECT_EQ(TCreateIview::FindParamValue("cust~c~x,qty~n~5,cust~c~y", "cust"), "x");
    EXPECT_EQ(TCreateIview::FindParamValue("cust~c~x", "CUST"), "");
    EXPECT_EQ(TCreateIview::FindParamValue("\"a,b~c~v\",q", "a,b"), "v");
    EXPECT_EQ(TCreateIview::FindParamValue("cust~c", "cust"), "");
    EXPECT_EQ(TCreateIview::FindParamValue("", "cust"), "");
}

}  // namespace
