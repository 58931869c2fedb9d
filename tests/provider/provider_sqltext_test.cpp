// Statement texts of the provider's schema operations and probes per database kind.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "provider/uQoProvider.h"

namespace {

// Each row lists the arguments of one qosql::JoinStr call in call order, then the full text it
// must return. Rows are built by position, so a field added or moved here shifts the values in the
// rows below.
struct JoinCase {
    const char* kind;
    // Prefix for character types: on "ms sql" an "N" gives NVARCHAR and an empty text gives
    // VARCHAR. The blanks differ too: one before NVARCHAR, two before VARCHAR.
    const char* unicode;
    const char* name;
    const char* type;
    int w, d;
    // True asks for the form that changes an existing column. On postgre the name then appears
    // twice, once before "type" and once after USING for the cast of the stored values.
    bool modify;
    const char* expected;
};

class JoinStrTest : public ::testing::TestWithParam<JoinCase> {};

// One body serves the whole table below, so a new kind or type needs only a new row. The
// comparison covers every blank, including double and trailing ones.
TEST_P(JoinStrTest, ColumnDefinition) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(qosql::JoinStr(c.kind, c.unicode, c.name, c.type, c.w, c.d, c.modify), c.expected);
}

// Several rows sit on a boundary. On access, N is INTEGER at width 5 without decimals but DOUBLE
// at width 6 or with one decimal, and C is Text(254) at 254 but Memo at 255. Type letters work in
// either case. A column called schema is put in backquotes on mysql and mariadb with its own
// spelling kept. The unknown type Z yields no type text, just the name, or on postgre the bare
// "type  USING" frame.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JoinStrTest,
    ::testing::Values(JoinCase{"oracle", "", "amt", "N", 12, 2, false, "amt  NUMERIC(12,2)"},
                      JoinCase{"postgre", "", "amt", "n", 12, 2, false, "amt  NUMERIC(12,2)"},
                      JoinCase{"mysql", "", "amt", "N", 12, 2, false, "amt  NUMERIC(12,2)"},
                      JoinCase{"mariadb", "", "amt", "N", 12, 2, false, "amt  NUMERIC(12,2)"},
                      JoinCase{"ms sql", "", "amt", "N", 12, 2, false, "[amt]  NUMERIC(12,2)"},
                      JoinCase{"access", "", "amt", "N", 12, 2, false, "[amt]  DOUBLE"},
                      JoinCase{"access", "", "qty", "N", 5, 0, false, "[qty]  INTEGER"},
                      JoinCase{"access", "", "qty", "N", 6, 0, false, "[qty]  DOUBLE"},
                      JoinCase{"access", "", "qty", "N", 5, 1, false, "[qty]  DOUBLE"},
                      JoinCase{"access", "", "s", "C", 254, 0, false, "[s]  Text(254)"},
                      JoinCase{"access", "", "s", "C", 255, 0, false, "[s] Memo"},
                      JoinCase{"oracle", "", "s", "c", 40, 0, false, "s  VARCHAR2(40)"},
                      JoinCase{"ms sql", "N", "s", "C", 40, 0, false, "[s] NVARCHAR(40)"},
                      JoinCase{"ms sql", "", "s", "C", 40, 0, false, "[s]  VARCHAR(40)"},
                      JoinCase{"postgre", "", "s", "C", 40, 0, true,
                               "s type   VARCHAR(40) USING s::  VARCHAR(40)"},
                      JoinCase{"oracle", "", "d", "D", 0, 0, false, "d  DATE"},
                      JoinCase{"ms sql", "", "d", "D", 0, 0, false, "[d]  DATETIME"},
                      JoinCase{"mysql", "", "d", "D", 0, 0, false, "d  DATETIME"},
                      JoinCase{"mariadb", "", "d", "D", 0, 0, false, "d  DATETIME"},
                      JoinCase{"oracle", "", "t", "T", 0, 0, false, "t  NCLOB"},
                      JoinCase{"ms sql", "N", "t", "T", 0, 0, false, "[t] NVARCHAR(MAX)"},
                      JoinCase{"ms sql", "", "t", "T", 0, 0, false, "[t]  VARCHAR(MAX)"},
                      JoinCase{"mysql", "", "t", "T", 0, 0, false, "t Text "},
                      JoinCase{"access", "", "t", "T", 0, 0, false, "[t] Memo"},
                      JoinCase{"oracle", "", "i", "I", 0, 0, false, "i  BLOB"},
                      JoinCase{"ms sql", "", "i", "I", 0, 0, false, "[i]  IMAGE"},
                      JoinCase{"mariadb", "", "i", "I", 0, 0, false, "i BLOB "},
                      JoinCase{"postgre", "", "i", "I", 0, 0, false, "i BYTEA "},
                      JoinCase{"access", "", "i", "I", 0, 0, false, "[i] Memo"},
                      JoinCase{"mysql", "", "Schema", "C", 10, 0, false, "`Schema`  VARCHAR(10)"},
                      JoinCase{"mariadb", "", "schema", "C", 10, 0, false, "`schema`  VARCHAR(10)"},
                      JoinCase{"oracle", "", "schema", "C", 10, 0, false, "schema  VARCHAR2(10)"},
                      JoinCase{"oracle", "", "x", "Z", 10, 0, false, "x"},
                      JoinCase{"postgre", "", "x", "Z", 10, 0, true, "x type  USING x::"}));

// The schema functions take different parameters, so each row points to a small wrapper that fixes
// everything except the kind. An empty expected text means that the function gives no statement
// for that kind.
struct DdlCase {
    const char* kind;
    std::string (*build)(const std::string& kind);
    const char* expected;
};

class DdlTest : public ::testing::TestWithParam<DdlCase> {};

// build returns a std::string, so EXPECT_EQ compares characters, not the address of the expected
// literal.
TEST_P(DdlTest, StatementText) {
    const DdlCase& c = GetParam();
    EXPECT_EQ(c.build(c.kind), c.expected);
}

// With an empty column list the function supplies one column itself, named after the table as
// passed plus "id". "Items" therefore gives table ITEMS with column Itemsid: only the table name
// is put in upper case. The type of that column depends on the kind.
std::string CreateItems(const std::string& k) {
    return qosql::CreateTable(k, "Items", "");
}
// A column list that is not empty replaces the default column and goes between the parentheses
// unchanged.
std::string CreateWithCols(const std::string& k) {
    return qosql::CreateTable(k, "Items", "a int");
}
// "DEF" is a marker for a column definition. It must come out unchanged, which shows that neither
// case nor brackets are applied to that part.
std::string AddField(const std::string& k) {
    return qosql::CreateField(k, "items", "DEF");
}
// The verb depends on the kind: "ms sql" and postgre use "alter column", while access, oracle and
// mariadb use "modify".
std::string Edit(const std::string& k) {
    return qosql::EditField(k, "items", "DEF");
}
std::string DropCol(const std::string& k) {
    return qosql::DeleteField(k, "items", "qty");
}
// DropTable takes no kind, so the parameter is left unnamed; it is there only to fit the function
// pointer in DdlCase.
std::string Drop(const std::string&) {
    return qosql::DropTable("items");
}
std::string AddCons(const std::string& k) {
    return qosql::AddConstraint(k, "items", "pk_items primary key (id)");
}
// A name starting with fk_ becomes "drop foreign key" on mysql, whereas access, "ms sql" and
// oracle drop it as a constraint.
std::string DropCons(const std::string& k) {
    return qosql::DropConstraint(k, "items", "fk_items");
}
// The capital P is deliberate input: on mysql and mariadb "Pk_x" must still select "drop primary
// key", a form that carries no constraint name, so x is absent from the text.
std::string DropPk(const std::string& k) {
    return qosql::DropConstraint(k, "items", "Pk_x");
}
// The last argument says whether the column may be null. Name and definition are both passed
// because the kinds need different parts: postgre and oracle use the name, "ms sql" the
// definition, mysql and mariadb both.
std::string NotNull(const std::string& k) {
    return qosql::AlterNotNull(k, "items", "qty", "DEF", false);
}
std::string Nullable(const std::string& k) {
    return qosql::AlterNotNull(k, "items", "qty", "DEF", true);
}
std::string SetDefault(const std::string& k) {
    return qosql::AlterDefault(k, "items", "qty", "DEF", "0");
}
// An empty default means removal, and the kinds express it differently: postgre drops the default,
// oracle sets it to NULL, mariadb restates the definition without one, and "ms sql" drops the
// constraint df_items_qty. That last name must equal the one SetDefault creates, or the drop would
// not find it.
std::string DropDefault(const std::string& k) {
    return qosql::AlterDefault(k, "items", "qty", "DEF", "");
}
// The second argument is the name of the SQL function that lowers the column. The table name is
// lowered in the literal as well, so "Items" is compared as 'items' on both sides.
std::string ConsQuery(const std::string& k) {
    return qosql::ConstraintNameQuery(k, "lower", "Items");
}
// The condition 1=2 is never true, so the statement returns the columns without rows and fails if
// the table cannot be read.
std::string TableProbe(const std::string& k) {
    return qosql::TableProbe(k, "items");
}
// Counts values longer than 2 characters, with the length function of each kind. A count above
// zero means that narrowing the column to 2 would not fit the stored data.
std::string LongerValues(const std::string& k) {
    return qosql::LongerValueProbe(k, "items", "name", 2);
}

// Letter case is part of the expectation. The "Alter table" statements and the table probes put
// the table name in upper case, while the NOT NULL and default statements keep "items" as given.
// Brackets go round table names on access and "ms sql" in the former group only.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DdlTest,
    ::testing::Values(
        DdlCase{"mysql", CreateItems, "Create Table ITEMS(Itemsid decimal(16)) ENGINE=InnoDB"},
        DdlCase{"access", CreateItems, "Create Table [ITEMS] (Itemsid double)"},
        DdlCase{"ms sql", CreateItems, "Create Table [ITEMS] (Itemsid integer)"},
        DdlCase{"oracle", CreateItems, "Create Table ITEMS(Itemsid integer)"},
        DdlCase{"mariadb", CreateItems, "Create Table ITEMS(Itemsid decimal(16)) ENGINE=InnoDB"},
        DdlCase{"postgre", CreateItems, "Create Table ITEMS(Itemsid numeric(16))"},
        DdlCase{"mysql", CreateWithCols, "Create Table ITEMS(a int) ENGINE=InnoDB"},
        DdlCase{"access", CreateWithCols, "Create Table [ITEMS] (a int)"},
        DdlCase{"ms sql", CreateWithCols, "Create Table [ITEMS] (a int)"},
        DdlCase{"oracle", CreateWithCols, "Create Table ITEMS(a int)"},
        DdlCase{"access", AddField, "Alter table [ITEMS] add DEF"},
        DdlCase{"ms sql", AddField, "Alter table [ITEMS] add DEF"},
        DdlCase{"oracle", AddField, "Alter table ITEMS add DEF"},
        DdlCase{"access", Edit, "Alter table [ITEMS] modify DEF"},
        DdlCase{"ms sql", Edit, "Alter table [ITEMS] alter column DEF"},
        DdlCase{"postgre", Edit, "Alter table ITEMS alter column DEF"},
        DdlCase{"oracle", Edit, "Alter table ITEMS modify DEF"},
        DdlCase{"mariadb", Edit, "Alter table ITEMS modify DEF"},
        DdlCase{"ms sql", DropCol, "Alter table [ITEMS] Drop Column [qty]"},
        DdlCase{"access", DropCol, "Alter table [ITEMS] Drop Column [qty]"},
        DdlCase{"oracle", DropCol, "Alter table ITEMS Drop Column qty"},
        DdlCase{"oracle", Drop, "Drop Table ITEMS"},
        DdlCase{"access", AddCons, "Alter table [ITEMS] add constraint pk_items primary key (id)"},
        DdlCase{"ms sql", AddCons, "Alter table [ITEMS] add Constraint pk_items primary key (id)"},
        DdlCase{"oracle", AddCons, "Alter table ITEMS add Constraint pk_items primary key (id)"},
        DdlCase{"access", DropCons, "Alter table [ITEMS] drop constraint fk_items"},
        DdlCase{"ms sql", DropCons, "Alter table [ITEMS] drop Constraint fk_items"},
        DdlCase{"oracle", DropCons, "Alter table ITEMS drop Constraint fk_items"},
        DdlCase{"mysql", DropCons, "Alter table ITEMS drop foreign key fk_items"},
        DdlCase{"mysql", DropPk, "Alter table ITEMS drop primary key "},
        DdlCase{"mariadb", DropPk, "Alter table ITEMS drop primary key "},
        DdlCase{"postgre", NotNull, "ALTER TABLE items ALTER COLUMN qty SET NOT NULL"},
        DdlCase{"postgre", Nullable, "ALTER TABLE items ALTER COLUMN qty DROP NOT NULL"},
        DdlCase{"oracle", NotNull, "ALTER TABLE items MODIFY qty NOT NULL"},
        DdlCase{"oracle", Nullable, "ALTER TABLE items MODIFY qty NULL"},
        DdlCase{"mysql", NotNull, "ALTER TABLE items CHANGE qty DEF NOT NULL"},
        DdlCase{"mariadb", Nullable, "ALTER TABLE items CHANGE qty DEF"},
        DdlCase{"ms sql", NotNull, "ALTER TABLE items ALTER COLUMN DEF NOT NULL"},
        DdlCase{"ms sql", Nullable, "ALTER TABLE items ALTER COLUMN DEF"}, DdlCase{"access", NotNull, ""},
        DdlCase{"postgre", SetDefault, "ALTER TABLE items ALTER qty SET DEFAULT 0"},
        DdlCase{"postgre", DropDefault, "ALTER TABLE items ALTER qty DROP DEFAULT"},
        DdlCase{"oracle", SetDefault, "ALTER TABLE items MODIFY qty DEFAULT 0"},
        DdlCase{"oracle", DropDefault, "ALTER TABLE items MODIFY qty DEFAULT NULL"},
        DdlCase{"mysql", SetDefault, "ALTER TABLE items MODIFY DEF DEFAULT 0"},
        DdlCase{"mariadb", DropDefault, "ALTER TABLE items MODIFY DEF"},
        DdlCase{"ms sql", SetDefault, "ALTER TABLE items ADD CONSTRAINT df_items_qty DEFAULT 0 FOR qty"},
        DdlCase{"ms sql", DropDefault, "ALTER TABLE items DROP CONSTRAINT df_items_qty"},
        DdlCase{"access", SetDefault, ""},
        DdlCase{"ms sql", ConsQuery,
                " SELECT  constraint_name FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE lower(TABLE_NAME) "
                "= 'items'"},
        DdlCase{"oracle", ConsQuery,
                "Select constraint_name from user_constraints where lower(Table_name) = 'items'"},
        DdlCase{"postgre", ConsQuery, ""}, DdlCase{"access", ConsQuery, ""},
        DdlCase{"access", TableProbe, "Select * from [ITEMS] where 1=2 "},
        DdlCase{"ms sql", TableProbe, "Select * from [ITEMS] where 1=2 "},
        DdlCase{"oracle", TableProbe, "Select * from ITEMS where 1=2 "},
        DdlCase{"postgre", LongerValues,
                "select count(*) as n from ITEMS where char_length(cast(name as text)) > 2"},
        DdlCase{"mariadb", LongerValues, "select count(*) as n from ITEMS where char_length(name) > 2"},
        DdlCase{"ms sql", LongerValues, "select count(*) as n from [ITEMS] where len([name]) > 2"},
        DdlCase{"access", LongerValues, "select count(*) as n from [ITEMS] where len([name]) > 2"},
        DdlCase{"oracle", LongerValues, "select count(*) as n from ITEMS where length(name) > 2"}));

TEST(ProviderSqlText, FieldProbeKeepsNames) {
    EXPECT_EQ(qosql::FieldProbe("Qty", "Items"), "select Qty from Items where 1=2 ");
    EXPECT_EQ(qosql::FieldProbe("cc,bcc", "qoworkflow"), "select cc,bcc from qoworkflow where 1=2 ");
    EXPECT_EQ(qosql::FieldProbe("wkid", "sales.sinv"), "select wkid from sales.sinv where 1=2 ");
    // Each part between commas must be a name of its own. An empty part at either end, a blank
    // inside a part, or text after the last name raises an error before any statement is returned.
    for (const char* bad : {"cc,", ",cc", "cc;drop table x", "cc,b c", "cc,bcc from x--"})
        EXPECT_THROW(qosql::FieldProbe(bad, "qoworkflow"), platform::EDatabaseError) << bad;
    // The drop uses the same df_table_column pattern as AlterDefault, so both refer to one
    // constraint.
    EXPECT_EQ(qosql::MsSqlDropDefault("items", "qty"), "ALTER TABLE items DROP CONSTRAINT df_items_qty");
}

TEST(ProviderSqlText, NamesThatAreNoIdentifiersAreRefused) {
    // The list covers the empty text, a leading digit, a blank, punctuation, a quote, a dot and a
    // letter outside ASCII. IsIdentifier judges a single name, so even "t.c" fails here.
    for (const char* bad : {"", "1abc", "a b", "items;drop table x", "a-b", "x'", "t.c", "é"}) {
        EXPECT_FALSE(qosql::IsIdentifier(bad)) << bad;
        // A table may be schema-qualified: "t.c" is the table c of schema t.
        if (std::string(bad) != "t.c") {
            // Names go into the statement as text, not as bound parameters, so the check has to
            // throw instead of returning SQL.
            EXPECT_THROW(qosql::DropTable(bad), platform::EDatabaseError) << bad;
        }
    }
    // One dot between two names is the limit: a second dot, an empty part on either side, or a
    // blank before the dot is refused.
    for (const char* bad : {"t.c.d", ".c", "t.", "t..c", "t.c;drop table x", "t .c"})
        EXPECT_THROW(qosql::DropTable(bad), platform::EDatabaseError) << bad;
    EXPECT_EQ(qosql::DropTable("t.c"), "Drop Table T.C");
    // An underscore may come first, and digits may follow the first character.
    for (const char* good : {"a", "_x", "Items_2", "A9"}) EXPECT_TRUE(qosql::IsIdentifier(good)) << good;
    EXPECT_THROW(qosql::DeleteField("oracle", "items", "qty;--"), platform::EDatabaseError);
    EXPECT_THROW(qosql::DropConstraint("mysql", "items", "fk x"), platform::EDatabaseError);
    // The constraint argument is a whole clause, with blanks and parentheses, so it cannot be held
    // to the rule for names. The clause "pk_items primary key (id)" passes in the table above,
    // while a second statement behind a semicolon is refused.
    EXPECT_THROW(qosql::AddConstraint("oracle", "items", "pk1 primary key (id); drop table y"),
                 platform::EDatabaseError);
    EXPECT_THROW(qosql::AlterNotNull("postgre", "items", "q'", "", true), platform::EDatabaseError);
}

// The decision rests on the start of the text: "select" in any case, followed directly by a blank.
// A leading blank, a tab after the word, or a "with" clause makes the answer false, even though a
// database would return rows for them.
TEST(ProviderSqlText, WhatRunsAsAQuery) {
    EXPECT_TRUE(qosql::RunsAsQuery("postgre", "SELECT a from t"));
    EXPECT_FALSE(qosql::RunsAsQuery("postgre", " select a from t"));
    EXPECT_FALSE(qosql::RunsAsQuery("postgre", "select\ta from t"));
    EXPECT_FALSE(qosql::RunsAsQuery("postgre", "with x as (select 1) select * from x"));
    EXPECT_FALSE(qosql::RunsAsQuery("postgre", "update t set a = 1"));
    // SELECT INTO creates a table. On postgre the text still counts as a query; on "ms sql" the
    // word INTO makes it a command.
    EXPECT_TRUE(qosql::RunsAsQuery("postgre", "select * into t2 from t"));
    EXPECT_FALSE(qosql::RunsAsQuery("ms sql", "select * INTO t2 from t"));
    // The word may be bounded by a line break as well as by blanks, so a search for " into " alone
    // would not be enough.
    EXPECT_FALSE(qosql::RunsAsQuery("ms sql", "select *\ninto t2 from t"));
    // Only the whole word counts: "intotal" and "pinto" contain the letters but name columns. In
    // the next case the word stands in quotes and in brackets, and is likewise ignored.
    EXPECT_TRUE(qosql::RunsAsQuery("ms sql", "select intotal, pinto from t"));
    EXPECT_TRUE(qosql::RunsAsQuery("ms sql", "select 'into' as a, [into] from t"));
}

// The role text is a comma list. Items are compared whole, without regard to case or surrounding
// blanks, so "sales, Default " matches while "defaultsales" and "nodefault" do not. An empty list
// does not hold the role.
TEST(ProviderSqlText, DefaultRoleIsAWholeItem) {
    EXPECT_TRUE(HasDefaultRole("default"));
    EXPECT_TRUE(HasDefaultRole("sales, Default "));
    EXPECT_TRUE(HasDefaultRole("DEFAULT,x"));
    EXPECT_FALSE(HasDefaultRole("defaultsales"));
    EXPECT_FALSE(HasDefaultRole("nodefault,sales"));
    EXPECT_FALSE(HasDefaultRole(""));
}

}  // namespace
