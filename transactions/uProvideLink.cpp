// Linked-transaction postings: the genmap records, loading the maps with their target stores, validators
// and parsers, and the parser handlers installed on the targets.
#include "transactions/uProvideLink.h"

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uFillStruct.h"

using namespace platform;
using structdeftext::FirstChildElement;
using structdeftext::Txt;

// Turns the active genmap elements of a form into a list of posting targets, each record owning
// the target's definition, store and validator. The constructor loads the form's own maps first
// and then those of the targets, pass by pass, with SourceIndex linking a chained record to the
// one it hangs from. LoadGenMap selects the maps and stops cycles; AddGenMap assembles a record
// and appends it once it is complete. OnInitGrid and OnFill work on the current record in
// StoreDataRec, so that has to be set before they are used. ReadEventList and EventActionElement
// separately look up actions and scripts in a definition.
TStoreDataRec::TStoreDataRec() = default;

TStoreDataRec::~TStoreDataRec() {
    // The store and the validator point at the definition; the definition goes last.
    StoreData.reset();
    Validate.reset();
    Struct.reset();
}

namespace {

void AddEventEntries(std::vector<TEventRec>& list, const TXMLNode& holder) {
    for (const TXMLNode& e : holder.ChildElements()) {
        const std::string apply = e.Attribute("apply");
        // An element without an apply attribute is bound to no event and is left out.
        if (apply.empty()) continue;
        list.push_back({apply, e.Attribute("applyon"), e.NodeName()});
    }
}

}  // namespace

void ReadEventList(const TXMLDocument& def, std::vector<TEventRec>& list, TXMLNode& actNode,
                   TXMLNode& scriptNode) {
    list.clear();
    actNode = {};
    scriptNode = {};
    const TXMLNode root = def.DocumentElement();
    if (!root) return;
    actNode = root.FindNode("actions");
    if (!actNode) actNode = root.FindNode("scripts");
    if (actNode) AddEventEntries(list, actNode);
    scriptNode = root.FindNode("scripts");
    // Without an actions node, actNode already is the scripts node; the comparison keeps its
    // entries from being listed twice.
    if (scriptNode && !(scriptNode == actNode)) AddEventEntries(list, scriptNode);
}

// For a name present under both nodes the one in actions wins; if neither has it, the returned
// node is empty.
TXMLNode EventActionElement(const TXMLNode& actNode, const TXMLNode& scriptNode, const std::string& action) {
    TXMLNode found;
    if (actNode) found = actNode.FindNode(action);
    if (!found && scriptNode) found = scriptNode.FindNode(action);
    return found;
}

TProvideLink::TProvideLink(TStructDef* pstruct) : Struct(pstruct), qop_(pstruct->qoprovider) {
    // Top-level maps first, then the maps of their targets level by level; a chained record always
    // follows the record it is chained to.
    const TXMLNode root = Struct->XML().DocumentElement();
    SourceMapName.clear();
    SourceIndex = -1;
    LoadGenMap(root);
    fTransId = Txt(FirstChildElement(root), formcode::kStructTransId);
    WorkFlow.clear();
    Trace("Loading genmaps");
    size_t from = 0;
    while (from < StoreDataList.size()) {
        // The end of the pass is fixed before loading, since LoadGenMap appends to the same list.
        // With two top-level maps the first pass covers 0 and 1; if they add three, the next
        // covers 2 to 4, and a pass that adds nothing ends the loop.
        const size_t to = StoreDataList.size();
        for (size_t i = from; i < to; ++i) {
            SourceMapName = StoreDataList[i]->MapName;
            SourceIndex = static_cast<int>(i);
            LoadGenMap(StoreDataList[i]->Struct->XML().DocumentElement());
        }
        from = to;
    }
    SourceMapName.clear();
    SourceIndex = -1;
}

TProvideLink::~TProvideLink() {
    StoreDataRec = nullptr;
    StoreData = nullptr;
    StoreDataList.clear();
    EventList.clear();
}

TGeneralFunctions& TProvideLink::G() const {
    return *qop_->dbm->gf;
}

void TProvideLink::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

bool TProvideLink::StandsOnChain(const std::string& formName, const std::string& mapName) const {
    // The chain of the map being expanded: its record and every record it hangs from.
    for (int at = SourceIndex; at >= 0; at = StoreDataList[static_cast<size_t>(at)]->SourceIndex) {
        const TStoreDataRec& r = *StoreDataList[static_cast<size_t>(at)];
        if (SameText(r.SourceTransId, formName) && r.MapName == mapName) return true;
    }
    return false;
}

void TProvideLink::LoadGenMap(const TXMLNode& root) {
    if (!root) return;
    const std::string formName = Txt(FirstChildElement(root), formcode::kStructTransId);
    for (const TXMLNode& child : root.ChildElements()) {
        // The active flag must read exactly "True", unlike the approve and reject flags, which are
        // compared in lower case.
        if (child.Attribute("cat") != "genmap" || Txt(child, formcode::kGenMapActive) != "True") continue;
        try {
            // A map already standing on the chain would post around a cycle without end.
            if (StandsOnChain(formName, Txt(child, formcode::kGenMapName)))
                throw Exception("Genmap " + Txt(child, formcode::kGenMapName) + " of " + formName +
                                " is already posted on this chain");
            AddGenMap(formName, child);
        } catch (const std::exception& e) {
            // The error is caught for each map separately, so one faulty genmap is traced and left
            // out while the others still load.
            Trace("LoadGenMap " + std::string(e.what()));
        }
    }
}

void TProvideLink::AddGenMap(const std::string& formName, const TXMLNode& node) {
    TGeneralFunctions& g = G();
    auto target = std::make_unique<TStructDef>(*qop_, Txt(node, formcode::kGenMapTargetTStruct), "", "");
    const TXMLNode troot = target->XML().DocumentElement();
    if (!troot || troot.ChildElements().empty()) return;  // no such form

    // The record lives on the heap and only its pointer moves into the list, so the references r,
    // sd and v, which handlers below capture, stay valid after the move.
    auto rec = std::make_unique<TStoreDataRec>();
    TStoreDataRec& r = *rec;
    r.Struct = std::move(target);
    TStructDef& def = *r.Struct;
    r.node = node.FindNode(formcode::kGenMapMap);
    Trace("Post on approve = " + Txt(node, formcode::kGenMapOnApprove));
    r.PostOnApprove = LowerCase(Txt(node, formcode::kGenMapOnApprove)) == "true";
    r.PostOnReject = LowerCase(Txt(node, formcode::kGenMapOnReject)) == "true";
    r.MapName = Txt(node, formcode::kGenMapName);

    r.StoreData = std::make_unique<TStoreData>(&def, def.Transid);
    TStoreData& sd = *r.StoreData;
    sd.ControlField = def.savecontrol;
    sd.SetPrimaryTableName(def.PrimaryTable);
    sd.UserName = g.username;
    sd.Setsiteno(g.SiteNo);
    sd.SetCompanyName(def.SchemaName);

    r.TargetTransId = def.Transid;
    r.SourceTransId = formName;
    r.SourceMapName = SourceMapName;
    r.SourceIndex = SourceIndex;
    r.MapIndex = static_cast<int>(StoreDataList.size());

    // The frame lookup needs the definition the map was read from: the main form's at the top
    // level or when a chain returns to it, otherwise that of the record being expanded.
    TStructDef* source = SameText(formName, Struct->Transid) || SourceIndex < 0
                             ? Struct
                             : StoreDataList[static_cast<size_t>(SourceIndex)]->Struct.get();
    std::string dc = Txt(node, formcode::kGenMapBasedOnDC);
    if (dc.empty()) {
        const std::vector<TXMLNode> kids = source->XML().DocumentElement().ChildElements();
        // With no DC named, the second child of the root supplies it; the first is the element the
        // form's transaction id is read from.
        if (kids.size() > 1) dc = Txt(kids[1], formcode::kDcName);
    }
    if (dc.empty()) throw EDatabaseError("Source DC not specified in genmap definition " + r.MapName);
    const pfrm frame = source->GetFrame(dc);
    if (!frame) throw EDatabaseError("Source DC " + dc + " not found in genmap definition " + r.MapName);
    // SourceFrame is kept zero-based, while FrameNo counts from 1.
    r.SourceFrame = frame->FrameNo - 1;
    r.SourcePopIndex = frame->PopIndex;
    r.PopParentFrameNo = -1;
    // Stays -1 when the source frame has no valid popup entry, so -1 means no parent frame.
    if (r.SourcePopIndex >= 0 && r.SourcePopIndex < static_cast<int>(source->popgrids.size()))
        r.PopParentFrameNo = source->popgrids[static_cast<size_t>(r.SourcePopIndex)]->ParentFrameNo;

    r.ControlFieldName = Txt(node, formcode::kGenMapControlFieldName);
    r.CompanyFieldName = Txt(node, formcode::kGenMapSchemaOfTarget);
    for (size_t i = 0; i < def.frames.size(); ++i) r.MaxRowList.Add("0");
    r.Posted = false;

    r.Validate = std::make_unique<TValidate>(qop_);
    TValidate& v = *r.Validate;
    v.sdef = &def;
    v.FromMap = true;
    v.SetStoreData(&sd);
    sd.Parser = v.Parser;
    // Store and validator are tied together: the store uses the validator's parser and calls back
    // into it for generated numbers, so both must live as long as the record.
    sd.RefreshAutoGen = [&v](TXDS& table, const std::string& field, const std::string& newValue) {
        return v.RefreshAutoGen(table, field, newValue);
    };
    v.SubTypeField = r.SubTypeField;

    TSorvoEVAL& p = *v.Parser;
    const TFormatSettings& fs = g.ShortDateFormat;
    // The parser receives text copies taken while the map loads; a later change to the store or to
    // the session values does not alter them.
    p.RegisterVar("ApprovalNo", 'n', IntToStr(sd.ApprovalNo));
    p.RegisterVar("UserName", 'c', g.username);
    p.RegisterVar("UserCategory", 'c', g.usercategory);
    p.RegisterVar("UserDepartment", 'c', g.userdepartment);
    p.RegisterVar("finyrst", 'd', DateToStr(g.finyrst, fs));
    p.RegisterVar("finyred", 'd', DateToStr(g.finyred, fs));
    p.RegisterVar("afinyrst", 'd', DateToStr(g.afinyrst, fs));
    p.RegisterVar("afinyred", 'd', DateToStr(g.afinyred, fs));
    p.RegisterVar("recordid", 'n', "0");
    p.RegisterVar("dbrep", 'c', g.dbrep);
    p.RegisterVar("crrep", 'c', g.crrep);
    p.OnInitGrid = [&r](int FrameNo) { InitGrid(r, FrameNo); };

    for (const auto& f : def.flds) {
        if (!f->cexp.empty()) f->Exprn = p.PrepareOwned(f->cexp, "Expression of field " + f->FieldName);
        if (!f->cvalexp.empty())
            f->ValExprn = p.PrepareOwned(f->cvalexp, "Validation of field " + f->FieldName);
    }

    const TXMLNode script = node.FindNode(formcode::kGenMapOnPost);
    if (script) {
        const std::vector<TXMLNode> lines = script.ChildElements();
        // The script always starts with the "{onpostgenmap}" line, which is added if the node is
        // empty or begins otherwise.
        if (lines.empty() || lines.front().InnerText() != "{onpostgenmap}") r.Expr.Add("{onpostgenmap}");
        for (const TXMLNode& line : lines) r.Expr.Add(line.InnerText());
    } else {
        r.Expr.Add("{onpostgenmap}");
    }
    // Appended last, so an exception anywhere above leaves no half-built record in the list, and
    // MapIndex matches the position taken here.
    StoreDataList.push_back(std::move(rec));
}

void TProvideLink::InitGrid(TStoreDataRec& rec, int FrameNo) {
    TStructDef& def = *rec.Struct;
    // FrameNo counts from 1; a number out of range or a frame that is not a grid is ignored.
    if (FrameNo < 1 || FrameNo > static_cast<int>(def.frames.size())) return;
    if (!def.frames[static_cast<size_t>(FrameNo - 1)]->AsGrid) return;
    TStoreData& sd = *rec.StoreData;
    // Deletes from the last row upwards, so that removing one does not renumber those still to go.
    for (int row = sd.GetRowCount(FrameNo); row >= 1; --row) sd.DeleteRow(FrameNo, row);
}

void TProvideLink::OnInitGrid(int FrameNo) {
    if (StoreDataRec) InitGrid(*StoreDataRec, FrameNo);
}

void TProvideLink::OnFill(const std::string& xml) {
    try {
        const TXMLDocument doc = TXMLDocument::FromXML(xml);
        TFillStruct fill;
        fill.qop = qop_;
        // StoreDataRec is used without a check, so a current record must have been chosen before
        // this handler runs.
        fill.validate = StoreDataRec->Validate.get();
        fill.StoreData = StoreData;
        fill.NewTrans = !Modify;
        fill.ActionNode = doc.DocumentElement();
        fill.Fill();
    } catch (const std::exception& e) {
        TGeneralFunctions& g = G();
        if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uProvideLink\\OnFill - " + e.what());
        // The failure is logged and then passed on, so the caller sees it, unlike errors during
        // map loading.
        throw;
    }
}
