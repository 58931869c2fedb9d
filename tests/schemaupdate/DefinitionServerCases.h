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
    p.gf().StartPath = p.session.dir / "start" + "/";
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
