// Copies of table rows between the provider's schema and another schema reached by connection name, and
// the plain copy of a folder's files. The writes of one copy run in one transaction of the writing session.
#include "provider/uQoProvider.h"

#include <algorithm>
#include <functional>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace {

// The columns of an open dataset with their type letters.
struct Column {
    std::string name, letter;
};

// The columns of `d` with the letter of the table copy (`flat` false: TGeneralFunctions::GetFieldType) or of
// the flat copies (the first letter of TGeneralFunctions::GetDataType, lower-cased).
std::vector<Column> ColumnsOf(TXDS& d, TGeneralFunctions& g, bool flat) {
    std::vector<Column> cols;
    for (const std::string& name : d.Fields()) {
        const TFieldType t = d.fieldbyname(name).DataType;
        std::string letter = flat ? LowerCase(g.GetDataType(t).substr(0, 1)) : g.GetFieldType(t);
        cols.push_back({name, letter});
    }
    return cols;
}

int RowCount(TXDS& d) {
    int n = 0;
    for (d.first(); !d.eof(); d.next()) ++n;
    return n;
}

using Rename = std::function<std::string(const std::string&)>;

// Submits every column of the current row of `from` on `to`, `rename` giving a column its target name.
void SubmitColumns(TXDS& from, TXDS& to, const std::vector<Column>& cols, const Rename& rename = {}) {
    for (const Column& c : cols)
        to.Submit(rename ? rename(c.name) : c.name, from.fieldbyname(c.name).AsString(), c.letter);
}

// Submits the current row of `from` on a cleared `to`, for a write that names its table itself.
void SubmitRow(TXDS& from, TXDS& to, const std::vector<Column>& cols) {
    to.close();
    to.ClearEdit();
    SubmitColumns(from, to, cols);
}

// Inserts the current row of `from` into `table`. Append starts the row afresh, so the columns follow it.
void AppendRow(TXDS& from, TXDS& to, const std::string& table, const std::vector<Column>& cols,
               const Rename& rename = {}) {
    to.close();
    to.Append(table);
    SubmitColumns(from, to, cols, rename);
    to.Post();
    to.close();
}

void AppendRows(TXDS& from, TXDS& to, const std::string& table, const Rename& rename = {}) {
    const std::vector<Column> cols = ColumnsOf(from, *to.gf, true);
    for (from.first(); !from.eof(); from.next()) AppendRow(from, to, table, cols, rename);
}

// Inserts the rows of `from` that are new by `key` and updates the others.
void KeyedRows(TXDS& from, TXDS& to, const std::string& table, const std::string& key) {
    const std::vector<Column> cols = ColumnsOf(from, *to.gf, true);
    for (from.first(); !from.eof(); from.next()) {
        const std::string value = from.fieldbyname(key).AsString();
        SubmitRow(from, to, cols);
        to.AddOrEdit(table, key + "=" + QuotedStr(value));
        to.close();
    }
}

}  // namespace

void TQoProvider::CopyBetweenSchemas(
    const CopyTexts& texts, const std::string& connectionName, const std::string& table, bool toOther,
    const std::function<void(TDBManager& reader, TDBManager& writer)>& copy) {
    Trace(texts.start);
    const std::string name = connectionName.empty() ? dbm->webAppCon : connectionName;
    Trace("TargetConnectionName=" + name);
    if (name.empty()) {
        Trace("Invalid target schema connection name...");
        return;
    }
    if (Trim(table).empty()) {
        Trace("Invalid source table...");
        return;
    }
    std::unique_ptr<TDBManager> other;
    try {
        qosql::CheckIdentifier(table);
        other = GetDBM(name);
        TDBManager& writer = toOther ? *other : *dbm;
        qoprov::InTransaction(writer, [&] { copy(toOther ? *dbm : *other, writer); });
    } catch (const std::exception& e) {
        Trace(texts.error + std::string(e.what()));
        if (texts.logged) Log(texts.logged, e.what());
        throw Exception(texts.raise + std::string(e.what()));
    }
    Trace(texts.end);
}

void TQoProvider::CopyTableDataBetweenDBSchema(const std::string& sTargetDBSchemaConnectionName,
                                               const std::string& sSourceTable, const std::string& sWhereCond,
                                               const std::string& sTargetTableIn) {
    static const CopyTexts texts{
        "CopyTableDataBetweenDBSchema method starts.",
        "Error in CopyTableDataBetweenDBSchema :", "Error in CopyTableDataBetweenDBSchema.",
        "CopyTableDataBetweenDBSchema method ends.", "CopyTableDataBetweenDBSchema"};
    CopyBetweenSchemas(texts, sTargetDBSchemaConnectionName, sSourceTable, true,
                       [&](TDBManager& reader, TDBManager& writer) {
                           const std::string target = sTargetTableIn.empty() ? sSourceTable : sTargetTableIn;
                           qosql::CheckIdentifier(target);
                           // The condition selects the record in both tables.
                           if (Trim(sWhereCond).empty()) throw Exception("The copy needs a condition");
                           auto from = qoprov::Snapshot(
                               reader, "select * from " + sSourceTable + " where " + sWhereCond);
                           const std::vector<Column> cols = ColumnsOf(*from, G(), false);
                           std::vector<Column> plain, longs;
                           for (const Column& c : cols)
                               (c.letter == "t" || c.letter == "i" ? longs : plain).push_back(c);
                           std::unique_ptr<TXDS> to(writer.GetXDS(nullptr));
                           for (from->first(); !from->eof(); from->next()) {
                               SubmitRow(*from, *to, plain);
                               to->AddOrEdit(target, sWhereCond);
                               to->close();
                               for (const Column& c : longs) {
                                   TStringStream stm(from->fieldbyname(c.name).AsString());
                                   writer.WriteMemo(c.name, target, sWhereCond, stm, c.letter == "i");
                               }
                           }
                       });
}

void TQoProvider::CopyFlatTableDataBetweenDBSchema(const std::string& sSourceTable,
                                                   const std::string& sTargetDBSchemaConnectionName) {
    static const CopyTexts texts{
        "CopyTableDataBetweenDBSchema method starts.",
        "Error in CopyFlatTableDataBetweenDBSchema :", "Error in CopyTableDataBetweenDBSchema.",
        "CopyTableDataBetweenDBSchema method ends.", nullptr};
    const std::string& table = sSourceTable;
    CopyBetweenSchemas(
        texts, sTargetDBSchemaConnectionName, table, true, [&](TDBManager& reader, TDBManager& writer) {
            // Emptying a table of the target is traced when it fails, and the copy goes on.
            auto empty = [&](const std::string& table) {
                const std::string text =
                    "Delete table " + table + " in CopyFlatTableDataBetweenDBSchema function";
                try {
                    Trace(text);
                    qoprov::Run(writer, "delete from " + table);
                    Trace(text + " done");
                } catch (const std::exception& e) {
                    Trace(std::string("Error in CopyFlatTableDataBetweenDBSchema : ") + e.what());
                }
            };
            auto from = qoprov::Snapshot(reader, "select * from " + table);
            std::unique_ptr<TXDS> to(writer.GetXDS(nullptr));
            if (table == "qopages") empty(table);
            const std::string counted = table + " Record Count : " + IntToStr(RowCount(*from));
            Trace(counted);
            if (table == "qopages") {
                Trace("copying QoPages table...");
                AppendRows(*from, *to, table);
                Trace("copying QoPages table ends...");
            } else if (table == "qopdef_tstruct" || table == "dez_iviews") {
                Trace("copying " + table + " table...");
                KeyedRows(*from, *to, table, table + "id");
                Trace("copying " + table + " table ends...");
            }
            if (table == "qolanguage") {
                empty(table);
                empty("qolangsource");
            }
            Trace(counted);
            if (table == "qolanguage") {
                Trace("copying qolanguage table...");
                AppendRows(*from, *to, table);
                Trace("copying qolanguage table ends...");
                Trace("copying qolangsource table...");
                auto sources = qoprov::Snapshot(
                    reader, "select language,fontcharset,fontname,fontsize from QOPDEF_LANGUAGE");
                AppendRows(*sources, *to, "qolangsource", [](const std::string& column) {
                    return LowerCase(column) == "language" ? std::string("langname") : column;
                });
                Trace("copying qolangsource table ends...");
            }
        });
}

void TQoProvider::CopyFlatTableDataFromDefToApp(const std::string& sSourceTable,
                                                const std::string& sTargetDBSchemaConnectionName,
                                                const std::string& sWhereCond) {
    static const CopyTexts texts{
        "CopyFlatTableDataFromDefToApp method starts.",
        "Error in CopyFlatTableDataFromDefToApp :", "Error in CopyFlatTableDataFromDefToApp.",
        "CopyFlatTableDataFromDefToApp method ends.", nullptr};
    const std::string& table = sSourceTable;
    CopyBetweenSchemas(
        texts, sTargetDBSchemaConnectionName, table, false, [&](TDBManager& reader, TDBManager& writer) {
            // The condition carries its own where keyword.
            auto from = qoprov::Snapshot(
                reader, "select * from " + table + (sWhereCond.empty() ? "" : " " + sWhereCond));
            std::unique_ptr<TXDS> to(writer.GetXDS(nullptr));
            Trace(table + " Record Count : " + IntToStr(RowCount(*from)));
            if (table == "qopages") {
                Trace("copying QoPages table...");
                AppendRows(*from, *to, table);
                Trace("copying QoPages table ends...");
            } else if (table == "qopdef_tstruct" || table == "dez_iviews") {
                Trace("copying " + table + " table...");
                KeyedRows(*from, *to, table, table + "id");
                Trace("copying " + table + " table ends...");
            } else {
                Trace("copying " + table + " table...");
                if (!sWhereCond.empty()) ExecuteSQL("delete from " + table + " " + sWhereCond, &writer);
                AppendRows(*from, *to, table);
                Trace("copying " + table + " table ends...");
            }
        });
}

void TQoProvider::CopyFlatTableDataBetweenSchema(const std::string& sSourceTable,
                                                 const std::string& sPrimaryField, bool bDeleteIfExists,
                                                 const std::string& sTargetDBSchemaConnectionName) {
    static const CopyTexts texts{
        "CopyFlatTableDataBetweenSchema method starts.",
        "Error in CopyFlatTableDataBetweenSchema :", "Error in CopyFlatTableDataBetweenSchema.",
        "CopyFlatTableDataBetweenSchema method ends.", nullptr};
    const std::string& table = sSourceTable;
    CopyBetweenSchemas(
        texts, sTargetDBSchemaConnectionName, table, true, [&](TDBManager& reader, TDBManager& writer) {
            const std::string key = Trim(sPrimaryField);
            const bool deleting = bDeleteIfExists && !key.empty();
            if (deleting) qosql::CheckIdentifier(key);
            auto from = qoprov::Snapshot(reader, "select * from " + table);
            Trace(table + " Record Count : " + IntToStr(RowCount(*from)));
            Trace("copying " + table + " table...");
            const std::vector<Column> cols = ColumnsOf(*from, G(), true);
            std::unique_ptr<TXDS> to(writer.GetXDS(nullptr));
            std::vector<std::string> deleted;
            for (from->first(); !from->eof(); from->next()) {
                const std::string value = from->fieldbyname(key).AsString();
                // Each key's old rows go once, before its first row is written.
                if (deleting && std::find(deleted.begin(), deleted.end(), value) == deleted.end()) {
                    ExecuteSQL("delete from " + table + " where " + key + " = " + QuotedStr(value), &writer);
                    deleted.push_back(value);
                }
                AppendRow(*from, *to, table, cols);
            }
            Trace("copying " + table + " table ends...");
        });
}

void TQoProvider::CopyFiles(const std::string& sFolder, const std::string& tFolder) {
    // Folders and entries that cannot be copied are passed over without a word.
    const std::string source = NativePath(sFolder), target = NativePath(tFolder);
    if (!DirectoryExists(target)) return;
    for (const std::string& name : ListFiles(source)) {
        const std::string from = IncludeTrailingPathDelimiter(source) + name;
        if (FileExists(from)) CopyFile(from, IncludeTrailingPathDelimiter(target) + name, true);
    }
}
