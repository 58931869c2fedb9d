// Named queries of the formula language ("firesql", "sqlget", "findrecord", "getdelimitedstr") and the
// binding of variables to statements.
#include "formula/UParse.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DataPacket.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Values inserted by ReplaceBraces are scanned again, so a variable whose value holds its own name
// in braces would be replaced without end. The limit turns that into an exception: 10000
// replacements pass, the next one throws.
constexpr int MaxBraceSubstitutions = 10000;

}  // namespace

// The search restarts at the front after each replacement, so braces inside an inserted value are
// expanded too. Quotes around a text value must already stand in the statement: name='{n}' with
// the value it's becomes name='it''s'. An opening brace without a closing one throws.
std::string TEVAL::ReplaceBraces(const std::string& Text) {
    std::string text = Text;
    int substitutions = 0;
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{')) {
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos || ++substitutions > MaxBraceSubstitutions)
            throw Exception("Invalid sql " + text);
        std::string value = GetVarValue(text.substr(open + 1, close - open - 1));
        if (FLastVarType == "n") {
            // A numeric value enters only as a number, so that it cannot change the statement.
            double v = 0;
            const std::string t = Trim(value);
            // Read in the user's number format, written in the fixed one; empty or unreadable text
            // becomes 0.
            value = !t.empty() && TryStrToFloat(t, v, Fmt()) ? FloatToStr(v, FixedFormatSettings()) : "0";
        } else {
            value = StringReplace(value, "'", "''", rfReplaceAll);
        }
        text.replace(open, close - open + 1, value);
    }
    return text;
}

void TEVAL::ReplaceParams(TXDS& Q) {
    if (!Q.CDS) return;
    const std::string& command = Q.CDS->CommandText();
    // Braces go first, because an inserted value can change which parameters the statement names.
    if (command.find('{') != std::string::npos) Q.CDS->SetCommandText(ReplaceBraces(command));
    Q.GetParamNames();
    TParams& params = Q.CDS->Params();
    for (int i = 0; i < params.Count(); ++i) {
        std::string value = GetVarValue(params[i].Name);
        const std::string type = FLastVarType;
        if (value.empty() && type == "n") value = '0';
        Q.AssignParam(i, value, type);
    }
}

// Ignores case. The list keeps ownership, so the pointer dies when FireSql erases the entry.
TXDS* TEVAL::KeptQuery(const std::string& SQLName) const {
    const std::string name = "Expr_" + SQLName;
    for (const auto& q : QueryList)
        if (SameText(q->Name(), name)) return q.get();
    return nullptr;
}

// A select stays in QueryList under its name for SqlGet and FindRecord; firing the same name again
// reuses that object. Other statements leave nothing behind. During the "isave" action nothing
// runs.
void TEVAL::FireSql(const std::string& SQLName, const std::string& SqlText) {
    TGeneralFunctions& g = gf();
    if (g.actionName == "isave") return;
    std::string sql = Trim(SqlText);
    const bool select = LowerCase(Copy(sql, 1, 6)) == "select";
    std::unique_ptr<TXDS> own;
    TXDS* q = KeptQuery(SQLName);
    if (!q) {
        own = std::make_unique<TXDS>("Expr_" + SQLName, dbm().Connection, gf_);
        own->SetCDSName("Parse_FireSQL_" + SQLName);
        own->setbuffered(true);
        q = own.get();
        if (select) {
            // Moving the owner does not move the object, so q stays valid. Without this move, own
            // frees the query on return.
            QueryList.push_back(std::move(own));
        }
    }
    q->close();
    bool converted = false;
    if (q->Connection && q->Connection->DbType == "postgre" && StartsText("call", sql)) {
        // "call p(1)" turns into a select of p(1), and "callproc p(1)" into a call. The converted
        // flag keeps the new select from being treated as a query whose rows are kept.
        sql = StartsText("callproc", sql) ? "call " + sql.substr(8) : "select " + sql.substr(4);
        converted = true;
    }
    q->SetCDSName("Parse_FireSQL_" + SQLName);
    q->CDS->SetCommandText(sql);
    ReplaceParams(*q);
    const bool runsSelect = StartsText("select", sql) && !converted;
    if (g.RemoteLogin || runsSelect)
        q->open();
    else
        q->execsql();
    // If the name was held by an earlier select, that entry goes as well, and SqlGet then answers
    // empty.
    if (!runsSelect) {
        q->close();
        auto it = std::find_if(QueryList.begin(), QueryList.end(),
                               [q](const auto& query) { return query.get() == q; });
        if (it != QueryList.end()) QueryList.erase(it);  // frees it
    }
}

std::string TEVAL::SqlGet(const std::string& SQLName, const std::string& FieldName) {
    TXDS* q = KeptQuery(SQLName);
    if (!q) return {};
    TField* f = q->CDS && !q->CDS->CommandText().empty() ? q->CDS->FindField(FieldName) : nullptr;
    if (!f) throw Exception("Unable to Evaluate an expression : SQLGet");
    return f->AsString();
}

std::string TEVAL::FindRecord(const std::string& SQLName, const std::string& SearchField,
                              const std::string& SearchValue) {
    TXDS* q = KeptQuery(SQLName);
    if (!q) return {};
    if (!q->CDS || q->CDS->CommandText().empty()) throw Exception("Unable to Evaluate an expression : SQLGet");
    TField* f = q->CDS->FindField(SearchField);
    if (!f) throw Exception("Unable to Evaluate an expression : SQLGet" + SearchField);
    bool found;
    // Numeric fields are compared as numbers, so a search value that is no number throws; other
    // fields match without regard to case.
    if (IsNumericFieldType(f->DataType()))
        found = gf().QueryLocate(*q->CDS, SearchField, StrToFloat(SearchValue, Fmt()));
    else
        found = q->CDS->Locate(SearchField, SearchValue, loCaseInsensitive);
    return found ? "T" : "F";
}

std::string TEVAL::GetDelimitedStr(const std::string& SqlText, const std::string& FieldName,
                                   const std::string& Delimiter) {
    std::string answer;
    // The text is not trimmed, so a leading blank already gives an empty answer.
    if (LowerCase(Copy(SqlText, 1, 7)) != "select ") return answer;
    TXDS x("Q__Delimited", dbm().Connection, gf_);
    x.setbuffered(true);
    x.CDS->SetCommandText(ReplaceBraces(SqlText));
    TParams& params = x.CDS->Params();
    for (int i = 0; i < params.Count(); ++i) x.AssignParam(i, GetVarValue(params[i].Name), "c");
    x.open();
    TClientDataSet& rows = *x.CDS;
    if (TField* f = rows.FindField(FieldName)) {
        const std::string delim = Delimiter.empty() ? std::string(",") : Delimiter;
        for (rows.First(); !rows.Eof(); rows.Next()) answer += f->AsString() + delim;
        // Each value was followed by the delimiter, so the last one is cut: "a,b," becomes "a,b".
        if (!answer.empty()) answer.resize(answer.size() - delim.size());
    }
    x.close();
    return answer;
}
