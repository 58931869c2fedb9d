#pragma once
// Cases of the schema change executor that run alike on every real server: the tables of a new form made
// through the test forms' helper, the change events on that form in run mode, and the same events listed
// and replayed; the per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"

namespace setest {

using namespace ivtest;

inline std::string FormXml(const std::string& name) {
    return platform::ReadFileBytes(testsupport::FormFixture(name));
}

// `xml` with `from` replaced by `to` (which must occur).
inline std::string Edited(std::string xml, const std::string& from, const std::string& to) {
    const size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

// The columns of `table` in `schema` as "name type", with "(length)" or "(precision,scale)" where the
// type has them.
inline std::vector<std::string> Columns(Conn& c, const std::string& schema, const std::string& table) {
    std::vector<std::string> out;
    for (const std::string& row :
         c.Rows("select column_name, data_type, character_maximum_length, numeric_precision, numeric_scale "
                "from information_schema.columns where table_schema = '" +
                schema + "' and table_name = '" + table + "' order by column_name")) {
        const std::vector<std::string> f = platform::SplitString(row, "|");
        std::string line = platform::LowerCase(f[0]) + " " + f[1];
        if (f[1] == "character varying" || f[1] == "varchar")
            line += "(" + f[2] + ")";
        else if (f[1] == "numeric" || f[1] == "decimal")
            line += "(" + f[3] + "," + f[4] + ")";
        out.push_back(line);
    }
    return out;
}

inline std::string ColumnOf(Conn& c, const std::string& schema, const std::string& table,
                            const std::string& column) {
    for (const std::string& line : Columns(c, schema, table))
        if (line.rfind(column + " ", 0) == 0) return line.substr(column.size() + 1);
    return "<none>";
}

// Every column and constraint of `schema`, for comparing two schemas made alike.
inline std::vector<std::string> Describe(Conn& c, const std::string& schema) {
    std::vector<std::string> out;
    for (const std::string& t :
         c.Rows("select table_name from information_schema.tables where table_schema = '" + schema + "'"))
        for (const std::string& col : Columns(c, schema, t))
            out.push_back(platform::LowerCase(t) + "." + col);
    for (const std::string& k : c.Rows(
             "select table_name, constraint_name, constraint_type from information_schema.table_constraints "
             "where table_schema = '" +
             schema + "' and constraint_type in ('PRIMARY KEY', 'FOREIGN KEY')"))
        out.push_back(platform::LowerCase(k));
    std::sort(out.begin(), out.end());
    return out;
}

inline bool HasTable(Conn& c, const std::string& schema, const std::string& table) {
    return !Columns(c, schema, table).empty();
}

inline std::vector<std::string> Constraints(Conn& c, const std::string& schema, const std::string& table,
                                            const std::string& type) {
    std::vector<std::string> out;
    for (const std::string& n :
         c.Rows("select constraint_name from information_schema.table_constraints where table_schema = '" +
                schema + "' and table_name = '" + table + "' and constraint_type = '" + type + "'"))
        out.push_back(platform::LowerCase(n));
    return out;
}

// The customer form and the sales order form, made by the helper.
inline void MakeOrderForms(Conn& c) {
    for (const char* f : {"cust.xml", "sord.xml"}) {
        const testsupport::FormTablesResult r =
            testsupport::MakeFormTablesFromFile(*c.provider, testsupport::FormFixture(f));
        EXPECT_EQ(r.log, std::vector<std::string>{}) << f;
    }
}

inline void NewFormGetsItsTables(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string db = schema.db.name();
    const bool pg = kind == "postgre";
    MakeOrderForms(c);

    struct ColumnCase {
        const char* table;
        const char* column;
        const char* pg;
        const char* maria;
    } cases[] = {
        {"sorder", "sorderid", "numeric(16,0)", "decimal(16,0)"},
        {"sorder", "cancel", "character varying(1)", "varchar(1)"},
        {"sorder", "modifiedon", "timestamp without time zone", "datetime"},
        {"sorder", "cancelremarks", "character varying(150)", "varchar(150)"},
        {"sorder", "wfroles", "character varying(250)", "varchar(250)"},
        {"sorder", "docno", "character varying(20)", "varchar(20)"},
        {"sorder", "docdate", "date", "datetime"},
        {"sorder", "customer", "numeric(16,0)", "decimal(16,0)"},
        {"sorder", "status", "character varying(10)", "varchar(10)"},
        {"sorder", "notes", "text", "text"},
        {"sorder", "total", "numeric(14,3)", "decimal(14,3)"},  // the stored decimals
        {"sorder", "photo", "<none>", "<none>"},                // an image lives in a table of its own
        {"sorderline", "sorderlineid", "numeric(16,0)", "decimal(16,0)"},
        {"sorderline", "sorderid", "numeric(16,0)", "decimal(16,0)"},
        {"sorderline", "sorderlinerow", "integer", "decimal(4,0)"},
        {"sorderline", "item", "character varying(20)", "varchar(20)"},
        {"sorderline", "qty", "numeric(10,3)", "decimal(10,3)"},
        {"sordphoto", "img", "bytea", "blob"},
        {"sordphoto", "ftype", "character varying(10)", "varchar(10)"},
        {"sordattach", "template", "bytea", "blob"},
        {"sordhistory", "changedvalue", "text", "text"},
        {"customer", "creditlimit", "numeric(12,2)", "decimal(12,2)"},
    };
    for (const ColumnCase& k : cases) {
        SCOPED_TRACE(std::string(k.table) + "." + k.column);
        EXPECT_EQ(ColumnOf(c, db, k.table, k.column), pg ? k.pg : k.maria);
    }
    EXPECT_EQ(Columns(c, db, "sorder").size(), 14u + 6u);  // id, 13 system columns, 6 stored fields
    EXPECT_FALSE(HasTable(c, db, "sordtrace"));
    EXPECT_FALSE(HasTable(c, db, "sordworkflow"));
    EXPECT_EQ(Constraints(c, db, "sorder", "PRIMARY KEY"),
              std::vector<std::string>{pg ? "qdvsorderid" : "primary"});
    EXPECT_EQ(Constraints(c, db, "sorderline", "PRIMARY KEY"),
              std::vector<std::string>{pg ? "qdvsorderlineid" : "primary"});
    EXPECT_EQ(Constraints(c, db, "sorder", "FOREIGN KEY"), std::vector<std::string>{"fk_customer_sord"});
    EXPECT_EQ(c.Rows("select mstruct, dstruct, mfield, dfield, rtype from qorelations"),
              std::vector<std::string>{"cust|sord|custname|customer|md"});
    // The auto-number field's own creation writes the row (lastno is the start number); the whole-form
    // sequence step after the store finds it there.
    EXPECT_EQ(c.Rows("select prefix, transtype, fieldname, activesequence, description, lastno, prefixfield, "
                     "noofdigits from sequence"),
              std::vector<std::string>{"SO|sord|docno|T|Orders|100||5"});
    EXPECT_NE(std::find(c.trace.begin(), c.trace.end(),
                        "Set Sequence in sord <<Sequence [ Name=SO ] Already Exist...!>>"),
              c.trace.end());
    EXPECT_EQ(c.Count("tstructs", "name = 'sord'"), 1);
    EXPECT_EQ(c.Count("qoschema"), 0);  // the form has no schema name

    // The key works: an order line needs its order's customer.
    schema.Exec("insert into customer (customerid, custname) values (1, 'Acme')");
    schema.Exec("insert into sorder (sorderid, customer, docno) values (10, 1, 'SO100')");
    EXPECT_ANY_THROW(schema.Exec("insert into sorder (sorderid, customer) values (11, 2)"));

    // A second import of the same form inserts no sequence row and keeps the relation row single.
    MakeOrderForms(c);
    EXPECT_EQ(c.Count("sequence"), 1);
    EXPECT_EQ(c.Count("qorelations"), 1);
    EXPECT_EQ(c.Count("sorder"), 1);
}

// The versions of the sales order form the changes go through.
struct OrderVersions {
    explicit OrderVersions(TQoProvider& p)
        : old(p, "", "", "", platform::TXMLDocument::FromXML(FormXml("sord.xml"))),
          added(p, "", "", "",
                platform::TXMLDocument::FromXML(
                    Edited(FormXml("sord.xml"), "<dc2 cat=",
                           "<remarks cat=\"field\" dcno=\"1\"><a1>remarks</a1><a2>Remarks</a2><a3>Character"
                           "</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12>"
                           "<a15>True</a15></remarks><dc2 cat="))),
          wider(p, "", "", "",
                platform::TXMLDocument::FromXML(
                    Edited(FormXml("sord.xml"), "<a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6>",
                           "<a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6>"))),
          numeric(p, "", "", "",
                  platform::TXMLDocument::FromXML(Edited(FormXml("sord.xml"),
                                                         "<a1>item</a1><a2>Item</a2><a3>Character</a3>",
                                                         "<a1>item</a1><a2>Item</a2><a3>Numeric</a3>"))),
          inserted(p, "", "", "", platform::TXMLDocument::FromXML(InsertedXml())),
          moved(p, "", "", "",
                platform::TXMLDocument::FromXML(Edited(InsertedXml(), "<a18>True</a18>",
                                                       "<a18>True</a18><a24>" + MoveTarget() + "</a24>"))) {}
    // A notes DC inserted before the lines.
    static std::string InsertedXml() {
        std::string x =
            Edited(FormXml("sord.xml"), "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3>",
                   "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Notes</a2><a3>2</a3><a5>sordnote</a5><a6>False</a6>"
                   "<a7>True</a7></dc2><note cat=\"field\" dcno=\"2\"><a1>note</a1><a2>Note</a2>"
                   "<a3>Character</a3><a4>50</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True"
                   "</a12><a15>True</a15></note><dc3 cat=\"dc\"><a1>dc3</a1><a2>Lines</a2><a3>3</a3>");
        x = Edited(x, "</a7></dc2>\n<item", "</a7></dc3>\n<item");
        x = Edited(x, "<item cat=\"field\" dcno=\"2\">", "<item cat=\"field\" dcno=\"3\">");
        return Edited(x, "<qty cat=\"field\" dcno=\"2\">", "<qty cat=\"field\" dcno=\"3\">");
    }
    static std::string& MoveTarget() {
        static std::string name;
        return name;
    }
    TStructDef old, added, wider, numeric, inserted, moved;
};

// Raises the events of the changes as the comparison raises them; the caller's executor decides whether
// they run or are listed in `list`. Answers the result of the type change of a non-empty column.
inline std::string RaiseChanges(TImportStructDef& e, OrderVersions& v, platform::TStringList* list) {
    e.OnCreateField(v.added.GetField("remarks"), "", "sord", list);
    e.OnDeleteField(v.old.GetField("status"), "", "sord", list);
    e.OnDeleteField(v.old.GetField("notes"), "", "sord", list);  // another form maps notes
    e.OnFieldBasicPropertiesChange(v.wider.GetField("item"), "", "sord", list);
    const std::string refused = e.OnFieldBasicPropertiesChange(v.numeric.GetField("item"), "", "sord", list);
    // dc2 becomes the notes DC, the lines move to dc3.
    e.IncomingStruct = &v.inserted;
    e.OnDeleteDC(v.old.frames[1].get(), "", "sorder", "sord", list);
    e.OnCreateDC(v.inserted.frames[1].get(), "", "sorder", "sord", list);
    e.OnCreateField(v.inserted.GetField("note"), "", "sord", list);
    e.OnCreateDC(v.inserted.frames[2].get(), "", "sorder", "sord", list);
    e.IncomingStruct = nullptr;
    e.OnCreateorDeleteAttachTable(false, "", "sord", list);
    e.OnSchemaNameChange(v.moved, v.inserted, list);
    return refused;
}

// Rows and a foreign form's mapping the changes meet.
inline void PrepareChanges(Schema& schema) {
    schema.Exec("insert into sorderline (sorderlineid, sorderid, item) values (1, 10, 'abc')");
    schema.Exec("insert into qopdc (tstruct, dname, tablename) values ('oth', 'dc1', 'sorder')");
    schema.Exec("insert into qopflds (tstruct, fname) values ('oth', 'notes')");
}

inline void ChangeEventsFollowTheDefinition(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string db = schema.db.name();
    const bool pg = kind == "postgre";
    testsupport::BaselineSchema target(s, kind, testsupport::BaselineTables::Only({"sequence"}), "qomv");
    OrderVersions::MoveTarget() = target.name();
    MakeOrderForms(c);
    PrepareChanges(schema);
    OrderVersions v(*c.provider);

    TImportStructDef e(c.provider.get(), true);
    e.CompareOnly = false;
    std::vector<std::string> log;
    e.WriteLog = [&](const std::string& line) { log.push_back(line); };
    platform::TStringList list;
    const std::string refused = RaiseChanges(e, v, &list);
    EXPECT_EQ(list.Count(), 0) << list.Text();
    EXPECT_EQ(log, std::vector<std::string>{});

    EXPECT_EQ(ColumnOf(c, db, "sorder", "remarks"), pg ? "character varying(30)" : "varchar(30)");
    EXPECT_EQ(ColumnOf(c, db, "sorder", "status"), "<none>");
    EXPECT_NE(ColumnOf(c, db, "sorder", "notes"), "<none>");
    EXPECT_EQ(ColumnOf(c, db, "sorderline", "item"), pg ? "character varying(40)" : "varchar(40)");
    EXPECT_EQ(refused,
              "Column[item] to be modified must be empty to change datatype or to decrease width or "
              "decimal.");
    EXPECT_EQ(c.One("select item from sorderline"), "abc");
    EXPECT_EQ(Columns(c, db, "sordnote"),
              (pg ? std::vector<std::string>{"note character varying(50)", "sorderid numeric(16,0)",
                                             "sordnoteid numeric(16,0)"}
                  : std::vector<std::string>{"note varchar(50)", "sorderid decimal(16,0)",
                                             "sordnoteid decimal(16,0)"}));
    EXPECT_EQ(c.Count("sorderline"), 1);  // the lines' table was not dropped
    EXPECT_FALSE(HasTable(c, db, "sordattach"));

    // The move: DC tables copied with their keys (the old ones stay), companion and image tables moved.
    const std::string to = target.name();
    for (const char* t : {"sorder", "sordnote", "sorderline"}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(HasTable(c, db, t));
        EXPECT_EQ(Columns(c, to, t), Columns(c, db, t));
        EXPECT_EQ(Constraints(c, to, t, "PRIMARY KEY").size(), 1u);
    }
    EXPECT_EQ(c.One("select item from " + to + ".sorderline"), "abc");
    for (const char* t : {"sordhistory", "sordphoto"}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(HasTable(c, to, t));
        EXPECT_FALSE(HasTable(c, db, t));
    }
    EXPECT_FALSE(HasTable(c, to, "sordattach"));
    EXPECT_EQ(
        c.Rows("select transid, tablename, schemaname from qoschema order by tablename"),
        (std::vector<std::string>{"sord|sorder|" + to, "sord|sorderline|" + to, "sord|sordnote|" + to}));
}

// The same changes listed into a difference record and replayed give the schema that running them gives.
inline void ListedChangesReplayAlike(const testsupport::ServerSettings& s, const std::string& kind) {
    std::vector<std::string> ran[2], listedLines;
    std::vector<std::string> replayLog;
    for (int listed = 0; listed < 2; ++listed) {
        Schema schema(s, kind, "<root><props/></root>");
        Conn c(schema, kind, s);
        testsupport::BaselineSchema target(s, kind, testsupport::BaselineTables::Only({"sequence"}), "qomv");
        OrderVersions::MoveTarget() = target.name();
        MakeOrderForms(c);
        PrepareChanges(schema);
        OrderVersions v(*c.provider);
        TImportStructDef e(c.provider.get(), true);
        e.CompareOnly = listed == 1;
        e.CreateLog = listed == 1;
        TImportDiff diff(c.provider.get(), true);
        diff.WriteLog = [&](const std::string& line) { replayLog.push_back(line); };
        auto record = std::make_unique<TStructDiff>();
        record->Transid = "sord";
        record->SType = "TStruct";
        RaiseChanges(e, v, &record->LogSQLScript);
        if (listed) listedLines = record->LogSQLScript.ToVector();
        diff.StructDiffList.push_back(std::move(record));
        diff.RunLogSQLScript("SORD", "TStruct");
        ran[listed] = Describe(c, schema.db.name());
        for (const std::string& line : Describe(c, target.name())) ran[listed].push_back("moved:" + line);
        for (const std::string& row : c.Rows("select transid, tablename from qoschema order by tablename"))
            ran[listed].push_back("qoschema:" + row);
    }
    EXPECT_FALSE(listedLines.empty());
    EXPECT_EQ(ran[1], ran[0]);
    // The listed drop of the attachment table runs before the move would copy it: those two lines fail,
    // each with its own log line, and the replay goes on.
    EXPECT_EQ(replayLog.size(), 2u) << (replayLog.empty() ? "" : replayLog.front());
}

// A failing line is logged and the next one runs; other definitions and kinds are left alone.
inline void ReplayGoesOnAfterAFailingLine(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string db = schema.db.name();
    TImportDiff diff(c.provider.get(), true);
    std::vector<std::string> log;
    diff.WriteLog = [&](const std::string& line) { log.push_back(line); };
    auto add = [&](const char* transid, const char* stype, std::vector<std::string> lines) {
        auto r = std::make_unique<TStructDiff>();
        r->Transid = transid;
        r->SType = stype;
        r->LogSQLScript.AddStrings(lines);
        diff.StructDiffList.push_back(std::move(r));
    };
    add("Ord", "TStruct",
        {"DropTable=nosuchtable", "CreateTable=rp1<<<>>>a numeric(3), b varchar(5)",
         "createfield=rp1<<<>>>c<<<>>>c<<<>>>5<<<>>>0", "CreateField=rp1<<<>>>c<<<>>>c<<<>>>7<<<>>>0",
         "Query=insert into rp1 (a, b) values (1, 'x=y')", "Query=update rp1 set a=2 where b = 'x=y'"});
    add("ord", "tstruct", {"CreateTable=rp2<<<>>>a numeric(3)"});
    add("other", "TStruct", {"CreateTable=rp3<<<>>>a numeric(3)"});
    add("ORD", "TStruct", {"CreateField=rp1<<<>>>d<<<>>>n<<<>>>x<<<>>>0", "DeleteFields=rp1<<<>>>b"});
    diff.RunLogSQLScript("ord", "TStruct");
    EXPECT_EQ(log.size(), 2u);  // the drop and the width that is no number
    EXPECT_EQ(Columns(c, db, "rp1"),
              kind == "postgre" ? (std::vector<std::string>{"a numeric(3,0)", "c character varying(7)"})
                                : (std::vector<std::string>{"a decimal(3,0)", "c varchar(7)"}));
    EXPECT_EQ(c.One("select a from rp1"), "2");
    EXPECT_FALSE(HasTable(c, db, "rp2"));
    EXPECT_FALSE(HasTable(c, db, "rp3"));
    // Replaying again applies every line again; now all of them fail (the table and columns are there,
    // column b is gone), each with its line.
    log.clear();
    diff.RunLogSQLScript("ord", "TStruct");
    EXPECT_EQ(log.size(), 7u);
    EXPECT_EQ(c.Count("rp1"), 1);
}

}  // namespace setest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SCHEMA_EXEC_SERVER_CASES(Suite, server, kind)                                                \
    QO_SERVER_CASES(Suite, server, kind, setest, NewFormGetsItsTables, ChangeEventsFollowTheDefinition, \
                    ListedChangesReplayAlike, ReplayGoesOnAfterAFailingLine)
