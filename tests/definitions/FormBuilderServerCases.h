#pragma once
// Cases of the form structure builder's write of a definition that run alike on every real server: the
// stored form without its working element and with the stored actions merged, the menu page with its
// order, icon and visibility, the shared list view with users' copies, an import failure, a publish
// write, and a DC table rename; the per-server test files call them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/ServerCase.h"

// The builder's script step on its own.
struct TCreateStructureTestAccess {
    static std::string ScriptNodes(TCreateStructure& b, const std::string& form, const std::string& stored) {
        b.FName = form;
        b.fxml = platform::TXMLDocument::FromXML("<root pform=\"yes\"/>");
        b.enode = b.fxml.DocumentElement();
        const platform::TXMLDocument old = platform::TXMLDocument::FromXML(stored);
        b.actnode = old.DocumentElement().FindNode("actions");
        b.AddScriptNodes();
        return b.fxml.DocumentElement().Xml();
    }
};

namespace formtest {

using ivtest::Conn;
using ivtest::Schema;

// Form "cust" with DC 1 on `table`; `temp` is the working element's content (none when empty); `extra`
// goes before "iframes".
inline std::string CustForm(const std::string& table, const std::string& temp,
                            const std::string& extra = "") {
    return "<root pform=\"yes\">"
           "<cust cat=\"tstruct\"><a1>cust</a1><a2>Customers</a2><a18>False</a18><a25>False</a25>"
           "<a27>False</a27></cust>"
           "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Customer</a2><a3>1</a3><a5>" +
           table +
           "</a5><a6>False</a6><a7>True</a7></dc1>"
           "<custname cat=\"field\" dcno=\"1\"><a1>custname</a1><a2>Name</a2><a3>Character</a3><a4>40</a4>"
           "<a5>0</a5><a6>Accept</a6><a7/><a8>False</a8><a9>False</a9><a12>True</a12><a15>False</a15>"
           "<a17>False</a17></custname>"
           "<creditlimit cat=\"field\" dcno=\"1\"><a1>creditlimit</a1><a2>Credit limit</a2><a3>Numeric</a3>"
           "<a4>12</a4><a5>2</a5><a6>Accept</a6><a7/><a8>False</a8><a9>True</a9><a12>True</a12><a15>True</"
           "a15>"
           "<a17>False</a17><a52>True</a52></creditlimit>"
           "<memo cat=\"field\" dcno=\"1\"><a1>memo</a1><a2>Memo</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
           "<a6>Accept</a6><a7/><a8>False</a8><a9>True</a9><a12>False</a12><a15>True</a15><a17>False</a17></"
           "memo>"
           "<comps cat=\"comps\"><x__headtext font=\"Arial,10,tfff\"/><btn1 hint=\"New\" "
           "task=\"new\"/></comps>" +
           extra + "<iframes cat=\"iframes\" layout=\"default\"/>" +
           (temp.empty() ? std::string() : "<temp>" + temp + "</temp>") + "</root>";
}

// The write as the installer runs it; raises what the builder raises.
inline void Write(Conn& c, const std::string& xml, bool publish = false) {
    TCreateStructure b(c.provider.get());
    b.servicename = "WriteTStructDef";
    b.FName = "cust";
    b.bIsPublishStructure = publish;
    b.WriteTStructDef("cust", xml);
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names of the child elements of `parent`, joined by ",".
inline std::string Children(const platform::TXMLNode& parent) {
    std::string out;
    if (!parent) return "<none>";
    for (const platform::TXMLNode& n : parent.ChildElements()) out += (out.empty() ? "" : ",") + n.NodeName();
    return out;
}

inline std::string Columns(const platform::TXMLDocument& lv) {
    std::string out;
    for (const platform::TXMLNode& n : lv.DocumentElement().ChildElements())
        if (n.Attribute("cat") == "querycol") out += (out.empty() ? "" : ",") + n.NodeName();
    return out;
}

inline void Connected(Conn& c) {
    TGeneralFunctions& g = c.gf();
    g.userroles = "admin";
    g.exepath = c.work.path().string();
    g.Qop_logstr = "log";
}

inline void WriteStoresTheFormWithItsPageAndListView(const testsupport::ServerSettings& s,
                                                     const std::string& kind) {
    Schema schema(s, kind, "<root><props LocalNum=\"5\"><envvar><siteno>1</siteno></envvar></props></root>");
    Conn c(schema, kind, s);
    Connected(c);

    // A release file: no caption of its own in "temp" (the header's is taken), a list view, a visible page.
    Write(c, CustForm("customer", "<listview>true</listview><defpage>true</defpage>"));
    platform::TXMLDocument stored = c.Stored("tstructs", "cust");
    ASSERT_TRUE(stored.DocumentElement().FindNode("cust")) << stored.Xml();
    EXPECT_FALSE(stored.DocumentElement().FindNode("temp")) << "the working element is never stored";
    EXPECT_EQ(c.Count("customer"), 0) << "the import made the DC table";
    EXPECT_EQ(c.Rows("select name, caption, visible from qopages where name = 'PageTscust'"),
              std::vector<std::string>{"PageTscust|Customers|T"});
    EXPECT_EQ(c.Rows("select name, sname, stype from qopagedetail"),
              std::vector<std::string>{"PageTscust|cust|t"});
    EXPECT_EQ(c.Rows("select username, transid from lviews where name = 'cust'"),
              std::vector<std::string>{"all|cust"});
    platform::TXMLDocument lv = c.provider->GetStructure("lviews", "cust", "", "", "all");
    EXPECT_EQ(Columns(lv), "custname,creditlimit,recordid,wkstatus") << lv.Xml();
    const platform::TXMLNode self = lv.DocumentElement().FindNode("hyperlinks").FindNode("selfhyp");
    ASSERT_TRUE(self) << lv.Xml();
    EXPECT_EQ(self.Attribute("source"), "custname");
    EXPECT_EQ(lv.DocumentElement().FindNode("comps").FindNode("x__head").Attribute("font"), "Arial,10,tfff");
    EXPECT_EQ(lv.DocumentElement().FindNode("comps").FindNode("btn8").Attribute("task"), "new");
    const std::string log = ReadText(c.work.path() / "import.txt");
    EXPECT_NE(log.find("Executing ImportStructXMLandCreateTransactionTables..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Error in"), std::string::npos) << log;

    // The stored definition now has actions; the page was moved and given an icon; a user copied the list
    // view and shows a column of a field the form no longer has.
    stored = c.Stored("tstructs", "cust");
    platform::TXMLNode actions = stored.DocumentElement().AddChild("actions");
    actions.SetAttribute("cat", "actions");
    actions.AddChild("a1").SetAttribute("v", "stored");
    actions.AddChild("a2").SetAttribute("scripts", "yes");
    actions.AddChild("a3").SetAttribute("scripts", "Yes");
    c.provider->SetStructure("tstructs", "cust", "Customers", stored, false);
    schema.Exec("update qopages set ordno = 7, levelno = 1, icon = 'star' where name = 'PageTscust'");
    platform::TXMLDocument mine = platform::TXMLDocument::FromXML(
        "<root><custname cat=\"querycol\"/><oldfld cat=\"querycol\"/><row1 cat=\"sql\"><a2>select "
        "a1.customerid "
        "recordid, a1.custname, a1.oldfld from customer a1</a2></row1></root>");
    c.provider->SetStructure("lviews", "cust", "Customers", "u1", mine, false);

    // The designer's write: its own caption and its own "actions" entry a1; two "temp" elements, the first
    // counts.
    std::string designer =
        CustForm("customer",
                 "<listview>TRUE</listview><defpage>true</defpage><menupos>Default</menupos>"
                 "<fcaption>Clients</fcaption>",
                 "<actions cat=\"actions\"><a1 v=\"mine\"/></actions>");
    designer.insert(designer.rfind("</root>"),
                    "<temp><fcaption>Ignored</fcaption><listview>false</listview></temp>");
    Write(c, designer);
    stored = c.Stored("tstructs", "cust");
    EXPECT_EQ(Children(stored.DocumentElement().FindNode("actions")), "a1,a3");
    EXPECT_EQ(stored.DocumentElement().FindNode("actions").FindNode("a1").Attribute("v"), "mine");
    int actionElements = 0;
    for (const platform::TXMLNode& n : stored.DocumentElement().ChildElements())
        actionElements += n.NodeName() == "actions";
    EXPECT_EQ(actionElements, 1);
    EXPECT_EQ(c.Rows("select caption, ordno, levelno, icon, visible from qopages where name = 'PageTscust'"),
              std::vector<std::string>{"Customers|7|1|star|T"})
        << "an existing page is kept as it stands, its order and icon written back";
    EXPECT_EQ(c.Count("qopages"), 1);
    EXPECT_EQ(c.Rows("select username from lviews where name = 'cust' order by username"),
              (std::vector<std::string>{"all", "u1"}));
    platform::TXMLDocument copy = c.provider->GetStructure("lviews", "cust", "", "", "u1");
    EXPECT_EQ(Columns(copy), "custname") << copy.Xml();
    EXPECT_EQ(copy.DocumentElement().FindNode("row1").FindNode("a2").Text(),
              "select a1.customerid recordid, a1.custname from customer a1");
    EXPECT_TRUE(copy.DocumentElement().FindNode("hyperlinks").FindNode("selfhyp")) << copy.Xml();
    EXPECT_EQ(c.provider->GetStructure("lviews", "cust", "", "", "all")
                  .DocumentElement()
                  .FindNode("comps")
                  .FindNode("x__head")
                  .Attribute("caption"),
              "Clients");

    // A publish write leaves list view and page alone.
    Write(c, CustForm("customer", "<defpage>false</defpage>"), true);
    EXPECT_EQ(c.Count("lviews", "name = 'cust'"), 2);
    EXPECT_EQ(c.One("select visible from qopages where name = 'PageTscust'"), "T");

    // A form not listed: hidden page; no list view: every row goes.
    Write(c, CustForm("customer", "<defpage>false</defpage>"));
    EXPECT_EQ(c.One("select visible from qopages where name = 'PageTscust'"), "F");
    EXPECT_EQ(c.Count("lviews", "name = 'cust'"), 0);
    // An empty text is a traced no-op.
    Write(c, "");
    EXPECT_EQ(c.Count("tstructs", "name = 'cust'"), 1);

    // A failure the engine records is raised with its message; nothing after the import runs.
    schema.Exec("update qopages set visible = 'T' where name = 'PageTscust'");
    schema.Exec("update tstructs set props = 'not a definition' where name = 'cust'");
    try {
        Write(c, CustForm("customer", "<defpage>false</defpage>"));
        ADD_FAILURE() << "the write reported success";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error in ImportStructXMLandCreateTransactionTables ", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(c.One("select visible from qopages where name = 'PageTscust'"), "T");
}

inline void RenamedDCTableMovesItsRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props LocalNum=\"5\"><envvar><siteno>1</siteno></envvar></props></root>");
    Conn c(schema, kind, s);
    Connected(c);
    Write(c, CustForm("customer", "<listview>false</listview>"));
    schema.Exec("insert into customer (customerid, custname, creditlimit) values (11, 'Ann', 5)");
    schema.Exec("insert into customer (customerid, custname, creditlimit) values (12, 'Bob', 7)");
    // A table of another form that a forged entry names.
    schema.Exec("create table keepme (keepmeid numeric(16), custname varchar(40))");
    schema.Exec("insert into keepme values (99, 'Zed')");
    schema.Exec(
        "insert into qopdef_dc (stransid, name, tablename, oldtablename, deleteoldtable) values "
        "('cust', 'dc1', 'custnew', 'customer', 'Yes')");
    Write(c, CustForm(
                 "custnew",
                 "<listview>false</listview><changeddc>keepme~custnew~yes,customer~custnew~yes</changeddc>"));
    EXPECT_EQ(c.Rows("select custnewid, custname, creditlimit from custnew order by custnewid"),
              (std::vector<std::string>{"11|Ann|5", "12|Bob|7"}));
    EXPECT_EQ(c.Count("keepme"), 1) << "a change this form's rows do not hold is skipped";
    EXPECT_THROW(c.Count("customer"), std::exception) << "the old table is dropped after the copy";
    bool skipped = false;
    for (const std::string& t : c.trace)
        skipped = skipped || t.rfind("log\\DropDCTables - skipped keepme", 0) == 0;
    EXPECT_TRUE(skipped);
}

inline void ScriptRowsBecomeActions(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "");
    Conn c(schema, kind, s);
    Connected(c);
    // Out of name order; three lines, an empty script, one empty line; another form's row.
    schema.Exec(
        "insert into qopdef_script (stransid, name, caption, event, object, control_type, "
        "exp_editor_script) values ('Cust', 'b', 'B', 'onsave', 'dc1', 'T', 'x := 1\ny := 2\n\n')");
    schema.Exec(
        "insert into qopdef_script (stransid, name, caption, event, object, control_type, "
        "exp_editor_script) values ('cust', 'a', 'A', 'onload', '', 'f', '')");
    schema.Exec(
        "insert into qopdef_script (stransid, name, caption, event, object, control_type, "
        "exp_editor_script) values ('cust', 'c', 'C', 'onload', '', '', '\n')");
    schema.Exec("insert into qopdef_script (stransid, name, caption) values ('other', 'z', 'Z')");
    TCreateStructure b(c.provider.get());
    const std::string xml = TCreateStructureTestAccess::ScriptNodes(
        b, "cust",
        "<root><actions><k1 scripts=\"no\"/><k2 scripts=\"yes\"/><k3 scripts=\"Yes\"/></actions></root>");
    const std::string step = "op=\"5\" task=\"scripts\" type=\"\" sname=\"\" apply=\"\" applyon=\"\"";
    const std::string attrs = "type=\"tstruct\"";
    EXPECT_EQ(
        xml,
        "<root pform=\"yes\"><actions cat=\"actions\"><k1 scripts=\"no\"/><k3 scripts=\"Yes\"/></actions>"
        "<scripts cat=\"actions\">"
        "<a cap=\"A\" " +
            attrs +
            " apply=\"onload\" applyon=\"\" sname=\"cust\" scripts=\"yes\" desc=\"\" "
            "failmessage=\"\" validate=\"no\" formcontrol=\"false\" breakonerror=\"no\" localnum=\"1\">"
            "<r1 id=\"a1\" " +
            step +
            "><param1 task=\"scripts\" op=\"7\"/></r1></a>"
            "<b cap=\"B\" " +
            attrs +
            " apply=\"onsave\" applyon=\"dc1\" sname=\"cust\" scripts=\"yes\" desc=\"\" "
            "failmessage=\"\" validate=\"no\" formcontrol=\"true\" breakonerror=\"no\" localnum=\"4\">"
            "<r1 id=\"a1\" " +
            step +
            "><param1 task=\"scripts\" op=\"7\"><exprset><l0>x := 1</l0><l1>y := 2</l1>"
            "<l2></l2></exprset></param1></r1></b>"
            "<c cap=\"C\" " +
            attrs +
            " apply=\"onload\" applyon=\"\" sname=\"cust\" scripts=\"yes\" desc=\"\" "
            "failmessage=\"\" validate=\"no\" formcontrol=\"false\" breakonerror=\"no\" localnum=\"2\">"
            "<r1 id=\"a1\" " +
            step +
            "><param1 task=\"scripts\" op=\"7\"><exprset><l0></l0></exprset></param1>"
            "</r1></c></scripts></root>");
}

// A release file whose header names no form, as the installer prepares it: the write raises naming the
// file, and nothing of it is stored (no definition, page, list view or design rows).
inline void NamelessFormIsRefused(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    Connected(c);
    std::string message;
    try {
        Write(c,
              "<o><temp><defpage>true</defpage><listview>true</listview></temp>"
              "<iframes cat=\"iframes\" layout=\"default\"/></o>");
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("Form definition cust.trn names no form"), std::string::npos) << message;
    for (const char* table : {"tstructs", "qopages", "lviews", "qopflds", "qopdc"})
        EXPECT_EQ(c.Count(table), 0) << table;
}

}  // namespace formtest

// Every case above as a test of `Suite`.
#define QO_FORM_BUILDER_SERVER_CASES(Suite, key, kind)                                    \
    QO_SERVER_CASES(Suite, key, kind, formtest, WriteStoresTheFormWithItsPageAndListView, \
                    RenamedDCTableMovesItsRows, ScriptRowsBecomeActions, NamelessFormIsRefused)
