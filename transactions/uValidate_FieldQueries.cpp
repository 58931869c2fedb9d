// Field queries: the transaction's values put into designer SQL (braces, list braces, procedure-call
// arguments, bound parameters), the opening of the query with the paging of drop-downs, and the parser's
// SQL callbacks (firesql, sqlget, findrecord).
//
// Values go into the text only as literals: numbers are checked to be numbers, character values have
// their quotes doubled or are wrapped as literals, and the text inserted for one placeholder is never
// searched for further placeholders or procedure-call arguments.
#include "transactions/uValidate.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate_Internal.h"

using namespace platform;

namespace validate {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool IsNumberText(const std::string& s) {
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < n && IsDigit(s[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == n;
}

bool IsQuotedList(const std::string& s) {
    size_t i = 0, n = s.size();
    for (;;) {
        while (i < n && s[i] == ' ') ++i;
        if (i >= n || s[i] != '\'') return false;
        ++i;
        for (;;) {
            if (i >= n) return false;
            if (s[i] == '\'') {
                if (i + 1 < n && s[i + 1] == '\'') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        while (i < n && s[i] == ' ') ++i;
        if (i == n) return true;
        if (s[i] != ',') return false;
        ++i;
    }
}

std::string DoubleQuotes(const std::string& s, bool singles, bool doubles) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        out += c;
        if ((singles && c == '\'') || (doubles && c == '"')) out += c;
    }
    return out;
}

std::string ReplaceBraceGroups(const std::string& text,
                               const std::function<std::string(const std::string&)>& replace,
                               std::vector<std::pair<size_t, size_t>>* inserted) {
    std::string s = text;
    size_t from = 0;
    for (;;) {
        const size_t open = s.find('{', from);
        if (open == std::string::npos) break;
        const size_t close = s.find('}', open + 1);
        if (close == std::string::npos) throw EDatabaseError("Invalid SQL");
        const std::string value = replace(s.substr(open + 1, close - open - 1));
        s.replace(open, close - open + 1, value);
        if (inserted) inserted->emplace_back(open, open + value.size());
        from = open + value.size();
    }
    return s;
}

std::string CommandText(TXDS& q) {
    return q.CDS ? q.CDS->CommandText() : q.SqlText();
}

void SetCommandText(TXDS& q, const std::string& text) {
    if (q.CDS)
        q.CDS->SetCommandText(text);
    else
        q.SetSqlText(text);
}

bool IsOpen(TXDS& q) {
    return q.CDS ? q.CDS->Active() : q.Active();
}

}  // namespace validate

using validate::CommandText;
using validate::DoubleQuotes;
using validate::IsOpen;
using validate::SetCommandText;

std::string TValidate::NumberChecked(const std::string& value) const {
    const std::string v = Trim(G().RemoveCommas(value));
    return validate::IsNumberText(v) ? v : "0";
}

std::string TValidate::GetParamDataType(const std::string& Name) {
    if (!forpicklist && sdef)
        if (pFld f = sdef->GetField(Name)) return f->DataType;
    Parser->GetVarValue(Name);
    return Parser->LastVarType();
}

bool TValidate::IsNumericName(const std::string& Name) {
    return UpperCase(LeftStr(GetParamDataType(Name), 1)) == "N";
}

std::string TValidate::ListValue(const std::string& name, int RowNo, bool fieldForm) {
    pFld f = sdef ? sdef->GetField(name) : nullptr;
    if (!f) {
        const std::string v = GetValue(name, RowNo);
        if (IsNumericName(name)) {
            if (!fieldForm) return NumberChecked(v);
            if (v.empty()) return "0";
            return G().GetQuotedStr(v, ",");
        }
        if (fieldForm || !v.empty()) return DoubleQuotes(v, true, false);
        return "''";
    }
    const bool numeric = LowerCase(LeftStr(f->DataType, 1)) == "n";
    auto wrap = [&](const std::string& value, bool itemwise) {
        return itemwise ? G().GetQuotedStr(value, f->Separator.empty() ? "," : f->Separator)
                        : QuotedStr(value);
    };
    std::string out;
    if (f->AsGrid) {
        const int rows = fStoreData->GetRowCount(f->FrameNo);
        for (int row = 1; row <= rows; ++row) {
            const std::string v = fStoreData->GetFieldValue(f->FieldName, row);
            std::string item;
            if (numeric)
                item = NumberChecked(v);
            else if (v.empty())
                continue;
            else if (fieldForm)
                item = wrap(f->UsedQuotedStr ? v : DoubleQuotes(v, false, true), !f->Separator.empty());
            else
                item = wrap(v, true);
            if (!out.empty()) out += ",";
            out += item;
        }
    } else if (!fieldForm) {
        const std::string v = fStoreData->GetFieldValue(f->FieldName, 1);
        out = numeric ? NumberChecked(v) : wrap(v, true);
    } else {
        const std::string v = GetValue(name, RowNo);
        if (numeric)
            out = NumberChecked(v);
        else if (LowerCase(LeftStr(f->DataType, 1)) == "c" &&
                 (SameText(f->ComponentType, "cl") || f->cl_multiselect || f->UsedQuotedStr))
            out = v.empty() ? std::string() : wrap(v, !f->Separator.empty());
        else
            out = DoubleQuotes(v, true, true);
    }
    if (out.empty()) return numeric ? "0" : "''";
    return out;
}

std::string TValidate::PlaceholderValue(const std::string& name, int RowNo, bool fieldForm) {
    const std::string v = GetValue(name, RowNo);
    if (IsNumericName(name)) return NumberChecked(v);
    if (!fieldForm) return DoubleQuotes(v, true, false);
    pFld f = sdef ? sdef->GetField(name) : nullptr;
    if (f && f->UsedQuotedStr && validate::IsQuotedList(v)) return v;
    return DoubleQuotes(v, true, true);
}

std::string TValidate::SubstituteBraces(const std::string& text, int RowNo, bool fieldForm,
                                        std::vector<std::pair<size_t, size_t>>& inserted) {
    return validate::ReplaceBraceGroups(
        text,
        [&](const std::string& inner) {
            const std::string written = Trim(inner);
            const bool list = !written.empty() && written.back() == '*';
            const std::string name = list ? Trim(written.substr(0, written.size() - 1)) : written;
            const std::string value =
                list ? ListValue(name, RowNo, fieldForm) : PlaceholderValue(name, RowNo, fieldForm);
            Trace(written + " = " + value);
            return value;
        },
        &inserted);
}

std::string TValidate::ReplaceProcParams(const std::string& SQL) {
    return ReplaceProcParams(SQL, {});
}

std::string TValidate::ReplaceProcParams(const std::string& SQL,
                                         const std::vector<std::pair<size_t, size_t>>& inserted) {
    std::string s = SQL;
    // Positions of the inserted values move by the difference of each replacement made before them.
    std::vector<std::pair<size_t, size_t>> ranges = inserted;
    auto insideValue = [&](size_t at) {
        for (const auto& r : ranges)
            if (at >= r.first && at < r.second) return true;
        return false;
    };
    size_t from = 0;
    for (;;) {
        const size_t open = s.find("(:", from);
        if (open == std::string::npos) break;
        if (insideValue(open) || insideValue(open + 1)) {  // a value's own text is never an argument
            from = open + 2;
            continue;
        }
        const size_t close = s.find(')', open + 2);
        if (close == std::string::npos) break;
        const std::string name = s.substr(open + 2, close - open - 2);
        std::string value = GetValue(name, -1);
        const std::string type = LowerCase(Parser->LastVarType());
        if (IsNumericName(name))
            value = NumberChecked(value);
        else if (type != "c" && !value.empty())
            value = QuotedStr(value);  // only character values come back as literals
        std::string replacement = "(" + value + ")";
        if (replacement == "()") replacement = "(' ')";
        Trace(name + " = " + replacement);
        const size_t oldLen = close - open + 1;
        s.replace(open, oldLen, replacement);
        for (auto& r : ranges)
            if (r.first > open) {
                r.first = r.first + replacement.size() - oldLen;
                r.second = r.second + replacement.size() - oldLen;
            }
        from = open + replacement.size();
    }
    return s;
}

void TValidate::ReplaceSQLParams(TXDS& Q, int RowNo) {
    if (DynamicSQL.empty()) return;
    std::vector<std::pair<size_t, size_t>> inserted;
    std::string s = SubstituteBraces(DynamicSQL, RowNo, false, inserted);
    s = ReplaceProcParams(s, inserted);
    if (!SameText(Trim(s), Trim(CommandText(Q)))) {
        Q.close();
        SetCommandText(Q, s);
    }
    DynamicSQL.clear();
}

void TValidate::ReplaceFieldSQLParams(std::unique_ptr<TXDS>& Q, int RowNo, const std::string&,
                                      const std::string&) {
    if (DynamicSQL.empty()) return;
    std::string s = StringReplace(DynamicSQL, "\r\n", " ", rfReplaceAll);
    s = G().RemoveExtraSpaces(StringReplace(s, "\n", " ", rfReplaceAll));
    std::vector<std::pair<size_t, size_t>> inserted;
    s = SubstituteBraces(s, RowNo, true, inserted);
    s = ReplaceProcParams(s, inserted);
    if (!Q || !SameText(Trim(s), Trim(CommandText(*Q)))) {
        if (Q) Q->close();
        Q.reset();
        Trace("Query component recreating again");
        Q = NewDataset();
        SetCommandText(*Q, s);
        XQuery = Q.get();
    }
    DynamicSQL.clear();
}

void TValidate::BindParams(TXDS& Q, int RowNo, bool lineBreaks, bool parserTypes) {
    if (!Q.CDS) return;
    TParams& params = Q.CDS->Params();
    for (int i = 0; i < params.Count(); ++i) {
        const std::string name = params[i].Name;
        std::string value, type;
        if (StartsText("id__", name)) {
            value = GetValue(name.substr(4), RowNo);
            type = 'n';
        } else {
            value = GetValue(name, RowNo);
            type = parserTypes ? Parser->LastVarType() : GetParamDataType(name);
        }
        if (lineBreaks) value = StringReplace(value, "\r\n", " \r\n", rfReplaceAll);
        Q.AssignParam(i, value, LowerCase(type));
    }
}

void TValidate::QueryOpen(TXDS& Q, int RowNo) {
    if (!Q.buffered()) Q.setbuffered(true);
    const std::string trimmed = Trim(CommandText(Q));
    bool converted = false;
    if (LowerCase(qop->dbm->Connection ? qop->dbm->Connection->DbType : "") == "postgre" &&
        StartsText("call", trimmed)) {
        const std::string changed =
            StartsText("callproc", trimmed) ? "call " + trimmed.substr(8) : "select " + trimmed.substr(4);
        SetCommandText(Q, changed);
        if (!DynamicSQL.empty()) DynamicSQL = changed;
        converted = true;
    }
    XQuery = &Q;
    ReplaceSQLParams(Q, RowNo);
    BindParams(Q, RowNo, false, false);
    if (IsOpen(Q)) return;
    if (G().RemoteLogin)
        Q.open();
    else if (StartsText("select", trimmed) && !converted)
        Q.open();
    else
        Q.execsql();
}

void TValidate::PaginateAndOpen(TXDS& Q, bool serviceRule, bool trace) {
    TGeneralFunctions& g = G();
    bool paged;
    if (serviceRule) {
        g.pagination_totalrows = 0;
        paged = !NonDynamicFilterSQL && g.pagination_pagesize > 0;
    } else {
        paged = g.pagination_pageno > 0;
    }
    if (paged) {
        TDBManager& dbm = *qop->dbm;
        const std::string text = CommandText(Q);
        if (g.pagination_pageno == 1 && g.DisplayTotRows) {
            const std::string count = dbm.ChangeSqlForPagination(text, true);
            if (!SameText(count, text)) {
                SetCommandText(Q, count);
                Q.open();
                g.pagination_totalrows = StrToIntDef(Trim(Q.CDS->FieldByName("recno").AsString()), 0);
                Q.close();
            }
            SetCommandText(Q, text);
            if (g.pagination_totalrows > 0) SetCommandText(Q, dbm.ChangeSqlForPagination(text, false));
        } else {
            SetCommandText(Q, dbm.ChangeSqlForPagination(text, false));
        }
    }
    Q.open();
    const int fetched = Q.CDS ? Q.CDS->RecordCount() : 0;
    if (g.pagination_totalrows == 0) g.pagination_totalrows = fetched;
    if (trace) Trace("Query opened , Record count : " + IntToStr(fetched));
    NonDynamicFilterSQL = false;
}

void TValidate::OpenFieldQuery(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName,
                               const std::string& fValue, const OpenRules& rules) {
    if (!Q->buffered()) Q->setbuffered(true);
    XQuery = Q.get();
    ReplaceFieldSQLParams(Q, RowNo, fName, fValue);
    TXDS& q = *XQuery;
    BindParams(q, RowNo, rules.lineBreaks, rules.parserTypes);
    if (IsOpen(q)) return;
    if (G().RemoteLogin)
        q.open();
    else if (!StartsText("select", Trim(CommandText(q))))
        q.execsql();
    else if (fValue == "~")
        q.open();
    else
        PaginateAndOpen(q, rules.serviceRule, rules.trace);
}

void TValidate::QueryOpen(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName,
                          const std::string& fValue) {
    OpenFieldQuery(Q, RowNo, fName, fValue, {true, false, G().IsService, true});
}

void TValidate::AutoQueryOpen(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& FName,
                              const std::string& fValue) {
    OpenFieldQuery(Q, RowNo, FName, fValue, {false, true, true, false});
}

TXDS* TValidate::FormulaQuery(const std::string& SQLName) const {
    const std::string name = "Expr_" + SQLName;
    for (const auto& q : QueryList)
        if (q && SameText(q->Name(), name)) return q.get();
    return nullptr;
}

void TValidate::OnFireSql(const std::string& SQLName, const std::string& SqlText) {
    TXDS* q = FormulaQuery(SQLName);
    if (!q) {
        auto made = std::make_unique<TXDS>("Expr_" + SQLName, qop->dbm->Connection, qop->dbm->gf);
        made->setbuffered(true);
        q = made.get();
        QueryList.push_back(std::move(made));
    }
    Query = q;
    DynamicSQL = SqlText;
    SetCommandText(*q, SqlText);
    QueryOpen(*q, sdef ? sdef->ActiveRow : 0);
}

TXDS* TValidate::FormulaResult(const std::string& SQLName) {
    TXDS* q = FormulaQuery(SQLName);
    if (!q) return nullptr;
    if (!q->buffered()) q->setbuffered(true);
    if (CommandText(*q).empty()) throw Exception("Unable to Evaluate an expression : SQLGet");
    return q;
}

void TValidate::SQLGETValue(const std::string& SQLName, const std::string& FieldName,
                            std::string& ResultStr) {
    TXDS* q = FormulaResult(SQLName);
    if (!q) return;
    TField* f = q->CDS->FindField(FieldName);
    if (!f) throw Exception("Unable to Evaluate an expression : SQLGet");
    ResultStr = f->AsString();
}

void TValidate::OnFindRecord(const std::string& SQLName, const std::string& SearchField,
                             const std::string& SearchValue, std::string& resultstr) {
    TXDS* q = FormulaResult(SQLName);
    if (!q) return;
    TClientDataSet& rows = *q->CDS;
    TField* f = rows.FindField(SearchField);
    if (!f) throw Exception("Unable to Evaluate an expression : SQLGet" + SearchField);
    const bool numeric = G().GetDataType(f->DataType()) == "Numeric";
    const bool found = numeric ? rows.Locate(SearchField, FloatToStr(G().strtofloatz(SearchValue)))
                               : rows.Locate(SearchField, SearchValue, loCaseInsensitive);
    resultstr = found ? "T" : "F";
}
