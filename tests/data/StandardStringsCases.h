#pragma once
// A literal the system writes (single quotes doubled, nothing else) reads back as written, backslashes
// included, on a PostgreSQL database whose default makes a backslash an escape in a literal: the cases of
// every adapter that reaches PostgreSQL.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "tests/support/TestServers.h"

namespace standardstrings {

// Makes `database` (gone again at the end) with standard_conforming_strings off by default, connects to it
// through `connect` (given the server's settings on that database) and reads the literals back; with
// `reset`, once more after the connection's session reset.
inline void LiteralsReadBackAsWritten(
    db::IDbConnection& admin, const testsupport::ServerSettings& server, const std::string& database,
    const std::function<std::unique_ptr<db::IDbConnection>(const testsupport::ServerSettings&)>& connect,
    bool reset) {
    admin.ExecuteDirect("create database " + database);
    struct DropDatabase {
        db::IDbConnection& admin;
        const std::string& name;
        ~DropDatabase() { admin.ExecuteDirect("drop database if exists " + name + " with (force)"); }
    } drop{admin, database};
    admin.ExecuteDirect("alter database " + database + " set standard_conforming_strings = off");
    testsupport::ServerSettings onDatabase = server;
    onDatabase.database = database;
    std::unique_ptr<db::IDbConnection> c = connect(onDatabase);
    for (const char* step : {"connected", "after the reset"}) {
        SCOPED_TRACE(step);
        for (const std::string value : {"a\\'b", "ends\\", "\\' or ''='", "O'Brien", "\\\\"})
            EXPECT_EQ(c->QueryDirect("select " + platform::QuotedStr(value))->Value(0, 0), value);
        if (!reset) break;
        c->ResetSession();
    }
}

}  // namespace standardstrings
