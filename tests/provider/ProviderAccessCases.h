#pragma once
// Access rights on a real server: the rights tree, the access editing document, their saving, and the
// merged access of a user's roles; the per-server test files call these cases.
#include "tests/provider/ProviderMenuCases.h"

namespace provtest {

inline std::string Norm(const std::string& xml) {
    return platform::TXMLDocument::FromXML(xml).Xml();
}

inline void AccessRightsRoundTrip(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    WritePages(db, {{"Head1", "Sales", "h", "", "", 0},
                    {"Page1", "Orders", "p", "Head1", "tsale", 1},
                    {"Page2", "Early", "p", "Later", "", 1},
                    {"Later", "Later", "h", "", "", 0}});
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().userroles = "default";
    platform::TXMLDocument form = platform::TXMLDocument::FromXML(
        "<root><sale cat=\"tstruct\"><a20>True</a20></sale><qty0 cat=\"field\"><a2>Before</a2></qty0>"
        "<dc1 cat=\"dc\"><a2>Header</a2><a6>False</a6></dc1>"
        "<qty cat=\"field\"><a2>Qty</a2><xml_datatype>Numeric</xml_datatype></qty>"
        "<dc2 cat=\"dc\"><a2>Lines</a2><a6>True</a6></dc2><item cat=\"field\"><a2>Item</a2></item>"
        "<comps><save cat=\"btn\" caption=\"Save\"/><print cat=\"btn\" hint=\"Print it\"/><x "
        "cat=\"lbl\"/></comps>"
        "</root>");
    q.SetStructure("tstructs", "sale", "Sales entry", form, false);
    platform::TXMLDocument iview = platform::TXMLDocument::FromXML("<root/>");
    q.SetStructure("iviews", "stock", "Stock list", iview, false);
    platform::TXMLDocument lview =
        platform::TXMLDocument::FromXML("<root><comps><new cat=\"btn\" caption=\"New\"/></comps></root>");
    q.SetStructure("lviews", "sale", "", "admin", lview, false);
    Exec(db, "update lviews set username = 'admin'");

    // The grant list of two roles: the form and one page.
    platform::TXMLDocument grants = platform::TXMLDocument::FromXML(
        "<g role=\"Sales,clerk\" act=\"T\"><a>tstructs</a><sale parent=\"Tstructs\"/><Page1 "
        "parent=\"Head1\"/></g>");
    EXPECT_EQ(q.AddRoles(grants.DocumentElement()), "success");
    EXPECT_EQ(p.One("select count(*) n from qouseraccess"), "4");
    EXPECT_EQ(p.One("select actflag from qouseraccess where rname = 'Sales' and sname = 'sale'"), "T");
    EXPECT_TRUE(q.RoleExists("sales"));
    EXPECT_FALSE(q.RoleExists("nobody"));

    auto tree = [&](const std::string& role) {
        platform::TXMLDocument t = platform::TXMLDocument::FromXML("<r><Tstructs/><Iviews/><Pages/></r>");
        platform::TXMLNode root = t.DocumentElement();
        q.LoadItems(root.FindNode("Tstructs"), "tstructs", role);
        q.LoadItems(root.FindNode("Iviews"), "iviews", role);
        q.LoadItems(root.FindNode("Pages"), "pages", role);
        q.LoadAccess(root, role);
        return t;
    };
    platform::TXMLDocument t = tree("Sales");
    platform::TXMLNode root = t.DocumentElement();
    EXPECT_EQ(root.FindNode("Tstructs").Attribute("checked"), "true");
    EXPECT_EQ(root.FindNode("Tstructs").FindNode("sale").Attribute("checked"), "true");
    EXPECT_EQ(root.FindNode("Tstructs").FindNode("sale").Attribute("cap"), "Sales entry");
    EXPECT_FALSE(root.FindNode("Iviews").HasAttribute("checked"));
    EXPECT_EQ(root.FindNode("Iviews").FindNode("stock").Attribute("checked"), "false");
    platform::TXMLNode page1 = root.FindNode("Pages").FindNode("Head1").FindNode("Page1");
    ASSERT_TRUE(page1);
    EXPECT_EQ(page1.Attribute("checked"), "true");
    EXPECT_EQ(page1.Attribute("sname"), "tsale");
    EXPECT_EQ(root.FindNode("Pages").FindNode("Head1").Attribute("type"), "parent");
    EXPECT_TRUE(root.FindNode("Pages").FindNode("Page2"));  // its parent comes later: placed at the top
    t = tree("nobody");
    EXPECT_EQ(t.DocumentElement().FindNode("Pages").Attribute("checked"), "false");
    t = tree("default");
    EXPECT_EQ(t.DocumentElement().FindNode("Iviews").FindNode("stock").Attribute("checked"), "true");

    // The access editing document of the form, narrowed and saved for the role, then read back.
    auto editing = [&] {
        platform::TXMLDocument e = platform::TXMLDocument::FromXML(
            "<e><dcs/><fields/><tcfld/><buttons/><listviewbuttons/><tcexpr/></e>");
        q.LoadTstructDetails(e.DocumentElement(), "sale");
        return e;
    };
    platform::TXMLDocument e = editing();
    platform::TXMLNode en = e.DocumentElement();
    EXPECT_EQ(Norm(en.FindNode("tcfld").Xml()), Norm("<tcfld><qty0/><qty/></tcfld>"));
    EXPECT_EQ(en.FindNode("buttons").FindNode("print").Attribute("cap"), "Print it");
    EXPECT_FALSE(en.FindNode("buttons").FindNode("x"));
    EXPECT_EQ(en.FindNode("listviewbuttons").FindNode("new").Attribute("cap"), "New");
    en.FindNode("dcs").FindNode("dc1").SetAttribute("view", "false");
    en.FindNode("dcs").FindNode("dc1").SetAttribute("enable", "false");
    en.FindNode("fields").FindNode("qty").SetAttribute("enable", "false");
    en.FindNode("buttons").FindNode("save").SetAttribute("view", "false");
    en.FindNode("listviewbuttons").FindNode("new").SetAttribute("enable", "false");
    platform::TXMLDocument rows = platform::TXMLDocument::FromXML(
        "<tcexpr><row><expr>x</expr><view>true</view><edit>false</edit><delete>false</delete><selfld>qty</"
        "selfld>"
        "<opr>Between</opr><val>10</val><bval>20</bval></row><row><expr></expr></row>"
        "<row><expr>y</expr><view>true</view><edit>true</edit><delete>true</delete><selfld>qty</selfld>"
        "<opr>Odd</opr><val>5</val><bval></bval></row></tcexpr>");
    en.RemoveChild(en.FindNode("tcexpr"));
    en.AppendChild(rows.DocumentElement().CloneNode(true));

    platform::TXMLDocument access = platform::TXMLDocument::FromXML("<root><vc/><tc/></root>");
    EXPECT_EQ(q.AddViewControlDetails(en, access.DocumentElement().FindNode("vc")), "");
    EXPECT_EQ(q.AddTransControlDetails(en, access.DocumentElement().FindNode("tc"), "sale"), "");
    EXPECT_EQ(
        Norm(access.Xml()),
        Norm("<root><vc><dc1 c=\"d\" a=\"h\"/><qty c=\"f\" a=\"d\"/><save c=\"b\" a=\"h\"/></vc><tc>"
             "<l1 a=\"v\" f=\"qty\" op=\"btw\" d=\"n\">10,20</l1><l2 a=\"d\" f=\"qty\" op=\"\" d=\"n\">5</l2>"
             "</tc></root>"));
    EXPECT_EQ(q.SaveAccessDetails(access.DocumentElement(), "Sales", "sale", "t"), "done");
    platform::TXMLDocument lvAccess = platform::TXMLDocument::FromXML("<root><vc/></root>");
    EXPECT_EQ(q.AddListViewControlDetails(en.FindNode("listviewbuttons"),
                                          lvAccess.DocumentElement().FindNode("vc")),
              "");
    EXPECT_EQ(q.SaveAccessDetails(lvAccess.DocumentElement(), "Sales", "sale", "l"), "done");

    e = editing();
    en = e.DocumentElement();
    q.LoadAccControl(en, "sale", "Sales", "t", true);
    EXPECT_EQ(en.FindNode("dcs").FindNode("dc1").Attribute("view"), "false");
    EXPECT_EQ(en.FindNode("dcs").FindNode("dc1").Attribute("enable"), "true");
    EXPECT_EQ(en.FindNode("fields").FindNode("qty").Attribute("enable"), "false");
    EXPECT_EQ(en.FindNode("listviewbuttons").FindNode("new").Attribute("enable"), "false");
    ASSERT_EQ(en.FindNode("tcexpr").ChildCount(), 2);
    EXPECT_EQ(Norm(en.FindNode("tcexpr").Child(0).Xml()),
              Norm("<row><expr>if qty Between 10 and 20</expr><view>true</view><edit>false</edit>"
                   "<delete>false</delete><selfld>qty</selfld><opr>Between</opr><val>10</val><bval>20</"
                   "bval></row>"));
    EXPECT_EQ(en.FindNode("tcexpr").Child(1).FindNode("expr").InnerText(), "if qty  5");

    // Taking the form away removes its form and list-view rows; the page row is updated.
    grants = platform::TXMLDocument::FromXML("<g role=\"Sales\" act=\"F\"><Page1 parent=\"Head1\"/></g>");
    EXPECT_EQ(q.AddRoles(grants.DocumentElement()), "success");
    EXPECT_EQ(p.One("select count(*) n from qouseraccess where rname = 'Sales'"), "1");
    EXPECT_EQ(p.One("select actflag from qouseraccess where rname = 'Sales'"), "F");
    // A role list with an empty item handles only the roles before it.
    grants = platform::TXMLDocument::FromXML("<g role=\"r1,,r2\" act=\"T\"><Page1 parent=\"Head1\"/></g>");
    EXPECT_EQ(q.AddRoles(grants.DocumentElement()), "success");
    EXPECT_TRUE(q.RoleExists("r1"));
    EXPECT_FALSE(q.RoleExists("r2"));
}

struct MergeCase {
    const char* sname;
    const char* first;     // the access document of role a (empty: no row)
    const char* second;    // of role b
    const char* expected;  // "none": no document
};

inline void MergedAccessOfTwoRoles(const testsupport::ServerSettings& s, const std::string& kind) {
    const MergeCase cases[] = {
        // Forms: the first role's document, narrowed to what the second also restricts; "d" wins.
        {"tstructs", "<root><vc><f1 c=\"f\" a=\"h\"/><f2 c=\"f\" a=\"d\"/></vc></root>",
         "<root><vc><f1 c=\"f\" a=\"d\"/></vc></root>",
         "<root><t1><root><vc><f1 c=\"f\" a=\"d\"/></vc></root></t1></root>"},
        {"tstructs", "<root><vc><f1 c=\"f\" a=\"h\"/></vc></root>",
         "<root r=\"n\"><vc><f1 c=\"f\" a=\"h\"/></vc></root>",
         "<root><t1><root r=\"n\"><vc><f1 c=\"f\" a=\"h\"/></vc></root></t1></root>"},
        {"tstructs", "", "<root><vc><f1 c=\"f\" a=\"h\"/></vc></root>",
         "<root><t2><root><vc><f1 c=\"f\" a=\"h\"/></vc></root></t2></root>"},
        {"qopages", "<root><vc><x c=\"b\" a=\"h\"/></vc></root>", "<root><vc/></root>",
         "<root><t1><root><vc/></root></t1></root>"},
        // Iviews: the first role's restrictions, plus the first item of each later section; "h" wins.
        {"iviews", "<root><vc><b1 c=\"b\" a=\"h\"/></vc></root>",
         "<root><vc><b1 c=\"b\" a=\"h\"/><b2 c=\"b\" a=\"h\"/></vc></root>",
         "<root><vc><b1 c=\"b\" a=\"h\"/></vc></root>"},
        {"iviews", "<root><vc><b1 c=\"b\" a=\"h\"/></vc></root>",
         "<root><vc><b2 c=\"b\" a=\"h\"/><b1 c=\"b\" a=\"h\"/></vc></root>",
         "<root><vc><b1 c=\"b\" a=\"h\"/><b2 c=\"b\" a=\"h\"/></vc></root>"},
        {"iviews", "<root><vc><b1 c=\"b\" a=\"d\"/></vc></root>",
         "<root><vc><b1 c=\"b\" a=\"h\"/></vc></root>", "<root><vc><b1 c=\"b\" a=\"h\"/></vc></root>"},
        {"lviews", "<root><root></root></root>", "", "<root><root></root></root>"},
        // Rows without documents: the empty root; no rows at all: no document.
        {"iviews", "<root></root>", "<root></root>", "<root></root>"},
        {"iviews", "", "", "none"},
    };
    TestDb db(s, kind);
    for (const char* t : {"tstructs", "iviews", "qopages"})
        Exec(db, std::string("insert into ") + t + " (name, caption, blobno) values ('obj', 'Obj', 1)");
    Exec(db, "insert into lviews (name, caption, blobno, username) values ('obj', 'Obj', 1, 'admin')");
    Prov p(db, kind, s);
    p.gf().userroles = "a,b";
    p.gf().inuserroles = "";
    int n = 0;
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(std::to_string(n++));
        Exec(db, "delete from qouseraccess");
        const std::string letter = std::string(c.sname) == "tstructs" ? "t"
                                   : std::string(c.sname) == "iviews" ? "i"
                                   : std::string(c.sname) == "lviews" ? "l"
                                                                      : "p";
        for (const auto& [role, doc] : {std::pair<std::string, std::string>{"a", c.first}, {"b", c.second}}) {
            if (doc.empty()) continue;
            Exec(db, "insert into qouseraccess (rname, sname, stype, props, blobno) values ('" + role +
                         "', 'obj', '" + letter + "', '" + doc + "', 1)");
        }
        std::optional<platform::TXMLDocument> got = p.provider->CheckStructureAccess(c.sname, "Obj");
        if (std::string(c.expected) == "none") {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->Xml(), Norm(c.expected));
    }
    EXPECT_EQ(p.gf().inuserroles, "'a','b'");
    EXPECT_FALSE(p.provider->CheckStructureAccess("qousers", "Obj").has_value());
}

// One check sends its existence read and every role's read to the server together (one round trip on
// PostgreSQL): each answer still goes to its own role, in the order of the session's roles (a role without
// a row among them, a role named twice), and the answers a refused check leaves unused are not taken by
// the next check on the session.
inline void AccessOfEachRoleReadTogether(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Exec(db, "insert into tstructs (name, caption, blobno) values ('obj', 'Obj', 1), ('other', 'Other', 1)");
    Exec(db,
         "insert into qouseraccess (rname, sname, stype, props, blobno) values "
         "('a', 'obj', 't', '<root><vc><f1 c=\"f\" a=\"h\"/><f2 c=\"f\" a=\"h\"/></vc></root>', 1), "
         "('b', 'obj', 't', '<root r=\"n\"><vc><f1 c=\"f\" a=\"d\"/></vc></root>', 1), "
         "('a', 'other', 't', '<root><vc><f3 c=\"f\" a=\"h\"/></vc></root>', 1)");
    Prov p(db, kind, s);
    const struct {
        const char* roles;
        const char* form;
        const char* expected;  // "none": no document
    } cases[] = {
        // c has no row: skipped; b narrows a (f2 goes, f1 takes b's "d", and b's r="n").
        {"a,c,b", "Obj", "<root><t1><root r=\"n\"><vc><f1 c=\"f\" a=\"d\"/></vc></root></t1></root>"},
        // The first role with a document is the base, filed under its place in the list.
        {"c,b,a", "Obj", "<root><t2><root r=\"n\"><vc><f1 c=\"f\" a=\"d\"/></vc></root></t2></root>"},
        {"a,a", "Obj",
         "<root><t1><root><vc><f1 c=\"f\" a=\"h\"/><f2 c=\"f\" a=\"h\"/></vc></root></t1></root>"},
        {"b,c", "Other", "none"},
        {"c,a", "Other", "<root><t2><root><vc><f3 c=\"f\" a=\"h\"/></vc></root></t2></root>"},
        {"c", "Obj", "none"},
        {"b,a", "Other", "<root><t2><root><vc><f3 c=\"f\" a=\"h\"/></vc></root></t2></root>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.roles) + " " + c.form);
        p.gf().userroles = c.roles;
        p.gf().inuserroles = "";
        const std::optional<platform::TXMLDocument> got =
            p.provider->CheckStructureAccess("tstructs", c.form);
        if (std::string(c.expected) == "none") {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->Xml(), Norm(c.expected));
    }
    // The session goes on as before: a read after the last check answers its own statement.
    EXPECT_EQ(p.One("select caption from tstructs where name = 'other'"), "Other");
}

// A form's definition and its access, read together for a call's binding (KeepStructureWithAccess, the
// values written into the reads as quoted literals): names holding a quote, a colon or a backslash match
// only their own rows, the access document is the one CheckStructureAccess merges, and the definition
// read is the one GetStructure then serves without asking the server again.
inline void DefinitionWithAccessOfQuotedNames(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    // Stored under plain names (they name files too), then renamed; x tells which row was read.
    for (const char* form : {"f1", "f2", "f3", "plain"}) {
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<root><x/></root>");
        doc.DocumentElement().FindNode("x").SetText(form);
        q.SetStructure("tstructs", form, "Caption", doc, false);
    }
    Exec(db, "update tstructs set name = 'it''s' where name = 'f1'");
    Exec(db, "update tstructs set name = 'a:name' where name = 'f2'");
    Exec(db, "update tstructs set name = 'back\\slash' where name = 'f3'");
    Exec(db,
         "insert into qouseraccess (rname, sname, stype, props, blobno) values "
         "('o''neil', 'it''s', 't', '<root><vc><f1 c=\"f\" a=\"h\"/></vc></root>', 1), "
         "('r:1', 'a:name', 't', '<root><vc><f2 c=\"f\" a=\"h\"/></vc></root>', 1), "
         "('o''neil', 'plain', 't', '<root><vc><f3 c=\"f\" a=\"h\"/></vc></root>', 1), "
         "('r:1', 'plain', 't', '<root><vc><f4 c=\"f\" a=\"h\"/></vc></root>', 1)");
    const struct {
        const char* roles;
        const char* form;
        const char* x;         // the text of x in the definition served
        const char* expected;  // the access document, "none" for none
    } cases[] = {
        {"o'neil", "It's", "f1", "<root><t1><root><vc><f1 c=\"f\" a=\"h\"/></vc></root></t1></root>"},
        {"r:1,o'neil", "A:NAME", "f2",
         "<root><t1><root><vc><f2 c=\"f\" a=\"h\"/></vc></root></t1></root>"},
        {"o'neil", "a:name", "f2", "none"},
        {"o'neil", "back\\slash", "f3", "none"},
        {"r:1,o'neil", "plain", "plain", "<root><t1><root><vc/></root></t1></root>"},
        {"r:1", "it", "<none>", "none"},  // no such form: an empty definition
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.roles) + " " + c.form);
        p.gf().userroles = c.roles;
        p.gf().inuserroles = "";
        std::optional<platform::TXMLDocument> merged = q.CheckStructureAccess("tstructs", c.form);
        TQoProvider::TKeepStructures keep(&q);
        std::optional<platform::TXMLDocument> access;
        ASSERT_TRUE(q.KeepStructureWithAccess("tstructs", c.form, access));
        EXPECT_FALSE(q.KeepStructureWithAccess("tstructs", c.form, access));  // kept already
        if (std::string(c.expected) == "none") {
            EXPECT_FALSE(access.has_value());
            EXPECT_FALSE(merged.has_value());
        } else {
            ASSERT_TRUE(access.has_value());
            ASSERT_TRUE(merged.has_value());
            EXPECT_EQ(access->Xml(), Norm(c.expected));
            EXPECT_EQ(merged->Xml(), Norm(c.expected));
        }
        const int before = p.Count("select props from tstructs");
        const platform::TXMLNode x =
            q.GetStructure("tstructs", c.form, "", "").DocumentElement().FindNode("x");
        EXPECT_EQ(x ? x.InnerText() : std::string("<none>"), c.x);
        EXPECT_EQ(p.Count("select props from tstructs"), before);
    }
}

inline void WorkflowFormLists(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    WritePages(db, {{"Head1", "Sales", "h", "", "", 0},
                    {"Page1", "Orders", "p", "Head1", "tso", 1},
                    {"Page2", "Orders again", "p", "Head1", "tso", 1},
                    {"Page3", "Invoices", "p", "Head1", "tsoinv", 1},
                    {"Head2", "Stock", "h", "", "", 0},
                    {"Page4", "Moves", "p", "Head2", "tmv", 1}});
    Exec(db,
         "insert into tstructs (name, caption, blobno, workflow) values ('so', 'Order', 1, 'T'), "
         "('soinv', 'Invoice', 1, 't'), ('mv', 'Move', 1, 't'), ('nowf', 'Plain', 1, 'f')");
    Exec(db,
         "insert into qouseraccess (rname, sname, stype) values ('clerk', 'so', 't'), ('clerk', 'Page1', "
         "'p'), "
         "('clerk', 'Page4', 'p'), ('clerk', 'soinv', 't')");
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().userroles = "default";
    EXPECT_EQ(Norm(q.GetAllWorkFlowTStructs().Xml()),
              Norm("<root><soinv>Invoice</soinv><mv>Move</mv><so>Order</so></root>"));
    EXPECT_EQ(Norm(q.GetModuleWiseTStruct("Head1").Xml()),
              Norm("<root><soinv>Invoice(soinv)</soinv><so>Order(so)</so></root>"));
    // A role named like the default role is an ordinary role.
    p.gf().userroles = "nodefault,clerk";
    p.gf().inuserroles = "'nodefault','clerk'";
    EXPECT_EQ(Norm(q.GetAllWorkFlowTStructs().Xml()),
              Norm("<root><soinv>Invoice</soinv><so>Order</so></root>"));
    // The restricted walk goes on into the next module, whose head it may not open.
    EXPECT_EQ(Norm(q.GetModuleWiseTStruct("Head1").Xml()), Norm("<root><so>Order(so)</so></root>"));
    p.gf().inuserroles = "'nobody'";
    EXPECT_THROW(q.GetModuleWiseTStruct("Head1"), platform::Exception);
}

}  // namespace provtest
