// The validator's popup grid fills: the firm-bound fill that keeps the popup rows of each parent row in
// step with the auto-fill SQL, the fill without firm binding that replaces a parent row's popup rows, and
// the recomputation of the popup rows' fields.
#include "transactions/uValidate.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/ClientDataSet.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// Turns a list of row-number texts into integers, skipping empty items, so the items "3", "" and
// "5" give 3 and 5. The result is a copy, so a caller can delete rows or refresh fields while
// walking it.
std::vector<int> RowNumbers(const TStringList& rows) {
    std::vector<int> out;
    for (const std::string& r : rows)
        if (!r.empty()) out.push_back(StrToInt(r));
    return out;
}

}  // namespace

// Compares the current record of the query with one stored popup row and answers false at the
// first difference. Columns that are no field of the structure are passed over, and with keyCols
// set so are the columns outside it. If no column is left to compare, the row counts as matching.
bool TValidate::PopRecordMatches(TXDS& Q, const TPopgrid& pg, int row) {
    TClientDataSet& cds = *Q.CDS;
    // The commas at both ends let the search below hit whole names only. With keyCols "Item,Batch"
    // the text is ",item,batch,", so a column "Bat", looked up as ",bat,", is not taken for a key.
    const std::string keys = "," + LowerCase(pg.keyCols) + ",";
    for (int c = 0; c < cds.FieldCount(); ++c) {
        const std::string& column = cds.Fields(c).FieldName();
        if (!pg.keyCols.empty() && keys.find(Concat(",", LowerCase(column), ",")) == std::string::npos)
            continue;
        const pFld f = sdef->GetField(column);
        if (!f) continue;
        const std::string stored = fStoreData->GetFieldValue(f->FieldName, row);
        const std::string text = cds.Fields(c).AsString();
        if (f->DataType == "n") {
            // Numbers are compared by value, so a stored "5" equals "5.00" from the query. An
            // empty stored number is not counted as a difference.
            if (!stored.empty() && StrToFloat(stored) != G().strtofloatz(text)) return false;
        } else if (LowerCase(Trim(stored)) != LowerCase(Trim(text))) {
            return false;
        }
    }
    return true;
}

// Writes the record under the cursor into one popup row. Without allFields just the columns that
// name a field are submitted, as raw text and without registering them in the parser. With
// allFields the whole frame is walked, and columns or expressions supply the values. The caller
// must have filled ParentList for the parent row, because that list decides which fields are left
// alone.
void TValidate::WritePopupRow(TXDS& Q, const TPopgrid& pg, int row, bool allFields, bool fixedFormat) {
    TClientDataSet& cds = *Q.CDS;
    if (!allFields) {
        for (int c = 0; c < cds.FieldCount(); ++c)
            if (const pFld f = sdef->GetField(cds.Fields(c).FieldName()))
                fStoreData->SubmitValue(f->FieldName, row, cds.Fields(c).AsString(), "", 0, 0, 0);
        return;
    }
    // Frame numbers start at 1 and the vector at 0, so frame 3 is element 2.
    const TFrm& frame = *sdef->frames.at(static_cast<size_t>(pg.FrameNo - 1));
    for (int k = 0; k < frame.FieldCount; ++k) {
        // The fields of a frame lie side by side in flds: StartIndex 12 with FieldCount 4 covers
        // 12 to 15. They are stored and registered in that order, so an expression can read the
        // fields set before it.
        const pFld f = sdef->flds.at(static_cast<size_t>(frame.StartIndex + k)).get();
        bool bound = false;
        // Fields named in ParentList are skipped, since SubmitParentValues writes them and a
        // column of the same name must not replace the link to the parent row. The test is
        // case-sensitive, which works because GetParentValue puts the field's own spelling into
        // the list.
        for (int i = 0; i < ParentList.Count() && !bound; ++i) bound = ParentList.Names(i) == f->FieldName;
        if (bound) continue;
        // A column of the result wins over the field's expression. The expression is tried just
        // for fields the query does not deliver.
        if (TField* column = cds.FindField(f->FieldName)) {
            StoreFieldValue(f, row, column->AsString(), 0);
        } else if (!f->cexp.empty() && FieldParentsBound(f, row) && Parser->EvalPrepared(f->Exprn)) {
            std::string value = Parser->Value();
            MarkUsedQuotedStr(f);
            if (f->DataType == "n")
                value = fixedFormat ? FormatNum(value, f->Width, f->Dec) : FormatNumber(f, value);
            StoreFieldValue(f, row, value, 0);
        }
    }
}

// Writes only what the query returns into new rows. FillPopupAll runs the same fill but also
// computes the remaining fields of the frame.
bool TValidate::FillPopup(int FrmNo, int rowno) {
    return FirmBoundFill(FrmNo, rowno, false);
}

bool TValidate::FillPopupAll(int FrmNo, int rowno) {
    return FirmBoundFill(FrmNo, rowno, true);
}

// Brings the popup rows of one parent row, or of all of them, in line with the query result: stale
// rows are deleted, missing records are added and matching rows stay untouched. True also means
// there was nothing to do. False comes from an exception, whose text is left in ErrorStr; rows
// changed before it stay changed.
bool TValidate::FirmBoundFill(int FrmNo, int rowno, bool allFields) {
    const TPopgrid& pg = PopGridOfFrame(FrmNo);
    if (!pg.AutoFill || Trim(pg.AutoFill->Text()).empty() || !pg.FirmBind) return true;
    std::unique_ptr<TXDS> Q(qop->dbm->GetXDS(nullptr));
    Q->setbuffered(true);
    Trace("Fill popup with firm bind " + IntToStr(FrmNo) + " Row " + IntToStr(rowno));
    const int P = PopParentFrame(pg);
    const std::string sql = Trim(pg.AutoFill->Text());
    bool result = true;
    try {
        Q->CDS->SetCommandText(sql);
        // Without parameters the result is the same for each parent row, so it is opened once
        // here. With parameters it is opened again inside the loop for each parent row.
        const bool hasParams = Q->CDS->Params().Count() > 0;
        if (!hasParams) {
            DynamicSQL = sql;
            QueryOpen(*Q, 1);
        }
        int first = rowno, last = rowno;
        // Row 0 stands for all parent rows, 1 up to the row count; a rowno of 4 handles row 4
        // alone.
        if (rowno == 0) {
            first = 1;
            last = fStoreData->GetRowCount(P);
        }
        Trace("Popgrid row count : " + IntToStr(fStoreData->GetRowCount(FrmNo)));
        const std::string marker = "sub" + IntToStr(FrmNo) + "_autofill=T";
        for (int r = first; r <= last; ++r) {
            RegRow(P, r);
            if (!Trim(pg.Popcond).empty()) {
                Trace("Evaluating - " + pg.Popcond);
                Parser->Evaluate(pg.Popcond);
                // Any result other than T empties the popup for this parent row. DeleteDetailRows
                // works on each popup frame whose parent is P, not on FrmNo alone.
                if (UpperCase(Parser->Value()) != "T") {
                    RegRow(P, r);
                    DeleteDetailRows(P, r);
                    continue;
                }
            }
            if (hasParams) {
                Q->close();
                Q->CDS->SetCommandText(sql);
                QueryOpen(*Q, r);
            }
            Parser->RegisterVar("activeprow", "n", IntToStr(r));
            // Popup rows are tied to their parent by value, so a parent row with an empty link
            // field cannot own rows yet. It is skipped and nothing is deleted.
            if (!IsParentFieldsBound(FrmNo, r)) continue;
            GetParentValue(FrmNo, r, pg.ParentField, ParentList);
            // With this entry, "sub3_autofill=T" for frame 3, only rows that carry the mark are
            // found, so unmarked rows are neither compared nor deleted. SubmitParentValues later
            // writes the same entry into new rows.
            if (pg.AutoFillFld) ParentList.Add(marker);
            // Row numbers shift with each insert or delete, so the list has to be read again after
            // every change.
            const auto readRows = [&] { ActualRows.SetCommaText(GetActualRows(FrmNo, ParentList)); };
            readRows();
            Trace("Popgrid rows : " + ActualRows.CommaText());
            TClientDataSet& cds = *Q->CDS;
            if (cds.RecordCount() == 0) {
                const std::vector<int> rows = RowNumbers(ActualRows);
                // Deletes from the highest row down, so the numbers still to come stay valid. For
                // rows 2, 5 and 6, removing 6 first leaves 2 and 5 where they were.
                for (auto it = rows.rbegin(); it != rows.rend(); ++it) fStoreData->DeleteRow(FrmNo, *it);
                continue;
            }
            // Stale rows: those no record of the result matches.
            for (int k = 0; k < ActualRows.Count();) {
                const int row = StrToInt(ActualRows[k]);
                bool matched = false;
                for (cds.First(); !cds.Eof() && !matched; cds.Next()) matched = PopRecordMatches(*Q, pg, row);
                if (matched) {
                    ++k;
                } else {
                    // k stays put after a deletion because the list is read again. If the middle
                    // one of rows 2, 3, 4 goes, the list becomes 2, 3, and the new 3 is the former
                    // 4, which is checked next.
                    fStoreData->DeleteRow(FrmNo, row);
                    readRows();
                }
            }
            // Missing records: written into new rows after the listed row of their position.
            int j = 0;
            for (cds.First(); !cds.Eof(); cds.Next(), ++j) {
                int newRow = 0;
                bool missing = true;
                if (ActualRows.Count() == 0) {
                    // No row of this parent exists yet, so the record goes behind the last row of
                    // the whole frame, and no InsertRow is needed.
                    newRow = fStoreData->GetRowCount(FrmNo) + 1;
                    Trace("arowno : " + IntToStr(newRow));
                } else {
                    for (int k = 0; k < ActualRows.Count() && missing; ++k) {
                        Trace("arowno : " + ActualRows[k]);
                        if (PopRecordMatches(*Q, pg, StrToInt(ActualRows[k]))) missing = false;
                    }
                }
                if (!missing) continue;
                Trace("Popgrid rows: " + ActualRows.CommaText());
                if (ActualRows.Count() > 0) {
                    // A position beyond the list falls back to its last row. With rows 4 and 5
                    // listed and j at 3, the new row is 6; with j at 0 it is 5, and the former row
                    // 5 moves down.
                    const int at = j < ActualRows.Count() ? j : ActualRows.Count() - 1;
                    newRow = StrToInt(ActualRows[at]) + 1;
                    fStoreData->InsertRow(FrmNo, newRow);
                }
                WritePopupRow(*Q, pg, newRow, allFields, false);
                // Ties the new row to its parent. This must come before readRows, which finds rows
                // by these values and would otherwise miss the row just added.
                SubmitParentValues(newRow);
                readRows();
            }
        }
        Trace("FillPopup completed");
    } catch (const std::exception& e) {
        LogError(allFields ? "FillPopupAll" : "FillPopup", e.what());
        ErrorStr = e.what();
        result = false;
    }
    Q->close();
    return result;
}

// Replaces the popup rows of a parent row with the query result, without comparing old and new.
// False means that no SQL is defined; failures of the query or the copy leave as exceptions.
bool TValidate::PopupAutoFill(pPopgrid PopGrid, int rowno) {
    Trace("Fill popup frame without firm bind" + IntToStr(PopGrid->FrameNo) + " Parent row " +
          IntToStr(rowno));
    if (!PopGrid->AutoFill) {
        Trace("Autofill SQL not defined");
        return false;
    }
    std::unique_ptr<TXDS> Q(qop->dbm->GetXDS(nullptr));
    Q->setbuffered(true);
    // Closes the query on every way out, exceptions included. Being declared after Q, it runs
    // before Q is destroyed.
    ScopeExit closeAfter([&q = *Q] { q.close(); });
    const std::string sql = PopGrid->AutoFill->Text();
    Q->CDS->SetCommandText(sql);
    DynamicSQL = sql;
    QueryOpen(*Q, rowno);
    Trace("Record count : " + IntToStr(Q->CDS->RecordCount()));
    // Comes after the query is opened, so an exception while opening leaves the old rows in place.
    DeleteDetailRows(PopGrid->ParentFrameNo, rowno);
    // Must follow DeleteDetailRows, which refills ParentList for each popup it handles.
    // CopyAutoFillResult relies on this list to tie the new rows to the parent row.
    GetParentValue(PopGrid->FrameNo, rowno, PopGrid->ParentField, ParentList);
    Parser->RegisterVar("activeprow", "n", IntToStr(rowno));
    CopyAutoFillResult(*Q, PopGrid);
    return true;
}

// Appends the records behind the last row of the popup frame and leaves their numbers in
// ActualRows. ParentList must already hold the values of the parent row.
void TValidate::CopyAutoFillResult(TXDS& Q, pPopgrid PopGrid) {
    Trace("Copying result");
    const int N = PopGrid->FrameNo;
    int row = fStoreData->RowCount(N);
    ActualRows.Clear();
    TClientDataSet& cds = *Q.CDS;
    const TFrm& frame = *sdef->frames.at(static_cast<size_t>(N - 1));
    // All columns are checked before the first row is written, so a column that is unknown or
    // belongs to another frame throws without leaving half a result behind.
    for (int c = 0; c < cds.FieldCount(); ++c) {
        const std::string& column = cds.Fields(c).FieldName();
        const pFld f = sdef->GetField(column);
        if (!f || f->FrameNo != N) {
            const std::string message = column + " is not found in dc " + frame.caption;
            Trace(message);
            throw Exception(message);
        }
    }
    const std::string markerName = "sub" + IntToStr(N) + "_autofill";
    const pFld marker = sdef->GetField(markerName);
    for (cds.First(); !cds.Eof(); cds.Next()) {
        ++row;
        ActualRows.Add(IntToStr(row));
        SubmitParentValues(row);
        WritePopupRow(Q, *PopGrid, row, true, true);
        // Marks the row as filled by the SQL, which is what FirmBoundFill later filters on. The
        // composed name is used if the structure has no such field.
        if (PopGrid->AutoFillFld)
            fStoreData->SubmitValue(marker ? marker->FieldName : markerName, row, "T", "", 0, 0, 0);
    }
    Trace("Result copied");
}

// Goes through the popup rows parent by parent. Fields with a stored record are only registered in
// the parser, even if their value is empty; fields without one are refreshed once their parents
// are bound. Since this follows field order, later expressions see the earlier values of the same
// row.
void TValidate::RefreshPopupRows(int FrmNo) {
    const TPopgrid& pg = PopGridOfFrame(FrmNo);
    const int P = PopParentFrame(pg);
    const TFrm& frame = *sdef->frames.at(static_cast<size_t>(pg.FrameNo - 1));
    const int parents = fStoreData->GetRowCount(P);
    for (int r = 1; r <= parents; ++r) {
        Trace("Fill popup with firm bind " + IntToStr(P) + " Row " + IntToStr(r));
        RegRow(P, r);
        Parser->RegisterVar("activeprow", "n", IntToStr(r));
        GetParentValue(pg.FrameNo, r, pg.ParentField, ParentList);
        if (pg.AutoFillFld) ParentList.Add("sub" + IntToStr(pg.FrameNo) + "_autofill=T");
        // A local list is used and its numbers are copied before the loop, because refreshing a
        // popup field can refill ParentList.
        TStringList rows;
        rows.SetCommaText(GetActualRows(pg.FrameNo, ParentList));
        for (const int c : RowNumbers(rows)) {
            RegRow(pg.FrameNo, c);
            Parser->RegisterVar("activerow", "n", IntToStr(c));
            for (int k = 0; k < frame.FieldCount; ++k) {
                const pFld f = sdef->flds.at(static_cast<size_t>(frame.StartIndex + k)).get();
                if (const PFieldRec rec = fStoreData->GetFieldRec(f->FieldName, c))
                    Parser->RegisterVar(f->FieldName, LeftStr(f->DataType, 1), rec->Value);
                else if (FieldParentsBound(f, c))
                    RefreshField(f, c, false);
            }
        }
    }
}
