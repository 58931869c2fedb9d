// Recomputing what depends on a field the web client changed (dependent fields, grids, pop grids and
// fill-grid DCs) and the grid row operations: the initial values of a new row and the grid dependents
// after a row was removed.
#include "services/uKMVTStructObj.h"

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// Recomputes what depends on a changed value and renders it as JSON text in KMVDataObj. The
// operations bind the form and submit the client's values first, through BindForRows or BindForDC,
// and then refresh and return GetJSON. RefreshDependents drives the main path: it walks the
// changed row of a grid field, or takes the dependants one by one and passes popups, fill grids
// and grid fields to their own methods. These methods share depDone, the list of DCs already
// rendered, and depQuick, which selects the quick renderers and narrows the walks to real
// dependants. Stored values are registered in the parser along the way, so the order of fields and
// rows matters.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The commas on both sides keep one DC from matching part of another: ",1," is not found in
// ",12,". Entries are simply appended, and ",1,,12," still matches both.
std::string Entry(int frame) {
    return Concat(",", IntToStr(frame), ",");
}

// Compares by field name; a changed field without a dependents list has no dependants.
bool InDependents(const TFld& changed, const TFld& f) {
    return changed.Dependents && changed.Dependents->IndexOf(f.FieldName) >= 0;
}

// A field without a data type is registered as type 'c'.
char TypeOf(const TFld& f) {
    return f.DataType.empty() ? 'c' : f.DataType[0];
}

}  // namespace

// Frame numbers start at 1 and the vector at 0, so DC 3 is element 2. A number outside the range,
// 0 included, makes at() throw.
TFrm& TKMVTStructObj::FrameOf(const TFld& f) {
    return *dbCall->Struct->frames.at(static_cast<size_t>(f.FrameNo - 1));
}

// Opens the field's DC node at most once per refresh, with depDone as the memory; the early return
// on a quick path leaves depDone as it is. A depActiveRow of -1 means that no active row is passed
// on.
void TKMVTStructObj::OpenDCOnce(const TFld& f) {
    if (Contains(depDone, Entry(f.FrameNo))) return;
    // On a quick path a DC whose node a rendered field already opened is not opened again.
    if (depQuick && !FrameOf(f).jsonstr.empty()) return;
    const int rows = dbCall->StoreData->RowCount(f.FrameNo);
    if (depActiveRow != -1)
        KMVDataObj->DCToJSON(f.FrameNo, rows, depActiveRow);
    else
        KMVDataObj->DCToJSON(f.FrameNo, rows);
    depDone += Entry(f.FrameNo);
}

// Makes the stored value visible to expressions evaluated later. Without a record nothing is
// registered, and the parser keeps what it held.
void TKMVTStructObj::RegisterStored(const TFld& f, TFieldRec* rec) {
    if (rec) dbCall->Parser->RegisterVar(f.FieldName, TypeOf(f), rec->Value);
}

// A pop grid belongs to a field when its parent DC is the field's DC and PopAt equals the field's
// orderno. The result is an index into popgrids, or -1, which RefreshPopupFields takes as nothing
// to do.
int32_t TKMVTStructObj::FindPopGridAt(const TFld& f) {
    const auto& pops = dbCall->Struct->popgrids;
    for (size_t i = 0; i < pops.size(); ++i)
        if (pops[i]->ParentFrameNo == f.FrameNo && pops[i]->PopAt == f.orderno)
            return static_cast<int32_t>(i);
    return -1;
}

// Rebuilds one pop grid for one parent row and renders it. The result is the entry to append to
// depDone; it is empty when dc is no pop grid or DoPopup reports false, so a DC that was not
// rendered is not marked as done.
std::string TKMVTStructObj::RefreshPopup(int32_t dc, int32_t parentRow) {
    TPopgrid* pop = nullptr;
    for (const auto& p : dbCall->Struct->popgrids)
        if (p->FrameNo == dc) {
            pop = p.get();
            break;
        }
    if (!pop) return "";
    Trace("Refreshing popup " + IntToStr(dc) + " Parent row " + IntToStr(parentRow));
    if (!dbCall->DoPopup(dc, parentRow)) return "";
    // The row count is read after DoPopup, because the popup step may change the number of rows.
    KMVDataObj->PopDCToJSON(dc, dbCall->StoreData->RowCount(dc));
    KMVDataObj->PopGridToJSON(pop, parentRow, true);
    return Entry(dc);
}

// Brings a pop grid up to date after a change in its parent row. A 'd' among the changed field's
// dependent types rebuilds the whole popup and returns its depDone entry; otherwise just the
// dependent fields are recomputed, in the rows that belong to parentRow, and the result is empty.
std::string TKMVTStructObj::RefreshPopupFields(int32_t popIndex, const TFld& changed, int32_t parentRow) {
    if (popIndex < 0) return "";
    TStructDef& def = *dbCall->Struct;
    TPopgrid& pop = *def.popgrids.at(static_cast<size_t>(popIndex));
    TFrm& fm = *def.frames.at(static_cast<size_t>(pop.FrameNo - 1));
    const TStringList* deps = changed.Dependents.get();
    // Dependents and DependentTypes run in parallel, so the loop ends with the shorter of the two;
    // the first 'd' decides.
    for (size_t i = 0; deps && i < changed.DependentTypes.size() && static_cast<int>(i) < deps->Count();
         ++i) {
        if (changed.DependentTypes[i] != 'd') continue;
        Trace("Refreshing " + (*deps)[static_cast<int>(i)] + " Type d");
        return RefreshPopup(fm.FrameNo, parentRow);
    }
    // A DC's fields are the FieldCount entries of flds from StartIndex on: 10 and 3 give 10, 11
    // and 12. If none of them depends on the changed field, the row search below is not needed.
    bool any = false;
    for (int k = fm.StartIndex; k < fm.StartIndex + fm.FieldCount && !any; ++k)
        any = InDependents(changed, *def.flds.at(static_cast<size_t>(k)));
    if (!any) return "";
    Trace("Refreshing popup fields " + IntToStr(pop.FrameNo));
    TValidate& v = *dbCall->Validate;
    TStringList parents;
    v.GetParentValue(pop.FrameNo, parentRow, pop.ParentField, parents);
    // An auto-filled pop grid narrows the row search further: for pop DC 4 the added condition is
    // "sub4_autofill=T".
    if (pop.AutoFillFld) parents.Add("sub" + IntToStr(pop.FrameNo) + "_autofill=T");
    TStringList rows;
    rows.SetCommaText(v.GetActualRows(pop.FrameNo, parents));
    for (int i = 0; i < rows.Count(); ++i) {
        // Rows count from 1, so an entry that is not a number becomes 0 and is skipped.
        const int q = StrToIntDef(Trim(rows[i]), 0);
        if (q <= 0) continue;
        v.RegRow(fm.FrameNo, q);
        for (int k = fm.StartIndex; k < fm.StartIndex + fm.FieldCount; ++k) {
            TFld* f = def.flds.at(static_cast<size_t>(k)).get();
            TFieldRec* rec = dbCall->StoreData->GetFieldRec(f->FieldName, q);
            if (InDependents(changed, *f)) {
                v.RefreshField(f, q, false);
                // The record is looked up again only if it was missing before, since the refresh
                // may have created it.
                if (!rec) rec = dbCall->StoreData->GetFieldRec(f->FieldName, q);
                KMVDataObj->FieldToJSON(f, rec, -1);
            } else {
                // Fields that do not depend on the change are registered too; otherwise a later
                // expression in this row could read the value left by the row walked before.
                RegisterStored(*f, rec);
            }
        }
    }
    return "";
}

// On the quick path the refreshed text goes straight to the renderer and is returned, so the
// caller can take the new value from it. On the other path the value is read back from the store
// and the result is empty. With recompute false, RefreshField is not called and the quick renderer
// gets empty text.
std::string TKMVTStructObj::RenderDependent(TFld& f, int32_t row, bool recompute) {
    if (depQuick) {
        const std::string text = recompute ? dbCall->Validate->RefreshField(&f, row, true) : std::string();
        KMVDataObj->FieldToJSONNew(&f, text, -1);
        return text;
    }
    if (recompute) dbCall->Validate->RefreshField(&f, row, true);
    KMVDataObj->FieldToJSON(&f, dbCall->StoreData->GetFieldRec(f.FieldName, row), -1);
    return std::string();
}

// Quick path shortcut: when the changed field is now empty, a dependent select without Autoselect
// or cexp is cleared in the JSON, the store and the parser instead of being refreshed. True means
// the field is done and the caller must skip it. row is the dependant's row, changedRow that of
// the changed field; a grid walk passes 1 for the latter.
bool TKMVTStructObj::EmptiedSelect(TFld& x, const TFld& changed, int32_t row, int32_t changedRow) {
    if (!depQuick || !SameText(x.ModeofEntry, "select") || x.Autoselect || !x.cexp.empty()) return false;
    TStoreData& sd = *dbCall->StoreData;
    if (!sd.GetFieldValue(changed.FieldName, changedRow).empty()) return false;
    OpenDCOnce(x);
    // For row 3 the text is "`3`0". The value is the part before the first backquote, so nothing
    // there means an empty value.
    KMVDataObj->FieldToJSONNew(&x, "`" + IntToStr(row) + "`0", -1);
    sd.SubmitValue(x.FieldName, row, "", "", 0, 0, 0);
    dbCall->Parser->RegisterVar(x.FieldName, TypeOf(x), "");
    return true;
}

// Refills a grid DC and renders it together with its pop grids. The result marks all of them as
// done: DC 3 with pop DC 5 gives ",3,,5,". When ExecuteFillGrid returns null, nothing is rendered
// and the DC is not marked.
std::string TKMVTStructObj::FillDependentGrid(int32_t dc) {
    Trace("Filling dependent grid " + IntToStr(dc));
    TFg* fg = ExecuteFillGrid(dc, 2, "");
    if (!fg) return "";
    std::string result = Entry(dc);
    TStructDef& def = *dbCall->Struct;
    TFrm& fm = *def.frames.at(static_cast<size_t>(dc - 1));
    const int rows = dbCall->StoreData->RowCount(dc);
    if (rows == 0) fm.HasDataRows = false;
    if (depQuick) {
        // The quick grid renderer; the grid dependents only with a rendered grid.
        KMVDataObj->GridToJSONNew(fg->TargetFrame, true, false);
        if (fm.jsonstr.empty())
            KMVDataObj->DummyDCNodeToJSON(dc, 1, "d*,i1");
        else if (depChanged && depChanged->Dependents)
            KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields, *depChanged->Dependents);
    } else {
        KMVDataObj->GridToJSON(fg->TargetFrame, true, false, -1);
        // An empty jsonstr after rendering means the DC got no node; the dummy node keeps it
        // present in the answer.
        if (fm.jsonstr.empty()) KMVDataObj->DummyDCNodeToJSON(dc, 1, "d*,i1");
        KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
    }
    PopGridsToJSON(dc, rows);
    for (const auto& p : def.popgrids)
        if (p->ParentFrameNo == dc) result += Entry(p->FrameNo);
    return result;
}

// Walks the DC of the changed field in field order for a single row. The order must stay, because
// values refreshed or registered for earlier fields are what the expressions of later fields read.
void TKMVTStructObj::RefreshDependentsInRow(TFld& changed, int32_t row) {
    Trace("Refreshing row " + IntToStr(row) + " in frame " + IntToStr(changed.FrameNo));
    TStructDef& def = *dbCall->Struct;
    TValidate& v = *dbCall->Validate;
    TStoreData& sd = *dbCall->StoreData;
    TFrm& fm = FrameOf(changed);
    const auto& pops = def.popgrids;
    for (int k = fm.StartIndex; k < fm.StartIndex + fm.FieldCount; ++k) {
        TFld* f = def.flds.at(static_cast<size_t>(k)).get();
        // A quick refresh walks the changed field's dependants only.
        if (depQuick && (f == &changed || !InDependents(changed, *f) || EmptiedSelect(*f, changed, row, row)))
            continue;
        const int32_t p = FindPopGridAt(*f);
        TFieldRec* rec = sd.GetFieldRec(f->FieldName, row);
        // Copied before the refresh, because UpdatePopParentChanges needs the old value next to
        // the new one and rec may point to the changed record by then.
        const std::string before = rec ? rec->Value : std::string();
        const bool shown = p >= 0 && !pops[static_cast<size_t>(p)]->DispField.empty();
        // A pop grid with a DispField is refreshed before its field is recomputed. One without it
        // waits until the field is done and UpdatePopParentChanges has been told of the new value.
        if (shown) RefreshPopupFields(p, changed, row);
        if (depQuick) {
            const std::string text = RenderDependent(*f, row, true);
            // The value is the part before the first backquote: "A12`3`0" gives "A12". Without a
            // backquote, find returns npos and substr keeps the whole text.
            const std::string now = text.substr(0, text.find('`'));
            // A parent field that became empty takes its detail rows with it. A wholly empty text
            // does not count as an emptied value and leaves the rows alone.
            if (!text.empty() && f->PopIndex >= 0 && f->IsParentField && now.empty())
                v.DeleteDetailRows(fm.FrameNo, row);
            if (p >= 0 && !shown) {
                v.UpdatePopParentChanges(f, now, before, row);
                RefreshPopupFields(p, changed, row);
            }
            continue;
        }
        // A dependant is recomputed only if FieldParentsBound agrees for this row; if not, its
        // stored value is registered like that of an unrelated field.
        if (InDependents(changed, *f) && v.FieldParentsBound(f, row)) {
            v.RefreshField(f, row, true);
            if (!rec) rec = sd.GetFieldRec(f->FieldName, row);
            KMVDataObj->FieldToJSON(f, rec, -1);
        } else {
            RegisterStored(*f, rec);
        }
        // Tests the value stored after the step above, so a parent field that was empty already
        // also loses its detail rows here.
        if (rec && f->PopIndex >= 0 && f->IsParentField && rec->Value.empty())
            v.DeleteDetailRows(fm.FrameNo, row);
        if (p >= 0 && !shown) {
            v.UpdatePopParentChanges(f, sd.GetFieldValue(f->FieldName, row), before, row);
            RefreshPopupFields(p, changed, row);
        }
    }
}

// Serves a changed field outside the grid: the grid's rows are walked one by one. The result holds
// the depDone entries of pop grids rebuilt on the way, without the grid's own entry, which the
// caller adds.
std::string TKMVTStructObj::RefreshDependentsInGrid(TFld& changed, TFld& grid) {
    std::string result;
    Trace("Refreshing dependents of " + changed.FieldName + " in grid " + IntToStr(grid.FrameNo));
    TStructDef& def = *dbCall->Struct;
    TValidate& v = *dbCall->Validate;
    TStoreData& sd = *dbCall->StoreData;
    TFrm& fm = FrameOf(grid);
    const int n = sd.RowCount(fm.FrameNo);
    const auto& pops = def.popgrids;
    // Walks one row; recompute false renders the dependents as they stand.
    const auto walkRow = [&](int row, bool recompute) {
        v.RegRow(fm.FrameNo, row);
        for (int k = fm.StartIndex; k < fm.StartIndex + fm.FieldCount; ++k) {
            TFld* f = def.flds.at(static_cast<size_t>(k)).get();
            if (depQuick &&
                (f == &changed || !InDependents(changed, *f) || EmptiedSelect(*f, changed, row, 1)))
                continue;
            const int32_t p = FindPopGridAt(*f);
            TFieldRec* rec = sd.GetFieldRec(f->FieldName, row);
            const bool shown = p >= 0 && !pops[static_cast<size_t>(p)]->DispField.empty();
            if (shown) result += RefreshPopupFields(p, changed, row);
            if (depQuick) {
                RenderDependent(*f, row, recompute);
            } else if (InDependents(changed, *f)) {
                if (recompute) v.RefreshField(f, row, true);
                if (!rec) rec = sd.GetFieldRec(f->FieldName, row);
                KMVDataObj->FieldToJSON(f, rec, -1);
            } else {
                RegisterStored(*f, rec);
            }
            if (p >= 0 && !shown) result += RefreshPopupFields(p, changed, row);
        }
    };
    // A popup DC takes this branch even with no rows; the loop then does nothing, and no row 1 is
    // made up for it.
    if (fm.Popup || n > 0) {
        for (int r = 1; r <= n; ++r) walkRow(r, true);
    } else if (depQuick) {
        // A grid without rows is walked once when its row-validity field says row 1 is valid.
        TFld* valid = def.GetField("validrow" + IntToStr(fm.FrameNo));
        // The quick refresh returns the value with its row text attached, so just the leading
        // letter is tested: "T`1`0" passes.
        if (valid && UpperCase(v.RefreshField(valid, 1, true)).rfind('T', 0) == 0) {
            fm.HasDataRows = true;
            walkRow(1, true);
        }
    } else {
        // Row 1 serves as a draft row. Its dependants are computed first, then the validity field,
        // whose expression may read them, and a "T" sets HasDataRows again. The final walk only
        // renders, so the flag is settled before any field is written.
        fm.HasDataRows = false;
        v.RegRow(fm.FrameNo, 1);
        for (int k = fm.StartIndex; k < fm.StartIndex + fm.FieldCount; ++k) {
            TFld* f = def.flds.at(static_cast<size_t>(k)).get();
            if (InDependents(changed, *f)) v.RefreshField(f, 1, true);
        }
        if (TFld* valid = def.GetField("validrow" + IntToStr(fm.FrameNo))) {
            v.RefreshField(valid, 1, true);
            if (UpperCase(sd.GetFieldValue(valid->FieldName, 1)) == "T") fm.HasDataRows = true;
        }
        walkRow(1, false);
    }
    return result;
}

// Checks a typed value against the field's choices and keeps the pick data for RefreshDependents
// to append. It runs before the dependants, so they are computed from the accepted value. An empty
// value, or a field without txtSelection, changes nothing.
void TKMVTStructObj::PickListCheck(TFld& f, int32_t row) {
    TStoreData& sd = *dbCall->StoreData;
    TValidate& v = *dbCall->Validate;
    TGeneralFunctions& g = *dbm->gf;
    const std::string value = sd.GetFieldValue(f.FieldName, row);
    if (!f.txtSelection || value.empty()) return;
    // The search starts at page 1 unless the request names another page. The page number goes back
    // to 0 at the end, so the queries that follow are not paged by it; the page size stays.
    g.pagination_pageno = 1;
    const TXMLNode root = XMLDoc.DocumentElement();
    if (root.HasAttribute("pageno")) g.pagination_pageno = StrToInt(root.Attribute("pageno"));
    if (root.HasAttribute("pagesize")) g.pagination_pagesize = StrToInt(root.Attribute("pagesize"));
    if (v.ValidatePickList(&f, value, row)) {
        g.pagination_totalrows = 1;
        depPickList = OpenPickListToJSON(&f, "", value, "yes", f.QSelect.get());
        TXDS* q = f.QSelect.get();
        const std::vector<std::string> columns = q && q->Active() ? q->Fields() : std::vector<std::string>();
        if (!columns.empty() && !q->eof()) {
            std::string picked;
            double id = 0;
            // With a SourceKey and two columns or more, the first is the id and the second the
            // shown text: a row of 17 and "Paris" submits "Paris" with id 17. A single column is
            // read as the text, with id 0.
            if (f.SourceKey && columns.size() > 1) {
                id = q->fieldbyname(columns[0]).AsFloat();
                picked = q->fieldbyname(columns[1]).AsString();
            } else {
                picked = q->fieldbyname(columns[0]).AsString();
            }
            sd.SubmitValue(f.FieldName, row, picked, "", id, 0, 0);
            dbCall->Parser->RegisterVar(f.FieldName, TypeOf(f), picked);
        }
    } else {
        // A value that is not among the choices is cleared in the store and in the parser, so the
        // dependants see an empty field; the message and a list of choices go to the client.
        sd.SubmitValue(f.FieldName, row, "", "", 0, 0, 0);
        dbCall->Parser->RegisterVar(f.FieldName, TypeOf(f), "");
        KMVDataObj->act->createmsgnode(v.ErrorStr);
        depPickList = PickListToJSON(&f, "", value, "no", f.QSelect.get());
    }
    // A list with no rows and no field name is dropped, so nothing is appended to the answer for
    // it.
    if (depPickList == "{\"pickdata\":[{\"rcount\":\"0\"},{\"fname\":\"\"}]}") depPickList.clear();
    g.pagination_pageno = 0;
}

// A changed grid field has its own row refreshed and then the dependants of its grid. A field
// outside a grid goes through its dependants in list order, by type: 'd' rebuilds a popup, 'g'
// refills a grid and the rest are single fields. The shared state is cleared first because it
// outlives a call; an unknown field, or one without dependants, returns before that and leaves it
// untouched.
void TKMVTStructObj::RefreshDependents(const std::string& name, int32_t row) {
    Trace("Refreshing Dependents");
    TStructDef& def = *dbCall->Struct;
    TFld* field = def.GetField(name);
    if (!field || !field->Dependents) return;
    TFrm& fm = FrameOf(*field);
    // A change inside a pop DC shows that the DC has a row.
    if (fm.PopIndex >= 0) fm.HasDataRows = true;
    depDone.clear();
    KMVDataObj->jsonstr.clear();
    depPickList.clear();
    depActiveRow = -1;
    TValidate& v = *dbCall->Validate;
    TStoreData& sd = *dbCall->StoreData;
    if (!depQuick) PickListCheck(*field, row);
    // Evaluated at each use and not once, because PickListCheck may just have emptied the value.
    const auto emptyParent = [&] {
        return field->PopIndex >= 0 && field->IsParentField &&
               sd.GetFieldValue(field->FieldName, row).empty();
    };
    if (field->AsGrid) {
        v.RegRow(fm.FrameNo, row);
        // Set only while the changed field's own DC is opened; DCs opened later must not carry
        // this row.
        depActiveRow = row;
        OpenDCOnce(*field);
        depActiveRow = -1;
        if (emptyParent()) v.DeleteDetailRows(fm.FrameNo, row);
        RefreshDependentsInRow(*field, row);
        if (depQuick)
            dbCall->RefreshGridRowDependents(&fm, field);
        else
            dbCall->RefreshGridDependents(&fm);
        KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
    } else {
        const TStringList& deps = *field->Dependents;
        for (int i = 0; i < deps.Count(); ++i) {
            const std::string& n = deps[i];
            const char kind = static_cast<size_t>(i) < field->DependentTypes.size()
                                  ? field->DependentTypes[static_cast<size_t>(i)]
                                  : ' ';
            Trace("Refreshing " + n + " Type " + std::string(1, kind));
            if (kind == 'd') {
                OpenDCOnce(*field);
                // Both "dc3" and "3" give "3", the form in which depDone is searched.
                const std::string d = SameText(n.substr(0, 2), "dc") ? n.substr(2) : n;
                if (Contains(depDone, "," + d + ",")) continue;
                // The detail rows of an emptied parent are deleted before the popup is rebuilt, so
                // the rebuild does not start from them.
                if (emptyParent()) v.DeleteDetailRows(fm.FrameNo, row);
                depDone += RefreshPopup(StrToInt(d), row);
            } else if (kind == 'g') {
                OpenDCOnce(*field);
                // The first two characters are cut off: "dc4" gives 4. The min keeps substr from
                // throwing on a shorter name.
                depDone += FillDependentGrid(StrToInt(n.substr(std::min<size_t>(2, n.size()))));
            } else {
                TFld* x = def.GetField(n);
                if (!x) continue;
                const std::string e = Entry(x->FrameNo);
                if (x->AsGrid) {
                    // One walk of a grid covers all its dependants of the changed field, so
                    // further dependants in the same DC are skipped.
                    if (Contains(depDone, e)) continue;
                    const std::string r = RefreshDependentsInGrid(*field, *x);
                    depDone += e + r;
                } else if (TypeOf(*x) == 'i') {
                    // Images bypass RefreshField: one with a table is rendered without a value,
                    // one with an expression is rendered from its result. With neither, or with an
                    // empty result, the field is left out of the answer.
                    if (!x->Tablename.empty()) {
                        KMVDataObj->ImageFieldToJSON(x, "", nullptr, "0");
                    } else if (x->Exprn >= 0 && dbCall->Parser->EvalPrepared(x->Exprn) &&
                               !dbCall->Parser->Value().empty()) {
                        KMVDataObj->ImageFieldToJSON(x, dbCall->Parser->Value(), nullptr, "0");
                    }
                } else if (!EmptiedSelect(*x, *field, row, row)) {
                    // A generated number is kept once the transaction is saved.
                    std::string text;
                    if (LowerCase(x->ModeofEntry) != "autogenerate" || sd.LastSavedRecordId == 0)
                        text = v.RefreshField(x, row, true);
                    OpenDCOnce(*x);
                    if (depQuick)
                        KMVDataObj->FieldToJSONNew(x, text, -1);
                    else
                        KMVDataObj->FieldToJSON(x, sd.GetFieldRec(x->FieldName, row), -1);
                }
            }
        }
    }
    KMVDataObj->EndDataJSON();
    // The pick data follows the finished JSON as a second part after "*$*", so it must come after
    // EndDataJSON.
    if (!depPickList.empty()) KMVDataObj->jsonstr += "*$*" + depPickList;
}

// ---------------------------------------------------------------------------------------------------
// The operations

void TKMVTStructObj::ShowDCs(const std::string& dcnames) {
    // An empty list leaves the visible DCs as they were. The callers here run this before
    // BindForRows, so the data object has the list when the client's values are submitted.
    if (dcnames.empty()) return;
    VisibleDCs = QuoteDCList(dcnames);
    KMVDataObj->VisibleDCs = VisibleDCs;
}

// Each step needs the one before: the data object creates and owns the DbCall that dbCall points
// to, and the values are submitted into it. The access check stays last because it also judges
// those values.
void TKMVTStructObj::BindForRows(const std::string& sxml) {
    const std::string transid = XMLDoc.DocumentElement().Attribute("transid");
    KMVDataObj->CreateAndSetDbCall(transid, sxml, nullptr);
    dbCall = KMVDataObj->DbCall.get();
    KMVDataObj->CreateActionObj(transid, "tstructs");
    KMVDataObj->SubmitClientValuesToSD();
    // A user barred from the form, or from the values submitted, reads none of its values.
    RefuseBarredUser(transid);
}

std::string TKMVTStructObj::GetDepentendFieldValues(const std::string& xml, const std::string& sxml) {
    // Tested before RunFrame, so a quick request is handled by its own method and never enters
    // this frame. AddGridRowValues, DeleteGridRowValues, RefreshGridDependents and LoadDCCombos
    // begin the same way.
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickGetDepentendFieldValues(xml, sxml, wsflds);
    return RunFrame(Operation(TKMVTStructOp::GetDepentendFieldValues), xml, [&]() -> std::string {
        Trace("--------------------------------------------");
        TraceMasked("Received XMl ", xml);
        KMVDataObj->ChangeDCCap = true;
        const TXMLNode root = XMLDoc.DocumentElement();
        ShowDCs(root.Attribute("dcname"));
        Trace("Creating DBCall");
        BindForRows(sxml);
        Trace("DBCall created");
        // The number is not used; parsing it makes a malformed frameno fail the request.
        if (!root.Attribute("frameno").empty()) StrToInt(root.Attribute("frameno"));
        int row = root.HasAttribute("activerow") ? StrToInt(root.Attribute("activerow")) : 0;
        TKMVDataObj::CheckClientRow(row, KMVDataObj->ClientRowLimit(0), root.Attribute("activerow"),
                                    "field " + root.Attribute("field"));
        // A missing activerow, or 0, means row 1. The replacement comes after the check, so the
        // check sees the number the client sent.
        if (row == 0) row = 1;
        if (root.HasAttribute("prow")) {
            const std::string prow = root.Attribute("prow");
            dbCall->Parser->RegisterVar("activeprow", 'n', IntToStr(prow.empty() ? 0 : StrToInt(prow)));
        }
        RefreshDependents(root.Attribute("field"), row);
        return KMVDataObj->GetJSON();
    });
}

std::string TKMVTStructObj::AddGridRowValues(const std::string& xml, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickAddGridRowValues(xml, sxml, wsflds);
    // The progress number that follows a failure's message: 1 once the request is parsed, one more per
    // required item and setup step, 8 from the open session, 0 after the submission, then the row.
    int progress = -1;
    const TOperationSpec& op = Operation(TKMVTStructOp::AddGridRowValues);
    return RunFrame(
        op, xml,
        [&]() -> std::string {
            progress = 8;
            TraceMasked("Received XMl ", xml);
            Trace("Received XMl " + sxml);
            BindForRows(sxml);
            progress = 0;
            const TXMLNode root = XMLDoc.DocumentElement();
            const std::string dc = root.Attribute("dcname"), rowno = root.Attribute("rowno");
            const int frame = dc.empty() ? 0 : StrToInt(dc);
            const int row = rowno.empty() ? 0 : StrToInt(rowno);
            TKMVDataObj::CheckClientRow(row, KMVDataObj->ClientRowLimit(0), rowno, "DC " + dc);
            progress = row;
            // DCs count from 1, so a missing dcname, read as 0, is refused here before a row is
            // built.
            if (frame < 1 || frame > static_cast<int>(dbCall->Struct->frames.size()))
                throw Exception("List index out of bounds (" + IntToStr(frame) + ")");
            NewRowToJSON(frame, row);
            return KMVDataObj->GetJSON();
        },
        [&](const std::string& message) {
            // Still -1 means that the work above never began, so the number is rebuilt from the
            // message. A parsed request starts at 1, and each required item before the one with
            // this message adds 1: failing on the second item gives 2.
            if (progress < 0) {
                progress = XMLDoc.DocumentElement() ? 1 : 0;
                for (const auto& item : op.required) {
                    if (message == item.message) break;
                    ++progress;
                }
                // Counts above 5 are replaced by one of two setup numbers: if five required items
                // all passed, 1 + 5 = 6 becomes 7, or 8 when the database manager exists.
                if (progress > 5) progress = dbm ? 8 : 7;
            }
            Trace("Error : " + message);
            return ErrorResult(message + " " + IntToStr(progress), false);
        });
}

// Has no deletion step of its own: it binds the submitted values and recomputes the dependants of
// the grid that frameno names.
std::string TKMVTStructObj::DeleteGridRowValues(const std::string& xml, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickDeleteGridRowValues(xml, sxml, wsflds);
    return RunFrame(Operation(TKMVTStructOp::DeleteGridRowValues), xml, [&]() -> std::string {
        TraceMasked("Received XMl ", xml);
        BindForRows("");
        const std::string text = XMLDoc.DocumentElement().Attribute("frameno");
        const int frame = text.empty() ? 0 : StrToInt(text);
        TStructDef& def = *dbCall->Struct;
        if (frame < 1 || frame > static_cast<int>(def.frames.size()))
            throw Exception("List index out of bounds (" + IntToStr(frame) + ")");
        dbCall->RefreshGridDependents(def.frames[static_cast<size_t>(frame - 1)].get());
        KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
        KMVDataObj->EndDataJSON();
        return KMVDataObj->GetJSON();
    });
}

// The DC named "dc<n>" in the request's dcname: its number, checked against the form's DCs.
int32_t TKMVTStructObj::RequestDCNumber(const std::string& dcname) {
    // The first two characters are cut off unread: "dc3" gives 3. A name of two characters or
    // fewer gives 0, which the range test refuses.
    const int frame = dcname.size() > 2 ? StrToInt(dcname.substr(2)) : 0;
    if (frame < 1 || frame > static_cast<int>(dbCall->Struct->frames.size()))
        throw Exception("DC " + dcname + " is not a DC of the form");
    return frame;
}

std::string TKMVTStructObj::RefreshGridDependents(const std::string& xml, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickRefreshGridDependents(xml, sxml, wsflds);
    return RunFrame(Operation(TKMVTStructOp::RefreshGridDependents), xml, [&]() -> std::string {
        Trace("---------------------------------");
        TraceMasked("Received XMl ", xml);
        KMVDataObj->ChangeDCCap = true;
        const TXMLNode root = XMLDoc.DocumentElement();
        // Two different attributes: dcnames lists the visible DCs, dcname the DCs whose dependants
        // are refreshed.
        ShowDCs(root.Attribute("dcnames"));
        BindForRows(sxml);
        // The added comma closes the last item: "dc2,dc3" becomes "dc2,dc3," and gives two DCs. An
        // empty item ends the list, so an empty dcname refreshes nothing.
        const std::string list = root.Attribute("dcname") + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
            const std::string item = list.substr(at, comma - at);
            if (item.empty()) break;
            const int32_t frame = RequestDCNumber(item);
            dbCall->RefreshGridDependents(dbCall->Struct->frames[static_cast<size_t>(frame - 1)].get());
            KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
        }
        KMVDataObj->EndDataJSON();
        const std::string answer = KMVDataObj->GetJSON();
        Trace("Executing RefreshGridDependents webservice over");
        return answer;
    });
}

// The steps LoadDCCombos, RefreshDC and GetSubGridDropDown share: the DC named in dcname shown and the form
// bound.
int32_t TKMVTStructObj::BindForDC(const std::string& xml, const std::string& sxml, size_t dashes) {
    Trace(std::string(dashes, '-'));
    TraceMasked("Received XMl ", xml);
    KMVDataObj->ChangeDCCap = true;
    const std::string dcname = XMLDoc.DocumentElement().Attribute("dcname");
    ShowDCs(dcname);
    BindForRows(sxml);
    // Checked last, because the number of DCs is known only once the form is bound.
    return RequestDCNumber(dcname);
}

std::string TKMVTStructObj::LoadDCCombos(const std::string& xml, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickLoadDCCombos(xml, sxml, wsflds);
    return RunFrame(Operation(TKMVTStructOp::LoadDCCombos), xml, [&]() -> std::string {
        const TDateTime started = Now();
        // Only the exact text "T" turns this on; a missing attribute means false.
        const bool nofill = XMLDoc.DocumentElement().Attribute("nofill") == "T";
        const int32_t frame = BindForDC(xml, sxml, 33);
        Trace("Time taken to connect and submit - " + IntToStr(MilliSecondsBetween(Now(), started)));
        LoadDCJSON(frame, nofill);
        const std::string answer = KMVDataObj->GetJSON();
        // Measured from the same start, so this figure includes the connect and submit time traced
        // above.
        Trace("Time taken by LoadDCJSON - " + IntToStr(MilliSecondsBetween(Now(), started)));
        Trace("Executing LoadDCCombos webservice over");
        return answer;
    });
}

std::string TKMVTStructObj::RefreshDC(const std::string& xml, const std::string& sxml) {
    return RunFrame(Operation(TKMVTStructOp::RefreshDC), xml, [&]() -> std::string {
        const TDateTime started = Now();
        const int32_t frame = BindForDC(xml, sxml, 27);
        Trace("Time taken to connect and submit - " + IntToStr(MilliSecondsBetween(Now(), started)));
        KMVDataObj->RefreshDC(frame);
        KMVDataObj->EndDataJSON();
        const std::string answer = KMVDataObj->GetJSON();
        Trace("Time taken by RefreshDC - " + IntToStr(MilliSecondsBetween(Now(), started)));
        return answer;
    });
}

std::string TKMVTStructObj::GetSubGridDropDown(const std::string& xml, const std::string& sxml) {
    return RunFrame(Operation(TKMVTStructOp::GetSubGridDropDown), xml, [&]() -> std::string {
        const TDateTime started = Now();
        const int32_t frame = BindForDC(xml, sxml, 38);
        // Registered after the submission, so they replace what it registered under these names.
        const TXMLNode root = XMLDoc.DocumentElement();
        // An empty or missing attribute registers nothing, so the variable from the submission
        // stays in force.
        if (!root.Attribute("activerow").empty())
            dbCall->Parser->RegisterVar("activerow", 'n', root.Attribute("activerow"));
        if (!root.Attribute("prow").empty())
            dbCall->Parser->RegisterVar("activeprow", 'n', root.Attribute("prow"));
        Trace("Time taken to connect and submit - " + IntToStr(MilliSecondsBetween(Now(), started)));
        LoadSubGridJSON(frame);
        const std::string answer = KMVDataObj->GetJSON();
        Trace("Time taken by GetSubGridDropDown - " + IntToStr(MilliSecondsBetween(Now(), started)));
        Trace("Executing GetSubGridDropDown webservice over");
        return answer;
    });
}
