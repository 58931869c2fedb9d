// The validator's whole-transaction walk: every field of every row through its entry and exit logic, in
// definition order, with empty grid rows trimmed, orphaned popup rows dropped, grids that must not be
// empty checked and sub-form parent rows made consistent; the row-validity test; and the light pass that
// replaces the walk when a service loads a transaction.
#include "transactions/uValidate.h"

#include <cmath>
#include <unordered_map>

#include "formula/USorvoEVAL.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

bool IsPlaceholder(const std::string& v) {
    return SameText(v, "sourcerecordid") || SameText(v, "parentrecordid") || SameText(v, "primaryrecordid");
}

std::string IdText(double id) {
    return FloatToStr(id);
}

}  // namespace

// A row of a web save is walked when the client listed it, when it has no stored table row yet, or when a
// saved value differs from the value the load read: the client's list alone cannot skip server checks.
bool TValidate::IsWebRowToWalk(const TFrm& frame, int row, const std::string& changedRows) {
    if (Pos(Concat("'", IntToStr(row), "'"), changedRows) > 0) return true;
    if (fStoreData->GetRecordId(frame.FrameNo, row) == 0) return true;
    for (int k = 0; k < frame.FieldCount; ++k) {
        const pFld f = sdef->flds[static_cast<size_t>(frame.StartIndex + k)].get();
        if (!f->SaveValue) continue;
        const PFieldRec rec = fStoreData->GetFieldRec(f->FieldName, row);
        if (!rec) continue;
        if (rec->RecordId == 0 ? !rec->Value.empty() : rec->Value != rec->OldValue) return true;
    }
    return false;
}

// The entry and exit logic of the loaded field; a changed value of a popup parent field reaches the
// popup rows. False, with the failure traced, when either fails.
bool TValidate::EnterAndExit(pFld fd, int row) {
    const std::string before = FieldValue;
    error_fieldname = fd->FieldName;
    error_value = FieldValue;
    if (!EnterField(fd->FieldName, row) || !ExitField(fd->FieldName, row, std::string(FieldValue), IdValue)) {
        Trace(ErrorStr);
        return false;
    }
    if (FieldValue != before) {
        Trace(fd->FieldName + " after validation = " + FieldValue +
              (IdValue > 0 ? " Id = " + IdText(IdValue) : std::string()));
        if (fd->PopIndex >= 0 && fd->IsParentField && !Loading)
            UpdatePopParentChanges(fd, FieldValue, before, row);
    }
    return true;
}

bool TValidate::FillAndValidate(bool TrimEmptyRows) {
    isonline = Parser->GetVarValue("Qop_Web_SqlExp_Val_Def_RestRad") == "online";
    InFrame = false;
    Trace(">>Validating " + fStoreData->TransType());
    Trace(">>Frame No 1");
    ErrorStr.clear();
    TrimRows = TrimEmptyRows;
    const bool workOnStore = Parser->WorkOnStoreData;
    Parser->WorkOnStoreData = true;
    Parser->SetStoreData(fStoreData);
    onsave = Parser->GetVarValue("onsave") == "s";
    TGeneralFunctions& g = G();
    if (g.IsService && !g.FillAllFields && Loading && !DeleteTrans) {
        RefreshNonSaveFields();
        return true;
    }

    const int frameCount = static_cast<int>(sdef->frames.size());
    for (int i = 1; i <= frameCount; ++i) {
        if (!sdef->frames[static_cast<size_t>(i - 1)]->Popup || Loading) continue;
        if (!FillPopup(i, 0)) {
            Trace(ErrorStr);
            return false;
        }
        RefreshPopupRows(i);
        const long long ms = std::llround((Now() - starttime) * 86400000.0);
        Trace("Time elapsed for popgrid  = dc" + IntToStr(i) + " - " + std::to_string(ms));
    }

    IdValue = 0;
    const int fieldCount = static_cast<int>(sdef->flds.size());
    for (int f = 0; f < fieldCount;) {
        const pFld fd = sdef->flds[static_cast<size_t>(f)].get();
        if (fd->DataType == "i") {
            ++f;
            continue;
        }
        error_fieldname = fd->FieldName;
        error_row = '1';
        FrameNo = fd->FrameNo;
        fStoreData->ShowProgress("Filling dependent : " + fd->FieldName);
        Parser->RegisterVar("ActiveFrame", "n", IntToStr(FrameNo));
        Parser->RegisterVar("ActiveRow", "n", "1");
        Parser->RegisterVar("activefield", "c", fd->FieldName);
        if (fd->AsGrid) {
            int next = f;
            if (!WalkGridFrame(f, next)) return false;
            f = next;
            continue;
        }
        ++f;
        fld = fd;
        FillFieldValue(fd->FieldName, 1);
        if (IsPlaceholder(FieldValue)) continue;
        RegisterField(fd, FieldValue);
        Trace(fd->FieldName + " = " + FieldValue +
              (IdValue > 0 ? " Id = " + IdText(IdValue) : std::string()));
        if (!EnterAndExit(fd, 1)) return false;
        RegisterField(fd, FieldValue);
    }

    SyncSubFormParentRows();
    if (g.IsService && OnWebSave)
        for (const auto& frame : sdef->frames)
            if (frame->AsGrid && !frame->AllowEmpty && fStoreData->GetRowCount(frame->FrameNo) == 0) {
                error_fieldname.clear();
                throw EDatabaseError(EmptyGridMessage(*frame));
            }
    Parser->WorkOnStoreData = workOnStore;
    Loading = false;
    return true;
}

void TValidate::DeleteGridRow(const TFrm& frame, int row) {
    RegRow(frame.FrameNo, row);
    if (frame.PopParent != -1) DeleteDetailRows(frame.FrameNo, row);
    fStoreData->DeleteRow(frame.FrameNo, row);
}

bool TValidate::WalkGridFrame(int e, int& next) {
    const pFld first = sdef->flds[static_cast<size_t>(e)].get();
    const int frameNo = first->FrameNo;
    TFrm& frame = *sdef->frames.at(static_cast<size_t>(frameNo - 1));
    const int fieldCount = static_cast<int>(sdef->flds.size());
    int end = e;
    while (end < fieldCount && sdef->flds[static_cast<size_t>(end)]->FrameNo == frameNo) ++end;
    next = e + 1;

    bool narrowed = false;
    std::string changedRows;
    if (G().IsService && OnWebSave) {
        const int at = chgrowdcs.IndexOf("dc" + IntToStr(frameNo));
        if (at < 0) return true;
        changedRows = at < chgrownos.Count() ? Trim(chgrownos[at]) : std::string();
        narrowed = Copy(changedRows, 1, static_cast<int>(changedRows.size()) - 1) != "'*'";
    }

    int rc = fStoreData->GetRowCount(frameNo);
    if (fStoreData->LastSavedRecordId == 0) {
        if (rc == 1 && GetRowValidity(frameNo, 1) == 0) {
            DeleteGridRow(frame, 1);
            rc = 0;
        }
        if (rc < 1 && ExecuteFillGrid) ExecuteFillGrid(frameNo);
    }
    rc = fStoreData->GetRowCount(frameNo);
    Trace(">>rc " + IntToStr(rc));
    if (rc == 0) {
        if (!frame.AllowEmpty) throw EDatabaseError(EmptyGridMessage(frame));
        return true;
    }

    LastRegisteredRow = 0;
    if (narrowed) Trace(">>Frame No " + IntToStr(frameNo) + ", Changed Rows : " + changedRows);
    const std::string validName = "validrow" + IntToStr(frameNo);
    int resume = e;
    for (int r = 1; r <= rc;) {
        if (narrowed && !IsWebRowToWalk(frame, r, changedRows)) {
            ++r;
            resume = end;
            continue;
        }
        Trace(">>Frame No " + IntToStr(frameNo) + ", Row " + IntToStr(r));
        error_row = IntToStr(r);
        if (frame.Popup) {
            if (!IsPopRowBound(frameNo, r)) {
                fStoreData->DeleteRow(frameNo, r);
                rc = fStoreData->GetRowCount(frameNo);
                resume = e;
                continue;
            }
            GetParentActiveRow(r, frame.PopIndex);
            if (!ErrorStr.empty()) {
                Trace(ErrorStr);
                return false;
            }
            ActualRowNo = GetActualRowNo(r, frame.PopIndex);
            if (ActualRowNo == 0) ActualRowNo = r;
        } else {
            Parser->RegisterVar("ActivePRow", "n", IntToStr(r));
        }
        ValidRowPos = fStoreData->GetFieldIndex(validName, r);
        if (TrimRows && GetRowValidity(frameNo, r) == 0) {
            DeleteGridRow(frame, r);
            rc = fStoreData->GetRowCount(frameNo);
            resume = e;
            continue;
        }
        for (int k = e; k < end; ++k) {
            const pFld fd = sdef->flds[static_cast<size_t>(k)].get();
            Parser->RegisterVar("ActiveRow", "n", IntToStr(r));
            fStoreData->ShowProgress("Filling dependent : " + fd->FieldName + " Row No. " + IntToStr(r));
            fld = fd;
            FillFieldValue(fd->FieldName, r);
            if (IsPlaceholder(FieldValue)) continue;
            if (ParentRowno > 0) {
                Trace("Parent Row = " + IntToStr(ParentRowno));
                RegisterRow();
            }
            RegisterField(fd, FieldValue);
            Trace(fd->FieldName + " = " + FieldValue);
            if (IdValue > 0) Trace("Id = " + IdText(IdValue));
            if (!EnterAndExit(fd, r)) return false;
        }
        resume = end;
        ValidRowPos = fStoreData->GetFieldIndex(validName, r);
        if (TrimRows && ValidRowPos >= 0) {
            const std::string& v = fStoreData->FieldList[static_cast<size_t>(ValidRowPos)]->Value;
            if (v.empty() || SameText(v, "F")) {
                DeleteGridRow(frame, r);
                rc = fStoreData->GetRowCount(frameNo);
                if (rc == 0 && !frame.AllowEmpty) throw EDatabaseError(EmptyGridMessage(frame));
                continue;
            }
        }
        ++r;
    }
    next = resume;
    return true;
}

int TValidate::GetRowValidity(int Frameno, int RowNo) {
    if (Parser->GetVarValue("onsave") == "l") return 1;
    bool allEmpty = true, mandatoryEmpty = false;
    if (Frameno >= 1 && Frameno <= static_cast<int>(sdef->frames.size())) {
        const TFrm& frame = *sdef->frames[static_cast<size_t>(Frameno - 1)];
        for (int k = 0; k < frame.FieldCount; ++k) {
            const pFld f = sdef->flds[static_cast<size_t>(frame.StartIndex + k)].get();
            const PFieldRec rec = fStoreData->GetFieldRec(f->FieldName, RowNo);
            if (!rec || rec->FrameNo != Frameno) continue;
            const bool empty =
                rec->Value.empty() || (rec->DataType == "n" && G().strtofloatz(rec->Value) == 0);
            if (empty) {
                if (!f->Empty) mandatoryEmpty = true;
            } else {
                allEmpty = false;
            }
        }
    }
    const int valid = fStoreData->GetFieldIndex("validrow" + IntToStr(Frameno), RowNo);
    if (valid >= 0 && SameText(fStoreData->FieldList[static_cast<size_t>(valid)]->Value, "F"))
        allEmpty = true;
    if (allEmpty) return 0;
    return mandatoryEmpty ? -1 : 1;
}

void TValidate::SyncSubFormParentRows() {
    if (fStoreData->SubFrames.Count() == 0) return;
    std::unordered_map<int, bool> isSub;
    for (const std::string& s : fStoreData->SubFrames) isSub[StrToIntDef(s, -1)] = true;
    std::unordered_map<std::string, int> parentOf;
    RowList.Clear();
    ParentRowList.Clear();
    for (const auto& rec : fStoreData->FieldList) {
        if (!isSub.count(rec->FrameNo) || rec->ParentRowNo <= 0) continue;
        const std::string key = IntToStr(rec->FrameNo) + "," + IntToStr(rec->RowNo);
        if (parentOf.emplace(key, rec->ParentRowNo).second) {
            RowList.Add(key);
            ParentRowList.Add(IntToStr(rec->ParentRowNo));
        }
    }
    for (const auto& rec : fStoreData->FieldList) {
        auto it = parentOf.find(IntToStr(rec->FrameNo) + "," + IntToStr(rec->RowNo));
        if (it != parentOf.end()) rec->ParentRowNo = it->second;
    }
    RowList.Clear();
    ParentRowList.Clear();
}

bool TValidate::IsPopRowBound(int FrameNo, int RowNo) {
    const TPopgrid& pg = PopGridOfFrame(FrameNo);
    for (const std::string& p : ParentFieldNames(pg.ParentField))
        if (fStoreData->GetFieldValue("sub" + IntToStr(FrameNo) + "_" + p, RowNo).empty()) return false;
    return true;
}

void TValidate::RefreshNonSaveFields() {
    Trace("Refreshing nonsave fields during loading");
    const int frameCount = static_cast<int>(sdef->frames.size());
    for (int fr = 1; fr <= frameCount; ++fr) {
        const TFrm& frame = *sdef->frames[static_cast<size_t>(fr - 1)];
        const int rows = fStoreData->RowCount(fr);
        for (int r = 1; r <= rows; ++r) {
            if (frame.Popup)
                GetParentActiveRow(r, frame.PopIndex);
            else
                Parser->RegisterVar("activeprow", "n", IntToStr(r));
            RegRow(fr, r);
            for (int k = 0; k < frame.FieldCount; ++k) {
                const pFld f = sdef->flds[static_cast<size_t>(frame.StartIndex + k)].get();
                if (!f->SaveValue) {
                    RefreshField(f, r, false);
                } else if (SameText(f->ModeofEntry, "calculate") && !f->cexp.empty() &&
                           Parser->EvalPrepared(f->Exprn)) {
                    std::string value = Parser->Value();
                    MarkUsedQuotedStr(f);
                    if (f->DataType == "n") value = FormatNum(value, f->Width, f->Dec);
                    fStoreData->SubmitValue(f->FieldName, r, value, "", 0, 0, 0);
                    RegisterField(f, value);
                }
            }
        }
    }
    Trace("Refreshing nonsave fields during loading over");
}
