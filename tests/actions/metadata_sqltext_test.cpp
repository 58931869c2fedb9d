// The catalogue queries, the type map and the rewriting of defaults per dialect, and the checks of an
// incoming metadata document, as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/MetadataSql.h"
#include "actions/uDoCoreAction.h"
#include "platform/Strings.h"

namespace {

struct QueryCase {
    const char* query;  // "col" or "con"
    const char* kind;
    const char* text;
};

// A list with a quote and mixed case; the schema "Owner" (bound or written only on Oracle and MS SQL).
const QueryCase kQueries[] = {
    {"col", "oracle",
     "select a.table_name fldtablename,a.column_name fldcolumnname, a.data_type flddatatype,a.da"
     "ta_length fldsize,a.data_precision fldprecision,a.data_scale fldscale,a.nullable fldnullab"
     "le,a.data_default flddefault from ALL_TAB_COLUMNS a where lower(a.table_name) in ('qop_car"
     "ds','o''brien') and lower (a.owner)=:pschema order by a.table_name,a.column_name"},
    {"col", "ms sql",
     "select a.table_name fldtablename, a.column_name fldcolumnname, a.data_type flddatatype,a.n"
     "umeric_precision fldprecision,a.numeric_scale fldscale,a.character_maximum_length fldsize,"
     "a.column_default flddefault,a.is_nullable fldnullable from information_schema.columns a wh"
     "ere lower (a.table_name) in ('qop_cards','o''brien') and lower (a.table_schema)=:pschema o"
     "rder by a.table_name,a.ordinal_position"},
    {"col", "mysql",
     "select a.table_name fldtablename, a.column_name fldcolumnname, a.data_type flddatatype,a.n"
     "umeric_precision fldprecision,a.numeric_scale fldscale,a.character_maximum_length fldsize,"
     "a.column_default flddefault,a.is_nullable fldnullable from information_schema.columns a wh"
     "ere lower(a.table_name) in ('qop_cards','o''brien') and lower(a.table_schema)=lower(DATABA"
     "SE()) order by a.table_name,a.ordinal_position"},
    {"col", "postgre",
     "select a.table_name fldtablename, a.column_name fldcolumnname, a.data_type flddatatype1,a."
     "udt_name flddatatype,a.numeric_precision fldprecision,a.numeric_scale fldscale,a.character"
     "_maximum_length fldsize,a.column_default flddefault,a.is_nullable fldnullable from informa"
     "tion_schema.columns a where lower(a.table_name) in ('qop_cards','o''brien') and lower(a.ta"
     "ble_schema)=lower(current_schema()) order by a.table_name,a.ordinal_position"},
    {"con", "oracle",
     "SELECT * FROM (SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE,OWNER SELF_SCHEMA, TABLE_NAME SELF_"
     "TABLE, COLUMN_NAME SELF_COLUMNS,R_OWNER FOREIGN_SCHEMA, R_CONSTRAINT_NAME,'' FOREIGN_TABLE"
     ", '' FOREIGN_COLUMNS  FROM ALL_CONSTRAINTS NATURAL JOIN ALL_CONS_COLUMNS  WHERE lower(OWNE"
     "R) = 'owner' AND CONSTRAINT_TYPE IN ('P','U')  UNION  SELECT  CONS.CONSTRAINT_NAME CONSTRA"
     "INT_NAME, CONS.CONSTRAINT_TYPE CONSTRAINT_TYPE, CONS.OWNER SELF_SCHEMA, CONS.TABLE_NAME SE"
     "LF_TABLE, COLS.COLUMN_NAME SELF_COLUMNS, CONS_R.OWNER FOREIGN_SCHEMA, CONS.R_CONSTRAINT_NA"
     "ME R_CONSTRAINT_NAME, CONS_R.TABLE_NAME FOREIGN_TABLE, COLS_R.COLUMN_NAME FOREIGN_COLUMNS "
     " FROM USER_CONSTRAINTS CONS  LEFT JOIN ALL_CONS_COLUMNS COLS ON COLS.CONSTRAINT_NAME = CON"
     "S.CONSTRAINT_NAME  LEFT JOIN ALL_CONSTRAINTS CONS_R ON CONS_R.CONSTRAINT_NAME = CONS.R_CON"
     "STRAINT_NAME  LEFT JOIN ALL_CONS_COLUMNS COLS_R ON COLS_R.CONSTRAINT_NAME = CONS.R_CONSTRA"
     "INT_NAME  WHERE lower(CONS.OWNER) = 'owner'  AND CONS.CONSTRAINT_TYPE = 'R' ) WHERE lower("
     "SELF_TABLE) IN ('qop_cards','o''brien')  ORDER BY SELF_SCHEMA, SELF_TABLE "},
    {"con", "ms sql",
     "SELECT * FROM (SELECT  CON.CONSTRAINT_NAME CONSTRAINT_NAME,CON.CONSTRAINT_TYPE CONSTRAINT_"
     "TYPE,CON.TABLE_SCHEMA SELF_SCHEMA,CON.TABLE_NAME SELF_TABLE,CCU.COLUMN_NAME SELF_COLUMNS, "
     "'' FOREIGN_SCHEMA, '' FOREIGN_TABLE, '' FOREIGN_COLUMNS FROM INFORMATION_SCHEMA.TABLE_CONS"
     "TRAINTS CON INNER JOIN INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE CCU on  CON.CONSTRAINT_N"
     "AME  = CCU.CONSTRAINT_NAME WHERE CON.CONSTRAINT_TYPE  in  ('PRIMARY KEY','UNIQUE') UNION S"
     "ELECT C.CONSTRAINT_NAME CONSTRAINT_NAME, FK.CONSTRAINT_TYPE CONSTRAINT_TYPE, FK.TABLE_SCHE"
     "MA SELF_SCHEMA, FK.TABLE_NAME SELF_TABLE, CU.COLUMN_NAME SELF_COLUMNS,FK.TABLE_SCHEMA FORE"
     "IGN_SCHEMA, PK.TABLE_NAME FOREIGN_TABLE, CCU.COLUMN_NAME FOREIGN_COLUMNS FROM INFORMATION_"
     "SCHEMA.REFERENTIAL_CONSTRAINTS C INNER JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS FK ON C.C"
     "ONSTRAINT_NAME = FK.CONSTRAINT_NAME INNER JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS PK ON "
     "C.UNIQUE_CONSTRAINT_NAME = PK.CONSTRAINT_NAME INNER JOIN INFORMATION_SCHEMA.KEY_COLUMN_USA"
     "GE CU ON C.CONSTRAINT_NAME = CU.CONSTRAINT_NAME INNER JOIN INFORMATION_SCHEMA.CONSTRAINT_C"
     "OLUMN_USAGE CCU ON PK.CONSTRAINT_NAME = CCU.CONSTRAINT_NAME)  AA  WHERE lower(AA.SELF_SCHE"
     "MA) = 'owner' AND lower(AA.SELF_TABLE) IN ('qop_cards','o''brien') ORDER BY AA.SELF_SCHEMA"
     ",AA.SELF_TABLE,AA.FOREIGN_TABLE,AA.CONSTRAINT_TYPE DESC"},
    {"con", "mysql",
     "SELECT tc.constraint_name CONSTRAINT_NAME,tc.constraint_type CONSTRAINT_TYPE,tc.constraint"
     "_schema SELF_SCHEMA,tc.table_name SELF_TABLE,kcu.column_name SELF_COLUMNS,kcu.referenced_t"
     "able_schema FOREIGN_SCHEMA,kcu.referenced_table_name FOREIGN_TABLE,kcu.referenced_column_n"
     "ame FOREIGN_COLUMNS FROM information_schema.table_constraints tc inner JOIN information_sc"
     "hema.key_column_usage kcu ON tc.constraint_catalog = kcu.constraint_catalog AND tc.constra"
     "int_schema = kcu.constraint_schema AND tc.constraint_name = kcu.constraint_name AND tc.tab"
     "le_name = kcu.table_name LEFT JOIN information_schema.referential_constraints rc ON tc.con"
     "straint_catalog = rc.constraint_catalog AND tc.constraint_schema = rc.constraint_schema AN"
     "D tc.constraint_name = rc.constraint_name AND tc.table_name = rc.table_name WHERE lower(tc"
     ".constraint_schema) = lower(DATABASE()) and lower(tc.table_name) in ('qop_cards','o''brien"
     "') and lower(tc.constraint_type) in ('unique','primary key','foreign key') ORDER BY SELF_S"
     "CHEMA, SELF_TABLE, CONSTRAINT_NAME, kcu.ordinal_position"},
    {"con", "postgre",
     "SELECT C.CONNAME                                 AS CONSTRAINT_NAME,C.CONTYPE             "
     "                        AS CONSTRAINT_TYPE,SCH.NSPNAME                                   A"
     "S SELF_SCHEMA,TBL.RELNAME                                   AS SELF_TABLE,ARRAY_AGG(COL.AT"
     "TNAME ORDER BY U.ATTPOSITION) AS SELF_COLUMNS,F_SCH.NSPNAME                               "
     "  AS FOREIGN_SCHEMA,F_TBL.RELNAME                                 AS FOREIGN_TABLE,ARRAY_A"
     "GG(F_COL.ATTNAME ORDER BY F_U.ATTPOSITION) AS FOREIGN_COLUMNS  FROM PG_CONSTRAINT C     LE"
     "FT JOIN LATERAL UNNEST(C.CONKEY) WITH ORDINALITY AS U(ATTNUM, ATTPOSITION) ON TRUE     LEF"
     "T JOIN LATERAL UNNEST(C.CONFKEY) WITH ORDINALITY AS F_U(ATTNUM, ATTPOSITION) ON F_U.ATTPOS"
     "ITION = U.ATTPOSITION     JOIN PG_CLASS TBL ON TBL.OID = C.CONRELID     JOIN PG_NAMESPACE "
     "SCH ON SCH.OID = TBL.RELNAMESPACE     LEFT JOIN PG_ATTRIBUTE COL ON (COL.ATTRELID = TBL.OI"
     "D AND COL.ATTNUM = U.ATTNUM)     LEFT JOIN PG_CLASS F_TBL ON F_TBL.OID = C.CONFRELID     L"
     "EFT JOIN PG_NAMESPACE F_SCH ON F_SCH.OID = F_TBL.RELNAMESPACE     LEFT JOIN PG_ATTRIBUTE F"
     "_COL ON (F_COL.ATTRELID = F_TBL.OID AND F_COL.ATTNUM = F_U.ATTNUM)  WHERE lower(SCH.NSPNAM"
     "E) = lower(current_schema()) AND lower(TBL.RELNAME) IN ('qop_cards','o''brien')  AND lower"
     "(C.CONTYPE) in ('p','f','u')  GROUP BY CONSTRAINT_NAME, CONSTRAINT_TYPE, SELF_SCHEMA, SELF"
     "_TABLE, /*DEFINITION,*/ FOREIGN_SCHEMA, FOREIGN_TABLE  ORDER BY SELF_SCHEMA, SELF_TABLE"},
};

TEST(MetadataSqlText, CatalogueQueriesOfEveryDialect) {
    for (const QueryCase& c : kQueries) {
        const std::string got = std::string(c.query) == "col"
                                    ? metasql::ColumnQuery(c.kind, "lower", "qop_cards,O'Brien")
                                    : metasql::ConstraintQuery(c.kind, "lower", "qop_cards,O'Brien", "Owner");
        EXPECT_EQ(got, c.text) << c.query << " " << c.kind;
    }
    // MariaDB reads as MySQL; an unknown kind has no query, so opening it fails.
    EXPECT_EQ(metasql::ColumnQuery("mariadb", "lower", "t"), metasql::ColumnQuery("mysql", "lower", "t"));
    EXPECT_EQ(metasql::ConstraintQuery("access", "lower", "t", "x"), "");
    EXPECT_TRUE(metasql::ColumnQueryBindsSchema("oracle"));
    EXPECT_TRUE(metasql::ColumnQueryBindsSchema("ms sql"));
    EXPECT_FALSE(metasql::ColumnQueryBindsSchema("mariadb"));
    EXPECT_FALSE(metasql::ColumnQueryBindsSchema("postgre"));
    // Blanks around a listed name stay part of it.
    EXPECT_EQ(metasql::QuotedTableList("A, b ,c"), "'a',' b ','c'");
}

TEST(MetadataSqlText, TypeMapOfEveryDialect) {
    struct Case {
        const char* kind;
        const char* names;  // comma list, each mapped to `letter`
        const char* letter;
    };
    const Case cases[] = {
        {"postgre", "varchar,BPCHAR,character varying", "c"},
        {"postgre", "numeric,int4,int8", "n"},
        {"postgre", "timestamp,date", "d"},
        {"postgre", "text", "t"},
        {"postgre", "bytea", "i"},
        {"postgre", "float8,bool,timestamptz", "c"},
        {"oracle", "VARCHAR,VARCHAR2,NVARCHAR2,CHAR,NCHAR", "c"},
        {"oracle", "NUMBER,INTEGER", "n"},
        {"oracle", "DATE", "d"},
        {"oracle", "CLOB,NCLOB", "t"},
        {"oracle", "BLOB", "i"},
        {"oracle", "TIMESTAMP(6),RAW", "c"},
        {"ms sql", "varchar,char,nvarchar,nchar", "c"},
        {"ms sql", "numeric,decimal,int,float", "n"},
        {"ms sql", "timestamp,datetime,date", "d"},
        {"ms sql", "text,ntext", "t"},
        {"ms sql", "varbinary,binary", "i"},
        {"ms sql", "bigint,image", "c"},
        {"mysql", "varchar,char", "c"},
        {"mysql", "numeric,decimal,int,float,double", "n"},
        {"mysql", "timestamp,datetime,date", "d"},
        {"mysql", "text", "t"},
        {"mysql", "blob", "i"},
        {"mysql", "bigint,longtext,mediumblob", "c"},
        {"mariadb", "decimal", "n"},
        {"access", "numeric,date,text", "c"},
    };
    for (const Case& c : cases)
        for (const std::string& name : platform::SplitString(c.names, ","))
            EXPECT_EQ(metasql::GetMetaDataType(c.kind, name), c.letter) << c.kind << " " << name;
}

TEST(MetadataSqlText, DefaultsForTheTarget) {
    struct Case {
        const char* kind;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"oracle", "", ""},
        {"oracle", "NOW()", "sysdate"},
        {"ms sql", "now()", "(getdate())"},
        {"mysql", "now()", "now()"},
        {"postgre", "now()", "now()"},
        {"mysql", "NULL::character varying", "null"},
        {"postgre", "NULL::character varying", "NULL::character varying"},
        {"mariadb", "'abc'::character varying", "'abc'"},
        {"ms sql", "('a'::character varying || 'b'::CHARACTER VARYING)",
         "('a'::character varying || 'b'::CHARACTER VARYING)"},
        {"oracle", "'a'::character varying || 'b'::CHARACTER VARYING", "'a' || 'b'"},
        {"postgre", "'abc'::character varying", "'abc'::character varying"},
        {"mysql", "  ", "  "},
        {"mysql", "0", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(metasql::GetDefaultValue(c.kind, c.in), c.out) << c.kind << " " << c.in;
}

TEST(MetadataSqlText, ConstraintTypesBothWays) {
    for (const auto& [in, out] : std::vector<std::pair<const char*, const char*>>{{"P", "p"},
                                                                                  {"U", "u"},
                                                                                  {"R", "f"},
                                                                                  {"PRIMARY KEY", "p"},
                                                                                  {"UNIQUE", "u"},
                                                                                  {"FOREIGN KEY", "f"},
                                                                                  {"p", "p"},
                                                                                  {"f", "f"},
                                                                                  {"u", "u"},
                                                                                  {"C", "c"}})
        EXPECT_EQ(metasql::ConstraintLetter(in), out) << in;
    EXPECT_EQ(metasql::TargetConstraintType("mysql", "p"), "primary key");
    EXPECT_EQ(metasql::TargetConstraintType("mariadb", "f"), "foreign key");
    EXPECT_EQ(metasql::TargetConstraintType("ms sql", "u"), "unique");
    EXPECT_EQ(metasql::TargetConstraintType("oracle", "f"), "r");
    EXPECT_EQ(metasql::TargetConstraintType("oracle", "p"), "p");
    EXPECT_EQ(metasql::TargetConstraintType("postgre", "f"), "f");
    EXPECT_EQ(metasql::StripBraces("{a,b}"), "a,b");
    EXPECT_EQ(metasql::StripBraces("{a"), "{a");
    EXPECT_EQ(metasql::StripBraces("{{a}}"), "{a}");
}

TEST(MetadataSqlText, IncomingNamesAndDefaultsAreChecked) {
    for (const char* ok : {"a", "a,b", " a , b ", "a,,b", "", "A_1,_b"})
        EXPECT_TRUE(metasql::IsNameList(ok)) << ok;
    for (const char* bad : {"x); drop table t; --", "a b", "a,1b", "a.b", "a)"})
        EXPECT_FALSE(metasql::IsNameList(bad)) << bad;
    for (const char* ok : {"0", "'a;b'", "'--'", "'it''s'", "now()", "'x/*y'", "-1", "5-3", "'a' || 'b'"})
        EXPECT_TRUE(metasql::IsSafeDefault(ok)) << ok;
    for (const char* bad : {"x); drop table t; --", "0;", "1 -- c", "1 /* c */", "'open", "'a';'b'", "'a'--",
                            "-::character varying-::CHARACTER VARYING", "/::character varying*"})
        EXPECT_FALSE(metasql::IsSafeDefault(bad)) << bad;
}

TEST(MetadataSqlText, ReadingADocument) {
    const std::vector<metasql::MetaTable> tables = metasql::ReadMetadataDocument(
        "<anything><T1><A type=\"c\" size=\"10\" nullable=\"t\"/><B type=\"n\" precision=\"8\" scale=\"2\" "
        "default=\"0\" nullable=\"f\"/><constraints constraints=\"t\"><PK1 type=\"p\" table=\"T1\" "
        "columns=\"A\"/>"
        "<FK1 type=\"f\" table=\"T1\" columns=\"B\" rtable=\"T2\" rcolumns=\"X\"/></constraints>"
        "<constraints constraints=\"t\"/></T1>"
        "<t2><constraints type=\"c\" size=\"5\" nullable=\"t\"/></t2>"
        "<t3><a type=\"c\" size=\"5\" default=\"x); drop table t; --\" nullable=\"t\"/>"
        "<constraints constraints=\"t\"><k type=\"p\" table=\"t3\" columns=\"x); drop table t; --\"/>"
        "<k-2 type=\"u\" table=\"t3\" columns=\"a\"/><k3 type=\"f\" table=\"t3\" columns=\"a\" rtable=\"t "
        "1\" "
        "rcolumns=\"a\"/></constraints></t3>"
        "<t.4><a-b type=\"c\" size=\"1\"/></t.4><t-5/></anything>");
    ASSERT_EQ(tables.size(), 5u);
    const metasql::MetaTable& t1 = tables[0];
    EXPECT_EQ(t1.name, "T1");
    ASSERT_EQ(t1.columns.size(), 3u);  // the second keys element is a column
    EXPECT_EQ(t1.columns[1].precision, "8");
    EXPECT_TRUE(t1.columns[1].hasDefault);
    EXPECT_FALSE(t1.columns[0].hasDefault);
    EXPECT_EQ(t1.columns[2].name, "constraints");
    EXPECT_TRUE(t1.hasConstraints);
    ASSERT_EQ(t1.constraints.size(), 2u);
    EXPECT_EQ(t1.constraints[1].rtable, "T2");
    EXPECT_EQ(t1.constraints[0].rtable, "");
    EXPECT_TRUE(t1.refused.empty());
    // A keys element not marked "t" is a column.
    EXPECT_FALSE(tables[1].hasConstraints);
    ASSERT_EQ(tables[1].columns.size(), 1u);
    EXPECT_EQ(tables[1].columns[0].name, "constraints");
    EXPECT_EQ(
        tables[2].refused,
        (std::vector<std::string>{
            "Default 'x); drop table t; --' of column a of table t3 is refused; the table is left unchanged.",
            "Column list 'x); drop table t; --' of constraint k of table t3 is refused; the table is left "
            "unchanged.",
            "Constraint name 'k-2' of table t3 is refused; the table is left unchanged.",
            "Referenced table 't 1' of constraint k3 of table t3 is refused; the table is left unchanged."}));
    EXPECT_EQ(tables[3].refused,
              std::vector<std::string>{"Table name 't.4' is not a name; the table is left unchanged."});
    EXPECT_EQ(tables[4].refused,
              std::vector<std::string>{"Table name 't-5' is not a name; the table is left unchanged."});

    EXPECT_THROW(metasql::ReadMetadataDocument("<metadata><t1>"), std::exception);
    EXPECT_THROW(metasql::ReadMetadataDocument(""), std::exception);
}

TEST(MetadataSqlText, JsonEscapeOfDefinitionXml) {
    const std::string xml = " <a x=\"1\">p\\q\r\nr\ns\rt</a>\n";
    const std::string escaped = TDoCoreAction::EscapeJsonText(xml);
    EXPECT_EQ(escaped, "<a x=^^dq1^^dq>p\\\\q\\\\\\\\r\\\\\\\\nr\\\\\\\\ns\\\\\\\\rt</a>");
    // A client reads the value as a JSON string (halving the backslashes) and sends it back.
    EXPECT_EQ(TDoCoreAction::UnescapeJsonText("<a x=^^dq1^^dq>p\\\\q\\\\r\\\\nr\\\\ns\\\\rt</a>"),
              "<a x=\"1\">p\\\\q\r\nr\ns\rt</a>");
}

}  // namespace
