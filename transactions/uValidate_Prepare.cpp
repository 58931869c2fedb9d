// The validator's field preparation for a form being rendered: the starting value of a field by its mode
// of entry, drop-down values settled against their query, expression values, and the refresh of the fields
// that depend on a drop-down whose value changed. Every value is stored and registered, so fields prepared
// later read those prepared before them.
#include "transactions/uValidate.h"

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/ClientDataSet.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

// The three tests run in this order, so an expression is evaluated only if it exists and its
// parent fields are bound. On false, value keeps what the caller put in.
bool TValidate::ExpressionValue(pFld xfld, int row, std::string& value) {
    if (xfld->cexp.empty() || !FieldParentsBound(xfld, row) || !Parser->EvalPrepared(xfld->Exprn))
        return false;
    value = Parser->Value();
    return true;
}

void TValidate::NumberFormat(pFld xfld, std::string& value) {
    if (xfld->DataType == "n") value = FormatNumber(xfld, value);
}

// Settles a drop-down value against its open query in two steps: a single record may be taken by
// itself, then the value is looked up. Results come back through value and IdValue, with the id
// read from column 0 of the matching record when the field has a SourceKey.
void TValidate::SettleDropDown(TFld& f, std::string& value, bool oneRecordRule, bool locate,
                               bool clearNotFound) {
    TXDS* q = f.QSelect.get();
    if (oneRecordRule && f.Autoselect && RecordCount(q) == 1) {
        q->CDS->First();
        value = ColumnText(q, f.searchcol);
        if (f.SourceKey) IdValue = ColumnNumber(q, 0);
    }
    if (!locate) return;
    if (LocateInColumn(q, f.searchcol, value)) {
        if (f.SourceKey) IdValue = ColumnNumber(q, 0);
    } else if (clearNotFound) {
        // Value and id are cleared together, so no id remains for a value the query does not
        // contain. Callers that pass clearNotFound as false keep both.
        value.clear();
        IdValue = 0;
    }
}

// Finds the starting value of a field by its mode of entry, stores it and returns its record.
// Fields have to be prepared in order: expressions, queries and "fill" fields read what earlier
// fields stored, registered or left open. A "fill" field without its link field gives null.
PFieldRec TValidate::PrepareField(pFld xfld, int RowNo) {
    TFld& f = *xfld;
    Trace("Preparing " + f.FieldName + "-" + f.ModeofEntry);
    fld = xfld;
    std::string value;
    const std::string mode = LowerCase(f.ModeofEntry);
    // The pick-list flag is tested before the mode, so such a field never reaches the branches
    // below. A stored value is preferred over the expression, and an empty value is neither
    // checked nor stored.
    if (f.txtSelection) {
        value = GetValue(f.FieldName, RowNo);
        if (value.empty()) ExpressionValue(xfld, RowNo, value);
        if (!value.empty()) {
            Query = f.QSelect.get();
            if (ValidatePickList(xfld, value, RowNo)) {
                value = ColumnText(Query, f.searchcol);
                IdValue = f.SourceKey ? ColumnNumber(Query, 0) : 0;
            } else {
                value.clear();
                IdValue = 0;
            }
            StoreFieldValue(xfld, RowNo, value, IdValue);
        }
    } else if (mode == "accept") {
        const bool bound = FieldParentsBound(xfld, RowNo);
        if (!f.cexp.empty() && bound && Parser->EvalPrepared(f.Exprn)) {
            value = Parser->Value();
            NumberFormat(xfld, value);
            // Stored before the query is opened, so the query can use it. Where both exist, the
            // first column of the query then replaces the expression's value.
            StoreFieldValue(xfld, RowNo, value, 0);
        }
        if (f.QSelect && bound) {
            OpenFieldQuery(f, RowNo, value);
            value = FirstColumnByType(f, f.QSelect.get(), value);
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    } else if (mode == "select" && f.FromList) {
        // A fixed list has no query to settle against, so only the expression can supply a value
        // here.
        if (f.Exprn >= 0 && FieldParentsBound(xfld, RowNo) && Parser->EvalPrepared(f.Exprn)) {
            value = Parser->Value();
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    } else if (mode == "select") {
        // IdValue is shared by all fields. Without this reset, the id of a field prepared earlier
        // would be stored with this one.
        IdValue = 0;
        ExpressionValue(xfld, RowNo, value);
        if (f.QSelect && FieldParentsBound(xfld, RowNo)) {
            // In fast mode the query stays closed if there is no value to look up and no single
            // record to take. With FastDataFlag on, Autoselect off and an empty value it is
            // skipped; an expression result of "A1" opens it.
            if (!(FastDataFlag && !f.Autoselect && value.empty())) {
                OpenFieldQuery(f, RowNo, value);
                SettleDropDown(f, value, true, true, true);
            }
            NumberFormat(xfld, value);
        }
        // An empty value is stored only if the query is open, that is, when there was a list to
        // settle it against.
        if (!value.empty() || IsQueryOpen(f.QSelect.get())) StoreFieldValue(xfld, RowNo, value, IdValue);
    } else if (mode == "fill") {
        const pFld link = sdef->GetField(f.LinkField);
        if (!link) {
            Trace("Master field of " + f.FieldName + " is not found.");
            return nullptr;
        }
        if (!fStoreData->GetFieldValue(link->FieldName, RowNo).empty()) {
            Query = link->QSelect.get();
            // The query of the link field is read at its current record and not opened here, so
            // the link field must have been prepared first. With a closed query nothing is stored.
            if (IsQueryOpen(Query)) {
                value = ColumnText(Query, f.SourceField);
                NumberFormat(xfld, value);
                StoreFieldValue(xfld, RowNo, value, 0);
            }
        }
    } else if (mode == "autogenerate" && fStoreData->GetFieldIndex(f.FieldName, RowNo) < 0) {
        // Reached only while the row has no record of this field, so preparing the form again does
        // not draw another number.
        value = fStoreData->GetLastNo(f.FieldName, true);
        NumberFormat(xfld, value);
        StoreFieldValue(xfld, RowNo, value, 0);
    } else if (mode == "calculate" || mode == "autogenerate") {
        // An auto number that already has a record lands here as well and changes only if it has
        // an expression.
        if (!f.cexp.empty() && FieldParentsBound(xfld, RowNo) && Parser->EvalPrepared(f.Exprn)) {
            value = Parser->Value();
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    }
    Trace("Field Value - " + value);
    return fStoreData->GetFieldRec(xfld->FieldName, RowNo);
}

// Takes the starting row, value and id from a record. Without one it answers row 1 and leaves both
// value and IdValue as they were.
int TValidate::RecordStart(PFieldRec frec, std::string& value) {
    if (!frec) return 1;
    value = frec->Value;
    IdValue = frec->IdValue;
    return frec->RowNo;
}

// Opens the query of a drop-down, settles its value and refreshes the dependents if the value
// changed. Fields that are no query drop-down return their record untouched.
PFieldRec TValidate::LoadDropDown(pFld xfld, PFieldRec frec) {
    TFld& f = *xfld;
    if (!SameText(f.ModeofEntry, "select") || f.FromList || f.txtSelection) return frec;
    Trace("Loading drop down " + f.FieldName);
    fld = xfld;
    std::string value;
    const int row = RecordStart(frec, value);
    // Without parents in the grid the list does not vary by row, so loading it for row 1 is enough
    // and later rows return at once.
    if (frec && !f.HasGridParents && row > 1) return frec;
    const bool bound = FieldParentsBound(xfld, row);
    bool computed = false;
    if (!f.cexp.empty() && value.empty() && bound && Parser->EvalPrepared(f.Exprn)) {
        value = Parser->Value();
        computed = true;
    }
    if (f.QSelect && bound) {
        // In fast mode the query is opened only for Autoselect or for a value the expression has
        // just produced; a value that came from the record does not open it.
        if (!(FastDataFlag && !f.Autoselect && !computed)) {
            OpenFieldQuery(f, row, value);
            // A field with a ComponentType keeps a value that is not in the query; without one the
            // value is cleared.
            SettleDropDown(f, value, !value.empty(), true, f.ComponentType.empty());
        }
        NumberFormat(xfld, value);
    }
    if (IsQueryOpen(f.QSelect.get())) {
        // The old value is copied first, because frec may point to the very record that
        // StoreFieldValue changes. Read afterwards, it could equal the new value and the
        // dependents would not be refreshed.
        const std::string old = frec ? frec->Value : std::string();
        StoreFieldValue(xfld, row, value, IdValue);
        if (frec ? old != value : !value.empty()) RefreshDropDownDependents(xfld, row);
    }
    Trace("Field Value - " + value);
    // Without a record the work was done for row 1, so that is the row looked up.
    return frec ? frec : fStoreData->GetFieldRec(xfld->FieldName, 1);
}

// Recomputes the expression and stores the result. Null means there is no expression or a parent
// is not bound. If the evaluation fails, the value the record had is stored again.
PFieldRec TValidate::EvalExpression(pFld xfld, PFieldRec frec) {
    TFld& f = *xfld;
    std::string value;
    const int row = RecordStart(frec, value);
    if (f.cexp.empty() || !FieldParentsBound(xfld, row)) return nullptr;
    Trace("Evaluating expression of " + f.FieldName);
    if (Parser->EvalPrepared(f.Exprn)) value = Parser->Value();
    StoreFieldValue(xfld, row, value, IdValue);
    Trace("Field Value - " + value);
    return frec ? frec : fStoreData->GetFieldRec(xfld->FieldName, 1);
}

// Refreshes the dependents for the same row and collects in FldDependentFields the names of those
// lying in other frames.
void TValidate::RefreshDropDownDependents(pFld xfld, int RowNo) {
    FldDependentFields.assign(1, ',');
    if (!xfld->Dependents || Loading) return;
    TStructDef& def = *fStoreData->structdef;
    const bool popupSource = def.frames.at(static_cast<size_t>(xfld->FrameNo - 1))->Popup;
    for (int i = 0; i < xfld->Dependents->Count(); ++i) {
        const std::string& kinds = xfld->DependentTypes;
        // DependentTypes runs parallel to Dependents, one letter for each. A dependent beyond the
        // end of the text gets no letter and is refreshed like the others.
        const char kind = i < static_cast<int>(kinds.size()) ? kinds[static_cast<size_t>(i)] : '\0';
        if (kind == 'd' || kind == 'g') continue;
        const pFld dep = def.GetField((*xfld->Dependents)[i]);
        if (!dep) continue;
        // RowNo is passed on unchanged, and for a field outside a popup it is no row number of a
        // popup frame. Popup dependents are therefore refreshed only from a popup field.
        if (!popupSource && def.frames.at(static_cast<size_t>(dep->FrameNo - 1))->Popup) continue;
        RefreshField(dep, RowNo, false);
        const std::string item = dep->FieldName + ",";
        // Each name is kept between commas so that only whole names count as duplicates: ",tax,"
        // is not found in ",subtax,". After "total" and "tax" the text is ",total,tax,", which is
        // trimmed to "total,tax".
        if (dep->FrameNo != xfld->FrameNo && FldDependentFields.find("," + item) == std::string::npos)
            FldDependentFields += item;
    }
    // Without the leading and the trailing comma.
    FldDependentFields = FldDependentFields.size() < 2
                             ? std::string()
                             : FldDependentFields.substr(1, FldDependentFields.size() - 2);
}
