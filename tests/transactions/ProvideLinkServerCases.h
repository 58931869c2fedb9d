#pragma once
// Cases of the linked-transaction postings on a real server, written once and run on each kind. The source
// form lsrc (tests/fixtures/forms) posts a header-based map "tob" to ltb, which posts on to ltc ("toc"),
// which posts back to ltb ("back": the cycle stops there), and a grid-based map "tod" to ltd with fixed-row,
// row-wise (control "pick") and grouped mappings, one ltd per source row whose "en" holds "t".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"
#include "transactions/uDbCall.h"

namespace providelinkservertest {

using storeservertest::Column;
using storeservertest::Num;
using storeservertest::One;

inline std::string Fixture(const std::string& name) {
    return platform::ReadFileBytes(testsupport::FormFixture(name));
}

// The tables of `forms` in the schema or database of `db`.
inline void MakeForms(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                      const std::vector<std::string>& forms) {
    dbmtest::Session session(db, kind, password);
    storeservertest::TestApp(session, "admin");
    TQoProvider provider(session.dbm.get());
    for (const std::string& f : forms)
        EXPECT_EQ(testsupport::MakeFormTables(provider, Fixture(f)).log, std::vector<std::string>{}) << f;
}

// A session with a controller bound to the source form; saves run in the caller's transaction with the
// transaction check of session "s1".
struct Source {
    Source(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          doc(platform::TXMLDocument::FromXML(Fixture("lsrc.xml"))) {
        storeservertest::TestApp(session, "alice", &trace).SessionId = "s1";
        call = std::make_unique<TDbCall>();
        call->Dbm = session.dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid("lsrc");
    }
    struct Row {
        std::string item, qty, en, pick;
    };
    void Fill(const std::string& docno, const std::string& ok, const std::string& schema,
              const std::vector<Row>& rows) {
        TDbCall& c = *call;
        c.SubmitValue("docno", docno, "", 0, 0, 0);
        c.SubmitValue("cust", "Acme", "", 0, 0, 0);
        c.SubmitValue("ok", ok, "", 0, 0, 0);
        c.SubmitValue("tschema", schema, "", 0, 0, 0);
        for (const Row& r : rows) {
            c.SubmitValue("item", r.item, "", 0, 0, 0);
            c.SubmitValue("qty", r.qty, "", 0, 0, 0);
            c.SubmitValue("en", r.en, "", 0, 0, 0);
            c.SubmitValue("pick", r.pick, "", 0, 0, 0);
        }
    }
    // `work` in a database transaction, committed when it raised nothing, rolled back otherwise.
    template <class Work>
    void InTransaction(Work work) {
        TDBManager& dbm = *session.dbm;
        dbm.StartTransaction("app1");
        provider->DeleteFromTransCheck();
        try {
            work();
            dbm.Commit("app1");
        } catch (...) {
            if (dbm.InTransaction()) dbm.RollBack("app1");
            throw;
        }
    }
    void Save() {
        InTransaction([this] {
            const std::string r = call->ValidateAndSave();
            if (!call->ErrorStr.empty()) throw platform::Exception("validation: " + call->ErrorStr);
            (void)r;
        });
    }
    // Loads record `id` for an edit: the grid keeps its rows unless the case deletes some.
    void Load(double id) {
        call->LoadData(id);
        call->maxrows.Clear();
        call->NewMaxRows.Clear();
    }
    bool Traced(const std::string& line) const {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }
    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
};

inline std::string Id(double id) {
    return RecordIdText(id);
}

// Saves, re-saves, row and control-field deletions, a schema move, deletion, cancellation and a repost.
inline void PostingsFollowTheSource(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    dbmtest::TestDb other(s, kind);  // the second schema of "Schema of Target"
    MakeForms(db, kind, s.password, {"ltb.xml", "ltc.xml", "ltd.xml", "lsrc.xml"});
    MakeForms(other, kind, s.password, {"ltb.xml"});
    db::IDbConnection& a = db.admin();
    const std::string here = db.name(), there = other.name();
    const auto checks = [&a] { return One(a, "select count(*) from qop_transcheck where sessionid = 's1'"); };

    Source src(db, kind, s.password);
    TDbCall& call = *src.call;
    TGeneralFunctions& g = *src.session.dbm->gf;
    src.Fill("S1", "t", here, {{"A", "1", "t", "t"}, {"B", "2", "t", "f"}, {"A", "3", "f", "t"}});
    src.Save();
    const double id = call.LastSavedId;
    ASSERT_GT(id, 0);
    ASSERT_NE(call.ProvideLink, nullptr);
    ASSERT_EQ(call.ProvideLink->StoreDataList.size(), 4u);  // tob, tod, toc, back

    const std::vector<std::string> rowIds =
        Column(a, "select lsrcdetid from lsrcdet where lsrcid = " + Id(id) + " order by lsrcdetid");
    ASSERT_EQ(rowIds.size(), 3u);
    // B from the source, C from B, B again from C: each map once.
    const std::string b = One(a, "select ltbid from ltb where mapname = 'tob'");
    EXPECT_EQ(One(a, "select count(*) from ltb"), "2");
    EXPECT_EQ(Num(One(a, "select sourceid from ltb where mapname = 'tob'")), id);
    EXPECT_EQ(Num(One(a, "select bprim from ltb where mapname = 'tob'")), id);
    EXPECT_EQ(One(a, "select bcust from ltb where mapname = 'tob'"), "Acme");
    const std::string c = One(a, "select ltcid from ltc where mapname = 'toc'");
    EXPECT_EQ(One(a, "select sourceid from ltc"), b);
    EXPECT_EQ(Num(One(a, "select csrc from ltc")), Num(b));
    EXPECT_EQ(One(a, "select cno from ltc"), "S1");
    EXPECT_EQ(Num(One(a, "select sourceid from ltb where mapname = 'back'")), Num(c));
    EXPECT_EQ(One(a, "select bcust from ltb where mapname = 'back'"), "from c");
    // One D per source row whose en is "t", keyed by the source row's id.
    EXPECT_EQ(Column(a, "select sourceid from ltd order by sourceid"),
              (std::vector<std::string>{rowIds[0], rowIds[1]}));
    EXPECT_EQ(Column(a, "select dsrc from ltd order by dsrc"),
              (std::vector<std::string>{rowIds[0], rowIds[1]}));
    EXPECT_EQ(Num(One(a, "select dqty from ltd where sourceid = " + rowIds[1])), 2);
    const std::string d1 = One(a, "select ltdid from ltd where sourceid = " + rowIds[0]);
    // Row-wise over the rows picked; grouped: A, B, A with 1, 2, 3 gives 4 and 2.
    EXPECT_EQ(Column(a, "select ditem from ltdline where ltdid = " + d1 + " order by ltdlineid"),
              (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(Column(a, "select gitem from ltdgrp where ltdid = " + d1 + " order by ltdgrpid"),
              (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Num(One(a, "select gtot from ltdgrp where ltdid = " + d1 + " and gitem = 'A'")), 4);
    EXPECT_EQ(Num(One(a, "select gtot from ltdgrp where ltdid = " + d1 + " and gitem = 'B'")), 2);
    // Five targets written: five check rows, the counter one above.
    EXPECT_EQ(checks(), "5");
    EXPECT_EQ(g.TransCheckCount, 6);

    // A re-save rewrites in place; the deleted second row takes its D with it.
    src.Load(id);
    call.StoreData->DeleteRow(2, 2);
    call.SubmitValue("cust", "Beta", "", 0, 0, 0);
    src.Save();
    EXPECT_EQ(One(a, "select ltbid from ltb where mapname = 'tob'"), b);
    EXPECT_EQ(One(a, "select bcust from ltb where mapname = 'tob'"), "Beta");
    EXPECT_EQ(One(a, "select ltcid from ltc"), c);
    EXPECT_EQ(One(a, "select count(*) from ltb"), "2");
    EXPECT_EQ(Column(a, "select ltdid from ltd"), (std::vector<std::string>{d1}));
    EXPECT_EQ(Column(a, "select gitem from ltdgrp where ltdid = " + d1), (std::vector<std::string>{"A"}));
    EXPECT_EQ(checks(), "4");

    // A changed schema of target moves B (and what hangs from it) to the other schema.
    src.Load(id);
    call.SubmitValue("tschema", there, "", 0, 0, 0);
    src.Save();
    EXPECT_EQ(One(a, "select count(*) from ltb where mapname = 'tob'"), "0");
    EXPECT_EQ(One(a, "select count(*) from " + there + ".ltb where mapname = 'tob'"), "1");
    EXPECT_EQ(One(a, "select count(*) from ltc"), "1");
    EXPECT_EQ(One(a, "select sourceid from ltc"), One(a, "select ltbid from " + there + ".ltb"));
    EXPECT_EQ(One(a, "select count(*) from ltb where mapname = 'back'"), "1");

    // The control field turning from t to f deletes B and its chain.
    src.Load(id);
    call.SubmitValue("ok", "f", "", 0, 0, 0);
    src.Save();
    EXPECT_TRUE(src.Traced("Deleting transaction as controlField value is changed from t to f"));
    EXPECT_EQ(One(a, "select count(*) from " + there + ".ltb"), "0");
    EXPECT_EQ(One(a, "select count(*) from ltc"), "0");
    EXPECT_EQ(One(a, "select count(*) from ltb"), "0");
    EXPECT_EQ(One(a, "select count(*) from ltd"), "1");

    // A repost limited to "tod" rewrites D only.
    src.Load(id);
    call.SubmitValue("ok", "t", "", 0, 0, 0);
    call.SubmitValue("tschema", here, "", 0, 0, 0);
    src.Save();
    a.ExecuteDirect("update ltd set dqty = 99");
    a.ExecuteDirect("update ltb set bcust = 'kept'");
    {
        Source rep(db, kind, s.password);
        rep.call->LoadData(id);
        rep.call->CreateMapObjects();
        TProvideLink& pl = *rep.call->ProvideLink;
        pl.GenMapsForRepost.SetCommaText("TOD");
        pl.Modify = true;
        rep.InTransaction([&] { pl.SaveLinkTransForRepost(id); });
    }
    EXPECT_EQ(Num(One(a, "select dqty from ltd")), 1);
    EXPECT_EQ(Column(a, "select bcust from ltb"), (std::vector<std::string>{"kept", "kept"}));

    // Deleting the source deletes every target; a second source is cancelled with its targets.
    src.InTransaction([&] { call.DeleteData(id); });
    for (const char* t : {"ltb", "ltc", "ltd", "ltdline", "ltdgrp"})
        EXPECT_EQ(One(a, std::string("select count(*) from ") + t), "0") << t;
    EXPECT_EQ(checks(), "2");  // one per top-level map

    call.Clear();
    src.Fill("S2", "t", here, {{"A", "1", "t", "t"}});
    src.Save();
    const double second = call.LastSavedId;
    src.InTransaction([&] { call.CancelTransaction(second, "wrong"); });
    for (const char* t : {"ltb", "ltc", "ltd"}) {
        for (const std::string& v : Column(a, std::string("select cancel from ") + t))
            EXPECT_TRUE(platform::SameText(v, "T")) << t;
        EXPECT_NE(One(a, std::string("select count(*) from ") + t), "0") << t;
    }
    EXPECT_EQ(One(a, "select cancelremarks from ltc"), "wrong");
}

// A transaction that ends under the posting fails the save with the resave message.
inline void LostTransactionFailsThePosting(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForms(db, kind, s.password, {"ltb.xml", "ltc.xml", "ltd.xml", "lsrc.xml"});
    Source src(db, kind, s.password);
    TDbCall& call = *src.call;
    src.Fill("S1", "t", "", {{"A", "1", "t", "t"}});
    call.CreateMapObjects();
    TDBManager& dbm = *src.session.dbm;
    call.ProvideLink->BeforeConnectionTest = [&] {
        if (dbm.InTransaction()) dbm.RollBack("app1");
    };
    if (kind == "mysql" || kind == "mariadb") {
        EXPECT_NO_THROW(src.Save());  // the save-time tests are not made for this kind
        EXPECT_FALSE(dbm.gf->Db_Conn_Lost);
        return;
    }
    try {
        src.Save();
        ADD_FAILURE() << "the posting outside a transaction went through";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Error in posting data. Please resave the transaction.");
    }
    EXPECT_TRUE(dbm.gf->Db_Conn_Lost);
    EXPECT_TRUE(src.Traced("uProvideLink\\SaveTrans\\ InTransaction - False.(1)"));
    EXPECT_EQ(One(db.admin(), "select count(*) from lsrc"), "0");
}

}  // namespace providelinkservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_PROVIDELINK_SERVER_CASES(Suite, server, kind)                                 \
    QO_SERVER_CASES(Suite, server, kind, providelinkservertest, PostingsFollowTheSource, \
                    LostTransactionFailsThePosting)
