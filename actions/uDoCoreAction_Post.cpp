// Copy and post to table: values of the engine's parser written into plain tables, into the row of the
// given keys or into a new row.
#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The items of a comma list, trimmed, up to the first empty one.
std::vector<std::string> ListItems(const TGeneralFunctions& g, const std::string& list) {
    std::vector<std::string> items;
    for (int k = 1;; ++k) {
        const std::string item = Trim(g.GetNthString(list, k));
        if (item.empty()) break;
        items.push_back(item);
    }
    return items;
}

std::string RecordNumber(TGeneralFunctions& g, const std::string& table) {
    return FloatToStr(g.Gen_id(table, 1));
}

}  // namespace

std::string TDoCoreAction::DateLiteral(const std::string& value, const std::string& routine) {
    TGeneralFunctions& g = *qop->dbm->gf;
    TDateTime dt;
    try {
        dt = StrToDateTime(value, g.ShortDateFormat);
    } catch (const std::exception& ex) {
        Log("\\uDoCoreAction\\" + routine + " - " + ex.what());
        Error_msg.clear();
        dt = StrToDateTime(g.DummyDate, g.ShortDateFormat);
    }
    return StringReplace(g.DbDateString, ":value", g.ConvertToDBDateTime(DbKind(), dt), rfReplaceAll);
}

TXDS* TDoCoreAction::GetCopyTable(const std::string& S) {
    for (const std::unique_ptr<TXDS>& d : CopyTables)
        if (d->Name() == S) return d.get();
    CopyTables.push_back(std::make_unique<TXDS>(S, qop->dbm->Connection, qop->dbm->gf));
    return CopyTables.back().get();
}

void TDoCoreAction::InitCopyToTable(const std::string& CTableNames) {
    TGeneralFunctions& g = *qop->dbm->gf;
    for (const std::string& T : ListItems(g, CTableNames)) {
        qosql::CheckIdentifier(T);
        const std::string keys = CoreParser->GetVarValue(T + "_ID");
        TXDS* ct = GetCopyTable(T);
        if (!Trim(ct->SqlText()).empty()) return;  // this table and the later ones keep their queries
        CopyRecordIds.Add(keys);
        std::string sql = "SELECT * FROM " + UpperCase(T);
        if (Trim(keys).empty()) {
            sql += " WHERE " + T + "ID = 0";
        } else {
            sql += " WHERE ";
            int m = 1;
            for (const std::string& K : ListItems(g, keys)) {
                qosql::CheckIdentifier(K);
                sql += (m > 1 ? " AND " : "") + UpperCase(K) + " = :v" + IntToStr(m);
                ++m;
            }
        }
        ct->SetSqlText(sql);
        copySql_[T] = sql;
    }
}

void TDoCoreAction::CopyToTable(const std::string& CTableNames) {
    TGeneralFunctions& g = *qop->dbm->gf;
    int k = 0;
    for (const std::string& T : ListItems(g, CTableNames)) {
        ++k;
        qosql::CheckIdentifier(T);
        if (k > CopyRecordIds.Count()) throw Exception("Copy table " + T + " was not prepared");
        const std::string keys = CopyRecordIds[k - 1];
        TXDS* ct = GetCopyTable(T);
        if (!CopyPost) CopyPost = std::make_unique<TXDS>("copypost", qop->dbm->Connection, qop->dbm->gf);
        const std::string& sql = copySql_[T];
        ct->SetSqlText(sql);
        const int where = Pos(" WHERE ", sql);
        std::string condition = where > 0 ? Copy(sql, where + 7) : std::string();
        const std::vector<std::string> keyFields = ListItems(g, keys);
        std::vector<std::string> literals;
        for (size_t m = 0; m < keyFields.size(); ++m) {
            const std::string v = CoreParser->GetVarValue(keyFields[m]);
            const std::string type = LowerCase(CoreParser->LastVarType());
            ct->AssignParam(static_cast<int32_t>(m), v, type == "d" ? "d" : "c");
            literals.push_back(type == "d" ? DateLiteral(v, "CopyToTable") : QuotedStr(v));
        }
        // From the last key down, so that ":v1" does not take the front of ":v10".
        for (size_t m = keyFields.size(); m-- > 0;)
            condition =
                StringReplace(condition, ":v" + IntToStr(static_cast<int>(m + 1)), literals[m], rfReplaceAll);
        ct->open();
        if (ct->isempty()) {
            if (k <= static_cast<int>(NoAppend.size()) && NoAppend[static_cast<size_t>(k - 1)] == 'T') {
                ct->close();
                continue;
            }
            CopyPost->Append(T);
            CopyPost->Submit(T + "id", RecordNumber(g, T), "n");
        } else {
            CopyPost->Edit(T, condition);
        }
        for (const std::string& column : ct->Fields()) {
            const std::string C = LowerCase(column);
            std::string v = CoreParser->GetVarValue(C);
            const std::string type = LowerCase(CoreParser->LastVarType());
            if (type.empty()) continue;
            if (type == "n") v = g.RemoveCommas(v);
            CopyPost->Submit(C, v, type == "d" ? "d" : "c");
        }
        CopyPost->Post();
        ct->close();
    }
}

void TDoCoreAction::PostToTable(const TXMLNode& n) {
    TGeneralFunctions& g = *qop->dbm->gf;
    Error_msg.clear();
    const std::string primary = n.Attribute("primary"), table = n.Attribute("table");
    if (table.empty()) return;
    qosql::CheckIdentifier(table);
    const bool noappend = n.Attribute("noappend") == "True";
    auto query = std::make_unique<TXDS>("posttotable", qop->dbm->Connection, qop->dbm->gf);
    std::string sql = "SELECT * FROM " + UpperCase(table);
    std::string condition;
    const std::vector<std::string> keys = ListItems(g, primary);
    auto childText = [&n](const std::string& child) {
        const TXMLNode c = n.FindNodeIgnoringCase(child);
        return c ? c.Text() : std::string();
    };
    if (!keys.empty()) {
        sql += " WHERE ";
        for (size_t i = 0; i < keys.size(); ++i) {
            qosql::CheckIdentifier(keys[i]);
            sql += (i ? " AND " : "") + keys[i] + " = :" + keys[i];
        }
        query->SetSqlText(sql);
        TStringList& params = query->GetParamNames();
        for (int i = 0; i < params.Count(); ++i) {
            const std::string param = params[i];
            std::string value = childText(param);
            std::string type = "c";
            if (!value.empty() && value[0] == ':') {
                value = CoreParser->GetVarValue(value.substr(1));
                type = LowerCase(CoreParser->LastVarType());
                if (type.empty()) type = "c";
            }
            query->AssignParam(i, value, type);
            const std::string literal = type == "d" ? DateLiteral(value, "PostToTable") : QuotedStr(value);
            condition += (i ? " and " : "") + param + "=" + literal;
        }
    } else {
        sql += " WHERE " + table + "ID = 0";
        query->SetSqlText(sql);
        condition = table + "id=0";
    }
    query->open();
    CopyPost = std::make_unique<TXDS>("copypost", qop->dbm->Connection, qop->dbm->gf);
    const std::vector<std::string> columns = query->Fields();
    if (query->isempty() && !noappend) {
        CopyPost->Append(table);
        for (const std::string& c : columns)
            if (SameText(c, table + "id")) {
                CopyPost->Submit(LowerCase(c), RecordNumber(g, table), "n");
                break;
            }
    } else {
        CopyPost->Edit(table, condition);
    }
    // Only the columns the node names are written; the others keep their values (or the generated id).
    for (const std::string& column : columns) {
        const std::string C = LowerCase(column);
        const TXMLNode child = n.FindNodeIgnoringCase(C);
        if (!child) continue;
        std::string v = child.Text();
        if (!v.empty() && v[0] == ':') {
            v = CoreParser->GetVarValue(v.substr(1));
            const std::string type = LowerCase(CoreParser->LastVarType());
            if (type.empty()) continue;
            if (type == "n") v = g.RemoveCommas(v);
            CopyPost->Submit(C, v, type == "d" ? "d" : "c");
        } else {
            CopyPost->Submit(C, v, "c");
        }
    }
    CopyPost->Post();
    query->close();
}
