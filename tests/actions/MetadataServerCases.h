/*
 * Builds tables on a test server, has the engine apply or read metadata against them, and checks
 * the result in the schema read back, in the statements of the session's trace and in the engine's
 * message fragment. Each case makes its own World, so it starts with a new schema, connection and
 * engine. Signature turns a metadata document into sorted text lines that compare alike on both
 * kinds of server. Trace and messages gather over the life of a World, so a case clears the trace
 * before a call it measures and expects the texts of earlier calls to be still in the fragment.
 */
#pragma once
// Cases of the table metadata readers, the metadata update and the flattened form table refresh that run
// alike on every real server; the per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/actions/DeleteServerCases.h"
#include "tests/definitions/StructInTableServerCases.h"
#include "tests/support/ServerCase.h"

namespace metatest {

using deltest::Failure;
using ivtest::Conn;
using ivtest::Schema;

// A connected engine on a fresh baseline schema, with its trace.
struct World {
    // The connection is built from the schema and the engine from the connection's provider, so
    // the members must stay declared in this order.
    World(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), schema(s, kind, "<root><props/></root>"), c(schema, kind, s) {
        c.gf().Qop_logstr = "LOG:";
        engine = std::make_unique<TDoCoreAction>(c.provider.get());
    }
    // The engine works on a raw pointer to the connection's provider and therefore has to go
    // first.
    ~World() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    void Exec(const std::string& sql) { schema.Exec(sql); }

    // The schema changes the session ran since the trace was last cleared.
    std::vector<std::string> Ddl() const {
        // The first seven characters, lower-cased, decide: "Alter table MDNEW1 add ..." gives
        // "alter t" and is kept, a select is skipped. A constraint dropped through "alter table"
        // counts as an alter. Trailing line ends are cut so that whole statements can be compared
        // with literals.
        std::vector<std::string> out;
        for (std::string l : c.trace) {
            const std::string head = platform::LowerCase(platform::TrimLeft(l).substr(0, 7));
            if (head != "alter t" && head != "create " && head.substr(0, 5) != "drop ") continue;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    // The catalogue queries the session ran since the trace was last cleared.
    int CatalogueQueries() const {
        // A statement that names both catalogue sources still counts once, so the result is a
        // number of queries and not of matches.
        int n = 0;
        for (const std::string& l : c.trace)
            if (platform::ContainsText(l, "information_schema") || platform::ContainsText(l, "PG_CONSTRAINT"))
                ++n;
        return n;
    }
    // The metadata document of `tables` as the engine reads it.
    platform::TXMLDocument Read(const std::string& tables) {
        // The engine adds its table nodes below the root it is given, so the document needs a root
        // before the call.
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<metadata></metadata>");
        e().getTableInfo(tables, doc.DocumentElement());
        return doc;
    }
    // The message fragment as its reader closes it.
    std::string ClosedMessages() const {
        // The engine's fragment is left open, with a comma after each message. The copy loses that
        // last comma and gets the closing marks, so that "...A,B," ends as "...A,B"}]}. Call it
        // after at least one message; before that the last character of the opening would be cut.
        // The engine's own fragment is not changed and can grow further.
        std::string m = engine->msgnode;
        m.pop_back();
        return m + "\"}]}";
    }

    std::string kind;
    Schema schema;
    Conn c;
    std::unique_ptr<TDoCoreAction> engine;
};

// One line per column and key of the document, sorted, comparable across dialects: names lower-cased,
// defaults without the PostgreSQL text cast ("NULL" counts as none), primary keys without their name (MySQL
// calls each PRIMARY).
inline std::vector<std::string> Signature(const platform::TXMLDocument& doc,
                                          const std::vector<std::string>& tables) {
    // The names in tables must be lower case, as they are compared with lower-cased node names. A
    // table that the document lacks adds no line and raises nothing, so it shows up as a
    // difference in the compared lists.
    std::vector<std::string> out;
    for (const platform::TXMLNode& t : doc.DocumentElement().ChildElements()) {
        const std::string table = platform::LowerCase(t.NodeName());
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) continue;
        for (const platform::TXMLNode& c : t.ChildElements()) {
            // The keys sit in one child node beside the columns, told apart by its name alone.
            if (c.NodeName() == "constraints") {
                for (const platform::TXMLNode& k : c.ChildElements()) {
                    const std::string type = k.Attribute("type");
                    // For a primary key the name is left empty but both blanks around it stay,
                    // which is why the expected lines read "mditems key p  (itemid)" with two
                    // blanks.
                    std::string line = table + " key " + type + " " +
                                       (type == "p" ? std::string() : platform::LowerCase(k.NodeName())) +
                                       " (" + platform::LowerCase(k.Attribute("columns")) + ")";
                    if (type == "f")
                        line += " -> " + platform::LowerCase(k.Attribute("rtable")) + "(" +
                                platform::LowerCase(k.Attribute("rcolumns")) + ")";
                    out.push_back(line);
                }
                continue;
            }
            std::string line = table + "." + platform::LowerCase(c.NodeName());
            // The attributes come out in this fixed order, whatever their order in the document,
            // and one that is absent is left out. QTY of the Oracle-style document, which states
            // its default before nullable, becomes "mditems.qty type=n precision=12 scale=0
            // nullable=t default=0".
            for (const char* a : {"type", "size", "precision", "scale", "nullable"})
                if (c.HasAttribute(a)) line += std::string(" ") + a + "=" + c.Attribute(a);
            if (c.HasAttribute("default") &&
                platform::LowerCase(platform::Trim(c.Attribute("default"))) != "null")
                line += " default=" + platform::StringReplace(c.Attribute("default"), "::character varying",
                                                              "", platform::rfReplaceAll);
            out.push_back(line);
        }
    }
    // Expected lists have to be written in this byte order. A blank sorts before a dot, so the
    // keys of a table come before its columns, and the keys follow by type: f, p, u.
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the schema through the engine on the traced session. Take Ddl() and CatalogueQueries()
// before calling it, or clear the trace afterwards, so that this read is not counted with the call
// under test.
inline std::vector<std::string> Signature(World& w, const std::string& tables) {
    return Signature(w.Read(tables), platform::SplitString(platform::LowerCase(tables), ","));
}

// The "metadataxml" value of the closed message fragment, as a client reads it.
inline std::string MetadataXmlOf(const World& w) {
    // Parsing also proves that the closed fragment is valid JSON. The value still carries the
    // engine's own escapes, which the caller undoes with UnescapeJsonText before reading it as
    // XML.
    const platform::TJSONValue j = platform::ParseJSON(w.ClosedMessages());
    return j["message"][0]["metadataxml"].get<std::string>();
}

// ---- a document written the way an Oracle schema describes its tables

inline const char* const kOracleStyle =
    "<metadata>"
    "<MDITEMS><ITEMID type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/>"
    "<ITEMNAME type=\"c\" size=\"30\" nullable=\"t\"/>"
    "<QTY type=\"n\" precision=\"12\" scale=\"0\" default=\"0\" nullable=\"t\"/>"
    "<PRICE type=\"n\" precision=\"12\" scale=\"2\" nullable=\"t\"/>"
    "<MADEON type=\"d\" nullable=\"t\"/><REMARKS type=\"t\" nullable=\"t\"/>"
    "<constraints constraints=\"t\"><MDITEMS_PK type=\"p\" table=\"MDITEMS\" columns=\"ITEMID\"/>"
    "<MDITEMS_UQ type=\"u\" table=\"MDITEMS\" columns=\"ITEMNAME\"/></constraints></MDITEMS>"
    "<MDLINES><LINEID type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/>"
    "<ITEMID type=\"n\" precision=\"10\" scale=\"0\" nullable=\"t\"/>"
    "<constraints constraints=\"t\"><MDLINES_PK type=\"p\" table=\"MDLINES\" columns=\"LINEID\"/>"
    "<MDLINES_ITEM_FK type=\"f\" table=\"MDLINES\" columns=\"ITEMID\" rtable=\"MDITEMS\" "
    "rcolumns=\"ITEMID\"/>"
    "</constraints></MDLINES>"
    "</metadata>";

// An update has settled when the schema read back gives the document's own types, sizes and keys;
// otherwise a second run would find differences again. The document's names are upper case and the
// expected ones lower case, because Signature folds them.
inline void OracleStyleDocumentAppliesAndSettles(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    World w(s, kind);
    const std::string d = kind == "postgre" ? "timestamp" : "datetime";
    EXPECT_EQ(w.e().UpdateMETAdata(kOracleStyle), "MetaData updated successfully.");
    EXPECT_FALSE(w.Ddl().empty());
    const std::vector<std::string> expected{
        "mditems key p  (itemid)",
        "mditems key u mditems_uq (itemname)",
        "mditems.itemid type=n precision=10 scale=0 nullable=f",
        "mditems.itemname type=c size=30 nullable=t",
        "mditems.madeon type=d nullable=t",
        "mditems.price type=n precision=12 scale=2 nullable=t",
        "mditems.qty type=n precision=12 scale=0 nullable=t default=0",
        "mditems.remarks type=t nullable=t",
        "mdlines key f mdlines_item_fk (itemid) -> mditems(itemid)",
        "mdlines key p  (lineid)",
        "mdlines.itemid type=n precision=10 scale=0 nullable=t",
        "mdlines.lineid type=n precision=10 scale=0 nullable=f",
    };
    EXPECT_EQ(Signature(w, "mditems,mdlines"), expected);
    // The new table can be queried by its lower-case name and holds no rows.
    EXPECT_EQ(w.c.One("select count(*) as n from mditems"), "0");

    // Applied again: nothing differs, no statement runs; the two catalogue queries are all it costs.
    w.c.trace.clear();
    EXPECT_EQ(w.e().UpdateMETAdata(kOracleStyle), "MetaData updated successfully.");
    EXPECT_EQ(w.Ddl(), std::vector<std::string>{});
    EXPECT_EQ(w.CatalogueQueries(), 2);
    // Both runs used the same engine, so the fragment holds one success text for each, parted by a
    // comma.
    EXPECT_EQ(w.ClosedMessages(),
              "{\"message\":[{\"msg\":\"MetaData updated successfully.,MetaData updated successfully.\"}]}");
}

// Each of the three tables carries one text that does not have the form its place requires: a
// default, a column list and a referenced table name. Refusal works by table, so the valid parts
// of a refused table, such as the wider size of mdvictim.name, are not applied either.
inline void CraftedDocumentChangesNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    World w(s, kind);
    w.Exec(
        "create table mdvictim (id numeric(10) not null, name varchar(20), constraint mdvictim_pk primary "
        "key (id))");
    // The refused texts name this table in a drop statement. Its single row, read back after the
    // update, shows that none of them ran.
    w.Exec("create table t (x numeric(5))");
    w.Exec("insert into t (x) values (1)");
    // Holds name with size 20. Had the update gone ahead in part, the later comparison would show
    // size=40.
    const std::vector<std::string> before = Signature(w, "mdvictim");
    const std::string crafted =
        "<metadata><mdvictim><id type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/>"
        "<name type=\"c\" size=\"40\" default=\"x); drop table t; --\" nullable=\"t\"/></mdvictim>"
        "<mdother><a type=\"c\" size=\"5\" nullable=\"t\"/><constraints constraints=\"t\">"
        "<mdother_pk type=\"p\" table=\"mdother\" columns=\"x); drop table t; --\"/></constraints></mdother>"
        "<mdthird><a type=\"c\" size=\"5\" nullable=\"t\"/><constraints constraints=\"t\">"
        "<mdthird_fk type=\"f\" table=\"mdthird\" columns=\"a\" rtable=\"t; drop table t\" rcolumns=\"x\"/>"
        "</constraints></mdthird></metadata>";
    // The signature just taken has read the catalogue; without clearing, its queries would spoil
    // the count of zero below.
    w.c.trace.clear();
    EXPECT_EQ(w.e().UpdateMETAdata(crafted), "MetaData updated with 3 errors.");
    EXPECT_EQ(w.Ddl(), std::vector<std::string>{});
    EXPECT_EQ(w.CatalogueQueries(), 0);  // no table of the document is left to read
    EXPECT_EQ(w.c.One("select x from t"), "1");
    EXPECT_FALSE(w.c.provider->TableFound("mdother"));
    EXPECT_FALSE(w.c.provider->TableFound("mdthird"));
    EXPECT_EQ(Signature(w, "mdvictim"), before);
    // The summary stands first and the refusals follow in the order of the document's tables. Each
    // one quotes the refused text and names the column or constraint and the table.
    EXPECT_EQ(
        w.ClosedMessages(),
        "{\"message\":[{\"msg\":\"MetaData updated with 3 errors.,"
        "Default 'x); drop table t; --' of column name of table mdvictim is refused; the table is left "
        "unchanged.,"
        "Column list 'x); drop table t; --' of constraint mdother_pk of table mdother is refused; the table "
        "is left unchanged.,"
        "Referenced table 't; drop table t' of constraint mdthird_fk of table mdthird is refused; the table "
        "is left unchanged.\"}]}");
}

// Keys named or shaped otherwise than the document's, and new tables with unusable columns.
inline void KeysAndNewTablesFollowTheDocument(const testsupport::ServerSettings& s, const std::string& kind) {
    // Covers the choice between leaving a key, replacing it and creating a table. A key that
    // differs in name is replaced, one that has the document's columns and more is left alone, and
    // a table without a usable column is not created.
    World w(s, kind);
    const bool pg = kind == "postgre";
    // The primary key has the document's column but another name, so the name alone decides what
    // happens to it.
    w.Exec(
        "create table mdk (a numeric(10) not null, b varchar(10) not null, constraint mdk_old primary key "
        "(a))");
    w.Exec("create table mdu (a numeric(10) not null, b varchar(10), constraint mdu_uq unique (a, b))");
    w.Exec(
        "create table mdpk (a numeric(10) not null, b numeric(10) not null, constraint mdpk_pk primary key "
        "(a, "
        "b))");
    std::string doc =
        "<metadata>"
        // the key under another name (MySQL calls it PRIMARY whatever it was given)
        "<mdk><a type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/>"
        "<b type=\"c\" size=\"10\" nullable=\"f\"/><constraints constraints=\"t\">"
        "<mdk_pk type=\"p\" table=\"mdk\" columns=\"a\"/></constraints></mdk>"
        // the target's key has a column more: equal
        "<mdu><a type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/>"
        "<b type=\"c\" size=\"10\" nullable=\"t\"/><constraints constraints=\"t\">"
        "<mdu_uq type=\"u\" table=\"mdu\" columns=\"a\"/></constraints></mdu>"
        // a primary key with a column more than the document's stays
        "<mdpk><a type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/>"
        "<b type=\"n\" precision=\"10\" scale=\"0\" nullable=\"f\"/><constraints constraints=\"t\">"
        "<mdpk_pk type=\"p\" table=\"mdpk\" columns=\"a\"/></constraints></mdpk>"
        // a zero size leaves the column out; NOT NULL, then defaults, each table its own
        "<mdnew1><x type=\"c\" size=\"0\" nullable=\"t\"/>"
        "<y type=\"n\" precision=\"5\" scale=\"0\" default=\"1\" nullable=\"f\"/>"
        "<z type=\"c\" size=\"5\" default=\"'q'::character varying\" nullable=\"t\"/></mdnew1>"
        "<mdnew2><x type=\"c\" size=\"0\" nullable=\"f\"/></mdnew2>"
        "<mdnew3><v type=\"c\" size=\"2\" nullable=\"f\"/></mdnew3>"
        "</metadata>";
    w.c.trace.clear();
    EXPECT_EQ(w.e().UpdateMETAdata(doc), "MetaData updated successfully.");
    const std::vector<std::string> ddl = w.Ddl();
    // Tells whether a statement of the update contains the text, in any letter case. It searches
    // the copy taken above, so later reads and the second update do not affect it.
    auto ran = [&ddl](const std::string& part) {
        return std::any_of(ddl.begin(), ddl.end(),
                           [&](const std::string& l) { return platform::ContainsText(l, part); });
    };
    // On PostgreSQL mdk_old differs from mdk_pk, so the key is dropped and added under the new
    // name. On MySQL the stored name is PRIMARY for both, so neither statement runs. The two
    // blanks before mdk_pk belong to the engine's statement text.
    EXPECT_EQ(ran("drop Constraint mdk_old"), pg);
    EXPECT_EQ(ran("add Constraint  mdk_pk PRIMARY KEY (a)"), pg);
    EXPECT_FALSE(ran("mdu_uq"));
    // Its one column has size 0 and is left out, which leaves nothing to create. The update still
    // reports success, so a skipped table is not counted as an error.
    EXPECT_FALSE(ran("Create Table MDNEW2"));
    EXPECT_FALSE(w.c.provider->TableFound("mdnew2"));
    // The new tables' statements in order: create, NOT NULL, defaults.
    std::vector<std::string> made;
    // Keeps the order in which the statements ran, which the checks by index below rely on.
    for (const std::string& l : ddl)
        if (platform::ContainsText(l, "mdnew")) made.push_back(l);
    // Four statements for mdnew1 (create, NOT NULL for y, a default each for y and z) and two for
    // mdnew3 (create, NOT NULL for v). The assertion ends the case on another count, since the
    // next checks index up to made[5].
    ASSERT_EQ(made.size(), 6u) << platform::JoinStrings(ddl, "\n");
    EXPECT_TRUE(platform::StartsText("Create Table MDNEW1(y  NUMERIC(5,0),z  VARCHAR(5))", made[0]))
        << made[0];
    EXPECT_TRUE(platform::ContainsText(made[1], "mdnew1") && platform::ContainsText(made[1], "NOT NULL"));
    EXPECT_TRUE(platform::ContainsText(made[2], "DEFAULT 1"));
    // The document's default carries a PostgreSQL cast. It is passed on there and removed for
    // MySQL, which does not know that syntax.
    EXPECT_TRUE(platform::ContainsText(made[3], pg ? "DEFAULT 'q'::character varying" : "DEFAULT 'q'"));
    EXPECT_TRUE(platform::StartsText("Create Table MDNEW3", made[4]));
    EXPECT_TRUE(platform::ContainsText(made[5], "mdnew3") && platform::ContainsText(made[5], "NOT NULL"));
    const std::vector<std::string> expected{
        "mdk key p  (a)",
        "mdk.a type=n precision=10 scale=0 nullable=f",
        "mdk.b type=c size=10 nullable=f",
        "mdnew1.y type=n precision=5 scale=0 nullable=f default=1",
        "mdnew1.z type=c size=5 nullable=t default='q'",
        "mdnew3.v type=c size=2 nullable=f",
        "mdu key u mdu_uq (a,b)",
        "mdu.a type=n precision=10 scale=0 nullable=f",
        "mdu.b type=c size=10 nullable=t",
    };
    EXPECT_EQ(Signature(w, "mdk,mdu,mdnew1,mdnew3"), expected);
    // The key keeps both columns although the document names only a.
    EXPECT_EQ(Signature(w, "mdpk"),
              (std::vector<std::string>{"mdpk key p  (a,b)", "mdpk.a type=n precision=10 scale=0 nullable=f",
                                        "mdpk.b type=n precision=10 scale=0 nullable=f"}));
    // Stronger than the signature: no statement touched the table, not even one that left it as it
    // was. The search text does not match mdk_pk, which has an underscore between k and p.
    EXPECT_FALSE(ran("MDPK")) << platform::JoinStrings(ddl, "\n");
    if (pg) {
        // Signature leaves out the names of primary keys, so the new name is checked in the
        // document itself. MySQL would show PRIMARY here.
        EXPECT_TRUE(
            w.Read("mdk").DocumentElement().FindNode("mdk").FindNode("constraints").FindNode("mdk_pk"));
    }
    // Applied again the zero-size column meets an existing table: it is added with width 0, which fails.
    w.c.trace.clear();
    // PostgreSQL refuses a varchar of width 0, which counts as one error; MySQL accepts it, so the
    // same statement succeeds there.
    EXPECT_EQ(w.e().UpdateMETAdata(doc),
              pg ? "MetaData updated with 1 errors." : "MetaData updated successfully.");
    // A statement is traced even if the server refuses it, so the list is the same on both kinds.
    // It also shows that the replaced key of mdk now matches and that mdnew2 is passed over again.
    EXPECT_EQ(w.Ddl(), std::vector<std::string>{"Alter table MDNEW1 add x  VARCHAR(0)"});
}

inline void UpdateFailuresAreCountedAndReported(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    // Separates two kinds of failure: a statement the server refuses is counted and the update
    // goes on, while a document that cannot be processed raises and ends it.
    World w(s, kind);
    w.Exec("create table mdfull (id numeric(10), code varchar(10))");
    // One table provokes both refusals: 'abcdefghij' has no numeric value for the column change,
    // and id 1 occurs twice for the primary key.
    w.Exec("insert into mdfull (id, code) values (1, 'abcdefghij'), (1, 'b')");
    // The column cannot turn numeric over its texts, the primary key meets a duplicate.
    const std::string doc =
        "<metadata><mdfull><id type=\"n\" precision=\"10\" scale=\"0\" nullable=\"t\"/>"
        "<code type=\"n\" precision=\"5\" scale=\"0\" nullable=\"t\"/><constraints constraints=\"t\">"
        "<mdfull_pk type=\"p\" table=\"mdfull\" columns=\"id\"/></constraints></mdfull></metadata>";
    EXPECT_EQ(w.e().UpdateMETAdata(doc), "MetaData updated with 2 errors.");
    const std::string m = w.ClosedMessages();
    // Only the engine's prefix is compared, because the text after it comes from the server and
    // differs by kind.
    EXPECT_NE(m.find("Change of column mdfull.code: "), std::string::npos) << m;
    EXPECT_NE(m.find("Constraint mdfull_pk of mdfull: "), std::string::npos) << m;
    EXPECT_EQ(w.c.One("select count(*) as n from mdfull"), "2");

    // Failures of the whole update raise, logged once.
    World v(s, kind);
    EXPECT_EQ(Failure([&] { v.e().UpdateMETAdata(""); }),
              "MetaData XML is empty. There are no data to process.");
    EXPECT_EQ(v.c.gf().ErrorInActionExecution, "MetaData XML is empty. There are no data to process.");
    EXPECT_NE(Failure([&] { v.e().UpdateMETAdata("<metadata><t1>"); }), "<none>");
    v.Exec("create table mdsized (a varchar(5))");
    // The table exists, so its column has to be compared with the document's. A size that is not a
    // number raises out of the whole update and is not counted as an error of one table.
    EXPECT_EQ(Failure([&] {
                  v.e().UpdateMETAdata(
                      "<metadata><mdsized><a type=\"c\" size=\"wide\" nullable=\"t\"/></mdsized>"
                      "</metadata>");
              }),
              "'wide' is not a valid integer value");
}

// ---- the developer-studio tables

// Three developer-studio tables the baseline lacks: a key over two columns, a foreign key, a unique key.
inline void CreateDeveloperTables(World& w) {
    // Between them the columns need each type letter: n, c, d and t. This table must be made
    // before qopdef_jobs, whose foreign key refers to it.
    w.Exec(
        "create table qop_cards (cardid numeric(10) not null, cardname varchar(40) default 'none' not null, "
        "caption varchar(100), qty numeric(12,2), created " +
        std::string(w.kind == "postgre" ? "timestamp" : "datetime") +
        ", notes text, constraint qop_cards_pk primary key (cardid), constraint qop_cards_uq unique "
        "(cardname))");
    w.Exec(
        "create table qopdef_jobs (jobid numeric(10) not null, cardid numeric(10), qty numeric(5) default 0, "
        "constraint qopdef_jobs_pk primary key (jobid), constraint qopdef_jobs_card_fk foreign key (cardid) "
        "references qop_cards (cardid))");
    w.Exec(
        "create table sect4 (secta varchar(10) not null, sectb numeric(4) not null, title varchar(50), "
        "constraint sect4_pk primary key (secta, sectb))");
}

inline void GetMETAdataDescribesTheDeveloperTables(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    World w(s, kind);
    CreateDeveloperTables(w);
    w.c.trace.clear();
    EXPECT_EQ(w.e().GetMETAdata(), "MetaData fetched successfully.");
    // Two queries serve the whole list of tables; a read per table would raise this number.
    EXPECT_EQ(w.CatalogueQueries(), 2);
    const std::string xml = TDoCoreAction::UnescapeJsonText(MetadataXmlOf(w));
    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
    const platform::TXMLNode root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), "metadata");
    // The listed tables the schema has, and only those.
    std::vector<std::string> names;
    // Twelve names are expected: the three tables made above and nine that the baseline already
    // has, the same nine that are dropped at the end of this case.
    for (const platform::TXMLNode& t : root.ChildElements()) names.push_back(t.NodeName());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dez_iviews", "executeapidef", "qop_cards", "qop_vp",
                                               "qopdef_dc", "qopdef_jobs", "qopdef_qovars", "qopdef_tstruct",
                                               "qopstructconfig", "qotoolbar", "qousergroups", "sect4"}));
    const platform::TXMLNode cards = root.FindNode("qop_cards");
    std::vector<std::string> columns;
    // Unlike Signature this keeps the document's order of columns and attributes and the server's
    // own spelling of defaults. It therefore fixes that default comes before nullable and that the
    // constraints node follows the last column.
    for (const platform::TXMLNode& c : cards.ChildElements())
        columns.push_back(c.NodeName() + " " +
                          platform::JoinStrings(
                              [&] {
                                  std::vector<std::string> a;
                                  for (const auto& [k, v] : c.Attributes()) a.push_back(k + "=" + v);
                                  return a;
                              }(),
                              " "));
    // MariaDB states the default of a nullable column as NULL, PostgreSQL casts a text default.
    const bool pg = kind == "postgre";
    // A text default reads back as 'none'::character varying on PostgreSQL and as 'none'
    // otherwise. The NULL default is expected just for the nullable columns, so cardid and
    // cardname have none on either kind.
    const std::string none = pg ? "'none'::character varying" : "'none'";
    const std::string null = pg ? "" : "default=NULL ";
    EXPECT_EQ(columns, (std::vector<std::string>{
                           "cardid type=n precision=10 scale=0 nullable=f",
                           "cardname type=c size=40 default=" + none + " nullable=f",
                           "caption type=c size=100 " + null + "nullable=t",
                           "qty type=n precision=12 scale=2 " + null + "nullable=t",
                           "created type=d " + null + "nullable=t",
                           "notes type=t " + null + "nullable=t",
                           "constraints constraints=t",
                       }));
    const std::vector<std::string> keys{
        "qop_cards key p  (cardid)",
        "qop_cards key u qop_cards_uq (cardname)",
        "qopdef_jobs key f qopdef_jobs_card_fk (cardid) -> qop_cards(cardid)",
        "qopdef_jobs key p  (jobid)",
        "sect4 key p  (secta,sectb)",
    };
    std::vector<std::string> got;
    // The blanks around "key" pick out the key lines; a column line has a dot after the table name
    // instead.
    for (const std::string& l : Signature(doc, {"qop_cards", "qopdef_jobs", "sect4"}))
        if (l.find(" key ") != std::string::npos) got.push_back(l);
    EXPECT_EQ(got, keys);
    EXPECT_EQ(cards.FindNode("constraints")
                  .FindNode(kind == "postgre" ? "qop_cards_pk" : "PRIMARY")
                  .Attribute("table"),
              "qop_cards");
    // The baseline key of the user groups.
    EXPECT_EQ(root.FindNode("qousergroups").FindNode("constraints").ChildElements().size(), 1u);

    // Without any of the tables the read fails and says so.
    World empty(s, kind);
    // This World never got the three developer tables, so dropping the nine of the baseline leaves
    // no listed table to describe.
    empty.Exec("drop table qousergroups");
    for (const char* t : {"qopdef_dc", "dez_iviews", "qopdef_qovars", "qopdef_tstruct", "qopstructconfig",
                          "qotoolbar", "qop_vp", "executeapidef"})
        empty.Exec(std::string("drop table ") + t);
    EXPECT_EQ(Failure([&] { empty.e().GetMETAdata(); }), "Table info not found.");
    EXPECT_EQ(empty.c.gf().ErrorInActionExecution, "Table info not found.");
}

// ---- the flattened form tables

inline void UpdateStructTablesRewritesOnlyDifferingForms(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    // The field rows in qopflds decide for each form whether its five tables are rewritten. The
    // case makes one form match and the other differ, then tells them apart by a marker row.
    World w(s, kind);
    sttest::StoreForm(w.c, "sales", sttest::SalesXml());
    // The same definition under a name with a quote. Its row counts must equal those of sales, and
    // each statement has to double the quote to reach its rows.
    sttest::StoreForm(w.c, "o'sal", sttest::SalesXml());
    const std::string done = "Zantro core definition tables updated successfully.";
    // Forms without field rows get all five tables written.
    EXPECT_EQ(w.e().UpdateStructTables(), done);
    const int fields = w.c.Count("qopflds", "tstruct = 'sales'");
    ASSERT_GT(fields, 0);
    EXPECT_EQ(w.c.Count("qopflds", "tstruct = 'o''sal'"), fields);
    EXPECT_GT(w.c.Count("qopdc", "tstruct = 'o''sal'"), 0);
    // Counted before the marker row goes in, so it is the number a fresh write gives.
    const int dcs = w.c.Count("qopdc", "tstruct = 'sales'");

    // A form whose field rows match keeps every row, stale ones included; the other is written again.
    w.Exec("insert into qopdc (tstruct, dname) values ('sales', 'stale')");
    // No definition produces a row named stale, so it survives only where the form is skipped.
    w.Exec("insert into qopdc (tstruct, dname) values ('o''sal', 'stale')");
    // Takes away the field row with the lowest ordno, so the form no longer matches. The inner
    // select is wrapped as x because MySQL does not let a delete read its own target table
    // directly in a subquery.
    w.Exec(
        "delete from qopflds where tstruct = 'o''sal' and ordno = (select min(ordno) from (select ordno from "
        "qopflds where tstruct = 'o''sal') x)");
    w.c.trace.clear();
    EXPECT_EQ(w.e().UpdateStructTables(), done);
    EXPECT_EQ(w.c.Count("qopdc", "tstruct = 'sales' and dname = 'stale'"), 1);
    EXPECT_EQ(w.c.Count("qopdc", "tstruct = 'o''sal' and dname = 'stale'"), 0);
    EXPECT_EQ(w.c.Count("qopdc", "tstruct = 'o''sal'"), dcs);
    EXPECT_EQ(w.c.Count("qopflds", "tstruct = 'o''sal'"), fields);
    std::vector<std::string> deletes;
    // Picks the deletes that begin the rewrite of a form. The list must name o'sal alone, once for
    // each of the five tables, which also proves that sales was not touched.
    for (const std::string& l : w.c.trace)
        if (l.rfind("delete from qop", 0) == 0 && l.find("where tstruct = ") != std::string::npos)
            deletes.push_back(platform::TrimRight(l));
    EXPECT_EQ(deletes, (std::vector<std::string>{"delete from qopflds where tstruct = 'o''sal'",
                                                 "delete from qopdc where tstruct = 'o''sal'",
                                                 "delete from qopmdmaps where tstruct = 'o''sal'",
                                                 "delete from qopgenmaps where tstruct = 'o''sal'",
                                                 "delete from qopgenmapdtl where tstruct = 'o''sal'"}));
    EXPECT_EQ(w.ClosedMessages(), "{\"message\":[{\"msg\":\"" + done + "," + done + "\"}]}");

    // A definition that cannot be read ends the refresh with its message.
    w.Exec("insert into tstructs (name, blobno) values ('broken', 1)");
    // The form is listed in tstructs but has no stored definition to go with it. The wording is
    // left open; the case asks that the failure is raised and that its text is also kept in
    // ErrorInActionExecution.
    EXPECT_NE(Failure([&] { w.e().UpdateStructTables(); }), "<none>");
    EXPECT_FALSE(w.c.gf().ErrorInActionExecution.empty());
}

}  // namespace metatest

// A new case runs on the servers only once its name is added to this list.
#define QO_METADATA_SERVER_CASES(Suite, key, kind)                                               \
    QO_SERVER_CASES(Suite, key, kind, metatest, OracleStyleDocumentAppliesAndSettles,            \
                    CraftedDocumentChangesNothing, KeysAndNewTablesFollowTheDocument,            \
                    UpdateFailuresAreCountedAndReported, GetMETAdataDescribesTheDeveloperTables, \
                    UpdateStructTablesRewritesOnlyDifferingForms)
