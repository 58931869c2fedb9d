/*
 * Builds throwaway schemas (PostgreSQL) or databases (other kinds) from the statements BaselineSql
 * renders, and drops them again. Without a DBA login, one administrator connection creates, fills
 * and later drops the container through the free functions. With one, the DBA connection creates
 * and drops it, while the user's own connection only fills it. A failure while filling removes
 * what was made before the exception goes on.
 */
#include "tests/support/BaselineSchema.h"

#include "data/drivers/DriverUtil.h"
#include "platform/Exception.h"
#include "tests/support/DbTestSupport.h"

namespace testsupport {

using platform::Exception;

namespace {

// Names are joined into the SQL text without quotes, so only a single plain identifier may pass.
// The dot has a test of its own because a name such as "a.b" would point into another schema.
void RequireName(const std::string& name, const std::string& what) {
    if (name.empty() || name.find('.') != std::string::npos || !db::detail::IsQualifiedIdentifier(name))
        throw Exception("baseline: invalid " + what + " name '" + name + "'");
}

}  // namespace

void CreateBaselineSchema(db::IDbConnection& admin, const std::string& name, const BaselineTables& tables) {
    RequireName(name, "schema");
    const bool pg = admin.Kind() == "postgre";
    // Rendered before anything is created, so a failure here leaves nothing to undo.
    const std::vector<std::string> statements = BaselineSql(admin.Kind(), tables, name);
    if (!pg) {
        // Stands outside the try block: when the database already exists this fails, and the
        // handler must not drop a database that this call did not make.
        admin.ExecuteDirect("create database " + name);
        try {
            for (const std::string& sql : statements) admin.ExecuteDirect(sql);
        } catch (...) {
            admin.ExecuteDirect("drop database if exists " + name);
            throw;
        }
        return;
    }
    // PostgreSQL can roll back DDL, so one transaction covers the schema and its tables. MariaDB
    // commits at each DDL statement, which is why the branch above drops the database instead.
    admin.StartTransaction();
    try {
        admin.ExecuteDirect("create schema " + name);
        for (const std::string& sql : statements) admin.ExecuteDirect(sql);
        admin.Commit();
    } catch (...) {
        if (admin.InTransaction()) admin.Rollback();
        throw;
    }
}

void DropBaselineSchema(db::IDbConnection& admin, const std::string& name) {
    RequireName(name, "schema");
    admin.ExecuteDirect(admin.Kind() == "postgre" ? "drop schema if exists " + name + " cascade"
                                                  : "drop database if exists " + name);
}

BaselineSchema::BaselineSchema(const ServerSettings& server, const std::string& kind,
                               const BaselineTables& tables, const std::string& stem)
    : kind_(kind), name_(UniqueName(stem)) {
    admin_ = db::CreateConnection("dbx", kind);
    if (server.dbaUser.empty()) {
        admin_->Connect(AdminParams(server, kind));
        CreateBaselineSchema(*admin_, name_, tables);
        return;
    }
    ServerSettings dba = server;
    dba.user = server.dbaUser;
    dba.password = server.dbaPassword;
    dba_ = db::CreateConnection("dbx", kind);
    dba_->Connect(AdminParams(dba, kind));
    const bool pg = kind == "postgre";
    // Ownership gives the user full rights in a PostgreSQL schema. A MariaDB database has no
    // owner, so the rights are granted separately below.
    dba_->ExecuteDirect(pg ? "create schema " + name_ + " authorization " + server.user
                           : "create database " + name_);
    try {
        if (!pg) dba_->ExecuteDirect("grant all privileges on " + name_ + ".* to '" + server.user + "'@'%'");
        db::ConnectParams own = AdminParams(server, kind);
        if (!pg) own.database = name_;  // the user has rights on its own database alone
        admin_->Connect(own);
        admin_->ExecuteDirect((pg ? "set search_path to " : "use ") + name_);
        for (const std::string& sql : BaselineSql(kind, tables, name_)) admin_->ExecuteDirect(sql);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the drop has to
        // happen here.
        DropBaselineSchema(*dba_, name_);
        throw;
    }
}

BaselineSchema::~BaselineSchema() {
    try {
        db::IDbConnection& dropper = dba_ ? *dba_ : *admin_;
        // The owner's open transaction would hold the DBA's drop.
        if (dba_ && admin_->Connected() && admin_->InTransaction()) admin_->Rollback();
        if (!dropper.Connected()) dropper.Reconnect();
        // PostgreSQL refuses further statements in a failed transaction until it is rolled back,
        // and a test may have left one open.
        if (dropper.InTransaction()) dropper.Rollback();
        DropBaselineSchema(dropper, name_);
    } catch (const std::exception&) {
        // A schema left behind by a lost server is cleaned up with the throwaway server itself.
    }
}

}  // namespace testsupport
