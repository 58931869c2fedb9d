// The validator's field preparation for the quick load paths of web clients: one field of one row worked
// out by its mode of entry, stored and registered, and answered as one text holding the value, the row and
// the record id behind the value, separated by grave accents.
#include "transactions/uValidate.h"

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/ClientDataSet.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

std::string TValidate::PreparedFieldText(const std::string& value, int RowNo) const {
    return value + "`" + IntToStr(RowNo) + "`" + FloatToStr(IdValue);
}

void TValidate::CollectQueryVars(TXDS* q) {
    if (FormLoadPrepareField && q && q->CDS) G().GetUsedGlobalVarsInSqlParams(q->CDS.get());
}

// An expression result that names a field of the definition is no value.
void TValidate::ClearFieldNameValue(std::string& value) {
    if (sdef->GetField(Trim(value))) value.clear();
}

bool TValidate::AcceptValue(pFld xfld, int RowNo, std::string& value) {
    value = GetValue(xfld->FieldName, RowNo);
    if (xfld->DataType == "n" && G().strtofloatz(value) == 0) value.clear();
    if (!value.empty() || xfld->cexp.empty() || !Parser->EvalPrepared(xfld->Exprn)) return false;
    value = Parser->Value();
    NumberFormat(xfld, value);
    StoreFieldValue(xfld, RowNo, value, 0);
    return true;
}

std::string TValidate::Prepare_Selected_Field(pFld xfld, const std::string& visibleDCs, int RowNo) {
    TFld& f = *xfld;
    Trace("Preparing " + f.FieldName + "-" + f.ModeofEntry);
    dependcall = true;
    ErrorStr.clear();
    fld = xfld;
    std::string value;
    IdValue = 0;
    const std::string mode = LowerCase(f.ModeofEntry);
    const bool numeric = f.DataType == "n";
    try {
        if (f.txtSelection) {
            value = GetValue(f.FieldName, RowNo);
            if (value.empty()) ExpressionValue(xfld, RowNo, value);
            if (!value.empty()) {
                Query = f.QSelect.get();
                IdValue = 0;
                if (!ValidatePickList(xfld, value, RowNo)) {
                    value.clear();
                    IdValue = 0;
                } else {
                    CollectQueryVars(f.QSelect.get());
                    value = ColumnText(Query, f.searchcol);
                    IdValue = f.SourceKey ? ColumnNumber(Query, 0) : 0;
                }
                NumberFormat(xfld, value);
                StoreFieldValue(xfld, RowNo, value, IdValue);
            }
        } else if (mode == "accept") {
            const bool computed = AcceptValue(xfld, RowNo, value);
            if ((value.empty() || computed) && FieldParentsBound(xfld, RowNo) && f.QSelect) {
                OpenFieldQuery(f, RowNo, value);
                CollectQueryVars(f.QSelect.get());
                value = FirstColumnByType(f, f.QSelect.get(), value);
                NumberFormat(xfld, value);
                StoreFieldValue(xfld, RowNo, value, 0);
            }
        } else if (mode == "select" && f.FromList) {
            if (FieldParentsBound(xfld, RowNo)) {
                value = GetValue(f.FieldName, RowNo);
                if (value.empty() && !f.cexp.empty()) {
                    if (Parser->EvalPrepared(f.Exprn)) value = Parser->Value();
                    ClearFieldNameValue(value);
                    NumberFormat(xfld, value);
                    StoreFieldValue(xfld, RowNo, value, 0);
                }
            }
        } else if (mode == "select") {
            IdValue = 0;
            value = GetValue(f.FieldName, RowNo);
            const bool listed = f.Autoselect || !f.ComponentType.empty();
            if ((value.empty() && !f.cexp.empty()) || listed) {
                if (value.empty() && !f.cexp.empty() && Parser->EvalPrepared(f.Exprn))
                    value = Parser->Value();
                if (!value.empty() || listed) {
                    if (f.QSelect && FieldParentsBound(xfld, RowNo)) {
                        OpenFieldQuery(f, RowNo, value);
                        CollectQueryVars(f.QSelect.get());
                        const bool locate = visibleDCs != "loaddata" ||
                                            (G().AutoselectCompatibility && f.ComponentType.empty());
                        SettleDropDown(f, value, true, locate, true);
                    }
                    NumberFormat(xfld, value);
                    StoreFieldValue(xfld, RowNo, value, IdValue);
                }
            }
        } else if (mode == "fill") {
            const pFld link = sdef->GetField(f.LinkField);
            if (!link) {
                Trace("Master field of " + f.FieldName + " is not found.");
                return "";
            }
            const std::string mv = fStoreData->GetFieldValue(link->FieldName, RowNo);
            bool suggest = true;  // not when the link field has a value but no query
            if (!mv.empty()) {
                Query = link->QSelect.get();
                if (Query && !IsQueryOpen(Query)) {
                    QueryOpen(link->QSelect, RowNo, "0", value);
                    Query = link->QSelect.get();
                    CollectQueryVars(f.QSelect.get());
                    value = LocateInColumn(Query, link->searchcol, GetValue(link->FieldName, RowNo))
                                ? ColumnText(Query, f.SourceField)
                                : std::string();
                } else if (Query) {
                    value = ColumnText(Query, f.SourceField);
                } else {
                    suggest = false;
                }
            }
            if (suggest && f.Suggestive && !numeric) {
                const std::string suggested = Parser->GetVarValue(f.FieldName);
                if (!suggested.empty()) value = suggested;
            }
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        } else if (mode == "autogenerate" && fStoreData->GetFieldIndex(f.FieldName, RowNo) < 0) {
            if (!FormLoadPrepareField) {
                value = fStoreData->GetLastNo(f.FieldName, true);
                NumberFormat(xfld, value);
            }
            StoreFieldValue(xfld, RowNo, value, 0);
        } else if (mode == "calculate") {
            if (!f.cexp.empty() && Parser->EvalPrepared(f.Exprn)) {
                value = Parser->Value();
                NumberFormat(xfld, value);
                StoreFieldValue(xfld, RowNo, value, 0);
            }
        }
        if (FormLoadPrepareField && !f.cexp.empty()) G().GetUsedGlobalVarsInExpr(f.cexp);
    } catch (const std::exception& e) {
        fStoreData->SubmitValue(f.FieldName, RowNo, value, "", 0, 0, 0);
        ErrorStr = e.what();
    }
    Trace("Field Value - " + value);
    const std::string result = PreparedFieldText(value, RowNo);
    if (!ErrorStr.empty()) Trace("Error in prepare field : " + ErrorStr);
    return result;
}

std::string TValidate::Prepare_Selected_Field(pFld xfld, int RowNo, const std::string& fval) {
    TFld& f = *xfld;
    Trace("Preparing " + f.FieldName + "-" + f.ModeofEntry);
    ErrorStr.clear();
    fld = xfld;
    std::string value = fval;
    IdValue = 0;
    const std::string mode = LowerCase(f.ModeofEntry);
    // A plain text search: dc1 is also found inside dc12.
    const bool frameShown = dependcall || Pos("dc" + IntToStr(f.FrameNo), sdef->visibleDCs) > 0;
    if (f.txtSelection) {
        value = GetValue(f.FieldName, RowNo);
        if (value.empty()) ExpressionValue(xfld, RowNo, value);
        if (!value.empty()) {
            Query = f.QSelect.get();
            IdValue = 0;
            if (frameShown) {
                if (!ValidatePickList(xfld, value, RowNo)) {
                    value.clear();
                    IdValue = 0;
                } else {
                    value = ColumnText(Query, f.searchcol);
                    IdValue = f.SourceKey ? ColumnNumber(Query, 0) : 0;
                }
            } else if (f.SourceKey && ValidatePickList(xfld, value, RowNo)) {
                value = ColumnText(Query, f.searchcol);
                IdValue = ColumnNumber(Query, 0);
            }
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, IdValue);
        }
    } else if (mode == "accept") {
        AcceptValue(xfld, RowNo, value);
        if (f.QSelect) {
            OpenFieldQuery(f, RowNo, value);
            value = FirstColumnByType(f, f.QSelect.get(), value);
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    } else if (mode == "select" && f.FromList) {
        if (f.Exprn >= 0 && Parser->EvalPrepared(f.Exprn)) {
            value = Parser->Value();
            ClearFieldNameValue(value);
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    } else if (mode == "select") {
        IdValue = 0;
        value = GetValue(f.FieldName, RowNo);
        const bool listed = f.Autoselect || !f.ComponentType.empty();
        if (!f.cexp.empty() || listed) {
            if (Parser->EvalPrepared(f.Exprn)) value = Parser->Value();
            if (!value.empty() || listed) {
                if (f.QSelect && frameShown) {
                    OpenFieldQuery(f, RowNo, value);
                    SettleDropDown(f, value, true, true, true);
                }
                NumberFormat(xfld, value);
                StoreFieldValue(xfld, RowNo, value, IdValue);
            }
        }
    } else if (mode == "fill" && !Loading && !dependcall) {
        const pFld link = sdef->GetField(f.LinkField);
        if (!link) {
            Trace("Master field of " + f.FieldName + " is not found.");
            return "";
        }
        Query = link->QSelect.get();
        if (IsQueryOpen(Query)) {
            value = ColumnText(Query, f.SourceField);
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    } else if (mode == "fill") {
        Trace("Finding linkfield");
        const pFld link = sdef->GetField(f.LinkField);
        if (!link) {
            ErrorStr = "Unable to find LinkField for " + GetFieldCaption(xfld, RowNo);
            return "";
        }
        Trace("Linkfield found and assigning Query from link field");
        value = LinkFieldValue(*link, f, RowNo, value);
        NumberFormat(xfld, value);
        StoreFieldValue(xfld, RowNo, value, 0);
    } else if (mode == "autogenerate") {
        value = fStoreData->GetFieldValue(f.FieldName, RowNo);
        StoreFieldValue(xfld, RowNo, value, 0);
    } else if (mode == "calculate") {
        if (!f.cexp.empty() && Parser->EvalPrepared(f.Exprn)) {
            value = Parser->Value();
            NumberFormat(xfld, value);
            StoreFieldValue(xfld, RowNo, value, 0);
        }
    }
    Trace("Field Value - " + value);
    const std::string result = PreparedFieldText(value, RowNo);
    if (!ErrorStr.empty()) Trace(ErrorStr);
    return result;
}
