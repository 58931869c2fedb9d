#pragma once
// The session of the iview benchmarks: one per server ("pg", "mariadb") on a baseline schema, made once,
// with the raw client libraries' connection parameters beside it. `ok` is false when the server's test
// settings are missing.
#include <memory>
#include <string>

#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace benchiview {

struct Env {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    db::ConnectParams raw;
    bool ok = false;
};

inline Env& EnvOf(const std::string& server) {
    static Env pg, maria;
    Env& e = server == "pg" ? pg : maria;
    if (e.ok) return e;
    const auto settings = testsupport::ServerFromEnv(server);
    if (!settings) return e;
    const std::string kind = server == "pg" ? "postgre" : "mariadb";
    e.db = std::make_unique<dbmtest::TestDb>(*settings, kind);
    e.session = std::make_unique<dbmtest::Session>(*e.db, kind, settings->password);
    e.session->dbm->gf->AppName = "app1";
    e.provider = std::make_unique<TQoProvider>(e.session->dbm.get());
    e.raw =
        server == "pg" ? testsupport::PgParams(*settings) : testsupport::AdminParams(*settings, "mariadb");
    e.ok = true;
    return e;
}

}  // namespace benchiview
