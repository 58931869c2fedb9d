// The change history of a transaction: the change list kept in one long-text column per record, or one
// detailed row per changed field and save, and the record of a cancellation.
#include "transactions/uStoreData.h"

#include <limits>
#include <utility>

#include "data/uDBManager.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Records who changed what in a transaction, in one of two forms. MakeList collects tagged text
// lines in tracklist, and SaveHistoryToTable stores them in a single long-text column per record;
// PrepareHistoryDetails instead writes one row per changed field through AddHistoryRow. Both share
// the same rules for which fields are tracked and how values are compared. For a new record,
// HoldNewHistoryRow can hand its single row to the pending inserts of the save, and
// PrepareHistoryDetails then skips it. The tables are keyed by LastSavedRecordId, so these steps
// belong after the record has its id.
double NumberOf(const TGeneralFunctions& g, const std::string& s) {
    // Separators are dropped, so "1,250.00" is 1250, and a blank counts as 0: changing a blank
    // number to 0 is no change.
    const std::string t = Trim(g.RemoveCommas(s));
    return t.empty() ? 0.0 : StrToFloat(t);
}

void AddLines(TStringList& list, const std::string& value, bool byLine) {
    if (!byLine) {
        list.Add(value);
        return;
    }
    TStringList lines;
    lines.SetText(value);
    // An empty text still gives one empty line, so a value marker in the list is followed by at
    // least one line.
    if (lines.IsEmpty()) list.Add("");
    list.AddStrings(lines);
}

}  // namespace

std::string TStoreData::HistoryTable() const {
    return CompanyName() + fTransType + "history";
}

std::string TStoreData::HistoryValue(const TFieldRec& r, const std::string& v) const {
    // An enciphered field leaves the store enciphered exactly once.
    if (!r.fld || !r.fld->EncryptValue) return v;
    // Deciphering first gives both forms of a value the same starting point, so old and new values
    // can be compared after this call.
    return G().EncryptFldValue(G().DecryptFldValue(v, r.DataType), r.DataType);
}

// A field without a table is not stored and so not tracked. For the change list, a detail
// structure tracks all its stored fields; otherwise the definition must track everything or the
// lower-case field name must be in TrackFieldsList.
bool TStoreData::IsTracked(const TFieldRec& r, bool forList) const {
    if (r.TableName.empty()) return false;
    if (forList && DetailStruct) return true;
    return structdef->TrackAllFields || (TrackFieldsList && TrackFieldsList->IndexOf(LowerCase(r.FieldName)) >= 0);
}

// Decides whether a save leaves history. A transaction without a TransAmended field always does;
// with one, the value in row 1 must be "t" or "yes" in any case, so "1" does not count.
bool TStoreData::AmendedOrNew() {
    if (NewTrans || GetFieldIndex("TransAmended", 1) < 0) return true;
    const std::string v = LowerCase(GetFieldValue("TransAmended", 1));
    return v == "t" || v == "yes";
}

std::string TStoreData::HistoryDateLine() {
    return DateTimeToStr(DBM().GetServerDateTime(), G().ShortDateFormat) + "," + UserName;
}

int TStoreData::GetMaxModNo(double RecordId) {
    DQTrackFields->close();
    DQTrackFields->SetSqlText("select max(modno) as cnt from " + HistoryTable() + " where recordid=" +
                              RecordIdText(RecordId));
    DQTrackFields->open();
    // A record without history gives an empty maximum and therefore 0, so the first change is
    // stored as number 1.
    const int n = DQTrackFields->eof() ? 0 : StrToIntDef(Trim(DQTrackFields->fieldbyname("cnt").AsString()), 0);
    DQTrackFields->close();
    return n;
}

// The lines form blocks: <d> with date and user, then either <nt> for a new record or, per changed
// field, <f>, <o> and <n> followed by caption line, old value and new value. The list must be
// empty when a save begins, as the date header is added only to an empty list.
void TStoreData::MakeList(bool TransDeleted) {
    (void)TransDeleted;
    if (!fTrackChanges) return;
    if (NewTrans) {
        tracklist->Add("<d>");
        tracklist->Add(HistoryDateLine());
        tracklist->Add("<nt>");
        return;
    }
    if (UndoAmendment) return;
    Trace(">>Saving to history table.");
    if (!AmendedOrNew()) return;
    TGeneralFunctions& g = G();
    for (size_t i = 0; i < FieldList.size(); ++i) {
        const TFieldRec& r = *FieldList[i];
        if (!IsTracked(r, true)) continue;
        // An enciphered field's new value is enciphered and its old value plain: compared as written.
        const std::string now = HistoryValue(r, r.Value);
        std::string old = HistoryValue(r, r.OldValue);
        // Numbers are compared by value, so "1,000" and "1000.00" count as unchanged.
        if (LowerCase(r.DataType) == "n" && NumberOf(g, old) == NumberOf(g, now)) old = now;
        // Fields of a removed row are listed even when their value did not change, because the
        // removal itself is the change.
        if (old == now && r.RowNo != -1) continue;
        // The header waits for the first real change, so a save without changes leaves the list
        // empty.
        if (tracklist->IsEmpty()) {
            tracklist->Add("<d>");
            tracklist->Add(HistoryDateLine());
        }
        AddFieldChange(static_cast<int>(i));
    }
}

void TStoreData::AddFieldChange(int Index) {
    const TFieldRec& r = *FieldList[static_cast<size_t>(Index)];
    // The table's own row-number column is not reported, as it changes whenever rows shift.
    if (LowerCase(r.FieldName) == LowerCase(r.TableName) + "row" || !r.fld) return;
    // Fields outside a grid are reported as row 0. For a removed row, RowNo is -1, so the row it
    // used to have is given with flag "t": a Qty removed from row 3 reads "Qty,3,t".
    int row = r.fld->AsGrid ? r.RowNo : 0;
    std::string flag = "f";
    if (r.RowNo == -1) {
        flag = "t";
        row = r.OldRow;
    }
    tracklist->Add("<f>");
    tracklist->Add(r.fld->Caption + "," + std::to_string(row) + "," + flag +
                   (DetailStruct ? Parent_Row_Field_Caption : std::string()));
    tracklist->Add("<o>");
    AddLines(*tracklist, HistoryValue(r, r.OldValue), LowerCase(r.fld->DataType) == "t");
    tracklist->Add("<n>");
    AddLines(*tracklist, HistoryValue(r, r.Value), LowerCase(r.DataType) == "t");
}

// Keeps one row per record. A detail structure writes nothing here.
void TStoreData::SaveHistoryToTable(bool TransDeleted) {
    if (DetailStruct || !fTrackChanges) return;
    const int m = GetMaxModNo(LastSavedRecordId);
    const std::string id = RecordIdText(LastSavedRecordId);
    const std::string W = "recordid=" + id;
    const std::string table = HistoryTable();
    const std::string deleted = TransDeleted ? "t" : "f";
    if (historytable->FindRecord(table, W)) {
        TStringStream stm;
        DBM().ReadMemo("ChangedValue", table, "recordid=:recid", id, "n", stm);
        TStringList earlier;
        earlier.SetText(stm.DataString());
        // Earlier text is added after the new lines, so the column reads newest first. It has to
        // be read before the memo is written below, which replaces the whole text.
        tracklist->AddStrings(earlier);
        historytable->Edit(table, W);
        historytable->Submit("recordid", id, "n");
        historytable->Submit("modno", std::to_string(m + 1), "c");
        historytable->Submit("transdeleted", deleted, "c");
        historytable->Post();
    } else {
        historytable->Append(table);
        historytable->Submit("recordid", id, "n");
        historytable->Submit("modno", std::to_string(m + 1), "c");
        historytable->Submit("transdeleted", deleted, "c");
        historytable->Post();
    }
    // With nothing to say, the row and its modno are still written, but the text column is left as
    // it is.
    if (tracklist->IsEmpty()) return;
    std::string text;
    for (int i = 0; i < tracklist->Count(); ++i) text += (i ? "\r\n" : "") + (*tracklist)[i];
    TStringStream out(text);
    // The memo is written to an existing row found by W, which is why the row is posted first.
    DBM().WriteMemo("ChangedValue", table, W, out, false);
}

// Returns false whenever the row cannot join the save's held inserts, and the caller's later
// PrepareHistoryDetails writes it instead. All the checks come before any change of state, so a
// refusal leaves nothing to undo.
bool TStoreData::HoldNewHistoryRow() {
    // The row PrepareHistoryDetails writes for a new record, made now as it makes it: the same values (the
    // session's server time is kept: reading it runs nothing), so the same statement. Nothing the save
    // does up to there runs a statement or fails (HistoryWithRows, the steps after the rows below), so the
    // server sees the same statements in the same order.
    if (!fTrackChanges || !NewTrans || DetailStruct || !structdef->track_chng || !historytable || !ModTable)
        return false;
    TXDS& h = *historytable;
    TXDS& m = *ModTable;
    // There must be held rows to join, none may already wait on the history dataset, and both must
    // use the same buffering and connection, or the row could not travel with them.
    if (m.DeferredLeft() == 0 || h.DeferredLeft() != 0 || h.BeforePost || h.buffered() != m.buffered() ||
        h.Connection != m.Connection ||
        (DbKind() != "postgre" && DbKind() != "mariadb" && DbKind() != "mysql"))
        return false;
    // The steps of StoreTrans after its rows: the posting maps, the sites, the outbound table, the process.
    if ((MDMap && !Cancelled && !MDMap->GetDefList().empty()) || HasSendToSite ||
        (IsInsertToOutbound && !IsFromYbq) || ProcessAttached() || DoPEGApprovalOnSave)
        return false;
    if (!G().IsService || DBM().ServerDateTime == 0 || !HistoryWithRows || !HistoryWithRows()) return false;
    {
        // Both settings return to their former values when the block ends, also when an exception
        // leaves it.
        Restore<bool> deferInserts(h.DeferInserts, true);
        Restore<bool> deferRewrite(h.DeferRewrite, false);
        try {
            AddHistoryRow(-1, 0, false);
        } catch (const std::exception&) {
            // A half-made row must not stay queued, or it would be sent with a later save.
            h.DropDeferred();
            throw;
        }
    }
    // Exactly one held insert is expected. If it was not taken over, it is dropped and the save
    // fails rather than losing its history.
    if (h.DeferredLeft() != 1 || !m.TakeDeferred(h)) {
        h.DropDeferred();
        throw EDatabaseError("The history row could not be held with the rows of the save");
    }
    // A refused history row gives no record id back to the reserved block (WriteHeldRows).
    heldIdsAfter_.push_back(std::numeric_limits<double>::infinity());
    return true;
}

void TStoreData::PrepareHistoryDetails(bool TransDeleted) {
    if (!fTrackChanges) return;
    if (NewTrans) {
        // Written already, with the rows of the running save (HoldNewHistoryRow).
        if (HistoryWithRows && std::exchange(newHistoryRowHeld_, false)) return;
        AddHistoryRow(-1, 0, TransDeleted);
        return;
    }
    if (UndoAmendment) return;
    Trace(">>Saving to history table.");
    work->close();
    // The query is opened for its column descriptions, not its data: the declared sizes of
    // newvalue and oldvalue are read from it.
    work->SetSqlText("select * from " + HistoryTable() + " where recordid=0");
    work->open();
    if (const TXQuery* q = work->Query()) {
        const int n = q->FieldIndex("newvalue"), o = q->FieldIndex("oldvalue");
        if (n >= 0) newvaluesize = q->FieldColumn(n).size;
        if (o >= 0) oldvaluesize = q->FieldColumn(o).size;
    }
    work->close();
    if (!AmendedOrNew()) return;
    // Read once before the loop, so all rows written by this save share the number m + 1.
    const int m = GetMaxModNo(LastSavedRecordId);
    TGeneralFunctions& g = G();
    for (size_t i = 0; i < FieldList.size(); ++i) {
        const TFieldRec& r = *FieldList[i];
        if (!IsTracked(r, false)) continue;
        bool write;
        // Deleting the transaction records every tracked field. For a removed row, an old value
        // that is empty or a numeric zero such as "0.00" is not worth a row. Otherwise numbers are
        // compared by value and the rest in their history form.
        if (TransDeleted)
            write = true;
        else if (r.RowNo == -1)
            write = !r.OldValue.empty() && (LowerCase(r.DataType) != "n" || NumberOf(g, r.OldValue) != 0);
        else if (LowerCase(r.DataType) == "n")
            write = NumberOf(g, r.Value) != NumberOf(g, r.OldValue);
        else
            write = HistoryValue(r, r.Value) != HistoryValue(r, r.OldValue);
        if (write) AddHistoryRow(static_cast<int>(i), m, TransDeleted);
    }
}

// For a new record Index and ModNo are not used, so callers pass -1 and 0; the single row says who
// created the record and when. Otherwise Index must be a valid FieldList position.
void TStoreData::AddHistoryRow(int Index, int ModNo, bool TransDeleted) {
    TXDS& h = *historytable;
    const std::string id = RecordIdText(LastSavedRecordId);
    const std::string when = DateTimeToStr(DBM().GetServerDateTime());
    if (NewTrans) {
        h.Append(HistoryTable());
        h.Submit("MODIFIEDDATE", when, "d");
        h.Submit("recordid", id, "n");
        h.Submit("USERNAME", UserName, "c");
        h.Submit("tablerecid", id, "n");
        h.Submit("newtrans", "t", "c");
        h.Submit("canceltrans", "f", "c");
        h.Submit("cancelremarks", "", "c");
        PostHistoryRow(h);
        return;
    }
    const TFieldRec& r = *FieldList[static_cast<size_t>(Index)];
    if (LowerCase(r.FieldName) == LowerCase(r.TableName) + "row") return;
    // A known field outside a grid is stored as row 0; a removed row is stored under its old
    // number below.
    int row = r.fld && !r.fld->AsGrid ? 0 : r.RowNo;
    std::string delflag = "f";
    if (r.RowNo == -1) {
        delflag = "t";
        row = r.OldRow;
    }
    std::string newvalue = HistoryValue(r, r.Value);
    // Without any row number to report, the new value is left empty and the entry counts as
    // removed.
    if (row == -1) {
        newvalue.clear();
        delflag = "t";
    }
    h.Append(HistoryTable());
    h.Submit("MODIFIEDDATE", when, "d");
    h.Submit("recordid", id, "n");
    h.Submit("USERNAME", UserName, "c");
    h.Submit("fieldname", r.FieldName, "c");
    // ModNo is the highest number stored before this save, so 4 is written as 5.
    h.Submit("modno", std::to_string(ModNo + 1), "c");
    h.Submit("frameno", std::to_string(r.FrameNo), "n");
    // A negative parent row means the link is gone, so the former parent row is recorded.
    h.Submit("parentrow", std::to_string(r.ParentRowNo < 0 ? r.OldParentRow : r.ParentRowNo), "n");
    h.Submit("tablerecid", RecordIdText(r.RecordId), "n");
    h.Submit("idvalue", RecordIdText(r.IdValue), "n");
    h.Submit("oldidvalue", RecordIdText(r.OldIdValue), "n");
    h.Submit("newtrans", "f", "c");
    h.Submit("canceltrans", "f", "c");
    h.Submit("cancelremarks", "", "c");
    h.Submit("rowno", std::to_string(row), "n");
    h.Submit("newvalue", newvalue, "c");
    h.Submit("delflag", delflag, "c");
    h.Submit("oldvalue", HistoryValue(r, r.OldValue), "c");
    h.Submit("transdeleted", TransDeleted ? "t" : "f", "c");
    PostHistoryRow(h);
}

void TStoreData::PostHistoryRow(TXDS& h) {
    // A history row written again after a failure (a handler of its own) keeps its savepoint.
    const TXDS::TFailureEndsTransaction ends(h, FailureEndsSave() && !h.BeforePost);
    h.Post();
}

// Uses a detailed row only if the history table has a fieldname column, which tells the two table
// forms apart. Otherwise the cancellation goes into the change list.
void TStoreData::SaveCancelHistory(bool Detailed, const std::string& Remarks) {
    if (Detailed && Provider().FieldFound("fieldname", HistoryTable())) {
        TXDS& h = *historytable;
        h.Append(HistoryTable());
        h.Submit("MODIFIEDDATE", DateTimeToStr(DBM().GetServerDateTime()), "d");
        h.Submit("recordid", RecordIdText(LastSavedRecordId), "n");
        h.Submit("USERNAME", UserName, "c");
        h.Submit("newtrans", "f", "c");
        h.Submit("canceltrans", "t", "c");
        h.Submit("cancelremarks", Remarks, "c");
        h.Post();
        return;
    }
    // Emptying the list keeps changes collected earlier out of the cancellation entry;
    // SaveHistoryToTable then adds the stored history behind it.
    tracklist->Clear();
    tracklist->Add("<d>");
    tracklist->Add(HistoryDateLine());
    tracklist->Add("<cr>");
    tracklist->Add(Remarks);
    SaveHistoryToTable(true);
}
