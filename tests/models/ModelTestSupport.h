#pragma once
// Test set-up of the definition models without a server: a session on a scripted driver connection
// (the empty-list query answers one blank row), a provider on it, and formula evaluators that record what
// the models ask of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "models/uEvaluatorSeam.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace modeltest {

// Records every registration and preparation; Prepare answers the count of prepared expressions before
// the call. `refuse`, when not empty, is the one expression whose preparation fails.
class RecordingEvaluator : public IFormulaEvaluator {
public:
    struct Var {
        std::string name, type, value;
    };
    std::vector<Var> vars;
    std::vector<std::string> prepared;
    std::string refuse;
    platform::TStringList used;
    bool fromDev = false;

    int RegisterVar(const std::string& name, const std::string& typeLetter,
                    const std::string& value) override {
        for (size_t i = 0; i < vars.size(); ++i)
            if (platform::SameText(vars[i].name, name)) {
                vars[i].type = typeLetter;
                vars[i].value = value;
                return static_cast<int>(i);
            }
        vars.push_back({name, typeLetter, value});
        return static_cast<int>(vars.size()) - 1;
    }
    int Prepare(const std::string& expression) override {
        if (!refuse.empty() && expression == refuse) throw platform::Exception("Cannot parse " + expression);
        prepared.push_back(expression);
        return static_cast<int>(prepared.size()) - 1;
    }
    bool Evaluate(const std::string&) override { return true; }
    std::string Value() const override { return {}; }
    std::string GetVarValue(const std::string&) override { return {}; }
    std::string LastVarType() const override { return {}; }
    platform::TStringList& Varsused() override { return used; }
    void SetFromDev(bool value) override { fromDev = value; }
    bool FromDev() const override { return fromDev; }
};

// A session on a scripted PostgreSQL-kind connection with a provider and a start folder of its own.
struct ModelSession {
    ModelSession() {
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
        g.username = "alice";
        g.usergroup = "sales";
        g.Qop_logstr = "LOG";
        g.DoDebug->Msg = [this](const std::string& s) { trace.push_back(s); };
        g.DoDebug->Qop_logfname = dir / "error.log";
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    TGeneralFunctions& gf() { return *dbm->gf; }
    // The lines of the error log so far.
    std::vector<std::string> ErrorLog() const {
        const std::string path = dir / "error.log";
        if (!platform::FileExists(path)) return {};
        return platform::SplitString(
            platform::StringReplace(platform::ReadFileBytes(path), "\r", "", platform::rfReplaceAll), "\n");
    }
    int ErrorLines(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : ErrorLog())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::string CachePath(const std::string& transid, const std::string& field) const {
        return (dir.path() / "app" / "Structures" / "app1" / (transid + "_" + field + ".cds")).string();
    }

    std::vector<std::string> trace;  // first: the session traces while it is destroyed
    TempFolder dir;
    TConnection record;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

inline platform::TXMLDocument Doc(const std::string& xml) {
    return platform::TXMLDocument::FromXML(xml);
}

inline std::string Fixture(const std::string& name) {
    return platform::ReadFileBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/models/" + name);
}

}  // namespace modeltest
