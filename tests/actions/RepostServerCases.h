#pragma once
// The gen-map repost job on a real server, written once and run on each kind, over the linked-posting
// forms of tests/transactions/ProvideLinkServerCases.h: lsrc posts "tob" to ltb (and on to ltc) and
// "tod" to ltd; queue rows in repostgenmap name the record and the maps to post again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/ProvideLinkServerCases.h"

namespace reposttest {

using providelinkservertest::Id;
using providelinkservertest::MakeForms;
using providelinkservertest::Source;
using storeservertest::Column;
using storeservertest::Num;
using storeservertest::One;

// Two saved lsrc records (S1, S2) with their targets, the targets' values changed afterwards.
struct Reposts {
    Reposts(const testsupport::ServerSettings& s, const std::string& kind) : db(s, kind), kind(kind) {
        MakeForms(db, kind, s.password, {"ltb.xml", "ltc.xml", "ltd.xml", "lsrc.xml"});
        {
            Source src(db, kind, s.password);
            src.Fill("S1", "t", "", {{"A", "1", "t", "t"}});
            src.Save();
            first = src.call->LastSavedId;
            src.call->Clear();
            src.Fill("S2", "t", "", {{"B", "2", "t", "t"}});
            src.Save();
            second = src.call->LastSavedId;
        }
        Exec("update ltd set dqty = 99");
        Exec("update ltb set bcust = 'kept'");
        session = std::make_unique<dbmtest::Session>(db, kind, s.password);
        storeservertest::TestApp(*session, "alice", &trace);
        session->dbm->gf->DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        engine = std::make_unique<TDoCoreAction>(provider.get());
    }
    ~Reposts() {
        engine.reset();
        provider.reset();
    }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    void Queue(const std::string& transid, double recordid, const std::string& maps, int status = 0) {
        Exec("insert into repostgenmap (transid, recordid, genmapname, status) values ('" + transid + "', " +
             Id(recordid) + ", '" + maps + "', " + std::to_string(status) + ")");
    }
    // status and errormsg of the queue row.
    std::vector<std::string> Row(const std::string& transid, double recordid) {
        const std::string where =
            " from repostgenmap where transid = '" + transid + "' and recordid = " + Id(recordid);
        return {One(db.admin(), "select status" + where), One(db.admin(), "select errormsg" + where)};
    }
    // The ltd quantity and ltb customer of a saved record.
    std::string Dqty(double id) {
        const std::vector<std::string> rows =
            Column(db.admin(), "select lsrcdetid from lsrcdet where lsrcid = " + Id(id));
        return rows.size() == 1 ? platform::FloatToStr(Num(
                                      One(db.admin(), "select dqty from ltd where sourceid = " + rows[0])))
                                : "rows: " + std::to_string(rows.size());
    }
    std::string Bcust(double id) {
        return One(db.admin(), "select bcust from ltb where mapname = 'tob' and sourceid = " + Id(id));
    }
    int Traced(const std::string& line) const {
        return static_cast<int>(std::count(trace.begin(), trace.end(), line));
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        for (const std::string& l : session->dbm->gf->DoDebug->tracefile)
            if (l.find("\\uDoCoreAction\\RepostGenmap - ") != std::string::npos) out.push_back(l);
        return out;
    }

    dbmtest::TestDb db;
    std::string kind;
    double first = 0, second = 0;
    std::vector<std::string> trace;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TDoCoreAction> engine;
};

inline void RepostGenmapWorksOffTheQueue(const testsupport::ServerSettings& s, const std::string& kind) {
    Reposts r(s, kind);
    // An empty queue opens no controller.
    r.engine->RepostGenmap();
    EXPECT_EQ(r.Traced("RepostGenmap begins"), 1);
    EXPECT_EQ(r.Traced("Creating dbcall."), 0);

    r.Queue("lsrc", r.first, "TOD");
    r.Queue("lsrc", r.second, "");       // every map of the form
    r.Queue("lsrc", 424242, "");         // no such record
    r.Queue("lsrc", r.first, "TOB", 1);  // done already: left alone
    r.Queue("nosuchform", 7, "");
    r.engine->RepostGenmap();
    EXPECT_EQ(r.Row("lsrc", r.first), (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(r.Row("lsrc", r.second), (std::vector<std::string>{"1", ""}));
    const std::vector<std::string> missing = r.Row("lsrc", 424242);
    EXPECT_EQ(missing[0], "2");
    EXPECT_NE(missing[1], "");
    const std::vector<std::string> unbound = r.Row("nosuchform", 7);
    EXPECT_EQ(unbound[0], "2");
    EXPECT_NE(unbound[1], "");
    // S1: only its "tod" target was written again; S2: every target.
    EXPECT_EQ(r.Dqty(r.first), "1");
    EXPECT_EQ(r.Bcust(r.first), "kept");
    EXPECT_EQ(r.Dqty(r.second), "2");
    EXPECT_EQ(r.Bcust(r.second), "Acme");
    // One controller per form, the failed rows logged with their whole messages and rolled back.
    EXPECT_EQ(r.Traced("Creating dbcall."), 2);
    EXPECT_EQ(r.Traced("Completed RepostGenmap for transid =lsrc recordid =" + Id(r.second)), 1);
    EXPECT_EQ(r.LogLines(), (std::vector<std::string>{"\\uDoCoreAction\\RepostGenmap - " + missing[1],
                                                      "\\uDoCoreAction\\RepostGenmap - " + unbound[1]}));
    EXPECT_EQ(r.Traced("Error in RepostGenmap. " + missing[1]), 1);
    EXPECT_FALSE(r.session->dbm->InTransaction());
    EXPECT_EQ(r.engine->Error_msg, "");
}

// Inside a transaction of the caller, the job neither commits nor rolls back: a failed row is undone to
// its own start and marked, the others stay for the caller to commit.
inline void RepostGenmapInsideTheCallersTransaction(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    Reposts r(s, kind);
    r.Exec("alter table ltd drop column dqty");
    r.Queue("lsrc", r.first, "tod");
    r.Queue("lsrc", r.second, "tob");
    TDBManager& dbm = *r.session->dbm;
    dbm.StartTransaction("app1");
    r.engine->RepostGenmap();
    EXPECT_TRUE(dbm.InTransaction());
    dbm.Commit("app1");
    const std::vector<std::string> failed = r.Row("lsrc", r.first);
    EXPECT_EQ(failed[0], "2");
    EXPECT_NE(failed[1].find("dqty"), std::string::npos)
        << failed[1];  // the driver's message, quotes and all
    EXPECT_EQ(r.LogLines(), (std::vector<std::string>{"\\uDoCoreAction\\RepostGenmap - " + failed[1]}));
    EXPECT_EQ(r.Row("lsrc", r.second), (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(r.Bcust(r.second), "Acme");
    EXPECT_EQ(r.Bcust(r.first), "kept");
}

}  // namespace reposttest

#define QO_REPOST_SERVER_CASES(Suite, server, kind)                                \
    QO_SERVER_CASES(Suite, server, kind, reposttest, RepostGenmapWorksOffTheQueue, \
                    RepostGenmapInsideTheCallersTransaction)
