#pragma once
// Helpers of the database session tests: a scrambled password, the connection registry file, and one fresh
// baseline schema (PostgreSQL) or database (MariaDB) per test.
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

// One connection entry of a registry document.
inline std::string RegistryEntry(const std::string& name, const std::string& dbuser, const std::string& kind,
                                 const std::string& dbcon, const std::string& pwd) {
    return "<" + name + "><dbuser>" + dbuser + "</dbuser><db>" + kind + "</db><version></version><dbcon>" +
           dbcon + "</dbcon><driver>dbx</driver><pwd>" + pwd + "</pwd></" + name + ">";
}

inline void WriteRegistry(const TempFolder& dir, const std::string& name, const std::string& dbuser,
                          const std::string& kind, const std::string& dbcon, const std::string& pwd) {
    WriteBytes(dir / "qoapps.xml",
               "<connections>" + RegistryEntry(name, dbuser, kind, dbcon, pwd) + "</connections>");
}

// One test database: a baseline schema (PostgreSQL) or database (MariaDB), dropped at the end. Its
// administrator connection works in it (search path or current database).
class TestDb {
public:
    TestDb(const testsupport::ServerSettings& s, const std::string& kind,
           const testsupport::BaselineTables& tables = testsupport::BaselineTables::All())
        : s_(s), kind_(kind), schema_(s, kind, tables, "qodbm") {
        admin().ExecuteDirect((kind == "postgre" ? "set search_path to " : "use ") + name());
    }
    db::IDbConnection& admin() { return schema_.admin(); }
    const std::string& name() const { return schema_.name(); }
    // The registry user text that reaches this schema or database.
    std::string DbUser() const {
        return kind_ == "postgre" ? s_.user + "\\" + s_.database + "\\" + name() : s_.user + "\\" + name();
    }
    std::string DbCon() const { return s_.host + ":" + std::to_string(s_.port); }
    // Replaces the application properties with `xml`, stored in `pieces` rows of qoprops, and moves the
    // definition stamp where the schema has it, so that running service hosts read them again.
    void StoreAppProps(const std::string& xml, int pieces) {
        admin().ExecuteDirect("delete from qoprops where name = 'app'");
        const size_t step = (xml.size() + pieces - 1) / pieces;
        for (int i = 0; i < pieces; ++i)
            admin().Execute(
                "insert into qoprops (name, props, blobno) values ('app', :p, " + std::to_string(i + 1) + ")",
                {db::Param::Text("p", xml.substr(i * step, step))});
        try {
            testsupport::MoveDefinitionStamp(admin());
        } catch (const db::DbError&) {
            // a schema made without the stamp's table
        }
    }

private:
    testsupport::ServerSettings s_;
    std::string kind_;
    testsupport::BaselineSchema schema_;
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
