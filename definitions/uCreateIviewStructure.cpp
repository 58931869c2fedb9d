/*
 * Takes an iview definition as XML text, adds the stored non-script actions it lacks, settles its
 * caption and default-page choice, and stores it along with its access rows, page and tables. The
 * steps share members: ivxml holds the document, enode its root, actnode the stored actions. The
 * stored actions must therefore be read before the merge, and the caption settled before the
 * store. StoreIviewDef is the common last step, reached from WriteIviewDef and from the build out
 * of the designer tables. A failure while storing ends as text in errormsg.
 */
#include "definitions/uCreateIviewStructure.h"

#include <exception>

#include "data/uDBManager.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uIViewTables.h"
#include "models/ViewCodes.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

TCreateIviewStructure::TCreateIviewStructure(TQoProvider* Qop) : Qopro(Qop) {}

TCreateIviewStructure::~TCreateIviewStructure() {
    // A destructor must not let an exception out, so a failing close is swallowed for each dataset
    // on its own. The unique_ptr members then free both.
    for (TXDS* d : {vxds.get(), dxds.get()}) {
        try {
            if (d) d->close();
        } catch (const std::exception&) {
        }
    }
}

void TCreateIviewStructure::Trace(const std::string& s) const {
    defsql::Trace(*Qopro, s);
}

// Sets actnode just when a definition is stored under the name. AddStoredActions takes an empty
// actnode as nothing to merge.
void TCreateIviewStructure::ReadStoredActions(const std::string& name) {
    try {
        TXMLDocument stored = Qopro->GetStructure("iviews", name, "", "");
        if (!stored.IsEmpty()) {
            storedDef_ = stored;
            actnode = stored.DocumentElement().FindNode("actions");
        }
    } catch (const std::exception&) {
        // an unreadable stored definition counts as none
    }
}

void TCreateIviewStructure::WriteIviewDef(const std::string& sIviewName, const std::string& sDefaultPage,
                                          const std::string& sStructXML) {
    Trace("WriteIviewDef method starts");
    if (sStructXML.empty()) {
        Trace("Structure xml is empty.");
        return;
    }
    // A working copy, because two later sources can replace it: the "temp" element's defpage, even
    // when that is empty, and then an includepage of t/true. With "f" handed in and includepage
    // "T", the result is "T" and the page is not hidden.
    std::string defaultPage = sDefaultPage;
    // The iview's writes (its definition, tables and page) move the definition stamp once, at the end.
    const TDefinitionWrite definitionWrite(Qopro->dbm);
    try {
        vxds = defsql::NewBufferedXDS(*Qopro);
        ivwMenuPos.clear();
        ivwMenuPath.clear();
        iviewname = sIviewName;
        // Must come before StoreIviewDef, which stores the new definition under the same name.
        ReadStoredActions(sIviewName);
        ivxml = TXMLDocument::FromXML(sStructXML);
        enode = ivxml.DocumentElement();
        AddStoredActions();
        if (const TXMLNode temp = enode.FindNode("temp")) {
            auto text = [&temp](const char* name) {
                const TXMLNode n = temp.FindNode(name);
                return n ? n.Text() : std::string();
            };
            iviewCap = text("iviewcaption");
            ivwMenuPos = text("menupos");
            ivwMenuPath = text("menupath");
            defaultPage = text("defpage");
            sIncludePage = text("includepage");
        }
        // The caption: the page settings', else the document's own, else the header's, else the name.
        if (iviewCap.empty()) iviewCap = enode.Attribute("caption");
        if (iviewCap.empty())
            if (const TXMLNode iview = enode.FindNode("iview"))
                if (const TXMLNode a2 = iview.FindNode(viewcode::kViewCaption); a2 && a2.IsTextElement())
                    iviewCap = a2.Text();
        if (iviewCap.empty()) iviewCap = iviewname;
        const std::string include = LowerCase(sIncludePage);
        if (include == "t" || include == "true") defaultPage = sIncludePage;
        StoreIviewDef(defaultPage);
        // Runs after the store so that a page created there is covered too.
        if (CheckPageExist("PageIv" + iviewname)) UpdatePageCaption();
    } catch (const std::exception& e) {
        errormsg = e.what();
    }
    if (vxds) {
        try {
            vxds->close();
        } catch (const std::exception&) {
        }
        vxds.reset();
    }
    Trace("WriteIviewDef method ends.");
}

void TCreateIviewStructure::AddStoredActions() {
    if (!actnode) return;
    // The stored non-script actions join the document's own "actions" element; names it already holds keep
    // the document's version.
    TXMLNode actions = enode.FindNode("actions");
    for (const TXMLNode& action : actnode.ChildElements()) {
        if (action.Attribute("script") == "true") continue;
        if (actions && actions.FindNode(action.NodeName())) continue;
        // The element is made at the first action that needs it, so a document with nothing to
        // take over gets no empty "actions".
        if (!actions) {
            actions = enode.AddChild("actions");
            actions.SetAttribute("cat", "actions");
        }
        // A deep copy, because the node belongs to the stored document and that tree must stay
        // whole.
        actions.AppendChild(action.CloneNode(true));
    }
}

void TCreateIviewStructure::StoreIviewDef(std::string DefPg) {
    // Asked before SetStructure, since afterwards the name would exist and a new iview would get
    // no access rows.
    const bool isNew = !CheckIviewExists(iviewname);
    // Changes the tree behind ivxml, so it must precede the SetStructure call that stores it.
    UpdateParamDependencies();
    Qopro->SetStructure("iviews", iviewname, iviewCap, ivxml, false);
    if (isNew) {
        SavetoUserAccess();
        CreatePageXML();
    }
    // Covers an existing iview whose page is gone.
    if (!CheckPageExist("PageIv" + iviewname)) CreatePageXML();
    DefPg = LowerCase(DefPg);
    if (!TblPrefix.empty() && servicename != "CreateStruct" && servicename != "WriteIviewDef") {
        TIViewTables tables(Qopro);
        tables.enode = enode;
        tables.InsertIntoIViewTables();
    }
    // Comes last so that a page created just above is hidden as well. For iviewname "Sales" the
    // row sought is 'pageivsales'.
    if (DefPg == "f" || DefPg == "false")
        Qopro->ExecSQL("update qopages set visible = 'F' where " + Qopro->dbm->gf->SQLLower +
                           "(name) = " + QuotedStr("pageiv" + LowerCase(iviewname)),
                       "", "", false);
}

void TCreateIviewStructure::UpdateParamDependencies() {
    RecordParamDependencies(*Qopro, enode, [this](const std::string& name) { return FindIviewNode(name); });
}

void RecordParamDependencies(TQoProvider& qop, TXMLNode root,
                             const std::function<TXMLNode(const std::string&)>& findParam) {
    TStringList lines;
    std::unique_ptr<TXDS> d(qop.dbm->GetXDS(nullptr));
    for (TXMLNode p : root.ChildElements()) {
        if (!p.HasAttribute("cat") || p.Attribute("cat") != "params") continue;
        TXMLNode a15 = p.GetOrAddChild(viewcode::kParamDependencies);
        if (a15.HasChildNodes()) a15.ClearChildNodes();
        TXMLNode a11 = p.GetOrAddChild(viewcode::kParamSqlName);
        lines.Clear();
        const std::vector<TXMLNode> sqlLines = a11.ChildElements();
        if (!sqlLines.empty())
            for (const TXMLNode& l : sqlLines) lines.Add(l.InnerText());
        else
            lines.Add(a11.Text());
        if (Trim(lines.Text()).empty()) continue;
        // The query is never opened. Its text is set as the command text and the parameter names
        // are read from the dataset's parameter list.
        d->close();
        d->setbuffered(true);
        d->CDS->SetCommandText(lines.Text());
        TParams& params = d->CDS->Params();
        if (params.Count() == 0) continue;
        int counter = 0;
        std::string counted;
        for (int i = 0; i < params.Count(); ++i) {
            const std::string n = params[i].Name;
            TXMLNode x = findParam(n);
            // A name that is no parameter of the iview is passed over and does not count in
            // pcount.
            if (!x) continue;
            TXMLNode s = x.GetOrAddChild(viewcode::kParamDependencies).GetOrAddChild("s");
            std::string v = Trim(s.Text());
            if (!v.empty()) v += ",";
            // The commas on both sides make whole names match, so "id" is not found inside "cid".
            // A parameter used twice counts once.
            if (Pos("," + n + ",", "," + counted + ",") == 0) {
                counted += n + ",";
                ++counter;
            }
            // With "a" listed, v is "a,". Adding b gives "a,b"; adding a again changes nothing,
            // and the comma left at the end is removed below.
            if (Pos("," + p.NodeName() + ",", "," + v + ",") == 0) v += p.NodeName();
            if (!v.empty() && v.back() == ',') v.pop_back();
            s.SetText(v);
        }
        a11.SetAttribute("pcount", IntToStr(counter));
    }
    d->close();
}

// Compares names without regard to case among the "params" elements. The loop runs to the end, so
// the last match wins; without a match the node is empty.
TXMLNode TCreateIviewStructure::FindIviewNode(const std::string& name) const {
    const std::string wanted = LowerCase(name);
    TXMLNode found;
    for (const TXMLNode& child : enode.ChildElements())
        if (child.Attribute("cat") == "params" && LowerCase(child.NodeName()) == wanted) found = child;
    return found;
}

void TCreateIviewStructure::SavetoUserAccess() {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qopro);
    defsql::InsertRoleAccessRows(*Qopro, *d, iviewname, "i", "uCreateIView");
}

void TCreateIviewStructure::CreatePageXML() {
    Trace("CreatePageXML module starts");
    TAutoPageCreate page;
    page.Qop = Qopro;
    page.stype = "iview";
    page.name = iviewname;
    page.caption = iviewCap;
    page.SavePageXML();
    Trace("CreatePageXML module ends");
}

bool TCreateIviewStructure::CheckIviewExists(const std::string& name) {
    Trace("CheckIviewExists module starts");
    const bool found = defsql::HasRows(*Qopro, "select name from iviews where name=" + QuotedStr(name));
    Trace("CheckIviewExists module ends");
    return found;
}

bool TCreateIviewStructure::CheckPageExist(const std::string& name) {
    Trace("CheckPageExist module starts");
    const bool found = defsql::HasRows(*Qopro, "select name from qopages where name=" + QuotedStr(name));
    Trace("CheckPageExist module ends");
    return found;
}

void TCreateIviewStructure::UpdatePageCaption() {
    Qopro->ExecSQL("update qopages set caption = " + QuotedStr(iviewCap) + " where " +
                       Qopro->dbm->gf->SQLLower + "(name) = " + QuotedStr("pageiv" + LowerCase(iviewname)),
                   "", "", false);
}
