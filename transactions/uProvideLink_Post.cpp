// Linked-transaction postings: the save, delete, cancel and repost runs over the maps and their chains,
// and the event scripts of the targets.
#include "transactions/uProvideLink.h"

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kResave = "Error in posting data. Please resave the transaction.";

// Save-time connection tests are skipped on these kinds.
bool SkipsSaveTimeTest(const std::string& kind) {
    return IsMySqlDialect(kind);
}

}  // namespace

// StoreDataRec and StoreData must always change together, since the posting and mapping methods
// work on this pair instead of taking a record. Any walk down a chain moves them, and the code
// that started it relies on getting them back.
void TProvideLink::MakeCurrent(int index) {
    StoreDataRec = StoreDataList[static_cast<size_t>(index)].get();
    StoreData = StoreDataRec->StoreData.get();
}

// Raises when the caller's database transaction is gone, because anything stored after that could
// no longer be undone together with the source. The number n only tells the two tests of SaveTrans
// apart in the trace.
void TProvideLink::CheckConnection(const std::string& place, int n) {
    TGeneralFunctions& g = G();
    if (SkipsSaveTimeTest(g.dbase)) return;
    if (BeforeConnectionTest) BeforeConnectionTest();
    const std::string prefix = "uProvideLink\\" + place + "\\";
    const std::string suffix = n > 0 ? ".(" + IntToStr(n) + ")" : ".";
    if (place == "SaveTrans")
        Trace(prefix + (n == 1 ? " checking InTransaction " : " checking InTransaction") + suffix);
    else
        Trace(prefix + "checking InTransaction.");
    if (qop_->dbm->InTransaction()) return;
    Trace(prefix + " InTransaction - False" + suffix);
    Trace(prefix + " Database connection lost. Please resave the transaction" + suffix);
    // Set before the raise, so the loss is still known after the exception has been handled.
    g.Db_Conn_Lost = true;
    throw EDatabaseError(kResave);
}

void TProvideLink::CountTransCheck(const std::string& where) {
    G().TransCheckCount += 1;
    qop_->InsertIntoTransCheck();
    Trace("TransCheckCount inc in " + where);
}

double TProvideLink::GetRowRecordId(TStoreData& store, int frame, int row) const {
    return store.GetParentDocId(frame, row);
}

double TProvideLink::GetParentRowRecordId(TStoreData& store, int frame, int row) const {
    // SubFrames and SubFramesParent run in parallel; a frame that is no sub frame has no parent
    // row and gives 0.
    const int at = store.SubFrames.IndexOf(IntToStr(frame));
    if (at < 0 || at >= store.SubFramesParent.Count()) return 0;
    const int parentFrame = StrToIntDef(store.SubFramesParent[at], 0);
    for (const auto& r : store.FieldList) {
        if (r->FrameNo != parentFrame || r->TableName.empty() || r->RowNo != row) continue;
        return r->ParentRowNo != 0 ? GetRowRecordId(store, parentFrame, r->ParentRowNo) : 0;
    }
    return 0;
}

// ---- the runs ------------------------------------------------------------------------------------

bool TProvideLink::Selected(const TStoreDataRec& rec, bool repost) const {
    if (!rec.SourceMapName.empty()) return false;  // chained maps post from their own source
    // An empty repost list selects every map, not none.
    if (!repost || GenMapsForRepost.Count() == 0) return true;
    for (int i = 0; i < GenMapsForRepost.Count(); ++i)
        if (SameText(Trim(GenMapsForRepost[i]), rec.MapName)) return true;
    return false;
}

// Posts each map that starts from the controller's transaction and follows its chain straight
// after each target. The chain cannot wait: its maps read the store of the target just written,
// and SaveTrans empties that store for the next source row.
bool TProvideLink::SaveRun(bool repost) {
    Trace(">>Executing genmaps");
    // Clears whatever an earlier run left in the stores and row marks, even one that raised before
    // its own closing call.
    EndSave();
    TGeneralFunctions& g = G();
    g.FillAllFields = true;
    for (size_t i = 0; i < StoreDataList.size(); ++i) {
        if (!Selected(*StoreDataList[i], repost)) continue;
        MakeCurrent(static_cast<int>(i));
        TStoreDataRec& rec = *StoreDataRec;
        ParentPrimaryId = ParentStoreData->LastSavedRecordId;
        if (rec.SourceFrame < 1) {
            Trace(">>Posting from " + rec.SourceTransId + " to " + rec.TargetTransId);
            ParentDocId = ParentStoreData->LastSavedRecordId;
            StoreData->MapParentRecordId = 0;
            // A false result means the maps chained to this target have nothing to work from, so
            // the chain is left alone.
            if (PostTarget(1)) PostOrDeleteChain(1);
            continue;
        }
        // Targets of source rows that have been deleted go first, before the remaining rows are
        // posted.
        DeleteRemovedRowLinks();
        const int frame = rec.SourceFrame + 1;
        const int rows = ParentStoreData->GetRowCount(frame);
        for (int r = 1; r <= rows; ++r) {
            Trace(">>Posting from " + rec.SourceTransId + " to " + rec.TargetTransId + " from row " +
                  IntToStr(r));
            // The row's record id, not its number, ties the target to it, so the same target is
            // found again after rows have been renumbered.
            ParentDocId = GetRowRecordId(*ParentStoreData, frame, r);
            StoreData->MapParentRecordId = GetParentRowRecordId(*ParentStoreData, frame, r);
            if (PostTarget(r)) PostOrDeleteChain(r);
        }
    }
    EndSave();
    g.FillAllFields = false;
    return true;
}

// A posting can also end in a delete, when the control field has been switched off. The removal
// then has to be passed down the chain instead of new values.
void TProvideLink::PostOrDeleteChain(int row) {
    if (StoreData->Deleted)
        DeleteChainedMaps(row);
    else
        PostChainedMaps(row);
}

bool TProvideLink::SaveLinkTrans(double ParentTableId) {
    (void)ParentTableId;  // the source store's saved record id is read directly
    return SaveRun(false);
}

bool TProvideLink::SaveLinkTransForRepost(double ParentTableId) {
    (void)ParentTableId;
    return SaveRun(true);
}

// Mirrors SaveRun for removal: each target goes first and then its chain, which still reads ids
// and rows from the store that DeleteTrans has just loaded.
bool TProvideLink::DeleteRun(bool repost) {
    for (size_t i = 0; i < StoreDataList.size(); ++i) {
        if (!Selected(*StoreDataList[i], repost)) continue;
        MakeCurrent(static_cast<int>(i));
        TStoreDataRec& rec = *StoreDataRec;
        if (rec.SourceFrame < 1) {
            if (!rec.CompanyFieldName.empty())
                StoreData->SetCompanyName(CheckedSchema(GetSourceFieldValue(rec.CompanyFieldName, 1)));
            ParentDocId = ParentStoreData->LastSavedRecordId;
            DeleteTrans();
            DeleteChainedMaps(1);
        } else {
            DeleteRemovedRowLinks();
            const int frame = rec.SourceFrame + 1;
            const int rows = ParentStoreData->GetRowCount(frame);
            for (int r = 1; r <= rows; ++r) {
                if (!rec.CompanyFieldName.empty()) {
                    // Only the old value matters here, because it names the schema in which the
                    // target was stored. A row without one falls back on row 1.
                    GetSourceFieldValue(rec.CompanyFieldName, r);
                    if (OldFieldValue.empty()) GetSourceFieldValue(rec.CompanyFieldName, 1);
                    StoreData->SetCompanyName(CheckedSchema(OldFieldValue));
                }
                ParentDocId = GetRowRecordId(*ParentStoreData, frame, r);
                DeleteTrans();
                DeleteChainedMaps(r);
            }
        }
        // Counted once per map, however many rows it had, and left out of a repost.
        if (!repost) CountTransCheck("DeleteLinkTrans");
    }
    // Waits until every chain has been walked, since chained deletes read the stores of the maps
    // above them.
    for (const auto& rec : StoreDataList) rec->StoreData->EndSave();
    return true;
}

bool TProvideLink::DeleteLinkTrans(double ParentTableId) {
    (void)ParentTableId;
    return DeleteRun(false);
}

bool TProvideLink::DeleteLinkTransForRepost(double ParentTableId) {
    (void)ParentTableId;
    return DeleteRun(true);
}

// Puts every map back to its state before a run. After this the stores hold no rows, so nothing
// may still need to read a target or post from it.
void TProvideLink::EndSave() {
    for (const auto& rec : StoreDataList) {
        rec->Posted = false;
        rec->StoreData->EndSave();
        rec->StoreData->ClearFieldList();
        // A closed query has to be opened again, which keeps the next run from reading the rows of
        // this one.
        for (const auto& f : rec->Struct->flds)
            if (f->Refresh && f->QSelect) f->QSelect->close();
        // A mark left over from this run would make the next one keep target rows that it did not
        // map.
        for (int i = 0; i < rec->MaxRowList.Count(); ++i) rec->MaxRowList.SetStrings(i, "0");
    }
}

// ---- one target ----------------------------------------------------------------------------------

std::string TProvideLink::CheckedSchema(const std::string& name) const {
    // The schema becomes part of every table name of the target's statements.
    if (!name.empty() && !IsValidIdent(name))
        throw EDatabaseError("'" + name + "' is not a valid schema name in genmap " + StoreDataRec->MapName);
    // An empty name passes the test and is handed on as it is.
    return name;
}

// Decides whether the target is saved, deleted or left alone, and sets its schema first. With a
// control field, "t" now means save, "t" before but not now means delete, and neither means false,
// so the chain is not followed.
bool TProvideLink::PostTarget(int row) {
    TStoreDataRec& rec = *StoreDataRec;
    if (!rec.CompanyFieldName.empty()) {
        FieldValue = GetSourceFieldValue(rec.CompanyFieldName, row);
        // A row without a value takes the one from row 1; OldFieldValue then comes from row 1 too.
        if (FieldValue.empty()) FieldValue = GetSourceFieldValue(rec.CompanyFieldName, 1);
        CheckedSchema(FieldValue);
        // The target has moved to another schema: with old value "north" and new value "south" it
        // is deleted in north together with its chain, then posted afresh in south.
        if (!OldFieldValue.empty() && FieldValue != OldFieldValue) {
            // Copied because deleting the target and its chain looks up further fields, which
            // overwrites both members.
            const std::string old = OldFieldValue, now = FieldValue;
            StoreData->SetCompanyName(CheckedSchema(old));
            Trace("Company name changed from " + old + " to " + now);
            Trace("Deleting transaction from old company " + old);
            DeleteTrans();
            // The targets chained to the moved one go with it; left alone they would point at a
            // transaction that no longer exists.
            const double docId = ParentDocId, parentRowId = StoreData->MapParentRecordId;
            DeleteChainedMaps(row);
            // The walk sets ParentDocId to the source ids of the chained maps, while the save
            // below needs the id of this map's own source.
            ParentDocId = docId;
            StoreData->MapParentRecordId = parentRowId;
            FieldValue = now;
        }
        StoreData->SetCompanyName(FieldValue);
    }
    Trace("StoreDataRec.ControlFieldName : " + rec.ControlFieldName);
    if (rec.ControlFieldName.empty()) return SaveTrans(row);
    FieldValue = GetSourceFieldValue(rec.ControlFieldName, row);
    Trace("FieldValue : " + FieldValue);
    if (FieldValue.empty()) FieldValue = GetSourceFieldValue(rec.ControlFieldName, 1);
    if (LowerCase(FieldValue) == "t") return SaveTrans(row);
    if (LowerCase(OldFieldValue) == "t") {
        Trace("Deleting transaction as controlField value is changed from " + OldFieldValue + " to " +
              FieldValue);
        return DeleteTrans();
    }
    return false;
}

// Loads the earlier target on an edit, maps the source onto it, runs the map's script, validates
// and stores, then runs the after-save scripts. The caller must have set ParentDocId,
// ParentPrimaryId and the schema.
bool TProvideLink::SaveTrans(int row) {
    TStoreDataRec& rec = *StoreDataRec;
    TStoreData& sd = *StoreData;
    TValidate& v = *rec.Validate;
    TSorvoEVAL& p = *v.Parser;
    // MapFixedRow takes its default source row from ParentRowNo, so this has to precede the
    // mapping.
    ParentRowNo = row;
    MapName = rec.MapName;
    // EventList, ActNode and ScriptNode are one set shared by all maps. Work on another map may
    // have left another form's bindings there, so they are loaded before the first event.
    LoadTargetEventList();
    sd.ClearFieldList();
    sd.NoAutoGenStr.clear();
    CheckConnection("SaveTrans", 1);
    // On an edit the target saved under this map and source id is loaded first, so the mapping
    // changes that one instead of adding a second. ChildDoc and recordid let the target's formulas
    // tell the two cases apart.
    if (Modify) {
        sd.ChildTrans = true;
        sd.LoadChildTrans(MapName, ParentDocId);
        p.RegisterVar("ChildDoc", 'c', sd.ChildDoc);
        p.RegisterVar("recordid", 'n', RecordIdText(sd.LastSavedRecordId));
    } else {
        p.RegisterVar("ChildDoc", 'c', "F");
        p.RegisterVar("recordid", 'n', "0");
    }

    // Has to be read before the mapping, which fills the field list of a new target as well.
    const bool earlier = !sd.FieldList.empty();
    if (rec.PostOnApprove)
        Trace("Post on approve is true. Workflow status = " + WorkFlow +
              " fieldlist count=" + IntToStr(static_cast<int>(sd.FieldList.size())));
    // The workflow status holds back a first posting only; a target that already exists is updated
    // whatever the status. With both flags set, either "approve" or "reject" lets the posting
    // through.
    if ((rec.PostOnApprove || rec.PostOnReject) && !earlier) {
        const bool wanted =
            (rec.PostOnApprove && WorkFlow == "approve") || (rec.PostOnReject && WorkFlow == "reject");
        if (!wanted) {
            sd.ClearFieldList();
            return !rec.PostOnApprove;
        }
    }

    Trace(">>Mapping");
    MapFields();
    p.RegisterVar("onsave", 'c', "s");
    // EvalMapScript looks for its labels in the definition's list, so this map's script must be
    // put there before the first call.
    rec.Struct->ExprSetList.Assign(rec.Expr);
    p.OnFill = [this](const std::string& xml) { OnFill(xml); };
    EvalMapScript("onpostgenmap");
    ExecuteEvent("On post genmap");

    sd.PublicSourceId = ParentDocId;
    // Validation comes before anything is stored, so a target that fails it raises without having
    // been written.
    if (!v.FillAndValidate(true)) throw EDatabaseError(v.ErrorStr);
    p.RegisterVar("onsave", 'c', "f");
    // Tested again because the scripts and the validation have run since the first test, and the
    // storing comes next.
    CheckConnection("SaveTrans", 2);

    ExecuteEvent("Before save transaction");
    // ParentDocId is the direct source, a transaction or one of its rows, while ParentPrimaryId
    // stays the controller's transaction all the way down a chain. For a header-based map of the
    // controller's form the two are equal.
    sd.StoreChildTrans(MapName, ParentDocId, ParentPrimaryId);
    v.RegisterAfterSave();
    rec.Posted = true;
    EvalMapScript("aftersave");
    ExecuteEvent("After save transaction");

    CountTransCheck("SaveTrans");
    if (ProcessDataExch) ProcessDataExch(rec.Struct.get(), &sd, &p);
    // The mode follows the run and not the target: one posted for the first time during an edit is
    // still reported as "e".
    if (ProcessFormNotifications)
        ProcessFormNotifications(Modify ? "e" : "n", rec.Struct.get(), &sd, &p, sd.LastSavedRecordId);
    return true;
}

// Finds the target through the map name and ParentDocId, so the caller sets that id, and the
// schema if the map has one, beforehand. Returns true whenever it does not raise, including when
// there is nothing to delete.
bool TProvideLink::DeleteTrans() {
    TStoreDataRec& rec = *StoreDataRec;
    TStoreData& sd = *StoreData;
    TValidate& v = *rec.Validate;
    TSorvoEVAL& p = *v.Parser;
    sd.ChildTrans = true;
    CheckConnection("DeleteTrans", 0);
    // A target's delete and cancel events are its own form's.
    LoadTargetEventList();
    sd.LoadChildTrans(rec.MapName, ParentDocId);
    p.RegisterVar("ChildDoc", 'c', sd.ChildDoc);
    p.RegisterVar("recordid", 'n', RecordIdText(sd.LastSavedRecordId));
    // No target was posted for this source, or it has been cancelled already; neither is an error.
    if (!sd.EntryDocLoaded || sd.Cancelled) return true;

    p.RegisterVar("onsave", 'c', "s");
    // The fields and formulas are filled for the event scripts without being enforced, and the
    // result is ignored, so a target that would no longer pass validation can still be removed.
    // Validation goes back on because SaveTrans uses the same validator.
    v.Validation = false;
    v.Loading = true;
    v.FillAndValidate(false);
    v.Validation = true;
    p.RegisterVar("onsave", 'c', "f");

    // Unlike CheckConnection, this test also runs on MySQL, and its message names the action to
    // repeat.
    if (!qop_->dbm->InTransaction())
        throw EDatabaseError(CancelTrans
                                 ? "Database connection lost. Please cancel the transaction once again."
                                 : "Database connection lost. Please delete the transaction once again.");
    if (CancelTrans) {
        ExecuteEvent("Before cancel transaction");
        sd.CancelTrans(CancelRemarks);
        EvalMapScript("aftercancel");
        ExecuteEvent("After cancel transaction");
    } else {
        ExecuteEvent("Before delete transaction");
        sd.DeleteTrans(0);
        EvalMapScript("afterdelete");
        ExecuteEvent("After delete transaction");
    }
    if (ProcessFormNotifications)
        ProcessFormNotifications(CancelTrans ? "c" : "d", rec.Struct.get(), &sd, &p, sd.LastSavedRecordId);
    return true;
}

// ---- chains --------------------------------------------------------------------------------------

namespace {

// An empty node gives an empty node back, so calls can be nested without a test in between, as
// ExecuteEvent does.
TXMLNode FirstElement(const TXMLNode& n) {
    if (!n) return {};
    const std::vector<TXMLNode> kids = n.ChildElements();
    return kids.empty() ? TXMLNode() : kids.front();
}

bool Reached(const TStringList& list, int index) {
    return list.IndexOf(IntToStr(index)) >= 0;
}

}  // namespace

// Walks the maps the current one reaches, in list order, and runs `work` once per target: once for a
// header-based map, once per source row for a grid-based one (with the row's removed links deleted
// first). A header target whose work fails passes nothing on. The maps reached end in `reached`.
void TProvideLink::WalkChain(TStringList& reached, bool deleting, const std::function<bool(int)>& work) {
    // Kept because the loop makes each reached map the current one.
    const int current = StoreDataRec->MapIndex;
    reached.Clear();
    reached.Add(IntToStr(current));
    for (size_t i = 0; i < StoreDataList.size(); ++i) {
        const TStoreDataRec& candidate = *StoreDataList[i];
        // A single forward pass is enough only while a chained map stands after the map it is
        // chained to. With map 1 chained to 0 and map 2 to 1, a walk from 0 reaches both, and a
        // walk from 1 reaches only 2.
        if (candidate.SourceIndex < 0 || !Reached(reached, candidate.SourceIndex)) continue;
        reached.Add(IntToStr(candidate.MapIndex));
        MakeCurrent(static_cast<int>(i));
        TStoreDataRec& rec = *StoreDataRec;
        TStoreData& source = *StoreDataList[static_cast<size_t>(rec.SourceIndex)]->StoreData;
        // A posting gets its schema in PostTarget, but a delete goes straight to DeleteTrans and
        // needs it set here.
        if (deleting && !rec.CompanyFieldName.empty())
            StoreData->SetCompanyName(CheckedSchema(GetSourceFieldValue(rec.CompanyFieldName, 1)));
        if (rec.SourceFrame < 1) {
            ParentDocId = source.LastSavedRecordId;
            // Once taken out of the list, this map no longer lets through the maps chained to it.
            if (!work(1)) reached.Delete(reached.IndexOf(IntToStr(rec.MapIndex)));
            continue;
        }
        DeleteRemovedRowLinks();
        const int frame = rec.SourceFrame + 1;
        const int rows = source.GetRowCount(frame);
        for (int r = 1; r <= rows; ++r) {
            if (!deleting)
                Trace(">>Posting from " + rec.SourceTransId + " to " + rec.TargetTransId + " from row " +
                      IntToStr(r));
            ParentDocId = GetRowRecordId(source, frame, r);
            StoreData->MapParentRecordId = GetParentRowRecordId(source, frame, r);
            work(r);
        }
    }
    // Gives the map back to the calling loop, which goes on with its next source row.
    MakeCurrent(current);
}

bool TProvideLink::PostChainedMaps(int row) {
    TStringList reached;
    // A header-based chained map looks up its values with the row of the posting that started the
    // walk, a grid-based one with each of its own source rows.
    WalkChain(reached, false,
              [&](int sourceRow) { return PostTarget(StoreDataRec->SourceFrame < 1 ? row : sourceRow); });
    mlist.Assign(reached);
    return true;
}

bool TProvideLink::DeleteChainedMaps(int row) {
    (void)row;
    TStringList reached;
    // Always reports success, so a missing link does not keep the walk from the maps further down.
    WalkChain(reached, true, [&](int) {
        DeleteTrans();
        return true;
    });
    dmlist.Assign(reached);
    return true;
}

// Deletes the targets, with their chains, of source rows that were removed. Such a row stays in
// the source store with a negative row number and its record id, which is all that is needed to
// find its target.
bool TProvideLink::DeleteRemovedRowLinks() {
    TStoreData* source = SourceStore();
    if (!source) return true;
    const int frame = StoreDataRec->SourceFrame + 1;
    const int current = StoreDataRec->MapIndex;
    // Collect first: deleting a target walks the chain and changes the current map.
    std::vector<std::pair<double, int>> removed;
    double last = 0;
    for (const auto& r : source->FieldList) {
        // A record id of 0 belongs to a row that was never saved and so has no target. The fields
        // of one row share an id and are expected side by side, so ids 7, 7, 9 give 7 and 9.
        if (r->FrameNo != frame || r->RowNo >= 0 || r->RecordId == 0 || r->RecordId == last) continue;
        last = r->RecordId;
        removed.emplace_back(r->RecordId, r->OldRow);
    }
    for (const auto& [id, oldRow] : removed) {
        MakeCurrent(current);
        // ParentDocId is left at the last removed id; the loops that call this set it again for
        // each remaining row.
        ParentDocId = id;
        DeleteTrans();
        DeleteChainedMaps(oldRow);
    }
    MakeCurrent(current);
    return true;
}

// ---- events of the target ------------------------------------------------------------------------

void TProvideLink::LoadTargetEventList() {
    ReadEventList(StoreDataRec->Struct->XML(), EventList, ActNode, ScriptNode);
}

// Runs the script lines bound to an event on the target's parser. The first binding with that name
// counts, ignoring case. A missing binding, action or step is no error; the event simply has
// nothing to run.
void TProvideLink::ExecuteEvent(const std::string& name) {
    const TEventRec* binding = nullptr;
    for (const TEventRec& e : EventList)
        if (SameText(e.Event, name)) {
            binding = &e;
            break;
        }
    if (!binding) return;
    const TXMLNode action = EventActionElement(ActNode, ScriptNode, binding->Action);
    if (!action) return;
    const std::vector<TXMLNode> steps = action.ChildElements();
    if (steps.empty()) return;
    const TXMLNode& step = steps.front();
    const std::string task = LowerCase(step.Attribute("task"));
    // Only the first step of the action is looked at, and it must be a script step with content;
    // any other kind is passed over silently.
    if (step.ChildElements().empty() || step.Attribute("op") != "5" ||
        (task != "user defined task" && task != "scripts"))
        return;
    // The lines are the children of the first child of the step's first child.
    const TXMLNode holder = FirstElement(FirstElement(step));
    TStringList lines;
    if (holder)
        for (const TXMLNode& l : holder.ChildElements()) lines.Add(l.InnerText());

    TValidate& v = *StoreDataRec->Validate;
    TSorvoEVAL& p = *v.Parser;
    if (BeforeEventProc) BeforeEventProc(&v);
    // AfterEventProc runs even when a script line raises. The guard is declared after `lines`, so
    // the lines still exist at that moment.
    ScopeExit after([this] {
        if (AfterEventProc) AfterEventProc();
    });
    p.OnSQLPost = SqlPost;
    Restore<TStringList*> useLines(p.ExprSet, &lines);  // put back before AfterEventProc runs
    p.EvalExprSet(0);
}

// Searches the script list for a label line and evaluates from the line after it: with
// "{aftersave}" at index 4 evaluation starts at 5. Only the name passed in is trimmed and lowered,
// so the label in the list must already be in that exact form. Without the label nothing runs.
void TProvideLink::EvalMapScript(const std::string& name) {
    TStringList& set = StoreDataRec->Struct->ExprSetList;
    const std::string label = "{" + LowerCase(Trim(name)) + "}";
    for (int i = 0; i < set.Count(); ++i) {
        if (set[i] != label) continue;
        TSorvoEVAL& p = *StoreDataRec->Validate->Parser;
        // This pointer can stay in place after the call, because the list belongs to the target's
        // definition and not to this function.
        p.ExprSet = &set;
        Trace("Evaluating - " + label);
        p.EvalExprSet(i + 1);
        return;
    }
}
