// The validator's popup parent rows: popup rows are tied to the rows of their parent frame by value,
// through the bound fields "sub" + popup frame + "_" + parent field. Finding the popup rows of a parent
// row, the parent row of a popup row, deleting popup rows with their parent row, writing the parent values
// into a popup row and carrying a changed parent value into the popup rows.
#include "transactions/uValidate.h"

#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// Names the popup field that holds a copy of a parent field: popup frame 3 and parent field "item"
// give "sub3_item".
std::string BoundFieldName(int popupFrame, const std::string& parentField) {
    return "sub" + IntToStr(popupFrame) + "_" + parentField;
}

// A null field counts as not numeric, so callers can pass the result of GetField unchecked.
bool IsNumeric(const TFld* f) {
    return f && f->DataType == "n";
}

}  // namespace

// Takes an index from 0. An index outside the vector throws.
TPopgrid& TValidate::PopGrid(int PopIndex) const {
    return *sdef->popgrids.at(static_cast<size_t>(PopIndex));
}

// Takes a frame number from 1 and follows the frame's PopIndex to its popup definition.
TPopgrid& TValidate::PopGridOfFrame(int FrameNo) const {
    return PopGrid(sdef->frames.at(static_cast<size_t>(FrameNo - 1))->PopIndex);
}

// Reads the frame number behind a two-character prefix, up to three digits: "dc12" gives 12.
int TValidate::PopParentFrame(const TPopgrid& pg) const {
    return StrToInt(Copy(pg.Parent, 3, 3));
}

// Names are fetched by position from 1 until one is blank, so a gap ends the list and names behind
// it are not read.
std::vector<std::string> TValidate::ParentFieldNames(const std::string& pFields) const {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
        const std::string f = Trim(G().GetNthString(pFields, n));
        if (f.empty()) break;
        out.push_back(f);
    }
    return out;
}

// Describes a parent row from the popup's side: values come from the parent row, names are those
// of the bound popup fields. Item "A1" in the parent of popup 3 becomes "sub3_item=A1". The result
// can be handed to GetActualRows to find popup rows or, as ParentList, to SubmitParentValues to
// tie a new one.
void TValidate::GetParentValue(int frmno, int rowno, const std::string& pFields, TStringList& sList) {
    sList.Clear();
    for (const std::string& f : ParentFieldNames(pFields)) {
        std::string name = BoundFieldName(frmno, f);
        const pFld bound = sdef->GetField(name);
        if (bound) name = bound->FieldName;
        std::string v = fStoreData->GetFieldValue(f, rowno);
        // GetActualRows converts numeric entries with StrToFloat, which does not accept an empty
        // text, so a blank number becomes "0" here.
        if (IsNumeric(bound) && Trim(v).empty()) v = "0";
        sList.Add(name + "=" + v);
    }
}

// The reverse of GetParentValue: values come from the bound fields of a popup row, names are those
// of the parent fields. ParentList then describes a row of the parent frame, so it must not be
// passed to SubmitParentValues for a popup row.
void TValidate::GetPopRowParentValue(int frmno, int rowno, const std::string& pFields) {
    ParentList.Clear();
    for (std::string f : ParentFieldNames(pFields)) {
        const std::string child = BoundFieldName(frmno, f);
        const pFld parent = sdef->GetField(f);
        if (parent) f = parent->FieldName;
        std::string v = fStoreData->GetFieldValue(child, rowno);
        if (IsNumeric(parent) && Trim(v).empty()) v = "0";
        ParentList.Add(f + "=" + v);
        Trace("Parent Values = " + f + "=" + v);
    }
}

bool TValidate::PopRowMatches(int frmno, int row, const std::vector<BindingEntry>& entries) {
    // An empty list matches no row. Otherwise a popup without parent fields would claim all rows,
    // and the deletions built on this test would remove them.
    if (entries.empty()) return false;
    for (const BindingEntry& e : entries) {
        const std::string stored = fStoreData->GetFieldValue(e.name, row);
        if (e.numeric) {
            // An empty stored number does not match, not even an entry of 0; it is tested first
            // because StrToFloat cannot read it.
            if (stored.empty() || StrToFloat(stored) != e.number) return false;
        } else if (LowerCase(stored) != e.lowerValue) {
            return false;
        }
    }
    (void)frmno;
    return true;
}

// Splits the "name=value" items and converts each value once, so that comparing many rows does not
// parse it again. With lenient set numbers go through strtofloatz, otherwise through the strict
// StrToFloat.
std::vector<TValidate::BindingEntry> TValidate::BindingEntries(const TStringList& list, bool lenient) {
    std::vector<BindingEntry> out;
    for (int i = 0; i < list.Count(); ++i) {
        BindingEntry e;
        e.name = list.Names(i);
        const std::string value = list.ValueFromIndex(i);
        e.numeric = IsNumeric(sdef->GetField(e.name));
        if (e.numeric)
            e.number = lenient ? G().strtofloatz(value) : StrToFloat(value);
        else
            e.lowerValue = LowerCase(value);
        out.push_back(std::move(e));
    }
    return out;
}

// Returns the matching rows as comma text in rising order, such as "2,5,6", or an empty string.
// The deletions rely on that order when they walk the list backwards.
std::string TValidate::GetActualRows(int frmno, TStringList& PList) {
    const std::vector<BindingEntry> entries = BindingEntries(PList, false);
    std::string result;
    if (entries.empty()) return result;
    const int n = fStoreData->GetRowCount(frmno);
    for (int r = 1; r <= n; ++r)
        if (PopRowMatches(frmno, r, entries)) result += (result.empty() ? "" : ",") + IntToStr(r);
    return result;
}

// FrameNo is the popup frame, while Rowno is a row of its parent frame. A "0" counts as bound, and
// so does a popup without parent fields.
bool TValidate::IsParentFieldsBound(int FrameNo, int Rowno) {
    const TPopgrid& pg = PopGridOfFrame(FrameNo);
    for (const std::string& f : ParentFieldNames(pg.ParentField))
        if (fStoreData->GetFieldValue(f, Rowno).empty()) return false;
    return true;
}

// Writes all entries of ParentList into a popup row, including the auto-fill mark if the caller
// added it. The values go to the store only and are not registered in the parser.
void TValidate::SubmitParentValues(int RowNo) {
    for (int i = 0; i < ParentList.Count(); ++i)
        fStoreData->SubmitValue(ParentList.Names(i), RowNo, ParentList.ValueFromIndex(i), "", 0, 0, 0);
}

// Returns the first parent row whose values equal those bound in the popup row, or 0 if none does
// or the popup has no parent fields. ParentList is overwritten on the way.
int TValidate::FindParentRow(int RowNo, int Popindex) {
    const TPopgrid& pg = PopGrid(Popindex);
    const int P = PopParentFrame(pg);
    GetPopRowParentValue(pg.FrameNo, RowNo, pg.ParentField);
    const int n = fStoreData->GetRowCount(P);
    Trace("Parent Row count = " + IntToStr(n));
    const std::vector<BindingEntry> entries = BindingEntries(ParentList, true);
    if (entries.empty()) return 0;
    for (int r = 1; r <= n; ++r) {
        bool match = true;
        for (const BindingEntry& e : entries) {
            const std::string stored = fStoreData->GetFieldValue(e.name, r);
            if (e.numeric) {
                if (stored.empty() || G().strtofloatz(stored) != e.number) match = false;
            } else if (LowerCase(stored) != e.lowerValue) {
                match = false;
            }
            if (!match) break;
        }
        if (match) return r;
    }
    return 0;
}

// Reports through ErrorStr, which is cleared first, so callers test it for being empty. On failure
// nothing is registered and "activeprow" keeps its earlier value.
void TValidate::GetParentActiveRow(int RowNo, int Popindex) {
    ErrorStr.clear();
    const int r = FindParentRow(RowNo, Popindex);
    if (r == 0) {
        ErrorStr = "Active parentrow is not found.";
        return;
    }
    RegRow(PopParentFrame(PopGrid(Popindex)), r);
    Parser->RegisterVar("activeprow", "n", IntToStr(r));
    Trace("Parent Row = " + IntToStr(r));
}

// Gives the parent row without registering it and without touching ErrorStr.
int TValidate::GetParentActiveRowNo(int RowNo, int Popindex) {
    const int r = FindParentRow(RowNo, Popindex);
    if (r > 0) Trace("Curren Parent Row = " + IntToStr(r));
    return r;
}

void TValidate::DeleteRowsOfList(int frmno) {
    const std::vector<std::string> rows = SplitString(ActualRows.CommaText(), ",");
    // Works from the last number to the first, as each deletion moves the rows behind it.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (!it->empty()) fStoreData->DeleteRow(frmno, StrToInt(*it));
}

// Deletes the popup rows tied to one parent row, in each popup frame below that parent frame. They
// are found through the values of the parent row, so this has to run before that row is itself
// deleted. ParentList and ActualRows are overwritten, and callers must refill them afterwards.
void TValidate::DeleteDetailRows(int frmno, int RowNo) {
    for (const auto& p : sdef->popgrids) {
        if (p->ParentFrameNo != frmno) continue;
        GetParentValue(p->FrameNo, RowNo, p->ParentField, ParentList);
        ActualRows.SetCommaText(GetActualRows(p->FrameNo, ParentList));
        DeleteRowsOfList(p->FrameNo);
    }
}

// Removes the popup rows that no longer have a parent row.
void TValidate::DeletePopRows(int PopFrmNo) {
    const int popIndex = sdef->frames.at(static_cast<size_t>(PopFrmNo - 1))->PopIndex;
    int n = fStoreData->GetRowCount(PopFrmNo);
    int r = 1;
    while (r <= n) {
        GetParentActiveRow(r, popIndex);
        if (ErrorStr.empty()) {
            ++r;
        } else {
            // r is not advanced here, because the next row moves into the freed number. If row 2
            // of 3 goes, n becomes 2 and the former row 3 is checked as row 2.
            fStoreData->DeleteRow(PopFrmNo, r);
            n = fStoreData->GetRowCount(PopFrmNo);
        }
    }
}

// Carries a changed parent value into the popup rows that still hold the old one. The list is
// built from the parent row, then the entry of the changed field is set back to its old value,
// since the popup rows are still bound to that. If the row has an empty parent field, nothing is
// carried over.
void TValidate::UpdatePopParentChanges(pFld fd, const std::string& v, const std::string& ov, int rowno) {
    const TPopgrid& pg = PopGrid(fd->PopIndex);
    if (!IsParentFieldsBound(pg.FrameNo, rowno)) return;
    GetParentValue(pg.FrameNo, rowno, pg.ParentField, ParentList);
    std::string name = BoundFieldName(pg.FrameNo, fd->FieldName);
    const pFld bound = sdef->GetField(name);
    if (bound) name = bound->FieldName;
    const std::string old = (IsNumeric(bound) && Trim(ov).empty()) ? std::string("0") : ov;
    const int at = ParentList.IndexOfName(name);
    // Written whole: an empty old value stays an entry, so only rows bound to the empty value are found.
    if (at >= 0)
        ParentList.SetStrings(at, name + "=" + old);
    else
        ParentList.Add(name + "=" + old);
    // The rows are collected before the first one is changed, because a row that has received the
    // new value no longer matches the list.
    ActualRows.SetCommaText(GetActualRows(pg.FrameNo, ParentList));
    for (const std::string& row : ActualRows) {
        fStoreData->SubmitValue(name, StrToInt(row), v, "", 0, 0, 0);
        Parser->RegisterVar(name, LeftStr(fd->DataType, 1), v);
    }
}

// Converts a row number of the popup frame into its position among the rows of the active parent:
// with rows 4, 5 and 6, row 5 gives 2. The result is 0 if the row is not among them. "activeprow"
// must be registered first, as GetParentActiveRow does.
int TValidate::GetActualRowNo(int RowNo, int PopIndex) {
    const TPopgrid& pg = PopGrid(PopIndex);
    const int parentRow = StrToIntDef(Parser->GetVarValue("activeprow"), 0);
    GetParentValue(pg.FrameNo, parentRow, pg.ParentField, ParentList);
    ActualRows.SetCommaText(GetActualRows(pg.FrameNo, ParentList));
    const int at = ActualRows.IndexOf(IntToStr(RowNo));
    return at < 0 ? 0 : at + 1;
}
