// Prototypes of form definition models: a model loaded once, kept without a session, and copied for each
// session that binds the form, instead of reading the whole document into records again.
#include <algorithm>

#include "data/uXDS.h"
#include "models/StructDefText.h"
#include "models/uStructDef.h"
#include "platform/ScopeExit.h"

using namespace platform;
using namespace structdeftext;

namespace {

// The position of `item` in `list`, or -1 (also for null).
template <class T>
int PositionOf(const std::vector<std::unique_ptr<T>>& list, const T* item) {
    if (!item) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item) return static_cast<int>(i);
    return -1;
}

// Counterpart of PositionOf: -1 becomes null, so a current record that was unset in the source is
// unset in the copy as well.
template <class T>
T* At(const std::vector<std::unique_ptr<T>>& list, int position) {
    return position < 0 ? nullptr : list[static_cast<size_t>(position)].get();
}

// Makes a separate list for the new owner. Null stays null, which keeps an absent list distinct
// from an empty one.
std::unique_ptr<TStringList> CopyOf(const std::unique_ptr<TStringList>& list) {
    return list ? std::make_unique<TStringList>(*list) : nullptr;
}

// The child positions that lead from the document element to `node`; false when it is not inside it.
bool PathOf(const TXMLNode& node, const TXMLNode& root, std::vector<int>& path) {
    path.clear();
    // Climbs from the node to the root, so positions are gathered innermost first and reversed at
    // the end. For the first child of the root's third child, 0 and then 2 are collected, giving
    // the path 2, 0.
    for (TXMLNode n = node; n != root; n = n.ParentNode()) {
        const TXMLNode parent = n.ParentNode();
        if (!parent) return false;
        const std::vector<TXMLNode> siblings = parent.ChildNodes();
        const auto at = std::find(siblings.begin(), siblings.end(), n);
        if (at == siblings.end()) return false;
        path.push_back(static_cast<int>(at - siblings.begin()));
    }
    std::reverse(path.begin(), path.end());
    return true;
}

// Follows a path made by PathOf, possibly in another document. An empty path gives the start node
// itself, and a position past the last child gives an empty node.
TXMLNode NodeAt(TXMLNode node, const std::vector<int>& path) {
    for (const int i : path) {
        const std::vector<TXMLNode> children = node.ChildNodes();
        if (i >= static_cast<int>(children.size())) return TXMLNode();
        node = children[static_cast<size_t>(i)];
    }
    return node;
}

}  // namespace

TStructDef::TStructDef() = default;

TStructDef::TStructDef(TQoProvider& qoprovide, const TXMLDocument& stored, TForPrototype) {
    InitStructDef(qoprovide, "");
    // If a later step throws, the destructor does not run for a half-built object, so this guard
    // calls ReleaseRules instead. It is disarmed once SetXML has succeeded.
    ScopeExit release([this] { ReleaseRules(); });  // unless the definition is made
    // The map must exist before SetXML loads the records: TakePrototype refuses a model without
    // it, and also one where a record with a dataset has no recipe entered.
    recipes_ = std::make_unique<std::unordered_map<const void*, TQueryRecipe>>();
    fXML = stored;
    SetXML(fXML);
    release.Release();
}

std::unique_ptr<TStructDef> TStructDef::LoadForPrototype(TQoProvider& qoprovide, const TXMLDocument& stored) {
    return std::unique_ptr<TStructDef>(new TStructDef(qoprovide, stored, TForPrototype{}));
}

// Shared by TakePrototype and CopyFor. It appends, so the target must start with empty record
// lists, and it keeps the order, so that position i means the same record on both sides. Members
// are copied by name: a new value member of the model has to be added here, or copies will hold
// its default. Document, datasets and session state are left to the callers.
void TStructDef::CopyRecordsInto(TStructDef& c) const {
    for (const auto& f : flds) {
        auto n = std::make_unique<TFld>();
        // Assigns just the plain values held in the base type. The lists a field owns are
        // duplicated one by one below, so a new owned list needs its own CopyOf line.
        static_cast<TFldValues&>(*n) = *f;
        // A node belongs to the source's document. It is cleared here, and CopyFor finds the
        // matching node in the new document.
        n->SequenceNode = TXMLNode();
        n->SQL = CopyOf(f->SQL);
        n->SearchSQL = CopyOf(f->SearchSQL);
        n->displaydetail = CopyOf(f->displaydetail);
        n->prefixflds = CopyOf(f->prefixflds);
        n->Dependents = CopyOf(f->Dependents);
        n->listvals = CopyOf(f->listvals);
        n->deps = CopyOf(f->deps);
        n->detmap = CopyOf(f->detmap);
        n->pickfields = CopyOf(f->pickfields);
        n->pickcaptions = CopyOf(f->pickcaptions);
        n->DataRows = CopyOf(f->DataRows);
        n->FldUX = CopyOf(f->FldUX);
        c.flds.push_back(std::move(n));
    }
    for (const auto& d : frames) c.frames.push_back(std::make_unique<TFrm>(*d));
    for (const auto& g : fgs) {
        auto n = std::make_unique<TFg>();
        static_cast<TFgValues&>(*n) = *g;
        n->Map = CopyOf(g->Map);
        n->Caps = CopyOf(g->Caps);
        c.fgs.push_back(std::move(n));
    }
    for (const auto& p : popgrids) {
        auto n = std::make_unique<TPopgrid>();
        static_cast<TPopgridValues&>(*n) = *p;
        n->AutoFill = CopyOf(p->AutoFill);
        c.popgrids.push_back(std::move(n));
    }
    // The current records are raw pointers into the source's lists and would dangle or alias there
    // if copied as they are. They are translated by position: if fld is flds[4], the copy's fld
    // becomes c.flds[4].
    c.fg = At(c.fgs, PositionOf(fgs, fg));
    c.frm = At(c.frames, PositionOf(frames, frm));
    c.popgrid = At(c.popgrids, PositionOf(popgrids, popgrid));
    c.fld = At(c.flds, PositionOf(flds, fld));

    c.fieldno = fieldno;
    c.priorfrmno = priorfrmno;
    c.rPurpose = rPurpose;
    c.oldfieldslist = oldfieldslist;
    c.CeatedFlds = CopyOf(CeatedFlds);
    c.CreatedDcs = CopyOf(CreatedDcs);
    c.FldCreaedOrder = CopyOf(FldCreaedOrder);
    c.ForDep = ForDep;
    c.ExprSetList = ExprSetList;
    c.TrackFieldsList = TrackFieldsList;
    c.ParentList = ParentList;
    c.PopParentList = PopParentList;
    c.ImgFldList = ImgFldList;
    c.framenames = framenames;
    c.gridstring = gridstring;
    c.NoChange = NoChange;
    c.DocDateField = DocDateField;
    c.PrimaryTable = PrimaryTable;
    c.Caption = Caption;
    c.Transid = Transid;
    c.treetables = treetables;
    c.treeparents = treeparents;
    c.tree = tree;
    c.primaryfield = primaryfield;
    c.savecontrol = savecontrol;
    c.delcontrol = delcontrol;
    c.tables = tables;
    c.PrimaryFields = PrimaryFields;
    c.fcount = fcount;
    c.framecount = framecount;
    c.ActiveRow = ActiveRow;
    c.FailCount = FailCount;
    c.ActiveFrame = ActiveFrame;
    c.ActiveField = ActiveField;
    c.NormalFrames = NormalFrames;
    c.track = track;
    c.TrackAllFields = TrackAllFields;
    c.HasDetStruct = HasDetStruct;
    c.attach = attach;
    c.ListView = ListView;
    c.WorkFlow = WorkFlow;
    c.Traceability = Traceability;
    c.sdraft = sdraft;
    c.LastFieldNo = LastFieldNo;
    c.SchemaName = SchemaName;
    c.MastFrameNos = MastFrameNos;
    c.stype = stype;
    c.HasViewImgFlds = HasViewImgFlds;
    c.HasImage = HasImage;
    c.HasImgPath = HasImgPath;
    c.NoEmptyImgFlds = NoEmptyImgFlds;
    c.track_chng = track_chng;
    c.oldfields = oldfields;
    c.TableList = TableList;
    c.DynamicLabels = DynamicLabels;
    c.HasWorkFlow = HasWorkFlow;
    c.HasAutoGenFields = HasAutoGenFields;
    c.quickload = quickload;
    c.GetDependants = GetDependants;
    c.GetPList = GetPList;
    c.QuickDataFlag = QuickDataFlag;
    c.HasPickListFlds = HasPickListFlds;
    c.SearchCond = SearchCond;
    c.visibleDCs = visibleDCs;
    c.FgAutoShowMapFlds = FgAutoShowMapFlds;
    c.FldLoadedDuringStructLoad = FldLoadedDuringStructLoad;
    c.isPegAttached = isPegAttached;
    c.IsAmendmentEnabled = IsAmendmentEnabled;
    c.timezone_diff = timezone_diff;
    // The parent indexes hold positions in ParentList and PopParentList, which were copied
    // unchanged above, so they stay valid without a rebuild. The field index travels together with
    // its dirty flag.
    c.fldIndex_ = fldIndex_;
    c.fldIndexDirty_ = fldIndexDirty_;
    c.parentIndex_ = parentIndex_;
    c.popParentIndex_ = popParentIndex_;
}

// Null means that this model cannot serve as a prototype, and the caller must be ready for that.
// The source is not changed in either case.
std::unique_ptr<const TStructDef> TStructDef::TakePrototype() const {
    // Only a whole load without session rules, a parser or selective lists has nothing but its values,
    // its document and its datasets.
    if (!recipes_ || qoRule_Validate || qoRule_AllowEmpty || qoRule_AllowDuplicate || qoRule_ValidateOnSave ||
        Parser || quickload || CeatedFlds || CreatedDcs || FldCreaedOrder || !propsxml.IsEmpty())
        return nullptr;
    auto parts = std::make_shared<TPrototypeParts>();
    parts->text = fXML.Xml();
    // The text is parsed back at once, because CopyFor will work on such a reparsed document. A
    // path that does not hold there is found now, before a session depends on it.
    const TXMLDocument copy = TXMLDocument::FromXML(parts->text);
    const TXMLNode root = Root(), copyRoot = copy.DocumentElement();
    if (!root || !copyRoot) return nullptr;
    // A record without a dataset passes and leaves its entry empty. One with a dataset but no
    // recipe fails the whole prototype, since a copy could not make that query again.
    auto recipeOf = [&](const void* record, bool has, std::optional<TQueryRecipe>& out) {
        if (!has) return true;
        const auto it = recipes_->find(record);
        if (it == recipes_->end()) return false;
        out = it->second;
        return true;
    };
    for (const auto& f : flds) {
        // An entry is added to both lists for every field, even when it stays empty and the loop
        // moves on. CopyFor pairs fieldQueries[i] and sequencePaths[i] with flds[i], so a skipped
        // entry would shift all that follow.
        std::optional<TQueryRecipe>& q = parts->fieldQueries.emplace_back();
        if (!recipeOf(f.get(), f->QSelect != nullptr, q)) return nullptr;
        std::vector<int>& path = parts->sequencePaths.emplace_back();
        if (!f->SequenceNode) continue;
        // The node must be found again, by its path, in the document parsed from the text.
        if (!PathOf(f->SequenceNode, root, path)) return nullptr;
        // Reaching a node is not enough: if parsing gave other child positions, the path could end
        // at a different element, so the names are compared too.
        const TXMLNode again = NodeAt(copyRoot, path);
        if (!again || again.NodeName() != f->SequenceNode.NodeName()) return nullptr;
    }
    for (const auto& g : fgs)
        if (!recipeOf(g.get(), g->q != nullptr, parts->fgQueries.emplace_back())) return nullptr;
    std::unique_ptr<TStructDef> p(new TStructDef());
    CopyRecordsInto(*p);
    p->released_ = true;  // no session: nothing to release
    p->prototype_ = std::move(parts);
    return p;
}

// Builds a model for one session from a prototype; on a model without prototype parts it throws.
// The copy does not receive those parts, so it cannot be copied by this method in turn.
std::unique_ptr<TStructDef> TStructDef::CopyFor(TQoProvider& qoprovide) const {
    if (!prototype_) throw Exception("The form model is no prototype.");
    const TPrototypeParts& parts = *prototype_;
    std::unique_ptr<TStructDef> c(new TStructDef());
    // Comes before the records are copied, so that the prototype's values are the ones that remain
    // where both steps set the same member.
    c->InitStructDef(qoprovide, rPurpose);
    CopyRecordsInto(*c);
    // Each copy parses its own document from the stored text, so sessions share no nodes with each
    // other or with the prototype.
    c->fXML = TXMLDocument::FromXML(parts.text);
    const TXMLNode root = c->Root();
    for (size_t i = 0; i < c->flds.size(); ++i) {
        TFld& f = *c->flds[i];
        // Datasets are not copied but made anew by the session's model from the recipe, which is
        // why this runs after InitStructDef.
        if (parts.fieldQueries[i]) f.QSelect = c->MakeDataset(*parts.fieldQueries[i]);
        if (!parts.sequencePaths[i].empty()) f.SequenceNode = NodeAt(root, parts.sequencePaths[i]);
    }
    for (size_t i = 0; i < c->fgs.size(); ++i)
        if (parts.fgQueries[i]) c->fgs[i]->q = c->MakeDataset(*parts.fgQueries[i]);
    // Reads from the copy's own first element, so fXML must already be in place.
    c->ReadTrackSettings(FirstChildElement(root));
    return c;
}
