#pragma once
// `qo_service update-schema` on a real server: an empty schema, without even the counter a session draws its
// connection number from, is brought to the program's version (the counter made, every entry of the version
// list recorded done, the version written into the application properties), a second run changes nothing, and
// a run that cannot connect, whose step fails or whose connection is lost ends with exit status 1 and the
// reason on the console's last line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/servicehost/HostServerCases.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/support/CuttableRelay.h"

namespace hostupdatetest {

struct UpdateBed {
    UpdateBed(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), db(s, kind, testsupport::BaselineTables::None()) {
        dbmtest::WriteRegistry(dir, "app1", db.DbUser(), kind, db.DbCon(), dbmtest::Scramble(s.password));
    }
    // The console text and exit status of the mode on this bed's folder, started in the folder `caller`.
    std::pair<std::string, int> Run(const std::string& connection = "app1") const {
        return hosttest::Shell("cd '" + caller.path().string() + "' && '" + hosttest::Program() +
                               "' update-schema --folder '" + dir.path().string() + "' --connection " +
                               connection + " 2>&1");
    }
    std::string One(const std::string& sql) {
        auto r = db.admin().QueryDirect(sql);
        return r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string("<none>");
    }
    // How many counters named `name` the bed's schema or database holds.
    std::string CounterCount(const std::string& name) {
        return One(kind == "postgre"
                       ? "select count(*) from information_schema.sequences where sequence_schema = "
                         "current_schema() and sequence_name = '" +
                             name + "'"
                       : "select count(*) from information_schema.tables where table_schema = database() and "
                         "table_type = 'SEQUENCE' and table_name = '" +
                             name + "'");
    }
    std::string kind;
    dbmtest::TestDb db;
    TempFolder dir;
    TempFolder caller;  // the folder the program is started in: it writes nothing there
};

inline int Entries() {
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    return static_cast<int>(list.tv.size());
}

inline void EmptySchemaToProgramVersion(const testsupport::ServerSettings& s, const std::string& kind) {
    UpdateBed bed(s, kind);
    const std::vector<schemacatalog::BaselineSequence>& counters = schemacatalog::PlatformTables().sequences;
    ASSERT_FALSE(counters.empty());
    for (const auto& counter : counters)
        bed.db.admin().ExecuteDirect("drop sequence " + counter.NameFor(kind));
    const auto [first, status] = bed.Run();
    ASSERT_EQ(status, 0) << first;
    EXPECT_NE(first.find(">> Updating version "), std::string::npos) << first;
    for (const auto& counter : counters) {
        EXPECT_NE(first.find("Creating counter " + counter.NameFor(kind)), std::string::npos) << first;
        EXPECT_EQ(bed.CounterCount(counter.NameFor(kind)), "1");
    }
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates where status = 'D'"), std::to_string(Entries()));
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates where status <> 'D'"), "0");
    // Its logs go to the program folder, never to the folder it was started in.
    EXPECT_TRUE(std::filesystem::is_empty(bed.caller.path()));
    EXPECT_TRUE(std::filesystem::exists(bed.dir / "dataupd.txt"));
    const std::string props = bed.One("select props from qoprops where name = 'app'");
    EXPECT_NE(props.find("appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\""), std::string::npos)
        << props;

    // A second run finds nothing due: no step runs, the ledger stays as it was.
    const std::string ledger = bed.One("select count(*) from qoschemaupdates");
    const auto [second, again] = bed.Run();
    EXPECT_EQ(again, 0) << second;
    EXPECT_EQ(second.find(">> Updating version "), std::string::npos) << second;
    EXPECT_EQ(second.find("Creating counter "), std::string::npos) << second;
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates"), ledger);
}

inline void FailuresEndWithStatusOne(const testsupport::ServerSettings& s, const std::string& kind) {
    UpdateBed bed(s, kind);
    const auto [unknown, status] = bed.Run("nosuchconnection");
    EXPECT_EQ(status, 1) << unknown;
    EXPECT_EQ(unknown, "Schema update failed: Connection nosuchconnection is not in " +
                           (bed.dir.path() / "qoapps.xml").string() + "\n");

    // A view in place of a table the first steps make: the step fails, the ledger says so.
    bed.db.admin().ExecuteDirect("create view qousers as select 1 as x");
    const auto [failed, failedStatus] = bed.Run();
    EXPECT_EQ(failedStatus, 1) << failed;
    EXPECT_NE(failed.find("Error in update step "), std::string::npos) << failed;
    EXPECT_NE(failed.find("Schema update failed: "), std::string::npos) << failed;
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates where status = 'F'"), "1");
}

// The last line the console shows, and whether it is the last.
inline std::string LastLine(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : platform::SplitString(text, "\n"))
        if (!platform::Trim(line).empty()) lines.push_back(line);
    return lines.empty() ? std::string() : lines.back();
}

// The run's connection lost on the way while it waits for the ledger, which the test holds locked: each
// time a session of the run waits on the lock, the relay between the run and the server cuts its
// connections, until the run gives up. Its last line is the outcome with the reason on that line (the
// client library's message of a lost server spans lines).
inline void LostConnectionEndsOnOneLine(const testsupport::ServerSettings& s, const std::string& kind) {
    UpdateBed bed(s, kind);
    testsupport::CuttableRelay relay(s.host, s.port);
    dbmtest::WriteRegistry(bed.dir, "relayed", bed.db.DbUser(), kind,
                           "127.0.0.1:" + std::to_string(relay.Port()), dbmtest::Scramble(s.password));
    db::IDbConnection& a = bed.db.admin();
    const schemacatalog::BaselineTable& ledger = *schemacatalog::PlatformTables().Find("qoschemaupdates");
    std::vector<const schemacatalog::BaselineColumn*> all;
    for (const auto& c : ledger.columns) all.push_back(&c);
    a.ExecuteDirect(schemacatalog::BaselineCreateTable(kind, ledger, all, true));
    const bool pg = kind == "postgre";
    if (pg) {
        a.StartTransaction();
        a.ExecuteDirect("lock table qoschemaupdates in access exclusive mode");
    } else {
        a.ExecuteDirect("lock tables qoschemaupdates write");
    }
    // Sessions waiting on the lock; on PostgreSQL the activity a transaction reads is the one it read
    // first unless cleared.
    const std::string waiting =
        pg ? "select count(*) from pg_stat_activity where pg_backend_pid() = any(pg_blocking_pids(pid))"
           : "select count(*) from information_schema.processlist where db = database() and id <> "
             "connection_id() and state like 'Waiting for table%lock'";
    std::pair<std::string, int> result;
    std::atomic<bool> done{false};
    std::thread run([&] {
        result = bed.Run("relayed");
        done = true;
    });
    int cuts = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end) {
        if (pg) a.QueryDirect("select pg_stat_clear_snapshot()");
        auto r = a.QueryDirect(waiting);
        if (std::string(r->Value(0, 0)) != "0") cuts += relay.Cut() > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pg) {
        a.Rollback();
    } else {
        a.ExecuteDirect("unlock tables");
    }
    run.join();
    EXPECT_GT(cuts, 0);
    const auto& [text, status] = result;
    EXPECT_EQ(status, 1) << text;
    const std::string last = LastLine(text);
    EXPECT_EQ(last.rfind("Schema update failed: ", 0), 0u) << text;
    EXPECT_NE(last.find("connection"), std::string::npos) << text;  // the reason: the connection lost
}

// A project whose schema is older than the host's version: the login is refused and the host's log names
// the command that brings it up to date; after that command the same login opens a session.
inline void LaggingProjectRefusedUntilUpdated(const testsupport::ServerSettings& s, const std::string& kind) {
    sessiontest::Bed bed(s, kind);
    establishtest::MakeUser(bed);
    bed.db.StoreAppProps(appvarstest::Props("<x value=\"1\"/>", " appverno=\"9.7.0.0\""), 1);
    const std::string log = bed.dir / "host.err";
    testsupport::ChildServer host;
    host.Start(
        {"/bin/sh", "-c",
         "exec '" + hosttest::Program() + "' --folder '" + bed.Folder() + "' --port 0 2>'" + log + "'"},
        "service host");
    auto login = [&] {
        return hostservertest::Call(host.Address(), "Login", "Login",
                                    "<root qopapp=\"app1\" sessionid=\"new\" username=\"ann\" password=\"" +
                                        platform::MD5Hex("secret") + "\"/>");
    };
    EXPECT_EQ(login(), "{\"error\":[{\"msg\":\"Error in login - Version conflict\"}]}");
    EXPECT_NE(ReadBytes(log).find("bring it up to date with: qo_service update-schema --folder " +
                                  bed.Folder() + " --connection app1"),
              std::string::npos)
        << ReadBytes(log);
    EXPECT_EQ(bed.One("select count(*) from connections"), "0");

    const auto [out, status] = hosttest::Shell("'" + hosttest::Program() + "' update-schema --folder '" +
                                               bed.Folder() + "' --connection app1 2>&1");
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(login().find("\"sessionid\":\""), std::string::npos);
    EXPECT_EQ(bed.One("select count(*) from connections"), "1");
}

}  // namespace hostupdatetest
