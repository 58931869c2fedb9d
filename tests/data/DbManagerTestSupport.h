#pragma once
// Helpers of the database session tests: a scrambled password, the connection registry file, and one fresh
// schema (PostgreSQL) or database (MariaDB) per test with the session's fixture applied.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/DbTestSupport.h"

namespace dbmtest {

// The scrambled form of a clear password: count, 4-digit codes shifted by the key, key, 4-digit tail.
inline std::string Scramble(const std::string& clear, const std::string& key = "73195") {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(clear.size()));
    std::string out = buf;
    std::string k = key;
    if (k.size() < clear.size()) k.append(clear.size() - k.size(), '0');
    for (size_t j = 0; j < clear.size(); ++j) {
        std::snprintf(
            buf, sizeof buf, "%04d",
            static_cast<int>(static_cast<unsigned char>(clear[j]) + static_cast<unsigned char>(k[j])));
        out += buf;
    }
    return out + key + "0000";
}

inline std::vector<std::string> FixtureStatements(const std::string& name) {
    const std::string text = ReadBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/" + name);
    std::vector<std::string> out;
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("--", 0) == 0 || line.empty()) continue;
        current += line + "\n";
        if (line.back() == ';') {
            current.erase(current.size() - 2);
            out.push_back(current);
            current.clear();
        }
    }
    return out;
}

inline void WriteRegistry(const TempFolder& dir, const std::string& name, const std::string& dbuser,
                          const std::string& kind, const std::string& dbcon, const std::string& pwd) {
    WriteBytes(dir / "qoapps.xml", "<connections><" + name + "><dbuser>" + dbuser + "</dbuser><db>" + kind +
                                       "</db><version></version><dbcon>" + dbcon +
                                       "</dbcon><driver>dbx</driver><pwd>" + pwd + "</pwd></" + name +
                                       "></connections>");
}

// One test database: a schema (PostgreSQL) or a database (MariaDB) with the fixture, dropped at the end.
class TestDb {
public:
    TestDb(const testsupport::ServerSettings& s, const std::string& kind) : s_(s), kind_(kind) {
        name_ = testsupport::UniqueName("qodbm");
        admin_ = kind == "postgre" ? db::CreatePgConnection() : db::CreateMariaDbConnection();
        admin_->Connect(testsupport::AdminParams(s, kind));
        if (kind == "postgre") {
            admin_->ExecuteDirect("create schema " + name_);
            admin_->ExecuteDirect("set search_path to " + name_);
        } else {
            admin_->ExecuteDirect("create database " + name_);
            admin_->ExecuteDirect("use " + name_);
        }
        for (const std::string& st :
             FixtureStatements(kind == "postgre" ? "dbmanager_pg.sql" : "dbmanager_mariadb.sql"))
            admin_->ExecuteDirect(st);
    }
    ~TestDb() {
        try {
            if (!admin_->Connected()) admin_->Reconnect();
            admin_->ExecuteDirect(kind_ == "postgre" ? "drop schema " + name_ + " cascade"
                                                     : "drop database " + name_);
        } catch (const std::exception&) {
        }
    }
    db::IDbConnection& admin() { return *admin_; }
    const std::string& name() const { return name_; }
    // The registry user text that reaches this schema or database.
    std::string DbUser() const {
        return kind_ == "postgre" ? s_.user + "\\" + s_.database + "\\" + name_ : s_.user + "\\" + name_;
    }
    std::string DbCon() const { return s_.host + ":" + std::to_string(s_.port); }
    // Stores the application properties in `pieces` rows of qoprops.
    void StoreAppProps(const std::string& xml, int pieces) {
        const size_t step = (xml.size() + pieces - 1) / pieces;
        for (int i = 0; i < pieces; ++i)
            admin_->Execute(
                "insert into qoprops (name, props, blobno) values ('app', :p, " + std::to_string(i + 1) + ")",
                {db::Param::Text("p", xml.substr(i * step, step))});
    }

private:
    testsupport::ServerSettings s_;
    std::string kind_;
    std::string name_;
    std::unique_ptr<db::IDbConnection> admin_;
};

// A session connected to `db` through a registry in its own folder.
struct Session {
    Session(TestDb& db, const std::string& kind, const std::string& password, bool connect = true) {
        WriteRegistry(dir, "app1", db.DbUser(), kind, db.DbCon(), Scramble(password));
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->gf->exepath = dir.path().string();
        if (connect) dbm->ConnectToDatabase("app1");
    }
    TempFolder dir;
    std::unique_ptr<TDBManager> dbm;
};

}  // namespace dbmtest
