#pragma once
// Bills of materials and planning on a real server: explosion of CreateBOM requests into bomtree,
// revisions carried into the BOMs that use an item, preparation for an effective date, and the
// material-requirements planning run into MRPTABLE. The per-server files call these.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "formula/uBOM.h"
#include "formula/uMRPRun.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/ServerCase.h"

namespace bomtest {

using namespace dbmtest;

// The component definitions the configuration document's statements read: bomdef (parentid, childid, seq,
// qty, hasbom) for whole trees, bomnew (parentid, childid, rno, orderno, hasbom, qty) for the components a
// revision adds.
inline const char* kBomDocument =
    "<bom><xbom>"
    "<createbom>select cast(:prmbomid as decimal(10,0)) as bomid, parentid, childid, cast(:prmorderno as "
    "decimal(10,0)) + seq as orderno, cast(:prmlevelno as decimal(5,0)) as levelno, hasbom, 1 as parentqty, "
    "qty as "
    "childqty, null as effectivedate, null as rstatus from bomdef where parentid = :prmparentid order by "
    "seq</createbom>"
    "<revisemod>select * from bomtree where bomid = :parentid and 1=0</revisemod>"
    "<revisecount>select childid from bomnew where parentid = :parentid</revisecount>"
    "<revisenew>select cast(:parentid as decimal(10,0)), parentid, childid, orderno, 1, hasbom, 1, qty, "
    "null, null "
    "from bomnew where parentid = :parentid and rno = :rno</revisenew>"
    "</xbom></bom>";

struct BomDb {
    BomDb(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), db(s, kind, testsupport::BaselineTables::None()), session(db, kind, s.password) {
        const std::string ts = kind == "postgre" ? "timestamp" : "datetime";
        const std::string cols =
            "(bomid numeric(10,0), parentid numeric(10,0), childid numeric(10,0), orderno numeric(10,0), "
            "levelno "
            "numeric(5,0), hasbom varchar(1), parentqty numeric(10,0), childqty numeric(10,0), "
            "effectivedate " +
            ts + ", rstatus varchar(1)";
        Sql("create table bomtree " + cols + ")");
        Sql("create table bomtemp " + cols + ")");
        Sql("create table bomprep " + cols + ", connectno numeric(5,0))");
        Sql("create table createbom (itemid numeric(10,0), bomaction varchar(10))");
        Sql("create table applyrevisions (bomid numeric(10,0), parentid numeric(10,0))");
        Sql("create table bomdef (parentid numeric(10,0), childid numeric(10,0), seq numeric(5,0), qty "
            "numeric(10,3), hasbom varchar(1))");
        Sql("create table bomnew (parentid numeric(10,0), childid numeric(10,0), rno numeric(5,0), orderno "
            "numeric(10,0), hasbom varchar(1), qty numeric(10,3))");
        TGeneralFunctions& g = *session.dbm->gf;
        g.DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    void Sql(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    // The rows of one query as text, a row's values joined by " ", rows by "; ".
    std::string Rows(const std::string& sql) {
        auto r = db.admin().Query(sql, {});
        std::string out;
        for (int64_t i = 0; i < r->RowCount(); ++i) {
            if (i) out += "; ";
            for (int c = 0; c < r->ColumnCount(); ++c)
                out += (c ? " " : "") + (r->IsNull(i, c) ? std::string("-") : std::string(r->Value(i, c)));
        }
        return out;
    }
    std::string Tree(int bomid) {
        return Rows("select childid, orderno, levelno from bomtree where bomid = " + std::to_string(bomid) +
                    " order by orderno");
    }
    void Components(const std::vector<std::vector<std::string>>& rows) {
        for (const auto& r : rows)
            Sql("insert into bomdef values (" + r[0] + "," + r[1] + "," + r[2] + ",1,'" + r[3] + "')");
    }
    void Request(int item, const std::string& action) {
        Sql("insert into createbom values (" + std::to_string(item) + ",'" + action + "')");
    }
    // A TBOM of the session with the document (none when `xml` is null); messages are collected.
    std::unique_ptr<TBOM> NewBOM(const char* xml = kBomDocument) {
        auto b = std::make_unique<TBOM>();
        b->dbm = session.dbm.get();
        b->qop = provider.get();
        b->OnGetBOMXML = [xml]() -> std::optional<platform::TXMLDocument> {
            if (!xml) return std::nullopt;
            return platform::TXMLDocument::FromXML(xml);
        };
        b->OnShowMessage = [this](const std::string& m) { messages.push_back(m); };
        return b;
    }

    std::string kind;
    TestDb db;
    Session session;
    std::unique_ptr<TQoProvider> provider;
    std::vector<std::string> messages;
};

inline void ExplosionBuildsDepthFirstTrees(const testsupport::ServerSettings& s, const std::string& kind) {
    BomDb f(s, kind);
    // 1 -> (2 -> 4, 3 -> 5); 7 -> (2, 6 without a BOM, 3); 4 has no components but an old tree row.
    f.Components({{"1", "2", "1", "T"},
                  {"1", "3", "2", "T"},
                  {"2", "4", "1", "F"},
                  {"3", "5", "1", "F"},
                  {"7", "2", "1", "T"},
                  {"7", "6", "2", "F"},
                  {"7", "3", "3", "T"}});
    f.Sql("insert into bomtree (bomid, parentid, childid, orderno, levelno) values (4, 4, 9, 1, 1)");
    f.Request(1, "new");
    f.Request(7, "NEW");
    f.Request(4, "new");

    // Through the formula function, with the document handed to the evaluator.
    TSorvoEVAL ev(f.provider.get());
    ev.OnGetBOMXML = [] {
        return std::optional<platform::TXMLDocument>(platform::TXMLDocument::FromXML(kBomDocument));
    };
    ASSERT_TRUE(ev.Evaluate("explodebom()")) << ev.ErrorMsg;
    EXPECT_EQ(ev.BOM, nullptr);

    EXPECT_EQ(f.Tree(1), "2 1 1; 4 2 2; 3 3 1; 5 4 2");
    EXPECT_EQ(f.Tree(7), "2 1 1; 4 2 2; 6 3 1; 3 4 1; 5 5 2");  // the sibling after 6 is still expanded
    EXPECT_EQ(f.Tree(4), "");
    EXPECT_EQ(f.Rows("select count(*) from createbom"), "0");
    EXPECT_EQ(f.Rows("select parentid, hasbom from bomtree where bomid = 1 and childid = 4"), "2 F");
}

inline void ExplosionStopsAtCyclesAndMissingStatements(const testsupport::ServerSettings& s,
                                                       const std::string& kind) {
    BomDb f(s, kind);
    f.Components({{"10", "11", "1", "T"}, {"11", "10", "1", "T"}});

    // Without a document nothing is built and the requests stay.
    f.Request(10, "new");
    f.NewBOM(nullptr)->ExplodeBOM();
    EXPECT_EQ(f.messages, std::vector<std::string>{"Unable to find the xbom node in XML"});
    EXPECT_EQ(f.Rows("select count(*) from createbom"), "1");

    // 10 -> 11 -> 10: the walk stops when it reaches 10 again; the rows stored so far keep their numbers.
    f.messages.clear();
    f.NewBOM()->ExplodeBOM();
    EXPECT_EQ(f.messages, std::vector<std::string>{"Cyclic reference encountered in BOMTree. Parent Id 10"});
    EXPECT_EQ(f.Tree(10), "11 1 1; 10 2 2");
    EXPECT_EQ(f.Rows("select count(*) from createbom"), "0");

    // A document without the statement ends that request's step; the request goes all the same.
    struct Case {
        const char* action;
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"new", "<bom><xbom/></bom>", "Unable to find the createbom node in xbom Node"},
        {"new", "<bom/>", "Unable to find the xbom node in XML"},
        {"mod", "<bom/>", "xbom tag is not found in xml doc"},
        {"mod", "<bom><xbom/></bom>", "<revisemod> tag is not found in <xbom> node"},
        {"mod", "<bom><xbom><revisemod>select * from bomtree where 1=0</revisemod></xbom></bom>",
         "<revisecount> tag is not found in <xbom> tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        f.messages.clear();
        f.Request(12, c.action);
        f.NewBOM(c.xml)->ExplodeBOM();
        EXPECT_EQ(f.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(f.Rows("select count(*) from createbom"), "0");
    }
}

inline void RevisionIsCarriedIntoUsingBoms(const testsupport::ServerSettings& s, const std::string& kind) {
    BomDb f(s, kind);
    // 20 -> 21; 22 -> 23; 30 -> (24, 20, 25); 31 -> (25, 20), where 20 is the last line.
    f.Components({{"20", "21", "1", "F"},
                  {"22", "23", "1", "F"},
                  {"30", "24", "1", "F"},
                  {"30", "20", "2", "T"},
                  {"30", "25", "3", "F"},
                  {"31", "25", "1", "F"},
                  {"31", "20", "2", "T"}});
    for (int item : {20, 22, 30, 31}) f.Request(item, "new");
    f.NewBOM()->ExplodeBOM();
    ASSERT_EQ(f.Tree(30), "24 1 1; 20 2 1; 21 3 2; 25 4 1");
    ASSERT_EQ(f.Tree(31), "25 1 1; 20 2 1; 21 3 2");

    // 20 gains component 22 (with its own tree) after 21.
    f.Sql("insert into bomnew values (20, 22, 1, 2, 'T', 1)");
    f.Request(20, "mod");
    f.NewBOM()->ExplodeBOM();
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(f.Tree(20), "21 1 1; 22 2 1; 23 3 2");
    // The three rows replace one: the later line moves above them.
    EXPECT_EQ(f.Tree(30), "24 1 1; 20 2 1; 21 3 2; 22 4 2; 23 5 3; 25 6 1");
    // Nothing follows the occurrence: everything after it is its old sub-tree.
    EXPECT_EQ(f.Tree(31), "25 1 1; 20 2 1; 21 3 2; 22 4 2; 23 5 3");

    // A revision without new components keeps the trees; the BOMs named in ApplyRevisions take it over.
    f.Sql("delete from bomnew");
    f.Sql("insert into applyrevisions values (20, 31)");
    f.Sql("delete from bomtree where bomid = 31 and childid = 23");
    f.Request(20, "mod");
    f.NewBOM()->ExplodeBOM();
    EXPECT_EQ(f.Tree(20), "21 1 1; 22 2 1; 23 3 2");
    EXPECT_EQ(f.Tree(31), "25 1 1; 20 2 1; 21 3 2; 22 4 2; 23 5 3");
}

inline void PreparationResolvesVersionsForADate(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    BomDb f(s, kind);
    struct Line {
        int order, parent, child, level, qty;
        const char* date;
        const char* status;
    };
    // Item 40: 41 in three versions (January, February, March) with 42 beneath; 43 only from April with 44
    // beneath; 45 deleted from February (a March version not yet in force) with 46 beneath; 47 deleted in
    // January and back in February, with 48 beneath.
    const Line lines[] = {{1, 40, 41, 1, 1, "2026-01-01", ""},  {1, 40, 41, 1, 2, "2026-02-01", ""},
                          {1, 40, 41, 1, 3, "2026-03-01", ""},  {2, 41, 42, 2, 1, "2026-01-01", ""},
                          {3, 40, 43, 1, 1, "2026-04-01", ""},  {4, 43, 44, 2, 1, "2026-01-01", ""},
                          {5, 40, 45, 1, 1, "2026-01-01", ""},  {5, 40, 45, 1, 2, "2026-02-01", "d"},
                          {5, 40, 45, 1, 3, "2026-03-01", ""},  {6, 45, 46, 2, 1, "2026-01-01", ""},
                          {7, 40, 47, 1, 1, "2026-01-01", "d"}, {7, 40, 47, 1, 2, "2026-02-01", ""},
                          {8, 47, 48, 2, 1, "2026-01-01", ""}};
    for (const Line& l : lines)
        f.Sql("insert into bomtree values (40," + std::to_string(l.parent) + "," + std::to_string(l.child) +
              "," + std::to_string(l.order) + "," + std::to_string(l.level) + ",'F',1," +
              std::to_string(l.qty) + ",'" + l.date + " 00:00:00'," + (*l.status ? "'d'" : "null") + ")");
    const std::string C = std::to_string(f.session.dbm->gf->SesCount);
    const std::string other = std::to_string(f.session.dbm->gf->SesCount + 1);
    // Rows of another connection number stay; this connection's earlier preparation goes.
    f.Sql("insert into bomprep (bomid, childid, orderno, connectno) values (40, 99, 1, " + other + ")");
    f.Sql("insert into bomprep (bomid, childid, orderno, connectno) values (40, 98, 1, " + C + ")");
    f.Sql("create table prepitems (itemid numeric(10,0))");
    f.Sql("insert into prepitems values (40), (50)");

    const std::string feb15 = platform::DateTimeToStr(platform::EncodeDate(2026, 2, 15));
    const std::string expected40 = "40 1 1 1; 41 2 2 2; 42 3 3 1; 47 8 2 2; 48 9 3 1";
    const std::string rows40 =
        "select childid, orderno, levelno, childqty from bomprep where bomid = 40 and "
        "connectno = " +
        C + " order by orderno";
    for (int round = 0; round < 2; ++round) {
        f.NewBOM()->PrepareBOM("bomprep", "40", platform::EncodeDate(2026, 2, 15));
        EXPECT_EQ(f.Rows(rows40), expected40);
    }
    EXPECT_EQ(f.Rows("select childid from bomprep where connectno = " + other), "99");

    // Two items from a SELECT, through the formula function and the table rewrite of its host; an item
    // without a tree holds just its own row.
    TSorvoEVAL ev(f.provider.get());
    ev.OnReplaceTempTable = [](const std::string& s) {
        return platform::StringReplace(s, "qitems", "prepitems", platform::rfReplaceAll);
    };
    ASSERT_TRUE(
        ev.Evaluate("preparebom({bomprep},{ select itemid from qitems order by itemid},{" + feb15 + "})"))
        << ev.ErrorMsg;
    EXPECT_EQ(f.Rows(rows40), expected40);
    EXPECT_EQ(
        f.Rows("select childid, orderno, levelno, parentqty, childqty from bomprep where bomid = 50 and "
               "connectno = " +
               C),
        "50 1 1 1 1");
    EXPECT_EQ(f.Rows("select count(*) from bomtree where bomid = 40"), "13");  // the source stays
}

// The planning run's tables: demands without a bomid column (the BOM ids come from BOMMaster), BOM rows in
// the planning layout, receipts, stock, item parameters and the result table.
struct MrpDb {
    MrpDb(const testsupport::ServerSettings& s, const std::string& kind)
        : kind(kind), db(s, kind, testsupport::BaselineTables::None()), session(db, kind, s.password) {
        const std::string ts = kind == "postgre" ? "timestamp" : "datetime";
        Sql("create table demand (demandid numeric(10,0), itemid numeric(10,0), demanddate " + ts +
            ", demandqty numeric(12,2))");
        Sql("create table bommaster (bomid numeric(10,0), itemid numeric(10,0))");
        Sql("create table bomtree (bomid numeric(10,0), mtreeid numeric(10,0), bomtreeid numeric(10,0), "
            "itemid "
            "numeric(10,0), bomqty numeric(10,2), leadtime numeric(5,0), mlevel numeric(5,0))");
        Sql("create table schrec (itemid numeric(10,0), recqty numeric(12,2), issqty numeric(12,2), "
            "recdate " +
            ts + ")");
        Sql("create table stockvalue (sitemid numeric(10,0), qty numeric(12,2), plusorminus varchar(1))");
        Sql("create table itemmaster (itemmasterid numeric(10,0), safetystock numeric(12,2), lotsize "
            "numeric(12,2))");
        Sql("create table mrptable (mrptableid numeric(10,0), itemid numeric(10,0), bomqty numeric(10,2), "
            "finalqty "
            "numeric(12,2), bomtreeid numeric(10,0), reqdate " +
            ts + ", plandate " + ts +
            ", demandqty numeric(12,2), mlevel numeric(5,0), avlqty numeric(12,2), actualqty numeric(12,2))");
        session.dbm->gf->DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    void Sql(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    std::string One(const std::string& sql) {
        auto r = db.admin().Query(sql, {});
        return r->RowCount() ? std::string(r->Value(0, 0)) : "<none>";
    }
    // A date `days` after the demand day 20 March 2026, as SQL text.
    static std::string Day(int days) {
        return "'" + platform::FormatDateTime("yyyy-mm-dd", platform::IncDay(D(), days)) + " 00:00:00'";
    }
    static platform::TDateTime D() { return platform::EncodeDate(2026, 3, 20); }
    // MRPTABLE by row id: id, item, requirement and plan day (relative to D), demand, level, available,
    // final and actual quantity.
    std::string Result() {
        TXDS q("r", session.dbm->Connection, session.dbm->gf);
        q.SetSqlText("select * from mrptable order by mrptableid");
        q.open();
        std::string out;
        for (; !q.eof(); q.next()) {
            auto n = [&](const char* c) { return platform::FloatToStr(q.fieldbyname(c).AsFloat()); };
            auto day = [&](const char* c) {
                return std::to_string(static_cast<int>(q.fieldbyname(c).AsDateTime() - D()));
            };
            if (!out.empty()) out += "; ";
            out += n("mrptableid") + " " + n("itemid") + " " + day("reqdate") + " " + day("plandate") + " " +
                   n("demandqty") + " " + n("mlevel") + " " + n("avlqty") + " " + n("finalqty") + " " +
                   n("actualqty");
        }
        return out;
    }

    std::string kind;
    TestDb db;
    Session session;
    std::unique_ptr<TQoProvider> provider;
};

inline void PlanningNetsExplodedDemand(const testsupport::ServerSettings& s, const std::string& kind) {
    MrpDb f(s, kind);
    // Item 1 (lead time 2) needs 3 of item 2 (lead time 1), which needs 2 of item 3 (lead time 4); item 5 is
    // a BOM of its own only; item 9's BOM has no rows.
    f.Sql("insert into bommaster values (10, 1), (50, 5), (90, 9)");
    f.Sql(
        "insert into bomtree values (10, 1, 101, 1, 1, 2, 1), (10, 2, 102, 2, 3, 1, 2), (10, 3, 103, 3, 2, "
        "4, 3), "
        "(50, 1, 501, 5, 1, 0, 1)");
    f.Sql("insert into demand values (1, 1, " + MrpDb::Day(0) + ", 10), (2, 5, " + MrpDb::Day(-10) +
          ", 30), (3, 5, " + MrpDb::Day(-5) + ", 40), (4, 9, " + MrpDb::Day(0) + ", 7), (5, 1, " +
          MrpDb::Day(0) + ", 0)");
    // Item 2: 8 on hand, 5 arriving before it is needed and 100 after; item 3: safety stock 4, lots of 25;
    // item 5: 50 on hand, safety stock 5.
    f.Sql("insert into stockvalue values (2, 10, 'p'), (2, 2, 'm'), (5, 50, 'p')");
    f.Sql("insert into schrec values (2, 5, 0, " + MrpDb::Day(-5) + "), (2, 100, 0, " + MrpDb::Day(-1) + ")");
    f.Sql("insert into itemmaster values (1, 0, 0), (2, 0, 0), (3, 4, 25), (5, 5, 0)");
    f.Sql("insert into mrptable (mrptableid, itemid) values (99, 99)");  // a result of an earlier run

    TEVAL ev(f.provider.get());
    ev.OnGetBOMXML = [] {
        return std::optional<platform::TXMLDocument>(platform::TXMLDocument::FromXML("<bom><mrp/></bom>"));
    };
    ASSERT_TRUE(ev.Evaluate("domrp({},{})")) << ev.ErrorMsg;  // the window of all demand dates
    const std::string all =
        "1 1 0 -2 10 1 0 10 10; 2 2 -2 -3 30 2 13 17 30; 3 3 -3 -7 60 3 0 50 34; "
        "4 5 -10 -10 30 1 50 0 30; 5 5 -5 -5 40 1 20 25 40";
    EXPECT_EQ(f.Result(), all);

    // A narrower window plans only its demands.
    const std::string from = platform::DateTimeToStr(platform::IncDay(MrpDb::D(), -6));
    ASSERT_TRUE(ev.Evaluate("domrp({" + from + "},{})")) << ev.ErrorMsg;
    EXPECT_EQ(f.Result(),
              "1 1 0 -2 10 1 0 10 10; 2 2 -2 -3 30 2 13 17 30; 3 3 -3 -7 60 3 0 50 34; "
              "4 5 -5 -5 40 1 50 0 40");

    // Demands that name their BOM, and statements of the document: a BOM statement that also takes the
    // connection number, a stock statement that names its item parameter itemid.
    f.Sql("alter table demand add bomid numeric(10,0)");
    f.Sql("update demand set bomid = itemid * 10");
    f.Sql("delete from bommaster");
    ev.OnGetBOMXML = [] {
        return std::optional<platform::TXMLDocument>(platform::TXMLDocument::FromXML(
            "<bom><mrp><getbom>Select * from BOMTree where BOMId = :bomid and mtreeid &lt;= :connectno + 10 "
            "order by "
            "mtreeid</getbom><getstock>select coalesce(sum(case when plusorminus = 'p' then qty else 0-qty "
            "end), 0) "
            "from stockvalue where sitemid = :itemid</getstock></mrp></bom>"));
    };
    ASSERT_TRUE(ev.Evaluate("domrp({},{})")) << ev.ErrorMsg;
    EXPECT_EQ(f.Result(), all);
}

inline void PlanningFailuresLeaveTheLastResult(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    MrpDb f(s, kind);
    f.Sql("insert into bommaster values (10, 1)");
    f.Sql("insert into demand values (1, 1, " + MrpDb::Day(0) + ", 10)");
    f.Sql("insert into mrptable (mrptableid, itemid) values (99, 99)");

    auto kept = [&] { return f.One("select count(*) from mrptable where mrptableid = 99"); };

    // Without a configuration document there is no BOM statement.
    std::vector<std::string> messages;
    {
        TMRPRun run;
        run.dbm = f.session.dbm.get();
        run.qop = f.provider.get();
        run.StartDate = MrpDb::D();
        run.EndDate = MrpDb::D();
        run.OnShowMessage = [&](const std::string& m) { messages.push_back(m); };
        EXPECT_THROW(run.RunMRP(), platform::Exception);
    }
    EXPECT_EQ(messages, std::vector<std::string>{"<mrp> tag is not found"});
    EXPECT_EQ(kept(), "1");

    // A component row at the root's level: the run fails, is logged, and the formula goes on unless action
    // errors are raised.
    f.Sql("insert into bomtree values (10, 1, 101, 1, 1, 0, 1), (10, 2, 102, 2, 1, 0, 1)");
    TEVAL ev(f.provider.get());
    ev.OnGetBOMXML = [] {
        return std::optional<platform::TXMLDocument>(platform::TXMLDocument::FromXML("<bom><mrp/></bom>"));
    };
    ASSERT_TRUE(ev.Evaluate("domrp({},{})")) << ev.ErrorMsg;
    EXPECT_EQ(kept(), "1");
    const platform::TStringList& log = f.session.dbm->gf->DoDebug->tracefile;
    bool logged = false;
    for (const std::string& line : log)
        logged = logged || line.find("\\uParse\\DoMRP - Improper bom tree") != std::string::npos;
    EXPECT_TRUE(logged);
    ev.raiseonactionerr = true;
    EXPECT_THROW(ev.Evaluate("domrp({},{})"), platform::Exception);
    EXPECT_EQ(f.session.dbm->gf->ErrorInActionExecution, "Improper bom tree");
    EXPECT_EQ(kept(), "1");
    ev.raiseonactionerr = false;

    // Without demand there is no window.
    f.Sql("delete from demand");
    EXPECT_FALSE(ev.Evaluate("domrp({},{})"));
    EXPECT_NE(ev.ErrorMsg.find("is not a valid date"), std::string::npos) << ev.ErrorMsg;
}

}  // namespace bomtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_BOM_SERVER_CASES(Suite, server, kind)                                                \
    QO_SERVER_CASES(Suite, server, kind, bomtest, ExplosionBuildsDepthFirstTrees,               \
                    ExplosionStopsAtCyclesAndMissingStatements, RevisionIsCarriedIntoUsingBoms, \
                    PreparationResolvesVersionsForADate, PlanningNetsExplodedDemand,            \
                    PlanningFailuresLeaveTheLastResult)
