#pragma once
// A new deployment whose updater is killed as it begins an entry's ledger row (the entry's statements sent,
// on MariaDB committed as they went, its row not written) and then run again ends as a deployment that was
// never killed: the same tables, columns, keys and rows of every table, the first user's password the one
// the run that made the deployment whole was given. One schema takes the kills one after the other: each
// run again takes up the entry the kill left without its row and is killed at the next one chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Hash.h"
#include "schemaupdate/uStructUpgrade.h"
#include "schemaupdate/uUpdateMgr.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/schemaupdate/InterruptedStepServerCases.h"
#include "tests/schemaupdate/StoppingConnection.h"
#include "tests/schemaupdate/WholeRunServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

// An entry of a new deployment's run: a version-list entry, or the deployment's own (newdeployment).
struct DeploymentEntry {
    std::string verno, step;
};

// Every entry of a new deployment's run, in run order.
inline std::vector<DeploymentEntry> DeploymentEntries() {
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    std::vector<DeploymentEntry> out;
    for (const auto& e : list.tv) out.push_back({e->verno, e->progname});
    out.push_back({TUpdateMgrVerDetails::LastVersion(), TupdateMgr::kNewDeploymentEntry});
    return out;
}

// Whether `sql` with `params` is the insert of the row that records `entry` done, as RecordEntry sends it
// (the delete of an earlier row of the entry, which comes before it, is in the same transaction).
inline bool DoneRowOf(const DeploymentEntry& entry, const std::string& sql, const db::Params& params) {
    if (sql.rfind("insert into qoschemaupdates", 0) != 0) return false;
    std::string verno, step, status;
    for (const db::Param& p : params) {
        if (p.name == "v") verno = p.value;
        if (p.name == "s") step = p.value;
        if (p.name == "st") status = p.value;
    }
    return verno == entry.verno && step == entry.step && status == "D";
}

// One run of `update-schema` on `db` as it decides on a new deployment, with the first user's password
// digest `digest`, killed as it begins the ledger row of `killAt` (null: never): whether it was killed; the
// failure of a run that was not killed goes to `failure`.
inline bool RunDeployment(TestDb& db, const testsupport::ServerSettings& s, const std::string& kind,
                          const std::string& digest, const DeploymentEntry* killAt, std::string& failure) {
    Project p(db, kind, s);
    p.gf().exeverno = TUpdateMgrVerDetails::LastVersion();
    p.gf().appverno = "";  // a new deployment's version is written once it is whole
    StoppingConnection* killed = nullptr;
    if (killAt) {
        TConnection& record = *p.session.dbm->Connection;
        auto stopping = std::make_unique<StoppingConnection>(
            std::move(record.dbx), [killAt](const std::string& sql, const db::Params& params) {
                return DoneRowOf(*killAt, sql, params);
            });
        killed = stopping.get();
        record.dbx = std::move(stopping);
    }
    TupdateMgr mgr(p.provider.get());
    mgr.NewDeployment = TupdateMgr::NewDeploymentDue(db.admin());
    mgr.FirstUserDigest = digest;
    try {
        mgr.execUpdate();
        // The first user is this run's, not one a killed run left.
        EXPECT_FALSE(mgr.FirstUserKept);
    } catch (const std::exception& e) {
        if (!killed || !killed->Stopped()) failure = e.what();
    }
    return killed && killed->Stopped();
}

// The schema as text (SchemaText), its stored definitions brought through the stored-definition upgrade once
// more: the upgrade runs once per run, at the first of its entries the run takes, so that a deployment made
// in several runs has it meet definitions of later steps, which one run whole leaves in the layout they were
// written in. Left out are what the runs' sessions write and no step: the connection slots each session
// draws as it connects, and the value of the definition stamp, which every write of definitions moves.
inline std::string DeploymentText(TestDb& db, const testsupport::ServerSettings& s, const std::string& kind) {
    {
        Project p(db, kind, s);
        TStructUpgrade upgrade;
        upgrade.qop = p.provider.get();
        upgrade.Execute();
    }
    db.admin().ExecuteDirect("delete from connectinfo");
    db.admin().ExecuteDirect("update qodefstamp set stamp = 0");
    return SchemaText(db, kind, "");
}

// A new deployment killed before the ledger row of each of `kills` (in run order) and run again after each
// kill, the runs before the last with another first-user password than the last: the schema as a clean
// deployment's, made with the last run's password.
inline void KilledBeforeLedgerRows(const testsupport::ServerSettings& s, const std::string& kind,
                                   const std::vector<DeploymentEntry>& kills) {
    const std::string killedDigest = platform::MD5Hex("the killed runs' password");
    const std::string digest = platform::MD5Hex("the last run's password");
    std::string expected;
    {
        TestDb clean(s, kind, testsupport::BaselineTables::None());
        std::string failure;
        RunDeployment(clean, s, kind, digest, nullptr, failure);
        ASSERT_EQ(failure, "");
        expected = DeploymentText(clean, s, kind);
    }
    TestDb db(s, kind, testsupport::BaselineTables::None());
    for (const DeploymentEntry& entry : kills) {
        SCOPED_TRACE("killed before the ledger row of " + entry.step + " (" + entry.verno + ")");
        std::string failure;
        if (RunDeployment(db, s, kind, killedDigest, &entry, failure)) continue;
        ADD_FAILURE() << failure;
        // The entry that failed is recorded so: marked done, so that the scan goes on to the next kill.
        db.admin().ExecuteDirect(
            "update qoschemaupdates set status = 'D' where status = 'F' and stepname <> 'newdeployment'");
    }
    std::string failure;
    RunDeployment(db, s, kind, digest, nullptr, failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(DeploymentText(db, s, kind), expected);
}

// Every entry on a sweep run whole (SweepAll), else on MariaDB the entries whose run again after such a kill
// once failed or left another schema (update733 inserted its inbox rows again, createqocustomviews asked
// for a key whose columns a later step adds, and the deployment's entry kept the first user of the killed
// run, its password with it) and the first entry of each GroupVersions. PostgreSQL runs each entry in one
// transaction with its ledger row, which the kill undoes whole: there the case is left to the sweep.
inline void DeploymentKilledBeforeLedgerRows(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::vector<DeploymentEntry> entries = DeploymentEntries();
    if (SweepAll()) return KilledBeforeLedgerRows(s, kind, entries);
    if (kind != "mariadb") GTEST_SKIP() << "on " << kind << " with QO_SWEEP_ALL=1 only";
    const std::vector<std::string> versions = GroupVersions();
    std::vector<DeploymentEntry> kills;
    for (size_t i = 0; i < entries.size(); ++i) {
        const DeploymentEntry& e = entries[i];
        const bool first = (i == 0 || entries[i - 1].verno != e.verno) &&
                           std::find(versions.begin(), versions.end(), e.verno) != versions.end();
        if (first || e.step == "update733" || e.step == "createqocustomviews" ||
            e.step == TupdateMgr::kNewDeploymentEntry)
            kills.push_back(e);
    }
    KilledBeforeLedgerRows(s, kind, kills);
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`).
#define QO_KILLED_DEPLOYMENT_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, updtest, DeploymentKilledBeforeLedgerRows)
