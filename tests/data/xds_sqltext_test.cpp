/*
 * Checks rewrites of SQL text that must leave quoted literals alone: lower-casing table names,
 * squeezing blanks, wrapping a placeholder and finding a word. Two run as parameterised suites,
 * where a struct pairs the input with its expected text; the other two are single tests. No
 * database is needed.
 */
#include <gtest/gtest.h>

#include "data/XdsSqlText.h"

using namespace xdstext;

struct LowerCase {
    const char* sql;
    const char* marker;
    const char* expected;
};

class LowercaseTableNamesTest : public ::testing::TestWithParam<LowerCase> {};

TEST_P(LowercaseTableNamesTest, Rewrites) {
    const auto& c = GetParam();
    EXPECT_EQ(LowercaseTableNames(c.sql, c.marker), c.expected);
}

// A qualifier that repeats a lowered table name is lowered too (`Orders.id`), while `Qty` keeps
// its case. In `from\r\nT` the two line-end characters become two blanks, which lets the marker `
// from ` match; inside 'a\r\nb' they stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, LowercaseTableNamesTest,
    ::testing::Values(LowerCase{"select * from Customers where x in (select y from Orders)", " from ",
                                "select * from customers where x in (select y from orders)"},
                      LowerCase{"select * from (select a from T) q", " from ",
                                "select * from (select a from t) q"},
                      LowerCase{"select Orders.id from Orders", " from ", "select orders.id from orders"},
                      LowerCase{"select * from T where name = 'From Orders'", " from ",
                                "select * from t where name = 'From Orders'"},
                      LowerCase{"select 'a\r\nb' as x from\r\nT", " from ", "select 'a\r\nb' as x from  t"},
                      LowerCase{" update Stock set Qty=1", " update ", " update stock set Qty=1"},
                      LowerCase{"insert into Stock (a) values ('Stock')", " into ",
                                "insert into stock (a) values ('Stock')"},
                      LowerCase{"select * from   ", " from ", "select * from   "}));

TEST(NormaliseBlanks, OutsideLiteralsOnly) {
    EXPECT_EQ(NormaliseBlanks("  select  a,\r\n b  from t where c = 'x  \r\n y'  "),
              "select a, b from t where c = 'x  \r\n y'");
}

struct Wrap {
    const char* sql;
    const char* placeholder;
    const char* expected;
};

class WrapPlaceholderTest : public ::testing::TestWithParam<Wrap> {};

TEST_P(WrapPlaceholderTest, Wraps) {
    const auto& c = GetParam();
    EXPECT_EQ(WrapPlaceholder(c.sql, c.placeholder, "f(:x)"), c.expected);
}

// `:d` has to match as a whole name, in either case: `:d1` stays and `:D` is wrapped. In `b::d`
// the double colon is a PostgreSQL cast, not a placeholder.
INSTANTIATE_TEST_SUITE_P(Cases, WrapPlaceholderTest,
                         ::testing::Values(Wrap{"a = :d", ":d", "a = f(:x)"},
                                           Wrap{"a = :d1 and b = :d", ":d", "a = :d1 and b = f(:x)"},
                                           Wrap{"a in (:D,:d)", ":d", "a in (f(:x),f(:x))"},
                                           Wrap{"a = ':d' or b = :d ", ":d", "a = ':d' or b = f(:x) "},
                                           Wrap{"a = b::d", ":d", "a = b::d"}));

// The word is matched in any letter case, so `To_Date(` counts as `to_date`.
TEST(ContainsOutsideLiterals, IgnoresLiterals) {
    EXPECT_TRUE(ContainsOutsideLiterals("select To_Date(x) from t", "to_date"));
    EXPECT_FALSE(ContainsOutsideLiterals("select 'to_date(' from t", "to_date"));
}
