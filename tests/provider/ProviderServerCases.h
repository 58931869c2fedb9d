/*
 * Runs one provider, TQoProvider, against a real database and checks what it answers, what it
 * leaves in the tables and files, and what it traces. The cases are inline functions taking the
 * server settings and a kind such as "postgre" or "mariadb"; a case opens its own TestDb, then one
 * or two Prov sessions on it. Two routes lead to the same database: Exec goes through the admin
 * connection behind the provider's back, while calls on the provider go through its session, and
 * several cases depend on that difference. Steps within a case build on the rows, settings and
 * trace left by earlier ones, so their order matters. Expectations branch on the kind where
 * servers differ in type names, letter case or catalog contents.
 */
#pragma once
// Cases of the provider that run alike on every real server; the per-server test files call them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace provtest {

using namespace dbmtest;

// A connected session with a provider, a working folder and a trace.
struct Prov {
    // Only the session is set up in the initialiser list. The provider is made last, in the body,
    // because it takes the session's dbm pointer and should start with the paths and names already
    // filled in.
    Prov(TestDb& db, const std::string& kind, const testsupport::ServerSettings& s)
        : session(db, kind, s.password) {
        TGeneralFunctions& gf = *session.dbm->gf;
        // Definition files are written below StartPath, so pointing it into the temporary folder
        // keeps the cases' files apart from real ones.
        gf.StartPath = work / "app";
        gf.AppName = "app1";
        gf.username = "admin";
        gf.connectionname = "app1";
        // The handler captures this, so a Prov has to stay at its address for as long as its
        // session can trace.
        gf.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            // Setting QO_PROVIDER_TRACE in the environment also echoes the trace to stderr, which
            // helps when a case fails on one server only.
            if (std::getenv("QO_PROVIDER_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    TGeneralFunctions& gf() { return *session.dbm->gf; }
    // Counts the trace lines that begin with the prefix: rfind from position 0 can match only at
    // the start. Cases clear the trace first when they want the lines of a single call.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& t : trace)
            if (t.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::string One(const std::string& sql) {
        platform::TXMLDocument d = provider->ExecSQL(sql, "", "", true);
        platform::TXMLNode data = d.DocumentElement().FindNode("data");
        if (!data || data.ChildCount() == 0) return "<none>";
        return data.Child(0).Child(0).InnerText();
    }
    // Members are destroyed in reverse order: the provider goes before the session whose dbm it
    // points to, and the trace outlives the session whose handler appends to it.
    TempFolder work;
    std::vector<std::string> trace;
    Session session;
    std::unique_ptr<TQoProvider> provider;
};

// Runs a statement on the admin connection. The provider neither sees nor traces it, so anything
// the provider keeps in memory is not refreshed by it.
inline void Exec(TestDb& db, const std::string& sql) {
    db.admin().ExecuteDirect(sql);
}

// Covers the answer's shape for queries, statements, failures and single records. The third row
// has no name and the second no date, so that nulls are met both in a filter and in a result.
inline void ExecSQLAnswersSchemaAndRows(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Exec(db, "create table stock (id integer, name varchar(20), amount numeric(10,2), d date)");
    Exec(db, "insert into stock values (1, 'bolt', 2.50, '2024-03-05')");
    Exec(db, "insert into stock values (2, 'nut', 3.00, null)");
    Exec(db, "insert into stock values (3, null, 1.25, '2024-03-07')");
    Prov p(db, kind, s);
    // The values are one comma-separated string and the types one letter per value: "1,zz" with
    // "nc" binds :a as the number 1 and :b as the text zz.
    platform::TXMLDocument d = p.provider->ExecSQL(
        "SELECT id,name,amount,d from stock where id >= :a and name <> :b order by id", "1,zz", "nc", true);
    platform::TXMLNode root = d.DocumentElement();
    // The root holds the schema first and the data second; the checks below address both by
    // position.
    ASSERT_EQ(root.ChildCount(), 2);
    platform::TXMLNode schema = root.Child(0);
    EXPECT_EQ(schema.NodeName(), "schema");
    ASSERT_EQ(schema.ChildCount(), 4);
    EXPECT_EQ(schema.Child(0).NodeName(), "id");
    EXPECT_EQ(schema.Child(0).Attribute("type"), "n");
    EXPECT_EQ(schema.Child(1).Attribute("type"), "c");
    EXPECT_EQ(schema.Child(3).Attribute("type"), "d");
    platform::TXMLNode data = root.Child(1);
    ASSERT_EQ(data.ChildCount(), 2);  // the null name fails "<>"
    EXPECT_EQ(data.Child(0).Child(1).InnerText(), "bolt");
    EXPECT_EQ(data.Child(1).Child(0).InnerText(), "2");
    EXPECT_EQ(data.Child(1).Child(3).InnerText(), "");  // null date

    // Binding stops at the first empty value: only :a is bound, the statement has one parameter.
    d = p.provider->ExecSQL("select id from stock where id > :a order by id", "2,,x", "nn", false);
    // With the last argument false the answer holds the schema alone, without a data element.
    EXPECT_EQ(d.Xml().find("<data"), std::string::npos);
    EXPECT_EQ(d.DocumentElement().ChildCount(), 1);

    // No rows: an empty data element after the schema.
    d = p.provider->ExecSQL("select id from stock where id > 99", "", "", true);
    ASSERT_EQ(d.DocumentElement().ChildCount(), 2);
    EXPECT_EQ(d.DocumentElement().Child(1).ChildCount(), 0);

    // Not a query: executed, the answer is the empty root.
    d = p.provider->ExecSQL("update stock set name = :a where id = :b", "x,3", "cn", true);
    EXPECT_EQ(d.DocumentElement().ChildCount(), 0);
    EXPECT_EQ(p.One("select name from stock where id = 3"), "x");
    // One leading blank is enough for the text not to count as a query: rows are asked for, yet
    // the answer is the empty root.
    d = p.provider->ExecSQL(" select id from stock", "", "", true);
    EXPECT_EQ(d.DocumentElement().ChildCount(), 0);

    // A failure is traced once and raised with the database's message.
    p.trace.clear();
    EXPECT_THROW(p.provider->ExecSQL("select nothere from stock", "", "", true), platform::Exception);
    EXPECT_EQ(p.Count("SQL Error - "), 1);

    // One record document: rows directly under the root.
    d = p.provider->GetOneRecord("select id, name from stock where id = :a", "1", "n", "");
    ASSERT_EQ(d.DocumentElement().ChildCount(), 1);
    EXPECT_EQ(d.DocumentElement().Child(0).NodeName(), "row");
    EXPECT_EQ(d.DocumentElement().Child(0).FindNode("name").InnerText(), "bolt");
}

// The probes answer false for whatever can't be found, including a field of a missing table,
// instead of raising.
inline void ProbesAnswerTrueAndFalse(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Exec(db, "create table items (id integer, qty integer)");
    Prov p(db, kind, s);
    EXPECT_TRUE(p.provider->TableFound("items"));
    // The table was created as items, so this shows that the probe does not depend on letter case.
    EXPECT_TRUE(p.provider->TableFound("Items"));
    EXPECT_FALSE(p.provider->TableFound("nosuch"));
    // Text that is not a plain table name is answered with false and is not executed; the probe
    // for items further down shows the table is still there.
    EXPECT_FALSE(p.provider->TableFound("items; drop table items"));
    EXPECT_TRUE(p.provider->FieldFound("qty", "items"));
    EXPECT_FALSE(p.provider->FieldFound("price", "items"));
    EXPECT_FALSE(p.provider->FieldFound("qty", "nosuch"));
    EXPECT_TRUE(p.provider->TableFound("items"));
    p.provider->ExecuteSQL("insert into items values (1, 2)");
    p.provider->ExecuteSQL("insert into nosuch values (1)");  // logged and swallowed
    p.provider->ExecuteSQL("");
    // The good insert took effect although a failing and an empty statement followed it.
    EXPECT_EQ(p.One("select qty from items"), "2");
}

// Column facts from the server's catalog: type name, nullable, default.
struct ColumnInfo {
    bool present = false;
    std::string type, nullable, deflt, precision, scale, length;
};

// Reads one column's facts through the provider itself. Table and column are compared in lower
// case on the catalog side only, so callers must pass them in lower case; the schema must match
// exactly.
inline ColumnInfo Column(Prov& p, const std::string& schema, const std::string& table,
                         const std::string& column) {
    ColumnInfo info;
    // The three names travel as one comma-separated value list, so none may contain a comma or be
    // empty, as binding stops at the first empty value.
    platform::TXMLDocument d = p.provider->ExecSQL(
        "select data_type, is_nullable, column_default, numeric_precision, numeric_scale, "
        "character_maximum_length "
        "from information_schema.columns where table_schema = :a and lower(table_name) = :b and "
        "lower(column_name) = :c",
        schema + "," + table + "," + column, "ccc", true);
    platform::TXMLNode data = d.DocumentElement().FindNode("data");
    if (!data || data.ChildCount() == 0) return info;
    // The child positions below follow the order of the select list; a change to one needs the
    // same change to the other.
    platform::TXMLNode row = data.Child(0);
    info.present = true;
    info.type = platform::LowerCase(row.Child(0).InnerText());
    info.nullable = row.Child(1).InnerText();
    info.deflt = row.Child(2).InnerText();
    info.precision = row.Child(3).InnerText();
    info.scale = row.Child(4).InnerText();
    info.length = row.Child(5).InnerText();
    return info;
}

// The columns of a definition table kept while a TKeepTableColumns is held stay kept through schema
// changes of other tables and are read again after a change of that table, or of no table named.
inline void KeptColumnsGoWithTheirTablesChange(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    TestDb db(s, kind);
    Exec(db, "create table items (itemsid numeric(16))");
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    // The columns stay kept for as long as this object lives, here to the end of the function.
    const TQoProvider::TKeepTableColumns keep(&q);
    const auto has = [&](const char* column) {
        return q.DefinitionTableColumns("qoprops").count(column) == 1;
    };
    // This first question also reads the columns of qoprops and keeps them; without it the next
    // change would be seen at once.
    EXPECT_FALSE(has("extra"));
    Exec(db, "alter table qoprops add extra varchar(5)");  // past the provider: not seen while kept
    // Four changes that name only items, by method and by plain SQL, must leave the kept columns
    // of qoprops alone, so extra stays unseen.
    q.CreateField("items", "qty", "n", 12, 2);
    q.ExecSQL("alter table items add note varchar(5)", "", "", false);
    q.ExecSQL("create index items_qty on items (qty)", "", "", false);
    q.DropTable("items");
    EXPECT_FALSE(has("extra"));
    // This change names qoprops and goes through the provider, so the next question reads again
    // and finds both more and the extra added earlier behind its back.
    q.ExecSQL("alter table qoprops add more varchar(5)", "", "", false);
    EXPECT_TRUE(has("extra"));
    EXPECT_TRUE(has("more"));
    Exec(db, "alter table qoprops add later varchar(5)");
    EXPECT_FALSE(has("later"));
    // The statement names no table, so the provider can't tell what it touches and forgets what it
    // kept; later becomes visible.
    q.ExecSQL("create view kept_v as select 1 as x", "", "", false);
    EXPECT_TRUE(has("later"));
}

// Each change is checked in information_schema and not by the provider's own word. The table grows
// step by step, so later checks need the columns made before.
inline void SchemaChangesReachTheCatalog(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    const std::string schema = db.name();
    // A new table starts with a key column named after it: Items gets itemsid.
    q.CreateTable("Items", "");
    ColumnInfo id = Column(p, schema, "items", "itemsid");
    ASSERT_TRUE(id.present);
    // A MariaDB session works in the MySQL forms (its connection reports the kind "mysql").
    EXPECT_EQ(id.type, kind == "postgre" ? "numeric" : "decimal");
    if (kind == "postgre") {
        EXPECT_EQ(id.precision, "16");
    }

    q.CreateField("items", "qty", "n", 12, 2);
    // CreateField reports a refusal through ErrorStr and does not raise, so the text must be
    // looked at after a call.
    EXPECT_EQ(q.ErrorStr, "");
    ColumnInfo qty = Column(p, schema, "items", "qty");
    EXPECT_EQ(qty.type, kind == "postgre" ? "numeric" : "decimal");
    EXPECT_EQ(qty.precision, "12");
    EXPECT_EQ(qty.scale, "2");
    q.CreateField("items", "name", "C", 20, 0);
    EXPECT_EQ(Column(p, schema, "items", "name").length, "20");
    q.CreateField("items", "d", "D", 0, 0);
    EXPECT_EQ(Column(p, schema, "items", "d").type, kind == "postgre" ? "date" : "datetime");
    q.CreateField("items", "memo", "t", 0, 0);
    EXPECT_EQ(Column(p, schema, "items", "memo").type, "text");
    q.CreateField("items", "pic", "I", 0, 0);
    EXPECT_EQ(Column(p, schema, "items", "pic").type, kind == "postgre" ? "bytea" : "blob");
    // The word schema is a keyword on this server, so the column can be created only if its name
    // is quoted.
    if (kind == "mariadb") {
        q.CreateField("items", "schema", "c", 5, 0);
        EXPECT_EQ(q.ErrorStr, "");
        EXPECT_TRUE(Column(p, schema, "items", "schema").present);
    }
    q.CreateField("items", "bad", "z", 5, 0);  // no type: refused by the server
    EXPECT_NE(q.ErrorStr, "");
    // A name that is not a plain identifier is refused as well, again through ErrorStr.
    q.CreateField("items", "x;drop", "c", 5, 0);
    EXPECT_NE(q.ErrorStr, "");

    EXPECT_EQ(q.EditField("items", "name", "c", 40, 0), "");
    EXPECT_EQ(Column(p, schema, "items", "name").length, "40");
    // From 12,2 to 14,3 both sides grow: 10 to 11 digits before the point and 2 to 3 after it, so
    // nothing stored could be cut.
    EXPECT_EQ(q.EditField("items", "qty", "n", 14, 3), "");
    EXPECT_EQ(Column(p, schema, "items", "qty").scale, "3");
    // Outside a caller's transaction a change must not leave one open behind it.
    EXPECT_FALSE(p.session.dbm->InTransaction());
    // The name has exactly 16 characters, which sets the boundary for the narrowing checks below.
    // It is inserted before the transaction starts, so the rollback does not take it away.
    p.provider->ExecSQL("insert into items (itemsid, name) values (1, 'abcdefghijklmnop')", "", "", false);
    // A caller's transaction stays open and untouched by a failed change.
    p.session.dbm->StartTransaction("app1");
    EXPECT_EQ(
        q.EditField("items", "name", "n", 3, 0),
        "Column[name] to be modified must be empty to change datatype or to decrease width or decimal.");
    EXPECT_NE(q.ErrorStr, "");
    // The refusal must neither commit nor roll back what the caller began; closing it stays the
    // caller's task.
    EXPECT_TRUE(p.session.dbm->InTransaction());
    p.session.dbm->RollBack("app1");
    // Narrowing below the longest value is refused on every kind and changes nothing; down to it is fine.
    EXPECT_EQ(
        q.EditField("items", "name", "c", 15, 0),
        "Column[name] to be modified must be empty to change datatype or to decrease width or decimal.");
    // The returned text is the general refusal, while ErrorStr gives the reason with a count: one
    // value of 16 characters does not fit into 15.
    EXPECT_EQ(q.ErrorStr, "Column name of items holds 1 values longer than 15 characters");
    EXPECT_EQ(Column(p, schema, "items", "name").length, "40");
    EXPECT_EQ(p.One("select name as n from items"), "abcdefghijklmnop");
    EXPECT_EQ(q.EditField("items", "name", "c", 16, 0), "");
    EXPECT_EQ(Column(p, schema, "items", "name").length, "16");
    // The row has no qty, and a server won't set a column to not null while it holds a null.
    p.provider->ExecSQL("delete from items", "", "", false);

    // With the last argument false the column becomes not null; with true, as in the next call, it
    // accepts nulls again.
    q.AlterNOTNULLConstraint("items", "qty", "n", 14, 3, kind == "postgre", false);
    EXPECT_EQ(Column(p, schema, "items", "qty").nullable, "NO");
    q.AlterNOTNULLConstraint("items", "qty", "n", 14, 3, kind == "postgre", true);
    EXPECT_EQ(Column(p, schema, "items", "qty").nullable, "YES");
    q.AlterDEFAULTConstraint("items", "qty", "n", 14, 3, false, true, "7");
    // Servers may write a default with a cast or other decoration, so only the digit is looked
    // for.
    EXPECT_NE(Column(p, schema, "items", "qty").deflt.find('7'), std::string::npos);
    q.AlterDEFAULTConstraint("items", "qty", "n", 14, 3, false, true, "");
    const std::string after = Column(p, schema, "items", "qty").deflt;
    // An empty value removes the default. Depending on the server the catalog then shows a real
    // null, read as empty, or the word NULL.
    EXPECT_TRUE(after.empty() || after == "NULL") << after;

    // The text holds the constraint's name followed by its definition.
    q.AddConstraint("items", "uq_items unique (itemsid)");
    // Asks the catalog afresh at each call, so the same lambda serves before and after the drop.
    auto constraintCount = [&] {
        return p.One("select count(*) as n from information_schema.table_constraints where table_schema = '" +
                     schema + "' and lower(table_name) = 'items' and lower(constraint_name) = 'uq_items'");
    };
    EXPECT_EQ(constraintCount(), "1");
    if (kind == "postgre") {
        q.DropConstraint("items", "uq_items");
        EXPECT_EQ(constraintCount(), "0");
    }
    q.DropConstraint("items", "nosuch");  // swallowed
    EXPECT_EQ(q.GetConstraintName("items"), "");

    q.Deletefields("items", "memo");
    EXPECT_FALSE(Column(p, schema, "items", "memo").present);
    // Removing a column that does not exist must not raise.
    q.Deletefields("items", "nosuch");
    // The count at the end covers both drops: the first succeeds without this message and the
    // second, on the missing table, writes it once.
    p.trace.clear();
    q.DropTable("items");
    EXPECT_FALSE(q.TableFound("items"));
    q.DropTable("items");
    EXPECT_EQ(p.Count("Cannot Drop Table  ~ items  "), 1);
}

// Builds a definition a little larger than the size asked for: the size is tested before a row is
// added, and the closing tags come on top. Letters of two and three bytes and an entity fall at
// varying offsets, so a careless cut between pieces would damage the text.
inline std::string LargeXml(size_t bytes) {
    std::string s = "<root name=\"big\"><rows>";
    int i = 0;
    while (s.size() < bytes) s += "<r n=\"" + std::to_string(i++) + "\">Grüße ünd € &amp; text</r>";
    return s + "</rows></root>";
}

// Counts the stored rows of one definition, which is its number of pieces. The name is compared as
// stored, and both arguments go into the SQL as they are, so pass plain names.
inline int Rows(Prov& p, const std::string& table, const std::string& name) {
    return std::stoi(p.One("select count(*) as n from " + table + " where name = '" + name + "'"));
}

// Follows definitions through writing, reading, replacing, listing and deleting, in the tables and
// in the folder. The iviews row named Sales is carried through most of it, so a step inserted in
// between can change later counts.
inline void DefinitionsRoundTrip(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    for (const std::string table : {"tstructs", "iviews", "tmp_tstructs"}) {
        SCOPED_TRACE(table);
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(LargeXml(100000));
        q.SetStructure(table, "Sales", "Sales entry", doc, false);
        // SetStructure stamps the caller's document itself, which is why the text read back can be
        // compared with doc below.
        EXPECT_EQ(doc.DocumentElement().Attribute("createdby"), "admin");
        EXPECT_EQ(doc.DocumentElement().Attribute("importedon"), "");
        EXPECT_GT(Rows(p, table, "Sales"), 0);
        // Four pieces mean the cut goes by bytes: the text has just over 100000 bytes but only
        // about 88000 characters, which would fit into three. For tstructs only the presence of
        // rows is checked.
        if (table != "tstructs") {
            EXPECT_EQ(Rows(p, table, "Sales"), 4);  // 100 kB in pieces of 30000
        }
        // The name is found without regard to case, and the pieces must join to exactly the text
        // that was written.
        platform::TXMLDocument back = q.GetStructure(table, "SALES", "", "");
        EXPECT_EQ(back.Xml(), doc.Xml());
        EXPECT_FALSE(p.session.dbm->InTransaction());
    }
    // A write also leaves a file under the application's name, called after the definition with
    // the table as its extension.
    const std::string folder = p.gf().StartPath + "/Structures/app1/";
    EXPECT_TRUE(platform::FileExists(folder + "Sales.tstructs"));
    EXPECT_FALSE(platform::FileExists(folder + "Sales.xml"));
    EXPECT_TRUE(platform::FileExists(folder + "Sales.iviews"));

    // A replacement keeps the creation stamp and takes the import stamp.
    Exec(db, "update iviews set createdon = '01/01/2020', createdby = 'first' where name = 'Sales'");
    platform::TXMLDocument again = platform::TXMLDocument::FromXML("<root updatedby=\"src\"><x>1</x></root>");
    q.SetStructure("iviews", "Sales", "Sales entry", again, true);
    // The short text needs one row; a count above 1 would mean pieces of the old definition were
    // left behind.
    EXPECT_EQ(Rows(p, "iviews", "Sales"), 1);
    EXPECT_EQ(again.DocumentElement().Attribute("createdby"), "first");
    EXPECT_EQ(p.One("select createdby from iviews where name = 'Sales'"), "first");
    EXPECT_EQ(p.One("select importedby from iviews where name = 'Sales'"), "admin");
    // An import keeps the updatedby it brings instead of the current user. The check constraint
    // added further down relies on this value.
    EXPECT_EQ(p.One("select updatedby from iviews where name = 'Sales'"), "src");
    EXPECT_EQ(q.GetStructure("iviews", "sales", "", "").Xml(), again.Xml());
    // By caption the match is exact.
    EXPECT_EQ(q.GetStructure("iviews", "", "Sales entry", "").DocumentElement().FindNode("x").InnerText(),
              "1");
    if (kind == "postgre") {  // MariaDB's default collation compares without case
        EXPECT_EQ(q.GetStructure("iviews", "", "sales entry", "").Xml(), "<root/>");
    }
    // Name defaulting: the first 15 characters of the caption.
    platform::TXMLDocument byCaption = platform::TXMLDocument::FromXML("<root/>");
    // "Monthly summary" is 7 + 1 + 7 = 15 characters, so the cut falls exactly before the next
    // blank.
    q.SetStructure("iviews", "", "Monthly summary report", byCaption, false);
    EXPECT_EQ(Rows(p, "iviews", "Monthly summary"), 1);
    q.DeleteStructure("iviews", "Monthly summary");
    EXPECT_EQ(Rows(p, "iviews", "Monthly summary"), 0);
    // A reserved name is refused.
    platform::TXMLDocument res = platform::TXMLDocument::FromXML("<root/>");
    // The refusal is silent: no exception, only no row.
    q.SetStructure("iviews", "Resource", "r", res, false);
    EXPECT_EQ(Rows(p, "iviews", "Resource"), 0);

    // A failed write that owns its transaction is a failure for the caller and leaves the old rows.
    Exec(db, "alter table iviews add constraint ck_upd check (updatedby <> 'admin' or name <> 'Sales')");
    platform::TXMLDocument failing = platform::TXMLDocument::FromXML("<root><y/></root>");
    EXPECT_THROW(q.SetStructure("iviews", "Sales", "Sales entry", failing, false), platform::Exception);
    EXPECT_FALSE(p.session.dbm->InTransaction());
    // The value 1 is still there, so the removal of the old row was rolled back together with the
    // failed write.
    EXPECT_EQ(q.GetStructure("iviews", "Sales", "", "").DocumentElement().FindNode("x").InnerText(), "1");

    // Lists by kind under the role filter.
    Exec(db, "insert into iviews (name, caption, blobno) values ('Other', 'Other', 1)");
    Exec(db, "insert into qouseraccess (rname, sname, stype) values ('sales', 'Sales', 'i')");
    // The role contains both "default" and "sales" but is neither; roles must be compared as whole
    // names, so nothing is listed.
    p.gf().userroles = "defaultsales";
    p.gf().inuserroles = "'defaultsales'";
    EXPECT_EQ(q.GetAllStructures("iviews").DocumentElement().ChildCount(), 0);
    p.gf().userroles = "sales";
    p.gf().inuserroles = "'sales'";
    platform::TXMLDocument list = q.GetAllStructures("iviews");
    // Other has no access row, so only Sales is listed, as an element named after the definition
    // with its caption as text.
    ASSERT_EQ(list.DocumentElement().ChildCount(), 1);
    EXPECT_EQ(list.DocumentElement().Child(0).NodeName(), "Sales");
    EXPECT_EQ(list.DocumentElement().Child(0).InnerText(), "Sales entry");
    // Default is recognised in a list, after a blank and in any case, and lifts the filter. Sales
    // and Other are the two left: the summary was deleted and Resource was refused.
    p.gf().userroles = "x, Default";
    EXPECT_EQ(q.GetAllStructures("iviews").DocumentElement().ChildCount(), 2);

    // Per-user rows with the fallback to "all".
    platform::TXMLDocument lv = platform::TXMLDocument::FromXML("<root><cols>a,b</cols></root>");
    // The row for every user carries an empty transid: the fallback binds it so.
    q.SetStructure("lviews", "Sales", "", "all", "", lv, false);
    Exec(db, "update lviews set transid = '' where name = 'Sales'");  // an empty value is written as null
    // There is no row for bob and tr1, so the one stored for all is returned.
    platform::TXMLDocument mine = q.GetStructure("lviews", "sales", "", "", "bob", "tr1");
    EXPECT_EQ(mine.DocumentElement().FindNode("cols").InnerText(), "a,b");
    // These two hold the name and caption as stored, not as asked for: the request said sales.
    EXPECT_EQ(q.GetStructName, "Sales");
    EXPECT_EQ(q.GetStructCaption, "Sales");  // an empty caption takes the name on writing
    EXPECT_EQ(q.GetStructure("lviews", "nosuch", "", "", "bob", "tr1").DocumentElement().ChildCount(), 0);
    // A search that finds nothing leaves the name of the last definition found.
    EXPECT_EQ(q.GetStructName, "Sales");
    q.DeleteStructure("lviews", "Sales", "");
    EXPECT_EQ(Rows(p, "lviews", "Sales"), 0);

    // Derived files of a form go with every write; a folder-only session stores nothing.
    WriteBytes(folder + "Sales.res", "x");
    WriteBytes(folder + "Sales_1.cds", "x");
    platform::TXMLDocument form = platform::TXMLDocument::FromXML("<root wflow=\"w1\"/>");
    q.SetStructure("tstructs", "Sales", "Sales entry", form, false);
    EXPECT_FALSE(platform::FileExists(folder + "Sales.res"));
    EXPECT_FALSE(platform::FileExists(folder + "Sales_1.cds"));
    // The wflow attribute of the root is also written to a column of its own.
    EXPECT_EQ(p.One("select workflow from tstructs where name = 'Sales'"), "w1");
    p.gf().structSetTo = "folder";
    platform::TXMLDocument onlyFile = platform::TXMLDocument::FromXML("<root/>");
    q.SetStructure("iviews", "FileOnly", "", onlyFile, false);
    EXPECT_EQ(Rows(p, "iviews", "FileOnly"), 0);
    EXPECT_TRUE(platform::FileExists(folder + "FileOnly.iviews"));
    // Reset before the deletion below, which must reach the rows in the table.
    p.gf().structSetTo = "";

    q.DeleteStructure("iviews", "Sales");
    EXPECT_EQ(Rows(p, "iviews", "Sales"), 0);
    // A missing definition is answered with an empty root, not with an exception.
    EXPECT_EQ(q.GetStructure("iviews", "Sales", "", "").DocumentElement().ChildCount(), 0);
}

// Under TKeepStructures a definition read again is the first read's, as a document of its own; a write or
// deletion through the provider forgets what was kept, and outside the scope every read asks the server.
inline void KeptDefinitionsReadOnce(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    const auto set = [&q](const std::string& x) {
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<root><x>" + x + "</x></root>");
        q.SetStructure("tstructs", "Sales", "Sales entry", doc, false);
    };
    // The text of x in the stored definition, "<none>" for none; `asked` counts the reads sent to the server.
    int asked = 0;
    // The trace is counted before and after the one read, so only reads made through this lambda
    // add to asked; direct GetStructure calls do not.
    const auto x = [&](const std::string& name) {
        const int before = p.Count("select props from tstructs");
        const platform::TXMLNode n = q.GetStructure("tstructs", name, "", "").DocumentElement().FindNode("x");
        asked += p.Count("select props from tstructs") - before;
        return n ? n.InnerText() : std::string("<none>");
    };
    set("1");
    {
        TQoProvider::TKeepStructures keep(&q);
        // This is the read whose result is kept, under a name that later matches sales despite the
        // case.
        platform::TXMLDocument a = q.GetStructure("tstructs", "SALES", "", "");
        // Changes this caller's document only; if documents were shared, the next read would
        // return this text.
        a.DocumentElement().FindNode("x").SetText("changed in the first copy");
        // The row is gone from the table, so a 1 from the next read can come only from what was
        // kept.
        Exec(db, "delete from tstructs where name = 'Sales'");
        EXPECT_EQ(x("sales"), "1");  // the first read's bytes, parsed afresh
        EXPECT_EQ(asked, 0);
        set("2");
        EXPECT_EQ(x("sales"), "2");
        q.DeleteStructure("tstructs", "Sales");
        EXPECT_EQ(x("sales"), "<none>");
        EXPECT_EQ(x("sales"), "<none>");  // a definition found missing is kept as missing
        EXPECT_EQ(q.GetStructure("tstructs", "sales", "", "").DocumentElement().NodeName(), "root");
        // The two reads are the one after the second write and the one after the deletion; the
        // repeated questions for the missing definition cost none.
        EXPECT_EQ(asked, 2);
    }
    set("3");
    EXPECT_EQ(x("sales"), "3");
    Exec(db, "delete from tstructs where name = 'Sales'");
    EXPECT_EQ(x("sales"), "<none>");
    // Outside the scope both reads reach the server, 2 + 2 = 4, and the second notices the row
    // deleted directly.
    EXPECT_EQ(asked, 4);
}

inline void PagesAndMenus(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    // The tree is Head1 with Page1 and Head2, Head2 with Page2, and Head12 with the hidden Page3
    // and Page4. Head12 begins with Head1's name, so matching by prefix would mix the two
    // branches.
    const char* rows[] = {"('Head1','Sales','h','T','',null,1,0,'')",
                          "('Page1','Orders','p','T','','Head1',2,1,'tord')",
                          "('Head2','Sub','h','T','','Head1',3,1,'')",
                          "('Page2','Invoices','p','T','','Head2',4,2,'iinv')",
                          "('Head12','Stock','h','T','',null,5,0,'')",
                          "('Page3','Items','p','F','','Head12',6,1,'titm')",
                          "('Page4','Moves','p','T','','Head12',7,1,'imov')"};
    // The blobno is put in before the closing bracket of a row: (...,'tord') becomes
    // (...,'tord',1).
    for (const char* r : rows)
        Exec(db,
             std::string(
                 "insert into qopages (name,caption,type,visible,img,parent,ordno,levelno,pagetype,blobno) "
                 "values ") +
                 std::string(r).insert(std::string(r).size() - 1, ",1"));
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().userroles = "default";
    platform::TXMLDocument order = q.GetPageOrderXML();
    // All seven are listed, the hidden Page3 included; the menu further down leaves it out.
    ASSERT_EQ(order.DocumentElement().ChildCount(), 7);
    EXPECT_EQ(order.DocumentElement().Child(0).NodeName(), "Head1");
    EXPECT_EQ(order.DocumentElement().Child(1).NodeName(), "Head12");  // depth first, then position
    EXPECT_EQ(order.DocumentElement().Child(0).Attribute("group"), "true");
    EXPECT_EQ(order.DocumentElement().Child(2).Attribute("parent"), "Head1");
    EXPECT_EQ(q.GetAllStructures("qopages").Xml(), order.Xml());

    // A granted page at depth 2 brings its parent, not its grandparent.
    Exec(db, "insert into qouseraccess (rname, sname, stype) values ('clerk', 'Page2', 'p')");
    p.gf().userroles = "clerk";
    p.gf().inuserroles = "'clerk'";
    platform::TXMLDocument granted = q.GetPageOrderXML();
    // Page2 is granted, Head2 is added as its parent, and Head1 above them stays out.
    ASSERT_EQ(granted.DocumentElement().ChildCount(), 2);
    EXPECT_EQ(granted.DocumentElement().Child(0).NodeName(), "Head2");
    EXPECT_EQ(granted.DocumentElement().Child(1).NodeName(), "Page2");
    p.gf().userroles = "nobody";
    p.gf().inuserroles = "'nobody'";
    // Caught by hand because the message is checked too; ADD_FAILURE covers the case where nothing
    // is raised.
    try {
        q.GetPageOrderXML();
        ADD_FAILURE() << "no raise";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "User Roles not defined for this user");
    }

    p.gf().userroles = "default";
    // The second argument is a caption: Sales is that of Head1. The third comes back as the call
    // attribute and selects the part added, tlevel for 3 and slevel for 2.
    platform::TXMLDocument heads = q.MenuHeadInfo("app1", "Sales", "3");
    platform::TXMLNode root = heads.DocumentElement();
    EXPECT_EQ(root.FindNode("Head1").Attribute("call"), "3");
    platform::TXMLNode t = root.FindNode("tlevel");
    ASSERT_TRUE(t);
    ASSERT_EQ(t.ChildCount(), 2);  // direct children of Head1 only
    EXPECT_EQ(t.Child(0).NodeName(), "Page1");
    EXPECT_EQ(t.Child(1).NodeName(), "Head2");
    platform::TXMLNode sl = q.MenuHeadInfo("app1", "Sales", "2").DocumentElement().FindNode("slevel");
    ASSERT_TRUE(sl);
    // The four are Head1, Page1, Head2 and Page2.
    EXPECT_EQ(sl.ChildCount(), 4);  // Head1 with its subtree, nothing of Head12

    // The home page is the program folder's, whatever folder the process runs in.
    TempFolder program;
    p.gf().exepath = program.path().string();
    const auto home = [&q] {
        return q.MenuHeadInfo("app1", "", "").DocumentElement().FindNode("Head1").Attribute("wname");
    };
    // Without the file wname is empty; once it exists the same call finds it, so the folder is
    // looked at each time.
    EXPECT_EQ(home(), "");
    platform::ForceDirectories(program / "Zantro/app1");
    platform::WriteFileBytes(program / "Zantro/app1/home.html", "<html/>");
    EXPECT_EQ(home(), "home.html");

    // An empty parent gives the top level, Head1 and Head12.
    platform::TXMLDocument menu = q.GetMultiLevelMenuInfo("", "");
    EXPECT_EQ(menu.DocumentElement().ChildCount(), 2);
    EXPECT_EQ(menu.DocumentElement().Attribute("max"), "0");
    platform::TXMLDocument sub = q.GetMultiLevelMenuInfo("Head12", "0");
    ASSERT_EQ(sub.DocumentElement().ChildCount(), 1);  // Page3 is hidden
    // The first letter of the page type chooses the target and the rest is its argument: imov
    // leads to an iview named mov, and tord below to a tstruct named ord.
    EXPECT_EQ(sub.DocumentElement().Child(0).Attribute("target"), "iview.aspx?ivname=mov");
    platform::TXMLDocument sub1 = q.GetMultiLevelMenuInfo("Head1", "0");
    ASSERT_EQ(sub1.DocumentElement().ChildCount(), 2);
    EXPECT_EQ(sub1.DocumentElement().Child(0).Attribute("target"), "tstruct.aspx?transid=ord");
    EXPECT_EQ(sub1.DocumentElement().Child(1).ChildCount(), 1);
    // The deepest entry below Head1 is Page2 at level 2.
    EXPECT_EQ(sub1.DocumentElement().Attribute("max"), "2");
    EXPECT_THROW(q.GetMultiLevelMenuInfo("Head1", "x"), platform::EConvertError);

    // A plain page write keeps the stored place in the tree.
    platform::TXMLDocument page = platform::TXMLDocument::FromXML("<root parent=\"Head12\"><body/></root>");
    // The document asks for Head12 as parent, but the stored Head2 wins and is also written back
    // into the document.
    q.SetStructure("qopages", "Page2", "Invoices", page, false);
    EXPECT_EQ(p.One("select parent from qopages where name = 'Page2'"), "Head2");
    EXPECT_EQ(p.One("select ordno from qopages where name = 'Page2'"), "4");
    EXPECT_EQ(page.DocumentElement().Attribute("parent"), "Head2");
}

// Two sessions on one database show what one sees of the other's record locks and save markers.
// The row counts run on from step to step.
inline void LocksUnderTwoSessions(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov a(db, kind, s);
    Prov b(db, kind, s);
    for (Prov* p : {&a, &b}) {
        p->gf().Qop_LockOnRead = true;
        p->gf().IsService = true;
    }
    a.gf().SessionId = "0123456789abcdef0123456789abcdef";  // a login's 32 characters
    a.gf().username = "ann";
    b.gf().SessionId = "fedcba9876543210fedcba9876543210";
    b.gf().username = "ben";
    EXPECT_FALSE(b.provider->CheckExistanceInTransControl("1001", "sales"));
    a.provider->InsertIntoTransControl("sales", 1001);
    EXPECT_FALSE(a.provider->CheckExistanceInTransControl("1001", "sales"));  // own row
    EXPECT_TRUE(b.provider->CheckExistanceInTransControl("1001", "sales"));
    // The check leaves the holder's name in the asking session.
    EXPECT_EQ(b.gf().RecordLockedBy, "ann");
    // Checked on this server alone, as others may compare text without case.
    if (kind == "postgre") {
        EXPECT_FALSE(b.provider->CheckExistanceInTransControl("1001", "SALES"));
    }
    a.provider->InsertIntoTransControl("sales", 1002);  // moves the lock
    EXPECT_EQ(a.One("select count(*) as n from qotranscontrol"), "1");
    EXPECT_EQ(a.One("select recordid from qotranscontrol"), "1002");
    // The record id must convert to a number, so other text raises before it can become part of a
    // statement.
    EXPECT_THROW(a.provider->CheckExistanceInTransControl("1 or 1=1", "sales"), platform::EConvertError);
    // Releasing for all with a user name removes every session's rows.
    b.provider->InsertIntoTransControl("sales", 1002);
    EXPECT_EQ(a.One("select count(*) as n from qotranscontrol"), "2");
    // With an empty user name only one of the two rows goes; naming ann in the next call releases
    // the one that is left, although ben's session asks.
    b.provider->DeleteTransControl("1002", "sales", "");
    EXPECT_EQ(a.One("select count(*) as n from qotranscontrol"), "1");
    b.provider->DeleteTransControl("1002", "sales", "ann");
    EXPECT_EQ(a.One("select count(*) as n from qotranscontrol"), "0");
    // Portal users and a closed gate leave nothing.
    b.gf().username = "Portal_01";
    b.provider->InsertIntoTransControl("sales", 5);
    a.gf().MobileWSFlag = true;
    a.provider->InsertIntoTransControl("sales", 6);
    EXPECT_EQ(a.One("select count(*) as n from qotranscontrol"), "0");
    // With MobileWSFlag set the lock goes to a table of its own, qomtranscontrol, and the ordinary
    // one stays empty.
    EXPECT_EQ(a.One("select count(*) as n from qomtranscontrol"), "1");
    a.provider->DeleteTransControl();
    EXPECT_EQ(a.One("select count(*) as n from qomtranscontrol"), "0");

    // Save check markers inside the caller's transaction.
    a.gf().TransCheckCount = 0;
    a.provider->DeleteFromTransCheck();
    a.session.dbm->StartTransaction("app1");
    // Validation compares the markers with TransCheckCount: two markers agree with 3, and none
    // agree with 1, as the other session and the rollback below show.
    a.gf().TransCheckCount = 3;
    a.provider->InsertIntoTransCheck();
    a.provider->InsertIntoTransCheck();
    EXPECT_TRUE(a.gf().GenMapTrans);
    EXPECT_TRUE(a.provider->ValidateTransCheck());
    b.gf().TransCheckCount = 1;
    EXPECT_TRUE(b.provider->ValidateTransCheck());  // the other session sees no rows of its own
    a.gf().TransCheckCount = 4;
    a.trace.clear();
    EXPECT_FALSE(a.provider->ValidateTransCheck());
    EXPECT_EQ(a.Count("uQoProvider\\TransCheckCounts : 3"), 1);
    a.session.dbm->RollBack("app1");
    a.gf().TransCheckCount = 1;
    EXPECT_TRUE(a.provider->ValidateTransCheck());  // rolled back with the transaction
    // Even without a session id the insert sets GenMapTrans, and the deletion clears it and
    // returns the count to 0.
    a.gf().SessionId = "";
    a.provider->InsertIntoTransCheck();
    EXPECT_TRUE(a.gf().GenMapTrans);
    a.provider->DeleteFromTransCheck();
    EXPECT_FALSE(a.gf().GenMapTrans);
    EXPECT_EQ(a.gf().TransCheckCount, 0);
}

// Definitions live in two tables, one for each version. The rows mix T with t and Make with make,
// so the lookups must ignore case.
inline void ProcessDefinitions(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Exec(db,
         "insert into qoprocessdefv2 (transid, active, tasktype, taskname, processname, indexno) values "
         "('sal', 'T', 'Make', 'a', 'P1', 1)");
    Exec(db,
         "insert into qoprocessdefv2 (transid, active, tasktype, taskname, processname, indexno) values "
         "('sal', 't', 'make', 'b', 'P2', 2)");
    Exec(db,
         "insert into qopdef_peg_processmaster (caption, powner, pownerflg, amendment) values ('P1', 'o', "
         "'f', null)");
    Exec(db,
         "insert into qopdef_peg_processmaster (caption, powner, pownerflg, amendment) values ('P2', 'o', "
         "'f', 'T')");
    Prov p(db, kind, s);
    // The first version's table is still empty, and asking for V1 explicitly does not fall back to
    // the second.
    EXPECT_EQ(p.provider->CheckQoProcessDef("SAL", "V1"), nullptr);
    auto v2 = p.provider->CheckQoProcessDef("SAL", "");
    ASSERT_NE(v2, nullptr);
    // Both rows match; the dataset stands on the one with the lower indexno.
    EXPECT_EQ(v2->fieldbyname("taskname").AsString(), "a");
    EXPECT_EQ(p.provider->CheckQoProcessDef("sal", "v3"), nullptr);
    Exec(db,
         "insert into qoprocessdef (transid, active, tasktype, taskname) values ('sal', 't', 'make', 'one')");
    auto v1 = p.provider->CheckQoProcessDef("sal", "");
    ASSERT_NE(v1, nullptr);
    // With no version given the first version is preferred once it has a row; the second answered
    // above only because it had none.
    EXPECT_EQ(v1->fieldbyname("taskname").AsString(), "one");
    auto am = p.provider->IsAmendmentEnabled("sal");
    ASSERT_NE(am, nullptr);
    // Only P2 has its amendment flag set, so the task found is b and not the earlier a.
    EXPECT_EQ(am->fieldbyname("taskname").AsString(), "b");
    EXPECT_EQ(p.provider->IsAmendmentEnabled("other"), nullptr);
    // Even a missing table counts as having no definition and does not raise.
    Exec(db, "drop table qoprocessdefv2");
    EXPECT_EQ(p.provider->CheckQoProcessDef("sal", "v2"), nullptr);
}

}  // namespace provtest
