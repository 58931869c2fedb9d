#pragma once
// A provider on a session whose connection is a scripted fake of one database kind (no server): every
// statement is recorded, the answers come from the fake's handler, and the session's trace is kept.
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace deftest {

inline db::Column TextColumn(const std::string& name) {
    db::Column c;
    c.name = name;
    c.type = platform::TFieldType::ftString;
    c.size = 30;
    return c;
}

struct FakeProviderSession {
    FakeProviderSession(const std::string& kind, const std::string& lower) {
        auto owned = std::make_unique<TConnection>();
        TConnection* record = owned.get();
        record->ConnectionName = "app1";
        record->Driver = "dbx";
        record->DbType = kind;
        auto conn = std::make_unique<xdstest::FakeConnection>(kind);
        fake = conn.get();
        record->dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connect->Connections.push_back(std::move(owned));
        dbm->Connection = record;
        TGeneralFunctions& g = *dbm->gf;
        // No server to ask for the time: a service session keeps the one it has.
        g.IsService = true;
        dbm->ServerDateTime = 45000;
        g.SQLLower = lower;
        g.Qop_logstr = "log";
        g.DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    // The statements sent, in order, that start with one of the prefixes (any letter case), without the
    // line break of a string list's text.
    std::vector<std::string> Sent(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        for (const auto& c : fake->calls)
            for (const std::string& p : prefixes)
                if (c.sql.size() >= p.size() && platform::SameText(c.sql.substr(0, p.size()), p)) {
                    std::string s = c.sql;
                    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
                        s.pop_back();
                    out.push_back(s);
                }
        return out;
    }
    std::vector<std::string> trace;  // first: the session's closing may still trace
    TempFolder dir;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

}  // namespace deftest
