#pragma once
// Cases of the update run and the catalogue's ensure form that hold alike on every real server; the
// per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/uUpdateMgr.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/schemaupdate/DroppingConnection.h"
#include "tests/support/ServerCase.h"

namespace updtest {

using namespace dbmtest;

// A project session on a test schema, with its trace.
struct Project {
    Project(TestDb& db, const std::string& kind, const testsupport::ServerSettings& s)
        : session(db, kind, s.password) {
        gf().DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        gf().fileverno = "";
        gf().exeverno = "10.2.0.0";
        gf().connectionname = "app1";
        gf().StartPath = session.dir / "start" + "/";
        gf().userroles = "default";
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    ~Project() { provider.reset(); }
    TGeneralFunctions& gf() { return *session.dbm->gf; }
    std::vector<std::string> trace;
    Session session;
    std::unique_ptr<TQoProvider> provider;
};

inline std::string Scalar(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    return r->RowCount() && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : "<null>";
}

inline std::string Ledger(db::IDbConnection& c) {
    auto r = c.QueryDirect("select verno, stepname, status from qoschemaupdates order by verno, stepname");
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i)
        out += std::string(r->Value(i, 0)) + " " + std::string(r->Value(i, 1)) + " " +
               std::string(r->Value(i, 2)) + "\n";
    return out;
}

inline std::string AppVerno(Project& p) {
    return p.provider->GetStructure("qoprops", "app", "app", "").DocumentElement().Attribute("appverno");
}

// What a schema holds: every column of information_schema and the rows of every catalogue table.
inline std::string Snapshot(db::IDbConnection& c) {
    std::string out;
    const schemaensure::LiveSchema live = schemaensure::ReadLiveSchema(c);
    for (const auto& [table, columns] : live.tables) {
        out += table + ":";
        for (const auto& [name, col] : columns)
            out += " " + name + "/" + col.dataType + "/" + std::to_string(col.length) + "/" +
                   std::to_string(col.precision) + "/" + std::to_string(col.scale);
        out += " rows " + Scalar(c, "select count(*) from " + table) +
               (live.keyed.count(table) ? " keyed" : "") + "\n";
    }
    for (const std::string& s : live.sequences) out += "sequence " + s + "\n";
    return out;
}

// A second run while one holds the project's lock is refused at once; once the lock is free a run goes
// through.
inline void ASecondRunIsRefused(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    p.gf().appverno = "10.1.0.0";
    const std::string lock = kind == "postgre"
                                 ? "select case when pg_try_advisory_lock(hashtext('qoschemaupdate.' || "
                                   "current_schema())) then 1 else 0 end"
                                 : "select get_lock(concat('qoschemaupdate.', database()), 0)";
    auto other = db::CreateConnection("dbx", kind);
    other->Connect(testsupport::AdminParams(s, kind));
    other->ExecuteDirect((kind == "postgre" ? "set search_path to " : "use ") + db.name());
    const std::string took = Scalar(*other, lock);
    EXPECT_EQ(took, "1");
    {
        TupdateMgr mgr(p.provider.get());
        try {
            mgr.execUpdate();
            ADD_FAILURE() << "the run was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "The schema update of " + p.session.dbm->Connection->ProjectName + " is already running.");
        }
    }
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates"), "0");
    // Released by its holder (a closed session's lock goes only when its server process has ended), the
    // next run takes the lock and runs the five entries of 10.2.0.0 and those of 10.2.0.1 and 10.2.0.2.
    other->QueryDirect(TupdateMgr::RunLockStatement(kind, false));
    other.reset();
    TupdateMgr mgr(p.provider.get());
    mgr.execUpdate();
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates"), "8");
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
}

// A rerun after success leaves every table, column and row count as it was.
inline void ARerunChangesNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    const auto run = [&] {
        p.gf().appverno = "9.8.0.0";
        TupdateMgr mgr(p.provider.get());
        mgr.StandInStep = [](TupdateMgr& m, const std::string& name) {
            for (const auto& e : m.updVerDetails->tv)
                if (e->progname == name) m.EnsureStep(e->verno, name);
        };
        mgr.execUpdate();
    };
    run();
    const std::string before = Snapshot(db.admin());
    EXPECT_NE(before.find("qoschemaupdates:"), std::string::npos);
    run();
    EXPECT_EQ(Snapshot(db.admin()), before);
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
}

// The column-list channel adds the listed columns a table lacks, and nothing to a missing table.
inline void AddMissingColumnsAddsWhatIsMissing(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    db.admin().ExecuteDirect("create table qot_cols (a int)");
    Project p(db, kind, s);
    TupdateMgr mgr(p.provider.get());
    const std::vector<std::string> list = {"A,n,5,0", " IMPORTSTRUCT,c,1,0", "amount,n,12,2", "dt,d,0,0"};
    EXPECT_FALSE(mgr.AddMissingColumns("qot_none", list));
    EXPECT_TRUE(mgr.AddMissingColumns("qot_cols", list));
    EXPECT_FALSE(mgr.AddMissingColumns("qot_cols", list));
    const auto live = schemaensure::ReadLiveSchema(db.admin()).tables.at("qot_cols");
    EXPECT_EQ(live.size(), 4u);
    EXPECT_EQ(live.at("importstruct").length, 1);
    EXPECT_EQ(live.at("amount").scale, 2);
}

// The ensure form makes a missing table with its key, counter and seed row, adds a missing column and
// key, widens a column; a second ensure issues nothing.
inline void EnsureMakesWhatIsMissing(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    db::IDbConnection& c = db.admin();
    c.ExecuteDirect("create table qot_b (k int not null, d varchar(5), n numeric(5,2))");
    const schemacatalog::BaselineInventory cat = schemacatalog::ParseBaselineInventory(R"({"tables": [
      {"name": "qot_a", "since": ["1.0", "s1"], "key": ["a"], "columns": [
        {"name": "a", "type": "int", "nullable": false}, {"name": "b", "type": "c", "width": 10},
        {"name": "later", "type": "c", "width": 3, "since": ["2.0", "s2"]}]},
      {"name": "qot_b", "made": "release", "key": ["k"], "columns": [
        {"name": "k", "type": "int", "nullable": false, "since": ["1.0", "s1"]},
        {"name": "d", "type": "c", "width": 20, "since": ["1.0", "s1"]},
        {"name": "n", "type": "n", "width": 9, "scale": 2, "since": ["1.0", "s1"]},
        {"name": "c", "type": "text", "since": ["1.0", "s1"]}]},
      {"name": "qot_c", "made": "release", "columns": [{"name": "x", "type": "int"}]}],
     "sequences": [{"since": ["1.0", "s1"], "names": {"postgre": "qot_seq", "mariadb": "qot_seq"}, "start": 1, "min": 1, "max": 99}],
     "seed": [{"table": "qot_a", "rows": [{"a": 1, "b": "one"}]}]})");
    const auto plan = [&] {
        return schemaensure::EnsurePlan(
            kind, cat, schemaensure::TaggedWith("1.0", "s1"), schemaensure::ReadLiveSchema(c),
            [&](const schemacatalog::BaselineSeedRow& r) { return schemaensure::SeedRowPresent(c, cat, r); });
    };
    const std::vector<std::string> first = plan();
    const std::string modify = kind == "postgre" ? "alter table qot_b alter column d type varchar(20)"
                                                 : "alter table qot_b modify d varchar(20)";
    const std::string modifyN = kind == "postgre" ? "alter table qot_b alter column n type numeric(9,2)"
                                                  : "alter table qot_b modify n numeric(9,2)";
    const std::string text = kind == "postgre" ? "text" : "longtext";
    const std::string integer = kind == "postgre" ? "integer" : "int";
    EXPECT_EQ(first,
              (std::vector<std::string>{
                  "create table qot_a (a " + integer + " not null, b varchar(10), primary key (a))", modify,
                  modifyN, "alter table qot_b add c " + text, "alter table qot_b add primary key (k)",
                  "create sequence qot_seq start with 1 minvalue 1 maxvalue 99",
                  "insert into qot_a (a, b) values (1, 'one')"}));
    for (const std::string& sql : first) c.ExecuteDirect(sql);
    EXPECT_EQ(plan(), std::vector<std::string>{});
    const auto live = schemaensure::ReadLiveSchema(c);
    EXPECT_EQ(live.tables.at("qot_b").at("d").length, 20);
    EXPECT_EQ(live.tables.at("qot_b").at("n").precision, 9);
    EXPECT_EQ(live.tables.count("qot_c"), 0u);  // made by the release, not by the step
    EXPECT_TRUE(live.keyed.count("qot_a") && live.keyed.count("qot_b"));
    // A row removed by hand comes back; a wider live column is never narrowed.
    c.ExecuteDirect("delete from qot_a");
    c.ExecuteDirect(kind == "postgre" ? "alter table qot_b alter column d type varchar(40)"
                                      : "alter table qot_b modify d varchar(40)");
    EXPECT_EQ(plan(), std::vector<std::string>{"insert into qot_a (a, b) values (1, 'one')"});
    // Limited to some tables, the plan leaves the counters alone.
    c.ExecuteDirect("drop sequence qot_seq");
    EXPECT_EQ(schemaensure::EnsurePlan(kind, cat, schemaensure::TaggedWith("1.0", "s1"),
                                       schemaensure::ReadLiveSchema(c),
                                       [](const schemacatalog::BaselineSeedRow&) { return true; }, {"qot_a"}),
              std::vector<std::string>{});
    // The later step adds its column to the table the first made.
    const auto later = schemaensure::EnsurePlan(kind, cat, schemaensure::TaggedWith("2.0", "s2"),
                                                schemaensure::ReadLiveSchema(c),
                                                [](const schemacatalog::BaselineSeedRow&) { return true; });
    EXPECT_EQ(later, std::vector<std::string>{"alter table qot_a add later varchar(3)"});
}

// A run of the new deployment on `db` (the project read at 10.2.0.0, so that no step of the list is due)
// whose server session is ended before its `dropAt`th statement (0: never): the statements it sent; `failure`
// is the run's failure, left as it is when the run ended.
inline std::vector<std::string> DroppedDeploymentRun(TestDb& db, const std::string& kind,
                                                     const testsupport::ServerSettings& s, int64_t dropAt,
                                                     std::string& failure) {
    Project p(db, kind, s);
    p.gf().appverno = "10.2.0.0";
    TConnection& record = *p.session.dbm->Connection;
    auto dropping = std::make_unique<DroppingConnection>(std::move(record.dbx), dropAt, db.admin());
    DroppingConnection& conn = *dropping;
    record.dbx = std::move(dropping);
    TupdateMgr mgr(p.provider.get());
    mgr.NewDeployment = true;
    mgr.FirstUserDigest = "digest";
    try {
        mgr.execUpdate();
    } catch (const std::exception& e) {
        failure = e.what();
        if (!conn.Stopped()) ADD_FAILURE() << e.what();
    }
    return conn.Sent();
}

// The new deployment's ledger row, replaced as a run begins, is never lost half-way: with the run's server
// session ended before each statement up to the row's replacement and just after it, the ledger still holds
// one row of the entry, and the next run makes the deployment whole.
inline void TheLedgerRowIsReplacedWhole(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    const auto deploymentRows = [&](const std::string& status) {
        return Scalar(db.admin(), "select count(*) from qoschemaupdates where stepname = 'newdeployment'" +
                                      (status.empty() ? std::string() : " and status = '" + status + "'"));
    };
    // A run whose session is ended before its `dropAt`th statement (0: never), on a deployment begun
    // earlier: the statements it sent.
    const auto run = [&](int64_t dropAt) {
        db.admin().ExecuteDirect("delete from qoschemaupdates where stepname = 'newdeployment'");
        db.admin().ExecuteDirect(
            "insert into qoschemaupdates (verno, stepname, status) values ('10.2.0.0', 'newdeployment', "
            "'F')");
        std::string failure;
        return DroppedDeploymentRun(db, kind, s, dropAt, failure);
    };
    const std::vector<std::string> sent = run(0);
    const auto replaced = std::find_if(sent.begin(), sent.end(), [](const std::string& sql) {
        return sql.rfind("delete from qoschemaupdates", 0) == 0;
    });
    ASSERT_NE(replaced, sent.end());
    const int64_t last = (replaced - sent.begin()) + 3;  // the delete, the insert and the commit
    for (int64_t n = 1; n <= last; ++n) {
        SCOPED_TRACE("dropped at statement " + std::to_string(n));
        run(n);
        EXPECT_EQ(deploymentRows(""), "1");
        Project p(db, kind, s);
        p.gf().appverno = "10.2.0.0";
        TupdateMgr mgr(p.provider.get());
        mgr.NewDeployment = TupdateMgr::NewDeploymentDue(db.admin());
        mgr.FirstUserDigest = "digest";
        mgr.execUpdate();
        EXPECT_EQ(deploymentRows("D"), "1");
        EXPECT_FALSE(TupdateMgr::NewDeploymentDue(db.admin()));
    }
}

// A step's ledger row and the version it completes are one change, on MariaDB too (where the step's own
// schema statements commit as they go): with the run's server session ended before each statement from the
// new deployment's row on through its commit, the schema holds both or neither, the run fails naming the step
// and the lost connection, and the next run makes the deployment whole with its version.
inline void TheLedgerRowAndTheVersionAreOneChange(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    TestDb db(s, kind);
    const auto state = [&] {
        Project p(db, kind, s);
        const std::string row =
            Scalar(db.admin(),
                   "select count(*) from qoschemaupdates where stepname = 'newdeployment' and status = 'D'");
        return row + " " + AppVerno(p);
    };
    // A run of the new deployment, begun and not yet made and without a version, whose session is ended
    // before its `dropAt`th statement (0: never): the statements it sent, and its failure.
    const auto run = [&](int64_t dropAt, std::string& failure) {
        db.admin().ExecuteDirect("update qoschemaupdates set status = 'F' where stepname = 'newdeployment'");
        db.admin().ExecuteDirect("update qoprops set props = '<root/>' where name = 'app'");
        return DroppedDeploymentRun(db, kind, s, dropAt, failure);
    };
    db.admin().ExecuteDirect(
        "insert into qoschemaupdates (verno, stepname, status) values ('10.2.0.0', 'newdeployment', 'F')");
    std::string failure;
    run(0, failure);  // the application properties' row is made once
    const std::vector<std::string> sent = run(0, failure);
    ASSERT_EQ(failure, "");
    ASSERT_EQ(state(), "1 10.2.0.0");
    // From the replacement of the entry's row ("F" since the run began) through the definition stamp that the
    // version's write moves, and the commit after it.
    const auto starts = [](const std::string& sql, const char* text) { return sql.rfind(text, 0) == 0; };
    int64_t first = 0, last = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(sent.size()); ++i)
        if (starts(sent[i], "delete from qoschemaupdates")) first = i + 1;
    for (int64_t i = first; i < static_cast<int64_t>(sent.size()) && !last; ++i)
        if (starts(sent[i], "update qodefstamp")) last = i + 1;
    ASSERT_GT(first, 0);
    ASSERT_GT(last, first);
    if (last < static_cast<int64_t>(sent.size()) && sent[last] == "commit") ++last;
    for (int64_t n = first; n <= last; ++n) {
        SCOPED_TRACE("dropped at statement " + std::to_string(n) + ": " + sent[n - 1]);
        failure.clear();
        run(n, failure);
        EXPECT_NE(
            failure.find("Error in update step newdeployment (10.2.0.0): the connection to the server was "
                         "lost"),
            std::string::npos)
            << failure;
        const std::string after = state();
        EXPECT_TRUE(after == "1 10.2.0.0" || after == "0 ") << after;
        // The next run makes what is missing (told of a new deployment, it finds out under its lock whether
        // one is still due).
        std::string next;
        DroppedDeploymentRun(db, kind, s, 0, next);
        EXPECT_EQ(next, "");
        EXPECT_EQ(state(), "1 10.2.0.0");
    }
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_UPDATE_SERVER_CASES(Suite, server, kind)                                          \
    QO_SERVER_CASES(Suite, server, kind, updtest, ASecondRunIsRefused, ARerunChangesNothing, \
                    EnsureMakesWhatIsMissing, AddMissingColumnsAddsWhatIsMissing,            \
                    TheLedgerRowIsReplacedWhole, TheLedgerRowAndTheVersionAreOneChange)
