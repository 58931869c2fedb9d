#pragma once
// Test set-up of the list-statement builders without a server: a session of a chosen database kind on a
// scripted driver connection (every statement answers no rows; a probe of a column named in
// `missingColumns` fails), the form of tests/fixtures/dataexchange/orders.xml, and an evaluator with
// variables.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "tests/models/ModelTestSupport.h"

namespace dxtest {

// An evaluator whose variables are set by the test.
class VarEvaluator : public modeltest::RecordingEvaluator {
public:
    std::string GetVarValue(const std::string& name) override {
        last_.clear();
        for (const auto& v : vars)
            if (platform::SameText(v.name, name)) {
                last_ = v.type;
                return v.value;
            }
        return {};
    }
    std::string LastVarType() const override { return last_; }

private:
    std::string last_;
};

struct KindSession {
    explicit KindSession(const std::string& kind, const std::string& remoteKind = "") {
        record.ConnectionName = "test";
        record.Driver = "dbx";
        record.DbType = kind;
        auto conn = std::make_unique<xdstest::FakeConnection>(kind);
        fake = conn.get();
        fake->onQuery = [this](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            if (answer)
                if (auto r = answer(sql)) return r;
            for (const std::string& c : missingColumns)
                if (sql.rfind("select " + c + " from", 0) == 0)
                    throw platform::EDatabaseError("no column " + c);
            return nullptr;
        };
        record.dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        const TDbDialect d = DialectOf(kind);
        g.SQLLower = d.SQLLower;
        g.DbDateString = d.DbDateString;
        g.remotedbType = remoteKind;
        g.listvieworderby = "modifiedon";
        g.StartPath = (dir / "app") + "\\";
        g.AppName = "app1";
        g.username = "alice";
        g.Qop_logstr = "LOG";
        g.DoDebug->Msg = [this](const std::string& s) { trace.push_back(s); };
        g.DoDebug->Qop_logfname = dir / "error.log";
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    std::unique_ptr<TStructDef> Orders(const std::string& schema = "") {
        std::string xml = modeltest::Fixture("../dataexchange/orders.xml");
        if (!schema.empty())
            xml = platform::StringReplace(xml, "<a2>Orders</a2>", "<a2>Orders</a2><a24>" + schema + "</a24>",
                                          {});
        return std::make_unique<TStructDef>(*provider, "ordr", "", "", modeltest::Doc(xml));
    }
    TGeneralFunctions& gf() { return *dbm->gf; }

    std::vector<std::string> trace;
    std::set<std::string> missingColumns;
    // Answers a statement before the defaults when it gives a result.
    std::function<std::unique_ptr<db::IDbResult>(const std::string& sql)> answer;
    TempFolder dir;
    TConnection record;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

}  // namespace dxtest
