// The validator's field refresh: one field of one row recomputed from its SQL, its link field, its auto
// number or its expression; and the dependants of an auto number assigned during a save, recomputed,
// checked and handed to the row being written. Also the query steps that field refresh and field
// preparation share.
#include "transactions/uValidate.h"

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

// ---- query steps shared with field preparation -----------------------------------------------------

bool TValidate::HasFieldSQL(const TFld& f) {
    // SQL that is blank counts as none, so RefreshField goes on to the link field, auto number or
    // expression.
    return f.SQL && !Trim(f.SQL->Text()).empty();
}

std::string TValidate::ColumnText(TXDS* q, int col) {
    if (!q || !q->CDS || !q->CDS->Active() || col < 0 || col >= q->CDS->FieldCount()) return "";
    // Eof and Bof are both true only if there are no records. After a scan past the last record
    // just Eof is set, and the column can still be read.
    if (q->CDS->Eof() && q->CDS->Bof()) return "";
    return q->CDS->Fields(col).AsString();
}

// Answers an empty string for a query that is missing, closed or empty, and for an unknown column,
// so callers need no checks of their own.
std::string TValidate::ColumnText(TXDS* q, const std::string& name) {
    if (!q || !q->CDS || !q->CDS->Active() || q->CDS->IsEmpty()) return "";
    TField* f = q->CDS->FindField(name);
    return f ? f->AsString() : std::string();
}

// A missing or closed query counts as 0 records, so the tests for exactly one record fail for it.
int TValidate::RecordCount(TXDS* q) {
    return q && q->CDS && q->CDS->Active() ? q->CDS->RecordCount() : 0;
}

bool TValidate::IsQueryOpen(TXDS* q) {
    return q && q->CDS && q->CDS->Active();
}

// Moves the cursor to the record it finds, and callers then read other columns of that record.
// Case is ignored, but the whole value has to match.
bool TValidate::LocateInColumn(TXDS* q, int col, const std::string& value) {
    if (!IsQueryOpen(q) || col < 0 || col >= q->CDS->FieldCount()) return false;
    return q->CDS->Locate(q->CDS->Fields(col).FieldName(), value, loCaseInsensitive);
}

double TValidate::ColumnNumber(TXDS* q, int col) {
    return G().strtofloatz(ColumnText(q, col));
}

void TValidate::OpenFieldQuery(TFld& f, int RowNo, const std::string& value) {
    // DynamicSQL is a member that outlives the call. Emptying it for a field without dynamic
    // parameters keeps the text of a previous field out of this query.
    DynamicSQL = f.DynamicParams ? f.SQL->Text() : std::string();
    QueryOpen(f.QSelect, RowNo, "0", value);
}

// Takes the first column as the value for types c, n, t and d. Other types keep the current value.
std::string TValidate::FirstColumnByType(const TFld& f, TXDS* q, const std::string& current) {
    const std::string& t = f.DataType;
    if (t == "c" || t == "n" || t == "t") return ColumnText(q, 0);
    if (t == "d") {
        const std::string text = ColumnText(q, 0);
        // ColumnText also answers empty for a missing or closed query, so this return protects the
        // direct access to Fields(0) below.
        if (text.empty()) return "";
        return DateTimeToStr(q->CDS->Fields(0).AsDateTime());
    }
    return current;
}

// Keeps the store and the parser in step. A value that is only submitted would leave expressions
// working with the old one. The parser gets just the first letter of the data type.
void TValidate::StoreFieldValue(pFld f, int RowNo, const std::string& value, double id) {
    fStoreData->SubmitValue(f->FieldName, RowNo, value, "", id, 0, 0);
    Parser->RegisterVar(f->FieldName, LeftStr(f->DataType, 1), value);
}

// ---- RefreshField ----------------------------------------------------------------------------------

std::string TValidate::RefreshField(const std::string& fname, int rowno) {
    // An unknown name gives an empty string, the same as a field with an empty value.
    const pFld f = sdef->GetField(fname);
    return f ? RefreshField(f, rowno, false) : std::string();
}

// Recomputes one field for one row and returns its value. The first source that applies decides:
// SQL, link field, auto number, then expression. With depcall set, the expression runs even over a
// value that would otherwise be kept.
std::string TValidate::RefreshField(pFld xfld, int rowno, bool depcall) {
    // In the quick modes Prepare_Selected_Field does all the work and gets depcall through the
    // member dependcall.
    if (sdef->quickload || sdef->QuickDataFlag) {
        dependcall = depcall;
        return Prepare_Selected_Field(xfld, rowno, std::string());
    }
    TFld& f = *xfld;
    const bool service = G().IsService;
    const bool numeric = f.DataType == "n";
    Trace("Refresh Field - " + f.FieldName + " Row No " + IntToStr(rowno));

    PFieldRec rec = fStoreData->GetFieldRec(xfld->FieldName, rowno);
    const std::string current = rec ? rec->Value : std::string();
    // Tells whether an expression may overwrite the value; a field without a record is always open
    // to it. An accept field holding a typed 12 with AutoValue false keeps it, while a computed 12
    // is replaced. In a service only an empty value is replaced, and for numbers "0.00" counts as
    // empty.
    bool replaceable = true;
    if (rec) {
        const bool empty = numeric ? G().strtofloatz(current) == 0 : current.empty();
        if (service)
            replaceable = empty;
        else if (SameText(f.ModeofEntry, "accept"))
            replaceable = rec->AutoValue;
        else
            replaceable = empty && rec->AutoValue;
    }
    std::string result = current;

    // For a popup field, GetParentActiveRow registers the parent row that the SQL and expressions
    // below read. It also clears ErrorStr and refills ParentList, so callers cannot rely on either
    // across a refresh.
    const pfrm frame = sdef->frames.at(static_cast<size_t>(f.FrameNo - 1)).get();
    // The parent row of a popup field is that of the popup row being refreshed.
    if (frame->Popup) GetParentActiveRow(rowno, frame->PopIndex);
    Parser->RegisterVar("activerow", "n", IntToStr(rowno));

    if (HasFieldSQL(f)) {
        DynamicSQL = f.DynamicParams ? f.SQL->Text() : std::string();
        if (!f.txtSelection && SameText(f.ModeofEntry, "accept")) {
            // The SQL decides here whatever replaceable says. Its first column becomes the value,
            // and the current text is kept only for types FirstColumnByType does not convert.
            if (f.QSelect) OpenFieldQuery(f, rowno, current);
            result = FirstColumnByType(f, f.QSelect.get(), current);
            // Tested before the number is formatted, while the leading "++" is still in the text.
            if (StartsStr("++", result)) result = EvaluateTaxRows(xfld, rowno);
            if (numeric) result = FormatNumber(xfld, result);
            StoreFieldValue(xfld, rowno, result, 0);
        } else if (!f.txtSelection) {
            if (f.QSelect) OpenFieldQuery(f, rowno, current);
            TXDS* q = f.QSelect.get();
            result = fStoreData->GetFieldValue(f.FieldName, rowno);
            // LastIdValue has to be read straight after GetFieldValue, before another read from
            // the store can change it.
            IdValue = fStoreData->LastIdValue;
            if (result.empty() && !f.cexp.empty()) {
                Trace("Evaluating - " + f.cexp);
                if (Parser->Evaluate(f.cexp)) result = Parser->Value();
            }
            // A single record replaces even a value already stored if the field has Autoselect.
            if (RecordCount(q) == 1 && f.Autoselect) {
                q->CDS->First();
                result = ColumnText(q, f.searchcol);
                if (f.SourceKey) IdValue = ColumnNumber(q, 0);
            }
            // A value that is not in the query is cleared together with its id. If it is found,
            // the cursor stands on its record, so the id in column 0 belongs to it.
            if (!LocateInColumn(q, f.searchcol, result)) {
                result.clear();
                IdValue = 0;
            } else if (f.SourceKey) {
                IdValue = ColumnNumber(q, 0);
            }
            if (numeric) result = FormatNumber(xfld, result);
            StoreFieldValue(xfld, rowno, result, IdValue);
        } else {
            fStoreData->GetFieldValue(f.FieldName, rowno);
            IdValue = rec ? rec->IdValue : 0;
            if (current.empty() && !f.cexp.empty() && Parser->Evaluate(f.cexp)) result = Parser->Value();
            // An empty value is not checked against the pick list and not stored. One that fails
            // the check is stored as empty.
            if (!result.empty()) {
                if (!ValidatePickList(xfld, result, rowno)) {
                    result.clear();
                    IdValue = 0;
                }
                StoreFieldValue(xfld, rowno, result, IdValue);
            }
        }
    } else if (SameText(f.ModeofEntry, "fill")) {
        Trace("Finding linkfield");
        const pFld link = sdef->GetField(f.LinkField);
        if (!link) {
            // The stored value stays as it is, and the caller learns of the problem from ErrorStr.
            ErrorStr = "Unable to find LinkField for " + GetFieldCaption(xfld, rowno);
            return current;
        }
        Trace("Linkfield found and assigning Query from link field");
        result = LinkFieldValue(*link, f, rowno, current);
        if (!link->txtSelection && f.DataType == "n") result = FormatNumber(xfld, result);
        StoreFieldValue(xfld, rowno, result, 0);
    } else if (SameText(f.ModeofEntry, "autogenerate")) {
        result = fStoreData->GetLastNo(f.FieldName, true);
        StoreFieldValue(xfld, rowno, result, 0);
    } else if (f.cexp.empty()) {
        // Without any source the value is only brought into number format and made known to the
        // parser.
        if (numeric) {
            result = FormatNumber(xfld, result);
            fStoreData->SubmitValue(f.FieldName, rowno, result, "", 0, 0, 0);
        }
        Parser->RegisterVar(f.FieldName, LeftStr(f.DataType, 1), result);
    } else if (SameText(f.ModeofEntry, "calculate") || replaceable || depcall) {
        Trace("Evaluating - " + f.cexp);
        // Calculated fields and dependent calls always come here, other fields only if their value
        // may be replaced. If the evaluation fails, result still holds the current value, which is
        // stored again.
        if (Parser->Evaluate(f.cexp)) {
            result = Parser->Value();
            MarkUsedQuotedStr(xfld);
        }
        if (numeric) {
            // An empty numeric result is not stored, so the previous number stays. An empty text
            // is stored and clears the field.
            if (!result.empty()) {
                result = FormatNumber(xfld, result);
                StoreFieldValue(xfld, rowno, result, 0);
            }
        } else {
            StoreFieldValue(xfld, rowno, result, 0);
        }
        // Marks the value as computed, so the next refresh may replace it. The record is fetched
        // again because there may have been none before the value was stored. A service decides by
        // emptiness and does not need the mark.
        if (SameText(f.ModeofEntry, "accept") && !service)
            if (PFieldRec r = fStoreData->GetFieldRec(xfld->FieldName, rowno)) r->AutoValue = true;
    } else {
        // The value was entered or is otherwise protected, so it is returned and nothing is
        // stored.
        return current;
    }
    Trace("Refresh Field Value - " + result);
    return result;
}

// The value of a "fill" field from the query of its link field (shared with the web preparation); the
// fallback when the link field has no query.
std::string TValidate::LinkFieldValue(TFld& link, const TFld& f, int rowno, const std::string& fallback) {
    // Reads SourceField from the record of the link field's query that belongs to the row. An
    // ordinary link field has its query opened again for the row; a pick-list field reuses its
    // open query when that already stands on the right record.
    std::string result = fallback;
    if (!link.txtSelection) {
        Trace("Query assigned");
        Query = link.QSelect.get();
        if (!Query) return result;
        OpenFieldQuery(link, rowno, fStoreData->GetFieldValue(link.FieldName, rowno));
        // Read again because opening works on link.QSelect itself, and the pointer taken before
        // may no longer be the one in use.
        Query = link.QSelect.get();
        result = GetValue(link.FieldName, rowno);
        if (!result.empty()) {
            // Searches only if the cursor is not already on the link value. The comparison that
            // follows is made anew, so a failed search gives an empty string and not a column of
            // some other record: with "A1" wanted and "B2" current, nothing of "B2" is returned.
            if (LowerCase(ColumnText(Query, link.searchcol)) != LowerCase(result))
                LocateInColumn(Query, link.searchcol, result);
            result = LowerCase(ColumnText(Query, link.searchcol)) == LowerCase(result)
                         ? ColumnText(Query, f.SourceField)
                         : std::string();
        }
        return result;
    }
    Query = link.QSelect.get();
    const std::string mv = GetValue(link.FieldName, rowno);
    // The pick list is validated only if the query is closed or stands on another value. A failed
    // check gives an empty result.
    if (!IsQueryOpen(Query) || LowerCase(ColumnText(Query, link.searchcol)) != LowerCase(mv))
        return ValidatePickList(&link, mv, rowno) ? ColumnText(Query, f.SourceField) : std::string();
    return ColumnText(Query, f.SourceField);
}

// ---- RefreshAutoGen --------------------------------------------------------------------------------

std::string TValidate::RefreshAutoGen(TXDS& ModTable, const std::string& FldName,
                                      const std::string& NewValue) {
    // Stays empty on success; otherwise the error text is returned and the remaining dependents
    // are not handled. Rows and fields done before the error keep their new values.
    std::string result;
    const pFld numbered = sdef->GetField(FldName);
    if (!numbered || !numbered->deps) return result;
    // The new number goes into both the record and the parser before any dependent is refreshed,
    // since their expressions and queries read it.
    if (PFieldRec r = fStoreData->GetFieldRec(numbered->FieldName, 1)) r->Value = NewValue;
    Parser->RegisterVar(numbered->FieldName, LeftStr(numbered->DataType, 1), NewValue);
    if (numbered->deps->Count() > 0) Trace("Refreshing dependent fields of " + numbered->FieldName);
    ErrorStr.clear();
    const std::string table = LowerCase(ModTable.GetTable());
    const std::string lowerName = LowerCase(FldName);

    // Dependents are handled in list order, so each can build on the values of those before it.
    for (const std::string& name : *numbered->deps) {
        const pFld dep = sdef->GetField(name);
        if (!dep) continue;
        fld = dep;
        const bool calculate = SameText(dep->ModeofEntry, "calculate");
        // An accept field with a query is not counted here; it has to pass the test on its SQL
        // text further down.
        const bool acceptExpr = SameText(dep->ModeofEntry, "accept") && !dep->QSelect && !dep->cexp.empty();
        // Hands the value to the row being written, but only for fields of that table; others
        // change in the store alone. FieldValue is read at the moment of the call, so
        // FillFieldValue and ExitField must have run for this field first.
        const auto submit = [&] {
            if (LowerCase(dep->Tablename) == table)
                ModTable.Submit(dep->FieldName, FieldValue, LeftStr(dep->DataType, 1));
        };
        if (!dep->AsGrid) {
            bool qualifies = calculate || acceptExpr;
            if (!qualifies && dep->QSelect &&
                (SameText(dep->ModeofEntry, "select") || SameText(dep->ModeofEntry, "accept"))) {
                const std::string sql = dep->SQL ? LowerCase(dep->SQL->Text()) : std::string();
                // A query field qualifies only if its SQL names the numbered field and contains
                // "dual". Both are plain substring tests, so the name also counts as part of a
                // longer one.
                qualifies = ContainsStr(sql, lowerName) && ContainsStr(sql, "dual");
            }
            if (qualifies) {
                Parser->RegisterVar("ActiveRow", "n", "1");
                Parser->RegisterVar("activefield", "c", dep->FieldName);
                RefreshField(dep, 1, false);
                FillFieldValue(dep->FieldName, 1);
                // The recomputed value goes through the same check as one the user leaves. If it
                // is refused, nothing is submitted for this field and the save gets the message.
                if (!ExitField(dep->FieldName, 1, FieldValue, IdValue)) {
                    Trace(ErrorStr);
                    return ErrorStr;
                }
                submit();
            }
        } else if (calculate || acceptExpr) {
            const int frameNo = dep->FrameNo;
            TFrm& frame = *sdef->frames.at(static_cast<size_t>(frameNo - 1));
            // Not constant, because rows can be deleted inside the loop and the count is then read
            // again.
            int rows = fStoreData->GetRowCount(frameNo);
            for (int r = 1; r <= rows;) {
                int row = r;
                if (!frame.Popup) {
                    Parser->RegisterVar("ActivePRow", "n", IntToStr(r));
                    Parser->RegisterVar("activerow", "n", IntToStr(r));
                } else {
                    // Has to run before GetActualRowNo, which reads the "activeprow" registered
                    // here. A popup row without a parent row ends the whole refresh with the
                    // error.
                    GetParentActiveRow(r, frame.PopIndex);
                    if (!ErrorStr.empty()) {
                        Trace(ErrorStr);
                        return ErrorStr;
                    }
                    ActualRowNo = GetActualRowNo(r, frame.PopIndex);
                    // If the row is not found among the rows of its parent, its number in the
                    // frame is used.
                    if (ActualRowNo == 0) ActualRowNo = r;
                    Parser->RegisterVar("activerow", "n", IntToStr(ActualRowNo));
                    row = ActualRowNo;
                }
                Parser->RegisterVar("activefield", "c", dep->FieldName);
                RegRow(frameNo, row);
                RefreshField(dep, row, false);
                FillFieldValue(dep->FieldName, row);
                if (!ExitField(dep->FieldName, row, FieldValue, IdValue)) {
                    Trace(ErrorStr);
                    return ErrorStr;
                }
                if (StartsText("validrow", dep->FieldName)) {
                    const std::string valid = "validrow" + IntToStr(frameNo);
                    ValidRowPos = fStoreData->GetFieldIndex(valid, r);
                    if (TrimRows && ValidRowPos >= 0) {
                        const std::string& v = fStoreData->FieldList[static_cast<size_t>(ValidRowPos)]->Value;
                        // With TrimRows on, a row whose validrow field is empty or F is removed
                        // and not written.
                        if (v.empty() || SameText(v, "F")) {
                            RegRow(frameNo, r);
                            // The popup rows go first, since they are found through the values of
                            // the row that is deleted next.
                            if (frame.PopParent != -1) DeleteDetailRows(frameNo, r);
                            fStoreData->DeleteRow(frameNo, r);
                            rows = fStoreData->GetRowCount(frameNo);
                            // Removing the last row is an error unless the frame may be empty, and
                            // the message ends the refresh.
                            if (rows == 0 && !frame.AllowEmpty) {
                                ErrorStr = EmptyGridMessage(frame);
                                Trace(ErrorStr);
                                return ErrorStr;
                            }
                            // Leaves r unchanged, because the next row has taken this number. With
                            // 3 rows and row 2 deleted, rows is 2 and the former row 3 is handled
                            // as row 2.
                            continue;
                        }
                    }
                }
                submit();
                ++r;
            }
        }
        Trace(" ");
    }
    return result;
}

std::string TValidate::EmptyGridMessage(const TFrm& frame) const {
    // A frame captioned "Items" in a form "Invoice" gives "Items grid in Invoice should have
    // atleast one row."
    return frame.caption + " grid in " + sdef->Caption + " should have atleast one row.";
}
