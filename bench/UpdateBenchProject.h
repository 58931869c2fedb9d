#pragma once
// A project session on a PostgreSQL baseline schema for the schema updater's benchmarks: the test schema,
// its session (start folder, admin user, roles lifted, trace dropped) and its provider. Without the
// PostgreSQL test server nothing is made and `provider` stays empty.
#include <memory>

#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

struct UpdateBenchProject {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;

    UpdateBenchProject() {
        const auto server = testsupport::ServerFromEnv("pg");
        if (!server) return;
        db = std::make_unique<dbmtest::TestDb>(*server, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", server->password);
        TGeneralFunctions& gf = *session->dbm->gf;
        gf.StartPath = session->dir / "app" + "/";
        gf.username = "admin";
        gf.userroles = "default";
        gf.connectionname = "app1";
        gf.DoDebug->Msg = [](const std::string&) {};
        provider = std::make_unique<TQoProvider>(session->dbm.get());
    }
};
