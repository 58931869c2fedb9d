// The baseline inventory and its SQL per database kind (no server).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/BaselineSchema.h"

namespace {

using testsupport::BaselineColumn;
using testsupport::BaselineColumnType;
using testsupport::BaselineInventory;
using testsupport::BaselineSql;
using testsupport::BaselineTables;
using testsupport::ParseBaselineInventory;

// Reads a golden file as raw bytes from below the source folder the build passes in QO_SOURCE_DIR.
// Line breaks count in the comparison, so a checkout that converts them makes the test fail.
std::string Golden(const std::string& file) {
    return platform::ReadFileBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/baseline/" + file);
}

// The "oracle" and "ms sql" forms cannot be run here; they are compared whole with their golden files
// (written by `qo_baseline sql --kind K`).
TEST(BaselineSql, OracleAndMsSqlEqualTheirGoldenFiles) {
    // The whole script is compared, so a change to a type, to the order of statements or to the
    // real inventory has to be followed by writing both golden files again.
    EXPECT_EQ(testsupport::BaselineScript("oracle"), Golden("oracle.sql"));
    EXPECT_EQ(testsupport::BaselineScript("ms sql"), Golden("mssql.sql"));
}

TEST(BaselineSql, TypeMapPerKind) {
    struct Case {
        BaselineColumn column;
        std::vector<std::string> types;  // postgre, mariadb (and mysql), oracle, ms sql
    };
    // A column's braces give name, type, width and scale in that order; {"a", "n", 16, 2} becomes
    // numeric(16,2) on PostgreSQL and number(16,2) on Oracle. Oracle has "date" for both date and
    // datetime, as its date type also holds a time of day. Types without a width leave the last
    // two out.
    const std::vector<Case> cases = {
        {{"a", "c", 15}, {"varchar(15)", "varchar(15)", "varchar2(15)", "varchar(15)"}},
        {{"a", "n", 16, 2}, {"numeric(16,2)", "numeric(16,2)", "number(16,2)", "numeric(16,2)"}},
        {{"a", "int"}, {"integer", "int", "number(10)", "int"}},
        {{"a", "bigint"}, {"bigint", "bigint", "number(19)", "bigint"}},
        {{"a", "date"}, {"date", "date", "date", "date"}},
        {{"a", "datetime"}, {"timestamp", "datetime", "date", "datetime"}},
        {{"a", "text"}, {"text", "longtext", "nclob", "nvarchar(max)"}},
        {{"a", "binary"}, {"bytea", "longblob", "blob", "varbinary(max)"}},
    };
    for (const Case& c : cases) {
        // Names the column type in a failure message, since the five checks below are the same
        // lines for each case.
        SCOPED_TRACE(c.column.type);
        EXPECT_EQ(BaselineColumnType(c.column, "postgre"), c.types[0]);
        EXPECT_EQ(BaselineColumnType(c.column, "mariadb"), c.types[1]);
        // MySQL shares MariaDB's entry, so the two kinds must not drift apart.
        EXPECT_EQ(BaselineColumnType(c.column, "mysql"), c.types[1]);
        EXPECT_EQ(BaselineColumnType(c.column, "oracle"), c.types[2]);
        EXPECT_EQ(BaselineColumnType(c.column, "ms sql"), c.types[3]);
    }
    // A kind without a type map has to throw. An empty or guessed type would otherwise end up
    // inside a create statement.
    EXPECT_THROW(BaselineColumnType(cases[0].column, "access"), std::exception);
}

// Small enough to read whole, yet with a table that has a key, one that has an index, a counter
// named for two kinds only, and a seed value with a quote in it. The next test leans on each of
// these, the missing Oracle counter name included.
const char* const kSmall = R"({"tables": [
  {"name": "slots", "made": "release", "key": ["no"], "columns": [
    {"name": "no", "type": "int", "nullable": false}, {"name": "note", "type": "c", "width": 10}]},
  {"name": "props", "made": "release", "indexes": [{"name": "props_nb", "columns": ["name", "blobno"]}], "columns": [{"name": "name", "type": "c", "width": 5}, {"name": "blobno", "type": "n", "width": 3, "scale": 0}]}
 ],
 "sequences": [{"made": "release", "names": {"postgre": "slotseq", "mariadb": "slot"}, "start": 1, "min": 1, "max": 99, "cycle": true}],
 "seed": [{"table": "props", "rows": [{"name": "it's", "blobno": 1}]}]})";

// Whole lists are compared, so the order counts as well as the text: tables come before the
// counter, and the counter before the seed rows.
TEST(BaselineSql, StatementsOfASelectionWithSchemaCountersAndSeeds) {
    const BaselineInventory inv = ParseBaselineInventory(kSmall);
    // The schema goes before the table and counter names but not before the index name, because
    // PostgreSQL puts an index into its table's schema and takes no schema there. The seed text
    // it's is written as 'it''s', and the number 1 stays without quotes.
    EXPECT_EQ(BaselineSql("postgre", BaselineTables::All(), "s1", inv),
              (std::vector<std::string>{
                  "create table s1.slots (no integer not null, note varchar(10), primary key (no))",
                  "create table s1.props (name varchar(5), blobno numeric(3,0))",
                  "create index props_nb on s1.props (name, blobno)",
                  "create sequence s1.slotseq start with 1 minvalue 1 maxvalue 99 cycle",
                  "insert into s1.props (name, blobno) values ('it''s', 1)"}));
    // MySQL takes MariaDB's counter name; seed rows go with their table only.
    EXPECT_EQ(
        BaselineSql("mysql", BaselineTables::Only({"slots"}), "", inv),
        (std::vector<std::string>{"create table slots (no int not null, note varchar(10), primary key (no))",
                                  "create sequence slot start with 1 minvalue 1 maxvalue 99 cycle"}));
    // With no table chosen the one statement left is the counter's: counters do not depend on the
    // choice of tables, while the seed row of props goes away with its table.
    EXPECT_EQ(BaselineSql("postgre", BaselineTables::None(), "", inv).size(), 1u);
    EXPECT_THROW(BaselineSql("oracle", BaselineTables::All(), "", inv), std::exception);  // no counter name
    // A misspelt table in the selection is an error, not an empty script.
    EXPECT_THROW(BaselineSql("postgre", BaselineTables::Only({"nosuch"}), "", inv), std::exception);
    // The schema is written into the statements without quotes, so text that is no plain
    // identifier has to be refused before it reaches them.
    EXPECT_THROW(BaselineSql("postgre", BaselineTables::All(), "s1; drop", inv), std::exception);
}

// An index over lower() of character columns is made where the server indexes expressions (PostgreSQL,
// Oracle); MariaDB, MySQL and MS SQL keep the plain index of the same columns.
TEST(BaselineSql, IndexesOverLowerCaseColumnsPerKind) {
    // The raw string has the delimiter j because the text contains a closing parenthesis followed
    // by a quote, as in "lower(pname)", which would end a plain R"( literal early.
    const BaselineInventory inv = ParseBaselineInventory(R"j({"tables": [
  {"name": "tasks", "made": "release", "indexes": [{"name": "tasks_pk", "columns": ["pname", "kv"]},
    {"name": "tasks_lpk", "columns": ["lower(pname)", "kv", "lower(kv)"]}, {"name": "tasks_no", "columns": ["no"]}],
   "columns": [{"name": "pname", "type": "c", "width": 30}, {"name": "kv", "type": "c", "width": 50},
    {"name": "no", "type": "int"}]}]})j");
    // Types differ between kinds, so the table text is PostgreSQL's. The three index texts name no
    // type and serve Oracle unchanged.
    const std::string table = "create table tasks (pname varchar(30), kv varchar(50), no integer)";
    const std::string plain = "create index tasks_pk on tasks (pname, kv)";
    const std::string lowered = "create index tasks_lpk on tasks (lower(pname), kv, lower(kv))";
    const std::string number = "create index tasks_no on tasks (no)";
    EXPECT_EQ(BaselineSql("postgre", BaselineTables::All(), "", inv),
              (std::vector<std::string>{table, plain, lowered, number}));
    EXPECT_EQ(
        BaselineSql("oracle", BaselineTables::All(), "", inv),
        (std::vector<std::string>{"create table tasks (pname varchar2(30), kv varchar2(50), no number(10))",
                                  plain, lowered, number}));
    // tasks_lpk is left out altogether here and not turned into a plain index, which would name kv
    // twice. That leaves three statements: the table and two indexes. The first is not compared,
    // as its types differ between these kinds.
    for (const char* kind : {"mariadb", "mysql", "ms sql"}) {
        const std::vector<std::string> sql = BaselineSql(kind, BaselineTables::All(), "", inv);
        // An ASSERT, since the lines below read entries 1 and 2.
        ASSERT_EQ(sql.size(), 3u) << kind;
        EXPECT_EQ(sql[1], plain) << kind;
        EXPECT_EQ(sql[2], number) << kind;
    }
    const testsupport::BaselineTable& t = *inv.Find("tasks");
    // Parsing strips lower() from the name and keeps it as a flag at the same place:
    // "lower(pname)", "kv", "lower(kv)" become the columns pname, kv, kv with the flags true,
    // false, true. The two lists have to stay in step.
    EXPECT_EQ(t.indexes[1].columns, (std::vector<std::string>{"pname", "kv", "kv"}));
    EXPECT_EQ(t.indexes[1].lowered, (std::vector<bool>{true, false, true}));
    // An index without lower() has no flags at all, not a list of false ones, so code that reads
    // lowered by position has to allow for an empty list.
    EXPECT_TRUE(t.indexes[0].lowered.empty());
    // lower() of a column that is no character column, of a missing one, of nothing, unclosed
    for (const char* column : {"lower(no)", "lower(nosuch)", "lower()", "lower(pname"}) {
        // The column text is set between two halves of an otherwise valid inventory, so the
        // refusal comes from the column alone. The quotes around it belong to the halves.
        const std::string text =
            std::string(
                R"j({"tables": [{"name": "t", "made": "release", "indexes": [{"name": "i", "columns": [")j") +
            column +
            R"j("]}], "columns": [{"name": "pname", "type": "c", "width": 3}, {"name": "no", "type": "int"}]}]})j";
        EXPECT_THROW(ParseBaselineInventory(text), std::exception) << column;
    }
}

// Any std::exception passes, whichever rule raised it. A new text should therefore be valid but
// for the one point it is about, or it may be refused for another reason and prove nothing.
TEST(BaselineSql, MalformedInventoriesAreRefused) {
    // The first ten are: an unknown type, a character column without width, a table name with a
    // blank, a column name with a semicolon, a column named twice, a table named twice, a key over
    // a missing column, seed rows for a missing table, a seed value for a missing column, and an
    // inventory without tables.
    const std::vector<std::string> bad = {
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "varchar", "width": 3}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "c"}]}]})",
        R"({"tables": [{"name": "t x", "made": "release", "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a;", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "int"}, {"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": []}, {"name": "t", "made": "release", "columns": []}]})",
        R"({"tables": [{"name": "t", "made": "release", "key": ["b"], "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [], "seed": [{"table": "t", "rows": []}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "int"}]}], "seed": [{"table": "t", "rows": [{"b": 1}]}]})",
        R"({"columns": []})",
        // indexes: a column the table lacks, no columns, a name that is no identifier, a maker without its step
        R"({"tables": [{"name": "t", "since": ["3.2", "update32"], "indexes": [{"name": "i", "columns": ["a"], "since": ["3.2"]}], "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "indexes": [{"name": "i", "columns": ["b"]}], "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "indexes": [{"name": "i", "columns": []}], "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "indexes": [{"name": "i;", "columns": ["a"]}], "columns": [{"name": "a", "type": "int"}]}]})",
        // makers: none, two, an unknown one, a "since" without its step
        R"({"tables": [{"name": "t", "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "since": ["3.2", "update32"], "columns": []}]})",
        R"({"tables": [{"name": "t", "made": "import", "columns": []}]})",
        R"({"tables": [{"name": "t", "since": ["3.2"], "columns": []}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "int", "since": ["", "x"]}]}]})",
        R"({"tables": [], "sequences": [{"names": {"postgre": "s"}, "start": 1, "min": 1, "max": 9}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "int", "nullable": "no"}]}]})",
        R"([1, 2])",
        // unique keys: a column the table lacks, none; a generated column that is no whole number, may be
        // null, or has no unique key of its own
        R"({"tables": [{"name": "t", "made": "release", "unique": [{"name": "u", "columns": ["b"]}], "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "unique": [{"name": "u", "columns": []}], "columns": [{"name": "a", "type": "int"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "unique": [{"name": "u", "columns": ["a"]}], "columns": [{"name": "a", "type": "c", "width": 5, "nullable": false, "generated": true}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "unique": [{"name": "u", "columns": ["a"]}], "columns": [{"name": "a", "type": "int", "generated": true}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "int", "nullable": false, "generated": true}]}]})",
        // defaults: a quote or nothing; references: to a later or missing table, to no key, without a column
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "c", "width": 1, "default": "N'; drop table t; --"}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "c", "width": 1, "default": ""}]}]})",
        R"({"tables": [{"name": "t", "made": "release", "columns": [{"name": "a", "type": "int", "references": {"table": "p", "column": "id"}}]}, {"name": "p", "made": "release", "key": ["id"], "columns": [{"name": "id", "type": "int", "nullable": false}]}]})",
        R"({"tables": [{"name": "p", "made": "release", "columns": [{"name": "id", "type": "int"}]}, {"name": "t", "made": "release", "columns": [{"name": "a", "type": "int", "references": {"table": "p", "column": "id"}}]}]})",
        R"({"tables": [{"name": "p", "made": "release", "key": ["id"], "columns": [{"name": "id", "type": "int", "nullable": false}]}, {"name": "t", "made": "release", "columns": [{"name": "a", "type": "int", "references": {"table": "p"}}]}]})",
    };
    // The text itself goes into the message, as nothing else tells which entry was accepted.
    for (const std::string& text : bad) EXPECT_THROW(ParseBaselineInventory(text), std::exception) << text;
}

// Unique keys are made with their table, or added by their own step; a generated key is numbered by the
// server in each kind's form.
TEST(BaselineSql, UniqueAndGeneratedKeysPerKind) {
    // q_u01 names no maker and takes the table's, while q_u02 names a later one. This difference
    // is what the chooser further down works on.
    const BaselineInventory inv = ParseBaselineInventory(R"({"tables": [
      {"name": "q", "since": ["8.6.4.0", "mk"], "unique": [{"name": "q_u01", "columns": ["id"]},
        {"name": "q_u02", "columns": ["a", "b"], "since": ["9.0", "later"]}], "columns": [
        {"name": "id", "type": "int", "nullable": false, "generated": true},
        {"name": "a", "type": "c", "width": 5}, {"name": "b", "type": "c", "width": 5}]}]})");
    const auto& t = inv.tables.at(0);
    EXPECT_TRUE(t.uniques.at(0).maker.Is("8.6.4.0", "mk"));
    EXPECT_TRUE(t.uniques.at(1).maker.Is("9.0", "later"));
    // The place of the numbering clause differs: before "not null" on PostgreSQL, Oracle and MS
    // SQL, after it on MariaDB. MariaDB also demands that an auto_increment column be a key, so
    // q_u01 has to stand inside the create statement and cannot wait for a later alter table.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"postgre",
         "create table q (id integer generated by default as identity not null, a varchar(5), b varchar(5), "
         "constraint q_u01 unique (id), constraint q_u02 unique (a, b))"},
        {"mariadb",
         "create table q (id int not null auto_increment, a varchar(5), b varchar(5), constraint q_u01 "
         "unique "
         "(id), constraint q_u02 unique (a, b))"},
        {"oracle",
         "create table q (id number(10) generated by default as identity not null, a varchar2(5), b "
         "varchar2(5), constraint q_u01 unique (id), constraint q_u02 unique (a, b))"},
        {"ms sql",
         "create table q (id int identity(1,1) not null, a varchar(5), b varchar(5), constraint q_u01 unique "
         "(id), constraint q_u02 unique (a, b))"},
    };
    // Without a chooser both unique keys are part of the first statement, although q_u02 has a
    // maker of its own.
    for (const auto& [kind, sql] : kinds)
        EXPECT_EQ(BaselineSql(kind, BaselineTables::All(), "", inv).at(0), sql);
    // A chooser leaves a key of another step out; it is then added on its own.
    std::vector<const testsupport::BaselineColumn*> all;
    // These pointers lead into the inventory's own columns, so inv has to outlive the list.
    for (const auto& c : t.columns) all.push_back(&c);
    // The function is asked about each unique key: q_u01 has the step "mk" and stays, q_u02 has
    // "later" and drops out of the text.
    EXPECT_EQ(
        schemacatalog::BaselineCreateTable("postgre", t, all, true, "",
                                           [](const auto& u) { return u.maker.step == "mk"; }),
        "create table q (id integer generated by default as identity not null, a varchar(5), b varchar(5), "
        "constraint q_u01 unique (id))");
    // The schema goes before the table name alone; the constraint's name stays bare, and its
    // columns keep their declared order.
    EXPECT_EQ(schemacatalog::BaselineAddUnique(t, t.uniques.at(1), "s1"),
              "alter table s1.q add constraint q_u02 unique (a, b)");
}

// Defaults, a generated primary key and a reference whose rows go with the row they refer to, per kind.
TEST(BaselineSql, DefaultsAndCascadingReferencesPerKind) {
    // Table w stands before r because a reference may point only to an earlier table, and to its
    // key. Of the two references in r, one cascades and one does not, so both forms are seen side
    // by side.
    const BaselineInventory inv = ParseBaselineInventory(R"({"tables": [
      {"name": "w", "made": "release", "key": ["id"], "columns": [
        {"name": "id", "type": "int", "nullable": false, "generated": true},
        {"name": "flag", "type": "c", "width": 1, "default": "N"},
        {"name": "made", "type": "datetime", "default": "current_timestamp"}]},
      {"name": "r", "made": "release", "columns": [
        {"name": "id", "type": "int", "references": {"table": "w", "column": "id", "cascade": true}},
        {"name": "x", "type": "int", "references": {"table": "w", "column": "id"}}]}]})");
    // The default N is written as the quoted text 'N', while current_timestamp stays bare; in
    // quotes it would be a plain string and not the time of the insert. Here the generated column
    // is covered by the primary key, so no unique key is needed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
        {"postgre",
         {"create table w (id integer generated by default as identity not null, flag varchar(1) default 'N', "
          "made timestamp default current_timestamp, primary key (id))",
          "create table r (id integer, x integer, foreign key (id) references w (id) on delete cascade, foreign "
          "key (x) references w (id))"}},
        {"mariadb",
         {"create table w (id int not null auto_increment, flag varchar(1) default 'N', made datetime default "
          "current_timestamp, primary key (id))",
          "create table r (id int, x int, foreign key (id) references w (id) on delete cascade, foreign key (x) "
          "references w (id))"}},
    };
    for (const auto& [kind, sql] : kinds) EXPECT_EQ(BaselineSql(kind, BaselineTables::All(), "", inv), sql);
}

// A column and a seed row take their table's maker unless they name their own.
TEST(BaselineSql, MakersAreInheritedUnlessNamed) {
    // Covers the three cases for a column: a names no maker, b names another version and step, and
    // c is marked as released though its table came later. The two seed entries repeat the first
    // and last case for rows.
    const BaselineInventory inv = ParseBaselineInventory(R"({"tables": [
      {"name": "log", "since": ["3.2", "update32"], "columns": [
        {"name": "a", "type": "int"}, {"name": "b", "type": "c", "width": 5, "since": ["7.3", "update731"]},
        {"name": "c", "type": "text", "made": "release"}]}],
     "seed": [{"table": "log", "rows": [{"a": 1}]}, {"table": "log", "made": "release", "rows": [{"a": 2}]}]})");
    const auto& t = inv.tables.at(0);
    EXPECT_TRUE(t.maker.Is("3.2", "update32"));
    EXPECT_TRUE(t.columns[0].maker.Is("3.2", "update32"));
    EXPECT_TRUE(t.columns[1].maker.Is("7.3", "update731"));
    // The column's own "made" replaces the inherited version and step; the two are not combined.
    EXPECT_TRUE(t.columns[2].maker.Release());
    // Inherited from the table log, as this seed entry names no maker itself.
    EXPECT_TRUE(inv.seed.at(0).maker.Is("3.2", "update32"));
    EXPECT_TRUE(inv.seed.at(1).maker.Release());
}

// The inventory itself: lower-case names, every key column not null, the session's "app" properties and
// the definition stamp seeded.
TEST(BaselineInventory, NamesKeysAndSeed) {
    // This is the real inventory, not a sample, so a change to the schema's keys, counters or
    // seeds may need a change here too.
    const BaselineInventory& inv = testsupport::Baseline();
    for (const auto& t : inv.tables) {
        // Looks at the letters A to Z in table names; column names are not checked.
        for (char ch : t.name) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << t.name;
        // Find can be followed without a null check because an inventory whose key names a missing
        // column is refused when parsed.
        for (const auto& k : t.key) EXPECT_FALSE(t.Find(k)->nullable) << t.name << "." << k;
    }
    // Stops the test here if the table is gone, before the next line follows the pointer.
    ASSERT_NE(inv.Find("connectinfo"), nullptr);
    EXPECT_EQ(inv.Find("connectinfo")->key, std::vector<std::string>{"connectno"});
    EXPECT_EQ(inv.Find("qousers")->key, std::vector<std::string>{"username"});
    EXPECT_EQ(inv.Find("qousergroups")->key, std::vector<std::string>{"groupname"});
    // The type is the inventory's own word, which becomes bytea on PostgreSQL and longblob on
    // MariaDB.
    EXPECT_EQ(inv.Find("tstructs")->Find("props")->type, "binary");
    ASSERT_EQ(inv.sequences.size(), 1u);
    // The same counter has a different name on each kind, so callers have to ask for it by kind
    // and cannot assume one name.
    EXPECT_EQ(inv.sequences[0].NameFor("postgre"), "connectnoseq");
    EXPECT_EQ(inv.sequences[0].NameFor("mariadb"), "connectno");
    // Both the number of seed entries and their order are fixed here; a new entry means changing
    // this count and perhaps the positions below.
    ASSERT_EQ(inv.seed.size(), 2u);
    EXPECT_EQ(inv.seed[0].table, "qoprops");
    EXPECT_EQ(inv.seed[1].table, "qodefstamp");
}

}  // namespace
