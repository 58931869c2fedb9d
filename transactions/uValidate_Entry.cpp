// Field entry and exit: a field's value computed, looked up, checked against its list or numbered when
// the field is entered, and normalised, checked and stored when it is left.
#include "transactions/uValidate.h"

#include <algorithm>
#include <optional>

#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate_Internal.h"

using namespace platform;

namespace {

std::string TypeLetter(const TFld& f) {
    return LowerCase(LeftStr(f.DataType, 1));
}

// The items of a multi-value text, from the first until an empty one.
std::vector<std::string> Items(TGeneralFunctions& g, const std::string& value, const std::string& separator) {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
        const std::string item =
            separator.empty() ? g.GetNthString(value, n) : g.GetNthString(value, n, separator);
        if (item.empty()) break;
        out.push_back(item);
    }
    return out;
}

// The text of column `col` of the current row; "" without rows or without the column.
std::string Column(TClientDataSet& rows, int col) {
    if (!rows.Active() || rows.IsEmpty() || col < 0 || col >= rows.FieldCount()) return {};
    return rows.Fields(col).AsString();
}

}  // namespace

void TValidate::RegisterField(pFld f, const std::string& value) {
    Parser->RegisterVar(f->FieldName, LeftStr(f->DataType, 1), value);
}

std::string TValidate::InvalidSelection(const std::string& value, pFld f, int rowno, const char* word) {
    return std::string("Invalid ") + word + " \"" + value + "\" in " + GetFieldCaption(f, rowno);
}

bool TValidate::EvaluateExpression(bool markQuoted) {
    if (fld->Exprn < 0) return false;
    Trace("Evaluating - " + fld->cexp);
    if (!Parser->EvalPrepared(fld->Exprn)) return false;
    FieldValue = Parser->Value();
    if (markQuoted) MarkUsedQuotedStr(fld);
    return true;
}

void TValidate::OpenFieldDataset(pFld f, int RowNo, const std::string& fValue) {
    DynamicSQL = f->DynamicParams && f->SQL ? f->SQL->Text() : std::string();
    if (f->Refresh) f->QSelect->close();
    QueryOpen(f->QSelect, RowNo, "", fValue);
    Query = XQuery;
}

bool TValidate::ListedIn(TClientDataSet& rows, int col, const std::string& value) {
    if (col < 0 || col >= rows.FieldCount()) throw EDatabaseError("Field index out of range");
    rows.Locate(rows.Fields(col).FieldName(), value, loCaseInsensitive);
    return LowerCase(Column(rows, col)) == LowerCase(value);
}

TXDS* TValidate::ValueRowsFor(const TFld& f, const std::string& value, double idValue) {
    TGeneralFunctions& g = G();
    TXDS* list = f.QSelect.get();
    // The whole list stays where its rows are read for more than one value's check: a list already open,
    // one row chosen for an empty value or by the record id, several values, a text made per value, a
    // list read again each time or by pages; and where its order could choose among equal values.
    if (!OnWebSave || !list || !list->CDS || validate::IsOpen(*list) || value.empty() || f.Autoselect ||
        f.CommaSelection || f.DynamicParams || f.HasParams || f.Refresh || g.RemoteLogin ||
        g.pagination_pagesize > 0 || g.pagination_pageno > 0 || (g.FromAdr && f.SourceKey && idValue != 0) ||
        !IsValidIdent(f.SourceField))
        return nullptr;
    const std::string sql = Trim(validate::CommandText(*list));
    if (!StartsText("select", sql) || ContainsText(sql, "order by")) return nullptr;
    TValueRows& kept = ValueRows[&f];
    if (!kept.rows || kept.list != sql) {
        // The condition is the one the source column's look-up index serves (made by the import for a field
        // that allows no duplicates): lower(column as text) on PostgreSQL, whose index holds
        // lower(column::text); the plain column on MySQL and MariaDB, whose index is the column under its
        // case-insensitive collation, which compares it as lower() would. The checks below compare the rows
        // again as the whole list would.
        const std::string kind = LowerCase(qop->dbm->Connection ? qop->dbm->Connection->DbType : "");
        const std::string column = Concat("qo_pick.", f.SourceField);
        const std::string condition =
            kind == "postgre"      ? Concat("lower(cast(", column, " as text)) = lower(:qo_pickvalue)")
            : IsMySqlDialect(kind) ? Concat(column, " = :qo_pickvalue")
                                   : Concat("lower(", column, ") = lower(:qo_pickvalue)");
        const std::string text = Concat("select * from (", sql, ") qo_pick where ", condition);
        kept.rows = NewDataset();
        validate::SetCommandText(*kept.rows, text);
        kept.list = sql;
        kept.value.clear();
    }
    return kept.rows.get();
}

std::vector<db::IDbConnection::AheadStatement> TValidate::ValueRowReadsAfter(const TFld& from) {
    std::vector<db::IDbConnection::AheadStatement> reads;
    if (Loading || !fStoreData) return reads;
    const auto at = std::find_if(sdef->flds.begin(), sdef->flds.end(),
                                 [&](const std::unique_ptr<TFld>& field) { return field.get() == &from; });
    if (at == sdef->flds.end()) return reads;
    // The header's fields after it, up to the first grid, as EnterField checks a select field's value.
    for (auto it = std::next(at); it != sdef->flds.end() && !(*it)->AsGrid; ++it) {
        const TFld& f = **it;
        if (f.DataType == "i" || LowerCase(f.ModeofEntry) != "select" || f.cl_multiselect || f.FromList ||
            f.txtSelection || !f.QSelect)
            continue;
        const int index = fStoreData->GetFieldIndex(f.FieldName, 1);
        if (index < 0) continue;
        const TFieldRec& r = *fStoreData->FieldList[static_cast<size_t>(index)];
        TXDS* rows = ValueRowsFor(f, r.Value, r.IdValue);
        if (!rows || validate::IsOpen(*rows)) continue;
        // The statement of the buffered read, whose dataset hands the driver its command and parameters
        // as a dataset without a buffer does.
        std::unique_ptr<TXDS> twin(qop->dbm->GetXDS(nullptr));
        twin->SetSqlText(validate::CommandText(*rows));
        twin->AssignParam(0, r.Value, "c");
        if (std::optional<db::IDbConnection::AheadStatement> st = TXDS::StatementAhead({twin.get(), false}))
            reads.push_back(std::move(*st));
    }
    return reads;
}

TXDS* TValidate::OpenValueRows() {
    TGeneralFunctions& g = G();
    const TFld& f = *fld;
    if (!ValueRowsFor(f, FieldValue, IdValue)) return nullptr;
    TValueRows& kept = ValueRows[&f];
    TXDS& q = *kept.rows;
    if (kept.value != FieldValue || !validate::IsOpen(q)) {
        q.close();
        kept.value.clear();
        try {
            q.AssignParam(0, FieldValue, "c");
            q.open();
        } catch (const std::exception& e) {
            // A source field the list does not give: the whole list is read.
            std::string note = "value rows : ";
            note += e.what();
            Trace(note);
            return nullptr;
        }
        kept.value = FieldValue;
    }
    // The checks compare the list's search column: these rows answer them only when that column is the
    // source field's and holds text (compared in the server as in the list).
    TClientDataSet& rows = *q.CDS;
    if (f.searchcol >= 0 && f.searchcol < rows.FieldCount()) {
        TField& searched = rows.Fields(f.searchcol);
        const std::string type = g.GetDataType(searched.DataType());
        if (!SameText(searched.FieldName(), f.SourceField) || (type != "Character" && type != "Text")) {
            q.close();
            kept.value.clear();
            return nullptr;
        }
    }
    return &q;
}

TXDS* TValidate::ValueRowsOf(const TFld* f, const std::string& value) const {
    const auto kept = ValueRows.find(f);
    if (kept == ValueRows.end() || !kept->second.rows || kept->second.value.empty() || !f->QSelect ||
        kept->second.list != Trim(validate::CommandText(*f->QSelect)))
        return nullptr;
    TXDS& q = *kept->second.rows;
    return validate::IsOpen(q) && LowerCase(kept->second.value) == LowerCase(value) ? &q : nullptr;
}

bool TValidate::SelectFromQuery(int RowNo, bool replaceable) {
    TGeneralFunctions& g = G();
    if (TXDS* one = OpenValueRows())
        Query = XQuery = one;
    else
        OpenFieldDataset(fld, RowNo, FieldValue);
    TClientDataSet& rows = *Query->CDS;
    if (FieldValue.empty() && replaceable) EvaluateExpression(false);
    if (rows.Active() && rows.RecordCount() == 1 && fld->Autoselect) {
        rows.First();
        FieldValue = Column(rows, fld->searchcol);
        if (fld->SourceKey) IdValue = g.strtofloatz(Column(rows, 0));
    }
    auto fail = [&](const std::string& item) {
        ErrorStr = InvalidSelection(item, fld, RowNo);
        return false;
    };
    if (fld->SourceKey && IdValue == 0 && !FieldValue.empty()) {
        const std::vector<std::string> items =
            fld->CommaSelection ? Items(g, FieldValue, fld->Separator) : std::vector<std::string>{FieldValue};
        // The value is looked up in the choices' second column; choices without one cannot give its id.
        for (const std::string& item : items)
            if (rows.FieldCount() < 2 || !ListedIn(rows, 1, item)) return fail(item);
        IdValue = g.strtofloatz(Column(rows, 0));
    }
    auto resolveId = [&]() {
        const bool found = rows.Active() && rows.FieldCount() > 0 &&
                           g.QueryLocate(rows, rows.Fields(0).FieldName(), IdValue);
        if (!found || g.strtofloatz(Column(rows, 0)) != IdValue) return fail(FieldValue);
        FieldValue = Column(rows, 1);
        return true;
    };
    if (g.FromAdr && fld->SourceKey && IdValue != 0) {
        if (!resolveId()) return false;
    } else if (IdValue != 0 && FieldValue.empty()) {
        if (!resolveId()) return false;
    }
    if (!fld->SourceKey && !FieldValue.empty()) {
        if (!fld->CommaSelection) {
            try {
                if (!ListedIn(rows, fld->searchcol, FieldValue)) return fail(FieldValue);
                FieldValue = Column(rows, fld->searchcol);
            } catch (const std::exception& e) {
                Trace(std::string("cds locate error : ") + e.what());
            }
        } else {
            for (const std::string& item : Items(g, FieldValue, fld->Separator))
                if (!ListedIn(rows, fld->searchcol, item)) return fail(item);
        }
    }
    return true;
}

bool TValidate::SelectFromPickList(int RowNo, bool replaceable) {
    auto fail = [&]() {
        ErrorStr = InvalidSelection(FieldValue, fld, RowNo);
        FieldValue.clear();
        IdValue = 0;
        return false;
    };
    if (FieldValue.empty() && replaceable && EvaluateExpression(false) && !FieldValue.empty() &&
        !ValidatePickList(fld, FieldValue, RowNo))
        return fail();
    if (!InFrame && !FieldValue.empty() && IdValue == 0 && !ValidatePickList(fld, FieldValue, RowNo))
        return fail();
    return true;
}

bool TValidate::SelectFromList(int RowNo, bool replaceable) {
    Query = fld->QSelect.get();
    if (!Query || !Query->CDS) return true;
    TClientDataSet& rows = *Query->CDS;
    if (FieldValue.empty() && replaceable) EvaluateExpression(false);
    if (rows.Active() && rows.RecordCount() == 1 && fld->Autoselect) {
        rows.First();
        FieldValue = Column(rows, 0);
    }
    if (FieldValue.empty()) return true;
    const std::vector<std::string> items =
        fld->CommaSelection ? Items(G(), FieldValue, fld->Separator) : std::vector<std::string>{FieldValue};
    for (const std::string& item : items)
        if (!ListedIn(rows, 0, item)) {
            ErrorStr = InvalidSelection(item, fld, RowNo);
            return false;
        }
    if (!fld->CommaSelection) FieldValue = Column(rows, 0);
    return true;
}

TValidate::TFill TValidate::FillFromLink(const std::string& FName, int RowNo, bool replaceable,
                                         bool& changed) {
    TGeneralFunctions& g = G();
    if (g.IsService && OnWebSave && fld->Suggestive) {
        Trace("Skipping fill field in EnterField : " + FName + " - " + FieldValue);
        return TFill::Done;
    }
    const bool runs = (!Loading && (!fld->Suggestive || replaceable)) || (Loading && fld->Tablename.empty());
    if (!runs) return TFill::Done;
    if (Loading && fld->Tablename.empty() && FillOnLoadFlds.IndexOf(FName) >= 0) return TFill::Accept;
    Trace("Finding linkfield in fieldenter function");
    pFld link = sdef->GetField(fld->LinkField);
    if (!link) {
        ErrorStr = "Unable to find LinkField for " + GetFieldCaption(fld, RowNo);
        return TFill::Reject;
    }
    Trace("Linkfield found and assigning Query from link field in fieldenter function");
    Query = link->QSelect.get();
    if (!link->txtSelection) {
        Trace("Query assigned in fieldenter function");
        if (!Query) return TFill::Done;
        OpenFieldDataset(link, RowNo, Parser->GetVarValue(fld->LinkField));
        const std::string linkValue = GetValue(fld->LinkField, RowNo);
        if (linkValue.empty()) return TFill::Done;
        TClientDataSet& rows = *Query->CDS;
        try {
            bool matches = LowerCase(Column(rows, link->searchcol)) == LowerCase(linkValue);
            if (!matches) matches = ListedIn(rows, link->searchcol, linkValue);
            if (matches) {
                TField* source = rows.FindField(fld->SourceField);
                FieldValue = source ? source->AsString() : std::string();
                changed = true;
            } else if (!Loading) {
                ErrorStr = InvalidSelection(FieldValue, link, RowNo, "Selection");
                return TFill::Reject;
            } else {
                Trace(InvalidSelection(FieldValue, link, RowNo, "Selection"));
            }
        } catch (const std::exception& e) {
            Trace(std::string("cds locate error : ") + e.what());
        }
        return TFill::Done;
    }
    if (InFrame) {
        ErrorStr.clear();
        return TFill::Reject;
    }
    const std::string linkValue = GetValue(fld->LinkField, RowNo);
    auto sourceValue = [&]() {
        TXDS* q = link->QSelect.get();
        TField* source = q && q->CDS && q->CDS->Active() ? q->CDS->FindField(fld->SourceField) : nullptr;
        return source && !q->CDS->IsEmpty() ? source->AsString() : std::string();
    };
    TXDS* q = link->QSelect.get();
    const bool open = q && q->CDS && q->CDS->Active();
    if (!open || LowerCase(Column(*q->CDS, link->searchcol)) != LowerCase(linkValue)) {
        if (ValidatePickList(link, linkValue, RowNo)) {
            FieldValue = sourceValue();
            IdValue = 0;
        }
    } else {
        FieldValue = sourceValue();
    }
    changed = true;
    return TFill::Done;
}

bool TValidate::EnterField(const std::string& FName, int RowNo) {
    ErrorStr.clear();
    pFld f = sdef->GetField(FName);
    if (!f) return false;
    fld = f;
    if (!f->AsGrid) RowNo = 1;
    FillFieldValue(FName, RowNo);
    TGeneralFunctions& g = G();
    const std::string type = TypeLetter(*f);

    bool replaceable = FieldValue.empty() || (type == "n" && ReadsAsZero(Trim(FieldValue)));
    if (FieldIndex != -1) {
        const TFieldRec& r = *fStoreData->FieldList[static_cast<size_t>(FieldIndex)];
        if (!g.IsService || OnWebSave)
            replaceable = replaceable && r.AutoValue;
        else
            replaceable = replaceable && (f->Exprn >= 0 || r.AutoValue);
    }
    bool changed = false;
    const bool popup = f->FrameNo >= 1 && f->FrameNo <= static_cast<int>(sdef->frames.size()) &&
                       sdef->frames[static_cast<size_t>(f->FrameNo - 1)]->Popup;
    Parser->RegisterVar("activerow", "n", IntToStr(popup ? ActualRowNo : RowNo));
    RegisterField(f, FieldValue);
    if (f->SourceKey) Parser->RegisterVar("id_" + FName, "n", FloatToStr(IdValue));

    const std::string mode = LowerCase(f->ModeofEntry);
    if (mode == "autogenerate") {
        if (!Loading) {
            // The checks of the select fields that follow go with the reads of the number's preview.
            fStoreData->ReadsAfterPreview = [this, f] { return ValueRowReadsAfter(*f); };
            const ScopeExit done([this] { fStoreData->ReadsAfterPreview = nullptr; });
            FillAutoGenValue(RowNo);
        } else if (g.PostAutoGen)
            QueuePostAutoGen(RowNo);
    } else if (mode == "accept") {
        Query = f->QSelect.get();
        const bool runs =
            Query && ((!Loading && (!f->Suggestive || replaceable)) || (Loading && f->Tablename.empty()));
        if (Loading && f->Tablename.empty() && FillOnLoadFlds.IndexOf(FName) >= 0) return true;
        if (runs) {
            OpenFieldDataset(f, RowNo, FieldValue);
            if (type == "c" || type == "n" || type == "t" || type == "d") FieldValue = Column(*Query->CDS, 0);
            if (StartsStr("++", FieldValue)) FieldValue = EvaluateTaxRows(f, RowNo);
            RegisterField(f, FieldValue);
            fStoreData->SubmitValue(FName, RowNo, FieldValue, "", 0, 0, 0);
            changed = true;
        }
        if (replaceable && f->Exprn >= 0) {
            EvaluateExpression(true);
            changed = true;
        }
    } else if ((mode == "select" && !Loading && !f->cl_multiselect) ||
               (g.AutoselectCompatibility && f->Autoselect)) {
        bool ok = true;
        if (f->FromList)
            ok = SelectFromList(RowNo, replaceable);
        else if (f->txtSelection)
            ok = SelectFromPickList(RowNo, replaceable);
        else if (f->QSelect)
            ok = SelectFromQuery(RowNo, replaceable);
        if (!ok) return false;
    } else if (mode == "fill") {
        switch (FillFromLink(FName, RowNo, replaceable, changed)) {
            case TFill::Reject:
                return false;
            case TFill::Accept:
                return true;
            case TFill::Done:
                break;
        }
    } else if (mode == "calculate") {
        if (!Loading || f->Tablename.empty()) {
            EvaluateExpression(true);
            changed = true;
        }
    }

    if (type == "n") FieldValue = FormatNumber(FieldValue);
    RegisterField(f, FieldValue);
    fStoreData->SubmitValue(FName, RowNo, FieldValue, "", IdValue, 0, 0);
    if (changed) {
        FieldIndex = fStoreData->GetFieldIndex(FName, RowNo);
        if (FieldIndex != -1) fStoreData->FieldList[static_cast<size_t>(FieldIndex)]->AutoValue = true;
    }
    return true;
}

void TValidate::FillAutoGenValue(int RowNo) {
    const std::string& name = fld->FieldName;
    if (FieldValue.empty()) {
        FieldValue = fStoreData->GetLastNo(name, true);
    } else if (FieldValue[0] == ':') {
        fStoreData->SetPrefix("", name, FieldValue.substr(1));
        FieldValue = fStoreData->GetLastNo(name, true);
    } else if (FromMap) {
        fStoreData->NoAutoGen(name);
        if (G().PostAutoGen) QueuePostAutoGen(RowNo);
    }
}

void TValidate::QueuePostAutoGen(int RowNo) {
    TGeneralFunctions& g = G();
    auto rec = std::make_unique<TAutoGenRec>();
    rec->Transid = fStoreData->TransType();
    rec->FieldName = fld->FieldName;
    rec->Schema = fStoreData->CompanyName();
    rec->TableName = fld->Tablename;
    rec->RType = "mod";
    rec->Value = FieldValue;
    rec->RecordId = fStoreData->GetParentDocId(fld->FrameNo, RowNo);
    rec->Rowno = RowNo;
    rec->Active = true;
    rec->RecordidUpdated = true;
    if (!g.AutoGenData) g.AutoGenData = std::make_unique<TAutoGenList>();
    g.AutoGenData->push_back(std::move(rec));
}

std::string TValidate::EvaluateTaxRows(pFld xfld, int RowNo) {
    if (!xfld->QSelect || !xfld->QSelect->CDS) return {};
    TClientDataSet& rows = *xfld->QSelect->CDS;
    if (!rows.Active() || rows.IsEmpty()) return {};
    TGeneralFunctions& g = G();
    TStringList codes, amounts;
    rows.First();
    const std::string target = Trim(g.GetNthString(Column(rows, 0), 2, ' '));
    for (; !rows.Eof(); rows.Next()) {
        const std::string code = rows.FieldByName("taxcode").AsString();
        Parser->RegisterVar("basicamount", "n", rows.FieldByName("basicamount").AsString());
        Parser->RegisterVar("rate", "n", rows.FieldByName("rate").AsString());
        Parser->Evaluate(rows.FieldByName("formula").AsString());
        const std::string amount = Parser->Value();
        amounts.Add(amount);
        Parser->RegisterVar(code, "n", amount);
        codes.Add(code);
    }
    double total = 0;
    std::string detail;
    for (int i = 0; i < codes.Count(); ++i) {
        total += g.strtofloatz(amounts[i]);
        detail += codes[i] + "," + amounts[i] + ",";
    }
    if (!detail.empty()) detail.pop_back();
    if (!target.empty()) fStoreData->SubmitValue(target, RowNo, detail, "", 0, 0, 0);
    return FloatToStr(total);
}

bool TValidate::ExitField(const std::string& FName, int RowNo, const std::string& FValue, double Id) {
    ErrorStr.clear();
    pFld f = sdef->GetField(FName);
    if (!f) return false;
    fld = f;
    if (!f->AsGrid) RowNo = 1;
    FieldValue = FValue;
    IdValue = Id;
    std::string copy = FValue;
    const std::string type = TypeLetter(*f);
    if (type == "n") {
        copy = FormatNumber(copy);
    } else if (type == "d" && !copy.empty()) {
        const char sep = DefaultFormatSettings().DateSeparator;
        const std::string emptyMask = std::string(1, sep) + "  " + sep;
        if (Trim(copy) != emptyMask && YearOf(StrToDateTime(copy)) <= 1900) copy.clear();
    }
    RegisterField(f, copy);
    if (f->SourceKey) Parser->RegisterVar("id_" + FName, "n", FloatToStr(IdValue));
    CurRow = RowNo;
    bool result = ValidateFieldValue(RowNo);
    const std::string lower = LowerCase(FName);
    if (StartsStr("sql_editor_", lower) && !copy.empty())
        result = CheckEditorSQL(ForIviewDef ? std::string() : fStoreData->TransType(), FName, copy);
    if (StartsStr("exp_editor_", lower) && !copy.empty())
        result = CheckEditorExpression(fStoreData->TransType(), FName, copy);
    fStoreData->SubmitValue(FName, RowNo, FieldValue, "", IdValue, 0, 0);
    return result;
}
