/*
 * Compares stored form and iview definitions with a freshly built property template and edits
 * their elements until they hold the template's codes. Execute runs two passes; each loads its
 * template into the shared pxml and xenode, caches one template node per element category, and
 * then has UpgradeTable bring the listed definitions one at a time into xml and enode, where the
 * upgrade methods edit them in place. A pass needs its template loaded before its walk starts.
 * Codes are matched by node name alone, so a code that stays keeps its stored text.
 */
#include "schemaupdate/uStructUpgrade.h"

#include <algorithm>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "models/FormCodes.h"
#include "models/uPropsXML.h"
#include "models/uiViewXML.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

bool HasChildNamed(const TXMLNode& e, const std::string& name) {
    for (int i = 0; i < e.ChildCount(); ++i)
        if (e.Child(i).NodeName() == name) return true;
    return false;
}

// The positions of e's children that the template element t has no child of.
std::vector<int> Obsolete(const TXMLNode& e, const TXMLNode& t) {
    std::vector<int> out;
    // Positions come out ascending and describe e as it is now. Removing a child shifts the later
    // ones, so a caller must turn them into nodes first or delete from the back.
    for (int i = 0; i < e.ChildCount(); ++i)
        if (!t.FindNode(e.Child(i).NodeName())) out.push_back(i);
    return out;
}

}  // namespace

void TStructUpgrade::Trace(const std::string& text) const {
    qop->dbm->gf->DoDebug->Msg(text);
}

// Needs qop with its dbm and gf set beforehand. The forms finish before the iview template
// replaces pxml and xenode. A definition that fails is handled inside UpgradeTable, so the closing
// trace is reached then too.
void TStructUpgrade::Execute() {
    if (pnl) pnl(true);
    // Declared before roles, so on leaving the roles are restored first and the panel is hidden
    // last, also when an exception passes through.
    const platform::ScopeExit hidden([this] {
        if (pnl) pnl(false);
    });
    // The upgrade runs with the default roles; the session's roles come back when it ends, however it ends.
    const platform::Restore<std::string> roles(qop->dbm->gf->userroles, "default");
    LoadFormTemplate();
    UpgradeForms();
    LoadIviewTemplate();
    UpgradeIviews();
    Trace("Structure upgradation is over");
}

void TStructUpgrade::LoadFormTemplate() {
    TPropsXML t;
    pxml = t.ConstructXML();
    xenode = pxml.DocumentElement();
    FindFormTemplateNodes();
}

void TStructUpgrade::FindFormTemplateNodes() {
    tsnode = xenode.FindNode("tstruct");
    dcnode = xenode.FindNode("dc");
    fldnode = xenode.FindNode("field");
    fgnode = xenode.FindNode("fillgrid");
    gennode = xenode.FindNode("genmap");
    mdnode = xenode.FindNode("mdmap");
}

void TStructUpgrade::LoadIviewTemplate() {
    TiViewXML t;
    pxml = t.ConstructXML();
    xenode = pxml.DocumentElement();
    FindIviewTemplateNodes();
}

void TStructUpgrade::FindIviewTemplateNodes() {
    ivnode = xenode.FindNode("iview");
    sqlnode = xenode.FindNode("sql");
    qcolnode = xenode.FindNode("querycol");
    colnode = xenode.FindNode("column");
    paramnode = xenode.FindNode("params");
    stnode = xenode.FindNode("subtotals");
}

// Ignores the case of the category. An unknown one gives an empty node, on which UpgradeFormXML
// leaves the element alone.
TXMLNode TStructUpgrade::FormTemplateNode(const std::string& cat) const {
    const std::string k = platform::LowerCase(cat);
    if (k == "tstruct") return tsnode;
    if (k == "dc") return dcnode;
    if (k == "field") return fldnode;
    if (k == "fillgrid") return fgnode;
    if (k == "genmap") return gennode;
    if (k == "mdmap") return mdnode;
    return {};
}

// Compares the category exactly, without the lower-casing FormTemplateNode does.
TXMLNode TStructUpgrade::IviewTemplateNode(const std::string& cat) const {
    if (cat == "iview") return ivnode;
    if (cat == "sql") return sqlnode;
    if (cat == "querycol") return qcolnode;
    if (cat == "column") return colnode;
    if (cat == "params") return paramnode;
    if (cat == "subtotals") return stnode;
    return {};
}

void TStructUpgrade::UpgradeFormXML() {
    static const std::vector<std::string> kSkipped = {"iframes",     "comps",   "actions", "hyperlinks",
                                                      "formcontrol", "gformat", "dtasks"};
    for (TXMLNode e : enode.ChildElements()) {
        const std::string cat = e.Attribute("cat");
        if (std::find(kSkipped.begin(), kSkipped.end(), cat) != kSkipped.end()) continue;
        const TXMLNode t = FormTemplateNode(cat);
        if (!t) continue;
        // Nodes are collected before the first removal, since each removal would shift the
        // positions still to come.
        std::vector<TXMLNode> gone;
        for (int i : Obsolete(e, t)) gone.push_back(e.Child(i));
        for (const TXMLNode& g : gone) e.RemoveChild(g);
        const bool isTstruct = platform::LowerCase(cat) == "tstruct";
        // Walking the template in order means the codes before p are already there when p is
        // placed. With template a, b, c and an element holding a, c, step p = 1 inserts b at 1 and
        // gives a, b, c.
        for (int p = 0; p < t.ChildCount(); ++p) {
            const TXMLNode c = t.Child(p);
            if (HasChildNamed(e, c.NodeName())) continue;
            // A p equal to the child count lies past the last child, so -1 is passed instead:
            // template a, b on an element holding only a gets there at p = 1.
            const int at = p == e.ChildCount() ? -1 : p;
            e.AddChild(c.NodeName(), at)
                .SetText(isTstruct && c.NodeName() == formcode::kStructListView ? "False" : c.Text());
        }
    }
}

void TStructUpgrade::UpgradeIviewXML() {
    for (TXMLNode e : enode.ChildElements()) {
        const TXMLNode t = IviewTemplateNode(e.Attribute("cat"));
        if (!t) continue;
        // An element with an adv child keeps the codes its template lacks, but still gains the
        // missing ones below.
        if (!e.FindNode("adv")) {
            const std::vector<int> gone = Obsolete(e, t);
            // Deletes from the back so the remaining positions stay right: with 1 and 3, deleting
            // 1 first would move the other to 2.
            for (auto i = gone.rbegin(); i != gone.rend(); ++i) e.DeleteChild(*i);
        }
        for (int p = 0; p < t.ChildCount(); ++p) {
            const TXMLNode c = t.Child(p);
            if (HasChildNamed(e, c.NodeName())) continue;
            const int at = p == e.ChildCount() - 1 ? -1 : p;
            e.AddChild(c.NodeName(), at).SetText(c.Text());
        }
    }
}

void TStructUpgrade::UpgradeForms() {
    UpgradeTable("tstructs", true);
}

void TStructUpgrade::UpgradeIviews() {
    UpgradeTable("iviews", false);
}

void TStructUpgrade::UpgradeTable(const std::string& table, bool forms) {
    const TXMLDocument list = qop->GetAllStructures(table);
    TDBManager& dbm = *qop->dbm;
    db::IDbConnection* conn = dbm.Connection ? dbm.Connection->DriverConnection() : nullptr;
    const bool mssql = dbm.Connection && dbm.Connection->DbType == "ms sql";
    for (const TXMLNode& item : list.DocumentElement().ChildElements()) {
        const std::string name = item.NodeName();
        const std::string caption = item.InnerText();
        // Both flags live outside the try so that the handler undoes only what this entry began; a
        // failure in GetStructure leaves both false.
        bool guarded = false;
        bool opened = false;
        try {
            xml = qop->GetStructure(table, name, "", "");
            enode = xml.DocumentElement();
            // Taken before the edit, so that an entry already in the template's layout is skipped
            // below without a savepoint, a transaction or a store.
            const std::string before = enode.Xml();
            Trace((forms ? "Upgrading TStruct " : "Upgrading IView ") + caption);
            if (pb) pb();
            if (forms)
                UpgradeFormXML();
            else
                UpgradeIviewXML();
            if (enode.Xml() == before) continue;
            // Inside the run's transaction a failed store undoes only itself.
            guarded = conn && conn->InTransaction();
            if (guarded) conn->Savepoint("qo_upgrade");
            // On MS SQL an entry met outside a transaction gets one of its own, committed right
            // after the store, so a later failure does not take it back.
            if (mssql && !dbm.InTransaction()) {
                dbm.StartTransaction(dbm.gf->connectionname);
                opened = true;
            }
            qop->SetStructure(table, name, caption, xml, false);
            if (opened) dbm.Commit(dbm.gf->connectionname);
            if (guarded) conn->ReleaseSavepoint("qo_upgrade");
        } catch (const std::exception&) {
            // The undo can throw as well, for instance when setting the savepoint was what failed;
            // the inner catch makes sure the report below is still given.
            try {
                if (opened && dbm.InTransaction()) dbm.RollBack(dbm.gf->connectionname);
                if (guarded) conn->RollbackToSavepoint("qo_upgrade");
            } catch (const std::exception&) {
                // the transaction is gone; the entry fails as a whole
            }
            const std::string text = (forms ? "Error in upgrading tstruct " : "Error in upgrading iview ") +
                                     caption + "(" + name + ").";
            Trace(text);
            if (OnMessage) OnMessage(text);
            return;
        }
    }
}
