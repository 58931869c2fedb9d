// The renderers of the form service's answers: the whole form opened blank, one DC, a sub-grid, a loaded
// record with its process and amendment status nodes, the fields of a new grid row, and the bare DC nodes.
// Each decides which DCs, rows and fields are written and by which writer of the form data object. The
// quick twins do the same over a selectively loaded definition, for the fields the client asked for.
#include "services/uKMVTStructObj.h"

#include <algorithm>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// Walks the form's field list by index and writes fields, grids and frames into the jsonstr text
// of KMVDataObj. A change of FrameNo marks the entry to a frame, where a fill grid, a popup or a
// whole grid may be written at once; those writers return the index of the next field to visit.
// Other fields are written one by one, from stored records or values the validator prepares. The
// form definition, record store, validator and parser come from dbCall, which must be bound first.
// The two data loads add status nodes once the data node is ended.
bool SelectFromDropDown(const TFld& f) {
    return f.ModeofEntry == "select" && !f.FromList && !f.txtSelection;
}

// Item n (from 1) of a text split at sep.
std::string Item(const std::vector<std::string>& items, size_t n) {
    // An n beyond the last item gives an empty text, so a status with few parts still fills every
    // entry of its node.
    return n >= 1 && n <= items.size() ? items[n - 1] : std::string();
}

}  // namespace

// An empty VisibleDCs means that every DC is visible. The quotes are part of the searched text, so
// 'dc1' is not found inside 'dc12'.
bool TKMVTStructObj::DCVisible(int32_t FrameNo) const {
    return VisibleDCs.empty() || VisibleDCs.find("'dc" + IntToStr(FrameNo) + "'") != std::string::npos;
}

// Writes the image of a field and tells whether it wrote one. A field with a table name is written
// without a source; otherwise its prepared expression is evaluated, and a non-empty result becomes
// the source. False leaves the caller free to write the field another way.
bool TKMVTStructObj::ImageOfField(TFld* f) {
    if (!f->Tablename.empty()) {
        KMVDataObj->ImageFieldToJSON(f, "", nullptr, "0");
        return true;
    }
    if (f->Exprn >= 0 && dbCall->Parser->EvalPrepared(f->Exprn)) {
        const std::string source = dbCall->Parser->Value();
        if (!source.empty()) {
            KMVDataObj->ImageFieldToJSON(f, source, nullptr, "0");
            return true;
        }
    }
    return false;
}

// The grid stays owned by the form definition; null means that no pop grid is defined for the
// frame.
TPopgrid* TKMVTStructObj::PopGridOfFrame(int32_t FrameNo) const {
    for (const auto& p : dbCall->Struct->popgrids)
        if (p->FrameNo == FrameNo) return p.get();
    return nullptr;
}

// Returns the index of the field to visit next, or -1 when the parent frame has no rows and
// nothing was written. A popup frame without a pop grid is stepped over: with StartIndex 10 and
// FieldCount 4 the result is 14.
int32_t TKMVTStructObj::PopupFrameToJSON(TFrm& fm) {
    TPopgrid* pg = PopGridOfFrame(fm.FrameNo);
    if (!pg) return fm.StartIndex + fm.FieldCount;
    TStoreData& sd = *dbCall->StoreData;
    const int parentRows = sd.RowCount(pg->ParentFrameNo);
    if (parentRows == 0) return -1;
    KMVDataObj->PopDCToJSON(fm.FrameNo, sd.RowCount(fm.FrameNo));
    int next = fm.StartIndex + fm.FieldCount;
    for (int r = 1; r <= parentRows; ++r) {
        // The parent row is registered before its pop grid is written, so this order must stay.
        // The value returned by the last row's writer is the one handed back.
        dbCall->Validate->RegRow(pg->ParentFrameNo, r);
        next = KMVDataObj->PopGridToJSON(pg, r, true);
    }
    return next;
}

// Builds the form from prepared values, not from a loaded record. Each pass takes one route: a
// fill grid, a popup frame, a whole grid or a single field.
void TKMVTStructObj::FormLoadJSON() {
    Trace("Form Load JSON");
    TStructDef& def = *dbCall->Struct;
    TStoreData& sd = *dbCall->StoreData;
    TValidate& v = *dbCall->Validate;
    TKMVDataObj& out = *KMVDataObj;
    v.FormLoadPrepareField = true;
    const TDateTime started = Now();
    out.jsonstr.clear();
    const int count = static_cast<int>(def.flds.size());
    int current = 0;
    // The loop header has no step: each branch must move i itself, to the index a frame writer
    // returned or by one, or the walk would not end.
    for (int i = 0; i < count;) {
        TFld* f = def.flds[static_cast<size_t>(i)].get();
        const bool visible = DCVisible(f->FrameNo);
        // Frame numbers start at 1, so 0 makes the first field count as an entry. Setting current
        // at once means the fill grid and popup are tried once per entry, even when the walk falls
        // through to the single fields.
        if (f->FrameNo != current) {
            current = f->FrameNo;
            TFrm& fm = *def.frames.at(static_cast<size_t>(current - 1));
            // A non-null result means a fill grid supplied the rows; the whole grid is then
            // written and its fields are not visited singly.
            if (ExecuteFillGrid(current, 0, "")) {
                i = out.GridToJSON(current, visible, false, -1);
                out.GridDependentsToJSON(dbCall->GridDependentFields, &fm);
                continue;
            }
            if (fm.Popup) {
                const int next = PopupFrameToJSON(fm);
                // A result of -1 falls through, and the popup's fields are then handled like those
                // of an ordinary frame.
                if (next >= 0) {
                    i = next;
                    continue;
                }
            }
        }
        PFieldRec rec = nullptr;
        if (!f->DataRows || f->DataRows->Count() == 0) {
            rec = v.PrepareField(f, 1);
        } else if (f->AsGrid) {
            TFrm& fm = *def.frames.at(static_cast<size_t>(f->FrameNo - 1));
            i = out.GridToJSON(f->FrameNo, visible, false, -1);
            out.GridDependentsToJSON(dbCall->GridDependentFields, &fm);
            continue;
        } else {
            // DataRows holds positions in the record store's FieldList as text: "7" means
            // FieldList[7]. Text that is no number becomes -1, and a position outside the list
            // leaves rec null. Only the first entry is read, as one record per field is written
            // here.
            const int at = StrToIntDef((*f->DataRows)[0], -1);
            if (at >= 0 && at < static_cast<int>(sd.FieldList.size()))
                rec = sd.FieldList[static_cast<size_t>(at)].get();
            // A txtSelection field is prepared anew and its stored record is not used. Another
            // field gets its drop-down loaded only when its DC is visible; in a hidden DC the
            // stored record goes out as it is.
            if (f->txtSelection)
                rec = v.PrepareField(f, 1);
            else if (visible)
                rec = v.LoadDropDown(f, rec);
        }
        // The result is ignored, so an image field with a record is also written by FieldToJSON
        // below; QuickFormLoadJSON writes one or the other.
        if (f->DataType == "i") ImageOfField(f);
        ++i;
        if (rec) out.FieldToJSON(f, rec, -1);
    }
    out.EndDataJSON();
    Trace("Form load JSON completed " + IntToStr(MilliSecondsBetween(Now(), started)));
}

void TKMVTStructObj::LoadDCJSON(int32_t FrameNo, bool NoFill) {
    DCJSON(FrameNo, NoFill, false);
}

// Shared body of the ordinary and the quick load of one DC; quick chooses the writers and how rows
// are counted.
void TKMVTStructObj::DCJSON(int32_t FrameNo, bool NoFill, bool quick) {
    Trace(quick ? "Quick Load DC JSON" : "Load DC JSON");
    TKMVDataObj& out = *KMVDataObj;
    TStoreData& sd = *dbCall->StoreData;
    out.jsonstr.clear();
    TFg* fg = nullptr;
    // A fill grid runs only for a record not yet saved, whose id is 0, and only when the caller
    // has not asked for NoFill.
    if (sd.LastSavedRecordId == 0 && !NoFill) fg = ExecuteFillGrid(FrameNo, 3, "");
    // The ordinary DC opens its node with its live rows; the quick one leaves that to its writers and
    // writes a filled grid only when it holds a row.
    const int rows = quick ? sd.GetRowCount(FrameNo) : std::max(sd.RowCount(FrameNo), 1);
    if (!quick) out.DCToJSON(FrameNo, rows);
    // When a fill grid ran but the quick count is 0, neither branch applies and only the closing
    // node is written. The ordinary count is at least 1, so there a fill grid is always written.
    if (fg && rows > 0) {
        if (quick)
            out.GridToJSONNew(FrameNo, false, false);
        else
            out.GridToJSON(FrameNo, true, false, -1);
        out.GridDependentsToJSON(dbCall->GridDependentFields);
        PopGridsToJSON(FrameNo, rows);
    } else if (!fg) {
        if (quick)
            out.LoadDCToJSONNew(FrameNo);
        else
            out.LOadDCToJSON(FrameNo);
    }
    out.EndDataJSON();
    Trace("Load DC JSON Completed");
}

void TKMVTStructObj::LoadSubGridJSON(int32_t FrameNo) {
    Trace("Load Subgrid JSON");
    KMVDataObj->jsonstr.clear();
    KMVDataObj->LoadSubGridToJSON(FrameNo);
    KMVDataObj->EndDataJSON();
    Trace("Load DC JSON Completed");
}

// Writes every stored row of a field, where the blank form writes only one record. An empty frame
// still gets a dummy node, and its fields are then visited as usual.
void TKMVTStructObj::LoadDataJSON() {
    Trace("Load Data JSON");
    TStructDef& def = *dbCall->Struct;
    TStoreData& sd = *dbCall->StoreData;
    TValidate& v = *dbCall->Validate;
    TKMVDataObj& out = *KMVDataObj;
    out.jsonstr.clear();
    int current = 0;
    bool visible = true;
    const int count = static_cast<int>(def.flds.size());
    for (int i = 0; i < count;) {
        TFld* f = def.flds[static_cast<size_t>(i)].get();
        fld = f;
        const TFrm& fm = *def.frames.at(static_cast<size_t>(f->FrameNo - 1));
        // Popup frames are passed over in this walk; their rows are written by PopGridsToJSON
        // right after the grid of their parent.
        if (fm.Popup) {
            ++i;
            continue;
        }
        if (f->FrameNo != current) {
            // A grid's records by row are read once, for its row count and its rows.
            const TKMVDataObj::TGridCells grid =
                f->AsGrid ? out.GridCells(f->FrameNo, -1) : TKMVDataObj::TGridCells{};
            const int rows = f->AsGrid ? grid.count : sd.RowCount(f->FrameNo);
            if (rows == 0) out.DummyDCNodeToJSON(f->FrameNo, 1, "i1");
            current = f->FrameNo;
            visible = DCVisible(current);
            if (f->AsGrid) {
                i = out.GridToJSON(current, visible, false, -1, grid);
                if (rows > 0) PopGridsToJSON(current, rows);
                continue;
            }
        }
        if (!f->DataRows || f->DataRows->Count() == 0) {
            // A field without stored rows is written only if it is a visible drop-down, which
            // still needs its choices, or an image.
            if (SelectFromDropDown(*f) && visible) {
                if (const PFieldRec rec = v.LoadDropDown(f, nullptr)) out.FieldToJSON(f, rec, -1);
            } else if (f->DataType == "i") {
                ImageOfField(f);
            }
        } else {
            for (const std::string& p : *f->DataRows) {
                const int at = StrToIntDef(p, -1);
                if (at < 0 || at >= static_cast<int>(sd.FieldList.size())) continue;
                PFieldRec rec = sd.FieldList[static_cast<size_t>(at)].get();
                // Records with a negative row number are left out of the answer.
                if (rec->RowNo < 0) continue;
                if (SelectFromDropDown(*f) && visible) rec = v.LoadDropDown(f, rec);
                out.FieldToJSON(f, rec, -1);
            }
        }
        ++i;
    }
    out.EndDataJSON();
    // The status nodes are separate JSON objects joined on with "*$*", so the data object must be
    // ended before they are added.
    AppendStatusNodes();
    Trace("Load Data JSON Completed");
}

// Splits the session's status text into an amendment part and a process part and appends a node
// for each that applies.
void TKMVTStructObj::AppendStatusNodes() {
    TStructDef& def = *dbCall->Struct;
    TGeneralFunctions& g = *dbm->gf;
    std::string& out = KMVDataObj->jsonstr;
    // The rfind call with position 0 is a starts-with test: the nodes are added only to an answer
    // that opens with a data array.
    if (!(def.isPegAttached || def.IsAmendmentEnabled) || out.rfind("{\"data\":[", 0) != 0) return;
    const std::string status = g.sQoPegStatus;
    const size_t split = status.find("$#*#$");
    const std::string amendPart = split == std::string::npos ? status : status.substr(0, split);
    // The separator is five characters long, hence split + 5. From "true$##$A$#*#$x$##$B" the
    // amendment items are "true" and "A", the process items "x" and "B". Without the separator the
    // whole text is the amendment part and the process items are all empty.
    const std::string pegPart = split == std::string::npos ? std::string() : status.substr(split + 5);
    const std::vector<std::string> a = SplitString(amendPart, "$##$");
    const std::vector<std::string> p = SplitString(pegPart, "$##$");
    const std::string readOnly = g.bQoPegReadOnlyTrans ? "true" : "false";
    const auto node = [&](const std::vector<std::string>& items) {
        // Item 4 is placed without quotes as a JSON value, so an empty one becomes {} to keep the
        // object well formed.
        const std::string data = Item(items, 4).empty() ? "{}" : Item(items, 4);
        return "\"readonlytrans\":\"" + readOnly + "\",\"status\":\"" + Item(items, 2) +
               "\",\"enableactions\":\"" + Item(items, 3) + "\",\"data\":" + data + ",\"withdraw\":\"" +
               Item(items, 5) + "\",\"confirmmsg\":\"" + Item(items, 6) + "\",\"displaymsg\":\"" +
               Item(items, 7) + "\",\"comments\":\"" + Item(items, 8) + "\"";
    };
    // The amendment node depends on the first item being "true", whereas the process node depends
    // on the form definition alone and is written even when its items are empty.
    if (SameText(Item(a, 1), "true")) out += "*$*{\"qoamend\":[{" + node(a) + "}]}";
    if (def.isPegAttached)
        out += "*$*{\"qopeg\":[{" + node(p) + ",\"finalapproval\":\"" + Item(p, 9) + "\"}]}";
}

// Prepares and writes each field of one frame for the given row. It does not clear jsonstr, so the
// output is added to whatever the text already holds. FrameNo counts from 1, and a number outside
// the frames throws.
void TKMVTStructObj::NewRowToJSON(int32_t FrameNo, int32_t RowNo) {
    TStructDef& def = *dbCall->Struct;
    TFrm& fm = *def.frames.at(static_cast<size_t>(FrameNo - 1));
    // ActiveRow is registered before the fields are prepared, so that expressions reading it see
    // the new row's number.
    dbCall->Parser->RegisterVar("ActiveRow", "n", IntToStr(RowNo));
    for (int k = 0; k < fm.FieldCount; ++k) {
        TFld* f = def.flds.at(static_cast<size_t>(fm.StartIndex + k)).get();
        if (const PFieldRec rec = dbCall->Validate->PrepareField(f, RowNo))
            KMVDataObj->FieldToJSON(f, rec, -1);
    }
    // The dependents are refreshed after the loop, once all the row's fields have been prepared.
    dbCall->RefreshGridDependents(&fm);
    KMVDataObj->EndDataJSON();
}

// Drops anything rendered earlier and writes one node per frame without fields. The save uses it
// when the client asks for every DC, passing -1 where DCJSON passes a row count.
void TKMVTStructObj::AllDCsToJSON() {
    KMVDataObj->jsonstr.clear();
    TStructDef& def = *dbCall->Struct;
    for (const auto& fm : def.frames) KMVDataObj->DCToJSON(fm->FrameNo, -1);
    KMVDataObj->EndDataJSON();
}

// ---------------------------------------------------------------------------------------------------
// The quick twins

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Prepared with the data-load mode: a select field that is not from a list and has a component type.
bool LoadDataSelect(const TFld& f) {
    return f.ModeofEntry == "select" && !f.FromList && !f.ComponentType.empty();
}

}  // namespace

// Switches RefreshGrid off for the one write and then puts the previous value back, because
// QuickFormLoadJSON reads the flag again for later grids.
int32_t TKMVTStructObj::QuickGridToJSON(int32_t FrameNo) {
    TKMVDataObj& out = *KMVDataObj;
    const bool keep = out.RefreshGrid;
    out.RefreshGrid = false;
    const int32_t next = out.GridToJSONNew(FrameNo, false, false);
    out.RefreshGrid = keep;
    return next;
}

// Walks the fields like FormLoadJSON, but enters a frame only when there is a reason to: a
// requested fill grid, an auto-shown mapped field or a field the client listed.
void TKMVTStructObj::QuickFormLoadJSON(const std::string& FieldList) {
    Trace("Quick Form Load JSON");
    TStructDef& def = *dbCall->Struct;
    TValidate& v = *dbCall->Validate;
    TKMVDataObj& out = *KMVDataObj;
    v.FormLoadPrepareField = true;
    def.FldLoadedDuringStructLoad = false;  // no field is loaded on demand while the form is walked
    // The added commas make a search match whole names: ",qty," is found in ",name,qty," but not
    // in ",name,qty2,".
    const std::string listed = "," + FieldList + ",";
    const TDateTime started = Now();
    out.jsonstr.clear();
    int current = 0;
    TFrm* entered = nullptr;
    for (int i = 0; i < static_cast<int>(def.flds.size());) {
        TFld* f = def.flds[static_cast<size_t>(i)].get();
        TFrm& fm = *def.frames.at(static_cast<size_t>(f->FrameNo - 1));
        if (f->FrameNo != current) {
            const std::string name = "," + f->FieldName + ",";
            // The test is repeated for each field until one matches. From then on current equals
            // the frame number, so the later fields of the frame are written without being tested.
            // A mapped-field list of just "," holds no names and is not searched.
            const bool enter = (act && !act->checkFillGrid.empty() &&
                                Contains(act->checkFillGrid, "'dc" + IntToStr(f->FrameNo) + "'")) ||
                               (def.FgAutoShowMapFlds != "," && Contains(def.FgAutoShowMapFlds, name)) ||
                               Contains(listed, name);
            if (!enter) {
                ++i;
                continue;
            }
            // Called for the frame being left; the last entered frame has no successor to trigger
            // this, so the call is repeated after the loop.
            if (entered) out.QuickChangeHasDataRowStatus(entered);
            current = f->FrameNo;
            entered = &fm;
            dbCall->Parser->RegisterVar("ActiveRow", "n", "1");
            if (TFg* fg = ExecuteFillGrid(current, 0, "")) {
                i = QuickGridToJSON(current);
                out.GridDependentsToJSON(dbCall->GridDependentFields, &fm);
                // Runs only when the fill grid has SQL text and its dataset still exists, as the
                // parameters are read from that dataset.
                if (!fg->SQLText.empty() && fg->q && fg->q->CDS)
                    dbm->gf->GetUsedGlobalVarsInSqlParams(fg->q->CDS.get());
                continue;
            }
            if (fm.Popup) {
                const int next = PopupFrameToJSON(fm);
                if (next >= 0) {
                    i = next;
                    continue;
                }
            }
        }
        if (f->AsGrid) {
            const bool hidden = !VisibleDCs.empty() && !DCVisible(f->FrameNo);
            // A hidden grid, or any grid while RefreshGrid is set, is written whole and the walk
            // jumps past it. Otherwise its fields are stepped over one at a time and nothing is
            // written for them.
            if (hidden || out.RefreshGrid)
                i = QuickGridToJSON(f->FrameNo);
            else
                ++i;
            continue;
        }
        std::string shown;
        if (f->DataRows && f->DataRows->Count() > 0) {
            shown = v.Prepare_Selected_Field(f, VisibleDCs, 1);
            // The value is the text before the first back quote. If it is empty and the field has
            // no cexp, the validator's value for row 1 is used: "A1" becomes "A1`1`0".
            if (shown.substr(0, shown.find('`')).empty() && f->cexp.empty())
                shown = v.GetValue(f->FieldName, 1) + "`1`0";
        } else {
            // For such select fields the word "loaddata" goes in place of the visible DC list and
            // changes the mode of preparation.
            shown = v.Prepare_Selected_Field(f, LoadDataSelect(*f) ? std::string("loaddata") : VisibleDCs, 1);
        }
        ++i;
        // An image that was written completes the field; one without a table name or source goes
        // on to the ordinary writer.
        if (f->DataType == "i" && ImageOfField(f)) continue;
        out.FieldToJSONNew(f, shown, -1);
    }
    if (entered) out.QuickChangeHasDataRowStatus(entered);
    out.EndDataJSON();
    Trace("Quick Form load JSON completed " + IntToStr(MilliSecondsBetween(Now(), started)));
}

void TKMVTStructObj::QuickLoadDCJSON(int32_t FrameNo, bool NoFill) {
    DCJSON(FrameNo, NoFill, true);
}

// Writes a loaded record over a definition that may hold only some of the fields, so frames
// without fields are passed over as popups are.
void TKMVTStructObj::QuickLoadDataJSON() {
    Trace("Quick Load Data JSON");
    TStructDef& def = *dbCall->Struct;
    TStoreData& sd = *dbCall->StoreData;
    TValidate& v = *dbCall->Validate;
    TKMVDataObj& out = *KMVDataObj;
    const TGeneralFunctions& g = *dbm->gf;
    out.jsonstr.clear();
    // All DC nodes are written before any field, whereas LoadDataJSON writes none of them itself.
    for (const auto& fm : def.frames) out.DCToJSON(fm->FrameNo, -1);
    int current = 0;
    for (int i = 0; i < static_cast<int>(def.flds.size());) {
        TFld* f = def.flds[static_cast<size_t>(i)].get();
        fld = f;
        TFrm& fm = *def.frames.at(static_cast<size_t>(f->FrameNo - 1));
        if (fm.Popup || fm.FieldCount == 0) {
            ++i;
            continue;
        }
        if (f->FrameNo != current) {
            const int rows = sd.RowCount(f->FrameNo);
            if (rows == 0) {
                out.DummyDCNodeToJSON(f->FrameNo, 1, "i1");
                // Jumps past the empty frame: StartIndex 10 and FieldCount 4 lead to 14. Taking at
                // least i + 1 makes sure that the walk moves forward whatever the frame's numbers
                // are.
                i = std::max(fm.StartIndex + fm.FieldCount, i + 1);
                continue;
            }
            current = f->FrameNo;
            if (f->AsGrid) {
                const int next = out.GridToJSONNew(current, false, false);
                PopGridsToJSON(current, rows);
                i = std::max(next, i + 1);
                continue;
            }
        }
        if (!f->DataRows || f->DataRows->Count() == 0) {
            // A field without DataRows may still have a record for row 1 in the store, so that is
            // asked for before an image is tried.
            if (const PFieldRec rec = sd.GetFieldRec(f, 1))
                out.LoadDataFieldToJSON(f, rec);
            else if (f->DataType == "i")
                ImageOfField(f);
        } else {
            const bool prepare = LoadDataSelect(*f) || (g.AutoselectCompatibility && f->Autoselect);
            for (const std::string& p : *f->DataRows) {
                const int at = StrToIntDef(p, -1);
                if (at < 0 || at >= static_cast<int>(sd.FieldList.size())) continue;
                PFieldRec rec = sd.FieldList[static_cast<size_t>(at)].get();
                if (rec->RowNo < 0) continue;
                // The text returned by the preparation is not used; the record fetched above is
                // what gets written.
                if (prepare) v.Prepare_Selected_Field(f, "loaddata", 1);
                out.LoadDataFieldToJSON(f, rec);
            }
        }
        ++i;
    }
    out.EndDataJSON();
    AppendStatusNodes();
    Trace("Quick Load Data JSON Completed");
}
