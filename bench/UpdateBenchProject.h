#pragma once
// A project session on a baseline schema for the schema updater's benchmarks (PostgreSQL unless another
// kind is named): the test schema, its session (start folder, admin user, roles lifted, trace dropped) and
// its provider. Without the kind's test server nothing is made and `provider` stays empty.
#include <memory>
#include <string>

#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

struct UpdateBenchProject {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;

    explicit UpdateBenchProject(const std::string& kind = "postgre") {
        const auto server = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
        if (!server) return;
        db = std::make_unique<dbmtest::TestDb>(*server, kind);
        session = std::make_unique<dbmtest::Session>(*db, kind, server->password);
        TGeneralFunctions& gf = *session->dbm->gf;
        gf.StartPath = session->dir / "app" + "/";
        gf.username = "admin";
        gf.userroles = "default";
        gf.connectionname = "app1";
        gf.DoDebug->Msg = [](const std::string&) {};
        provider = std::make_unique<TQoProvider>(session->dbm.get());
    }
};
