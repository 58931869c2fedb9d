// The transaction controller's smaller shared services: the fields outside a grid that depend on it, the
// sub-row functions of pop grids, the detail rows kept beside the open transaction, the attachment and
// history steps of a save or delete, and validation without saving.
#include "transactions/uDbCall.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// A copy of a field record without the members that belong to one store and client.
std::unique_ptr<TFieldRec> CopyRecord(const TFieldRec& r) {
    auto c = std::make_unique<TFieldRec>(r);
    c->AutoValue = false;
    c->ClientNotify = false;
    c->fld = nullptr;
    c->webvalue.clear();
    return c;
}

bool Numeric(const std::string& dataType) {
    return dataType == "n";
}

}  // namespace

// ---- dependants --------------------------------------------------------------------------------------

int TDbCall::PopAtThisField(pFld fd) {
    for (const auto& pg : Struct->popgrids)
        if (pg->PopAt == fd->orderno) return pg->FrameNo;
    return -1;
}

void TDbCall::RefreshGridDependents(pfrm fm) {
    TStructDef& def = *Struct;
    TGeneralFunctions& g = G();
    if (GridDependentFields.empty()) GridDependentFields = ",";
    std::vector<std::string> work;
    const auto pad = [&g](int number) { return g.LeftPad(IntToStr(number), 4, '0'); };
    for (const auto& f : def.flds) {
        if (f->FrameNo != fm->FrameNo || !f->Dependents) continue;
        for (const std::string& name : *f->Dependents) {
            const pFld dep = def.GetField(name);
            if (!dep || dep->FrameNo == f->FrameNo) continue;
            if (ContainsStr(GridDependentFields, "," + dep->FieldName + ",")) continue;
            GridDependentFields += dep->FieldName + ",";
            std::string key;
            if (dep->PopIndex < 0 || dep->PopIndex >= static_cast<int>(def.popgrids.size()))
                key = pad(dep->FrameNo) + pad(dep->orderno) + "0000";
            else
                key = pad(f->FrameNo) + pad(def.popgrids[dep->PopIndex]->PopAt) + pad(dep->orderno);
            work.push_back(key + dep->FieldName);
        }
    }
    GridDependentFields.erase(0, 1);
    if (GridDependentFields.empty()) return;
    std::stable_sort(work.begin(), work.end(), [](const std::string& left, const std::string& right) {
        return CompareText(left, right) < 0;
    });
    GridDependentFields.clear();
    for (const std::string& w : work)
        GridDependentFields += Concat(GridDependentFields.empty() ? "" : ",", w.substr(12));
}

void TDbCall::RefreshGridRowDependents(pfrm, pFld fd) {
    TStructDef& def = *Struct;
    if (GridDependentFields.empty()) GridDependentFields = ",";
    if (fd->Dependents) {
        for (int i = 0; i < fd->Dependents->Count(); ++i) {
            const std::string& name = (*fd->Dependents)[i];
            const std::string kind =
                i < static_cast<int>(fd->DependentTypes.size()) ? fd->DependentTypes.substr(i, 1) : std::string();
            Trace("Refreshing " + name + " Type " + kind);
            if (kind == "d" || kind == "g") continue;
            const pFld dep = def.GetField(name);
            if (!dep || dep->FrameNo == fd->FrameNo) continue;
            if (ContainsStr(GridDependentFields, "," + name + ",")) continue;
            GridDependentFields += name + ",";
        }
    }
    GridDependentFields.erase(0, 1);
    if (!GridDependentFields.empty()) GridDependentFields.pop_back();
}

// ---- sub rows of pop grids ---------------------------------------------------------------------------

std::string TDbCall::FormatParentNumber(pFld fld, const std::string& value) {
    std::string v = Trim(value);
    if (v.empty()) v = "0";
    if (fld->Dec <= 0) return v;
    const size_t dot = v.find('.');
    if (dot == std::string::npos) return v + "." + std::string(fld->Dec, '0');
    const int digits = static_cast<int>(v.size() - dot - 1);
    if (digits < fld->Dec) v += std::string(fld->Dec - digits, '0');
    return v;
}

void TDbCall::GetParentValue(int popindex, int rowno, TStringList& sList) {
    Trace("Getting values of parent fields");
    sList.Clear();
    TStructDef& def = *Struct;
    const TPopgrid& pg = *def.popgrids[popindex];
    for (const std::string& item : SplitString(pg.ParentField, ",")) {
        const std::string p = Trim(item);
        if (p.empty()) break;
        std::string key = "sub" + IntToStr(pg.FrameNo) + "_" + p;
        const pFld keyField = def.GetField(key);
        if (keyField) key = keyField->FieldName;
        std::string value = StoreData->GetFieldValue(p, rowno);
        if (keyField && Numeric(keyField->DataType)) value = FormatParentNumber(keyField, value);
        sList.Add(key + "=" + value);
        Trace("Gettin parent value - " + key + "=" + value);
    }
}

std::string TDbCall::GetActualRows(int popindex, TStringList& PList) {
    Trace("Getting acutalrows of popupform");
    TStructDef& def = *Struct;
    const TPopgrid& pg = *def.popgrids[popindex];
    const int n = StoreData->GetRowCount(pg.FrameNo);
    std::string result;
    if (PList.Count() == 0) return result;
    std::vector<bool> numeric;
    for (int i = 0; i < PList.Count(); ++i) {
        const pFld f = def.GetField(PList.Names(i));
        numeric.push_back(f && Numeric(f->DataType));
    }
    for (int r = 1; r <= n; ++r) {
        bool belongs = true;
        for (int i = 0; i < PList.Count() && belongs; ++i) {
            const std::string have = StoreData->GetFieldValue(PList.Names(i), r);
            const std::string want = PList.ValueFromIndex(i);
            belongs = numeric[i] ? StrToFloat(have) == StrToFloat(want) : have == want;
        }
        if (belongs) result += (result.empty() ? "" : ",") + IntToStr(r);
    }
    return result;
}

bool TDbCall::SubRowsOf(const std::string& FieldName, int ParentRowNo, int& popindex) {
    popindex = -1;
    TStructDef& def = *Struct;
    const pFld f = def.GetField(FieldName);
    if (!f || f->FrameNo < 1 || f->FrameNo > static_cast<int>(def.frames.size())) return false;
    const int index = def.frames[f->FrameNo - 1]->PopIndex;
    if (index < 0 || index >= static_cast<int>(def.popgrids.size())) return false;
    GetParentValue(index, ParentRowNo, ParentList);
    ActualRows.SetCommaText(GetActualRows(index, ParentList));
    if (ActualRows.Count() == 0) return false;
    popindex = index;
    return true;
}

namespace {

// The live records of a pop grid's frame with the field name (case ignored) in one of the rows.
template <class Visit>
void ForSubRecords(TStoreData& sd, int frame, const std::string& name, const TStringList& rows, Visit visit) {
    std::unordered_set<int> wanted;
    for (const std::string& r : rows) wanted.insert(StrToIntDef(r, 0));
    for (const auto& r : sd.FieldList) {
        if (r->RowNo == -1 || r->FrameNo != frame || !SameText(r->FieldName, name)) continue;
        if (!wanted.count(r->RowNo)) continue;
        if (!visit(*r)) return;
    }
}

}  // namespace

double TDbCall::DoGetSubTotal(const std::string& DetFldName, int ParentRowNo) {
    int popindex;
    if (!SubRowsOf(DetFldName, ParentRowNo, popindex)) return 0;
    TGeneralFunctions& g = G();
    double sum = 0;
    ForSubRecords(*StoreData, Struct->popgrids[popindex]->FrameNo, DetFldName, ActualRows,
                  [&](const TFieldRec& record) {
                      sum += g.strtofloatz(record.Value);
                      return true;
                  });
    return sum;
}

std::string TDbCall::DoGetSubDelimitedStr(const std::string& DetFldName, const std::string& Delimiter,
                                          const std::string& Quoted, int ParentRowNo) {
    int popindex;
    if (!SubRowsOf(DetFldName, ParentRowNo, popindex)) return "";
    const std::string delimiter = Delimiter.empty() ? "," : Delimiter;
    const bool quoted = SameText(Quoted, "t");
    std::string result;
    ForSubRecords(*StoreData, Struct->popgrids[popindex]->FrameNo, DetFldName, ActualRows,
                  [&](const TFieldRec& record) {
                      result += (quoted ? QuotedStr(record.Value) : record.Value) + delimiter;
                      return true;
                  });
    if (!result.empty()) result.erase(result.size() - delimiter.size());
    if (quoted && !result.empty()) G().UsedQuotedStr = true;
    return result;
}

std::string TDbCall::DoGetSubValue(const std::string& Fieldname, int RowNo, int ParentRowNo) {
    int popindex;
    if (!SubRowsOf(Fieldname, ParentRowNo, popindex)) return "";
    if (RowNo < 1 || RowNo > ActualRows.Count()) return "";
    return StoreData->GetFieldValue(Fieldname, StrToIntDef(ActualRows[RowNo - 1], 0));
}

int TDbCall::DoGetSubRow(const std::string& Fieldname, const std::string& FieldValue, int ParentRowNo) {
    int popindex;
    if (!SubRowsOf(Fieldname, ParentRowNo, popindex)) return -1;
    TGeneralFunctions& g = G();
    int found = -1;
    ForSubRecords(*StoreData, Struct->popgrids[popindex]->FrameNo, Fieldname, ActualRows,
                  [&](const TFieldRec& record) {
                      const bool equal = Numeric(record.DataType)
                                             ? g.strtofloatz(record.Value) == g.strtofloatz(FieldValue)
                                             : record.Value == FieldValue;
                      if (equal) found = record.RowNo;
                      return !equal;
                  });
    return found;
}

// ---- detail rows -------------------------------------------------------------------------------------

void TDbCall::DetailAddRow() {
    auto row = std::make_unique<TDetailRow>();
    row->RowNo = static_cast<int>(DetailData.size()) + 1;
    DetailData.push_back(std::move(row));
}

void TDbCall::StoreDataToFList(int RowNo) {
    TDetailRow& row = *DetailData.at(RowNo);
    row.Fields.clear();
    for (const auto& r : StoreData->FieldList) row.Fields.push_back(CopyRecord(*r));
}

void TDbCall::FListToStoreData(int Rowno) {
    TDetailRow& row = *DetailData.at(Rowno);
    TStoreData& sd = *StoreData;
    sd.FieldList.clear();
    for (const auto& r : row.Fields) sd.FieldList.push_back(CopyRecord(*r));
    sd.FieldListChanged();
}

void TDbCall::SetRecordid(int RowNo, double Recid) {
    DetailData.at(RowNo)->RecordId = Recid;
}

void TDbCall::SaveDetailStructs(TXMLNode mnode) {
    Trace("Executing dbcall SaveDetailStructs");
    TStoreData& sd = *StoreData;
    for (size_t i = 0; i < DetailData.size(); ++i) {
        TDetailRow& row = *DetailData[i];
        const int pos = static_cast<int>(i);
        if (!row.Fields.empty() && row.RowNo != -1) {
            TXMLNode element = mnode.AddChild("row");
            element.SetAttribute("num", IntToStr(row.RowNo));
            FListToStoreData(pos);
            sd.MasterRecord = MasterRecord;
            const int sec = row.RowNo - 1;
            sd.SecondaryRecord = sec >= 0 && sec < SecRecList.Count() ? StrToFloat(SecRecList[sec]) : 0;
            sd.SetRecid(row.RecordId);
            ValidateAndSave();
            if (!ErrorStr.empty()) return;
            StoreDataToFList(pos);
            sd.SetRecid(LastSavedId);
            if (LoadSDValue) LoadSDValue(element, sd);
            element.SetAttribute("recordid", RecordIdText(sd.GetParentDocId(1, 1)));
        } else if (row.RecordId > 0) {
            FListToStoreData(pos);
            sd.SetRecid(row.RecordId);
            DeleteData(row.RecordId);
        }
    }
    Trace("Executed dbcall SaveDetailStructs");
}

// ---- attachments and history -------------------------------------------------------------------------

void TDbCall::SaveAttachmentFiles() {
    if (attachments.empty()) return;
    Trace("Saving attachments");
    const std::string& schema = Struct->SchemaName;
    const std::string sname = schema.empty() ? fTransid : schema + "." + fTransid;
    const std::string recordid = RecordIdText(LastSavedId);
    for (const std::string& file : SplitString(attachments, ",")) {
        if (file.empty()) break;
        // A file the provider cannot store does not fail the save; its answer goes to the error log.
        const std::string answer = qoprovider->SetAttachments(sname, recordid, file);
        if (StartsStr("<error>", answer)) LogError("SaveAttachmentFiles", answer);
    }
}

void TDbCall::SaveHistory(bool DeletedTrans, bool DetailStruct, TStringList* ParentTrackList) {
    TStoreData& sd = *StoreData;
    sd.DetailStruct = DetailStruct;
    if (DetailStruct) sd.SetChildTrackListToParent(ParentTrackList);
    sd.MakeList(DeletedTrans);
}

void TDbCall::SaveHistoryTable(bool DeletedTrans) {
    TStoreData& sd = *StoreData;
    if (sd.tracklist) sd.tracklist->Clear();
    if (Struct->track_chng) {
        sd.PrepareHistoryDetails(DeletedTrans);
    } else {
        sd.MakeList(DeletedTrans);
        sd.SaveHistoryToTable(DeletedTrans);
    }
}

// ---- validation without saving -----------------------------------------------------------------------

std::string TDbCall::ValidateData() {
    TransDetails.clear();
    ErrorStr.clear();
    std::string result;
    TrimExtraRows();
    DataValidate("s", true);
    if (ErrorStr.empty()) {
        CheckEmptyImageFields();
        if (!FromSync) StoreData->UpdateNonGridRecordId();
        return result;
    }
    result = ErrorStr;
    Trace("Validate error msg : " + result);
    MakeDetailStr();
    Trace("Validate error msg1 : " + result);
    Clear();
    Trace("Validate error msg2 : " + result);
    return result;
}

std::string TDbCall::ValidateFrame(int fno) {
    TStructDef& def = *Struct;
    if (fno < 1 || fno > static_cast<int>(def.frames.size()) || !def.frames[fno - 1]->AsGrid) return "";
    TValidate& v = *Validate;
    TStoreData& sd = *StoreData;
    const int rows = sd.GetRowCount(fno);
    for (int r = 1; r <= rows; ++r) {
        v.RegRow(fno, r);
        v.ActualRowNo = r;
        for (const auto& f : def.flds) {
            if (f->FrameNo != fno) continue;
            v.EnterField(f->FieldName, r);
            v.ExitField(f->FieldName, r, sd.GetFieldValue(f->FieldName, r), 0);
            const int at = sd.GetFieldIndex(f->FieldName, r);
            if (at < 0) continue;
            const TFieldRec& rec = *sd.FieldList[at];
            if (Numeric(rec.DataType) && StrToFloat(rec.Value) == 0) {
                sd.FieldList.erase(sd.FieldList.begin() + at);
                sd.FieldListChanged();
            }
        }
    }
    return "";
}
