// The row renderers of the form-data JSON: grid DCs after a change on the client, DCs of a loaded record
// recomputed as they are rendered, popup grids, the dependent fields that must be sent again, and the
// repair of a grid DC node written before its rows were known. Each walks a DC's rows and hands the
// stored values to the field renderers.
#include "services/uKMVDataObj.h"

#include <unordered_set>

#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

bool SelectNotText(const TFld& fd) {
    return fd.ModeofEntry == "select" && !fd.txtSelection;
}

// The fields of DC fm, in definition order.
std::vector<pFld> FieldsOf(TStructDef& def, const TFrm& fm) {
    // The position in this vector is the column number k of TGridCells. GridCells and the
    // renderers must both take their fields from here, otherwise a cell would be read for the
    // wrong field.
    std::vector<pFld> out;
    out.reserve(static_cast<size_t>(std::max(fm.FieldCount, 0)));
    for (int k = 0; k < fm.FieldCount; ++k) {
        // A negative sum turns into a huge unsigned index, so the bound check drops it along with
        // positions past the end of flds. The result can therefore be shorter than FieldCount.
        const size_t i = static_cast<size_t>(fm.StartIndex + k);
        if (i < def.flds.size()) out.push_back(def.flds[i].get());
    }
    return out;
}

// The record of cell (r, k); a record made while the DC is rendered (by a drop-down or an expression) is
// not in the index and is looked up in the store.
PFieldRec Cell(TStoreData& sd, const TKMVDataObj::TGridCells& grid, const std::vector<pFld>& fields, size_t k,
               int r) {
    if (const PFieldRec rec = grid.At(r, k)) return rec;
    return sd.GetFieldRec(fields[k], r);
}

// Asks for the parts of a value record that a row's rendering reads (its name, type, row and value).
void Prefetch(const TFieldRec* rec) {
    if (!rec) return;
    __builtin_prefetch(&rec->FieldName);
    __builtin_prefetch(&rec->DataType);
    __builtin_prefetch(&rec->RowNo);
    __builtin_prefetch(reinterpret_cast<const char*>(&rec->Value) + sizeof rec->Value - 1);
}

// Row r of the index (null where it holds no record), written into `row`, which has a place per field.
// The records of a row a few rows on are fetched meanwhile: the rows of a large grid lie apart in memory.
const std::vector<PFieldRec>& RowOf(const TKMVDataObj::TGridCells& grid, int r, std::vector<PFieldRec>& row) {
    constexpr int ahead = 2;
    for (size_t k = 0; k < row.size(); ++k) {
        row[k] = grid.At(r, k);
        Prefetch(grid.At(r + ahead, k));
    }
    return row;
}

}  // namespace

// Built once per render instead of a search per cell. Each field's list is in the store's order, which
// is row by row for a loaded grid: the lists are walked side by side (the j-th position of each in turn),
// so the records are read in the order they lie, and each field's list in its own order, so that the first
// record of a field on a row is the one kept, as GetFieldRec finds it. The same walk counts each field's
// records that are not deleted, as RowCount does.
TKMVDataObj::TGridCells TKMVDataObj::GridCells(int32_t FrameNo, int32_t limit) const {
    TStructDef& def = *DbCall->Struct;
    const TStoreData& sd = *DbCall->StoreData;
    // DC numbers start at 1 and frames at index 0. For number 0 the index wraps around and at()
    // throws.
    const TFrm& fm = *def.frames.at(static_cast<size_t>(FrameNo - 1));
    const std::vector<pFld> fields = FieldsOf(def, fm);
    TGridCells grid;
    grid.width = fields.size();
    // Without columns the max_element over live further down would have no element to return.
    if (grid.width == 0) return grid;
    std::vector<std::pair<TStringList::const_iterator, TStringList::const_iterator>> lists;
    lists.reserve(grid.width);
    size_t longest = 0;
    for (const pFld f : fields) {
        if (f->DataRows)
            lists.emplace_back(f->DataRows->begin(), f->DataRows->end());
        else
            lists.emplace_back();
        longest = std::max(longest, f->DataRows ? static_cast<size_t>(f->DataRows->Count()) : size_t{0});
    }
    // Rows counted can be no more than the longest list.
    const size_t rows = limit >= 0 ? static_cast<size_t>(limit) : std::max<size_t>(longest, 1);
    // Cell (r, k) lies at r * width + k and row 0 stays unused, which is why one row more is laid
    // out: with width 3, row 2 and column 1 lie at index 7.
    grid.cells.assign((rows + 1) * grid.width, nullptr);
    std::vector<int32_t> live(grid.width, 0);
    const int stored = static_cast<int>(sd.FieldList.size());
    constexpr size_t ahead = 16;
    for (size_t j = 0; j < longest; ++j)
        for (size_t k = 0; k < grid.width; ++k) {
            auto& [at, end] = lists[k];
            // A field without a DataRows list has two value-initialised iterators, which compare
            // equal, so it is passed over like a list that has run out.
            if (at == end) continue;
            const int pos = StrToIntDef(*at, -1);
            // Moved on before the checks below, so that a skipped position does not hold its
            // column back.
            ++at;
            if (pos < 0 || pos >= stored) continue;
            // A loaded grid is stored row by row: the records read next lie after this one.
            if (static_cast<size_t>(pos) + ahead < sd.FieldList.size())
                __builtin_prefetch(&sd.FieldList[static_cast<size_t>(pos) + ahead]->RowNo);
            const PFieldRec rec = sd.FieldList[static_cast<size_t>(pos)].get();
            if (rec->RowNo < 0) continue;
            // Counted before the row range is checked: with a limit of 2, a record on row 5 gets
            // no cell but still counts towards grid.count.
            ++live[k];
            if (rec->RowNo >= 1 && static_cast<size_t>(rec->RowNo) <= rows) {
                PFieldRec& cell = grid.cells[static_cast<size_t>(rec->RowNo) * grid.width + k];
                if (!cell) cell = rec;
            }
        }
    // RowCount counts no field of a DC whose first field is out of the list.
    grid.count = fm.StartIndex < 0 ? 0 : *std::max_element(live.begin(), live.end());
    // The cells were laid out for the longest list, deleted records included, and are cut to the
    // rows counted. With width 2, a longest list of 5 and a count of 3, 12 cells become 8. A
    // record whose row number lies above the count loses its cell.
    if (limit < 0) grid.cells.resize((static_cast<size_t>(std::max(grid.count, 1)) + 1) * grid.width);
    return grid;
}

// Indexes the whole DC first and renders from that index. A caller that already holds the cells
// uses the overload below and spares the second walk over the records. That index must come from
// GridCells for the same FrameNo, since its columns follow that DC's field order.
int32_t TKMVDataObj::GridToJSON(int32_t FrameNo, bool WithDropDown, bool OnlyChanged, int32_t actrow) {
    Trace("Grid To JSON " + IntToStr(FrameNo));
    return GridCellsToJSON(FrameNo, WithDropDown, OnlyChanged, actrow, GridCells(FrameNo, -1));
}

int32_t TKMVDataObj::GridToJSON(int32_t FrameNo, bool WithDropDown, bool OnlyChanged, int32_t actrow,
                                const TGridCells& grid) {
    Trace("Grid To JSON " + IntToStr(FrameNo));
    return GridCellsToJSON(FrameNo, WithDropDown, OnlyChanged, actrow, grid);
}

// Renders either the whole grid (actrow -1) or the rows from actrow on. Only the first way
// registers rows and loads drop-downs; the second writes the stored records as they are. Returned
// is the position after the DC's last field, 14 for a StartIndex of 10 and 4 fields, as in the
// other renderers that return a position.
int32_t TKMVDataObj::GridCellsToJSON(int32_t FrameNo, bool WithDropDown, bool OnlyChanged, int32_t actrow,
                                     const TGridCells& cells) {
    TStructDef& def = *DbCall->Struct;
    TStoreData& sd = *DbCall->StoreData;
    TValidate& v = *DbCall->Validate;
    TFrm& fm = *def.frames.at(static_cast<size_t>(FrameNo - 1));
    const std::vector<pFld> fields = FieldsOf(def, fm);
    // An empty grid still goes through row 1, where LoadDropDown or the store may supply a record.
    const int rows = std::max(cells.count, 1);
    if (actrow == -1) {
        std::vector<PFieldRec> row(fields.size());
        for (int r = 1; r <= rows; ++r) {
            if (!def.quickload && !FastDataFlag) v.RegRow(FrameNo, r, RowOf(cells, r, row));
            for (size_t k = 0; k < fields.size(); ++k) {
                const pFld f = fields[k];
                PFieldRec rec = Cell(sd, cells, fields, k, r);
                // A missing record passes this test, so that LoadDropDown can still create one for
                // the cell.
                if (OnlyChanged && rec && !rec->ClientNotify) continue;
                if (SelectNotText(*f) && WithDropDown) rec = v.LoadDropDown(f, rec);
                if (rec) FieldToJSON(f, rec, -1);
            }
        }
    } else {
        // An actrow of 0 starts at row 1; an actrow of 4 in a grid of 6 rows renders rows 4, 5 and
        // 6.
        for (int r = std::max(actrow, 1); r <= rows; ++r)
            for (size_t k = 0; k < fields.size(); ++k) {
                const pFld f = fields[k];
                const PFieldRec rec = Cell(sd, cells, fields, k, r);
                if (rec && (!OnlyChanged || rec->ClientNotify)) FieldToJSON(f, rec, -1);
            }
    }
    if (IsImpFromCSVToDC) {
        DbCall->RefreshGridDependents(&fm);
        GridDependentsToJSON(DbCall->GridDependentFields);
    }
    if (rows == 1) ChangeHasDataRowStatus(&fm);
    return fm.StartIndex + fm.FieldCount;
}

// Renders the rows added after the first existing_gridrows ones, or with RefreshGrid every row
// from newly prepared values. The unnamed flag has no effect here.
int32_t TKMVDataObj::GridToJSONNew(int32_t FrameNo, bool, bool OnlyChanged) {
    Trace("Grid To JSON " + IntToStr(FrameNo));
    TStructDef& def = *DbCall->Struct;
    TStoreData& sd = *DbCall->StoreData;
    TValidate& v = *DbCall->Validate;
    TFrm& fm = *def.frames.at(static_cast<size_t>(FrameNo - 1));
    const std::vector<pFld> fields = FieldsOf(def, fm);
    int rows = sd.GetRowCount(FrameNo);
    // Taken before the blank row is added, so an empty grid with no existing rows gives 0. With 7
    // rows of which 5 exist it is 2; FieldToJSON passes it on as the row count of a DC node not
    // yet opened, and numbers rows 6 and 7 as 1 and 2.
    const int newRows = rows - existing_gridrows;
    if (rows == 0) rows = 1;
    Trace("Row Count " + IntToStr(rows));
    Trace("Existing Row Count " + IntToStr(existing_gridrows));
    const std::string imageField = "dc" + IntToStr(FrameNo) + "_image";
    if (RefreshGrid) {
        for (int r = 1; r <= rows; ++r) {
            v.RegRow(FrameNo, r);
            Trace("Start Index " + IntToStr(fm.StartIndex));
            Trace("End Index " + IntToStr(fm.StartIndex + fm.FieldCount - 1));
            for (const pFld f : fields)
                if (f->FrameNo == FrameNo) FieldToJSONNew(f, v.Prepare_Selected_Field(f, VisibleDCs, r), -1);
        }
    } else {
        const TGridCells cells = GridCells(FrameNo, rows);
        for (int r = existing_gridrows > 0 ? existing_gridrows + 1 : 1; r <= rows; ++r)
            for (size_t k = 0; k < fields.size(); ++k) {
                const pFld f = fields[k];
                if (f->FrameNo != FrameNo) continue;
                const PFieldRec rec = Cell(sd, cells, fields, k, r);
                if (OnlyChanged && rec && !rec->ClientNotify) continue;
                const bool isImageField = SameText(f->FieldName, imageField);
                if (!rec || rec->Value.empty()) {
                    if (!isImageField) continue;
                    // The DC node has to stand ahead of its field nodes. FieldToJSON sees to that
                    // itself, but this node is appended directly.
                    if (fm.jsonstr.empty()) DCToJSON(FrameNo, -1);
                    fm.jsonstr += "{\"n\":\"" + f->FieldName + "\",\"v\":\"\",\"r\":\"" +
                                  IntToStr(rec ? rec->RowNo : r) + "\",\"t\":\"s\"},";
                    continue;
                }
                // An image comes either from the table worked out by ImageFieldToJSON or, for a
                // field without Tablename, from an expression that yields table and record id,
                // such as "ordphoto,42". An expression that fails or gives nothing leaves the
                // image out.
                if (f->DataType == "i" || isImageField) {
                    if (!f->Tablename.empty()) {
                        ImageFieldToJSON(f, "", rec, IntToStr(r));
                    } else if (f->Exprn >= 0 && DbCall->Parser->EvalPrepared(f->Exprn)) {
                        const std::string source = DbCall->Parser->Value();
                        if (!source.empty()) ImageFieldToJSON(f, source, rec, IntToStr(r));
                    }
                    continue;
                }
                FieldToJSON(f, rec, newRows);
            }
    }
    if (rows == 1) ChangeHasDataRowStatus(&fm);
    return fm.StartIndex + fm.FieldCount;
}

int32_t TKMVDataObj::LOadDCToJSON(int32_t FrameNo) {
    Trace("Load DC To JSON " + IntToStr(FrameNo));
    return LoadDCRows(FrameNo, false);
}

int32_t TKMVDataObj::LoadDCToJSONNew(int32_t FrameNo) {
    Trace("Quick Load DC To JSON " + IntToStr(FrameNo));
    return LoadDCRows(FrameNo, true);
}

// Serves both load calls. Once the DC has rows, fields with neither a drop-down nor an expression
// are passed over; what is rendered is what has to be loaded or computed. The quick way loads no
// drop-downs, skips fields of other DCs and renders a blank row through FieldToJSONNew.
int32_t TKMVDataObj::LoadDCRows(int32_t FrameNo, bool quick) {
    TStructDef& def = *DbCall->Struct;
    TStoreData& sd = *DbCall->StoreData;
    TValidate& v = *DbCall->Validate;
    TFrm& fm = *def.frames.at(static_cast<size_t>(FrameNo - 1));
    const std::vector<pFld> fields = FieldsOf(def, fm);
    const TGridCells cells = GridCells(FrameNo, -1);
    int rows = cells.count;
    if (rows == 0) {
        // Cleared because FieldDC tests it: a popup DC without data rows then gets no field nodes.
        fm.HasDataRows = false;
        rows = 1;
    }
    if (!fm.HasDataRows && !quick) {
        // The blank row, rendered once from prepared values.
        v.RegRow(FrameNo, 1);
        for (const pFld f : fields)
            if (const PFieldRec rec = v.PrepareField(f, 1)) FieldToJSON(f, rec, -1);
    } else {
        std::vector<PFieldRec> row(fields.size());
        for (int r = 1; r <= rows; ++r) {
            v.RegRow(FrameNo, r, RowOf(cells, r, row));
            for (size_t k = 0; k < fields.size(); ++k) {
                const pFld f = fields[k];
                // A selectively loaded definition can hold fields of other DCs in the range.
                if (quick && f->FrameNo != FrameNo) continue;
                if (!fm.HasDataRows) {
                    FieldToJSONNew(f, v.Prepare_Selected_Field(f, VisibleDCs, r), -1);
                    continue;
                }
                const PFieldRec rec = Cell(sd, cells, fields, k, r);
                if (!quick && SelectNotText(*f)) {
                    FieldToJSON(f, v.LoadDropDown(f, rec), -1);
                    continue;
                }
                if (f->Exprn < 0) continue;
                // A value that was picked or accepted is kept as stored; the expression fills such
                // a field only while it is empty.
                if (rec && !rec->Value.empty() &&
                    (f->txtSelection || f->FromList || f->ModeofEntry == "accept"))
                    continue;
                FieldToJSON(f, v.EvalExpression(f, rec), -1);
            }
        }
    }
    if (quick && rows == 1) ChangeHasDataRowStatus(&fm);
    if (!v.FldDependentFields.empty()) GridDependentsToJSON(v.FldDependentFields);
    return fm.StartIndex + fm.FieldCount;
}

int32_t TKMVDataObj::LoadSubGridToJSON(int32_t FrameNo) {
    Trace("Load SubGrid To JSON " + IntToStr(FrameNo));
    TStructDef& def = *DbCall->Struct;
    TFrm& fm = *def.frames.at(static_cast<size_t>(FrameNo - 1));
    PopDCToJSON(FrameNo, 1);
    GetQopRecid(FrameNo, 1);
    // Without this FieldDC would refuse a popup DC that had no data rows, and no field below would
    // be written. The node above already carries the flag as it stood before.
    fm.HasDataRows = true;
    for (const pFld f : FieldsOf(def, fm))
        if (const PFieldRec rec = DbCall->Validate->PrepareField(f, 1)) FieldToJSON(f, rec, -1);
    return fm.StartIndex + fm.FieldCount;
}

// Writes the DC node alone, without the record-id items that DCToJSON adds, and also for a popup
// DC without data rows. It appends without looking at the text already there, so it has to be
// called before the DC's other nodes.
void TKMVDataObj::PopDCToJSON(int32_t dcnumber, int32_t rowcount) {
    Trace("PopDC to JSON DC" + IntToStr(dcnumber));
    TStoreData& sd = *DbCall->StoreData;
    TFrm& fm = *DbCall->Struct->frames.at(static_cast<size_t>(dcnumber - 1));
    const std::string caption = GetDynamicDCCaption(fm.caption);
    if (rowcount == -1) rowcount = sd.RowCount(dcnumber);
    const std::string changes = DCListText(sd.ins_del_rows, dcnumber);
    const std::string deleted = DCListText(sd.subgrid_del_recid_list, dcnumber);
    // AppendHasDataRows below can set the flag again when the validrow field of this DC holds T.
    if (rowcount == 0) fm.HasDataRows = false;
    std::string out = "{\"n\":\"DC" + IntToStr(dcnumber) + "\"";
    if (!caption.empty()) out += ",\"c\":\"" + formjson::Text(caption) + "\"";
    out += ",\"v\":\"" + IntToStr(rowcount) + "\"";
    if (!changes.empty()) out += ",\"cr\":\"" + changes + "\"";
    if (!deleted.empty()) out += ",\"dr\":\"" + deleted + "\"";
    out += ",\"t\":\"dc\"";
    AppendHasDataRows(fm, out);
    fm.jsonstr += out + "},";
}

// Renders the popup rows that belong to one parent row: the parent row is registered, its key
// values are collected, GetActualRows turns them into a comma list of popup row numbers, and those
// rows are written.
int32_t TKMVDataObj::PopGridToJSON(TPopgrid* PopGrid, int32_t RowNo, bool WithDropDown) {
    const int pop = PopGrid->FrameNo;
    Trace("Popgrid to JSON " + IntToStr(pop) + " Parent row " + IntToStr(RowNo));
    TStructDef& def = *DbCall->Struct;
    TStoreData& sd = *DbCall->StoreData;
    TValidate& v = *DbCall->Validate;
    TFrm& fm = *def.frames.at(static_cast<size_t>(pop - 1));
    v.RegRow(PopGrid->ParentFrameNo, RowNo);
    TStringList keys;
    v.GetParentValue(pop, RowNo, PopGrid->ParentField, keys);
    if (PopGrid->AutoFillFld) keys.Add("sub" + IntToStr(pop) + "_autofill=T");
    const std::string listed = v.GetActualRows(pop, keys);
    TStringList rows;
    rows.SetCommaText(listed);
    if (fm.HasDataRows || rows.Count() > 0) {
        const std::vector<pFld> fields = FieldsOf(def, fm);
        for (const std::string& item : rows) {
            const int row = StrToIntDef(Trim(item), 0);
            if (row < 1) continue;
            v.GetParentActiveRow(row, fm.PopIndex);
            v.RegRow(pop, row);
            bool idWritten = false;
            for (const pFld f : fields) {
                if (!f->DataRows) continue;
                for (const std::string& p : *f->DataRows) {
                    const int at = StrToIntDef(p, -1);
                    if (at < 0 || at >= static_cast<int>(sd.FieldList.size())) continue;
                    const PFieldRec rec = sd.FieldList[static_cast<size_t>(at)].get();
                    if (rec->RowNo != row) continue;
                    if (SelectNotText(*f) && WithDropDown) v.LoadDropDown(f, rec);
                    // The record id comes from the first record met on the row and is written
                    // once, ahead of the row's fields. QopRecidToJSON does not open the DC node,
                    // so the caller must have written it already.
                    if (!idWritten) {
                        QopRecidToJSON(pop, row, rec->RecordId);
                        idWritten = true;
                    }
                    FieldToJSON(f, rec, -1);
                }
            }
        }
    }
    return fm.StartIndex + fm.FieldCount;
}

// Recomputes one field and writes it anew: row 1 outside a grid, otherwise all rows in turn. A
// grid without rows writes nothing.
void TKMVDataObj::QuickDependentToJSON(TFld* fd) {
    TStructDef& def = *DbCall->Struct;
    TValidate& v = *DbCall->Validate;
    if (!fd->AsGrid) {
        FieldToJSONNew(fd, v.RefreshField(fd, 1, true), -1);
        return;
    }
    const TFrm& fm = *def.frames.at(static_cast<size_t>(fd->FrameNo - 1));
    const int rows = DbCall->StoreData->RowCount(fd->FrameNo);
    for (int r = 1; r <= rows; ++r) {
        // The parent context is set before the row is registered and refreshed: a popup finds its
        // active parent row, any other grid publishes its own row number as activeprow.
        if (fm.Popup)
            v.GetParentActiveRow(r, fm.PopIndex);
        else
            DbCall->Parser->RegisterVar("activeprow", "n", IntToStr(r));
        v.RegRow(fd->FrameNo, r);
        FieldToJSONNew(fd, v.RefreshField(fd, r, true), -1);
    }
}

// Two ways by load mode: under quickload the fields are written for all their rows in the order of
// the list, otherwise for row 1 in definition order.
void TKMVDataObj::GridDependentsToJSON(const std::string& GridDependents) {
    TStructDef& def = *DbCall->Struct;
    if (def.quickload) {
        for (const std::string& name : SplitString(GridDependents, ","))
            if (const pFld f = name.empty() ? nullptr : def.GetField(name)) QuickDependentToJSON(f);
        return;
    }
    GridDependentsToJSON(GridDependents, static_cast<TFrm*>(nullptr));
}

void TKMVDataObj::GridDependentsToJSON(const std::string& GridDependents, TFrm* fm) {
    TStructDef& def = *DbCall->Struct;
    TStoreData& sd = *DbCall->StoreData;
    // The names, matched exactly as the framed list would match them.
    std::unordered_set<std::string> names;
    for (const std::string& name : SplitString(GridDependents, ",")) names.insert(name);
    for (const auto& fp : def.flds) {
        const pFld f = fp.get();
        if (fm && f->FrameNo != fm->FrameNo) continue;
        // Walking the definition writes a name listed twice just once: "b,a,b" gives a and b in
        // definition order.
        if (!names.count(f->FieldName)) continue;
        DbCall->Validate->RefreshField(f, 1, true);
        if (const PFieldRec rec = sd.GetFieldRec(f, 1)) FieldToJSON(f, rec, -1);
    }
}

void TKMVDataObj::GridDependentsToJSON(const std::string& GridDependents, const TStringList& depflds) {
    TStructDef& def = *DbCall->Struct;
    for (const std::string& name : SplitString(GridDependents, ",")) {
        if (name.empty() || depflds.IndexOf(name) >= 0) continue;
        if (const pFld f = def.GetField(name)) QuickDependentToJSON(f);
    }
}

// Edits the text in place, relying on the DC node being its first node. HasDataRows itself is left
// unchanged.
void TKMVDataObj::QuickChangeHasDataRowStatus(TFrm* fm) {
    if (!fm->AsGrid || fm->jsonstr.empty()) return;
    std::string& text = fm->jsonstr;
    static const std::string key = "\"hasdatarows\":";
    if (!fm->HasDataRows) {
        TStoreData& sd = *DbCall->StoreData;
        const int at = sd.GetFieldIndex("validrow" + IntToStr(fm->FrameNo), 1);
        if (at >= 0 && UpperCase(sd.FieldList[static_cast<size_t>(at)]->Value) == "T") {
            static const std::string no = key + "\"no\"";
            const size_t at = text.find(no);
            if (at != std::string::npos) text.replace(at, no.size(), key + "\"yes\"");
        }
    }
    const size_t keyAt = text.find(key);
    // The key is 14 characters and "yes" with its quotes 5, so 20 from the key's start reaches the
    // node's closing brace. A "cr" in the rest of the text is not taken for this node's.
    const std::string head = keyAt == std::string::npos ? text : text.substr(0, keyAt + 20);
    if (head.find("\"cr\":") != std::string::npos) return;
    // The first "t" key is the DC node's own: "v":"1","t":"dc" becomes "v":"1","cr":"i1","t":"dc".
    const size_t t = text.find(",\"t\":");
    if (t != std::string::npos) text.insert(t, ",\"cr\":\"i1\"");
}
