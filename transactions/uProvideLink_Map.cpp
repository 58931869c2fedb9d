// Linked-transaction postings: the field mapping that fills one target transaction from the source, as
// fixed rows, one row per enabled source row or one row per group of source rows.
#include "transactions/uProvideLink.h"

#include <set>

#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/StructDefText.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// An empty data type counts as not numeric, and only a lower-case leading n is recognised.
bool IsNumeric(const TFld& f) {
    return !f.DataType.empty() && f.DataType[0] == 'n';
}

// A missing, blank or malformed trow reads as 0, which MapFields and GetSourceFrameNo both take as
// "not a fixed row".
int TrowOf(const TXMLNode& m) {
    return StrToIntDef(Trim(m.Attribute("trow")), 0);
}

// The frame of the source DC whose record-id column is `name` (its trimmed table name and "id"), or 0.
int RecordIdColumnFrame(const TStructDef& def, const std::string& name) {
    // Frames are numbered from 1, which leaves 0 free to mean that no table matches.
    for (const auto& f : def.frames)
        if (SameText(Trim(f->TableName) + "id", name)) return f->FrameNo;
    return 0;
}

}  // namespace

// Picks the source by the form that holds the genmap: a map of the controller's own form reads the
// saved transaction, a chained map reads the target store of the map it is chained to. That store
// must still be filled when the chained map is worked on. Null means no source, and callers then
// see no rows and empty values.
TStoreData* TProvideLink::SourceStore() const {
    const TStoreDataRec& r = *StoreDataRec;
    if (SameText(r.SourceTransId, fTransId)) return ParentStoreData;
    if (r.SourceIndex < 0) return nullptr;
    return StoreDataList[static_cast<size_t>(r.SourceIndex)]->StoreData.get();
}

// Follows the same branches as SourceStore, so that a field looked up here belongs to the form
// whose rows are read there. Change the two together.
TStructDef* TProvideLink::SourceDef() const {
    const TStoreDataRec& r = *StoreDataRec;
    if (SameText(r.SourceTransId, fTransId)) return Struct;
    if (r.SourceIndex < 0) return nullptr;
    return StoreDataList[static_cast<size_t>(r.SourceIndex)]->Struct.get();
}

// Returns the value and leaves its id, old value and auto-number origin in members. Each call
// resets those members first, so a caller that needs OldFieldValue or IdValue must use or copy it
// before the next lookup.
std::string TProvideLink::GetSourceFieldValue(const std::string& name, int row) {
    IdValue = OldIdValue = 0;
    OldFieldValue.clear();
    ParentTransid.clear();
    ParentFldName.clear();
    TStoreData* store = SourceStore();
    TStructDef* def = SourceDef();
    if (!store || !def) return "";
    const TStoreDataRec& r = *StoreDataRec;
    // A pop-grid row reads the fields of its parent DC from the parent row it belongs to.
    const auto rowIn = [&](int frameNo, bool grid) {
        // A field outside a grid has one value, held in row 1, whatever row is being posted.
        if (!grid) return 1;
        if (r.SourcePopIndex >= 0 && frameNo == r.PopParentFrameNo) {
            const int parent = FindPopParentRow(*store, row, r.SourcePopIndex);
            // When no parent row matches, the sub row's own number is used instead.
            return parent == -1 ? row : parent;
        }
        return row;
    };
    const pFld f = def->GetField(name);
    if (!f) {
        // A name that is no field may still be a record-id column: with a frame on table "item",
        // the name "itemid" gives the record id of the row.
        const int frame = RecordIdColumnFrame(*def, name);
        if (frame == 0) return "";
        const bool grid = def->frames[static_cast<size_t>(frame - 1)]->AsGrid;
        return RecordIdText(store->GetParentDocId(frame, rowIn(frame, grid)));
    }
    const PFieldRec rec = store->GetFieldRec(name, rowIn(f->FrameNo, f->AsGrid));
    if (!rec) return "";
    IdValue = rec->IdValue;
    OldFieldValue = rec->OldValue;
    OldIdValue = rec->OldIdValue;
    // A non-empty ParentTransid tells GetMapValue that the value came from an auto-numbered field
    // whose number may still be pending.
    if (G().PostAutoGen && LowerCase(f->ModeofEntry) == "autogenerate") {
        ParentTransid = store->TransType();
        ParentFldName = name;
    }
    return rec->Value;
}

// Turns the current map element into FieldValue and IdValue. The three keywords are tested,
// ignoring case, before the type attribute, so they win even in an element of type "field".
// Whatever is neither a keyword nor a field is taken as a constant.
void TProvideLink::GetMapValue(const std::string& fieldName, int row) {
    const std::string text = map.InnerText();
    const std::string keyword = LowerCase(text);
    if (keyword == "primaryrecordid") {
        FieldValue = RecordIdText(ParentPrimaryId);
        IdValue = 0;
    } else if (keyword == "sourcerecordid") {
        // A target posted before keeps the source id it was saved with.
        FieldValue = "sourcerecordid";
        const PFieldRec rec = StoreData->GetFieldRec(fieldName, row);
        // Without an old value the keyword text itself is passed on as the value.
        if (rec && !rec->OldValue.empty()) FieldValue = rec->OldValue;
        IdValue = 0;
    } else if (keyword == "parentrecordid") {
        FieldValue = "parentrecordid";
        IdValue = 0;
    } else if (map.Attribute("type") == "field") {
        FieldValue = GetSourceFieldValue(text, row);
        // The lookup has just cleared ParentTransid, so an origin left by an earlier field cannot
        // queue a number here.
        if (G().PostAutoGen && !ParentTransid.empty()) AddDeferredNumbers();
    } else {
        FieldValue = text;
        // A constant may bring its own id; a missing or malformed one counts as 0.
        IdValue = StrToFloatDef(Trim(map.Attribute("idvalue")), 0);
    }
}

namespace {

// The id rules of a mapped value: a numeric target takes a positive id as its number (fixed-row and
// row-wise mappings); a source-key target marked id="True" stores the value as the id itself.
void ApplyIdRules(const TFld& f, const TXMLNode& m, bool numericRule, std::string& value, double& id) {
    // This rule has to come first. A numeric target with value "Blue" and id 42 becomes "42" with
    // id 0; if it is also a source key marked id="True", the rule below then turns that "42" back
    // into id 42 with an empty value.
    if (numericRule && IsNumeric(f) && id > 0) {
        value = RecordIdText(id);
        id = 0;
    }
    if (!f.SourceKey) {
        // A target that is no source key has no use for an id, so it is dropped.
        id = 0;
    } else if (m.Attribute("id") == "True") {
        id = StrToFloatDef(Trim(value), 0);
        value.clear();
    }
}

}  // namespace

// FieldsAdded and RowsAdded run in parallel: the entry at the returned index is the last target
// row written for that field. A second element for the same field therefore goes on below the
// first: two row-wise elements of three enabled rows each fill rows 1 to 3 and then 4 to 6.
int TProvideLink::AddedIndex(const std::string& name) {
    int i = FieldsAdded.IndexOf(name);
    if (i < 0) {
        i = FieldsAdded.Add(name);
        RowsAdded.Add("0");
    }
    return i;
}

void TProvideLink::PutValue(int row, const std::string& value, double id) {
    StoreData->SetFieldValue(fld->FieldName, fld->DataType, fld->Tablename, value, "", row, id, 0,
                             fld->FrameNo, 0, fld->SourceKey);
    // The target's formulas read the mapped value through this variable. It is registered by name
    // without a row, so after a grid field it stands for the row written last.
    StoreDataRec->Validate->Parser->RegisterVar(fld->FieldName,
                                                fld->DataType.empty() ? 'c' : fld->DataType[0], value);
    Trace("Mapped " + fld->FieldName + " Row = " + IntToStr(row) + " value = " + value + " idvalue " +
          FloatToStr(id));
}

namespace {

// Raises a frame's mark and never lowers it; a frame outside the list is ignored. The list starts
// at 0, so frame 2 is entry 1. A mapping that writes grid rows without calling this would lose
// them when MapFields trims the target.
void RaiseMaxRow(TStringList& list, int frame, int row) {
    const size_t at = static_cast<size_t>(frame - 1);
    if (frame < 1 || at >= static_cast<size_t>(list.Count())) return;
    if (StrToIntDef(list[static_cast<int>(at)], 0) < row)
        list.SetStrings(static_cast<int>(at), IntToStr(row));
}

}  // namespace

// Runs the elements in document order, and the order counts: a fixed row closes the gaps that
// earlier elements marked in InvalidRows, and a repeated field continues from its RowsAdded entry.
// These lists describe one target only, hence the reset.
void TProvideLink::MapFields() {
    FieldsAdded.Clear();
    RowsAdded.Clear();
    InvalidRows.Clear();
    rowexists = false;
    TStoreDataRec& r = *StoreDataRec;
    TStructDef& tdef = *r.Struct;
    if (r.node) {
        for (const TXMLNode& child : r.node.ChildElements()) {
            // map and fld are the working pair that the mapping methods read instead of taking
            // parameters, so both must be set before any of them is called.
            map = child;
            fld = tdef.GetField(child.NodeName());
            if (!fld)
                throw EDatabaseError("Invalid field " + child.NodeName() + " in link to " + r.TargetTransId);
            // A positive trow wins over a group attribute on the same element.
            if (TrowOf(child) > 0)
                MapFixedRow();
            else if (!LowerCase(child.Attribute("group")).empty())
                MapGrouped();
            else
                MapRowWise();
        }
    }
    // Each letter stands for a frame, and T marks a grid: "FTT" trims frames 2 and 3. Rows loaded
    // from an earlier posting go when they lie beyond the highest row mapped, so a grid that had
    // five rows and now gets three loses rows 4 and 5.
    const std::string& grids = tdef.gridstring;
    for (size_t i = 0; i < grids.size() && i < static_cast<size_t>(r.MaxRowList.Count()); ++i) {
        if (UpperCase(grids.substr(i, 1)) != "T") continue;
        const int frame = static_cast<int>(i) + 1;
        TrimTargetRows(frame, StrToIntDef(r.MaxRowList[static_cast<int>(i)], 0),
                       StoreData->GetRowCount(frame));
    }
}

void TProvideLink::MapFixedRow() {
    TGeneralFunctions& g = G();
    const int trow = TrowOf(map);
    const int srow = StrToIntDef(Trim(map.Attribute("srow")), 0);
    // A field element without srow reads the source row being posted, while srow="2" reads row 2
    // whatever row is posted. The control field follows srow too and falls back on the posted row
    // for constants as well.
    const bool fromPosted = map.Attribute("type") == "field" && srow == 0;
    const int valueRow = fromPosted ? ParentRowNo : srow;
    const int testRow = fromPosted || srow == 0 ? ParentRowNo : srow;
    GetMapValue(fld->FieldName, valueRow);
    ApplyIdRules(*fld, map, true, FieldValue, IdValue);
    // The test can follow the value lookup because it leaves FieldValue alone and puts IdValue
    // back.
    const bool enabled = IsRowEnabled(testRow);

    const int frame = fld->FrameNo;
    // Padding keeps the marks apart: without it, frame 1 row 12 and frame 11 row 2 would both read
    // "112".
    const auto key = [&](int row) { return g.Pad(IntToStr(frame), 2, ' ') + g.Pad(IntToStr(row), 2, ' '); };
    // Each row before the fixed one that an earlier mapping marked invalid closes the gap by one. The marks
    // are read back into row numbers rather than every row before it tried, since a target row may be any
    // number a definition gives.
    std::set<int> closed;
    const std::string prefix = g.Pad(IntToStr(frame), 2, ' ');
    for (int at = 0; at < InvalidRows.Count(); ++at) {
        const std::string& mark = InvalidRows[at];
        if (mark.compare(0, prefix.size(), prefix) != 0) continue;
        const int k = StrToIntDef(Trim(mark.substr(prefix.size())), 0);
        if (k >= 1 && k < trow && key(k) == mark) closed.insert(k);
    }
    // With trow 4 and rows 1 and 3 marked invalid, the value goes to row 2. The set counts a row
    // once, however many of its fields were disabled.
    const int target = trow - static_cast<int>(closed.size());
    const int added = AddedIndex(fld->FieldName);

    if (enabled) {
        RaiseMaxRow(StoreDataRec->MaxRowList, frame, target);
        // A later row-wise or grouped element of the same field continues below this row.
        RowsAdded.SetStrings(added, IntToStr(target));
        if (LowerCase(fld->ModeofEntry) == "autogenerate") {
            // An auto number once given stays.
            const std::string given = StoreData->GetFieldValue(fld->FieldName, 1);
            if (!given.empty()) FieldValue = given;
        }
        PutValue(target, FieldValue, IdValue);
    } else if (InvalidRows.IndexOf(key(trow)) < 0) {
        // The first disabled field marks the whole row, so its other fields neither mark it nor
        // delete it a second time.
        InvalidRows.Add(key(trow));
        // Only a row whose control value has gone from "t" to something else was posted before and
        // has to be removed.
        if (rowexists) StoreData->DeleteRow(frame, target);
    }
}

// Disabled source rows leave no gap: with four source rows and row 2 disabled, rows 1, 3 and 4
// fill target rows 1, 2 and 3.
void TProvideLink::MapRowWise() {
    TStoreData* store = SourceStore();
    const int n = store ? store->GetRowCount(GetSourceFrameNo()) : 0;
    const int added = AddedIndex(fld->FieldName);
    int i = StrToIntDef(RowsAdded[added], 0);
    for (int j = 1; j <= n; ++j) {
        if (!IsRowEnabled(j)) continue;
        GetMapValue(fld->FieldName, j);
        ApplyIdRules(*fld, map, true, FieldValue, IdValue);
        ++i;
        PutValue(i, FieldValue, IdValue);
        RaiseMaxRow(StoreDataRec->MaxRowList, fld->FrameNo, i);
    }
    RowsAdded.SetStrings(added, IntToStr(i));
}

// Folds the enabled source rows into one entry per group key, in order of first appearance, then
// writes one target row per entry. Keys A, B, A with values 5, 7, 3 give a numeric field the rows
// 8 and 7; a text field takes the first non-empty value of each group.
void TProvideLink::MapGrouped() {
    TStoreData* store = SourceStore();
    const int n = store ? store->GetRowCount(GetSourceFrameNo()) : 0;
    const std::string group = map.Attribute("group");
    const bool numeric = IsNumeric(*fld);
    GroupFieldValues.Clear();
    FieldValueList.Clear();
    IdValueList.Clear();
    for (int i = 1; i <= n; ++i) {
        if (!IsRowEnabled(i)) continue;
        GetMapValue(fld->FieldName, i);
        // Copied because the group lookup below resets IdValue.
        std::string value = FieldValue;
        double id = IdValue;
        const std::string groupKey = GetSourceFieldValue(group, i);
        // Group keys are matched exactly: "A" and "a" are two groups.
        int k = -1;
        for (int at = 0; at < GroupFieldValues.Count() && k < 0; ++at)
            if (GroupFieldValues[at] == groupKey) k = at;
        if (k < 0) {
            k = GroupFieldValues.Add(groupKey);
            FieldValueList.Add(numeric ? "0" : "");
            IdValueList.Add("0");
        }
        // The numeric rule is off here, since it would replace amounts by ids and the sum would
        // add up ids.
        ApplyIdRules(*fld, map, false, value, id);
        if (!numeric) {
            if (FieldValueList[k].empty()) FieldValueList.SetStrings(k, value);
        } else if (!Trim(value).empty()) {
            // Blank values never get here, so they add nothing to the sum and do not reach the
            // number conversion.
            FieldValueList.SetStrings(k, FloatToStr(StrToFloat(FieldValueList[k]) + StrToFloat(Trim(value))));
        }
        IdValueList.SetStrings(k, FloatToStr(id));
        FieldValue = value;
        IdValue = id;
    }
    const int added = AddedIndex(fld->FieldName);
    int b = StrToIntDef(RowsAdded[added], 0);
    for (int k = 0; k < GroupFieldValues.Count(); ++k) {
        ++b;
        PutValue(b, FieldValueList[k], StrToFloat(IdValueList[k]));
    }
    RowsAdded.SetStrings(added, IntToStr(b));
    RaiseMaxRow(StoreDataRec->MaxRowList, fld->FrameNo, b);
}

// Finds the source DC whose rows drive the current target DC by looking at every field element of
// that DC, not just the current one. A constant mapped beside grid fields thus gets as many rows
// as they do. The first source grid field decides; failing that a record-id column, then the frame
// of the field looked up last.
int TProvideLink::GetSourceFrameNo() {
    TStructDef* def = SourceDef();
    if (!def || !SourceStore()) return 0;
    TStructDef& tdef = *StoreDataRec->Struct;
    int result = 0;
    int lastField = 0;  // frame of the field the last mapping looked up named, 0 when it named none
    for (const TXMLNode& m : StoreDataRec->node.ChildElements()) {
        if (m.Attribute("type") != "field" || TrowOf(m) != 0) continue;
        const pFld target = tdef.GetField(m.NodeName());
        if (!target || target->FrameNo != fld->FrameNo) continue;  // missing targets are the pass's to report
        const std::string text = LowerCase(m.InnerText());
        const pFld source = def->GetField(text);
        lastField = source ? source->FrameNo : 0;
        if (source) {
            if (source->AsGrid) return source->FrameNo;
            continue;
        }
        const int frame = RecordIdColumnFrame(*def, text);
        if (frame) result = frame;
    }
    return result == 0 ? lastField : result;
}

bool TProvideLink::IsRowEnabled(int row) {
    const std::string control = map.Attribute("control");
    if (control.empty()) return true;
    const double keep = IdValue;
    TStoreData* store = SourceStore();
    // A control field with no entry in this row is read from row 1, so a single header field can
    // switch all rows.
    const int at = store && store->GetFieldIndex(control, row) >= 0 ? row : 1;
    const bool enabled = LowerCase(GetSourceFieldValue(control, at)) == "t";
    // Set only for a row that was enabled at the last save and no longer is; MapFixedRow deletes
    // the target row on this sign.
    rowexists = LowerCase(OldFieldValue) == "t" && !enabled;
    // The control lookup overwrites IdValue, which MapFixedRow has already fetched for the value
    // it is about to store.
    IdValue = keep;
    return enabled;
}

void TProvideLink::TrimTargetRows(int frame, int keep, int count) {
    const bool subFrame = StoreData->SubFrames.IndexOf(IntToStr(frame)) >= 0;
    // Sub rows of a target named in ShowSubForm are left untouched. The commas make it match whole
    // names only, so the list needs lower-case names with a comma on both sides of each.
    if (subFrame && Pos("," + LowerCase(StoreData->TransType()) + ",", ShowSubForm) > 0) return;
    // Going from the last row upwards keeps the numbers of the rows still to be deleted valid.
    for (int row = count; row > keep; --row) StoreData->DeleteRow(frame, row);
}

// Returns the first parent row whose key fields all agree with those of the sub row, or -1 when
// there is none or the pop grid is unknown.
int TProvideLink::FindPopParentRow(TStoreData& store, int subRow, int popIndex) {
    TStructDef* def = SourceDef();
    if (!def || popIndex < 0 || popIndex >= static_cast<int>(def->popgrids.size())) return -1;
    const TPopgrid& pg = *def->popgrids[static_cast<size_t>(popIndex)];
    // The frame number starts at the third character, so "dc2" gives 2.
    const int parentFrame = StrToIntDef(Copy(pg.Parent, 3, MaxInt), 0);
    struct Key {
        std::string name, value;
        pFld f;
    };
    std::vector<Key> keys;
    for (const std::string& raw : structdeftext::CommaItems(pg.ParentField)) {
        const std::string item = Trim(raw);
        if (item.empty()) break;
        // The sub row holds its own copy of each parent key under a prefixed name: key "code" in
        // frame 3 is read from "sub3_code".
        const std::string value = store.GetFieldValue("sub" + IntToStr(pg.FrameNo) + "_" + item, subRow);
        const pFld f = def->GetField(item);
        keys.push_back({f ? f->FieldName : item, value, f});
    }
    // With no keys to compare, the loop below would accept the first row, so no parent is reported
    // instead.
    if (keys.empty()) return -1;
    const int rows = store.GetRowCount(parentFrame);
    for (int row = 1; row <= rows; ++row) {
        bool all = true;
        for (const Key& k : keys) {
            const std::string v = store.GetFieldValue(k.name, row);
            if (k.f && IsNumeric(*k.f)) {
                // Numbers are compared by value, so "10" matches "10.00". A blank parent value
                // never matches, although a blank sub value counts as 0.
                all = !Trim(v).empty() && StrToFloatDef(Trim(v), 0) == StrToFloatDef(Trim(k.value), 0);
            } else {
                all = v == k.value;
            }
            if (!all) break;
        }
        if (all) return row;
    }
    return -1;
}

// Handles a source number that is still waiting to be generated. The "dep" record ties the target
// field to the source field, and a "refresh" record is queued for each target formula that depends
// on it. When no entry is waiting for the source field, nothing is queued.
void TProvideLink::AddDeferredNumbers() {
    TGeneralFunctions& g = G();
    if (!g.AutoGenData) return;
    bool pending = false;
    for (const auto& a : *g.AutoGenData)
        if (SameText(a->Transid, ParentTransid) && SameText(a->FieldName, ParentFldName)) pending = true;
    if (!pending) return;
    const auto add = [&](const std::string& type, const std::string& field, const std::string& ptransid,
                         const std::string& pfield, const std::string& table) {
        auto a = std::make_unique<TAutoGenRec>();
        a->RType = type;
        a->Transid = StoreData->TransType();
        a->FieldName = field;
        a->ParentTransid = ptransid;
        a->ParentFldName = pfield;
        a->Rowno = 1;
        a->Schema = StoreData->CompanyName();
        a->TableName = table;
        g.AutoGenData->push_back(std::move(a));
    };
    add("dep", fld->FieldName, ParentTransid, ParentFldName, fld->Tablename);
    if (!fld->deps) return;
    TStructDef& tdef = *StoreDataRec->Struct;
    for (int i = 0; i < fld->deps->Count(); ++i) {
        const pFld d = tdef.GetField((*fld->deps)[i]);
        if (!d) continue;
        const std::string mode = LowerCase(d->ModeofEntry);
        // An "accept" field counts only when it has a formula and no query. The refresh names the
        // target field as its parent, because the formula depends on that field and not on the
        // source.
        if (mode == "calculate" || (mode == "accept" && d->Exprn >= 0 && !d->QSelect))
            add("refresh", d->FieldName, StoreData->TransType(), fld->FieldName, d->Tablename);
    }
}
