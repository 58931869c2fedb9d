// The line forms of the structure-only ("-web") commands: what each item of a line names, and where the
// bulk form puts its "-web" token.
#include <gtest/gtest.h>

#include "installer/VuVurizuruv18.h"

namespace {

struct TFormCase {
    const char* line;
    const char* version;
    const char* from;
    const char* to;
    const char* connection;
    bool range;
};

class WebLineForms : public ::testing::TestWithParam<TFormCase> {};

TEST_P(WebLineForms, ItemsNameVersionReleasesAndConnection) {
    const TFormCase& c = GetParam();
    const TMain::TWebLine form = TMain::ParseWebItems(TMain::SplitWebLine(c.line));
    EXPECT_EQ(form.Version, c.version) << c.line;
    EXPECT_EQ(form.FromRelease, c.from) << c.line;
    EXPECT_EQ(form.ToRelease, c.to) << c.line;
    EXPECT_EQ(form.Connection, c.connection) << c.line;
    EXPECT_EQ(form.Range, c.range) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebLineForms,
    ::testing::Values(
        // single on a named connection: "-web" is the fourth item
        TFormCase{"install 11.3 Release5 -web conn2", "11.3", "Release5", "-web", "conn2", false},
        // single on the active connection: four items name nothing (the single form reads the line itself)
        TFormCase{"install 11.3 Release5 -web", "", "", "", "", false},
        // range on a named connection: "-web" is the fifth item
        TFormCase{"install 11.3 Release2 Release4 -web conn2", "11.3", "Release2", "Release4", "conn2", true},
        // range without a connection
        TFormCase{"install 11.3 Release2 Release4 -web", "11.3", "Release2", "Release4", "", true},
        // "-web" must be written in lower case where its place decides the form
        TFormCase{"install 11.3 Release5 -WEB conn2", "11.3", "Release5", "-WEB", "", true},
        // "-web" last after a connection: a range of two releases, the extra item is not a connection
        TFormCase{"install 11.3 Release2 Release4 conn2 -web", "11.3", "Release2", "Release4", "", true},
        // a quoted connection name is one item
        TFormCase{"install 11.3 Release5 -web \"my conn\"", "11.3", "Release5", "-web", "my conn", false},
        // each blank separates: a doubled blank makes an empty item
        TFormCase{"install  11.3 Release5 -web", "", "11.3", "Release5", "", true},
        // seven items: neither connection form
        TFormCase{"install 11.3 R1 R2 -web c1 c2", "11.3", "R1", "R2", "", true}));

struct TTextCase {
    const char* line;
    const char* expected;
};

class RemoveWebTokensTable : public ::testing::TestWithParam<TTextCase> {};

TEST_P(RemoveWebTokensTable, DropsEveryWebItemAndTurnsCommasIntoBlanks) {
    EXPECT_EQ(TMain::RemoveWebTokens(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveWebTokensTable,
    ::testing::Values(
        TTextCase{"bulkinstall 11.3 Release5 schemas.txt -web", "bulkinstall 11.3 Release5 schemas.txt"},
        TTextCase{"bulkinstall -web 11.3 Release5 schemas.txt", "bulkinstall 11.3 Release5 schemas.txt"},
        TTextCase{"bulkinstall list.txt -WEB", "bulkinstall list.txt"},
        TTextCase{"bulkinstall 11.3 R5 a,b -web", "bulkinstall 11.3 R5 a b"},
        // only whole items go: a connection named like the token stays
        TTextCase{"install 11.3 R5 conn-web -web", "install 11.3 R5 conn-web"}));

class InsertWebTokenTable : public ::testing::TestWithParam<TTextCase> {};

TEST_P(InsertWebTokenTable, PutsTheTokenBeforeTheConnection) {
    EXPECT_EQ(TMain::InsertWebToken(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, InsertWebTokenTable,
                         ::testing::Values(
                             // a release on a connection: the fourth item
                             TTextCase{"Install 11.3 Release5 conn1", "Install 11.3 Release5 -web conn1"},
                             // a range on a connection: before the connection, so that the range stays whole
                             TTextCase{"install 11.3 Release2 Release4 conn2",
                                       "install 11.3 Release2 Release4 -web conn2"},
                             // no connection: appended
                             TTextCase{"install 11.3 Release5", "install 11.3 Release5 -web"},
                             TTextCase{"install", "install -web"},
                             TTextCase{"install 11.3 Release2,conn2", "install 11.3 Release2 conn2 -web"}));

TEST(WebLineForms, ABulkRangeLineKeepsItsRangeAndConnection) {
    const TMain::TWebLine form = TMain::ParseWebItems(
        TMain::SplitWebLine(TMain::InsertWebToken("install 11.3 Release2 Release4 conn2")));
    EXPECT_TRUE(form.Range);
    EXPECT_EQ(form.FromRelease, "Release2");
    EXPECT_EQ(form.ToRelease, "Release4");
    EXPECT_EQ(form.Connection, "conn2");
}

TEST(WebLineForms, ABulkSingleLineNamesItsConnection) {
    const TMain::TWebLine form =
        TMain::ParseWebItems(TMain::SplitWebLine(TMain::InsertWebToken("Install 11.3 Release5 conn1")));
    EXPECT_FALSE(form.Range);
    EXPECT_EQ(form.Connection, "conn1");
}

}  // namespace
