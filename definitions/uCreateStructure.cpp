/*
 * Takes a form definition as XML text, completes it with what only the stored definition knows,
 * and hands it to the import step. WriteTStructDef controls the run: it loads the stored form,
 * parses the new text, merges actions, takes out the working element, imports, and then brings
 * tables, list view and page in line. The steps pass data through members such as fxml, enode,
 * actnode and FName rather than through arguments, so their order matters. AddScriptNodes is a
 * separate path that turns script rows from the database into action nodes below the same root.
 */
#include "definitions/uCreateStructure.h"

#include <exception>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "definitions/uAutoPageCreate.h"
#include "foundation/QOMLibrary.h"
#include "models/FormCodes.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Gives an empty string for a missing child, so callers cannot tell an absent element from an
// empty one.
std::string ChildText(const TXMLNode& parent, const char* name) {
    const TXMLNode n = parent.FindNode(name);
    return n ? n.InnerText() : std::string();
}

}  // namespace

// The provider and its database manager must exist before this object, as the datasets are drawn
// from them here. MXDS and DXDS are separate because AddScriptNodes reads one while walking the
// other.
TCreateStructure::TCreateStructure(TQoProvider* Qopro) : Qop(Qopro), tasks(std::make_unique<TTasks>(Qopro)) {
    MXDS = Qop->dbm->GetXDS(nullptr);
    MXDS->setbuffered(true);
    DXDS = Qop->dbm->GetXDS(nullptr);
    DXDS->setbuffered(true);
    SXDS = Qop->dbm->GetXDS(nullptr);
}

// Errors on closing are swallowed one dataset at a time: an exception leaving a destructor would
// end the program, and one failed close should not keep the others open.
TCreateStructure::~TCreateStructure() {
    for (TXDS* d : {MXDS.get(), DXDS.get(), SXDS.get()}) {
        try {
            if (d) d->close();
        } catch (const std::exception&) {
        }
    }
    // The engine holds the two lists without owning them: it goes first.
    FImportDiff.reset();
    FImportStructDef.reset();
}

TGeneralFunctions& TCreateStructure::G() const {
    return *Qop->dbm->gf;
}

// The lowercased database type, or an empty string while there is no connection, so a comparison
// with it simply fails.
std::string TCreateStructure::DbKind() const {
    return Qop->dbm->Connection ? LowerCase(Qop->dbm->Connection->DbType) : std::string();
}

void TCreateStructure::Trace(const std::string& s) const {
    WriteTraceLog(s);
}

void TCreateStructure::DebugMsg(const std::string& s) const {
    defsql::Trace(*Qop, s);
}

// ---- the write of a definition

void TCreateStructure::WriteTStructDef(const std::string& sTransid, const std::string& sStructXML) {
    Trace("WriteTStructDef starts");
    if (sStructXML.empty()) {
        Trace("Structure xml is empty.");
        return;
    }
    // The form's writes (its tables, definition, pages, list view) move the definition stamp once, at
    // the end.
    const TDefinitionWrite definitionWrite(Qop->dbm);
    // Flags for this run only, put back however it ends.
    const platform::Restore<bool> importOnly(bImportOnlyXMLandCreateTransactionTables, true);
    const platform::Restore<bool> keepAccess(bSkipUserAccessDelOnWriteDef, true);
    // The object can be used for several writes, and a definition without a "temp" element sets
    // none of these, so values of an earlier run would otherwise carry over.
    createlview = false;
    menupos.clear();
    menulist.clear();
    layout.clear();
    changeddc.clear();
    servicename = "WriteTStructDef";
    FName = sTransid;
    if (LowerCase(FName) == "qoglo") accpage = false;
    try {
        // Kept in a member because actnode points into this document and is still needed when the
        // actions are merged.
        storedDef_ = Qop->GetStructure("tstructs", sTransid, "", "");
        if (const TXMLNode root = storedDef_.DocumentElement()) actnode = root.FindNode("actions");
    } catch (const std::exception&) {
        // A form that cannot be read counts as one never stored.
    }
    fxml = TXMLDocument::FromXML(sStructXML);
    enode = fxml.DocumentElement();
    // Has to follow the parsing, since the actions are added below enode, and precede the import,
    // which would otherwise store the form without them.
    KeepActionNodes();
    ReadTempElement();
    // The caption comes from the first source that has one: the "temp" element, then the header
    // node, then the form name itself.
    if (FCaption.empty()) FCaption = HeaderCaption();
    if (FCaption.empty()) FCaption = FName;
    inode = enode.FindNode("iframes");
    // A layout given on "iframes" replaces the one read from "temp"; "default" applies when
    // neither has a value.
    if (inode && inode.HasAttribute("layout")) layout = inode.Attribute("layout");
    if (layout.empty()) layout = "default";
    ImportStructure();
    // Runs after the import because the rows move into tables under their new names, which the
    // import creates.
    if (!Trim(changeddc).empty()) DropDCTables(changeddc);
    if (!bIsPublishStructure) {
        DeleteListView(FName);
        if (createlview) CreateListView();
        RestorePageOrder();
        if (!accpage) HideFormPage();
    }
    Trace("WriteTStructDef ends");
}

// Moves the designer's working values into members and then removes the element. Without a "temp"
// element it returns at once and the members keep what the caller set.
void TCreateStructure::ReadTempElement() {
    const TXMLNode temp = enode.FindNode("temp");
    if (!temp) return;
    menupos = ChildText(temp, "menupos");
    menulist = ChildText(temp, "menulist");
    CreateDefPage = ChildText(temp, "defpage") == "false";
    sIncludePage = ChildText(temp, "includepage");
    const std::string include = LowerCase(sIncludePage);
    // An includepage of "t" or "true", in any case, asks for the page whatever defpage says.
    if (include == "t" || include == "true") CreateDefPage = true;
    ResolveMenuPosition();
    createlview = LowerCase(ChildText(temp, "listview")) == "true";
    layout = ChildText(temp, "layout");
    FCaption = ChildText(temp, "fcaption");
    changeddc = ChildText(temp, "changeddc");
    // The working element is never stored: a document carrying more than one loses them all.
    while (enode.DeleteChild("temp")) {
    }
}

// Only the first child marked as "tstruct" is consulted, even if its caption is empty.
std::string TCreateStructure::HeaderCaption() const {
    for (const TXMLNode& child : enode.ChildElements())
        if (child.Attribute("cat") == "tstruct") return ChildText(child, formcode::kStructCaption);
    return std::string();
}

// ---- scripts and actions

void TCreateStructure::KeepActionNodes() {
    if (!actnode) return;
    // The stored non-script actions join the document's own "actions"; names it already holds keep the
    // document's version.
    TXMLNode actions = enode.FindNode("actions");
    // If the stored form has a, b and a script action c, and the document already has a, only b is
    // added.
    for (const TXMLNode& action : actnode.ChildElements()) {
        if (action.Attribute("scripts") == "yes") continue;
        if (actions && actions.FindNode(action.NodeName())) continue;
        // Created only when an action is really carried over, so a form without any gets no empty
        // element.
        if (!actions) {
            actions = enode.AddChild("actions");
            actions.SetAttribute("cat", "actions");
        }
        // A deep copy, because the node belongs to the stored document and has to stay there.
        actions.AppendChild(action.CloneNode(true));
    }
}

// Adds one action node per script row of the form under a "scripts" element, with the script text
// split into numbered line nodes. MXDS walks the scripts while DXDS fetches the text of the
// current one.
void TCreateStructure::AddScriptNodes() {
    try {
        Trace("Script Node append started...");
        TStringList lines;
        if (!bSkipActionNodePreparation) KeepActionNodes();
        MXDS->close();
        SetStatement(*MXDS, "select * from qopdef_script where " + G().SQLLower +
                                "(stransid)=:stransid order by name asc");
        MXDS->AssignParam(0, LowerCase(FName), "c");
        Trace(MXDS->SqlText());
        MXDS->open();
        // A form without scripts gets no "scripts" element at all.
        if (MXDS->isempty()) return;
        TXMLNode fnode = enode.AddChild("scripts");
        fnode.SetAttribute("cat", "actions");
        Trace("fnode : " + fnode.Xml());
        for (MXDS->first(); !MXDS->eof(); MXDS->next()) {
            const std::string actname = MXDS->fieldbyname("name").AsString();
            TXMLNode anode = fnode.AddChild(actname);
            anode.SetAttribute("cap", MXDS->fieldbyname("caption").AsString());
            anode.SetAttribute("type", "tstruct");
            anode.SetAttribute("apply", MXDS->fieldbyname("event").AsString());
            anode.SetAttribute("applyon", MXDS->fieldbyname("object").AsString());
            anode.SetAttribute("sname", FName);
            anode.SetAttribute("scripts", "yes");
            anode.SetAttribute("desc", "");
            anode.SetAttribute("failmessage", "");
            anode.SetAttribute("validate", "no");
            const bool formcontrol = LowerCase(MXDS->fieldbyname("control_type").AsString()) == "t";
            anode.SetAttribute("formcontrol", formcontrol ? "true" : "false");
            anode.SetAttribute("breakonerror", "no");
            Trace("anode : " + anode.Xml());
            DXDS->close();
            SetStatement(*DXDS, "select * from qopdef_script where " + G().SQLLower + "(stransid)= " +
                                    QuotedStr(LowerCase(FName)) + " and name = " + QuotedStr(actname));
            Trace(DXDS->SqlText());
            DXDS->open();
            // Stays 1 if the script has no text; otherwise ListOutExpression sets it.
            int localnum = 1;
            int k = 1;
            for (DXDS->first(); !DXDS->eof(); DXDS->next(), ++k) {
                // Row, id and parameter share one counter: the first row becomes r1 with id a1 and
                // holds param1.
                TXMLNode bnode = anode.AddChild(Concat("r", std::to_string(k)));
                bnode.SetAttribute("id", Concat("a", std::to_string(k)));
                bnode.SetAttribute("op", "5");
                bnode.SetAttribute("task", "scripts");
                for (const char* a : {"type", "sname", "apply", "applyon"}) bnode.SetAttribute(a, "");
                Trace("bnode : " + bnode.Xml());
                TXMLNode dnode = bnode.AddChild("param" + std::to_string(k));
                dnode.SetAttribute("task", "scripts");
                dnode.SetAttribute("op", "7");
                Trace("dnode : " + dnode.Xml());
                lines.SetText(DXDS->fieldbyname("exp_editor_script").AsString());
                if (!lines.Text().empty()) {
                    const TXMLNode sn = ListOutExpression(dnode.AddChild("exprset"), lines, localnum);
                    Trace("Scriptnode : " + sn.Xml());
                }
            }
            DXDS->close();
            anode.SetAttribute("localnum", std::to_string(localnum));
        }
        MXDS->close();
    } catch (const std::exception& e) {
        // The message is cut to its first 199 characters before it is kept and raised again with
        // the form's name.
        errstr = std::string(e.what()).substr(0, 199);
        if (!errstr.empty())
            throw Exception("Error while loading scripts for Tstruct(" + FName + ") - " + errstr);
    }
}

// Writes each line as a child of exprset, numbered from zero, and sets localnum to one more than
// the line count: three lines give l0, l1, l2 and localnum 4. The node is a handle, so the
// children appear in the caller's document.
TXMLNode TCreateStructure::ListOutExpression(TXMLNode exprset, const TStringList& lines, int& localnum) {
    Trace("Script Saved in DB : " + lines.Text());
    for (int i = 0; i < lines.Count(); ++i)
        exprset.AddChild(Concat("l", std::to_string(i))).SetText(lines[i]);
    localnum = lines.Count() + 1;
    Trace("After ListOutExpression Result : " + exprset.Xml());
    return exprset;
}
