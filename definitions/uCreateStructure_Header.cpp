// The form definition built from the designer views: the property template and its writer, the form
// header and DC elements, the build run with its import, the read of the definition back for the designer,
// and the check that every DC holds something.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "definitions/uCreateStructure_Nodes.h"
#include "foundation/QOMLibrary.h"
#include "models/FormCodes.h"
#include "models/uPropsXML.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using formnodes::Flag;
using formnodes::SetCode;

// ---- property template

void TCreateStructure::LoadPropsTemplate() {
    // The kind nodes are looked up as soon as pxml is replaced, so that they point into the
    // current template and not into the one before it.
    TPropsXML props;
    pxml = props.ConstructXML();
    FindTemplateNodes();
}

// A missing root or a missing kind leaves an empty node instead of failing; AddTemplateProps then
// adds nothing for that kind.
void TCreateStructure::FindTemplateNodes() {
    const TXMLNode root = pxml.DocumentElement();
    auto kind = [&root](const char* name) { return root ? root.FindNode(name) : TXMLNode(); };
    tsNode = kind("tstruct");
    dcNode = kind("dc");
    fldNode = kind("field");
    fgNode = kind("fillgrid");
    genNode = kind("genmap");
    mdNode = kind("mdmap");
}

// The caller's words differ from the template's for two kinds: "form" gives the tstruct node and
// "frame" the dc node. Case is ignored, and an unknown kind gives an empty node.
TXMLNode TCreateStructure::GetTemplateNode(const std::string& kind) const {
    const std::string k = LowerCase(kind);
    if (k == "form") return tsNode;
    if (k == "frame") return dcNode;
    if (k == "field") return fldNode;
    if (k == "fillgrid") return fgNode;
    if (k == "genmap") return genNode;
    if (k == "mdmap") return mdNode;
    return TXMLNode();
}

// Copies the name and text of the direct children only; their attributes are not carried over. The
// callers here run it before their SetCode calls, so the template's properties are in place before
// the form's own values are set.
void TCreateStructure::AddTemplateProps(const std::string& kind, TXMLNode node) {
    tnode = GetTemplateNode(kind);
    if (!tnode) return;
    for (const TXMLNode& prop : tnode.ChildElements())
        node.AddChild(prop.NodeName()).SetText(prop.InnerText());
}

// The text is cut to its first 199 characters and stays in errstr. The returned reference is to
// that member, so the next call changes what it shows.
const std::string& TCreateStructure::KeepError(const std::exception& e) {
    errstr = std::string(e.what()).substr(0, 199);
    return errstr;
}

// The caller owns the result. A dataset of its own lets a query run without closing DXDS or MXDS,
// which may be open in a caller's loop.
std::unique_ptr<TXDS> TCreateStructure::NewXDS() {
    std::unique_ptr<TXDS> d(Qop->dbm->GetXDS(nullptr));
    d->setbuffered(true);
    return d;
}

// ---- form header and DCs

void TCreateStructure::AddTStructNode() {
    // Besides the header node, this fills members that later steps depend on: layout for
    // AddFramesNode, CreateDefPage and sIncludePage for StampRoot, createlview for SaveStructure
    // and DeleteListView, and FCaption for CreateListView. It must therefore run before them.
    try {
        DXDS->close();
        SetStatement(*DXDS, "select * from vw_tstructs where " + G().SQLLower + "(transid)=:ntransid");
        DXDS->AssignParam(0, LowerCase(FName), "c");
        DXDS->open();
        // Thrown inside the try, so this message also passes through KeepError and its length
        // limit before it reaches the caller.
        if (DXDS->isempty()) throw Exception("TStruct(" + FName + ") details not found.");
        DXDS->first();
        TXDS& d = *DXDS;
        auto col = [&d](const char* name) { return d.fieldbyname(name).AsString(); };
        TXMLNode h = enode.AddChild(FName);
        AddTemplateProps("form", h);
        h.SetAttribute("cat", "tstruct");
        SetCode(h, formcode::kStructTransId, FName);
        FCaption = col("caption");
        SetCode(h, formcode::kStructCaption, FCaption);
        SetCode(h, formcode::kStructSaveControlField, col("savecontrol"));
        SetCode(h, formcode::kStructDeleteControlField, col("deletecontrol"));
        TXMLNode track = h.GetOrAddChild(formcode::kStructTrackChanges);
        layout = col("layouttype");
        // Without a stored layout the word "default" is used, which AddFramesNode later writes
        // unchanged.
        if (layout.empty()) layout = "default";
        if (LowerCase(col("trackchanges")) != "true") {
            track.SetText("False");
        } else {
            track.SetAttribute("tchng", "y");
            track.SetAttribute("track", "t");
            // Writes a comma-separated list as numbered children: "amy,bob" becomes l1 with "amy"
            // and l2 with "bob". The first empty item ends the list, so an empty string adds the
            // code node without children.
            auto list = [this, &track](const char* code, const std::string& items) {
                TXMLNode l = track.AddChild(code);
                for (int n = 1;; ++n) {
                    const std::string item = G().GetNthString(items, n, ',');
                    if (item.empty()) break;
                    l.AddChild(Concat("l", std::to_string(n))).SetText(item);
                }
            };
            // Tracking everyone is a mark on the track node itself, while a selection is a list
            // below it. The fields further down follow the same pattern.
            if (LowerCase(col("trackchangesmadeby")) == "all users")
                track.SetAttribute("ausers", "t");
            else
                list(formcode::kTrackUsers, col("selectuserlist"));
            if (LowerCase(col("trackchangesfield")) == "all fields")
                track.SetAttribute("aflds", "t");
            else
                list(formcode::kTrackFields, col("selectfieldlist"));
        }
        SetCode(h, formcode::kStructAttachment, Flag(col("attachment")));
        SetCode(h, formcode::kStructListView, Flag(col("listview")));
        // Decides later whether the shared list view is rebuilt after the import or only removed.
        createlview = LowerCase(col("listview")) == "true";
        const bool workflow = LowerCase(col("workflow")) == "true";
        SetCode(h, formcode::kStructWorkFlow, workflow ? "True" : "False");
        // The workflow choice is written twice: as "True" or "False" under the header, and as "T"
        // or "F" on the root.
        enode.SetAttribute("wflow", workflow ? "T" : "F");
        SetCode(h, formcode::kStructSchema, col("schema"));
        const std::string purpose = Trim(col("purpose"));
        // A purpose goes into an "l" child, not into the node's own text; one that is blank after
        // trimming leaves the node with empty text and no child.
        TXMLNode p = h.GetOrAddChild(formcode::kStructPurpose);
        if (purpose.empty())
            p.SetText("");
        else
            p.AddChild("l").SetText(purpose);
        // Only a first value: StampRoot can still turn it on from sIncludePage, but does not turn
        // it off.
        CreateDefPage = LowerCase(col("isacoretrans")) == "yes";
        sIncludePage = col("includepage");
        menupos = LowerCase(col("menuposition"));
        menulist = LowerCase(col("menulist"));
        if (!bSkipPageRelatedProcess) ResolveMenuPosition();
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception(errstr);
    }
}

void TCreateStructure::AddDCNodes() {
    // Declared outside the try so that the catch can put the name of the DC being worked on in
    // front of the error.
    std::string dcname;
    try {
        MXDS->close();
        SetStatement(*MXDS, "select * from vw_dc where " + G().SQLLower + "(transid)=:stransid");
        MXDS->AssignParam(0, LowerCase(FName), "c");
        MXDS->open();
        if (MXDS->isempty()) throw Exception("DC details not found for TStruct(" + FName + ").");
        TXDS& d = *MXDS;
        auto col = [&d](const char* name) { return d.fieldbyname(name).AsString(); };
        // MXDS stays open on the DC list through both loops. Code called from them must not reopen
        // or move it, or DCs would be skipped or repeated; DCHasFields uses DXDS for its query for
        // the same reason.
        for (d.first(); !d.eof(); d.next()) {
            dcname = col("name");
            TXMLNode dc = enode.AddChild(dcname);
            AddTemplateProps("frame", dc);
            dc.SetAttribute("cat", "dc");
            SetCode(dc, formcode::kDcName, dcname);
            SetCode(dc, formcode::kDcCaption, col("caption"));
            // The frame number is the name from its third character on, so "dc12" gives "12".
            SetCode(dc, formcode::kDcFrameNo, Copy(dcname, 3));
            SetCode(dc, formcode::kDcTableName, col("tablename"));
            SetCode(dc, formcode::kDcAsGrid, Flag(col("asgrid")));
            SetCode(dc, formcode::kDcAllowChange, Flag(col("allowchange")));
            SetCode(dc, formcode::kDcAddDcRows, Flag(col("adddcrows")));
            SetCode(dc, formcode::kDcDeleteDcRows, Flag(col("deletedcrows")));
            SetCode(dc, formcode::kDcPopup, "False");
            SetCode(dc, formcode::kDcAllowEmpty, Flag(col("allowempty")));
            SetCode(dc, formcode::kDcPurpose, Trim(col("purpose")));
            AddFieldNodes(dcname);
            AddFillGridNodes(dcname);
        }
        // Gen maps wait for a second pass over the same rows, so that the DCs with their fields
        // and fill grids are already in the tree when the first map is added.
        for (d.first(); !d.eof(); d.next()) {
            dcname = col("name");
            AddGenMapNodes(dcname);
        }
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception(dcname + " - " + errstr);
    }
}

// ---- the build run

void TCreateStructure::StampRoot() {
    // Either "t" or "true", in any case, turns CreateDefPage on, whatever AddTStructNode had set.
    const std::string include = LowerCase(sIncludePage);
    if (include == "t" || include == "true") CreateDefPage = true;
    // The attribute runs opposite to the member: with sIncludePage "T", CreateDefPage becomes true
    // and defpage is "n".
    enode.SetAttribute("defpage", CreateDefPage ? "n" : "y");
    // The time comes from the database server, and one value serves both stamps, so a new form has
    // equal createdon and updatedon.
    const std::string stamp = G().ConvertToDBDateTime(DbKind(), Qop->dbm->GetServerDateTime());
    // This asks the database whether the form is stored, so it has to run before ImportStructure.
    // An existing form gets only the updated stamps here.
    if (!TStructExists(FName)) {
        enode.SetAttribute("createdon", stamp);
        enode.SetAttribute("createdby", G().username);
    }
    enode.SetAttribute("updatedon", stamp);
    enode.SetAttribute("updatedby", G().username);
}

void TCreateStructure::AddHeadTextNode() {
    cnode = enode.FindNode("comps");
    // An existing comps node is left as it is; cnode then points to it and no heading label is
    // added.
    if (cnode) return;
    cnode = enode.AddChild("comps");
    cnode.SetAttribute("cat", "comps");
    TXMLNode head = cnode.AddChild("x__headtext");
    head.SetAttribute("t", "lbl");
    head.SetAttribute("p", "x__heading");
    head.SetAttribute("c", "Test11");
    head.SetAttribute("tlhw", "5,3,19,56");
    head.SetAttribute("color", "");
    head.SetAttribute("font", "Tahoma,12,tfff");
}

void TCreateStructure::AddFramesNode() {
    inode = enode.FindNode("iframes");
    if (!inode) {
        TXMLNode frames = enode.AddChild("iframes");
        frames.SetAttribute("cat", "iframes");
        const std::string l = LowerCase(layout);
        // Two layouts are renamed and the rest pass through in lower case: "Header Tabbed" gives
        // "single", "Header Tabbed Footer" gives "double", and "default" stays "default".
        frames.SetAttribute("layout", l == "header tabbed"          ? "single"
                                      : l == "header tabbed footer" ? "double"
                                                                    : l);
    }
    // Sets inode for both cases, found or just added; ImportStructure and CreateImportObjects hand
    // it to the import engine.
    inode = enode.FindNode("iframes");
}

void TCreateStructure::AddDesignerNodes() {
    // The document starts afresh on each run. CreateListView reads pform from this root again to
    // set the list view's own flag.
    fxml = TXMLDocument::FromXML("<root pform=\"yes\"/>");
    enode = fxml.DocumentElement();
    AddTStructNode();
    AddDCNodes();
    AddMDMapNodes();
    AddScriptNodes();
    if (LowerCase(FName) != "qoglo") AppendQopConfigNode();
    // Must follow AddTStructNode, which sets the sIncludePage and CreateDefPage values it reads.
    StampRoot();
    AddHeadTextNode();
}

void TCreateStructure::SaveStructure(const std::string& stransid) {
    Trace("SaveStructure starts");
    FName = stransid;
    LoadPropsTemplate();
    try {
        // The stored definition is kept in a member because actnode points into it while the new
        // document is being built.
        storedDef_ = Qop->GetStructure("tstructs", stransid, "", "");
        if (const TXMLNode root = storedDef_.DocumentElement()) actnode = root.FindNode("actions");
    } catch (const std::exception&) {
        // A form that cannot be read counts as one never stored.
    }
    AddDesignerNodes();
    AddToolbar(false);
    AddFramesNode();
    // With this flag the finished document stays in fxml and nothing is imported; the list view
    // and page order are left alone too.
    if (bSkipSaveStructureToDB) return;
    ImportStructure();
    if (!bSkipLviewCreationONPublish) {
        // Removal comes first because DeleteListView also saves the old list view's hyperlink
        // field, which CreateListView then tries to keep as the opening field.
        DeleteListView(FName);
        if (createlview) CreateListView();
    }
    if (!tsIcon.empty()) RestorePageOrder();
    // The node is let go before the document it belongs to.
    actnode = TXMLNode();
    storedDef_ = TXMLDocument();
    Trace("SaveStructure ends");
}

// Returns the message for the first DC that holds nothing, or an empty string when none is found,
// which includes a form without DC rows.
std::string TCreateStructure::CheckFieldExists(const std::string& trnsid) {
    std::string result;
    MXDS->close();
    SetStatement(*MXDS, "select name from vw_dc where " + G().SQLLower + "(transid)=:stransid ");
    MXDS->AssignParam(0, LowerCase(trnsid), "c");
    MXDS->open();
    for (MXDS->first(); !MXDS->eof(); MXDS->next()) {
        const std::string dc = MXDS->fieldbyname("name").AsString();
        if (!DCHasFields(dc)) {
            result = "Unable to Create Structure - " + dc + " should have atleast one field";
            break;
        }
    }
    MXDS->close();
    return result;
}

bool TCreateStructure::DCHasFields(const std::string& dcname) {
    try {
        DXDS->close();
        // Fields, fill grids, md maps and gen maps all count, so a DC with a single fill grid and
        // no field passes. A union takes its column names from its first select, so the outer
        // transid and dcname refer to the first and second column of every branch, whatever the
        // later aliases say.
        SetStatement(
            *DXDS,
            "select count(*) as cnt  from (select transid,dcname from vw_field_informations union all "
            "select stransid,dcname as transid from v_fillgrid union all select stransid,dcname from "
            "vw_mdmap union all select stransid as transid,dcname from v_genmap) a where " +
                G().SQLLower + "(transid) = :trnsid and dcname = :dcnme");
        DXDS->AssignParam(0, LowerCase(FName), "c");
        DXDS->AssignParam(1, LowerCase(dcname), "c");
        DXDS->open();
        const bool has = !DXDS->isempty() && DXDS->fieldbyname("cnt").AsInteger() > 0;
        DXDS->close();
        return has;
    } catch (const std::exception& e) {
        throw Exception(KeepError(e));
    }
}

bool TCreateStructure::TStructExists(const std::string& name) {
    // Uses its own dataset, so the check leaves DXDS and MXDS as they are.
    const std::unique_ptr<TXDS> d = NewXDS();
    SetStatement(*d,
                 "select name from tstructs where " + G().SQLLower + "(name)=" + QuotedStr(LowerCase(name)));
    d->open();
    const bool found = !d->isempty();
    d->close();
    return found;
}
