#include "data/drivers/SqlParams.h"

#include <gtest/gtest.h>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DriverUtil.h"

using namespace db;

namespace {

struct ScanCase {
    const char* kind;
    const char* sql;
    PlaceholderStyle style;
    const char* text;
    std::vector<std::string> names;
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, RewritesPlaceholdersAndListsNames) {
    const ScanCase& c = GetParam();
    ParsedSql p = ParseSql(c.sql, c.kind, c.style);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.names, c.names);
    EXPECT_EQ(p.changed, p.text != c.sql);
    // Asked for text only when it changes: the same outcome, without a copy of an unchanged statement.
    ParsedSql lazy = ParseSql(c.sql, c.kind, c.style, true);
    EXPECT_EQ(lazy.changed, p.changed);
    EXPECT_EQ(lazy.changed ? lazy.text : std::string(c.sql), c.text);
    if (!lazy.changed) {
        EXPECT_EQ(lazy.text, "");
    }
    EXPECT_EQ(lazy.names, c.names);
}

const auto N = PlaceholderStyle::Named;
const auto D = PlaceholderStyle::Dollar;
const auto Q = PlaceholderStyle::Question;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTest,
    ::testing::Values(
        ScanCase{"postgre",
                 "select * from t where a = :a and b = :B1_x",
                 D,
                 "select * from t where a = $1 and b = $2",
                 {"a", "B1_x"}},
        ScanCase{"mysql",
                 "select * from t where a = :a and b = :b",
                 Q,
                 "select * from t where a = ? and b = ?",
                 {"a", "b"}},
        // a repeated name is one placeholder per occurrence
        ScanCase{
            "postgre", "update t set a = :v where b = :v", D, "update t set a = $1 where b = $2", {"v", "v"}},
        // literals keep colons and doubled quotes
        ScanCase{"postgre", "select 'it''s :x', :y", D, "select 'it''s :x', $1", {"y"}},
        ScanCase{"oracle",
                 "select ':a' || \":b\" from t where c=:c",
                 Q,
                 "select ':a' || \":b\" from t where c=?",
                 {"c"}},
        // PostgreSQL casts reach the server unchanged
        ScanCase{"postgre",
                 "select '2024-01-01'::timestamp, :d::varchar(250)",
                 D,
                 "select '2024-01-01'::timestamp, $1::varchar(250)",
                 {"d"}},
        // on other kinds "::" is one colon and never a parameter
        ScanCase{"mysql", "select @rownum ::= @rownum + 1, :x", Q, "select @rownum := @rownum + 1, ?", {"x"}},
        ScanCase{"ms sql", "select 'a::b', x::y", N, "select 'a::b', x:y", {}},
        // MySQL back-quoted and MS SQL bracketed names
        ScanCase{"mariadb", "select `a:b` from t where x=:x", Q, "select `a:b` from t where x=?", {"x"}},
        ScanCase{"ms sql", "select [a:b] from t where x=:x", Q, "select [a:b] from t where x=?", {"x"}},
        // comments
        ScanCase{"postgre",
                 "select 1 -- note :x\nwhere a=:a /* :b */",
                 D,
                 "select 1 -- note :x\nwhere a=$1 /* :b */",
                 {"a"}},
        // dollar quoting and E-strings on PostgreSQL
        ScanCase{"postgre",
                 "do $f$ begin x := :y; end $f$; select :z",
                 D,
                 "do $f$ begin x := :y; end $f$; select $1",
                 {"z"}},
        ScanCase{"postgre", "select E'a\\':b', :c", D, "select E'a\\':b', $1", {"c"}},
        // a lone colon, ":=" and a colon before a blank stay as they are
        ScanCase{"mysql", "set @a := 1; select 'x' : 'y'", Q, "set @a := 1; select 'x' : 'y'", {}},
        // an unclosed literal lasts to the end
        ScanCase{"postgre", "select 'abc :x", D, "select 'abc :x", {}},
        // doubled quotes at a literal's or a quoted name's end, and a literal left open after one
        ScanCase{"postgre",
                 "select 'a'':x''', \"q\"\":y\"\"\", :z",
                 D,
                 "select 'a'':x''', \"q\"\":y\"\"\", $1",
                 {"z"}},
        ScanCase{"mysql", "select :a, 'it''s :b", Q, "select ?, 'it''s :b", {"a"}},
        // a placeholder as the last word, its name running to the end
        ScanCase{"mariadb", "select x from t where a=:a1_", Q, "select x from t where a=?", {"a1_"}},
        // non-ASCII text around parameters is kept byte for byte
        ScanCase{"postgre", "select 'Zürich', :straße", D, "select 'Zürich', $1", {"straße"}}));

TEST(ParamNamesTest, UniqueNamesKeepFirstSpellingAndOrder) {
    EXPECT_EQ(ParamNames("a=:X and b=:y and c=:x", "postgre"), (std::vector<std::string>{"X", "y", "x"}));
    EXPECT_EQ(UniqueParamNames("a=:X and b=:y and c=:x", "postgre"), (std::vector<std::string>{"X", "y"}));
}

TEST(MatchParamsTest, ByNameIgnoringCaseOrByPosition) {
    Params named{Param::Text("B", "2"), Param::Text("a", "1")};
    auto m = detail::MatchParams({"a", "b", "A"}, named);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0]->value, "1");
    EXPECT_EQ(m[1]->value, "2");
    EXPECT_EQ(m[2]->value, "1");
    Params positional{Param::Text("", "x"), Param::Text("", "y")};
    auto p = detail::MatchParams({"a", "a"}, positional);
    EXPECT_EQ(p[1]->value, "y");
}

// Told that the names are distinct, the match is the same: the first parameter of each name, also where
// parameters come in placeholder order, repeat a name or leave the order part way.
TEST(MatchParamsTest, DistinctNamesMatchTheSameParameters) {
    const std::vector<std::vector<std::string>> names = {{"a", "b", "c"}, {"A", "b"}, {"a", "b", "c"}};
    const std::vector<Params> params = {
        {Param::Text("a", "1"), Param::Text("B", "2"), Param::Text("c", "3")},
        {Param::Text("a", "1"), Param::Text("a", "1b"), Param::Text("b", "2")},
        {Param::Text("a", "1"), Param::Text("c", "3"), Param::Text("b", "2"), Param::Text("b", "2b")}};
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(detail::DistinctNames(names[i]));
        const auto plain = detail::MatchParams(names[i], params[i]);
        const auto fast = detail::MatchParams(names[i], params[i], true);
        EXPECT_EQ(plain, fast) << i;
    }
    EXPECT_EQ(detail::MatchParams({"a", "b"}, {Param::Text("a", "1"), Param::Text("b", "2")}, true)[1]->value,
              "2");
    EXPECT_FALSE(detail::DistinctNames({"a", "b", "A"}));
    EXPECT_THROW(detail::MatchParams({"a", "b"}, {Param::Text("a", "1")}, true), DbError);
}

TEST(MatchParamsTest, MissingValueRaises) {
    EXPECT_THROW(detail::MatchParams({"a", "b"}, {Param::Text("a", "1")}), DbError);
    EXPECT_THROW(detail::MatchParams({"a", "b"}, {Param::Text("", "1")}), DbError);
}

TEST(IdentifierTest, QualifiedNames) {
    EXPECT_TRUE(detail::IsQualifiedIdentifier("sp_next"));
    EXPECT_TRUE(detail::IsQualifiedIdentifier("app.sp_next$1"));
    EXPECT_FALSE(detail::IsQualifiedIdentifier("sp;drop table x"));
    EXPECT_FALSE(detail::IsQualifiedIdentifier("a..b"));
    EXPECT_FALSE(detail::IsQualifiedIdentifier("1abc"));
    EXPECT_FALSE(detail::IsQualifiedIdentifier(""));
}

TEST(FactoryTest, RemoteRaisesNotSupported) {
    auto c = CreateConnection("remote", "");
    EXPECT_THROW(c->QueryDirect("select 1"), platform::ENotSupported);
    EXPECT_THROW(CreateConnection("xyz", "postgre"), DbError);
}

}  // namespace
