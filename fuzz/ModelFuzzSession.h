#pragma once
// A session for the definition-model fuzz targets: a scripted connection (the empty-list query answers
// one blank row), a provider, a start folder of its own and an evaluator that accepts everything.
#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "models/uEvaluatorSeam.h"
#include "platform/StringList.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

class TAcceptingEvaluator : public IFormulaEvaluator {
public:
    int RegisterVar(const std::string&, const std::string&, const std::string&) override { return vars_++; }
    int Prepare(const std::string&) override { return prepared_++; }
    bool Evaluate(const std::string&) override { return true; }
    std::string Value() const override { return {}; }
    std::string GetVarValue(const std::string&) override { return {}; }
    std::string LastVarType() const override { return {}; }
    platform::TStringList& Varsused() override { return used_; }
    void SetFromDev(bool) override {}
    bool FromDev() const override { return false; }

private:
    int vars_ = 0, prepared_ = 0;
    platform::TStringList used_;
};

struct TModelFuzzSession {
    TModelFuzzSession() {
        record.ConnectionName = "fuzz";
        record.Driver = "dbx";
        record.DbType = "postgre";
        auto conn = std::make_unique<xdstest::FakeConnection>("postgre");
        conn->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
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
        dbm->gf->nullcds = "select '' as lval";
        dbm->gf->StartPath = (dir / "app") + "\\";
        dbm->gf->AppName = "app1";
        dbm->gf->DoDebug->Msg = [](const std::string&) {};
        provider = std::make_unique<TQoProvider>(dbm.get());
        DefinitionServices().NewTransactionEvaluator = [](TQoProvider&) {
            return std::make_unique<TAcceptingEvaluator>();
        };
    }
    TempFolder dir;
    TConnection record;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};
