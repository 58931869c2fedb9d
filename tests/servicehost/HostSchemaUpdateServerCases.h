#pragma once
// `qo_service update-schema` on a real server: an empty schema, without even the counter a session draws its
// connection number from, is brought to the program's version (the counter made, every entry of the version
// list recorded done, the version written into the application properties), a second run changes nothing, and
// a run that cannot connect, whose step fails or whose connection is lost ends with exit status 1 and the
// reason on the console's last line. On an empty schema the run makes a new deployment whose first user logs
// in through the host with the password the operator gives (a file or standard input), and refuses to start
// without one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "platform/Hash.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/servicehost/HostServerCases.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/support/CuttableRelay.h"
#include "tests/support/ServerCase.h"

namespace hostupdatetest {

struct UpdateBed {
    UpdateBed(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), db(s, kind, testsupport::BaselineTables::None()) {
        dbmtest::WriteRegistry(dir, "app1", db.DbUser(), kind, db.DbCon(), dbmtest::Scramble(s.password));
        WriteBytes(dir / "admin.pw", std::string(kFirstUserPassword) + "\n");
    }
    static constexpr const char* kFirstUserPassword = "first user's secret";
    // The console text and exit status of the mode on this bed's folder, started in the folder `caller`;
    // `password` is what follows the options (empty: the password file of the first user).
    std::pair<std::string, int> Run(const std::string& connection = "app1",
                                    const std::string& password = "") const {
        const std::string tail =
            password.empty() ? "--admin-password-file '" + (dir / "admin.pw") + "'" : password;
        return hosttest::Shell("cd '" + caller.path().string() + "' && '" + hosttest::Program() +
                               "' update-schema --folder '" + dir.path().string() + "' --connection " +
                               connection + " " + tail + " 2>&1");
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
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates where status = 'D'"),
              std::to_string(Entries() + 1));
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates where status <> 'D'"), "0");
    // Its logs go to the program folder, never to the folder it was started in.
    EXPECT_TRUE(std::filesystem::is_empty(bed.caller.path()));
    EXPECT_TRUE(std::filesystem::exists(bed.dir / "dataupd.txt"));
    const std::string props = bed.One("select props from qoprops where name = 'app'");
    EXPECT_NE(props.find("appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\""), std::string::npos)
        << props;
    // The key it ran with recorded, the delivered one like any other.
    EXPECT_NE(first.find("Recorded the check value of the field cipher key for app1 (the delivered key: "
                         "QO_FIELD_CIPHER_KEY is not set): programs run with another key are refused"),
              std::string::npos)
        << first;
    const std::string check = std::string(kFieldCipherKeyCheckAttribute) + "=\"";
    ASSERT_NE(props.find(check), std::string::npos) << props;
    EXPECT_TRUE(
        FieldCipherKeyFits(props.substr(props.find(check) + check.size(), 97), DeliveredFieldCipherKey()))
        << props;

    // A second run finds nothing due: no step runs, the ledger stays as it was.
    const std::string ledger = bed.One("select count(*) from qoschemaupdates");
    const auto [second, again] = bed.Run();
    EXPECT_EQ(again, 0) << second;
    EXPECT_EQ(second.find(">> Updating version "), std::string::npos) << second;
    EXPECT_EQ(second.find("Creating counter "), std::string::npos) << second;
    EXPECT_EQ(second.find("Recorded the check value"), std::string::npos) << second;
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates"), ledger);
}

// The first user of a new deployment: without a password (no file, an empty standard input) nothing is made
// and the run says what it needs; with one given on standard input the deployment is made, and its admin
// logs in through the host, where a user of a schema from empty found missing columns before. The
// password is never shown, nor its digest (which a login sends in its place) written to any file of the
// program folder but the database's row.
inline void NewDeploymentsFirstUserLogsIn(const testsupport::ServerSettings& s, const std::string& kind) {
    UpdateBed bed(s, kind);
    const auto tables = [&] {
        return bed.One(kind == "postgre"
                           ? "select count(*) from information_schema.tables where table_schema = "
                             "current_schema() and table_type = 'BASE TABLE'"
                           : "select count(*) from information_schema.tables where table_schema = database() "
                             "and table_type = 'BASE TABLE'");
    };
    const auto [refused, status] = bed.Run("app1", "< /dev/null");
    EXPECT_EQ(status, 1) << refused;
    EXPECT_NE(
        refused.find("Schema update failed: A new deployment needs the password of its first user admin: "
                     "give it in a file (--admin-password-file FILE) or at the prompt"),
        std::string::npos)
        << refused;
    EXPECT_EQ(tables(), "0");
    const auto [missing, missingStatus] = bed.Run("app1", "--admin-password-file nosuch.pw");
    EXPECT_EQ(missingStatus, 1) << missing;
    EXPECT_NE(missing.find("The password file nosuch.pw does not exist"), std::string::npos) << missing;

    const std::string password = "typed secret";
    WriteBytes(bed.dir / "typed.txt", password + "\n");
    const auto [made, madeStatus] = bed.Run("app1", "< '" + (bed.dir / "typed.txt") + "'");
    ASSERT_EQ(madeStatus, 0) << made;
    EXPECT_NE(made.find("Password of the first user admin: "), std::string::npos) << made;
    EXPECT_NE(made.find("New deployment made: the first user admin logs in with the password given"),
              std::string::npos)
        << made;
    const std::string digest = platform::MD5Hex(password);
    EXPECT_EQ(bed.One("select password from qousers where username = 'admin'"), digest);
    EXPECT_EQ(made.find(password), std::string::npos) << made;
    for (const auto& f : std::filesystem::recursive_directory_iterator(bed.dir.path())) {
        if (!f.is_regular_file() || f.path().filename() == "typed.txt") continue;
        const std::string text = ReadBytes(f.path());
        EXPECT_EQ(text.find(password), std::string::npos) << f.path();
        EXPECT_EQ(text.find(digest), std::string::npos) << f.path();
    }

    WriteBytes(bed.dir / "qoprops.xml", "");
    testsupport::ChildServer host;
    host.Start({hosttest::Program(), "--folder", bed.dir.path().string(), "--port", "0"}, "service host");
    const std::string login = hostservertest::Call(
        host.Address(), "Login", "Login",
        "<root qopapp=\"app1\" sessionid=\"new\" username=\"admin\" password=\"" + digest + "\"/>");
    EXPECT_NE(login.find("\"sessionid\":\""), std::string::npos) << login;
    EXPECT_EQ(bed.One("select username from connections"), "admin");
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

// Two runs started at once on one empty schema: each either makes the deployment or is refused as already
// running, before it has made anything; the schema is one whole deployment after them.
inline void TwoRunsAtOnceOnAnEmptySchema(const testsupport::ServerSettings& s, const std::string& kind) {
    UpdateBed bed(s, kind);
    std::pair<std::string, int> first, second;
    std::thread one([&] { first = bed.Run(); });
    std::thread two([&] { second = bed.Run(); });
    one.join();
    two.join();
    int made = 0;
    for (const auto* r : {&first, &second}) {
        if (r->second == 0) {
            ++made;
            continue;
        }
        const std::string last = LastLine(r->first);
        EXPECT_EQ(last.rfind("Schema update failed: The schema update of ", 0), 0u) << r->first;
        EXPECT_TRUE(platform::EndsStr(" is already running.", last)) << r->first;
    }
    EXPECT_GE(made, 1) << first.first << second.first;
    EXPECT_EQ(
        bed.One("select count(*) from qoschemaupdates where stepname = 'newdeployment' and status = 'D'"),
        "1");
}

// Two runs on one empty schema, each with a password of its own: the first decides on a new deployment and is
// then held at the start of its second connection (the run's own session) while the second run makes the
// deployment whole. Released, the first decides again under its own run lock: it says that the deployment
// is whole and that its password was not set, and makes nothing again (the ledger's row and the first
// user's password are the second run's).
inline void HeldRunFindsTheDeploymentMadeMeanwhile(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    UpdateBed bed(s, kind);
    testsupport::CuttableRelay relay(s.host, s.port);
    const std::string password = dbmtest::Scramble(s.password);
    WriteBytes(bed.dir / "qoapps.xml",
               "<connections>" +
                   dbmtest::RegistryEntry("app1", bed.db.DbUser(), kind, bed.db.DbCon(), password) +
                   dbmtest::RegistryEntry("relayed", bed.db.DbUser(), kind,
                                          "127.0.0.1:" + std::to_string(relay.Port()), password) +
                   "</connections>");
    WriteBytes(bed.dir / "held.pw", "held run's secret\n");
    relay.HoldConnection(2);
    std::pair<std::string, int> held;
    std::thread run(
        [&] { held = bed.Run("relayed", "--admin-password-file '" + (bed.dir / "held.pw") + "'"); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!relay.Holding() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool holding = relay.Holding();
    std::pair<std::string, int> whole;
    std::string ledger;
    try {
        whole = bed.Run();
        ledger = bed.One(
            "select concat(status, ' ', startedon, ' ', endedon) from qoschemaupdates where stepname = "
            "'newdeployment'");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    relay.Release();
    run.join();
    const auto& [made, status] = whole;
    ASSERT_TRUE(holding) << held.first;
    ASSERT_EQ(status, 0) << made;
    EXPECT_NE(made.find("New deployment made: "), std::string::npos) << made;
    EXPECT_EQ(held.second, 0) << held.first;
    EXPECT_NE(held.first.find("New deployment: "), std::string::npos) << held.first;
    EXPECT_NE(held.first.find("The deployment of relayed was already whole (made by another run meanwhile): "
                              "nothing of it was made again, and the password given was not set\n"),
              std::string::npos)
        << held.first;
    EXPECT_EQ(held.first.find("New deployment made"), std::string::npos) << held.first;
    EXPECT_EQ(held.first.find(">> Updating version "), std::string::npos) << held.first;
    EXPECT_EQ(LastLine(held.first), "Schema of relayed is at version " + TUpdateMgrVerDetails::LastVersion())
        << held.first;
    EXPECT_EQ(bed.One("select count(*) from qoschemaupdates where stepname = 'newdeployment'"), "1");
    EXPECT_EQ(bed.One("select concat(status, ' ', startedon, ' ', endedon) from qoschemaupdates where "
                      "stepname = 'newdeployment'"),
              ledger);
    EXPECT_EQ(bed.One("select password from qousers where username = 'admin'"),
              platform::MD5Hex(UpdateBed::kFirstUserPassword));
}

// Before its deployment is made, and while it is unfinished, the host refuses a login to a schema and its
// log names the command that finishes it; the installer refuses to install into it. Finished by that
// command, the deployment's first user keeps the password it had.
inline void UnfinishedDeploymentRefused(const testsupport::ServerSettings& s, const std::string& kind) {
    UpdateBed bed(s, kind);
    WriteBytes(bed.dir / "qoprops.xml", "");
    const std::string log = bed.dir / "host.err";
    const auto login = [&] {
        testsupport::ChildServer host;
        host.Start({"/bin/sh", "-c",
                    "exec '" + hosttest::Program() + "' --folder '" + bed.dir.path().string() +
                        "' --port 0 2>'" + log + "'"},
                   "service host");
        return hostservertest::Call(host.Address(), "Login", "Login",
                                    "<root qopapp=\"app1\" sessionid=\"new\" username=\"admin\" password=\"" +
                                        platform::MD5Hex(UpdateBed::kFirstUserPassword) + "\"/>");
    };
    const std::string command =
        "qo_service update-schema --folder " + bed.dir.path().string() + " --connection app1";
    EXPECT_EQ(login(), "{\"error\":[{\"msg\":\"Error in login - Version conflict\"}]}");
    EXPECT_NE(ReadBytes(log).find(command), std::string::npos) << ReadBytes(log);
    const auto [made, status] = bed.Run();
    ASSERT_EQ(status, 0) << made;
    // A deployment stopped before it was whole, or made whole without its version: the log gives that
    // reason, as the installer does, not an older schema.
    const std::string props = bed.One("select props from qoprops where name = 'app'");
    const std::string version = " appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\"";
    ASSERT_NE(props.find(version), std::string::npos) << props;
    for (const bool unversioned : {false, true}) {
        SCOPED_TRACE(unversioned);
        bed.db.admin().ExecuteDirect(std::string("update qoschemaupdates set status = '") +
                                     (unversioned ? "D" : "F") + "' where stepname = 'newdeployment'");
        if (unversioned)
            bed.db.StoreAppProps(platform::StringReplace(props, version, "", platform::rfReplaceAll), 1);
        EXPECT_EQ(login(), "{\"error\":[{\"msg\":\"Error in login - Version conflict\"}]}");
        EXPECT_NE(
            ReadBytes(log).find("Login refused: The schema of app1 holds no finished deployment; make or "
                                "finish it with: " +
                                command),
            std::string::npos)
            << ReadBytes(log);
        EXPECT_EQ(ReadBytes(log).find("is older than version"), std::string::npos) << ReadBytes(log);
        EXPECT_EQ(bed.One("select count(*) from connections"), "0");
    }
    bed.db.StoreAppProps(props, 1);
    bed.db.admin().ExecuteDirect("update qoschemaupdates set status = 'F' where stepname = 'newdeployment'");
    // The command finishes it, given another password: the first user there already keeps its own, and the
    // run says so rather than that the password given logs in.
    WriteBytes(bed.dir / "other.pw", "another password\n");
    const auto [finished, finishedStatus] =
        bed.Run("app1", "--admin-password-file '" + (bed.dir / "other.pw") + "'");
    ASSERT_EQ(finishedStatus, 0) << finished;
    EXPECT_NE(finished.find("New deployment made: the first user admin was there already and keeps its "
                            "password (the password given was not set)"),
              std::string::npos)
        << finished;
    EXPECT_EQ(finished.find("logs in with the password given"), std::string::npos) << finished;
    EXPECT_EQ(bed.One("select status from qoschemaupdates where stepname = 'newdeployment'"), "D");
    EXPECT_NE(login().find("\"sessionid\":\""), std::string::npos);
}

}  // namespace hostupdatetest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_SCHEMA_UPDATE_SERVER_CASES(Suite, server, kind)                                           \
    QO_SERVER_CASES(Suite, server, kind, hostupdatetest, EmptySchemaToProgramVersion,                     \
                    NewDeploymentsFirstUserLogsIn, FailuresEndWithStatusOne, LostConnectionEndsOnOneLine, \
                    LaggingProjectRefusedUntilUpdated, TwoRunsAtOnceOnAnEmptySchema,                      \
                    HeldRunFindsTheDeploymentMadeMeanwhile, UnfinishedDeploymentRefused)
