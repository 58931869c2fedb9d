// Backup and removal of the target's rows of a form or an iview before it is published: each table's
// rows of the definition are copied into "QoPublishBackup_" + table (made on first need, every row
// marked with the publish number), then the definition's rows are deleted.
#include "actions/uDEZPublish.h"

#include <exception>
#include <memory>
#include <vector>

#include "actions/DefinitionDeleteSql.h"
#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "definitions/uAutoPageCreate.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kBackupPrefix = "QoPublishBackup_";
const char* const kEmptyTransid = "Transid cannot be left Empty...!";

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Statement texts

namespace publishsql {

namespace {

TBackupTable ByKey(const std::string& table, const std::string& key, const std::string& del) {
    return {table, key, "", del};
}

TBackupTable BySelection(const std::string& table, const std::string& key, const std::string& selection,
                         const std::string& del) {
    return {table, key, selection, del};
}

}  // namespace

std::vector<TBackupTable> FormTables(const std::string& transid, const bool runtime) {
    const std::string t = QuotedStr(LowerCase(transid));
    const std::string tp = t + ")";
    std::vector<TBackupTable> out = {
        ByKey("tstructs", "name", "delete from tstructs where lower(name) = " + t),
        ByKey("lviews", "name", "delete from lviews where lower(name) = " + t),
        ByKey("qotoolbar", "name", "delete from qotoolbar where stype = 'tstruct' and lower(name) = " + t),
    };
    if (runtime) {
        out.push_back(
            ByKey("qo_layoutdesign", "transid", "delete from qo_layoutdesign where lower(transid) = " + t));
        out.push_back(
            ByKey("qopdef_tstruct", "ntransid", "delete from qopdef_tstruct where lower(ntransid) = " + t));
        out.push_back(ByKey("qopflds", "tstruct", "delete from qopflds where lower(tstruct) = " + t));
        return out;
    }
    const std::string genmapIds = "(select qopdef_genmapid from qopdef_genmap where lower(stransid) = " + tp;
    const std::string hdrIds = "(select coretstructhdrid from coretstructhdr where lower(stransid) = " + tp;
    const std::string tstructIds =
        "(select b.qopdef_tstructid from qopdef_tstruct b where lower(b.ntransid) = " + tp;
    const std::vector<TBackupTable> design = {
        ByKey("tstruct_mst_details", "mastertransid",
              "delete from tstruct_mst_details s where lower(s.mastertransid) = " + t),
        BySelection(
            "qopdef_fillgriddtl", "qopdef_fillgridid",
            "select * from qopdef_fillgriddtl a where a.qopdef_fillgridid in (select a.qopdef_fillgridid "
            "from qopdef_fillgrid a where lower(a.stransid) = " +
                tp,
            "delete from qopdef_fillgriddtl a where a.qopdef_fillgridid in (select a.qopdef_fillgridid "
            "from qopdef_fillgrid a where lower(a.stransid) = " +
                tp),
        ByKey("qopdef_fillgrid", "stransid", "delete from qopdef_fillgrid where lower(stransid) = " + t),
        BySelection("qopdef_genmapdtl", "qopdef_genmapid",
                    "select * from qopdef_genmapdtl a where a.qopdef_genmapid in " + genmapIds,
                    "delete from qopdef_genmapdtl a where a.qopdef_genmapid in " + genmapIds),
        BySelection("qopdef_genmaprowctrl", "qopdef_genmapid",
                    "select *  from qopdef_genmaprowctrl a where a.qopdef_genmapid in " + genmapIds,
                    "delete from qopdef_genmaprowctrl a where a.qopdef_genmapid in " + genmapIds),
        ByKey("qopdef_genmap", "stransid", "delete from qopdef_genmap where lower(stransid) = " + t),
        ByKey("qopdef_mdmap", "stransid", "delete  from qopdef_mdmap a where lower(a.STRANSID) = " + t),
        BySelection("coretstructdtls", "CORETSTRUCTHDRID",
                    "select *  from coretstructdtls d where d.CORETSTRUCTHDRID in " + hdrIds,
                    "delete from coretstructdtls d where d.CORETSTRUCTHDRID in " + hdrIds),
        BySelection("coretstructdtlsauto", "CORETSTRUCTHDRID",
                    "select * from coretstructdtlsauto a where a.CORETSTRUCTHDRID in " + hdrIds,
                    "delete from coretstructdtlsauto a where a.CORETSTRUCTHDRID in " + hdrIds),
        ByKey("coretstructhdr", "stransid", "delete  from coretstructhdr where lower(stransid) = " + t),
        ByKey("qopdef_dc", "stransid", "delete from qopdef_dc where lower(stransid) = " + t),
        BySelection("qopdef_tstructfdtl", "qopdef_tstructid",
                    "select * from  qopdef_tstructfdtl a where a.qopdef_tstructid in " + tstructIds,
                    "delete from  qopdef_tstructfdtl a where a.qopdef_tstructid in " + tstructIds),
        BySelection("qopdef_tstructudtl", "qopdef_tstructid",
                    "select * from qopdef_tstructudtl a where a.qopdef_tstructid in " + tstructIds,
                    "delete from qopdef_tstructudtl a where a.qopdef_tstructid in " + tstructIds),
        ByKey("qopdef_tstruct", "ntransid", "delete from qopdef_tstruct where lower(ntransid) = " + t),
        ByKey("qopdef_script", "stransid", "delete from qopdef_script where lower(stransid) = " + t),
        ByKey("qodef_newfield", "stransid", "delete from qodef_newfield where lower(stransid) = " + t),
        ByKey("qopdef_toolbar_groups", "stransid",
              "delete from qopdef_toolbar_groups where lower(stransid) = " + t),
        ByKey("qopdef_toolbar_buttons", "gtransid",
              "delete from qopdef_toolbar_buttons where lower(gtransid) = " + t),
        ByKey("qopdef_toolbar", "stransid", "delete from qopdef_toolbar where lower(stransid) = " + t),
    };
    out.insert(out.end(), design.begin(), design.end());
    return out;
}

std::vector<TBackupTable> IviewTables(const std::string& transid, const bool runtime) {
    const std::string t = QuotedStr(LowerCase(transid));
    std::vector<TBackupTable> out = {
        ByKey("iviews", "name", "delete from iviews where lower(name) = " + t),
        ByKey("qotoolbar", "name", "delete from qotoolbar where stype = 'iview' and lower(name) = " + t),
    };
    if (runtime) {
        out.push_back(ByKey("dez_iviews", "name", "delete from dez_iviews where lower(name) = " + t));
        return out;
    }
    static const char* const kDesign[][2] = {
        {"dez_iviewbuttons", "iname"},     {"dez_iviewcols", "iname"},
        {"dez_iviewcomps", "iname"},       {"dez_iviewhypparval", "hiname"},
        {"dez_iviewhyplink", "iname"},     {"dez_iviewmain", "iname"},
        {"dez_iviewparams", "iname"},      {"dez_iviews", "name"},
        {"dez_iviewsql", "iname"},         {"dez_iviewsubtotals", "iname"},
        {"dez_iviewscripts", "iname"},     {"dez_iviewsubtotalshdrs", "hiname"},
        {"dez_iviewcformatdtl", "hiname"}, {"dez_iviewcformat", "iname"},
    };
    for (const auto& d : kDesign) {
        const std::string table = d[0], key = d[1];
        // The buttons' statement has always been written with two blanks before "=".
        const std::string eq = table == "dez_iviewbuttons" ? ")  = " : ") = ";
        out.push_back(ByKey(table, key, "delete from " + table + " where lower(" + key + eq + t));
    }
    return out;
}

TCloneStatements CloneTable(const std::string& kind, const std::string& table, const std::string& backup) {
    if (kind == "oracle")
        return {"CREATE TABLE " + backup + " AS" + " SELECT * FROM " + table + " WHERE 1=0",
                "ALTER TABLE " + backup + " ADD publishno numeric(6)"};
    if (kind == "ms sql")
        return {"SELECT * INTO " + backup + " FROM " + table + " WHERE 1=2",
                "ALTER TABLE " + backup + " ADD publishno numeric(6)"};
    if (IsMySqlDialect(kind))
        return {"CREATE TABLE " + backup + " SELECT * FROM " + table + " LIMIT 0",
                "ALTER TABLE " + backup + " ADD COLUMN publishno numeric(6)"};
    if (kind == "postgre")
        return {"CREATE TABLE " + backup + " AS" + " TABLE " + table + " WITH NO DATA",
                "ALTER TABLE " + backup + " ADD COLUMN publishno numeric(6)"};
    return {};
}

std::string KeyFilter(const std::string& lower, const std::string& table, const std::string& keyColumn,
                      const std::string& keyValue) {
    if (LowerCase(keyColumn) == LowerCase(table) + "id") return keyColumn + " = " + QuotedStr(keyValue);
    return lower + "(" + keyColumn + ") = " + QuotedStr(keyValue);
}

}  // namespace publishsql

// ---------------------------------------------------------------------------------------------------
// Backup and removal of one definition

void TDWBPublish::DoBackUpAndCleanTables(bool runtime, const std::string& kind, const std::string& transid) {
    Trace("DoBackUpAndCleanTables starts.");
    const std::string k = LowerCase(kind);
    if (k == "ts")
        BackUpAndDeleteTStructDef(transid, runtime);
    else if (k == "iv")
        BackUpAndDeleteIviewDef(transid, runtime);
    else
        return;
    Trace("DoBackUpAndCleanTables ends.");
}

void TDWBPublish::BackUpAndDeleteTStructDef(const std::string& transid, bool runtime) {
    Trace("BackUpAndDeleteTStructDef starts.");
    if (transid.empty()) {
        Trace(kEmptyTransid);
        return;
    }
    try {
        BackUpAndDelete(publishsql::FormTables(transid, runtime), transid,
                        "Executing BackUpAndDeleteTStructDef scripts");
    } catch (const std::exception& e) {
        Trace(std::string("Error in BackUpAndDeleteTStructDef ") + e.what());
        throw;
    }
}

void TDWBPublish::BackUpAndDeleteIviewDef(const std::string& transid, bool runtime) {
    Trace("BackUpAndDeleteIviewDef method starts");
    if (transid.empty()) {
        Trace(kEmptyTransid);
        return;
    }
    try {
        BackUpAndDelete(publishsql::IviewTables(transid, runtime), transid,
                        "Executing BackUpAndDeleteIviewDef scripts");
    } catch (const std::exception& e) {
        Trace(std::string("Error in BackUpAndDeleteIviewDef ") + e.what());
        throw;
    }
    Trace("BackUpAndDeleteIviewDef method ends");
}

void TDWBPublish::BackUpAndDelete(const std::vector<publishsql::TBackupTable>& tables,
                                  const std::string& transid, const std::string& scriptsTrace) {
    std::vector<std::string> statements;
    for (const publishsql::TBackupTable& t : tables) {
        const std::string key = t.selection.empty() ? LowerCase(transid) : std::string();
        backupFailure_.clear();
        if (t.selection.empty())
            DoBackUpTableBeforePublish(t.table, t.keyColumn, key);
        else
            DoBackUpTable(t.table, t.keyColumn, key, t.selection);
        // Rows that could not be copied are not removed.
        if (!backupFailure_.empty()) throw Exception("Backup of " + t.table + " failed: " + backupFailure_);
        statements.push_back(t.deleteStatement);
    }
    Trace(scriptsTrace);
    const std::string kind = DbKind();
    for (const std::string& sql : statements) QoProvider->ExecuteSQL(deletesql::AliasedDelete(kind, sql));
}

// ---------------------------------------------------------------------------------------------------
// Backup of one table

void TDWBPublish::DoBackUpTableBeforePublish(const std::string& table, const std::string& keyColumn,
                                             const std::string& keyValue) {
    Trace("DoBackUpTableBeforePublish starts.");
    try {
        const std::string backup = kBackupPrefix + table;
        if (!QoProvider->TableFound(backup)) CloneTable(table, backup);
        CopyDataFromTable(table, backup, keyColumn, keyValue);
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoBackUpTableBeforePublish ") + e.what());
        backupFailure_ = e.what();
    }
    Trace("DoBackUpTableBeforePublish ends.");
}

void TDWBPublish::DoBackUpTable(const std::string& table, const std::string& keyColumn,
                                const std::string& keyValue, const std::string& selection) {
    Trace("DoBackUpTable starts.");
    try {
        const std::string backup = kBackupPrefix + table;
        if (!QoProvider->TableFound(backup)) CloneTable(table, backup);
        CopyTableData(table, backup, keyColumn, keyValue, selection);
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoBackUpTable ") + e.what());
        backupFailure_ = e.what();
    }
    Trace("DoBackUpTable ends.");
}

void TDWBPublish::CloneTable(const std::string& table, const std::string& backup) {
    Trace("CloneTable starts.");
    const publishsql::TCloneStatements s = publishsql::CloneTable(DbKind(), table, backup);
    if (s.create.empty()) return;
    try {
        std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*QoProvider);
        Trace("CloneTable create script " + s.create);
        defsql::Run(*QoProvider, *d, s.create);
        Trace("CloneTable alter script " + s.column);
        defsql::Run(*QoProvider, *d, s.column);
    } catch (const std::exception& e) {
        Trace(std::string("Error in CloneTable : ") + e.what());
    }
    Trace("CloneTable ends.");
}

void TDWBPublish::CopyDataFromTable(const std::string& table, const std::string& backup,
                                    const std::string& keyColumn, const std::string& keyValue) {
    Trace("CopyDataFromTable starts.");
    try {
        const std::string key = LowerCase(keyValue);
        const std::string filter =
            publishsql::KeyFilter(QoProvider->dbm->gf->SQLLower, table, keyColumn, key);
        CopyRows(table, backup, "SELECT * FROM " + table + " WHERE " + filter, keyColumn, key, filter);
    } catch (const std::exception& e) {
        Trace(std::string("Error in CopyDataFromTable ") + e.what());
        backupFailure_ = e.what();
    }
    Trace("CopyDataFromTable ends.");
}

void TDWBPublish::CopyTableData(const std::string& table, const std::string& backup,
                                const std::string& keyColumn, const std::string& keyValue,
                                const std::string& selection) {
    Trace("CopyTableData starts.");
    try {
        CopyRows(table, backup, selection, keyColumn, keyValue, "");
    } catch (const std::exception& e) {
        Trace(std::string("Error in CopyTableData ") + e.what());
        backupFailure_ = e.what();
    }
    Trace("CopyTableData ends.");
}

void TDWBPublish::CopyRows(const std::string& table, const std::string& backup, const std::string& select,
                           const std::string& keyColumn, std::string keyValue, const std::string& filter) {
    const std::string kind = DbKind();
    const TGeneralFunctions& g = *QoProvider->dbm->gf;
    std::unique_ptr<TXDS> r(QoProvider->dbm->GetXDS(nullptr));
    std::unique_ptr<TXDS> w(QoProvider->dbm->GetXDS(nullptr));
    r->SetSqlText(select);
    r->open();
    if (r->eof()) return;
    if (filter.empty() && keyValue.empty()) {
        if (TXField* k = r->findfield(keyColumn)) keyValue = k->AsString();
    }
    Trace("Delete record from backup table if the record exists for " + keyColumn);
    ClearRecordFromTable(backup, keyColumn, keyValue);
    Trace("Copying data from " + table + " to " + backup);
    const bool toolbar = LowerCase(table) == "qotoolbar";
    const std::vector<std::string> columns = r->Fields();
    for (; !r->eof(); r->next()) {
        w->close();
        struct Value {
            std::string column, letter, content;
        };
        std::vector<Value> values, large;
        std::string id, blobno, toolbarKey;
        for (const std::string& c : columns) {
            TXField& f = r->fieldbyname(c);
            const std::string letter = g.GetFieldType(f.DataType);
            if (SameText(c, table + "id")) id = f.AsString();
            if (SameText(c, "blobno")) blobno = f.AsString();
            if (SameText(c, "key")) toolbarKey = f.AsString();
            (letter == "t" || letter == "i" ? large : values).push_back({c, letter, f.AsString()});
        }
        values.push_back({"Publishno", "n", std::to_string(iPublishNo)});
        // The row's match in the backup table: its record id, the toolbar key, or its piece number.
        std::string where = filter;
        auto add = [&where](const std::string& term) { where += (where.empty() ? "" : " and ") + term; };
        if (!toolbar && !id.empty())
            add(publishsql::Column(kind, table + "id") + "=" + publishsql::NumberValue(id, table + "id"));
        else if (toolbar)
            add(publishsql::Column(kind, "key") + "=" + QuotedStr(toolbarKey));
        else if (!blobno.empty())
            add("blobno=" + publishsql::NumberValue(blobno, "blobno"));
        const bool matched = where != filter && !where.empty();
        if (!matched) {
            // The backup rows of the key value were cleared above: a row nothing else tells apart is
            // inserted, its long texts with it.
            w->Append(backup);
            for (const Value& v : large)
                if (v.letter == "t") values.push_back({v.column, "c", v.content});
        }
        for (const Value& v : values) w->Submit(v.column, v.content, v.letter);
        if (matched)
            w->AddOrEdit(backup, where);
        else
            w->Post();
        for (const Value& v : large) {
            if (!matched && v.letter == "t") continue;
            TStringStream stm(v.content);
            w->WriteStream(publishsql::Column(kind, v.column), backup, where, stm, v.letter == "i");
        }
    }
}

void TDWBPublish::ClearRecordFromTable(const std::string& table, const std::string& keyColumn,
                                       const std::string& keyValue) {
    Trace("ClearRecordFromTable starts.");
    const std::string key = LowerCase(keyValue);
    std::string sql = "delete from " + table + " WHERE " +
                      publishsql::KeyFilter(QoProvider->dbm->gf->SQLLower, table, keyColumn, key);
    Trace("SQL query : " + sql);
    std::unique_ptr<TXDS> d(QoProvider->dbm->GetXDS(nullptr));
    try {
        defsql::Run(*QoProvider, *d, sql);
    } catch (const std::exception& e) {
        Trace(std::string("Error in ClearRecordFromTable ") + e.what());
        // A numeric key column has no lower-case function on PostgreSQL: compared as it is.
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        if (!dbError || dbError->SqlState() != "42883") {
            Trace("ClearRecordFromTable ends.");
            return;
        }
        sql = "delete from " + table + " WHERE " + keyColumn + " = " + QuotedStr(key);
        Trace("SQL query : " + sql);
        defsql::Run(*QoProvider, *d, sql);
    }
    Trace("ClearRecordFromTable ends.");
}
