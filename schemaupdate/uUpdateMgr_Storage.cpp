// The form definition storage conversion: tstructs.props from a text column with plain XML to a binary
// column in the provider's stored form ("prodidupdate"), keeping the old rows in tmp_tstructs, and back
// (DownGradeVersion).
//
// On "postgre" and "mysql"/"mariadb" the new column is added under a temporary name and filled before
// props is dropped, and the downgrade copies into a new table before tstructs is replaced, so that a
// rejected statement never leaves the forms without their definitions. "oracle" and "ms sql" run the
// statements as given for every kind. A conversion or downgrade stopped after props or tstructs went is
// finished from the copy the next time (the copy is complete by then: it is made, and on PostgreSQL and
// MariaDB checked, before anything goes).
#include "schemaupdate/uUpdateMgr.h"

#include "data/drivers/DbDriver.h"
#include "data/drivers/DbPolicy.h"
#include "foundation/SchemaTransaction.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"

namespace {

bool Native(const std::string& kind) {
    return kind == "postgre" || kind == "mysql" || kind == "mariadb";
}

std::string RenameColumn(const std::string& table, const std::string& from, const std::string& to) {
    return "alter table " + table + " rename column " + from + " to " + to;
}

}  // namespace

std::vector<TupdateMgr::TStorageStep> TupdateMgr::ProdIdStatements(const std::string& kind, bool tmpExists,
                                                                   bool newExists, bool propsExists) {
    schemacatalog::BaselineColumn binary{"props_new", "binary"};
    if (!propsExists) {
        // A run stopped after props went: tmp_tstructs holds the definitions (it is made first) and, where
        // the temporary column is used, props_new their bytes.
        if (Native(kind) && newExists) return {{RenameColumn("tstructs", "props_new", "props"), {}}};
        return {{"alter table tstructs add props " +
                     (Native(kind) ? schemacatalog::BaselineColumnType(binary, kind) : std::string("blob")),
                 {}}};
    }
    std::vector<TStorageStep> out;
    // A props_new of an interrupted run goes before the copy, which thus has the columns of tstructs alone.
    if (Native(kind) && newExists) out.push_back({"alter table tstructs drop column props_new", {}});
    if (tmpExists) out.push_back({"drop table tmp_tstructs", {}});
    out.push_back({"create table tmp_tstructs as select * from tstructs", {}});
    if (!Native(kind)) {
        out.push_back({"alter table tstructs drop column props", {}});
        out.push_back({"alter table tstructs add props blob", {}});
        return out;
    }
    out.push_back(
        {"alter table tstructs add props_new " + schemacatalog::BaselineColumnType(binary, kind), {}});
    out.push_back({kind == "postgre" ? "update tstructs set props_new = convert_to(props, 'UTF8')"
                                     : "update tstructs set props_new = props",
                   {}});
    out.push_back({{},
                   "select count(*) from tstructs where (props is null and props_new is not null) or "
                   "(props is not null and props_new is null)"});
    out.push_back({"alter table tstructs drop column props", {}});
    out.push_back({RenameColumn("tstructs", "props_new", "props"), {}});
    return out;
}

std::vector<TupdateMgr::TStorageStep> TupdateMgr::DowngradeStatements(const std::string& kind,
                                                                      bool restoreExists) {
    if (!Native(kind))
        return {{"drop table tstructs", {}}, {"create table tstructs as select * from tmp_tstructs", {}}};
    std::vector<TStorageStep> out;
    if (restoreExists) out.push_back({"drop table tstructs_restore", {}});
    out.push_back({"create table tstructs_restore as select * from tmp_tstructs", {}});
    out.push_back(
        {{}, "select abs((select count(*) from tstructs_restore) - (select count(*) from tmp_tstructs))"});
    out.push_back({"drop table tstructs", {}});
    out.push_back({kind == "postgre" ? "alter table tstructs_restore rename to tstructs"
                                     : "rename table tstructs_restore to tstructs",
                   {}});
    return out;
}

std::vector<TupdateMgr::TStorageStep> TupdateMgr::DowngradeResumeStatements(const std::string& kind,
                                                                            bool restoreExists) {
    // The last statement of a downgrade: the restore table renamed, or (as given) the copy of tmp_tstructs.
    if (!Native(kind) || restoreExists) return {DowngradeStatements(kind, false).back()};
    return {{"create table tstructs as select * from tmp_tstructs", {}}};
}

bool TupdateMgr::RunStorageSteps(const std::vector<TStorageStep>& steps) {
    db::IDbConnection& c = Conn();
    for (const TStorageStep& s : steps) {
        if (pb) pb();
        // On MySQL each statement runs on its own, and the row-count check guards the copy instead.
        const bool own = OwnsSchemaTransaction(StoredKindLower(), c.InTransaction());
        if (own) c.StartTransaction();
        try {
            if (!s.sql.empty()) {
                RunStatement(s.sql);
            } else {
                auto r = c.QueryDirect(s.check);
                if (r->RowCount() == 0 || std::string(r->Value(0, 0)) != "0") {
                    Trace("Firing SQL " + s.check + " <error> The copy of tstructs is incomplete");
                    throw platform::Exception("The copy of tstructs is incomplete");
                }
            }
            if (own && c.InTransaction()) c.Commit();
        } catch (const std::exception& e) {
            // A lost connection is no failed statement: it ends the run, and says so.
            if (db::IsConnectionLoss(e) || !c.Connected()) throw;
            if (own && c.InTransaction()) c.Rollback();
            return false;
        }
    }
    return true;
}

bool TupdateMgr::PropsIsBlob() {
    return ColumnIsBinary("tstructs", "props");
}

bool TupdateMgr::ColumnIsBinary(const std::string& table, const std::string& column) {
    if (Native(StoredKindLower())) {
        // The server's own type name: MariaDB reports text and binary columns alike in a result.
        const auto live = schemaensure::ReadLiveSchema(Conn()).tables;
        const auto t = live.find(platform::LowerCase(table));
        if (t == live.end()) return false;
        const auto c = t->second.find(platform::LowerCase(column));
        if (c == t->second.end()) return false;
        const std::string& type = c->second.dataType;
        return type == "bytea" || type.find("blob") != std::string::npos ||
               type.find("binary") != std::string::npos;
    }
    try {
        auto r = Conn().QueryDirect("select * from " + table + " where 1=2");
        const int at = r->FindColumn(column);
        if (at < 0) return false;
        const platform::TFieldType t = r->ColumnAt(at).type;
        return t == platform::TFieldType::ftBlob || t == platform::TFieldType::ftOraBlob;
    } catch (const std::exception&) {
        return false;
    }
}

void TupdateMgr::ProdIDUpdate() {
    Trace("Executing ProdIDUpdate");
    if (prodidupdated) return;
    if (!qop->TableFound("tstructs")) return;
    const bool wasBlob = PropsIsBlob();
    // A schema made in the catalogue's form has props binary already; it still gets the step's copy table.
    if (wasBlob && Native(StoredKindLower())) EnsureStep("8.0.0.0", "prodidupdate");
    bool ok = true;
    if (!wasBlob)
        ok = RunStorageSteps(ProdIdStatements(StoredKindLower(), qop->TableFound("tmp_tstructs"),
                                              qop->FieldFound("props_new", "tstructs"),
                                              qop->FieldFound("props", "tstructs")));
    prodidupdated = ok && ProdIDUpgrade(wasBlob);
    if (!prodidupdated) {
        Message("Product ID not updated properly");
        // The entry is not done: the run stops here, and the next run tries again.
        throw platform::Exception("Product ID not updated properly");
    }
}

bool TupdateMgr::ProdIDUpgrade(bool chkupdate) {
    TGeneralFunctions& gf = *qop->dbm->gf;
    gf.dbmflag = "qopman";
    platform::TXMLDocument list;
    {
        // Every form is rewritten, whatever the session's roles may see.
        platform::Restore<std::string> allForms(gf.userroles, "default");
        list = qop->GetAllStructures("tstructs");
    }
    // A conversion stopped after the column swap leaves a form's plain text in the binary column, which
    // does not read in the stored form: such a form is read from the conversion's copy.
    const bool copy = chkupdate && qop->TableFound("tmp_tstructs");
    const auto read = [&](const std::string& name) {
        if (!chkupdate) return qop->GetStructure("tmp_tstructs", name, "", "");
        try {
            return qop->GetStructure("tstructs", name, "", "");
        } catch (const std::exception&) {
            if (!copy) throw;
            return qop->GetStructure("tmp_tstructs", name, "", "");
        }
    };
    bool result = true;
    for (const platform::TXMLNode& form : list.DocumentElement().ChildElements()) {
        const std::string name = form.NodeName();
        const std::string caption = form.InnerText();
        try {
            platform::TXMLDocument xml = read(name);
            Trace("Upgrading TStruct " + caption);
            if (pb) pb();
            qop->SetStructure("tstructs", name, caption, xml, false);
        } catch (const std::exception& e) {
            if (db::IsConnectionLoss(e) || !Conn().Connected()) throw;  // no form is read or saved after it
            const std::string text = "Error in upgrading tstruct " + caption + "(" + name + ").";
            Trace(text);
            Message(text);
            result = false;
        }
    }
    return result;
}

void TupdateMgr::DownGradeVersion() {
    Trace("Executing DownGradeVersion");
    if (!qop->TableFound("tmp_tstructs")) {
        Message("This version cannot downgrade");
        return;
    }
    const bool restoreExists = qop->TableFound("tstructs_restore");
    // Without tstructs a downgrade stopped after its drop is finished: from the restore table, which was
    // counted before the drop, or from tmp_tstructs.
    const std::vector<TStorageStep> steps = qop->TableFound("tstructs")
                                                ? DowngradeStatements(StoredKindLower(), restoreExists)
                                                : DowngradeResumeStatements(StoredKindLower(), restoreExists);
    if (!RunStorageSteps(steps)) throw platform::Exception("The downgrade of tstructs did not complete");
}
