// A deployment made from an empty schema: after the version list, the rest of the platform-table catalogue
// and the first user.
#include "schemaupdate/uUpdateMgr.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/drivers/DbPolicy.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "schemaupdate/CatalogEnsure.h"

namespace {

constexpr const char* kLedgerTable = "qoschemaupdates";
// The first user, its group and the role that opens every form, iview and page.
constexpr const char* kFirstUser = "admin";
constexpr const char* kFirstGroup = "admin";
constexpr const char* kEveryRight = "default";

bool Counts(db::IDbConnection& c, const std::string& sql, const db::Params& params) {
    auto r = c.Query(sql, params);
    return r->RowCount() > 0 && !r->IsNull(0, 0) && std::string(r->Value(0, 0)) != "0";
}

}  // namespace

bool TupdateMgr::NewDeploymentDue(db::IDbConnection& conn) {
    if (!IsEnsureKind(conn.Kind())) return false;
    // Only whether the catalogue's tables and the ledger are there: their names alone are read.
    const auto& tables = schemacatalog::PlatformTables().tables;
    std::vector<std::string> names{kLedgerTable};
    for (const schemacatalog::BaselineTable& table : tables) names.push_back(table.name);
    const std::set<std::string> live = schemaensure::LiveTablesAmong(conn, names);
    if (std::none_of(tables.begin(), tables.end(),
                     [&](const schemacatalog::BaselineTable& table) { return live.count(table.name) > 0; }))
        return true;
    return live.count(kLedgerTable) && DeploymentRowUnfinished(conn);
}

bool TupdateMgr::DeploymentRowUnfinished(db::IDbConnection& conn) {
    if (!IsEnsureKind(conn.Kind())) return false;
    bool unfinished = false;
    try {
        // Appended in place: a chain of operator+ on temporaries draws a false -Warray-bounds from g++ 12.
        std::string sql = "select count(*) from ";
        sql.append(kLedgerTable).append(" where stepname = :s and (status is null or status <> 'D')");
        db::RunUnderPgSavepoint(
            conn, [&] { unfinished = Counts(conn, sql, {db::Param::Text("s", kNewDeploymentEntry)}); });
    } catch (const db::DbError& e) {
        if (e.ConnectionLost()) throw;  // a schema without the ledger was never a new deployment
    }
    return unfinished;
}

bool TupdateMgr::DeploymentUnversioned(db::IDbConnection& conn) {
    if (!IsEnsureKind(conn.Kind())) return false;
    std::string props;
    try {
        std::string sql = "select count(*) from ";
        sql.append(kLedgerTable).append(" where stepname = :s and status = 'D'");
        bool made = false;
        db::RunUnderPgSavepoint(conn, [&] {
            made = Counts(conn, sql, {db::Param::Text("s", kNewDeploymentEntry)});
            if (!made) return;
            auto r = conn.QueryDirect("select props from qoprops where name = 'app' order by blobno");
            for (int64_t i = 0; i < r->RowCount(); ++i) props += CellText(*r, i, 0);
        });
        if (!made) return false;
    } catch (const db::DbError& e) {
        if (e.ConnectionLost()) throw;
        return false;  // no ledger: not a deployment made from empty
    }
    try {
        const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(platform::Trim(props));
        return doc.IsEmpty() || doc.DocumentElement().Attribute("appverno").empty();
    } catch (const std::exception&) {
        return true;
    }
}

bool TupdateMgr::DeploymentUnfinished(TDBManager& probe, const std::string& connection) {
    probe.remoteOpen = false;
    probe.SetDefaultValues = false;
    probe.GetServerDT = false;
    try {
        probe.ConnectToDatabase(connection);
        db::IDbConnection* c = probe.Connection ? probe.Connection->DriverConnection() : nullptr;
        return c && (NewDeploymentDue(*c) || DeploymentUnversioned(*c));
    } catch (const std::exception&) {
        return false;
    }
}

std::string TupdateMgr::UnfinishedDeploymentText(const std::string& connection, const std::string& folder) {
    return "The schema of " + connection +
           " holds no finished deployment; make or finish it with: qo_service update-schema --folder " +
           platform::ExcludeTrailingPathDelimiter(folder) + " --connection " + connection;
}

std::string TupdateMgr::MakeDefaultCharsetUtf8mb4(db::IDbConnection& conn) {
    const std::string kind = platform::LowerCase(conn.Kind());
    if (kind != "mysql" && kind != "mariadb") return {};
    auto r = conn.QueryDirect(
        "select default_character_set_name from information_schema.schemata where schema_name = database()");
    const std::string charset = r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : "";
    if (charset.empty() || platform::LowerCase(charset) == "utf8mb4") return {};
    // Without a name the statement changes the session's database, the connection's own.
    conn.ExecuteDirect("alter database character set utf8mb4");
    return charset;
}

void TupdateMgr::MakeNewDeployment() {
    db::IDbConnection& c = Conn();
    const schemacatalog::BaselineInventory& catalogue = schemacatalog::PlatformTables();
    // Every step has run, so the ensure of the whole catalogue adds what releases make: their tables whole
    // (with the columns later steps tag in them), their columns, keys and indexes of the steps' tables, and
    // the seed rows.
    const auto present = [&](const schemacatalog::BaselineSeedRow& row) {
        return schemaensure::SeedRowPresent(c, catalogue, row);
    };
    RunEnsurePlan([&](const schemaensure::LiveSchema& live, schemaensure::LiveSchema* made) {
        return schemaensure::EnsurePlan(
            c.Kind(), catalogue, [](const schemacatalog::BaselineMaker&) { return true; }, live, present, {},
            made);
    });
}

void TupdateMgr::MakeFirstUser() {
    db::IDbConnection& c = Conn();
    const db::Param user = db::Param::Text("u", kFirstUser), group = db::Param::Text("g", kFirstGroup);
    // The password's digest is bound, never written into a statement the trace could show.
    FirstUserKept = Counts(c, "select count(*) from qousers where lower(username) = :u", {user});
    if (!FirstUserKept)
        c.Execute(
            "insert into qousers (username, password, usergroup, actflag, pwdauth, isfirsttime) values "
            "(:u, :p, :g, 'T', 'T', 'F')",
            {user, db::Param::Text("p", FirstUserDigest), group});
    if (!Counts(c, "select count(*) from qousergroups where lower(groupname) = :g", {group}))
        c.Execute("insert into qousergroups (groupname, userroles, actflag) values (:g, :r, 'T')",
                  {group, db::Param::Text("r", kEveryRight)});
    if (!Counts(c,
                "select count(*) from qouserlevelgroups where lower(username) = :u and lower(usergroup) = :g",
                {user, group}))
        c.Execute("insert into qouserlevelgroups (username, usergroup) values (:u, :g)", {user, group});
    Trace("First user " + std::string(kFirstUser) + " in group " + kFirstGroup + " (role " + kEveryRight +
          ")");
}
