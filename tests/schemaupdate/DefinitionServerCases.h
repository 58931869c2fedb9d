#pragma once
// Cases of the steps that rewrite stored definitions, alike on every real server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/uPropsXML.h"
#include "models/uiViewXML.h"
#include "platform/Xml.h"
#include "schemaupdate/uStructUpgrade.h"
#include "tests/schemaupdate/UpdateServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

using platform::TXMLDocument;
using platform::TXMLNode;

// An element of kind `cat` named `name` holding every code of the template's element `kind`, with its
// default.
inline void AddElement(TXMLNode root, const TXMLNode& kind, const std::string& name, const std::string& cat) {
    TXMLNode e = root.AddChild(name);
    e.SetAttribute("cat", cat);
    for (const TXMLNode& code : kind.ChildElements()) e.AddChild(code.NodeName()).SetText(code.Text());
}

inline std::string Column(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i)
        out += (out.empty() ? "" : ",") +
               (r->IsNull(i, 0) ? std::string("<null>") : std::string(r->Value(i, 0)));
    return out;
}

// Three forms and two iviews, one of each already in the templates' layout: the upgrade stores only the
// others, in the templates' layout, and a second upgrade stores nothing.
inline void UpgradeStoresOnlyChangedDefinitions(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    p.gf().username = "loader";
    TPropsXML pt;
    const TXMLDocument forms = pt.ConstructXML();
    TiViewXML it;
    const TXMLDocument iviews = it.ConstructXML();
    const TXMLNode dc = forms.DocumentElement().FindNode("dc");
    const TXMLNode field = forms.DocumentElement().FindNode("field");
    const TXMLNode column = iviews.DocumentElement().FindNode("column");
    for (int i = 1; i <= 3; ++i) {
        TXMLDocument d = TXMLDocument::FromXML("<root name=\"f" + std::to_string(i) + "\"></root>");
        AddElement(d.DocumentElement(), dc, "dc1", "dc");
        AddElement(d.DocumentElement(), field, "fld", "field");
        if (i == 2) d.DocumentElement().FindNode("dc1").AddChild("obsolete").SetText("1");
        if (i == 3) d.DocumentElement().FindNode("fld").DeleteChild(field.ChildElements().back().NodeName());
        p.provider->SetStructure("tstructs", "f" + std::to_string(i), "Form " + std::to_string(i), d, false);
    }
    for (int i = 1; i <= 2; ++i) {
        TXMLDocument d = TXMLDocument::FromXML("<root name=\"iv" + std::to_string(i) + "\"></root>");
        AddElement(d.DocumentElement(), column, "c1", "column");
        if (i == 2) d.DocumentElement().FindNode("c1").DeleteChild(0);
        p.provider->SetStructure("iviews", "iv" + std::to_string(i), "Iview " + std::to_string(i), d, false);
    }
    db.admin().ExecuteDirect("update tstructs set updatedby = 'mark'");
    db.admin().ExecuteDirect("update iviews set updatedby = 'mark'");
    p.gf().username = "upgrader";
    const auto upgrade = [&] {
        TStructUpgrade u;
        u.qop = p.provider.get();
        int shown = 0;
        u.pnl = [&](bool visible) { shown += visible ? 1 : -1; };
        u.Execute();
        EXPECT_EQ(shown, 0);
    };
    p.gf().userroles = "sales";
    upgrade();
    EXPECT_EQ(p.gf().userroles, "sales");
    EXPECT_EQ(Column(db.admin(), "select updatedby from tstructs order by name"), "mark,upgrader,upgrader");
    EXPECT_EQ(Column(db.admin(), "select updatedby from iviews order by name"), "mark,upgrader");
    const TXMLDocument f2 = p.provider->GetStructure("tstructs", "f2", "", "");
    EXPECT_FALSE(f2.DocumentElement().FindNode("dc1").FindNode("obsolete"));
    const TXMLDocument f3 = p.provider->GetStructure("tstructs", "f3", "", "");
    EXPECT_EQ(f3.DocumentElement().FindNode("fld").ChildElements().size(), field.ChildElements().size());
    const TXMLDocument iv2 = p.provider->GetStructure("iviews", "iv2", "", "");
    EXPECT_EQ(iv2.DocumentElement().FindNode("c1").Child(0).NodeName(), column.Child(0).NodeName());
    EXPECT_NE(std::find(p.trace.begin(), p.trace.end(), "Structure upgradation is over"), p.trace.end());

    db.admin().ExecuteDirect("update tstructs set updatedby = 'mark'");
    db.admin().ExecuteDirect("update iviews set updatedby = 'mark'");
    upgrade();
    EXPECT_EQ(Column(db.admin(), "select updatedby from tstructs order by name"), "mark,mark,mark");
    EXPECT_EQ(Column(db.admin(), "select updatedby from iviews order by name"), "mark,mark");
}

}  // namespace updtest

namespace updtest {

// A field element with the given codes (name, value; a value holding "<" is parsed as XML).
inline void AddField(TXMLNode root, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& codes,
                     const std::string& cat = "field") {
    TXMLNode f = root.AddChild(name);
    f.SetAttribute("cat", cat);
    for (const auto& [code, value] : codes) {
        if (value.find('<') == std::string::npos) {
            f.AddChild(code).SetText(value);
            continue;
        }
        const TXMLDocument part = TXMLDocument::FromXML("<" + code + ">" + value + "</" + code + ">");
        f.AppendChild(part.DocumentElement());
    }
}

inline std::string Relations(db::IDbConnection& c) {
    auto r = c.QueryDirect(
        "select mstruct, mfield, dfield, rtype from qorelations order by mstruct, rtype, mfield, dfield");
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i)
        out += std::string(r->Value(i, 0)) + " " + std::string(r->Value(i, 1)) + ">" +
               std::string(r->Value(i, 2)) + " " + std::string(r->Value(i, 3)) + "\n";
    return out;
}

inline std::string Dependants(const TXMLDocument& d, const std::string& field) {
    const TXMLNode a58 = d.DocumentElement().FindNode(field).FindNode("a58");
    std::string out;
    for (const TXMLNode& c : a58.ChildElements()) out += c.NodeName() + "=" + c.InnerText() + ";";
    return out;
}

// The relation rows and dependant lists of a form, and the parameter marks of its SQL, equal the
// expected set; a second rebuild gives the same rows; rows of other types stay.
inline void RebuildMakesTheRelations(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TXMLDocument d = TXMLDocument::FromXML("<root name=\"rel1\" caption=\"Relations\"></root>");
    TXMLNode root = d.DocumentElement();
    AddField(root, "a", {{"a3", "Numeric"}, {"a58", "<s>old</s>"}});
    AddField(root, "b",
             {{"a3", "Numeric"},
              {"a13", "a + 1"},
              {"a14", "a > 0"},
              {"a7", "<a22><l>select x from t where a = :a</l><l>or b = :a</l></a22>"}});
    AddField(root, "c", {{"a3", "Character"}, {"a13", "d + 1"}, {"a7", "<a27>a</a27>"}});
    AddField(root, "d",
             {{"a3", "Numeric"}, {"a7", "<a22>select 1 from t where u = :username and v = :b</a22>"}});
    AddField(root, "g", {{"a5", "select * from t where x = :a and y = :b and z = :a"}}, "fillgrid");
    p.provider->SetStructure("tstructs", "rel1", "Relations", d, false);
    db.admin().ExecuteDirect(
        "insert into qorelations (mstruct, dstruct, mfield, dfield, rtype) values ('rel1', 'rel1', 'x', 'y', "
        "'md')");
    const std::string expected =
        "rel1 a>b ex\nrel1 a>c fl\nrel1 x>y md\nrel1 a>b sp\nrel1 b>d sp\nrel1 a>b vx\n";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        TupdateMgr mgr(p.provider.get());
        mgr.UpdateDependencies();
        EXPECT_EQ(Relations(db.admin()), expected);
        const TXMLDocument r = p.provider->GetStructure("tstructs", "rel1", "", "");
        EXPECT_EQ(Dependants(r, "a"), "s=b;e=b;f=c;");
        EXPECT_EQ(Dependants(r, "b"), "s=d;");
        EXPECT_EQ(Dependants(r, "c"), "");
        const TXMLNode b22 = r.DocumentElement().FindNode("b").FindNode("a7").FindNode("a22");
        EXPECT_EQ(b22.Attribute("param") + b22.Attribute("pcount") + b22.Attribute("firesql"), "y1False");
        const TXMLNode d22 = r.DocumentElement().FindNode("d").FindNode("a7").FindNode("a22");
        EXPECT_EQ(d22.Attribute("pcount"), "1");
        const TXMLNode a22 = r.DocumentElement().FindNode("a").FindNode("a7").FindNode("a22");
        EXPECT_EQ(a22.Attribute("param") + a22.Attribute("pcount"), "n0");
        const TXMLNode g5 = r.DocumentElement().FindNode("g").FindNode("a5");
        EXPECT_EQ(g5.Attribute("param") + " " + g5.Attribute("plist") + " " + g5.Attribute("pcount"),
                  "y a,b 2");
    }
}

}  // namespace updtest

namespace updtest {

// tstructs with props as text holding plain XML (the storage before 8.0.0.0) and `forms` forms f01, f02, ...
inline void TextStoredForms(db::IDbConnection& admin, const std::string& kind, int forms) {
    schemacatalog::BaselineTable t = *schemacatalog::PlatformTables().Find("tstructs");
    std::vector<const schemacatalog::BaselineColumn*> all;
    for (auto& c : t.columns) {
        if (c.name == "props") c.type = "text";
        all.push_back(&c);
    }
    admin.ExecuteDirect(schemacatalog::BaselineCreateTable(kind, t, all, true));
    for (int i = 1; i <= forms; ++i) {
        const std::string n = (i < 10 ? "f0" : "f") + std::to_string(i);
        admin.Execute("insert into tstructs (name, caption, blobno, props) values (:n, :c, 1, :p)",
                      {db::Param::Text("n", n), db::Param::Text("c", "Form " + n),
                       db::Param::Text(
                           "p", "<root name=\"" + n + "\"><a cat=\"field\"><a1>" + n + "</a1></a></root>")});
    }
}

// A schema whose tstructs keeps its forms as TextStoredForms does.
inline std::unique_ptr<TestDb> OldStorageSchema(const testsupport::ServerSettings& s, const std::string& kind,
                                                int forms) {
    std::vector<std::string> tables;
    for (const auto& t : schemacatalog::PlatformTables().tables)
        if (t.name != "tstructs" && t.name != "tmp_tstructs") tables.push_back(t.name);
    auto db = std::make_unique<TestDb>(s, kind, testsupport::BaselineTables::Only(tables));
    TextStoredForms(db->admin(), kind, forms);
    return db;
}

// Every form's definition as the given table keeps it, by name.
inline std::string Forms(Project& p, const std::string& table, int forms) {
    std::string out;
    for (int i = 1; i <= forms; ++i) {
        const std::string n = (i < 10 ? "f0" : "f") + std::to_string(i);
        const TXMLDocument d = p.provider->GetStructure(table, n, "", "");
        out += d.DocumentElement().Attribute("name") + "=" +
               d.DocumentElement().FindNode("a").FindNode("a1").InnerText() + ";";
    }
    return out;
}

// 50 forms go from text to binary storage and back; a failure after the copy leaves every form readable,
// and a run after it completes the conversion.
inline void StorageConversionRoundTrip(const testsupport::ServerSettings& s, const std::string& kind) {
    const int forms = 50;
    std::string expected;
    for (int i = 1; i <= forms; ++i) {
        const std::string n = (i < 10 ? "f0" : "f") + std::to_string(i);
        expected += n + "=" + n + ";";
    }
    {
        auto db = OldStorageSchema(s, kind, forms);
        Project p(*db, kind, s);
        TupdateMgr mgr(p.provider.get());
        EXPECT_FALSE(mgr.PropsIsBlob());
        int steps = 0;
        mgr.pb = [&] { ++steps; };
        mgr.ProdIDUpdate();
        EXPECT_TRUE(mgr.prodidupdated);
        EXPECT_TRUE(mgr.PropsIsBlob());
        EXPECT_GE(steps, forms);
        EXPECT_EQ(Forms(p, "tstructs", forms), expected);
        EXPECT_EQ(Forms(p, "tmp_tstructs", forms), expected);
        mgr.ProdIDUpdate();  // done in this run: nothing more
        mgr.DownGradeVersion();
        EXPECT_FALSE(mgr.PropsIsBlob());
        EXPECT_EQ(Scalar(db->admin(), "select count(*) from tstructs"), "50");
        EXPECT_EQ(Scalar(db->admin(), "select props from tstructs where name = 'f07'"),
                  "<root name=\"f07\"><a cat=\"field\"><a1>f07</a1></a></root>");
        EXPECT_TRUE(p.provider->TableFound("tmp_tstructs"));
    }
    {
        auto db = OldStorageSchema(s, kind, forms);
        Project p(*db, kind, s);
        // Something the drop of props trips over, after the copy is made.
        db->admin().ExecuteDirect(
            kind == "postgre"
                ? "create view qot_props as select props from tstructs"
                : "alter table tstructs add constraint qot_chk check (props is not null or blobno > 0)");
        std::vector<std::string> messages;
        {
            TupdateMgr mgr(p.provider.get());
            mgr.OnMessage = [&](const std::string& m) { messages.push_back(m); };
            EXPECT_THROW(mgr.ProdIDUpdate(), std::exception);
            EXPECT_FALSE(mgr.prodidupdated);
        }
        EXPECT_EQ(messages, std::vector<std::string>{"Product ID not updated properly"});
        EXPECT_EQ(Scalar(db->admin(), "select count(*) from tstructs where props like '<root name=%'"), "50");
        EXPECT_EQ(Forms(p, "tmp_tstructs", forms), expected);
        db->admin().ExecuteDirect(kind == "postgre" ? "drop view qot_props"
                                                    : "alter table tstructs drop constraint qot_chk");
        TupdateMgr mgr(p.provider.get());
        mgr.ProdIDUpdate();
        EXPECT_EQ(Forms(p, "tstructs", forms), expected);
        TupdateMgr fresh(p.provider.get());
        fresh.DownGradeVersion();
        fresh.DownGradeVersion();  // the restore table of a former downgrade is made again
        EXPECT_EQ(Scalar(db->admin(), "select count(*) from tstructs"), "50");
    }
}

}  // namespace updtest

namespace updtest {

// A run from 7.7.2.0 with the steps this program builds (the definition upgrade, the relation rebuild and
// the storage conversion, each entry in a transaction of its own on PostgreSQL) and stand-ins for the
// others: the form is upgraded and its relations made, and every entry is recorded as done.
inline void RunWithTheBuiltSteps(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TXMLDocument d = TXMLDocument::FromXML("<root name=\"rel1\" caption=\"Relations\"></root>");
    TXMLNode root = d.DocumentElement();
    AddField(root, "a", {{"a3", "Numeric"}, {"obsolete", "1"}});
    AddField(root, "b",
             {{"a3", "Numeric"}, {"a13", "a + 1"}, {"a7", "<a22>select x from t where a = :a</a22>"}});
    p.provider->SetStructure("tstructs", "rel1", "Relations", d, false);
    p.gf().appverno = "7.7.2.0";
    std::vector<std::string> standIns;
    {
        TupdateMgr mgr(p.provider.get());
        mgr.StandInStep = [&](TupdateMgr&, const std::string& name) { standIns.push_back(name); };
        mgr.execUpdate();
    }
    EXPECT_EQ(Relations(db.admin()), "rel1 a>b ex\nrel1 a>b sp\n");
    const TXMLDocument r = p.provider->GetStructure("tstructs", "rel1", "", "");
    EXPECT_FALSE(r.DocumentElement().FindNode("a").FindNode("obsolete"));
    EXPECT_TRUE(r.DocumentElement().FindNode("a").FindNode("a70"));
    EXPECT_EQ(Dependants(r, "a"), "s=b;e=b;");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where status <> 'D'"), "0");
    int due = 0, built = 0;
    TUpdateMgrVerDetails list(p.provider.get());
    list.addRecord();
    for (const auto& e : list.tv)
        if (p.gf().GetNumericVerNo(e->verno) > 7070200) {
            ++due;
            built += TupdateMgr::FindStep(e->progname)->run != nullptr;
        }
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates"), std::to_string(due));
    EXPECT_EQ(static_cast<int>(standIns.size()), due - built);
    // upgradetstruct, UpdateDependencies, prodidupdate, alterpdfimagetable, UpdateInbox; Createqopagedetail,
    // Workflowrelated, update7760, adddelegatetable, updatepdfflagtotstructsxml, UpdPageType,
    // alterqousertable, updateqoattachworkflow, createqomessagetable, createuserprofiletables,
    // AlterPublishPropsTable; and the 45 entries of the workflow, history, small-table, log, exchange and
    // flattened-table steps of 7.7.6 to 9.7; the 30 entries of the import-log, designer, report, task,
    // custom-view and web-client steps of 8.9 to 10.2; the 20 entries of the publishing, iview-link,
    // fast-path, session, form-property, home-page and search-mode steps of 9.6 to 10.2; the task-text and
    // look-up index steps of 10.2.0.1; the definition stamp step of 10.2.0.2
    EXPECT_EQ(built, 10 + 1 + 2 + 1 + 1 + 11 + 45 + 30 + 20 + 2 + 1);
    EXPECT_EQ(std::count(standIns.begin(), standIns.end(), "upgradetstruct"), 0);
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_DEFINITION_SERVER_CASES(Suite, server, kind)                                \
    QO_SERVER_CASES(Suite, server, kind, updtest, UpgradeStoresOnlyChangedDefinitions, \
                    RebuildMakesTheRelations, StorageConversionRoundTrip, RunWithTheBuiltSteps)
