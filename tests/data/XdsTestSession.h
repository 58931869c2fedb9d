/*
 * SetDialect fills in the date wrapper and date format of one database kind, and FakeSession joins
 * a connection record, its scripted connection and such a session object. The reconnect callback
 * counts and answers reconnectAnswer, and debug messages land in trace, so a test can steer the
 * first and read both.
 */
#pragma once
// A connection record on a scripted driver connection, with a session object set up for one database
// kind, for dataset tests that look at the SQL text.
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "tests/data/XdsFakeConnection.h"

namespace xdstest {

inline void SetDialect(TGeneralFunctions& gf, const std::string& kind) {
    if (kind == "oracle") {
        gf.DbDateString = "to_date(':value','dd/mm/yyyy hh24:mi:ss')";
        gf.dbdateformat = "dd/mm/yyyy hh:nn:ss";
    } else if (kind == "ms sql") {
        gf.DbDateString = "CONVERT(VARCHAR(23), ':value', 101)";
        gf.dbdateformat = "mm/dd/yyyy";
    } else if (kind == "access") {
        gf.DbDateString = "format(':value', 'dd/mm/yyyy hh:nn:ss')";
        gf.dbdateformat = "dd/mm/yyyy";
    } else if (kind == "mysql" || kind == "mariadb") {
        gf.DbDateString = "date_format(':value', '%Y-%m-%d %T')";
        gf.dbdateformat = "YYYY-MM-DD";
    } else {
        gf.DbDateString = "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')";
        gf.dbdateformat = "dd/mm/yyyy hh:nn:ss";
    }
}

struct FakeSession {
    FakeSession(const std::string& driver, const std::string& kind) {
        record.ConnectionName = "test";
        record.Driver = driver;
        record.DbType = kind;
        auto conn = std::make_unique<FakeConnection>(kind);
        fake = conn.get();
        // One of the two pointers is filled, by driver name; fake keeps pointing at the same
        // object, which the record owns.
        if (driver == "ado")
            record.ado = std::move(conn);
        else
            record.dbx = std::move(conn);
        // Captures this, as the debug handler below does, so a session must stay where it was
        // built. It does not call the connection's own Reconnect, whose count stays separate.
        record.ReConnectToDatabase = [this] {
            ++reconnects;
            return reconnectAnswer;
        };
        SetDialect(gf, kind);
        gf.DoDebug->Msg = [this](const std::string& s) { trace.push_back(s); };
    }

    bool Traced(const std::string& line) const {
        for (const auto& t : trace)
            if (t == line) return true;
        return false;
    }

    TConnection record;
    FakeConnection* fake = nullptr;
    TGeneralFunctions gf;
    std::vector<std::string> trace;
    int reconnects = 0;
    bool reconnectAnswer = true;
};

}  // namespace xdstest
