/*
 * Runs the iview, page and flattened-table writers against a database server and compares the rows
 * they leave with expected text. Each case builds a Schema first, which stores the application
 * properties, and then a Conn, whose session connects to that schema and whose provider is handed
 * to the writers. The XML builders in between supply the input documents, with deliberate gaps
 * such as a column without a width. Results are read back through the select helpers of Conn, so a
 * case sees what was stored and not just what a writer returned. Steps within a case build on the
 * rows of earlier steps, so their order matters.
 */
#pragma once
// Cases of the iview writers, the menu pages and the flattened iview tables that run alike on every real
// server; the per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "definitions/uAutoPageCreate.h"
#include "definitions/uCreateIviewStructure.h"
#include "definitions/uIViewTables.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/ServerCase.h"

namespace ivtest {

using namespace dbmtest;

// A schema with the application properties `appXml` stored before a session connects to it.
struct Schema {
    // The "app" row is removed before anything is stored, so an empty `appXml` leaves the schema
    // with no application properties, and a given one is the sole "app" row.
    Schema(const testsupport::ServerSettings& s, const std::string& kind, const std::string& appXml)
        : db(s, kind) {
        db.admin().ExecuteDirect("delete from qoprops where name = 'app'");
        if (!appXml.empty()) db.StoreAppProps(appXml, 1);
    }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    TestDb db;
};

// A connected session with a provider, a working folder and a trace.
struct Conn {
    // The schema must outlive this object, since the session is opened on its database. User roles
    // are not set here: a case that depends on them sets `gf().userroles` itself before its first
    // write.
    Conn(Schema& schema, const std::string& kind, const testsupport::ServerSettings& s)
        : session(schema.db, kind, s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = work / "app";
        g.AppName = "app1";
        g.username = "admin";
        g.connectionname = "app1";
        // The callback captures `this`, so a Conn has to stay at the address where it was built.
        g.DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    TGeneralFunctions& gf() { return *session.dbm->gf; }
    // The rows of a select as "a|b|c" lines in the order the statement gives.
    std::vector<std::string> Rows(const std::string& sql) {
        // A result without a "data" element gives an empty list and not a failure, so a wrong
        // statement shows up as a mismatch in the comparison.
        std::vector<std::string> out;
        platform::TXMLNode data = provider->ExecSQL(sql, "", "", true).DocumentElement().FindNode("data");
        if (!data) return out;
        for (const platform::TXMLNode& row : data.ChildElements()) {
            std::string line;
            // A flag is used and not a test for an empty line, because the first column may itself
            // be empty: the values "" and "c3" must give "|c3", not "c3".
            bool first = true;
            for (const platform::TXMLNode& c : row.ChildElements()) {
                line += (first ? "" : "|") + c.InnerText();
                first = false;
            }
            out.push_back(line);
        }
        return out;
    }
    std::string One(const std::string& sql) {
        const std::vector<std::string> r = Rows(sql);
        return r.empty() ? "<none>" : r.front();
    }
    int Count(const std::string& table, const std::string& where = "1=1") {
        return std::stoi(One("select count(*) as n from " + table + " where " + where));
    }
    platform::TXMLDocument Stored(const std::string& table, const std::string& name) {
        return provider->GetStructure(table, name, "", "");
    }
    // The order of these members matters, as they are destroyed from the last to the first: the
    // provider goes before the session whose manager it points to, and the trace outlives the
    // session that may still write messages to it.
    TempFolder work;
    std::vector<std::string> trace;
    Session session;
    std::unique_ptr<TQoProvider> provider;
};

// Uses a new builder for each write, so no state of an earlier write reaches the next one except
// through the database and the session. The result is the builder's error text; an empty one means
// success.
inline std::string Write(Conn& c, const std::string& name, const std::string& defpage,
                         const std::string& xml) {
    TCreateIviewStructure b(c.provider.get());
    b.servicename = "WriteIviewDef";
    b.TblPrefix = "dez_";
    b.WriteIviewDef(name, defpage, xml);
    return b.errormsg;
}

// An iview document of a release: two parameters, branch's SQL refers to fromdate twice.
inline std::string CustListXml(const std::string& caption, const std::string& defpage) {
    // Caption and flag are inserted without escaping, so they must be valid XML text. The SQL of
    // branch is split over l0 and l1, while that of fromdate is plain text, which covers both
    // forms of a11.
    return "<root><iview cat=\"iview\"><a2>Header caption</a2></iview>"
           "<fromdate cat=\"params\" ord=\"1\"><a0>fromdate</a0><a11>select sysdate from "
           "dual</a11></fromdate>"
           "<branch cat=\"params\" ord=\"2\"><a0>branch</a0><a11><l0>select name from branches</l0>"
           "<l1>where opened &gt;= :fromdate and closed &lt; :fromdate and owner = "
           ":username</l1></a11></branch>"
           "<temp><iviewcaption>" +
           caption + "</iviewcaption><defpage>" + defpage + "</defpage></temp></root>";
}

// Follows one iview through its first write and a rewrite: the first creates the iview, its page,
// the access rows and a new LocalNum, the second may only change values in rows that exist.
inline void WriteIviewDefStoresANewIview(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props LocalNum=\"5\"><envvar><siteno>1</siteno></envvar></props></root>");
    Conn c(schema, kind, s);
    c.gf().userroles = "admin,default,sales";
    // Properties a release imports after this session connected stay.
    schema.Exec("delete from qoprops where name = 'app'");
    // The session read its properties before this row was stored, so its own copy lacks the
    // "imported" attribute. A writer that saved that copy back would lose the attribute, which the
    // check further down would show.
    schema.db.StoreAppProps(
        "<root><props LocalNum=\"5\" imported=\"later\"><envvar><siteno>1</siteno></envvar></props></root>",
        1);

    // The caller passes "f" but the document says "t". The page comes out visible below, so the
    // document's own flag wins over the argument.
    ASSERT_EQ(Write(c, "custlist", "f", CustListXml("Customers", "t")), "");
    EXPECT_EQ(c.Rows("select name, caption from iviews"), std::vector<std::string>{"custlist|Customers"});
    // Of the three roles, "default" gets no rows. The other two get one row for the iview (type i)
    // and one for its page (type p), 2 x 2 = 4 in all.
    EXPECT_EQ(c.Rows("select rname, sname, stype from qouseraccess order by stype, rname"),
              (std::vector<std::string>{"admin|custlist|i", "sales|custlist|i", "admin|PageIvcustlist|p",
                                        "sales|PageIvcustlist|p"}));
    EXPECT_EQ(c.Rows("select name, caption, pagetype, ordno, levelno, visible, type from qopages"),
              std::vector<std::string>{"PageIvcustlist|Customers|icustlist|1|0|T|p"});
    EXPECT_EQ(c.Rows("select name, sname, stype from qopagedetail"),
              std::vector<std::string>{"PageIvcustlist|custlist|i"});
    EXPECT_EQ(c.Count("qoprops", "name = 'pageorder'"), 1);
    // LocalNum was stored as 5 and the new page takes the next number, so both the stored
    // properties and the session's copy must say 6, and the page's container is named Container6.
    platform::TXMLNode props = c.Stored("qoprops", "app").DocumentElement().FindNode("props");
    EXPECT_EQ(props.Attribute("LocalNum"), "6");
    EXPECT_EQ(props.Attribute("imported"), "later");
    EXPECT_EQ(c.gf().AppXML.DocumentElement().FindNode("props").Attribute("LocalNum"), "6");
    platform::TXMLDocument page = c.Stored("qopages", "PageIvcustlist");
    // Container and view refer to each other by name: `st` of the container names the view, and
    // `parent` of the view names the container. Both must change together when the number does.
    EXPECT_EQ(page.DocumentElement().FindNode("Container6").Attribute("st"), "view__custlist");
    EXPECT_EQ(page.DocumentElement().FindNode("view__custlist").Attribute("parent"), "Container6");

    platform::TXMLNode root = c.Stored("iviews", "custlist").DocumentElement();
    // The write works out how parameters depend on each other: a15 of fromdate lists branch, whose
    // SQL uses it.
    EXPECT_EQ(root.FindNode("fromdate").FindNode("a15").FindNode("s").Text(), "branch");
    // The SQL of branch names :fromdate twice and :username once, yet the count is 1: a repeated
    // parameter counts once, and :username, which is not a parameter of this iview, is not
    // counted.
    EXPECT_EQ(root.FindNode("branch").FindNode("a11").Attribute("pcount"), "1");
    EXPECT_EQ(root.FindNode("temp").FindNode("iviewcaption").Text(), "Customers");

    // Written again: no new rows; the caption follows, the default-page flag hides the page.
    ASSERT_EQ(Write(c, "custlist", "f", CustListXml("Customer list", "false")), "");
    EXPECT_EQ(c.Count("iviews"), 1);
    // Still 2 roles x 2 types; a rewrite that added access rows without clearing the old ones
    // would give 8.
    EXPECT_EQ(c.Count("qouseraccess"), 4);
    EXPECT_EQ(c.Count("qopagedetail"), 1);
    EXPECT_EQ(c.Rows("select caption, visible from qopages"), std::vector<std::string>{"Customer list|F"});
    EXPECT_EQ(c.One("select caption from iviews"), "Customer list");
    // The page already exists, so the rewrite takes no new number and LocalNum stays at 6.
    EXPECT_EQ(c.Stored("qoprops", "app").DocumentElement().FindNode("props").Attribute("LocalNum"), "6");
    // The flattened tables are not the write's business.
    EXPECT_FALSE(c.provider->TableFound("iviewmain") && c.Count("iviewmain") > 0);
}

// Default-page flags and the include-page override, one iview each.
inline void DefaultPageFlagsHideThePage(const testsupport::ServerSettings& s, const std::string& kind) {
    // The role "default" is the only one set, so the access table must stay empty through all the
    // writes of this case, which is checked near the end.
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    c.gf().userroles = "default";
    struct Case {
        const char* name;
        const char* temp;  // the "temp" element, or none
        // Passed as the default-page argument. It decides only where the document has no "temp"
        // element, as v8 and v9 show; v6 passes "f" and is still visible.
        const char* callerFlag;
        // The value expected in qopages. F, f, False and false hide the page, while "no" and "0"
        // do not count as false and leave it visible. In v7 the include-page flag overrules a
        // false default-page flag.
        const char* visible;
    } cases[] = {
        {"v1", "<temp><defpage>F</defpage></temp>", "t", "F"},
        {"v2", "<temp><defpage>False</defpage></temp>", "t", "F"},
        {"v3", "<temp><defpage>f</defpage></temp>", "t", "F"},
        {"v4", "<temp><defpage>no</defpage></temp>", "f", "T"},
        {"v5", "<temp><defpage>0</defpage></temp>", "f", "T"},
        {"v6", "<temp></temp>", "f", "T"},  // no defpage: the flag is empty, whatever the caller passed
        {"v7", "<temp><defpage>false</defpage><includepage>T</includepage></temp>", "f", "T"},
        {"v8", "", "f", "F"},  // no temp: the caller's flag
        {"v9", "", "t", "T"},
    };
    for (const Case& k : cases) {
        // Adds the iview's name to a failure message, since all the rows of the table run through
        // the same lines.
        SCOPED_TRACE(k.name);
        ASSERT_EQ(Write(c, k.name, k.callerFlag,
                        std::string("<root><iview><a2>Cap ") + k.name + "</a2></iview>" + k.temp + "</root>"),
                  "");
        EXPECT_EQ(c.One(std::string("select visible from qopages where name = 'PageIv") + k.name + "'"),
                  k.visible);
    }
    // Without temp, the caption comes from the header, else from the name.
    EXPECT_EQ(c.One("select caption from iviews where name = 'v8'"), "Cap v8");
    // The header is empty here, so the caption attribute of the root is used. The next document
    // has neither, and its iview is called by its own name.
    ASSERT_EQ(Write(c, "v10", "t", "<root caption=\"Own caption\"><iview/></root>"), "");
    EXPECT_EQ(c.One("select caption from qopages where name = 'PageIvv10'"), "Own caption");
    ASSERT_EQ(Write(c, "v11", "t", "<root/>"), "");
    EXPECT_EQ(c.One("select caption from iviews where name = 'v11'"), "v11");
    EXPECT_EQ(c.Count("qouseraccess"), 0);  // the role "default" gets no rows
    // Not XML: the parser's message, nothing stored; empty text: nothing at all, no failure.
    EXPECT_NE(Write(c, "bad", "t", "<root><open></root>"), "");
    EXPECT_EQ(c.Count("iviews", "name = 'bad'"), 0);
    EXPECT_EQ(Write(c, "none", "t", ""), "");
    EXPECT_EQ(c.Count("iviews", "name = 'none'"), 0);
}

// Stored non-script actions join the written document.
inline void StoredActionsAreCarriedOver(const testsupport::ServerSettings& s, const std::string& kind) {
    // Three writes of the same iview, each merging with what the one before stored, so the third
    // check depends on the result of the second.
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    ASSERT_EQ(
        Write(c, "acts", "t",
              "<root><actions cat=\"actions\"><mail cap=\"Mail\"/><run script=\"true\"/><post cap=\"old\"/>"
              "</actions></root>"),
        "");
    // A document with its own actions: stored names it lacks are added, its own versions stay.
    ASSERT_EQ(Write(c, "acts", "t", "<root><actions cat=\"actions\"><post cap=\"new\"/></actions></root>"),
              "");
    platform::TXMLNode root = c.Stored("iviews", "acts").DocumentElement();
    platform::TXMLNode actions = root.FindNode("actions");
    ASSERT_TRUE(actions);
    // The second document brings only post, and mail comes from the stored one, which makes two.
    // The stored run is marked as a script and is dropped.
    ASSERT_EQ(actions.ChildElements().size(), 2u);
    EXPECT_EQ(actions.FindNode("post").Attribute("cap"), "new");
    EXPECT_TRUE(actions.FindNode("mail"));
    EXPECT_FALSE(actions.FindNode("run"));
    // A document without actions gets one "actions" element.
    ASSERT_EQ(Write(c, "acts", "t", "<root><iview/></root>"), "");
    root = c.Stored("iviews", "acts").DocumentElement();
    // Counts the direct children named "actions", adding 1 for each match. FindNode alone would
    // not reveal a second element of that name.
    int n = 0;
    for (const platform::TXMLNode& e : root.ChildElements()) n += e.NodeName() == "actions";
    EXPECT_EQ(n, 1);
    EXPECT_EQ(root.FindNode("actions").Attribute("cat"), "actions");
    // The document had no actions of its own, so both mail and post come from the version stored
    // by the second write.
    EXPECT_EQ(root.FindNode("actions").ChildElements().size(), 2u);
}

// The page writer on its own.
inline void PageWriterCases(const testsupport::ServerSettings& s, const std::string& kind) {
    // The properties hold no LocalNum, which makes the first page start the numbering at 1.
    Schema schema(s, kind, "<root><props><envvar/></props></root>");
    Conn c(schema, kind, s);
    c.gf().userroles = "admin,sales";
    // Sets the fields of a new page writer, saves the page and returns the page document it built.
    // `stype` decides the name prefix: "iview" with "stock" gives PageIvstock, "tstruct" with
    // "ordr" gives PageTsordr. With an empty `parent` the page is a top-level one with an order
    // number.
    auto save = [&c](const std::string& stype, const std::string& name, const std::string& caption,
                     const std::string& parent, bool interactive = false, bool skip = false) {
        TAutoPageCreate p;
        p.Qop = c.provider.get();
        p.stype = stype;
        p.name = name;
        p.caption = caption;
        p.ParentName = parent;
        p.InteractiveFlag = interactive;
        p.bSkipUserAccessDelOnWriteDef = skip;
        p.SavePageXML();
        return p.GetPageXML();
    };
    // An empty page table and no LocalNum: order 1, Container1, LocalNum 1 stored.
    platform::TXMLDocument first = save("iview", "stock", "Stock", "");
    EXPECT_EQ(c.Rows("select ordno, levelno, pagetype from qopages where name = 'PageIvstock'"),
              std::vector<std::string>{"1|0|istock"});
    EXPECT_TRUE(first.DocumentElement().FindNode("Container1"));
    EXPECT_EQ(first.DocumentElement().Attribute("name"), "PageIvstock");
    EXPECT_EQ(c.Stored("qoprops", "app").DocumentElement().FindNode("props").Attribute("LocalNum"), "1");
    EXPECT_TRUE(c.gf().IcompChanged);

    // A caption another page has: the next order number is appended.
    schema.Exec("update qopages set ordno = 11 where name = 'PageIvstock'");
    save("iview", "moves", "Stock", "", true);
    // The highest order number is 11, so the new page gets 12, and its caption becomes Stock_12
    // because Stock is in use. The interactive flag turns the page type prefix from i into n.
    EXPECT_EQ(c.Rows("select caption, ordno, pagetype from qopages where name = 'PageIvmoves'"),
              std::vector<std::string>{"Stock_12|12|nmoves"});

    // Under a parent: parent, visible and type, no order.
    platform::TXMLDocument child = save("tstruct", "ordr", "Orders", "Head1");
    EXPECT_EQ(c.Rows("select parent, visible, type, pagetype from qopages where name = 'PageTsordr'"),
              std::vector<std::string>{"Head1|T|p|tordr"});
    EXPECT_EQ(c.One("select ordno from qopages where name = 'PageTsordr'"), "");
    EXPECT_EQ(child.DocumentElement().Attribute("parent"), "Head1");
    EXPECT_EQ(child.DocumentElement().FindNode("tstruct__ordr").Attribute("transid"), "ordr");
    EXPECT_EQ(c.Rows("select name, sname, stype from qopagedetail where sname = 'ordr'"),
              std::vector<std::string>{"PageTsordr|ordr|t"});

    // Keeping other roles' rows: admin and audit stored, the session has admin and sales.
    schema.Exec("delete from qouseraccess where sname = 'PageTsordr'");
    // The access rows of the earlier save are cleared first, so the two stored here are the whole
    // starting state: one role the session has and one it lacks.
    schema.Exec("insert into qouseraccess (rname, sname, stype) values ('admin', 'PageTsordr', 'p')");
    schema.Exec("insert into qouseraccess (rname, sname, stype) values ('audit', 'PageTsordr', 'p')");
    save("tstruct", "ordr", "Orders", "Head1", false, true);
    // With the flag set, audit survives though the session lacks that role, admin is not doubled,
    // and sales is added.
    EXPECT_EQ(c.Rows("select rname from qouseraccess where sname = 'PageTsordr' order by rname"),
              (std::vector<std::string>{"admin", "audit", "sales"}));
    // Without the flag every old row goes.
    save("tstruct", "ordr", "Orders", "Head1");
    EXPECT_EQ(c.Rows("select rname from qouseraccess where sname = 'PageTsordr' order by rname"),
              (std::vector<std::string>{"admin", "sales"}));
    // Written three times, the page keeps its one detail row; other pages' rows stay.
    EXPECT_EQ(c.Rows("select name, sname, stype from qopagedetail order by name"),
              (std::vector<std::string>{"PageIvmoves|moves|i", "PageIvstock|stock|i", "PageTsordr|ordr|t"}));
    // Unlike a rewrite through WriteIviewDef, every save here takes a number, even for a page that
    // exists: stock 1, moves 2, and the three saves of ordr 3, 4 and 5.
    EXPECT_EQ(c.Stored("qoprops", "app").DocumentElement().FindNode("props").Attribute("LocalNum"), "5");

    // Removing a page that does not exist changes nothing and logs nothing.
    const size_t traced = c.trace.size();
    TAutoPageCreate r;
    r.Qop = c.provider.get();
    r.pname = "PageIvnothing";
    r.RemoveUserAccess();
    for (size_t i = traced; i < c.trace.size(); ++i) EXPECT_EQ(c.trace[i].find("<error>"), std::string::npos);
}

// ---- the flattened iview tables

// Every header code the header row reads.
inline const char* const kHeaderCodes[] = {
    "b9",  "b10", "b11", "b15", "b16", "a11", "a57", "a3",  "a4",  "a5",  "a6",  "a7",  "a8",  "a9",  "a10",
    "a12", "a13", "a14", "a15", "a16", "a17", "a18", "a19", "b12", "b13", "b14", "b17", "a35", "a31", "a32",
    "a33", "a34", "a36", "a37", "a38", "a39", "a40", "a21", "a41", "a42", "a43", "a44", "a45", "a46", "a47",
    "a48", "a49", "a50", "a60", "b18", "b21", "b23", "b22", "a51", "a52", "a53", "a54", "a55", "a63", "a64"};

// `a51` is the code that feeds both the page size and the form to open, so callers vary it to
// reach the different outcomes. The blanks around the 3 in parrange are deliberate: the stored
// value must come out as "3".
inline std::string HeaderXml(const std::string& a51, const std::string& extra = "") {
    std::string x = "<iview cat=\"iview\" parrange=\" 3 \">";
    for (const char* code : kHeaderCodes) {
        std::string v;
        const std::string c = code;
        if (c == "a11")
            v = "TRUE";
        else if (c == "a51")
            v = a51;
        else if (c == "a4" || c == "a8" || c == "a35" || c == "a32" || c == "a50" || c == "a60" || c == "b22")
            v = "2";
        else if (c == "a3")
            v = "orders";
        else
            v = "v" + c;
        x += "<" + c + (c == "a3" ? " ptable=\"ord\"" : "") + ">" + v + "</" + c + ">";
    }
    return x + extra + "</iview>";
}

// Flags come in several spellings (true, no, False) to check that they are stored as T or F, and
// the type Date/Time is stored as D. The two fonts become one text, "Red~b@#Blue~i@#", each closed
// by "@#".
inline std::string ColumnXml(const std::string& name, const std::string& cat, bool withWidth = true) {
    std::string x = "<" + name + " cat=\"" + cat + "\"><a1>Task1</a1><a2>" + name + "</a2><a3>Cap " + name +
                    "</a3><a4>Date/Time</a4><a5>2</a5><a6/><a7>true</a7><a8>no</a8><a21>False</a21>";
    for (const char* code : {"a13", "a10", "a11", "a14", "a15", "a16", "a19", "a12", "a9", "a18", "a53",
                             "a54", "a55", "a58", "a59", "a62"})
        x += std::string("<") + code + ">x</" + code + ">";
    x += "<a61>1</a61>";
    // A column without a17 gets no row, but it still uses up its order number: of c1, c2 and c3,
    // the rows kept are 1 and 3.
    if (withWidth) x += "<a17>80</a17>";
    return x + "<a22><f textstyle=\"b\">Red</f><f textstyle=\"i\">Blue</f></a22></" + name + ">";
}

// Builds a document with something for each of the flattened tables. It also holds two entries
// that must give no row: column c2 without a width and parameter p2 without "ord". The expected
// counts of the cases below rest on these, so a new element here changes them.
inline std::string FullIviewXml(const std::string& name, bool withComps = true,
                                const std::string& a51 = "25") {
    std::string x = "<root name=\"" + name + "\" caption=\"Cap " + name + "\">" + HeaderXml(a51);
    x += ColumnXml("c1", "querycol") + ColumnXml("c2", "column", false) + ColumnXml("c3", "column");
    // The head has a colour and the foot has none, so the footer colour must be stored empty and
    // not copied from the header.
    x += "<st1 cat=\"subtotals\" totalontop=\"true\"><a1>c1</a1><a4 fcolor=\"clRed\">Head</a4><a5>Foot</a5>"
         "<a12>Sub</a12><a13>1</a13><a18>false</a18><a7>true</a7></st1>";
    if (withComps)
        x += "<comps cat=\"comps\" LocalNum=\"9\" btn=\"2\" vupd=\"t\" pnlheight=\"40\">"
             "<btn1 caption=\"Print\" hint=\"Print it\" img=\"print.bmp\" task=\"print\"/><btn2 "
             "caption=\"View\"/></comps>";
    x += "<p1 cat=\"params\" ord=\"1\"><a0>p1</a0><a1>Task1</a1><a2>From</a2><a4>Date/Time</a4>"
         "<a6 sugg=\"true\">e</a6><a10/><a21>false</a21><a11>select 1</a11><a5>0</a5><a56/><a13>accept</a13>"
         "<a15><s>p2</s></a15><a9>false</a9><a14>false</a14><a12>true</a12>"
         "<a16><c ci=\"1\" cn=\"Name\"/><c ci=\"2\" cn=\"Code\"/></a16></p1>";
    x += "<p2 cat=\"params\"><a0>p2</a0></p2>";  // no "ord": no row
    // The SQL is given in lines, and each is stored with a line break after it, the last included.
    // The expression in ex1 is plain text and gets none.
    x += "<row1 cat=\"sql\"><a1>Task1</a1><a2><l0>select a</l0><l1>from b</l1><l2>where c</l2></a2><a3/>"
         "<a4>ReportSQL</a4></row1>";
    x += "<ex1 cat=\"expr\"><a1>Task2</a1><a2>1+1</a2><a3>rel</a3><a4>expr</a4></ex1>";
    // The third value has no `n`, so its field is stored empty while its value c3 is kept. The
    // second link has no values or flags, and its flags are stored as F.
    x += "<hyperlinks cat=\"hyperlinks\"><h1 sname=\"ordr\" source=\"c1\" pop=\"True\" refresh=\"no\" "
         "load=\"true\">"
         "<v n=\"id\" v=\"c1\"/><v n=\"d\" v=\"c2\"/><v v=\"c3\"/></h1><h2 sname=\"cust\"/></hyperlinks>";
    return x + "</root>";
}

// Adds up the rows of one iview over the nine flattened tables. Since it gives only a total, a row
// missing in one table and one too many in another would cancel out.
inline int FlatRows(Conn& c, const std::string& name) {
    int n = 0;
    for (const char* t : {"iviewmain", "iviewcols", "iviewsubtotals", "iviewbuttons", "iviewcomps",
                          "iviewparams", "iviewsql", "iviewhyplink", "iviewhypparval"})
        n += c.Count(t, "iname = '" + name + "'");
    return n;
}

inline void FlattenedTablesFromADefinition(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(FullIviewXml("iv1"));
    TIViewTables w(c.provider.get());
    w.enode = doc.DocumentElement();
    // The iview's name is read from the root element, as `iname` has not been set on this writer.
    w.InsertIntoIViewTables();
    EXPECT_EQ(w.ErrorMsg, "");
    EXPECT_EQ(
        c.Rows("select caption, grand_total, load_tstruct, ptable, details_in_footer, parrange, page_size, "
               "open_form, header_align from iviewmain where iname = 'iv1'"),
        std::vector<std::string>{"Cap iv1|T|orders|ord|F|3|25|25|"});
    // c2 is absent and c3 keeps order 3. The query name is stored for the "querycol" column but
    // left empty for a plain "column", though both documents carry Task1.
    EXPECT_EQ(c.Rows("select f_name, ordno, colcat, datatype, running_total, display_total, query_name, "
                     "set_cellfont from iviewcols order by ordno"),
              (std::vector<std::string>{"c1|1|querycol|D|T|F|Task1|Red~b@#Blue~i@#",
                                        "c3|3|column|D|T|F||Red~b@#Blue~i@#"}));
    EXPECT_EQ(
        c.Rows("select key_column, header_color, footer_color, total_ontop, pageskip from iviewsubtotals"),
        std::vector<std::string>{"c1|clRed||T|T"});
    EXPECT_EQ(c.Rows("select button_name, ordno, caption, hint, img, btask from iviewbuttons order by ordno"),
              (std::vector<std::string>{"btn1|1|Print|Print it|print.bmp|print", "btn2|2|View|||"}));
    EXPECT_EQ(c.Rows("select localnum, abtn, vupd, pnl_height from iviewcomps"),
              std::vector<std::string>{"9|2|t|40"});
    // The two pick-list columns are joined as number~name pairs, each closed by "@#", and p2 in
    // a15 becomes the dependency list.
    EXPECT_EQ(
        c.Rows("select pname, pord, ordno, dtype, suggestive, deps, clrcache, picklist_cols, param_width "
               "from iviewparams"),
        std::vector<std::string>{"p1|1|1|D|T|p2|F|1~Name@#2~Code@#|"});
    EXPECT_EQ(c.Rows("select sname, ordno, cat, task, type, scripttext from iviewsql order by ordno"),
              (std::vector<std::string>{"row1|1|sql|Task1|ReportSQL|select a\r\nfrom b\r\nwhere c\r\n",
                                        "ex1|2|expr|Task2|expr|1+1"}));
    EXPECT_EQ(
        c.Rows("select hypname, sname, popup, hyprefresh, loadname, ordno from iviewhyplink order by ordno"),
        (std::vector<std::string>{"h1|ordr|T|F|T|1", "h2|cust|F|F|F|2"}));
    EXPECT_EQ(c.Rows("select field, parvalue from iviewhypparval order by parvalue"),
              (std::vector<std::string>{"id|c1", "d|c2", "|c3"}));
    const int once = FlatRows(c, "iv1");
    // In the order of the tables: header 1, columns 2, subtotals 1, buttons 2, components 1,
    // parameters 1, SQL 2, links 2 and link values 3, which makes 15.
    EXPECT_EQ(once, 1 + 2 + 1 + 2 + 1 + 1 + 2 + 2 + 3);

    // Written again: the same rows.
    w.InsertIntoIViewTables();
    EXPECT_EQ(FlatRows(c, "iv1"), once);
    // Deleted: only the components row stays.
    w.iname = "iv1";
    // The delete works by `iname`, so that must be set to the iview meant before the call.
    w.DeleteRecordsInIviewTables();
    EXPECT_EQ(FlatRows(c, "iv1"), 1);
    EXPECT_EQ(c.Count("iviewcomps", "iname = 'iv1'"), 1);
    w.InsertIntoIViewTables();
    // The components row left by the delete must not be doubled by the next insert.
    EXPECT_EQ(c.Count("iviewcomps", "iname = 'iv1'"), 1);

    // A form name where the page size is read: the row is written without a page size.
    platform::TXMLDocument form = platform::TXMLDocument::FromXML(FullIviewXml("iv2", true, "ordr"));
    w.enode = form.DocumentElement();
    w.InsertIntoIViewTables();
    EXPECT_EQ(c.Rows("select open_form, page_size from iviewmain where iname = 'iv2'"),
              std::vector<std::string>{"ordr|"});
    platform::TXMLDocument empty = platform::TXMLDocument::FromXML(FullIviewXml("iv5", true, ""));
    w.enode = empty.DocumentElement();
    w.InsertIntoIViewTables();
    // An empty a51 is stored as page size 0, whereas a text that is no number, as in iv2, leaves
    // the page size empty.
    EXPECT_EQ(c.One("select page_size from iviewmain where iname = 'iv5'"), "0");

    // No "comps": header, columns and subtotals are written, then the call fails.
    platform::TXMLDocument nocomps = platform::TXMLDocument::FromXML(FullIviewXml("iv3", false));
    w.enode = nocomps.DocumentElement();
    EXPECT_THROW(w.InsertIntoIViewTables(), std::exception);
    // Nothing is rolled back when the call throws: rows written before the components step remain,
    // and the parameters, SQL and links that come after it are missing.
    EXPECT_EQ(c.Count("iviewmain", "iname = 'iv3'"), 1);
    EXPECT_EQ(c.Count("iviewcols", "iname = 'iv3'"), 2);
    EXPECT_EQ(c.Count("iviewsubtotals", "iname = 'iv3'"), 1);
    EXPECT_EQ(c.Count("iviewparams", "iname = 'iv3'") + c.Count("iviewsql", "iname = 'iv3'") +
                  c.Count("iviewhyplink", "iname = 'iv3'"),
              0);

    // No header element: no header row, the failure in ErrorMsg, the other tables written.
    platform::TXMLDocument nohead = platform::TXMLDocument::FromXML("<root name=\"iv4\"><comps/>" +
                                                                    ColumnXml("c1", "querycol") + "</root>");
    w.enode = nohead.DocumentElement();
    // The empty "comps" element keeps this call from throwing as iv3 did, so the missing header is
    // the one problem and is reported through ErrorMsg.
    w.InsertIntoIViewTables();
    EXPECT_NE(w.ErrorMsg, "");
    EXPECT_EQ(c.Count("iviewmain", "iname = 'iv4'"), 0);
    EXPECT_EQ(c.Count("iviewcols", "iname = 'iv4'"), 1);
}

// Splits a file at CR LF. A break at the very end adds no empty line, so "a\r\nb\r\n" gives two
// lines, and a last line without a break is still counted. An empty file gives none.
inline std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> out;
    const std::string text = ReadBytes(file);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // When no break is left, `end` is npos and the length is far too large, but substr cuts it
        // at the end of the text.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

inline void WritersLogsAndWholeRebuild(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    // Three live writers take names of the stem followed by the counters tried so far (1, 12, 123, ...):
    // each the first one free, since writers of other test programs may hold the first ones.
    auto a = std::make_unique<TIViewTables>(c.provider.get());
    auto b = std::make_unique<TIViewTables>(c.provider.get());
    auto d = std::make_unique<TIViewTables>(c.provider.get());
    const std::regex names("iviewtbl_service[0-9]*\\.txt");
    for (const TIViewTables* w : {a.get(), b.get(), d.get()})
        EXPECT_TRUE(std::regex_match(w->LogFileName(), names)) << w->LogFileName();
    // Live writers never share a name.
    EXPECT_NE(a->LogFileName(), b->LogFileName());
    EXPECT_NE(b->LogFileName(), d->LogFileName());
    EXPECT_NE(a->LogFileName(), d->LogFileName());
    b.reset();
    d.reset();
    // Compared with `a` alone, the one earlier writer still alive; it may well get a name that `b`
    // or `d` had.
    auto again = std::make_unique<TIViewTables>(c.provider.get());
    EXPECT_NE(again->LogFileName(), a->LogFileName());  // held names stay taken
    again.reset();

    // Three stored iviews, the second unreadable.
    for (const char* n : {"r1", "r2", "r3"}) {
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(FullIviewXml(n));
        c.provider->SetStructure("iviews", n, std::string("Cap ") + n, doc, false);
    }
    // Cuts the stored XML short directly in the table, so that the rebuild meets a definition it
    // cannot parse between two good ones.
    schema.Exec("update iviews set props = '<root><broken' where name = 'r2'");
    std::vector<std::string> progress;
    // The callback writes to a local list, so the writer must not report progress after that list
    // is gone.
    a->pnlBtm = [&progress](const std::string& t) { progress.push_back(t); };
    a->UpdateIViewTables();
    EXPECT_GT(FlatRows(c, "r1"), 10);
    // The unreadable iview gives no rows and does not stop the rebuild: r3 is written in full, and
    // ErrorMsg still tells of the failure.
    EXPECT_EQ(FlatRows(c, "r2"), 0);
    EXPECT_EQ(FlatRows(c, "r3"), FlatRows(c, "r1"));
    EXPECT_NE(a->ErrorMsg, "");
    std::sort(progress.begin(), progress.end());  // the names come in the order the server gives
    EXPECT_EQ(progress, (std::vector<std::string>{"Storing Values to r1(IView) tables",
                                                  "Storing Values to r3(IView) tables"}));
    // The name is copied first because the writer is destroyed before its log is read. Five lines
    // are expected: 1 for r2, and 2 each for r1 and r3, from column c2 and parameter p2.
    const std::string logFile = a->LogFileName();
    a.reset();
    // One line for the unreadable iview, and per rebuilt iview one for its column without a width and
    // one for its parameter without an order.
    EXPECT_EQ(Lines(logFile).size(), 5u);
    // The checks above do not leave the function when they fail, so the log is removed even if its
    // line count is wrong.
    std::filesystem::remove(logFile);
}

}  // namespace ivtest

// Every case above as a test of `Suite`.
#define QO_IVIEW_SERVER_CASES(Suite, key, kind)                                                          \
    QO_SERVER_CASES(Suite, key, kind, ivtest, WriteIviewDefStoresANewIview, DefaultPageFlagsHideThePage, \
                    StoredActionsAreCarriedOver, PageWriterCases, FlattenedTablesFromADefinition,        \
                    WritersLogsAndWholeRebuild)
