#pragma once
// A provider on a scratch schema of the PostgreSQL test server, for the provider's benchmarks.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/drivers/DbDriver.h"
#include "provider/uQoProvider.h"

namespace {

std::string Env(const char* what) {
    const char* v = std::getenv((std::string("QO_TEST_PG_") + what).c_str());
    return v ? v : "";
}

struct BenchDb {
    std::filesystem::path dir;
    std::string schema;
    std::unique_ptr<db::IDbConnection> admin;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
    bool ok = false;

    BenchDb() {
        if (Env("HOST").empty()) return;
        db::ConnectParams p;
        p.kind = "postgre";
        p.host = Env("HOST");
        p.port = std::atoi(Env("PORT").c_str());
        p.user = Env("USER");
        p.password = Env("PASSWORD");
        p.database = Env("DB");
        schema = "qobench_" + std::to_string(::getpid());
        admin = db::CreateConnection("dbx", "postgre");
        admin->Connect(p);
        admin->ExecuteDirect("create schema " + schema);
        const std::string cols =
            "(name varchar(15), caption varchar(50), props {}, blobno numeric(3), createdon varchar(25), "
            "createdby varchar(25), updatedon varchar(25), updatedby varchar(25), importedon varchar(25), "
            "importedby varchar(25), workflow varchar(50), runtimemod varchar(10), runtimetstruct "
            "varchar(10))";
        auto table = [&](const std::string& name, const std::string& type) {
            std::string c = cols;
            c.replace(c.find("{}"), 2, type);
            admin->ExecuteDirect("create table " + schema + "." + name + " " + c);
        };
        table("iviews", "text");
        table("tstructs", "bytea");
        admin->ExecuteDirect(
            "create table " + schema +
            ".qopages (name varchar(15), caption varchar(50), props text, blobno numeric(3), "
            "img varchar(50), visible char(1), updatedon varchar(25), type char(1), parent "
            "varchar(15), ordno numeric(6), levelno numeric(3), pagetype varchar(15), category "
            "varchar(30), intview varchar(1), icon text, webenable varchar(1), websubtype text)");
        admin->ExecuteDirect(
            "create table " + schema +
            ".qouseraccess (rname varchar(20), sname varchar(15), stype varchar(1), props text, "
            "blobno numeric(3), updatedon varchar(25), actflag varchar(1))");
        dir = std::filesystem::temp_directory_path() / schema;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "qoapps.xml")
            << "<connections><bench><dbuser>" << p.user << "\\" << p.database << "\\" << schema
            << "</dbuser><db>postgre</db><version></version><dbcon>" << p.host << ":" << p.port
            << "</dbcon><driver>dbx</driver><pwd>" << p.password << "</pwd></bench></connections>";
        dbm = std::make_unique<TDBManager>(dir.string());
        dbm->gf->exepath = dir.string();
        dbm->gf->dbmflag = "qopman";  // the registry holds the clear password; no slot, no defaults
        dbm->remoteOpen = false;
        dbm->SetDefaultValues = false;
        dbm->ConnectToDatabase("bench");
        dbm->gf->StartPath = (dir / "app").string();
        dbm->gf->AppName = "bench";
        dbm->gf->username = "admin";
        dbm->gf->connectionname = "bench";
        provider = std::make_unique<TQoProvider>(dbm.get());
        ok = true;
    }
    ~BenchDb() {
        provider.reset();
        dbm.reset();
        if (admin) admin->ExecuteDirect("drop schema if exists " + schema + " cascade");
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace
