// The row writer of the publisher: every row of a publish file inserted into its target table or
// updated where the row is already there, its long texts and images written after the row.
#include "actions/uDEZPublish.h"

#include <exception>
#include <memory>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "definitions/uAutoPageCreate.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace publishsql {

std::string Column(const std::string& kind, const std::string& name) {
    qosql::CheckIdentifier(name);
    if (LowerCase(name) != "key") return name;
    if (IsMySqlDialect(kind)) return "`" + name + "`";
    if (kind == "ms sql") return "[" + name + "]";
    return name;
}

std::string NumberValue(const std::string& value, const std::string& column) {
    size_t i = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    const size_t digitsFrom = i;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
    bool ok = i > digitsFrom;
    if (ok && i < value.size() && value[i] == '.') {
        const size_t fractionFrom = ++i;
        while (i < value.size() && value[i] >= '0' && value[i] <= '9') ++i;
        ok = i > fractionFrom;
    }
    if (!ok || i != value.size()) throw Exception("Invalid number '" + value + "' in column " + column);
    return value;
}

}  // namespace publishsql

namespace {

struct TLargeValue {
    std::string column;
    bool image = false;
    std::string content;
};

// The type letter of a publish file's column: a wide memo is character data on PostgreSQL and a long
// text elsewhere.
std::string LetterOf(const TGeneralFunctions& g, TFieldType type, const std::string& kind) {
    if (type == TFieldType::ftWideMemo) return kind == "postgre" ? "c" : "t";
    return g.GetFieldType(type);
}

}  // namespace

bool TDWBPublish::IsDefinitionTable(const std::string& table) {
    const std::string t = LowerCase(table);
    return t == "tstructs" || t == "iviews" || t == "lviews" || t == "qopages" || t == "zantroreports";
}

void TDWBPublish::AddRecordToTargetPublishTable(const std::string& table, const std::string& keyColumn,
                                                const std::string& keyValue, TClientDataSet& cds) {
    Trace("AddRecordToTargetPublishTable starts.");
    try {
        const std::string kind = DbKind();
        qosql::CheckTableName(table);
        const TGeneralFunctions& g = *QoProvider->dbm->gf;
        const bool definition = IsDefinitionTable(table);
        const bool toolbar = LowerCase(table) == "qotoolbar";
        TField* keyField = keyColumn.empty() ? nullptr : cds.FindField(keyColumn);
        TField* idField = cds.FindField(table + "id");
        TField* blobno = cds.FindField("blobno");
        const std::string key = keyColumn.empty() ? std::string() : publishsql::Column(kind, keyColumn);
        std::unique_ptr<TXDS> w(QoProvider->dbm->GetXDS(nullptr));
        for (cds.First(); !cds.Eof(); cds.Next()) {
            w->close();
            std::vector<TLargeValue> large;
            for (int i = 0; i < cds.FieldCount(); ++i) {
                TField& f = cds.Fields(i);
                if (f.FieldName() == keyColumn + "_1") continue;
                qosql::CheckIdentifier(f.FieldName());
                const std::string letter = LetterOf(g, f.DataType(), kind);
                if (letter == "t" || letter == "i")
                    large.push_back({publishsql::Column(kind, f.FieldName()), letter == "i",
                                     letter == "i" ? f.AsBytes() : f.AsString()});
                else
                    w->Submit(f.FieldName(), f.AsString(), letter);
            }
            // A row is matched by its own key value (the file's first row gives only the first one).
            const std::string rowKey = keyField ? keyField->AsString() : keyValue;
            const std::string keyClause =
                key.empty() || rowKey.empty() ? std::string() : key + "=" + QuotedStr(rowKey);
            std::string where = keyClause;
            if (idField && !idField->AsString().empty())
                where = publishsql::Column(kind, table + "id") + "=" +
                        publishsql::NumberValue(idField->AsString(), table + "id");
            else if (definition)
                where = keyClause + " and blobno = " +
                        publishsql::NumberValue(blobno ? blobno->AsString() : std::string(), "blobno");
            else if (toolbar && keyField)
                where = key + "=" + QuotedStr(rowKey) + " and name = " + QuotedStr(sCurrentPublishTransId);
            w->AddOrEdit(table, where);
            for (const TLargeValue& v : large) {
                if (!v.image && (!definition || !blobno)) {
                    // An empty text leaves the column as the row write left it.
                    if (!v.content.empty()) UpdateMemoField(v.column, table, where, v.content);
                } else if (!v.image) {
                    TStringStream stm(v.content);
                    QoProvider->dbm->WriteMemo(v.column, table, where, stm, false);
                } else if (!v.content.empty() || definition) {
                    TStringStream stm(v.content);
                    w->WriteStream(v.column, table, where, stm, true);
                }
            }
        }
    } catch (const std::exception& e) {
        const std::string message = e.what();
        Log("AddRecordToTargetPublishTable", message);
        Trace("Error in AddRecordToTargetPublishTable : " + message);
        throw Exception(message);
    }
    Trace("AddRecordToTargetPublishTable ends.");
}

void TDWBPublish::UpdateMemoField(const std::string& column, const std::string& table,
                                  const std::string& where, const std::string& text) {
    Trace("UPDATE " + table + " SET " + column + " = :MemoParam WHERE " + where);
    std::unique_ptr<TXDS> d(QoProvider->dbm->GetXDS(nullptr));
    TStringStream stm(text);
    d->WriteStream(column, table, where, stm, false);
}
