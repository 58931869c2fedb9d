// The importer without a server: the field readers, the map list, the report file's defaults, the run id,
// and the statement texts of the run-log tables and of the column-type probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataexchange/uDataImport.h"
#include "dataexchange/uImport.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/dataexchange/DataExchangeTestSupport.h"

namespace {

using dxtest::KindSession;

struct FieldCase {
    const char* line;
    const char* separator;
    // Fields are counted from 1. Zero and numbers past the last field are legal and give an empty
    // text.
    int n;
    const char* plain;   // GetPlainField
    const char* quoted;  // GetQuotedValue
};

TEST(ImportFieldReaders, PlainAndQuotedFields) {
    KindSession s("postgre");
    TImport imp(s.provider.get());
    // The plain reader cuts at each separator and leaves quotes alone, so field 1 of "a,b","c" is
    // the fragment "a with its opening quote. The quoted reader respects the quotes, removes them
    // and halves doubled ones, and it gives an empty text for a line without quotes. Separators
    // may be longer than one character.
    const std::vector<FieldCase> cases = {
        {"a,b,,d", ",", 1, "a", ""},
        {"a,b,,d", ",", 3, "", ""},
        {"a,b,,d", ",", 4, "d", ""},
        {"a,b,,d", ",", 5, "", ""},  // beyond the last field
        {"a,b,,d", ",", 0, "", ""},
        {"\"a\",\"b c\",\"d\"", ",", 1, "\"a\"", "a"},
        {"\"a\",\"b c\",\"d\"", ",", 2, "\"b c\"", "b c"},
        {"\"a\",\"b c\",\"d\"", ",", 3, "\"d\"", "d"},
        {"\"a\",\"b c\",\"d\"", ",", 4, "", ""},
        {"\"say \"\"hi\"\"\",\"x\"", ",", 1, "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"\"a,b\",\"c\"", ",", 1, "\"a", "a,b"},  // a separator inside quotes does not split
        {"\"a\",\"\",\"c\"", ",", 2, "\"\"", ""},
        {"x;;y", ";", 2, "", ""},
        {"\"1\"||\"2\"", "||", 2, "\"2\"", "2"},
    };
    for (const FieldCase& c : cases) {
        // The separator is state of the importer and not an argument, so it has to be set before
        // each read.
        imp.seperator = c.separator;
        EXPECT_EQ(imp.GetPlainField(c.line, c.n), c.plain) << c.line << " " << c.n;
        EXPECT_EQ(imp.GetQuotedValue(c.line, c.n), c.quoted) << c.line << " " << c.n;
    }
    // The quoted reader keeps the quotes, and the separator in front of every field after the first.
    imp.seperator = ",";
    EXPECT_EQ(imp.GetQuotedField("\"a\",\"b\"", 1), "\"a\"");
    EXPECT_EQ(imp.GetQuotedField("\"a\",\"b\"", 2), ",\"b\"");
    imp.seperator = "||";
    EXPECT_EQ(imp.GetQuotedField("\"1\"||\"2\"", 2), "||\"2\"");
}

// A run of n quotes becomes n/2 quotes, rounded down: 1 gives none, 2 and 3 give one, 4 give two.
// In a"b""c"""d the runs of 1, 2 and 3 therefore leave ab"c"d.
TEST(ImportFieldReaders, CollapseQuotesHalvesEachRun) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", ""},           {"\"", ""},           {"\"\"", "\""},
        {"\"\"\"", "\""},   {"\"\"\"\"", "\"\""}, {"a\"b\"\"c\"\"\"d", "ab\"c\"d"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TImport::CollapseQuotes(in), out) << in;
}

TEST(ImportFieldReaders, ColumnValuesFollowTheMapList) {
    KindSession s("postgre");
    TImport imp(s.provider.get());
    // Blanks around the equals sign are allowed, and an entry without one is passed over. The last
    // entry points past the three fields of the line below, which gives an empty value and no
    // error.
    for (const char* e : {"docno = col_2", "broken entry", "qty=col_9"}) imp.CSFList.Add(e);
    imp.OneLine = "x,A1,3";
    // The field name is matched without regard to case. docno maps to col_2, and the second field
    // of x,A1,3 is A1.
    EXPECT_EQ(imp.GetColumnValue("DOCNO"), "A1");
    EXPECT_EQ(imp.GetColumnValue("qty"), "");
    EXPECT_EQ(imp.GetColumnValue("nothing"), "");
    // With the file type empty and Qcsv on, the same map is read through the quoted reader, so the
    // doubled quote in the second field comes back as one.
    imp.FileType = "";
    imp.Qcsv = "yes";
    imp.OneLine = "\"x\",\"A\"\"1\",\"3\"";
    EXPECT_EQ(imp.GetColumnValue("docno"), "A\"1");
}

TEST(ImportObject, MapListAndReportFile) {
    KindSession s("postgre");
    TImport imp(s.provider.get());
    // Both sides go through NativePath because the expected path is put together with a backslash,
    // which is not the separator on each platform.
    EXPECT_EQ(platform::NativePath(imp.ReportFile), platform::NativePath(s.gf().StartPath + "\\Results.txt"));
    EXPECT_EQ(imp.seperator, ",");
    EXPECT_EQ(imp.Qcsv, "no");
    EXPECT_TRUE(imp.ValidateBeforeImpFlag);
    EXPECT_TRUE(imp.DOSQLMapFields);

    imp.GetMapList("a=col_1,b=col_2");
    EXPECT_EQ(imp.CSFList.Text(), "a=col_1\r\nb=col_2\r\n");
    imp.GetMapList("");
    EXPECT_EQ(imp.CSFList.Count(), 0);  // no column names without the event
    // Column names from the event map to themselves and not to col_1 and col_2, and the comma at
    // the end adds no empty entry.
    imp.GetColNames = [] { return std::string("code,name,"); };
    imp.GetMapList("");
    EXPECT_EQ(imp.CSFList.Text(), "code=code\r\nname=name\r\n");

    // RepFile: the current name and an empty text change nothing; a new name starts an empty file.
    const std::string before = imp.ReportFile;
    imp.SetReportFile("");
    imp.SetReportFile(before);
    EXPECT_EQ(imp.ReportFile, before);
    const std::string other = s.dir / "other.txt";
    // The old content is there to show that taking the new name empties an existing file.
    platform::WriteFileBytes(other, "old");
    imp.SetReportFile(other);
    imp.WriteReportLine("line");
    // The report is closed before it is read back, so that the line is known to be in the file.
    imp.CloseReportFile();
    EXPECT_EQ(platform::ReadFileBytes(other), "line\r\n");
}

TEST(ImportObject, RunIdFromAnUploadedFileName) {
    struct Case {
        const char* kind;
        const char* fromImp;
        const char* file;
        const char* id;  // empty: a fresh key
        const char* name;
    };
    // The id is the text before the dash, and it is taken only when fromImp is yes. It must be all
    // digits for postgre, whose ID column is numeric, while oracle's is Varchar2 and accepts run7.
    // The prefix is cut from the file name only when it became the id, so run7-data.csv keeps its
    // full name on postgre.
    const std::vector<Case> cases = {
        {"postgre", "yes", "20240101-data.csv", "20240101", "data.csv"},
        {"postgre", "", "20240101-data.csv", "", "20240101-data.csv"},
        {"postgre", "yes", "run7-data.csv", "", "run7-data.csv"},  // not all digits for a numeric id
        {"oracle", "yes", "run7-data.csv", "run7", "data.csv"},
        {"mysql", "yes", "data.csv", "", "data.csv"},
    };
    for (const Case& c : cases) {
        KindSession s(c.kind);
        TImport imp(s.provider.get());
        imp.fromImp = c.fromImp;
        imp.ImpFname = c.file;
        imp.InsertImportDetails("simp", 0, "");
        // A fresh key differs from run to run, so only its shape can be tested. Asking for more
        // than 8 digits also tells it apart from the prefix 20240101, which has exactly 8.
        if (*c.id)
            EXPECT_EQ(imp.nowstrID, c.id) << c.kind << " " << c.file;
        else
            EXPECT_TRUE(imp.nowstrID.size() > 8 &&
                        imp.nowstrID.find_first_not_of("0123456789") == std::string::npos)
                << c.kind << " " << c.file << " " << imp.nowstrID;
        EXPECT_EQ(imp.ImpFname, c.name);
    }
}

TEST(ImportStatements, RunLogTablesPerKind) {
    EXPECT_EQ(
        ImportDetailsCreateSql("oracle"),
        "create table importdatadetails(Sessionid Varchar2(30),Username Varchar2(50),Calledon Date,"
        "Structname Varchar2(6),Recordid Number(15),Recordcount Number(5),Paramdetails Varchar2(250),"
        "Filename Varchar2(200),Success Number(5),ID Varchar2(30),Mapfields Varchar2(250),Infile Number(1))");
    // The other kinds are derived from this text, so a column changed here changes for them too.
    // Postgre differs in the type of Calledon, and mysql and mariadb in the name Inptfile, since
    // INFILE is a reserved word there.
    const std::string msSql =
        "create table importdatadetails(Sessionid varchar(30),Username varchar(50),Calledon Datetime,"
        "Structname varchar(6),Recordid numeric(15),Recordcount numeric(5),Paramdetails varchar(250),"
        "Filename varchar(200),Success numeric(5),ID numeric(30),Mapfields varchar(250),Infile numeric(1))";
    EXPECT_EQ(ImportDetailsCreateSql("ms sql"), msSql);
    EXPECT_EQ(ImportDetailsCreateSql("access"), msSql);
    EXPECT_EQ(ImportDetailsCreateSql("postgre"),
              platform::StringReplace(msSql, "Calledon Datetime", "Calledon Timestamp", {}));
    const std::string mysql = platform::StringReplace(msSql, "Infile numeric(1)", "Inptfile numeric(1)", {});
    EXPECT_EQ(ImportDetailsCreateSql("mysql"), mysql);
    EXPECT_EQ(ImportDetailsCreateSql("mariadb"), mysql);

    EXPECT_EQ(ImportExceptionsCreateSql("oracle"),
              "create table importdataexceptions(Sessionid Varchar2(30),Username Varchar2(50),Calledon Date,"
              "Recordno Number(5),Errormsg Varchar2(250),ID Varchar2(30))");
    // Here the ID is a varchar for these kinds, although the details table stores the same column
    // as numeric(30).
    const std::string exc =
        "create table importdataexceptions(Sessionid varchar(30),Username varchar(50),Calledon Date,"
        "Recordno numeric(5),Errormsg varchar(250),ID Varchar(30))";
    for (const char* k : {"ms sql", "access", "postgre", "mysql", "mariadb"})
        EXPECT_EQ(ImportExceptionsCreateSql(k), exc) << k;
}

// The probe needs one row to learn a column's type. Each kind limits the rows in its own way,
// except access, which gets the plain select.
TEST(ImportStatements, ColumnTypeProbePerKind) {
    EXPECT_EQ(
        ColumnTypeProbeSql("oracle", "orders", "qty"),
        "select  *  from (select  zantro_SQL.* , rownum qornum  from ( select qty from orders ) zantro_SQL  "
        "where rownum=1) where qornum=1");
    EXPECT_EQ(
        ColumnTypeProbeSql("mysql", "orders", "qty"),
        "select  * from (select  zantro_SQL.* , @rownum ::=  @rownum +1 as qornum  from ( select qty from "
        "orders) zantro_SQL, (SELECT @rownum ::= 0) zantro_rnum where @rownum=1) zantro_one");
    // Ms sql and postgre share this form. row_number needs an order, and the probed column itself
    // supplies it.
    const std::string rowNumber =
        "select * from (select row_number() over (order by qty)as qornum, * from ( select qty from orders) "
        "as "
        "zantro_SQL  ) zantro_col   where qornum=1  order by qornum";
    EXPECT_EQ(ColumnTypeProbeSql("ms sql", "orders", "qty"), rowNumber);
    EXPECT_EQ(ColumnTypeProbeSql("postgre", "orders", "qty"), rowNumber);
    EXPECT_EQ(ColumnTypeProbeSql("access", "orders", "qty"), "select qty from orders");
    EXPECT_EQ(ColumnTypeProbeSql("mariadb", "orders", "qty"), ColumnTypeProbeSql("mysql", "orders", "qty"));

    // Names are checked before any statement is built.
    KindSession s("postgre");
    TImport imp(s.provider.get());
    EXPECT_THROW(imp.GetColumnType("orders", "qty from x;--"), platform::Exception);
    EXPECT_THROW(imp.GetColumnType("orders o,", "qty"), platform::Exception);
    // The fake records the statements sent to it, so an empty list shows that neither bad name got
    // as far as the database.
    EXPECT_TRUE(s.fake->calls.empty());
}

TEST(ImportData, MapsFromTheListAndTheHeader) {
    KindSession s("postgre");
    TImportData data;
    // The part after the dash is the field name, trimmed and lowered, and its position gives the
    // column number. A repeated field is kept with its own number, here docno as col_1 and again
    // as col_3. The empty entry and the one without a dash give no line.
    data.Map_Flds = "Number-docno, Item - ITEM ,Number-docno,,skipped";
    data.MapFromList();
    EXPECT_EQ(data.MapFld.Text(), "docno=col_1\r\nitem=col_2\r\ndocno=col_3\r\n");

    struct Case {
        const char* header;
        const char* map;
    };
    // A delimiter at the end adds no column, but an empty name in the middle keeps its number, so
    // that c stays col_3 and the later columns still point at their data. Blanks around a name are
    // cut, while quotes stay part of it.
    const std::vector<Case> cases = {
        {"a;b;c", "a=col_1\r\nb=col_2\r\nc=col_3\r\n"},
        {"a;b;c;", "a=col_1\r\nb=col_2\r\nc=col_3\r\n"},
        {"a;;c", "a=col_1\r\n=col_2\r\nc=col_3\r\n"},
        {" a ;\"b\"", "a=col_1\r\n\"b\"=col_2\r\n"},
    };
    for (const Case& c : cases) {
        TImportData t;
        t.ImpFile = s.dir / "h.csv";
        t.Delimit = ";";
        platform::WriteFileBytes(t.ImpFile, std::string(c.header) + "\r\nx;y;z\r\n");
        t.MapFromTextHeader();
        EXPECT_EQ(t.MapFld.Text(), c.map) << c.header;
    }
    // No file or no map: nothing is imported and nothing is raised.
    TImportData none;
    none.Qop = s.provider.get();
    none.ImpFile = s.dir / "gone.csv";
    none.ImportFile();
    // The import returns before it creates its importer, so the pointer stays null.
    EXPECT_EQ(none.imp, nullptr);
}

}  // namespace
