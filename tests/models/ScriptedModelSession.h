#pragma once
// A session of the definition models without a server: a scripted PostgreSQL-kind driver connection (the
// empty-list query answers one blank row), a provider on it and a start folder of its own. The model
// tests and the model fuzz targets build on it; it needs no test framework.
#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace modeltest {

struct ScriptedModelSession {
    ScriptedModelSession() {
        record.ConnectionName = "test";
        record.Driver = "dbx";
        record.DbType = "postgre";
        auto conn = std::make_unique<xdstest::FakeConnection>("postgre");
        fake = conn.get();
        fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            if (sql.find("lval") == std::string::npos) return nullptr;
            auto r = std::make_unique<xdstest::FakeResult>();
            db::Column c;
            c.name = "lval";
            c.type = platform::TFieldType::ftString;
            c.size = 250;
            r->columns.push_back(c);
            r->rows.push_back({std::string()});
            return r;
        };
        record.dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        g.nullcds = "select cast('' as varchar(250)) as lval";
        g.StartPath = (dir / "app") + "\\";
        g.AppName = "app1";
        g.DoDebug->Msg = [](const std::string&) {};
        provider = std::make_unique<TQoProvider>(dbm.get());
    }

    TempFolder dir;
    TConnection record;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

}  // namespace modeltest
