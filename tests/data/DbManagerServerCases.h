#pragma once
// Cases of the database session that run alike on every real server; the per-server test files call them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "platform/Streams.h"
#include "platform/Xml.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/ServerCase.h"

namespace dbmtest {

inline const char* kAppProps =
    "<root><global><mail><smtp>mx</smtp></mail></global><props><readonlyprops readonly_fontcolor=\"  \" "
    "readonly_bgcolor=\"clYellow\"/><showchngpwd>f</showchngpwd><envvar><siteno>7</siteno><currency>INR</"
    "currency>"
    "<millions>T</millions><postauto>t</postauto><finyrst>01/04/2024</finyrst><finyred>31/03/2025</finyred>"
    "<oraerrfrom></oraerrfrom><cursep>,</cursep></envvar><pwdsetting><maxlogintry>5</maxlogintry>"
    "<pwdminchars></pwdminchars><ispwdalphanum>t</ispwdalphanum></pwdsetting></props></root>";

inline void ConnectsWithDialectSlotAndProps(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    db.StoreAppProps(kAppProps, 3);
    Session one(db, kind, s.password);
    TDBManager& dbm = *one.dbm;
    TGeneralFunctions& gf = *dbm.gf;
    EXPECT_EQ(gf.dbase, kind);
    EXPECT_EQ(gf.SQLLower, "lower");
    EXPECT_EQ(gf.forupdate, " for update ");
    EXPECT_EQ(gf.SqlNull, kind == "postgre" ? "coalesce" : "ifnull");
    EXPECT_EQ(dbm.Connection->DbType, kind == "postgre" ? "postgre" : "mysql");
    EXPECT_EQ(dbm.LoginUser, s.user);
    EXPECT_GT(dbm.ServerDateTime, 40000.0);
    EXPECT_EQ(dbm.Connection->ConnectNo, 1);
    EXPECT_EQ(gf.SesCount, 1);
    // Properties stored in three pieces.
    EXPECT_EQ(dbm.Connection->SiteNo, 7);
    EXPECT_EQ(gf.SiteNo, 7);
    EXPECT_EQ(gf._MainCurr, "INR");
    EXPECT_TRUE(gf.Millions);
    EXPECT_TRUE(gf.PostAutoGen);
    EXPECT_TRUE(gf.ShowChangePwd);  // only "F" turns it off
    EXPECT_EQ(gf.ReadOnly_FontColor, "clBlack");
    EXPECT_EQ(gf.ReadOnly_BgColor, "clYellow");
    EXPECT_EQ(gf.finyrst, platform::EncodeDate(2024, 4, 1));
    EXPECT_EQ(gf.finyred, platform::EncodeDate(2025, 3, 31));
    EXPECT_EQ(gf.pwdmaxlogintry, 5);
    EXPECT_TRUE(gf.pwdalphanum);
    EXPECT_EQ(gf.GlobalSerialNo, 1);
    EXPECT_TRUE(gf.QoConstraintExist);
    ASSERT_FALSE(gf.mailprops.IsNull());
    EXPECT_EQ(gf.mailprops.NodeName(), "mail");
    if (kind == "mariadb") {
        EXPECT_FALSE(gf.lowercase_tablenames);  // the test server runs with 1
    }
}

// A session on a fresh baseline schema reads the seeded "app" row as its application properties.
inline void ReadsTheSeededProperties(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Session one(db, kind, s.password);
    TGeneralFunctions& gf = *one.dbm->gf;
    const platform::TXMLNode props = gf.AppXML.DocumentElement().FindNode("props");
    ASSERT_FALSE(props.IsNull()) << gf.AppXML.Xml();
    EXPECT_EQ(props.FindNode("envvar").FindNode("siteno").Text(), "1");
    ASSERT_FALSE(props.FindNode("pwdsetting").IsNull());
    EXPECT_FALSE(props.FindNode("pwdsetting").HasChildNodes());
    ASSERT_FALSE(gf.GlobalProps.IsNull());
    EXPECT_EQ(gf.GlobalProps.NodeName(), "props");
    EXPECT_EQ(one.dbm->Connection->SiteNo, 1);
    EXPECT_EQ(gf.SiteNo, 1);
    ASSERT_FALSE(gf.mailprops.IsNull());
    EXPECT_EQ(gf.mailprops.NodeName(), "mail");
    EXPECT_FALSE(gf.mailprops.HasChildNodes());
    EXPECT_EQ(gf.pwdmaxlogintry, 0);  // an empty password section
    EXPECT_TRUE(gf.QoConstraintExist);
}

// The session open's last statements (the slot's connectinfo row, the application's properties in pieces,
// the constraints probe) and a read of its caller (OnSessionReadsAhead) go to the server together; each
// failure among them still lands where it does when each runs alone: a missing properties table leaves
// empty properties (and no probe), a missing constraints table turns the messages off, a refused slot row is
// only logged, and the caller's read raises its own error when the caller runs it.
inline void SessionOpenFailuresLandAsAlone(const testsupport::ServerSettings& s, const std::string& kind) {
    struct Case {
        const char* name;
        const char* change;  // run in the test database before the session opens
        const char* site;    // the session's site number
        bool constraints;    // QoConstraintExist
        const char* slotRows;
        bool readFails;  // the caller's read (of the properties table)
    };
    const Case cases[] = {
        {"nothing changed", "", "7", true, "1", false},
        {"no properties table", "drop table qoprops", "1", false, "1", true},  // no probe without props
        {"no constraints table", "drop table qoconstraints", "7", false, "1", false},
        {"the slot's row refused", "alter table connectinfo add constraint refused check (connectno < 0)",
         "7", true, "0", false},
    };
    const db::IDbConnection::AheadStatement read{"select count(*) from qoprops where lower(name) = :n",
                                                 {db::Param::Text("n", "app")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb db(s, kind);
        db.StoreAppProps(kAppProps, 3);
        if (*c.change) db.admin().ExecuteDirect(c.change);
        // The caller's read as it answers alone, from a session of its own.
        std::string alone;
        try {
            alone = std::string(db.admin().Query(read.sql, read.params)->Value(0, 0));
        } catch (const db::DbError& e) {
            alone = std::string("error: ") + e.what();
        }
        Session one(db, kind, s.password, false);
        TDBManager& dbm = *one.dbm;
        int asked = 0;
        dbm.OnSessionReadsAhead = [&] {
            ++asked;
            return std::vector<db::IDbConnection::AheadStatement>{read};
        };
        dbm.ConnectToDatabase("app1");
        dbm.OnSessionReadsAhead = nullptr;
        EXPECT_EQ(asked, 1);
        std::string got;
        try {
            got = std::string(dbm.Connection->DriverConnection()->Query(read.sql, read.params)->Value(0, 0));
        } catch (const db::DbError& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, alone);
        if (!c.readFails) {
            EXPECT_EQ(alone, "3");
        }
        EXPECT_EQ(alone.rfind("error: ", 0) == 0, c.readFails) << alone;
        EXPECT_EQ(std::to_string(dbm.Connection->SiteNo), c.site);
        EXPECT_EQ(dbm.gf->QoConstraintExist, c.constraints);
        ASSERT_GT(dbm.Connection->ConnectNo, 0);
        EXPECT_EQ(std::string(db.admin()
                                  .QueryDirect("select count(*) from connectinfo where connectno = " +
                                               std::to_string(dbm.Connection->ConnectNo))
                                  ->Value(0, 0)),
                  c.slotRows);
        // The session goes on after its open: its next statement runs.
        EXPECT_EQ(std::string(dbm.Connection->DriverConnection()->QueryDirect("select 5")->Value(0, 0)), "5");
    }
}

// The next draw of a connection number takes 1 again, as when the numbers wrapped.
inline void WrapConnectNumbers(TestDb& db, const std::string& kind) {
    if (kind == "postgre")
        db.admin().ExecuteDirect("select setval('connectnoseq', 9999)");
    else
        db.admin().ExecuteDirect("alter sequence connectno restart with 1");
}

// The session open sends the draw of its slot number and the read of the drawn slot's row together with
// the connect's other reads: each open draws one number (sessions in a row take 1, 2, 3, one row each), a
// draw onto a slot in use continues its counter, and a slot whose counter is spent is passed over for
// the next number, whose row is read by its number.
inline void SlotDrawTakesOneNumber(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    db.StoreAppProps(kAppProps, 1);
    const auto rows = [&] {
        return std::string(db.admin().QueryDirect("select count(*) from connectinfo")->Value(0, 0));
    };
    for (int32_t no = 1; no <= 3; ++no) {
        Session one(db, kind, s.password);
        EXPECT_EQ(one.dbm->Connection->ConnectNo, no);
        EXPECT_EQ(one.dbm->Connection->LastNo, 0);
    }
    EXPECT_EQ(rows(), "3");
    db.admin().ExecuteDirect("update connectinfo set lastnumber = 41 where connectno = 1");
    db.admin().ExecuteDirect("update connectinfo set lastnumber = 999999999 where connectno = 2");
    WrapConnectNumbers(db, kind);
    {
        Session again(db, kind, s.password);
        EXPECT_EQ(again.dbm->Connection->ConnectNo, 1);
        EXPECT_EQ(again.dbm->Connection->LastNo, 41);
        EXPECT_EQ(again.dbm->gf->SesCount, 1);
    }
    Session next(db, kind, s.password);  // draws 2, spent, then 3
    EXPECT_EQ(next.dbm->Connection->ConnectNo, 3);
    EXPECT_EQ(next.dbm->Connection->LastNo, 0);
    EXPECT_EQ(rows(), "3");
    // The session goes on after its open: its next statement runs.
    EXPECT_EQ(std::string(next.dbm->Connection->DriverConnection()->QueryDirect("select 5")->Value(0, 0)),
              "5");
}

// A session open on a full slot table (9,999 rows) reads its slot's row by the key's index: the rows the
// open reads from connectinfo in sequence stay few (PostgreSQL's table statistics, which the sessions
// flush into them; MariaDB's session counter of rows read in sequence, less what reading it adds).
inline void SlotReadsGoByTheKey(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    db.StoreAppProps(kAppProps, 1);
    const bool pg = kind == "postgre";
    db.admin().ExecuteDirect("delete from connectinfo");
    db.admin().ExecuteDirect(
        pg ? "insert into connectinfo (connectno, lastnumber) select g, 0 from "
             "generate_series(1, 9999) g"
           : "insert into connectinfo (connectno, lastnumber) select seq, 0 from seq_1_to_9999");
    db.admin().ExecuteDirect(pg ? "analyze connectinfo" : "analyze table connectinfo");
    const auto seqRead = [&] {
        db.admin().QueryDirect("select pg_stat_force_next_flush()");
        return std::stod(std::string(
            db.admin()
                .QueryDirect("select seq_tup_read from pg_stat_user_tables where relname = 'connectinfo' and "
                             "schemaname = current_schema()")
                ->Value(0, 0)));
    };
    const double before = pg ? seqRead() : 0;
    Session one(db, kind, s.password);
    EXPECT_EQ(one.dbm->Connection->ConnectNo, 1);
    db::IDbConnection& own = *one.dbm->Connection->DriverConnection();
    const auto sessionRead = [&] {
        return std::stod(
            std::string(own.QueryDirect("show session status like 'Handler_read_rnd_next'")->Value(0, 1)));
    };
    double read = 0;
    if (pg) {
        own.QueryDirect("select pg_stat_force_next_flush()");
        read = seqRead() - before;
    } else {
        const double first = sessionRead();
        read = first - (sessionRead() - first);  // less one reading's own rows
    }
    EXPECT_LT(read, 100);
}

inline void RecordIdsAreDistinctAcrossSessions(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    TestDb db(s, kind);
    db.StoreAppProps(kAppProps, 1);
    Session a(db, kind, s.password), b(db, kind, s.password);
    EXPECT_NE(a.dbm->Connection->ConnectNo, b.dbm->Connection->ConnectNo);
    std::set<double> ids;
    for (int i = 0; i < 1000; ++i) {
        ids.insert(a.dbm->Gen_id(a.dbm->Connection));
        ids.insert(b.dbm->Gen_id(b.dbm->Connection));
    }
    EXPECT_EQ(ids.size(), 2000u);
    // Site 7, slot 0001, check digit 1, counter 0 padded to 7: the first id of slot 1.
    EXPECT_EQ(*ids.begin(), 700011'0000000.0);
    EXPECT_EQ(a.dbm->Connection->LastNo, 1000);
    // A third session drawn onto slot 1 again (the counter wrapped) continues the shared counter.
    WrapConnectNumbers(db, kind);
    Session c(db, kind, s.password);
    ASSERT_EQ(c.dbm->Connection->ConnectNo, 1);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(ids.insert(c.dbm->Gen_id(c.dbm->Connection)).second);
        EXPECT_TRUE(ids.insert(a.dbm->Gen_id(a.dbm->Connection)).second);
    }
    // Both sessions on slot 1 at the same time, each on its own thread.
    std::vector<double> fromA, fromC;
    std::thread ta([&] {
        for (int i = 0; i < 300; ++i) fromA.push_back(a.dbm->Gen_id(a.dbm->Connection));
    });
    std::thread tc([&] {
        for (int i = 0; i < 300; ++i) fromC.push_back(c.dbm->Gen_id(c.dbm->Connection));
    });
    ta.join();
    tc.join();
    for (double id : fromA) EXPECT_TRUE(ids.insert(id).second);
    for (double id : fromC) EXPECT_TRUE(ids.insert(id).second);
}

// Inside a transaction the counter steps by one per id also after many steps, a rolled-back transaction
// gives its ids back, a committed one keeps them, and another session on the same slot continues the
// counter between the steps of an open transaction.
inline void RecordIdsInsideTransactions(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    db.StoreAppProps(kAppProps, 1);
    Session a(db, kind, s.password);
    const std::string name = a.dbm->Connection->ConnectionName;
    const auto next = [&] { return a.dbm->Gen_id(a.dbm->Connection); };
    const double first = next();
    a.dbm->StartTransaction(name);
    for (int i = 1; i <= 300; ++i) ASSERT_EQ(next(), first + i);
    a.dbm->RollBack(name);
    EXPECT_EQ(next(), first + 1);  // the counter row went back with the transaction
    a.dbm->StartTransaction(name);
    for (int i = 2; i <= 50; ++i) ASSERT_EQ(next(), first + i);
    a.dbm->Commit(name);
    EXPECT_EQ(next(), first + 51);
    // a second session drawn onto the same slot takes the next numbers between two steps of the first
    WrapConnectNumbers(db, kind);
    Session b(db, kind, s.password);
    ASSERT_EQ(b.dbm->Connection->ConnectNo, a.dbm->Connection->ConnectNo);
    EXPECT_EQ(next(), first + 52);
    EXPECT_EQ(b.dbm->Gen_id(b.dbm->Connection), first + 53);
    EXPECT_EQ(b.dbm->Gen_id(b.dbm->Connection), first + 54);
    EXPECT_EQ(next(), first + 55);
    EXPECT_EQ(a.dbm->Connection->LastNo, 56);
}

inline std::string Pattern(size_t n, bool text) {
    std::string v;
    v.reserve(n);
    const std::string word =
        text ? "d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC " : std::string("\x00\xFF\\'\x01\x80", 6);
    while (v.size() < n) v += word;
    v.resize(n);
    if (text) {  // never end inside a character
        while (!v.empty() && (static_cast<unsigned char>(v.back()) & 0x80)) v.pop_back();
    }
    return v;
}

inline int64_t RowCount(db::IDbConnection& c, const std::string& where) {
    auto r = c.QueryDirect("select count(*) from docs where " + where);
    return std::stoll(std::string(r->Value(0, 0)));
}

// A table of the blob and memo cases: a key, two plain columns and one long column of each kind.
inline void CreateDocs(TestDb& db, const std::string& kind) {
    const bool pg = kind == "postgre";
    db.admin().ExecuteDirect(
        std::string("create table docs (docid integer, caption varchar(30), created ") +
        (pg ? "timestamp, body text, img bytea" : "datetime, body longtext, img longblob") +
        ", blobno integer)");
}

// A keyed table of the paging, transaction and reconnect cases.
inline void CreateOrders(TestDb& db) {
    db.admin().ExecuteDirect("create table orders (orderid integer primary key, name varchar(30))");
}

inline void PiecesRoundTrip(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    CreateDocs(db, kind);
    Session one(db, kind, s.password);
    TDBManager& dbm = *one.dbm;
    db.admin().ExecuteDirect(
        "insert into docs (docid, caption, created, blobno) values (1, 'first', '2024-05-06 07:08:09', 1)");
    db.admin().ExecuteDirect("insert into docs (docid, caption, blobno) values (2, 'second', 1)");
    // 10 MB of bytes through a file, byte-exact.
    const std::string big = Pattern(10 * 1024 * 1024, false);
    WriteBytes(one.dir / "in.bin", big);
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.bin");
    EXPECT_EQ(RowCount(db.admin(), "docid=1"), static_cast<int64_t>(big.size() / 30000 + 1));
    dbm.ReadBlob("img", "docs", "docid=1", one.dir / "out.bin");
    EXPECT_TRUE(ReadBytes(one.dir / "out.bin") == big);
    // Every further row carries the template row's other columns.
    auto r = db.admin().QueryDirect("select caption, created from docs where docid=1 and blobno=300");
    ASSERT_EQ(r->RowCount(), 1);
    EXPECT_EQ(std::string(r->Value(0, 0)), "first");
    EXPECT_EQ(std::string(r->Value(0, 1)), "2024-05-06 07:08:09");
    // A shorter value leaves exactly its own rows: 65000 bytes are 30000, 30000 and 5000.
    WriteBytes(one.dir / "in.bin", big.substr(0, 65000));
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.bin");
    EXPECT_EQ(RowCount(db.admin(), "docid=1"), 3);
    dbm.ReadBlob("img", "docs", "docid=1", one.dir / "out.bin");
    EXPECT_TRUE(ReadBytes(one.dir / "out.bin") == big.substr(0, 65000));
    // 30000 bytes: a full piece and an empty one.
    WriteBytes(one.dir / "in.bin", big.substr(0, 30000));
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.bin");
    EXPECT_EQ(RowCount(db.admin(), "docid=1"), 2);
    // A value of one piece over three rows, and over a row without a number: one row holds it, with the
    // first row's other columns; a failing one changes nothing.
    WriteBytes(one.dir / "in.bin", big.substr(0, 65000));
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.bin");
    WriteBytes(one.dir / "in.bin", big.substr(0, 20000));
    EXPECT_THROW(dbm.WriteBlob("nosuchcolumn", "docs", "docid=1", one.dir / "in.bin"), std::exception);
    EXPECT_EQ(RowCount(db.admin(), "docid=1"), 3);
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.bin");
    EXPECT_EQ(RowCount(db.admin(), "docid=1 and blobno=1"), 1);
    EXPECT_EQ(RowCount(db.admin(), "docid=1"), 1);
    dbm.ReadBlob("img", "docs", "docid=1", one.dir / "out.bin");
    EXPECT_TRUE(ReadBytes(one.dir / "out.bin") == big.substr(0, 20000));
    EXPECT_EQ(std::string(db.admin().QueryDirect("select caption from docs where docid=1")->Value(0, 0)),
              "first");
    db.admin().ExecuteDirect("insert into docs (docid, caption) values (3, 'third')");
    dbm.WriteBlob("img", "docs", "docid=3", one.dir / "in.bin");
    EXPECT_EQ(RowCount(db.admin(), "docid=3 and blobno=1"), 1);
    // Text with characters of several bytes, read into a stream and into a file.
    const std::string text = Pattern(100000, true);
    WriteBytes(one.dir / "in.txt", text);
    dbm.WriteMemo("body", "docs", "docid=2", one.dir / "in.txt");
    platform::TStringStream stm("held before");
    dbm.ReadMemo("body", "docs", "docid=2", stm);
    EXPECT_TRUE(stm.DataString() == text);
    dbm.ReadMemo("body", "docs", "docid=2", one.dir / "out.txt");
    EXPECT_TRUE(ReadBytes(one.dir / "out.txt") == text);
    // A value stored whole in one row is read whole.
    db.admin().ExecuteDirect("delete from docs where docid=2 and blobno>1");
    db.admin().Execute("update docs set body=:b where docid=2", {db::Param::Text("b", text)});
    dbm.ReadMemo("body", "docs", "docid=2", stm);
    EXPECT_TRUE(stm.DataString() == text);
    // A failing write changes nothing: the old value stays whole.
    WriteBytes(one.dir / "in.bin", big.substr(0, 65000));
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.bin");
    EXPECT_THROW(dbm.WriteBlob("nosuchcolumn", "docs", "docid=1", one.dir / "in.bin"), std::exception);
    EXPECT_EQ(RowCount(db.admin(), "docid=1"), 3);
    // Inside the caller's transaction a failing write is undone alone; the transaction goes on.
    const std::string name = dbm.Connection->ConnectionName;
    dbm.StartTransaction(name);
    db::IDbConnection& conn = *dbm.Connection->DriverConnection();
    conn.ExecuteDirect("update docs set caption='changed' where docid=2");
    EXPECT_THROW(dbm.WriteBlob("nosuchcolumn", "docs", "docid=1", one.dir / "in.bin"), std::exception);
    EXPECT_TRUE(dbm.InTransaction());
    dbm.WriteBlob("img", "docs", "docid=1", one.dir / "in.txt");
    dbm.Commit(name);
    EXPECT_EQ(std::string(db.admin().QueryDirect("select caption from docs where docid=2")->Value(0, 0)),
              "changed");
    dbm.ReadBlob("img", "docs", "docid=1", one.dir / "out.bin");
    EXPECT_TRUE(ReadBytes(one.dir / "out.bin") == text);
    // Statements run before the value in the caller's transaction (a row replaced, then its value of one
    // piece and of three): with it, or, when one fails, the write raises its error and the transaction's
    // rollback leaves the old row.
    const std::vector<db::IDbConnection::AheadStatement> replace = {
        {"delete from docs where docid=2", {}},
        {"insert into docs (docid, caption, blobno) values (2, :c, 1)", {db::Param::Text("c", "new")}}};
    std::string value;
    for (const size_t size : {size_t(20000), size_t(65000)}) {
        value = Pattern(size, true);
        dbm.StartTransaction(name);
        dbm.WritePieces("body", "docs", "docid=2", value, false, false, replace);
        dbm.Commit(name);
        EXPECT_EQ(RowCount(db.admin(), "docid=2 and caption='new'"), static_cast<int64_t>(size / 30000 + 1));
        EXPECT_TRUE(dbm.ReadPieces("body", "docs", "docid=2", true) == value);
    }
    dbm.StartTransaction(name);
    EXPECT_THROW(dbm.WritePieces("body", "docs", "docid=2", "x", false, false,
                                 {replace[0], {"insert into docs (nosuchcolumn) values (1)", {}}}),
                 std::exception);
    dbm.RollBack(name);
    EXPECT_TRUE(dbm.ReadPieces("body", "docs", "docid=2", true) == value);
}

inline void PagesAndCount(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    CreateOrders(db);
    Session one(db, kind, s.password);
    TDBManager& dbm = *one.dbm;
    for (int i = 1; i <= 25; ++i)
        db.admin().ExecuteDirect("insert into orders values (" + std::to_string(i) + ", 'n" +
                                 std::to_string(i) + "')");
    dbm.gf->pagination_pagesize = 10;
    const std::string sql = "select orderid, name from orders order by orderid";
    auto rows = [&](const std::string& text) {
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->SetSqlText(text);
        x->open();
        std::vector<int> ids;
        while (!x->eof()) {
            ids.push_back(x->fieldbyname("orderid").AsInteger());
            x->next();
        }
        return ids;
    };
    dbm.gf->pagination_pageno = -1;
    EXPECT_EQ(rows(dbm.ChangeSqlForPagination(sql, false)),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(dbm.gf->pagination_pageno, 1);
    dbm.gf->pagination_pageno = 3;
    EXPECT_EQ(rows(dbm.ChangeSqlForPagination(sql, false)), (std::vector<int>{21, 22, 23, 24, 25}));
    std::unique_ptr<TXDS> c(dbm.GetXDS(nullptr));
    c->SetSqlText(dbm.ChangeSqlForPagination(sql, true));
    c->open();
    EXPECT_EQ(c->fieldbyname("recno").AsInteger(), 25);
}

inline void TransactionsErrorLogAndConstraints(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    TestDb db(s, kind);
    CreateOrders(db);
    db.StoreAppProps(kAppProps, 2);
    Session one(db, kind, s.password);
    TDBManager& dbm = *one.dbm;
    const std::string name = dbm.Connection->ConnectionName;
    EXPECT_THROW(dbm.StartTransaction("nosuch"), platform::Exception);
    dbm.StartTransaction(name);
    EXPECT_TRUE(dbm.InTransaction());
    db::IDbConnection& conn = *dbm.Connection->DriverConnection();
    conn.ExecuteDirect("insert into orders values (1, 'kept')");
    dbm.Commit(name);
    EXPECT_FALSE(dbm.InTransaction());
    dbm.StartTransaction(name);
    conn.ExecuteDirect("insert into orders values (2, 'dropped')");
    dbm.RollBack(name);
    EXPECT_EQ(std::string(db.admin().QueryDirect("select count(*) from orders")->Value(0, 0)), "1");
    // A duplicate key turns into the application's message.
    db.admin().ExecuteDirect(std::string("insert into qoconstraints values ('") +
                             (kind == "postgre" ? "orders_pkey" : "primary") +
                             "', 'Order number already used')");
    std::string message;
    try {
        conn.ExecuteDirect("insert into orders values (1, 'again')");
    } catch (const std::exception& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty());
    EXPECT_TRUE(dbm.gf->QoConstraintExist);
    if (kind == "postgre") {
        EXPECT_EQ(dbm.GetZantroMsg(message), "Order number already used");
        // Without a constraint's name the whole message is the name looked up, quotes and all.
        db.admin().ExecuteDirect("insert into qoconstraints values ('it''s saved: \\x', 'Saved')");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(dbm.GetZantroMsg("It's saved: \\x"), "Saved");
        EXPECT_EQ(dbm.GetZantroMsg("It's saved"), "It's saved");
        // The look-up sent with a commit answers as it would have right after it: a change made later
        // is seen by the next look-up.
        dbm.StartTransaction(name);
        conn.ExecuteDirect("insert into orders values (3, 'with the look-up')");
        dbm.Commit(name, dbm.ZantroMsgAhead("It's saved: \\x"));
        EXPECT_FALSE(dbm.InTransaction());
        EXPECT_EQ(std::string(db.admin().QueryDirect("select count(*) from orders")->Value(0, 0)), "2");
        db.admin().ExecuteDirect("update qoconstraints set msg = 'Saved again' where msg = 'Saved'");
        EXPECT_EQ(dbm.GetZantroMsg("It's saved: \\x"), "Saved");
        EXPECT_EQ(dbm.GetZantroMsg("It's saved: \\x"), "Saved again");
        EXPECT_TRUE(dbm.ZantroMsgAhead("").empty());
    } else {
        EXPECT_TRUE(dbm.ZantroMsgAhead("It's saved").empty());  // only PostgreSQL takes reads ahead
    }
    // One error-log row; quotes and backslashes survive.
    dbm.gf->username = "operator";
    dbm.gf->execActName = "save";
    dbm.update_errorlog("orders", "it's C:\\temp\\x");
    auto r = db.admin().QueryDirect("select username, sname, actname, errormsg from qoerrorlog");
    ASSERT_EQ(r->RowCount(), 1);
    EXPECT_EQ(std::string(r->Value(0, 0)), "operator");
    EXPECT_EQ(std::string(r->Value(0, 3)), "it's C:\\temp\\x");
}

inline void NoSlotAndWrongPassword(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Session one(db, kind, s.password, false);
    one.dbm->remoteOpen = false;
    one.dbm->GetServerDT = false;
    EXPECT_FALSE(one.dbm->ConnectToDatabase("  app1  "));
    EXPECT_EQ(one.dbm->Connection->ConnectNo, -1);
    EXPECT_EQ(one.dbm->ServerDateTime, 0);
    EXPECT_THROW(one.dbm->Gen_id(one.dbm->Connection), platform::EConvertError);
    // A wrong password is refused by the server and raised.
    Session bad(db, kind, "wrong", false);
    EXPECT_THROW(bad.dbm->ConnectToDatabase("app1"), std::exception);
}

// Definition writes nest: the stamp moves once, when the outermost write ends, also when an inner one
// failed; a write on its own moves it as before.
inline void DefinitionWritesMoveTheStampOnce(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Session one(db, kind, s.password);
    const auto stamp = [&] {
        return std::stoll(std::string(
            db.admin().QueryDirect("select stamp from qodefstamp where name = 'definitions'")->Value(0, 0)));
    };
    const long long before = stamp();
    {
        const TDefinitionWrite outer(one.dbm.get());
        for (int i = 0; i < 3; ++i) {
            const TDefinitionWrite inner(one.dbm.get());
        }
        try {
            const TDefinitionWrite failing(one.dbm.get());
            throw std::runtime_error("a failed write");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(stamp(), before);
    }
    EXPECT_EQ(stamp(), before + 1);
    { const TDefinitionWrite alone(one.dbm.get()); }
    EXPECT_EQ(stamp(), before + 2);
}

inline void LostServerWithoutOperatorGivesUp(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Session one(db, kind, s.password);
    TDBManager& dbm = *one.dbm;
    // Point the record at a port where nothing listens: the reconnect fails and nobody answers Retry.
    dbm.Connection->DbName = "127.0.0.1:1";
    std::string given;
    dbm.OnGiveUp = [&](const std::string& m) { given = m; };
    int asked = 0;
    dbm.OnAskRetry = [&](const std::string& q) {
        EXPECT_EQ(q, "DataBase Connection lost due to Network problem.");
        return ++asked < 2;
    };
    EXPECT_FALSE(dbm.ReConnectToDatabase());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(given, "Please contact Network Administrator.");
}

}  // namespace dbmtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_DBMANAGER_SERVER_CASES(Suite, server, kind)                                                       \
    QO_SERVER_CASES(Suite, server, kind, dbmtest, ConnectsWithDialectSlotAndProps, ReadsTheSeededProperties, \
                    SessionOpenFailuresLandAsAlone, SlotDrawTakesOneNumber, SlotReadsGoByTheKey,             \
                    RecordIdsAreDistinctAcrossSessions, RecordIdsInsideTransactions, PiecesRoundTrip,        \
                    PagesAndCount, TransactionsErrorLogAndConstraints, NoSlotAndWrongPassword,               \
                    DefinitionWritesMoveTheStampOnce, LostServerWithoutOperatorGivesUp)
