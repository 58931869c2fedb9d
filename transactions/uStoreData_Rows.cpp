// The record store's rows: counting, deleting and inserting rows with their sub-form rows, appending an
// empty grid row, the parent links of sub-form rows, the record-id list look-ups and the breakup operations.
#include "transactions/uStoreData.h"

#include <map>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The parent frame of frame `f` in the sub-frame registry, or 0.
int ParentFrameOf(const TStringList& SubFrames, const TStringList& SubFramesParent, int f) {
    const int k = SubFrames.IndexOf(std::to_string(f));
    if (k < 0 || k >= SubFramesParent.Count()) return 0;
    return StrToIntDef(SubFramesParent[k], 0);
}

void AppendToLine(TStringList& list, const std::string& name, const std::string& text) {
    const int i = list.IndexOfName(name);
    if (i < 0)
        list.Add(name + "=" + text);
    else
        list.SetValueFromIndex(i, list.ValueFromIndex(i) + text);
}

}  // namespace

int TStoreData::RowCount(int FrameNo) {
    if (FrameNo < 1 || FrameNo > static_cast<int>(structdef->frames.size()))
        throw EStringListError("List index out of bounds (" + std::to_string(FrameNo - 1) + ")");
    const TFrm& frm = *structdef->frames[static_cast<size_t>(FrameNo - 1)];
    int result = 0;
    for (int i = frm.StartIndex; i >= 0 && i < frm.StartIndex + frm.FieldCount &&
                                 i < static_cast<int>(structdef->flds.size());
         ++i) {
        const TFld& f = *structdef->flds[static_cast<size_t>(i)];
        int n = 0;
        for (const std::string& p : *f.DataRows) {
            const int k = StrToIntDef(p, -1);
            if (k >= 0 && k < static_cast<int>(FieldList.size()) && FieldList[static_cast<size_t>(k)]->RowNo >= 0) ++n;
        }
        result = std::max(result, n);
    }
    return result;
}

int TStoreData::GetRowCount(int FrameNo) {
    // The records lie apart in memory, each read once: the one some steps ahead is fetched meanwhile.
    constexpr size_t ahead = 16;
    const size_t count = FieldList.size();
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count) {
            const TFieldRec* next = FieldList[i + ahead].get();
            __builtin_prefetch(&next->FrameNo);
            __builtin_prefetch(&next->RowNo);
        }
        const TFieldRec& r = *FieldList[i];
        if (r.FrameNo == FrameNo && r.RowNo > n) n = r.RowNo;
    }
    return n;
}

void TStoreData::DeleteRowSteps(int FrameNo, int Row, bool noteSubRows, std::vector<int>& reversedSubFrames,
                                std::vector<std::pair<int, std::string>>& notedSubRows) {
    if (MDMap) {
        MDMap->GetFieldData = [this](const std::string& field, int row, pFieldData data) {
            GetFieldData(field, row, data);
        };
        MDMap->GetRowCount = [this](int frame) { return GetRowCount(frame); };
        MDMap->NewTrans = NewTrans;
        if (GetRecordId(FrameNo, Row) > 0) MDMap->DeleteRow(fTransType, FrameNo, Row);
    }
    SortRowOrder();
    struct SubState {
        int count = 0;
        int lastRemoved = -1;
        std::vector<int> handled;
        std::string noted;
    };
    std::map<int, SubState> subs;
    for (const auto& rp : FieldList) {
        TFieldRec& r = *rp;
        if (r.FrameNo == FrameNo) {
            if (r.RowNo == Row) {
                r.OldRow = Row;
                r.RowNo = -1;
                AddDeletedRecId(RecordIdText(r.RecordId), std::to_string(FrameNo));
            } else if (r.RowNo > Row) {
                r.RowNo -= 1;
            }
            continue;
        }
        if (ParentFrameOf(SubFrames, SubFramesParent, r.FrameNo) != FrameNo) continue;
        SubState& s = subs[r.FrameNo];
        if (r.ParentRowNo == Row) {
            if (s.count == 0) s.count = GetSubFormRowCount(r.FrameNo, Row);
            s.lastRemoved = r.RowNo;
            const bool seen = std::find(s.handled.begin(), s.handled.end(), r.RowNo) != s.handled.end();
            if (MDMap && !seen && r.RecordId > 0) {
                MDMap->DeleteRow(fTransType, r.FrameNo, r.RowNo);
                if (noteSubRows) s.noted += "d" + std::to_string(r.RowNo) + ",";
                if (std::find(reversedSubFrames.begin(), reversedSubFrames.end(), r.FrameNo) ==
                    reversedSubFrames.end())
                    reversedSubFrames.push_back(r.FrameNo);
            }
            if (!seen) s.handled.push_back(r.RowNo);
            r.OldRow = r.RowNo;
            r.RowNo = -1;
            r.OldParentRow = r.ParentRowNo;
            r.ParentRowNo = -1;
        } else if (r.ParentRowNo > Row) {
            r.ParentRowNo -= 1;
        }
        if (s.lastRemoved != -1 && r.RowNo > s.lastRemoved) r.RowNo -= s.count;
    }
    for (const auto& [frame, s] : subs)
        if (!s.noted.empty()) notedSubRows.emplace_back(frame, s.noted);
    IndexInvalidate();
}

void TStoreData::DeleteRow(int FrameNo, int Row) {
    std::vector<int> reversed;
    std::vector<std::pair<int, std::string>> noted;
    DeleteRowSteps(FrameNo, Row, true, reversed, noted);
    if (!G().IsService) return;
    AppendToLine(ins_del_rows, "DC" + std::to_string(FrameNo), "d" + std::to_string(Row) + ",");
    for (const auto& [frame, text] : noted) AppendToLine(ins_del_rows, "DC" + std::to_string(frame), text);
}

void TStoreData::DeleteRow(int FrameNo, int Row, bool init) {
    std::vector<int> reversed;
    std::vector<std::pair<int, std::string>> noted;
    DeleteRowSteps(FrameNo, Row, false, reversed, noted);
    if (!init || !G().IsService) return;
    const auto mark = [this](int frame) {
        const std::string line = "DC" + std::to_string(frame) + "=d*,";
        if (ins_del_rows.IndexOf(line) < 0) ins_del_rows.Add(line);
    };
    mark(FrameNo);
    for (int f : reversed) mark(f);
}

void TStoreData::AddDeletedRecId(const std::string& RecordIdText, const std::string& FrameNoText) {
    const std::string name = "DC" + FrameNoText;
    const int i = subgrid_del_recid_list.IndexOfName(name);
    if (i < 0) {
        subgrid_del_recid_list.Add(name + "=" + RecordIdText + ",");
        return;
    }
    // Whole items are compared: id 12 is not taken for a listed 123.
    const std::string v = subgrid_del_recid_list.ValueFromIndex(i);
    if (("," + v).find("," + RecordIdText + ",") == std::string::npos)
        subgrid_del_recid_list.SetValueFromIndex(i, v + RecordIdText + ",");
}

void TStoreData::DeleteSubFormRow(int FrameNo, int ParentRow, int Row) {
    for (const auto& rp : FieldList) {
        TFieldRec& r = *rp;
        if (r.FrameNo != FrameNo) continue;
        if (r.RowNo == Row && r.ParentRowNo == ParentRow) {
            r.OldRow = Row;
            r.RowNo = -1;
        } else if (r.RowNo > Row) {
            r.RowNo -= 1;
        }
    }
    IndexInvalidate();
}

void TStoreData::InsertRow(int FrameNo, int RowNo) {
    bool moved = false;
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->RowNo >= RowNo) {
            r->RowNo += 1;
            moved = true;
        }
    IndexInvalidate();
    if (moved) AddInsertedRow(FrameNo, RowNo);
}

void TStoreData::InsertFrameRow(int FrameNo, int Row) {
    SortRowOrder();
    for (const auto& r : FieldList) {
        if (r->FrameNo == FrameNo && r->RowNo >= Row) r->RowNo += 1;
        if (ParentFrameOf(SubFrames, SubFramesParent, r->FrameNo) == FrameNo && r->ParentRowNo >= Row)
            r->ParentRowNo += 1;
    }
    IndexInvalidate();
}

void TStoreData::AddGridRow(int FrameNo) {
    const int n = GetRowCount(FrameNo);
    const auto& flds = structdef->flds;
    size_t i = 0;
    while (i < flds.size() && flds[i]->FrameNo != FrameNo) ++i;
    for (; i < flds.size() && flds[i]->FrameNo == FrameNo; ++i) {
        const TFld& f = *flds[i];
        SetFieldValue(f.FieldName, f.DataType, f.Tablename, "", "", n + 1, 0, 0, FrameNo, 0, f.SourceKey);
    }
}

int TStoreData::GetSubFormLastRow(int FrameNo, int ParentRowNo) const {
    int n = 0;
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->ParentRowNo == ParentRowNo && r->RowNo > n) n = r->RowNo;
    return n;
}

int TStoreData::GetSubFormRowCount(int FrameNo, int ParentRowNo) const {
    int highest = 0, count = 0;
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->ParentRowNo == ParentRowNo && r->RowNo != -1 && r->RowNo > highest) {
            highest = r->RowNo;
            ++count;
        }
    return count;
}

void TStoreData::SetParentRowNo(const std::string& FieldName, int RowNo, int ParentRowNo) {
    if (PFieldRec r = GetFieldRec(FieldName, RowNo)) r->ParentRowNo = ParentRowNo;
}

// ---- record-id list --------------------------------------------------------------------------------

void TStoreData::AddRecordIdLine(int FrameNo, int RowNo, const std::string& IdText, const std::string& Table) {
    TGeneralFunctions& g = G();
    RecordIdList.Add(g.Pad(std::to_string(FrameNo), 3, ' ') + g.Pad(std::to_string(RowNo), 5, ' ') +
                     g.Pad(IdText, g.MaxRecid, ' ') + Table);
}

const TStoreData::IdIndex& TStoreData::Ids() const {
    IdIndex& x = ids_;
    // A list emptied or rewritten since (its first or last indexed line differs) is indexed afresh.
    if (RecordIdList.Count() < x.lines ||
        (x.lines > 0 && (RecordIdList[0] != x.firstLine || RecordIdList[x.lines - 1] != x.lastLine)))
        x = IdIndex{};
    const int w = G().MaxRecid;
    for (; x.lines < RecordIdList.Count(); ++x.lines) {
        const std::string& line = RecordIdList[x.lines];
        const int frame = StrToIntDef(Trim(Copy(line, 1, 3)), 0);
        const int row = StrToIntDef(Trim(Copy(line, 4, 5)), 0);
        const std::string id = Trim(Copy(line, 9, w));
        const std::string table = Trim(Copy(line, 9 + w, MaxInt));
        x.byFrameRow.emplace((static_cast<int64_t>(frame) << 32) + static_cast<uint32_t>(row), id);
        x.byFrameId.emplace(std::to_string(frame) + "|" + RecordIdText(StrToFloatDef(id, 0)), std::to_string(row));
        x.byTable.emplace(LowerCase(table), id);
        if (x.lines == 0) x.firstLine = line;
        x.lastLine = line;
    }
    return x;
}

double TStoreData::GetParentDocId(int FrameNo, int RowNo) {
    const std::string* id = ParentDocIdText(FrameNo, RowNo);
    return id ? StrToFloatDef(*id, 0) : 0;
}

const std::string* TStoreData::ParentDocIdText(int FrameNo, int RowNo) const {
    const IdIndex& x = Ids();
    const auto it = x.byFrameRow.find((static_cast<int64_t>(FrameNo) << 32) + static_cast<uint32_t>(RowNo));
    return it == x.byFrameRow.end() ? nullptr : &it->second;
}

int TStoreData::GetParentRowNo(int FrameNo, double RecordId) const {
    const IdIndex& x = Ids();
    const auto it = x.byFrameId.find(std::to_string(FrameNo) + "|" + RecordIdText(RecordId));
    return it == x.byFrameId.end() ? 0 : StrToIntDef(it->second, 0);
}

int TStoreData::RowOfRecordId(int FrameNo, double RecordId) const {
    if (RecordId <= 0) return 0;
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->RecordId == RecordId && r->RowNo > 0) return r->RowNo;
    return 0;
}

double TStoreData::GetTableRecordId(const std::string& Table) {
    for (const auto& frm : structdef->frames)
        if (frm->TableName == Table) {
            const double id = GetParentDocId(frm->FrameNo, 1);
            if (id > 0) return id;
        }
    return 0;
}

// The table part is read after the record id, whatever the session's record-id width.
void TStoreData::SetParentDocId(const std::string& Table, int FrameNo) {
    const IdIndex& x = Ids();
    const auto it = x.byTable.find(LowerCase(Trim(Table)));
    if (it == x.byTable.end()) return;
    const std::string id = it->second;
    AddRecordIdLine(FrameNo, 1, id, Table);
}

// ---- breakups and record-id resets -----------------------------------------------------------------

Currency TStoreData::GetBreakupCumilation(int Frameno, int ParentRowno, const std::string& Fieldname) {
    Currency total;
    for (const auto& r : FieldList) {
        if (r->FrameNo != Frameno || r->ParentRowNo != ParentRowno || r->RowNo == -1 ||
            !SameText(r->FieldName, Fieldname))
            continue;
        if (r->Value.empty()) r->Value = "0";
        try {
            total.Scaled += StrToCurr(r->Value, G().ShortDateFormat).Scaled;
        } catch (const std::exception& e) {
            LogError("\\uStoreData\\GetBreakupCumilation - ", e.what());
        }
    }
    return total;
}

void TStoreData::AddSubFormIdElement(const std::string& Fieldname, const std::string& DataType,
                                     const std::string& Value, double IdValue, int FrameNo, int Rowno,
                                     bool SourceKey) {
    const size_t n = FieldList.size();
    int last = 0;
    for (size_t i = 0; i < n; ++i) {
        const TFieldRec& r = *FieldList[i];
        if (r.FrameNo != FrameNo || r.ParentRowNo != Rowno || r.RowNo == -1 || r.RowNo <= last) continue;
        last = r.RowNo;
        SetFieldValue(Fieldname, DataType, "", Value, "", last, IdValue, 0, FrameNo, 0, SourceKey);
        SetParentRowNo(Fieldname, last, Rowno);
    }
}

bool TStoreData::CheckIdFieldChanged(const std::string& idField, const std::string& value, int FrameNo, int Rowno,
                                     double idvalue, bool Sourcekey) const {
    for (const auto& r : FieldList) {
        if (r->FrameNo != FrameNo || r->ParentRowNo != Rowno || r->RowNo == -1 || LowerCase(r->FieldName) != idField)
            continue;
        if (Sourcekey ? r->IdValue != idvalue : LowerCase(Trim(r->Value)) != LowerCase(Trim(value))) return true;
    }
    return false;
}

void TStoreData::DeleteSubFormBreakup(int FrameNo, int ParentRowNo) {
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->ParentRowNo == ParentRowNo && r->RowNo != -1) r->RowNo = -1;
    IndexInvalidate();
}

void TStoreData::InitRecordIds() {
    for (const auto& r : FieldList) r->RecordId = 0;
    LastSavedRecordId = PrimaryTableId = RecId = 0;
}

void TStoreData::SetRecid(double rid) {
    LastSavedRecordId = PrimaryTableId = RecId = rid;
}

void TStoreData::SetChildTrackListToParent(TStringList* cTrackList) {
    if (ownsTracklist_) delete tracklist;
    tracklist = cTrackList;
    ownsTracklist_ = false;
}
