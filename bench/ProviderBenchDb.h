#pragma once
// A provider on a baseline schema of the PostgreSQL test server, for the provider's benchmarks.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <memory>
#include <string>

#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

struct BenchDb {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::string schema;
    db::IDbConnection* admin = nullptr;  // works in the schema
    TDBManager* dbm = nullptr;
    std::unique_ptr<TQoProvider> provider;
    bool ok = false;

    BenchDb() {
        const auto server = testsupport::ServerFromEnv("pg");
        if (!server) return;
        db = std::make_unique<dbmtest::TestDb>(*server, "postgre");
        schema = db->name();
        admin = &db->admin();
        session = std::make_unique<dbmtest::Session>(*db, "postgre", server->password);
        dbm = session->dbm.get();
        dbm->gf->StartPath = session->dir / "app";
        dbm->gf->AppName = "app1";
        dbm->gf->username = "admin";
        dbm->gf->connectionname = "app1";
        provider = std::make_unique<TQoProvider>(dbm);
        ok = true;
    }
};

}  // namespace
